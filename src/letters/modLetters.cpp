/*
 * Takes a letter window from creation and set-up through the control's events, the spelling check
 * and the letterhead to its unload. LetterCount goes up in InitLetterWindow and down in
 * CloseLetterWindow, so the two calls must stay paired for the toolbar to disappear with the last
 * letter. ReplaceMisspelling sets SpellCorrecting, LtrTextChange copies it to UndoBlocked, and the
 * undo, redo and key handlers obey that second flag.
 */
#include "letters/modLetters.h"

#include "controls/richtext/ParagraphBar.h"
#include "controls/richtext/Ruler.h"
#include "controls/richtext/StatusBar.h"
#include "controls/richtext/TextControl.h"
#include "letters/LetterLogic.h"
#include "letters/frmLetters.h"
#include "platform/MsgBox.h"
#include "platform/Paths.h"
#include "startup/modGlobal.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"
#include "workspace/modOutline.h"
#include "workspace/modRecent.h"

#include <QComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Holds the prompt that SetSpellPromptForTesting stores. It starts empty, and LtrSpellCheck then
// leaves the session's own prompt in place.
spell::CheckSession::Prompt &spellPrompt()
{
    static spell::CheckSession::Prompt p;
    return p;
}

// Gives null when the parent is not an MDI subwindow, so callers test the result before using it.
QMdiSubWindow *frameOf(frmLetters *w)
{
    return qobject_cast<QMdiSubWindow *>(w->parentWidget());
}

// Finds a workspace widget by its object name. The result is null without a workspace or a match,
// which lets callers pass over a missing button.
QWidget *workspaceChild(const char *name)
{
    frmMDI *ws = Workspace();
    return ws ? ws->findChild<QWidget *>(QLatin1String(name)) : nullptr;
}

} // namespace

frmLetters *CreateLetterWindow()
{
    frmMDI *ws = Workspace();
    if (!ws)
        return nullptr;
    auto *w = new frmLetters;
    // The window joins the workspace before its load runs, because the load looks for the MDI
    // frame around it.
    ws->addDocumentWindow(w);
    InitLetterWindow(w);
    return w;
}

void InitLetterWindow(frmLetters *w)
{
    w->SpellCorrecting = false;
    w->UndoBlocked = false;
    LoadProjectPics(w);
    frmMDI *ws = Workspace();
    if (ws) {
        if (ws->picToolbar)
            ws->picToolbar->setEnabled(true);
        if (ws->TXButtonBar1)
            ws->TXButtonBar1->setEnabled(true);
    }
    SetHelpContextId(w, 6);
    RefreshRecentFiles();
    ++LetterCount;
    // While Starting is set the letter buttons stay hidden, even though this letter is already
    // counted.
    SetLetterToolbarState(w, !Starting);
    w->setWindowTitle(QStringLiteral("Untitled"));
    w->MasterLettersCategory = LoadLettersCategoryMenu(w->MasterLettersMenu);

    richtext::TextControl *tx = w->TXTextControl1;
    tx->setScrollBars(3);
    tx->setViewMode(1);
    tx->setRuler(w->TXRuler1);
    if (ws) {
        if (auto *bar = qobject_cast<richtext::ParagraphBar *>(ws->TXButtonBar1))
            tx->setButtonBar(bar);
        if (auto *bar = qobject_cast<richtext::StatusBar *>(ws->TXStatusBar1))
            tx->setStatusBar(bar);
    }
    tx->setFormatSelection(true);

    // Page sizes are in twips, 20 to a point: 12240 by 15840 is 612 by 792 points, US Letter, and
    // the first branch is A4. DialogUnits is chosen together with the paper.
    if (tx->Language() == 49) {
        tx->setPageWidth(11906);
        tx->setPageHeight(16837);
        DialogUnits = 2;
    } else {
        tx->setPageWidth(12240);
        tx->setPageHeight(15840);
        DialogUnits = 1;
    }
    // Replaces the mode set above with the one LtrTimerTick last read from the active letter, so a
    // new letter opens in the view last in use.
    tx->setViewMode(NewLetterViewMode);

    if (!MastersBrowserOpen && CountOpenDocuments() == 1)
        if (QMdiSubWindow *sw = frameOf(w))
            sw->move(0, 0);
    ArrangeLetterWindow(w);
}

// The window argument is not used; the buttons belong to the workspace and are shared by its
// letters. New and Open are enabled in both states, while the others are hidden when no letter is
// open. The paragraph bar also needs ParagraphBarOn, so a bar the user switched off stays off when
// another letter opens.
void SetLetterToolbarState(frmLetters *, bool lettersOpen)
{
    for (const char *name : {"imgFileNewButton", "imgFileOpenButton"})
        if (QWidget *b = workspaceChild(name))
            b->setEnabled(true);
    for (const char *name : {"imgFileSaveButton", "imgCutButton", "imgCopyButton", "imgPasteButton", "imgPrintButton",
                             "imgPrintpreButton", "cboZoomTX", "imgLetterSpellCheck"})
        if (QWidget *b = workspaceChild(name))
            b->setVisible(lettersOpen);
    if (frmMDI *ws = Workspace(); ws && ws->TXButtonBar1)
        ws->TXButtonBar1->setVisible(lettersOpen && ParagraphBarOn);
}

void ArrangeLetterWindow(frmLetters *w)
{
    richtext::TextControl *tx = w->TXTextControl1;
    // isVisibleTo asks whether the ruler would show once the window does, so the layout also comes
    // out right before the window is on screen. A hidden ruler takes no height.
    const int rulerH = w->TXRuler1->isVisibleTo(w) ? w->TXRuler1->sizeHint().height() : 0;
    w->TXRuler1->setGeometry(0, 0, w->width(), rulerH);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, w->width() > tx->width() ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
    w->setPalette(pal);
    // A minimized window, or one no taller than the ruler, leaves the control's geometry as it was
    // instead of giving it a useless size.
    if (w->height() - rulerH > 0 && !(w->window()->windowState() & Qt::WindowMinimized)
        && !(frameOf(w) && frameOf(w)->isMinimized()))
        tx->setGeometry(0, rulerH, w->width(), w->height() - rulerH);
}

void CloseLetterWindow(frmLetters *w)
{
    const int slot = w->slot();
    if (slot >= 1 && slot < Docs.size())
        FreeDocSlot(slot);
    // Read before the count drops: 1 means that this window is the last letter.
    const bool last = LetterCount == 1;
    --LetterCount;
    SetLetterToolbarState(w, !last);
}

void LtrTextChange(frmLetters *w)
{
    if (SuppressChange)
        return;
    DocInfo *d = w->record();
    if (!d)
        return;
    // SkipNextChange absorbs exactly one change and is then used up; the change after it marks the
    // letter as modified.
    if (d->SkipNextChange)
        d->SkipNextChange = false;
    else
        d->Modified = true;
    // An ordinary edit finds SpellCorrecting false and so makes Undo available again.
    w->UndoBlocked = w->SpellCorrecting;
}

namespace {
// A counter and not a flag, so guards can nest: with two alive, the end of the inner one leaves 1
// and errors stay quiet.
int g_quietErrors = 0;
}

QuietControlErrors::QuietControlErrors()
{
    ++g_quietErrors;
}

QuietControlErrors::~QuietControlErrors()
{
    --g_quietErrors;
}

bool QuietControlErrors::active()
{
    return g_quietErrors > 0;
}

void LtrTextError(frmLetters *, const QString &description, bool &cancelDisplay)
{
    // Set before the quiet test, so the control's own display is suppressed in both cases.
    cancelDisplay = true;
    if (QuietControlErrors::active())
        return;
    Beep();
    MsgBox(description, Mb::OKOnly);
    TextControlError = true;
}

void LtrTimerTick(frmLetters *)
{
    frmMDI *ws = Workspace();
    // The values come from the workspace's current document, whichever letter's timer fired.
    auto *active = ws ? qobject_cast<frmLetters *>(ws->currentDocument()) : nullptr;
    if (!active)
        return;
    NewLetterViewMode = active->TXTextControl1->ViewMode();
    if (auto *zoom = qobject_cast<QComboBox *>(workspaceChild("cboZoomTX"))) {
        const QString text = QString::number(active->TXTextControl1->ZoomFactor());
        // The box is left alone while the user is typing in it; otherwise each tick would
        // overwrite a half-entered zoom.
        if (zoom->isEditable() && zoom->currentText() != text && !(zoom->lineEdit() && zoom->lineEdit()->hasFocus()))
            zoom->setEditText(text);
    }
}

void LtrTextKeyDown(frmLetters *w, int &keyCode, int shift)
{
    if (keyCode == 45 && shift == 0) {
        w->TXTextControl1->setInsertionMode(!w->TXTextControl1->InsertionMode());
        keyCode = 0;
        return;
    }
    // Ctrl together with Alt is excluded because AltGr can arrive as that pair.
    const bool ctrl = (shift & 2) && !(shift & 4);
    if (w->UndoBlocked && ctrl && (keyCode == 'Z' || keyCode == 'Y'))
        keyCode = 0;
}

void LtrCloseHelpOnClick()
{
    if (HelpShown)
        DoHelp(HelpCode::Close);
}

void SetSpellPromptForTesting(spell::CheckSession::Prompt prompt)
{
    spellPrompt() = std::move(prompt);
}

void LtrSpellCheck(frmLetters *w)
{
    richtext::TextControl *tx = w->TXTextControl1;
    const QString text = tx->Text();
    if (text.isEmpty())
        return;
    const QString language = spell::SpellChecker::languageFor(tx->Language());
    // The checker is kept with the window between checks and rebuilt only when the letter's
    // language has changed.
    if (!w->speller || w->speller->language() != language)
        w->speller = std::make_unique<spell::SpellChecker>(language);
    if (!w->speller->isValid()) {
        MsgBox(QStringLiteral("No spelling dictionary for ") + language + QStringLiteral(" is installed."), Mb::OKOnly | Mb::Exclamation);
        return;
    }
    spell::CheckSession session(w->speller.get());
    session.dialogParent = w;
    if (spellPrompt())
        session.setPrompt(spellPrompt());
    // Shifts are valid only for the text copy taken above, so each check starts with an empty
    // list.
    w->spellShifts.clear();
    QObject::connect(&session, &spell::CheckSession::CorrectSpelling, w,
                     [w](int start, int stop, const QString &word) { ReplaceMisspelling(w, start, stop, word); });
    const bool completed = session.CheckTextStream(true, text);
    // UndoBlocked is not reset here: after a correction, Undo stays blocked until the next change
    // to the text.
    w->SpellCorrecting = false;
    w->spellShifts.clear();
    if (completed)
        MsgBox(QStringLiteral("The spelling check is complete."), Mb::OKOnly | Mb::Information);
}

void ReplaceMisspelling(frmLetters *w, int start, int stop, const QString &word)
{
    // Corrections arrive in text order with positions in the text as it was checked; those
    // already made before this one have moved it by their change in length.
    int shift = 0;
    // Replacing 4..7 with a five-letter word records {7, +2}, so a later correction at 10..14
    // selects from 12.
    for (const frmLetters::SpellShift &s : w->spellShifts)
        if (s.checkedStop <= start)
            shift += s.delta;
    // Must be set before the text is replaced, since the change handler reads it to block Undo.
    w->SpellCorrecting = true;
    richtext::TextControl *tx = w->TXTextControl1;
    tx->setSelStart(start + shift);
    tx->setSelLength(stop - start);
    tx->setSelText(word);
    w->spellShifts.append({stop, int(word.size()) - (stop - start)});
}

void LtrUndo(frmLetters *w)
{
    if (!w->UndoBlocked)
        w->TXTextControl1->Undo();
}

void LtrRedo(frmLetters *w)
{
    if (!w->UndoBlocked)
        w->TXTextControl1->Redo();
}

void InsertStandardHeader(frmLetters *w)
{
    richtext::TextControl *tx = w->TXTextControl1;
    tx->setUpdatesEnabled(false);
    InsertLetterheadText(tx->document(), CompanyLines);
    tx->setSelStart(0);
    if (UseLogo) {
        const QString file = PathUtil::FindNoCase(AppFolder + QStringLiteral("/QUORIX.bmp"));
        QImageReader probe(file);
        if (!probe.canRead()) {
            MsgBox(QStringLiteral("The logo picture ") + file
                       + QStringLiteral(" is missing or cannot be read.\r\nThe letterhead was inserted without it."),
                   Mb::OKOnly | Mb::Exclamation);
        } else {
            int x = 0, y = 0;
            // In any view mode but 0 the logo is placed from the page margins: a top margin of
            // 1440 gives y = 2040. In mode 0 both coordinates stay 0.
            if (tx->ViewMode() != 0) {
                x = tx->PageMarginL();
                y = tx->PageMarginT() + 600;
            }
            tx->ObjectInsertFixed(0, file, x, y, 100, 100, 0, 0, 3, 3, 0, 0, 500, 0);
        }
    }
    // Reached with or without the logo, so a bad picture file does not leave the control with
    // painting switched off.
    tx->setUpdatesEnabled(true);
    tx->update();
}

void LtrInsertStandardHeader(frmLetters *w)
{
    LtrCloseHelpOnClick();
    InsertStandardHeader(w);
    // Marked directly, because LtrTextChange may have ignored the insertion through SuppressChange
    // or SkipNextChange.
    if (DocInfo *d = w->record())
        d->Modified = true;
}
