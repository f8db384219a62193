/*
 * Carries out the letter window's Edit, Format, Insert and View commands on its text control. The
 * commands act on the window they are given and do nothing when it is null. Those that need a file
 * or colour dialog come in pairs: one overload fetches the workspace's shared dialog, the other
 * does the work with the dialog it receives. The bars belong to the workspace while the ruler and
 * menus belong to each letter, which is why the menu-open handlers read the real state again
 * before the menu shows.
 */
#include "letters/modTX.h"

#include "controls/richtext/ParagraphBar.h"
#include "controls/richtext/Ruler.h"
#include "controls/richtext/StatusBar.h"
#include "controls/richtext/TextControl.h"
#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "platform/CommonDialog.h"
#include "platform/Cursor.h"
#include "platform/MsgBox.h"
#include "startup/modGlobal.h"
#include "workspace/modMDI.h"

#include <QAction>
#include <QComboBox>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The dialog is shared, so each command sets the title, filter, flags or colour it relies on
// before showing it.
CommonDialog *workspaceDialog()
{
    frmMDI *ws = Workspace();
    return ws ? &ws->CmDialog1 : nullptr;
}

void setBarVisible(QWidget *bar, bool on)
{
    if (bar)
        bar->setVisible(on);
}

// Asks isHidden and not isVisible, so a bar counts as shown even while the workspace around it is
// not on screen. A missing bar counts as not shown.
bool barShown(const QWidget *bar)
{
    return bar && !bar->isHidden();
}

void enableItem(QAction *a, bool on)
{
    if (a)
        a->setEnabled(on);
}

} // namespace

// Gives null when no document is open or the current one is not a letter.
frmLetters *ActiveLetter()
{
    frmMDI *ws = Workspace();
    return ws ? qobject_cast<frmLetters *>(ws->currentDocument()) : nullptr;
}

// ---- Edit ----------------------------------------------------------------------------------

void LetterCut(frmLetters *w)
{
    if (w)
        w->TXTextControl1->Clip(1);
}

void LetterCopy(frmLetters *w)
{
    if (w)
        w->TXTextControl1->Clip(2);
}

void LetterPaste(frmLetters *w)
{
    if (!w)
        return;
    // Whatever the clipboard holds, a paste that cannot be made ends quietly.
    try {
        w->TXTextControl1->Clip(3);
    } catch (...) {
    }
}

void LetterDelete(frmLetters *w)
{
    if (w)
        w->TXTextControl1->Clip(4);
}

void LetterFindReplace(frmLetters *w, int mode)
{
    if (w)
        w->TXTextControl1->FindReplace(mode);
}

void LetterSelectAll(frmLetters *w)
{
    if (!w)
        return;
    // Keeps the busy pointer up until the function returns.
    HourglassGuard busy;
    w->TXTextControl1->setSelStart(0);
    w->TXTextControl1->setSelLength(-1);
}

// ---- Format --------------------------------------------------------------------------------

void ChooseLetterColor(frmLetters *w, int which)
{
    if (CommonDialog *dlg = workspaceDialog())
        ChooseLetterColor(w, which, *dlg);
}

void ChooseLetterColor(frmLetters *w, int which, CommonDialog &dlg)
{
    // 1 selects the text colour and 2 the text background; any other value is ignored before the
    // dialog opens.
    if (!w || (which != 1 && which != 2))
        return;
    richtext::TextControl *tx = w->TXTextControl1;
    const qint32 current = which == 1 ? tx->ForeColor() : tx->TextBkColor();
    // -1 is no colour the dialog could start from, so it opens on 0, black, instead.
    dlg.Color = current == -1 ? 0 : current;
    dlg.Flags = CommonDialog::CCRGBInit;
    dlg.CancelError = true;
    if (!dlg.ShowColor())
        return;
    // Keeps the three colour bytes only, so the comparison below sees plain RGB values.
    const qint32 chosen = dlg.Color & 0x00FFFFFF;
    // Picking the same colour again leaves the letter untouched. When the current value was -1 any
    // choice is applied, even the black the dialog opened with.
    if (current != -1 && chosen == current)
        return;
    if (which == 1)
        tx->setForeColor(chosen);
    else
        tx->setTextBkColor(chosen);
}

// ---- Insert --------------------------------------------------------------------------------

bool IsRtfName(const QString &path)
{
    return path.right(3).toUpper() == QLatin1String("RTF");
}

void InsertTextFile(frmLetters *w)
{
    if (CommonDialog *dlg = workspaceDialog())
        InsertTextFile(w, *dlg);
}

void InsertTextFile(frmLetters *w, CommonDialog &dlg)
{
    if (!w)
        return;
    dlg.DialogTitle = QStringLiteral("Insert Text");
    dlg.Filter = QStringLiteral("Text (*.txt)|*.txt|RTF Format (*.rtf)|*.rtf");
    dlg.Flags = 2054;
    dlg.CancelError = true;
    if (!dlg.ShowOpen())
        return;
    // The full path is saved first because the next line cuts FileName down to the title.
    const QString path = dlg.FileName;
    dlg.FileName = dlg.FileTitle;
    HourglassGuard busy;
    richtext::TextControl *tx = w->TXTextControl1;
    const bool ok = IsRtfName(path) ? tx->RTFImport(path) : tx->TextImport(path);
    if (!ok) {
        // The hourglass goes before the message, or the pointer would look busy while the box
        // waits for an answer.
        busy.release();
        MsgBox(QStringLiteral("Can't import file: ") + path, Mb::OKOnly);
    }
}

// Rewrites a Qt filter list in the form the common dialog takes: "Images (*.png *.jpg);;All"
// becomes "Images (*.png *.jpg)|*.png;*.jpg|All|*". An entry without patterns gets "*", so
// descriptions and patterns stay in pairs.
QString DialogFilterFromQt(const QString &qtFilters)
{
    QStringList parts;
    for (const QString &entry : qtFilters.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        // Searching from the end takes the last pair of brackets, so a description may contain
        // brackets of its own.
        const int open = entry.lastIndexOf(QLatin1Char('('));
        const int close = entry.lastIndexOf(QLatin1Char(')'));
        QString patterns;
        if (open >= 0 && close > open)
            patterns = entry.mid(open + 1, close - open - 1).simplified().replace(QLatin1Char(' '), QLatin1Char(';'));
        if (patterns.isEmpty())
            patterns = QStringLiteral("*");
        parts << entry.trimmed() << patterns;
    }
    return parts.join(QLatin1Char('|'));
}

void InsertImage(bool atCaret, richtext::TextControl *tx, CommonDialog &dlg, int x, int y)
{
    if (!tx)
        return;
    dlg.DialogTitle = QStringLiteral("Insert Image");
    // The dialog is shared, so a name left by an earlier command would otherwise be offered here.
    dlg.FileName.clear();
    dlg.Filter = DialogFilterFromQt(richtext::TextControl::ImageFilters());
    dlg.FilterIndex = 1;
    dlg.Flags = 6148;
    dlg.CancelError = true;
    if (!dlg.ShowOpen())
        return; // Cancel: nothing to say
    bool ok = false;
    {
        // The failure is told once, below, and not also by the letter's error handler.
        QuietControlErrors quiet;
        if (atCaret) {
            ok = tx->ObjectInsertAsChar(0, dlg.FileName, -1, 100, 100, 0, 0);
        } else {
            // 32-bit: past the second Letter page y no longer fits 16 bits.
            const qint64 top = qint64(y) + tx->ScrollPosY();
            // y counts from the visible top, so the scroll position is added to place the image in
            // the document. The sum is made in 64 bits and capped, so it cannot wrap to a negative
            // position.
            const int yy = int(std::min<qint64>(top, std::numeric_limits<int>::max()));
            ok = tx->ObjectInsertFixed(0, dlg.FileName, x, yy, 100, 100, 0, 0, 3, 3, 0, 0, 0, 0);
        }
    }
    if (!ok)
        MsgBox(QStringLiteral("Cannot Insert image: ") + dlg.FileName + QStringLiteral(". Error ") + tx->lastError()
                   + QStringLiteral("."),
               Mb::OKOnly);
}

// ---- View ----------------------------------------------------------------------------------

void ToggleToolbar(frmLetters *w)
{
    frmMDI *ws = Workspace();
    if (!w || !ws)
        return;
    // The new state comes from the bar itself and not from the menu tick, which may be out of date
    // after a toggle from another letter.
    const bool on = !barShown(ws->picToolbar);
    setBarVisible(ws->picToolbar, on);
    w->mnuView_Toolbar->setChecked(on);
}

void ToggleParagraphBar(frmLetters *w)
{
    frmMDI *ws = Workspace();
    if (!w || !ws)
        return;
    const bool on = !barShown(ws->TXButtonBar1);
    setBarVisible(ws->TXButtonBar1, on);
    w->mnuView_ParagraphBar->setChecked(on);
    // Remembered because SetLetterToolbarState reads it when it shows the letter buttons again.
    ParagraphBarOn = w->mnuView_ParagraphBar->isChecked();
}

void ToggleStatusBar(frmLetters *w)
{
    frmMDI *ws = Workspace();
    if (!w || !ws)
        return;
    const bool on = !barShown(ws->TXStatusBar1);
    setBarVisible(ws->TXStatusBar1, on);
    w->mnuView_StatusBar->setChecked(on);
}

void ToggleRuler(frmLetters *w)
{
    if (!w)
        return;
    const bool on = w->TXRuler1->isHidden();
    w->TXRuler1->setVisible(on);
    w->mnuView_Ruler->setChecked(on);
    // Comes after the visibility change, since the layout reads it to decide how much height the
    // ruler takes.
    ArrangeLetterWindow(w);
}

void LtrViewMenuOpen(frmLetters *w)
{
    if (!w)
        return;
    if (frmMDI *ws = Workspace()) {
        w->mnuView_StatusBar->setChecked(barShown(ws->TXStatusBar1));
        w->mnuView_Toolbar->setChecked(barShown(ws->picToolbar));
        w->mnuView_ParagraphBar->setChecked(barShown(ws->TXButtonBar1));
    }
    richtext::TextControl *tx = w->TXTextControl1;
    w->mnuView_ControlChars->setChecked(tx->ControlChars());
    w->mnuView_TableGridLines->setChecked(tx->TableGridLines());
    const int zoom = tx->ZoomFactor();
    // Menu items count from 1 and kZoomSteps from 0. A zoom between the steps leaves all five
    // without a tick.
    for (int i = 1; i <= 5; ++i)
        w->mnuView_ZoomItem[i]->setChecked(kZoomSteps[i - 1] == zoom);
    w->mnuView_Normal->setChecked(tx->ViewMode() == 0);
    w->mnuView_Page->setChecked(tx->ViewMode() == 1);
}

void LtrFormatMenuOpen(frmLetters *w)
{
    if (!w)
        return;
    enableItem(w->mnuFormat_Image, w->TXTextControl1->ObjectCurrent());
    // Format > Table edits the table the caret is in: offered only there.
    enableItem(w->mnuFormat_Table, !w->TXTextControl1->TableCanInsert());
}

void LtrInsertMenuOpen(frmLetters *w)
{
    if (w)
        enableItem(w->mnuInsert_Table, w->TXTextControl1->TableCanInsert());
}

void LtrZoomItem(frmLetters *w, int index)
{
    if (!w || index < 1 || index > 5)
        return;
    const QString caption = w->mnuView_ZoomItem[index]->text();
    // The first character of the caption is dropped before the number is read, so "&75%" would
    // give 75. The captions must therefore keep one leading character before their digits.
    w->TXTextControl1->setZoomFactor(int(std::nearbyint(Val(caption.mid(1)))));
    for (int i = 1; i <= 5; ++i)
        w->mnuView_ZoomItem[i]->setChecked(i == index);
}

void LtrViewLayout(frmLetters *w, int index)
{
    if (!w || (index != 1 && index != 2))
        return;
    // Layouts 1 and 2 are view modes 0 and 1, the same pairing LtrViewMenuOpen uses for its ticks.
    w->TXTextControl1->setViewMode(index == 1 ? 0 : 1);
    w->mnuView_Normal->setChecked(index == 1);
    w->mnuView_Page->setChecked(index == 2);
}

void SetLetterZoom(frmMDI *ws)
{
    if (!ws)
        return;
    auto *box = ws->findChild<QComboBox *>(QStringLiteral("cboZoomTX"));
    // ActiveLetter may give null here; the other overload then does nothing.
    if (box)
        SetLetterZoom(ActiveLetter(), box->currentText());
}

void SetLetterZoom(frmLetters *w, const QString &text)
{
    if (!w)
        return;
    // Takes the leading number and ignores what follows, so "150 %" reads as 150. A text that
    // starts with no number, such as "abc", leaves the zoom unchanged.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(\\d+(\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = leading.match(text);
    if (!m.hasMatch())
        return;
    const double v = m.captured(1).toDouble();
    // Limited while still a double, so a very long number typed into the box cannot overflow the
    // int conversion.
    const double clamped = std::clamp(v, double(richtext::TextControl::kMinZoom), double(richtext::TextControl::kMaxZoom));
    w->TXTextControl1->setZoomFactor(int(std::nearbyint(clamped)));
}

// ---- the control's mouse ---------------------------------------------------------------------

void LtrTextMouseDown(frmLetters *w, int button, int, int, int)
{
    // The buttons are a bit mask, so the test also holds when others are reported with this one.
    if (!w || !(button & 2))
        return;
    richtext::TextControl *tx = w->TXTextControl1;
    // From 75 the first click gives 100 and the next 50; after that it alternates between the two.
    tx->setZoomFactor(tx->ZoomFactor() != 100 ? 100 : 50);
}
