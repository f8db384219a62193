#pragma once

// The letter window: one per open letter, a child of the workspace. It holds the letter's
// editing control with its ruler, a 500 ms timer and the letter's menus (shown in the
// workspace's menu bar while the window is the current child). Its handlers pass the window to
// the letter procedures of modLetters.h, where the logic lives.

#include "formats/letter/LetterDoc.h"
#include "shared/Globals.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QTimer;

namespace richtext {
class TextControl;
class Ruler;
} // namespace richtext
namespace spell {
class SpellChecker;
}

class frmLetters : public QWidget
{
    Q_OBJECT
public:
    explicit frmLetters(QWidget *parent = nullptr);
    ~frmLetters() override;

    // The window's size at design, 10065 x 4290 twips.
    QSize sizeHint() const override;

    // The window's own menus, in menu-bar order.
    QList<QMenu *> letterMenus() const { return m_menus; }

    // The slot of the window's record in Docs (its "Tag"), 0 before the creator has set it.
    int slot() const;
    // The window's record, or null while it has no slot.
    DocInfo *record() const;

    // ---- controls ----
    richtext::Ruler *TXRuler1 = nullptr;
    richtext::TextControl *TXTextControl1 = nullptr;
    QTimer *Timer1 = nullptr;

    // ---- the letter's own state ----
    // The last change came from a spell correction: Undo and Redo do nothing until the next
    // ordinary edit.
    bool UndoBlocked = false;
    // A spell-check correction is being applied.
    bool SpellCorrecting = false;
    // Corrections applied during the running check: where each was in the checked text and how
    // much longer (or shorter) it made the letter, so that later ones land where they belong.
    struct SpellShift {
        int checkedStop;
        int delta;
    };
    QList<SpellShift> spellShifts;
    std::unique_ptr<spell::SpellChecker> speller;

    // Set by UnloadLetter: the window closes without the question.
    bool unloading = false;
    bool unloaded() const { return m_unloaded; }

    // ---- menus (names as the letter commands refer to them) ----
    QMenu *mnuFile = nullptr;
    QAction *mnuFile_New = nullptr, *mnuFile_Open = nullptr, *mnuFileClose = nullptr, *mnuFileSave = nullptr,
            *mnuFile_SaveAs = nullptr, *mnuFile_Print = nullptr, *mnuFile_PrintPreview = nullptr,
            *mnuFile_Exit = nullptr, *mnuFiSep4 = nullptr;
    QList<QAction *> mnuRecentLetter;
    QMenu *MasterLettersMenu = nullptr;
    QList<QAction *> MasterLettersCategory;
    QMenu *mnuEdit = nullptr;
    QAction *mnuUndo = nullptr, *mnuRedo = nullptr, *mnuEdit_Cut = nullptr, *mnuEdit_Copy = nullptr,
            *mnuEdit_Paste = nullptr, *mnuEdit_Delete = nullptr, *mnuEdit_Search = nullptr,
            *mnuEdit_Replace = nullptr, *mnuCheck = nullptr, *mnuEdit_SelectAll = nullptr;
    QMenu *mnuView = nullptr;
    QAction *mnuView_Toolbar = nullptr, *mnuView_ParagraphBar = nullptr, *mnuView_Ruler = nullptr,
            *mnuView_StatusBar = nullptr, *mnuView_Normal = nullptr, *mnuView_Page = nullptr,
            *mnuView_ControlChars = nullptr, *mnuView_TableGridLines = nullptr;
    QList<QAction *> mnuView_ZoomItem; // 1..5 (0 unused)
    QMenu *mnuInsert = nullptr;
    QAction *mnuInsert_StandardHeader = nullptr, *mnuInsert_Text = nullptr, *mnuInsert_ImageAtCaretPosition = nullptr,
            *mnuInsert_ImageAsFixedObject = nullptr, *mnuInsert_Table = nullptr;
    QMenu *mnuFormat = nullptr;
    QAction *mnuFormat_Character = nullptr, *mnuFormat_TColor = nullptr, *mnuFormat_BColor = nullptr,
            *mnuFormat_Paragraph = nullptr, *mnuFormat_Frames = nullptr, *mnuFormat_Table = nullptr,
            *mnuFormat_Image = nullptr, *mnuFormat_Document = nullptr;
    QMenu *mnuWindow = nullptr;
    QMenu *mnuLettersHelp = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void buildMenus();
    QList<QMenu *> m_menus;
    bool m_unloaded = false;
};
