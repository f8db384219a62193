#pragma once

// The workspace window: the one multiple-document parent in which every letter and form window
// lives. It is loaded afresh for each Letters or Forms choice of the main menu, in the mode
// AppMode names (1 letters, 2 forms), and destroyed when it closes.
//
// Document windows: a document's content widget (a letter window, a form window) is handed to
// addDocumentWindow(), which wraps it in a QMdiSubWindow. The wrapper closes when the content
// widget closes or is destroyed. The document's slot in Docs is the content widget's "Tag"
// property (see modDocs.h).
//
// Menus: Qt has no menu merging. While the current child (currentSubWindow(), which stays set
// while another top-level window such as the masters browser or a dialog is active) is a letter
// window that has menus of its own (frmLetters::letterMenus()), the menu bar shows those menus
// instead of the workspace's. refreshMenus() recomputes this; the workspace calls it whenever
// the current child changes or a child goes away.

#include "platform/CommonDialog.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <array>

class QAction;
class QComboBox;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
namespace richtext {
class ParagraphBar;
class StatusBar;
} // namespace richtext

class frmMDI : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmMDI(QWidget *parent = nullptr);
    ~frmMDI() override;

    QMdiArea *mdiArea() const { return m_mdi; }

    // Wraps a document window in a sub-window of the workspace, shows it and makes it the
    // current child (also while the workspace is disabled: it is activated when the workspace
    // is enabled again). The document widget gets WA_DeleteOnClose: it unloads by closing (or
    // by being destroyed), and its frame closes with it. Returns the wrapper.
    QMdiSubWindow *addDocumentWindow(QWidget *w);
    // The current child's document widget, or null when there is none.
    QWidget *currentDocument() const;
    // Makes a document window the current child (while the workspace is disabled: the one
    // activated when it is enabled again).
    void makeCurrentDocument(QWidget *w);
    // Every document widget of the workspace, in the order the windows were added.
    QList<QWidget *> documentWindows() const;

    // Shows the workspace's own menus of its mode, or the current letter window's menus.
    void refreshMenus();

    // The one common dialog of the workspace, shared by the letter and form dialogs.
    CommonDialog CmDialog1;

    // ---- controls (names as the rest of the program refers to them) ----
    QWidget *picToolbar = nullptr;      // letters toolbar, across the top
    // The one paragraph bar and status bar of the letters: each letter's editing control joins
    // them (TextControl::setButtonBar / setStatusBar) when its window loads.
    richtext::ParagraphBar *TXButtonBar1 = nullptr;
    richtext::StatusBar *TXStatusBar1 = nullptr;
    QWidget *Picture1 = nullptr;        // forms toolbar strip
    QWidget *Panel3D1 = nullptr;        // forms File toolbar
    QWidget *Panel3D3 = nullptr;        // forms Format toolbar
    QWidget *Panel3D5 = nullptr;        // forms Drawing toolbar
    QComboBox *cboFont = nullptr;
    QComboBox *cboSize = nullptr;
    QComboBox *cboZoom = nullptr;
    QTimer *Timer1 = nullptr;           // forms poller

    // letters-mode menus
    QMenu *mnuFile = nullptr;
    QAction *mnuFile_New = nullptr;
    QAction *mnuFile_Open = nullptr;
    std::array<QAction *, 7> mnuRecentFile{}; // 0 separator, 1..6 entries
    QAction *mnuFileExit = nullptr;
    QMenu *MasterLettersMenu = nullptr;
    QList<QAction *> MasterLettersCategory; // index 0 unused; 1..8 once filled
    QMenu *LettersHelpMenu = nullptr;
    QAction *LettersHelpContents = nullptr, *LettersHelpIndex = nullptr, *LettersHelpHelp = nullptr,
            *LettersHelpTech = nullptr, *LettersHelpAbout = nullptr;

    // forms-mode menus
    QMenu *FileMenu = nullptr;
    QAction *FileNew = nullptr, *FileOpen = nullptr, *FileClose = nullptr, *FileSave = nullptr,
            *FileSaveAs = nullptr, *FilePrintArea = nullptr, *FilePrintTitles = nullptr,
            *FilePrintPreview = nullptr, *FilePrint = nullptr, *FilePageSetup = nullptr,
            *FilePrintSetup = nullptr, *FileExit = nullptr;
    std::array<QAction *, 7> mnuRecentForm{};
    QMenu *MasterFormsMenu = nullptr;
    QList<QAction *> MasterFormsCategory; // index 0 unused; 1..13 once filled
    QMenu *EditMenu = nullptr, *FormatMenu = nullptr, *mnuObject = nullptr, *ViewMenu = nullptr,
          *WindowMenu = nullptr;
    QAction *ViewFOT = nullptr, *ViewOBT = nullptr, *ViewFMT = nullptr;
    QMenu *FormsHelpMenu = nullptr;
    QAction *FormsHelpContents = nullptr, *FormsHelpIndex = nullptr, *FormsHelpHelp = nullptr,
            *FormsHelpTech = nullptr, *FormsHelpAbout = nullptr;

    // Set once the close has gone through (every document agreed and was unloaded).
    bool unloaded() const { return m_unloaded; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildLettersMenus();
    void buildFormsMenus();
    QMdiArea *m_mdi = nullptr;
    QList<QMenu *> m_ownMenus;       // the workspace's menus, in menu-bar order
    QList<QMenu *> m_shownMenus;     // what the menu bar shows now
    bool m_unloaded = false;
    bool m_closing = false;
    QPointer<QMdiSubWindow> m_pending; // added while the workspace was disabled
};

// Shows the workspace window in the mode AppMode names (1 letters, 2 forms); its load builds
// that mode and hides the main menu.
void ShowWorkspace();
// The workspace while it is loaded, else null.
frmMDI *Workspace();

// The workspace load and unload (the window's handlers pass to these).
void LoadWorkspace(frmMDI *w);
// Asks every document window whether it may close, then unloads them all; false (nothing
// closed) when any of them said Cancel.
bool CloseAllDocuments(frmMDI *w);
void UnloadWorkspace(frmMDI *w);

// Disables (busy) or enables every menu and toolbar of the workspace and of its current letter
// window, then lets pending events run with SuppressChange set.
void LockWorkspace(bool busy);

// The Window menu's arrangements of the child windows: 0 cascade, 1 tile horizontally, 2 tile
// vertically, 3 line the minimised windows up along the bottom. Tiling leaves minimised
// windows where they are (above their row the tiles end) and restores maximised ones.
void Arrange(frmMDI *w, int how);

// Help menu commands of the workspace (the letter windows' Help menus run them too).
void HelpContents();
void HelpIndex();
void HelpUsingHelp();
void HelpTechSupport();
// Shows the About box modally over the workspace.
void ShowAbout();
// The forms File menu's opening: the items that need a form are enabled only with one.
void EnableFormsFileMenu(frmMDI *w);

// Closes an open help window (clicks on the workspace's bars do this).
void CloseHelpOnClick();

// The document path named on the program's command line: the arguments after the program's
// name, joined with blanks, made absolute against the folder the program started in. Tests
// replace it with SetCommandLineForTesting.
QString WorkspaceCommandLine();
void SetCommandLineForTesting(const QString *text);
// The document named by the arguments (after the program's name): joined with blanks, a
// relative path taken against `startFolder`.
QString CommandLineDocument(const QStringList &args, const QString &startFolder);
