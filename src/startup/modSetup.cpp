/*
 * Runs the setup screen for the company lines, sales tax rate, option boxes and logo.
 * ShowSetupScreen creates the window and waits in exec. InitSetup fills the controls from the
 * program's globals, the change handlers raise flags in g_state and enable Apply, and SaveSetup
 * checks the rate, copies the values back, writes the INI file and then stores the logo. Bad input
 * goes to refuseValue; until its question is answered, RestoringFocus makes the button clicks and
 * the checks on leaving a box do nothing. On closing, SetupQueryUnload has to run before
 * CloseSetup, which acts on the SaveOnUnload it leaves behind.
 */
#include "startup/modSetup.h"

#include "controls/elastic/ElasticPanel.h"
#include "controls/imaging/ImageBox.h"
#include "controls/imaging/Picture.h"
#include "controls/updown/UpDown.h"
#include "platform/AtomicFile.h"
#include "platform/CommonDialog.h"
#include "platform/Cursor.h"
#include "platform/FontColorDialog.h"
#include "platform/MsgBox.h"
#include "platform/Paths.h"
#include "shared/Globals.h"
#include "startup/frmSetup.h"
#include "startup/modGlobal.h"
#include "startup/modStart.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QPointer<frmSetup> g_setup;
// InitSetup replaces this with a fresh value, so flags from an earlier showing of the screen do
// not carry over.
SetupScreenState g_state;
// InitSetup does not reset this one: the dialog filter, the last folder and the last good logo
// file outlive the window.
LogoRunState g_logo;

// Limits in pixels for the logo. They set the spinner ranges and bring a bitmap's own size into
// range. CheckLogoSizeText repeats the lower limit as a plain 500 and names the limits in its
// messages, so a change here has to be made there too.
constexpr int kHeightMin = 500, kHeightMax = 2000, kWidthMin = 500, kWidthMax = 3000;

const QString kResetQuestion = QStringLiteral("Do you want to reset to last accepted value?");

bool isRealFocusReason(Qt::FocusReason r)
{
    // Focus that leaves or returns because a message box, dialog or menu opened or closed is
    // no move of the user's.
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}

// The enabled state of the Apply button doubles as the record of unsaved changes: SetupQueryUnload
// reads it to decide whether to ask about saving. Enabling or disabling it therefore changes more
// than the look of the screen.
void enableApply(frmSetup *w, bool on)
{
    w->applyButton()->setEnabled(on);
}

bool applyEnabled(frmSetup *w)
{
    return w->applyButton()->isEnabled();
}

// The sales-tax box: NumericKeyPress on its own text, and at most five characters typed.
class TaxKeyFilter : public NumericKeyFilter
{
public:
    using NumericKeyFilter::NumericKeyFilter;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Keys with Ctrl or Alt, Backspace and keys without printable text skip the length test
        // and go straight to the base filter. A paste is not counted here, which is why
        // CheckTaxText judges the whole text again.
        if (event->type() == QEvent::KeyPress) {
            auto *ke = static_cast<QKeyEvent *>(event);
            auto *edit = qobject_cast<QLineEdit *>(watched);
            const QString t = ke->text();
            if (edit && !t.isEmpty() && t.at(0).isPrint() && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                && ke->key() != Qt::Key_Backspace) {
                // A typed character replaces the selection, so selected characters do not count.
                // With "12.34" and nothing selected, kept is 5 and the key is swallowed; with two
                // characters selected it is 3 and the key goes on to the base filter.
                const int kept = edit->text().size() - (edit->hasSelectedText() ? edit->selectedText().size() : 0);
                if (kept >= 5)
                    return true;
            }
        }
        return NumericKeyFilter::eventFilter(watched, event);
    }
};

// The logo size boxes: Backspace and the digits pass; anything else typed is refused with a beep.
class DigitKeyFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Backspace)
            return false;
        const QString t = ke->text();
        // Arrows, Tab, Enter and shortcuts have no printable text or carry Ctrl or Alt, and must
        // pass or the box could not be left or edited from the keyboard. Pasted text gets in this
        // way too and is checked by CheckLogoSizeText.
        if (t.isEmpty() || !t.at(0).isPrint() || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        if (t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9'))
            return false;
        Beep();
        return true;
    }
};

// Keeps a company line to a single line of text when TransferCompanyLines takes it from its box:
// carriage returns, line feeds and null characters are dropped, not replaced by spaces.
QString stripLineBreaks(QString s)
{
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    s.remove(QChar(0));
    return s;
}

// The refusal of a typed value: a beep, the message with the reset question, and the focus
// back to the box. The question comes once the focus move that caused the check is over.
void refuseValue(frmSetup *w, QLineEdit *box, const QString &message, QString SetupScreenState::*lastText)
{
    SetupScreenState &s = g_state;
    // Set before the question is put off, so that the focus events and clicks arriving in between
    // do not start a second check or act on the refused value.
    s.RestoringFocus = box;
    // The question may run after this function has returned and the window may be gone by then, so
    // the window and the box are held by pointers that turn null when their object is destroyed.
    QPointer<frmSetup> win(w);
    QPointer<QLineEdit> target(box);
    auto ask = [win, target, message, lastText] {
        if (!win || !target) {
            g_state.RestoringFocus = nullptr;
            return;
        }
        Beep();
        const int answer = MsgBox(message + QStringLiteral("\r\n\r\n") + kResetQuestion, Mb::YesNo | Mb::Exclamation);
        if (answer == Mb::Yes) {
            // The member pointer lastText picks which remembered text goes back, so one function
            // serves the rate box and both logo size boxes.
            target->setText(g_state.*lastText);
            g_state.KeepRefused = false;
        } else {
            // The refused text stays in the box. While this flag is set, the got-focus handlers do
            // not record the box's text, so the bad value cannot become the "last accepted" one.
            g_state.KeepRefused = true;
        }
        // The focus moves back while RestoringFocus is still set, so the box losing it is not
        // checked. SetupFocusChanged ignored that same move, and is called by hand afterwards to
        // bring the font button up to date.
        target->setFocus(Qt::OtherFocusReason);
        g_state.RestoringFocus = nullptr;
        SetupFocusChanged(win, target);
    };
    if (box->hasFocus() || !box->window()->isVisible()) {
        ask(); // nothing to wait for: the box keeps the focus
    } else {
        QTimer::singleShot(0, w, ask);
    }
}


} // namespace

// ------------------------------------------------------------------------------------------
// rules

QString FormatTax(float value)
{
    // "#0.00": at least one digit before the point, two after; halves away from zero.
    const double v = static_cast<double>(value);
    // Rounds on whole cents: 0.125 gives 12.5, plus 0.5 is 13, so the text is "0.13". The sign is
    // put back afterwards, and a value that rounds to zero, such as -0.001, gets none and shows
    // "0.00".
    const double cents = std::floor(std::fabs(v) * 100.0 + 0.5);
    QString t = QString::number(cents / 100.0, 'f', 2);
    if (v < 0 && cents != 0)
        t.prepend(QLatin1Char('-'));
    return t;
}

// Judges the text without touching the screen, so both SaveSetup and CheckSalesTax can use it. On
// success r.text holds the rate in its two-decimal form, "7.5" becoming "7.50"; otherwise
// r.message says why it was refused.
TaxCheckResult CheckTaxText(const QString &text)
{
    TaxCheckResult r;
    const QString range = QStringLiteral("Sales Tax Percent must be between 0 and 99.99");
    if (text.isEmpty()) {
        r.message = QStringLiteral("Sales Tax Percent is required");
        return r;
    }
    // Only digits and one point can be typed; anything else (pasted) is no rate at all.
    const QString t = text.trimmed();
    bool digitsOnly = !t.isEmpty() && t.count(QLatin1Char('.')) <= 1;
    bool anyDigit = false;
    for (QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            anyDigit = true;
        else if (c != QLatin1Char('.'))
            digitsOnly = false;
    }
    // A lone point passes the character test but has no digit, so it is refused here. A minus sign
    // is refused here as well, before the conversion.
    if (!digitsOnly || !anyDigit) {
        r.message = range;
        return r;
    }
    bool ok = false;
    // The C locale reads the point as the decimal sign whatever the user's regional settings are.
    const float v = QLocale::c().toFloat(t, &ok);
    // The float is widened for the comparison: "99.99" becomes about 99.989998 and passes, while
    // "99.995" is above the limit and is refused.
    if (!ok || !std::isfinite(v) || v < 0 || static_cast<double>(v) > 99.99) {
        r.message = range;
        return r;
    }
    r.ok = true;
    r.text = FormatTax(v);
    return r;
}

// Scales side by other / base. With other 1000, base 2000 and side 1500 the result is 750. An
// exact half goes to the even number in the default rounding mode, so side 501 gives 250.5 and
// then 250. A zero base gives 0 instead of a division by zero.
int ProportionalSide(int other, int base, int side)
{
    if (base == 0)
        return 0;
    const float ratio = static_cast<float>(other) / static_cast<float>(base);
    const float v = ratio * static_cast<float>(side);
    return static_cast<int>(std::nearbyint(v));
}

// Returns an empty string when the size is accepted, else the message to show. The number goes to
// *value even when it is out of range, which lets checkLogoBox compare it with the spinner; for
// empty or non-digit text *value is 0.
QString CheckLogoSizeText(const QString &text, LogoSide side, int *value)
{
    const bool h = side == LogoSide::Height;
    *value = 0;
    if (text.isEmpty())
        return h ? QStringLiteral("Logo height is required. ") : QStringLiteral("Logo width is required. ");
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return h ? QStringLiteral("Logo height must be a whole number of pixels")
                     : QStringLiteral("Logo width must be a whole number of pixels");
    bool ok = false;
    // Text of more than nine characters is not converted but taken as 999999999, which still fits
    // an int and is far above both upper limits, so a very long number is refused as too large and
    // cannot overflow.
    const qlonglong n = text.size() > 9 ? 999999999LL : text.toLongLong(&ok);
    *value = static_cast<int>(std::min<qlonglong>(n, 999999999LL));
    if (*value < 500)
        return h ? QStringLiteral("Logo height must be at least 500") : QStringLiteral("Logo width must be at least 500");
    if (h && *value > kHeightMax)
        return QStringLiteral("Logo height must be less than 2000");
    if (!h && *value > kWidthMax)
        return QStringLiteral("Logo width must be less than 3000");
    return {};
}

// ------------------------------------------------------------------------------------------
// state

SetupScreenState &SetupState()
{
    return g_state;
}

LogoRunState &LogoState()
{
    return g_logo;
}

// Null before the first load and again once the window has been destroyed, because g_setup is a
// QPointer.
frmSetup *SetupWindow()
{
    return g_setup;
}

// The order and length have to match FilterPatterns: buildFilterText pairs the two lists by index,
// so an entry added to one needs its partner at the same place in the other.
const QStringList &FilterNames()
{
    static const QStringList names = {
        QStringLiteral("All Files (*.*)"), QStringLiteral("CALS (*.cal)"), QStringLiteral("Cursor (*.cur)"),
        QStringLiteral("GEM Image (*.img)"), QStringLiteral("IBM IOCA (*.ica)"), QStringLiteral("Icon (*.ico)"),
        QStringLiteral("JPG (*.jpg;*.jff;*.jtf)"), QStringLiteral("Kodak FlashPix (*.fpx)"),
        QStringLiteral("Kodak Photo CD (*.pcd)"), QStringLiteral("LEAD (*.cmp)"), QStringLiteral("Macintosh PICTURE (*.pct)"),
        QStringLiteral("MacPaint (*.mac)"), QStringLiteral("Microsoft FAX (*.awd)"), QStringLiteral("Microsoft Paint (*.msp)"),
        QStringLiteral("PostScript Raster (*.eps)"), QStringLiteral("SUN Raster (*.ras)"), QStringLiteral("TIF (*.tif)"),
        QStringLiteral("Truevision TARGA (*.tga)"), QStringLiteral("Windows Metafile (*.wmf)"),
        QStringLiteral("Windows & OS/2 Bitmap (*.bmp)"), QStringLiteral("Winfax (*.fxs)"), QStringLiteral("WordPerfect (*.wpg)"),
        QStringLiteral("ZSoft PCX (*.pcx)")};
    return names;
}

const QStringList &FilterPatterns()
{
    static const QStringList patterns = {
        QStringLiteral("*.*"), QStringLiteral("*.cal"), QStringLiteral("*.cur"), QStringLiteral("*.img"), QStringLiteral("*.ica"),
        QStringLiteral("*.ico"), QStringLiteral("*.jpg;*.jff;*.jtf"), QStringLiteral("*.fpx"), QStringLiteral("*.pcd"),
        QStringLiteral("*.cmp"), QStringLiteral("*.pct"), QStringLiteral("*.mac"), QStringLiteral("*.awd"), QStringLiteral("*.msp"),
        QStringLiteral("*.eps"), QStringLiteral("*.ras"), QStringLiteral("*.tif"), QStringLiteral("*.tga"), QStringLiteral("*.wmf"),
        QStringLiteral("*.bmp"), QStringLiteral("*.fxs"), QStringLiteral("*.wpg"), QStringLiteral("*.pcx")};
    return patterns;
}

namespace {

// The open dialog's filter, built once in the run: description|pattern for each type.
void buildFilterText()
{
    if (!g_logo.FilterText.isEmpty())
        return;
    QStringList parts;
    for (int i = 0; i < FilterNames().size(); ++i)
        parts << FilterNames().at(i) << FilterPatterns().at(i);
    // The result alternates names and patterns, beginning "All Files (*.*)|*.*|CALS
    // (*.cal)|*.cal".
    g_logo.FilterText = parts.join(QLatin1Char('|'));
}

} // namespace

// ------------------------------------------------------------------------------------------
// load, activation, close

void InitSetup(frmSetup *w)
{
    g_setup = w;
    g_state = SetupScreenState();
    SetupScreenState &s = g_state;
    s.KeepRefused = false;

    w->vsElastic1->setAlign(5);
    w->vsElastic1->setAutoSizeChildren(7);
    w->vsElastic1->setFontResize(false);
    w->vsElasticFormCtrls->setAutoSizeChildren(7);
    w->vsElasticFormCtrls->setFontResize(false);

    // The word is appended to whatever the check box already says, so this may run once for a
    // window; a second call would add it again.
    w->chkUseMDIHelp->setText(w->chkUseMDIHelp->text() + QStringLiteral(" Letters"));
    w->chkUseMDIHelp->setAccessibleName(w->chkUseMDIHelp->text());
    w->chkUseMDIHelp->resize(w->chkUseMDIHelp->sizeHint().width() + 4, w->chkUseMDIHelp->height());
    // Taken after the check box has been widened for its longer text, so that the baseline
    // includes the new width.
    w->vsElasticFormCtrls->takeBaseline();

    if (QWidget *main = w->parentWidget(); main && main->isMaximized())
        w->setWindowState(w->windowState() | Qt::WindowMaximized);

    // Setting a range can move a spinner's value and report a change. While SuppressSpin is set,
    // logoSpin ignores such reports, so no logo is sized and nothing is marked as changed.
    s.SuppressSpin = true;
    w->UpDownHeight->setRange(kHeightMin, kHeightMax);
    w->UpDownWidth->setRange(kWidthMin, kWidthMax);
    s.SuppressSpin = false;

    w->chkMaintainAspect->setChecked(AspectRatio);
    w->chkUseLogo->setChecked(UseLogo);
    w->chkUseMDIHelp->setChecked(UseMDIHelp);
    w->chkCenterWindows->setChecked(CenterWindows);
    w->chkResetWindows->setChecked(ResetWindows);

    SetHelpContextId(w, 4);
    w->setWindowTitle(AppTitle() + QStringLiteral(" - Setup Screen"));
    w->setAccessibleName(w->windowTitle());

    TransferCompanyLines(w, true);
    LoadProjectPics(w);
    w->chkUseLogo->setChecked(UseLogo);

    // Filling the controls above can run the same change handlers as the user's own edits, so the
    // flags and the Apply button are cleared after that and not before.
    s.UseLogoChanged = s.SalesTaxChanged = s.LogoChanged = s.SaveOnUnload = s.LinesChanged = false;
    enableApply(w, false);
    s.UnloadMainOnClose = false;

    // The box filters: digits and one point for the rate, digits for the logo sizes.
    w->txtSalesTaxPct->installEventFilter(new TaxKeyFilter(w->txtSalesTaxPct));
    // The filters are created as children of the boxes they watch and are deleted together with
    // them.
    w->txtLogoHeight->installEventFilter(new DigitKeyFilter(w->txtLogoHeight));
    w->txtLogoWidth->installEventFilter(new DigitKeyFilter(w->txtLogoWidth));
    // Stays off until ActivateSetup puts the focus in the first company line, since the button
    // works on the current line.
    w->cmdChangeFont->setEnabled(false);

    LoadLogo(w, true);
    // Loading the logo fills the size boxes and spinners, so Apply and the logo flag are cleared a
    // second time.
    enableApply(w, false);
    s.LogoChanged = false;

    buildFilterText();

    RestoreWindowPos(w, QStringLiteral("SetupWindow"));
    // A normal placement saved earlier does not undo the maximising that follows the main menu.
    if (QWidget *main = w->parentWidget(); main && main->isMaximized())
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
    // LoadLogo hides the picture control and does not show it again at startup, whether the load
    // worked or not, so this line has to follow it.
    w->Lead1->setVisible(true);
}

void ActivateSetup(frmSetup *w)
{
    SetupScreenState &s = g_state;
    // The text set here is the stored rate and no edit. Without the flag SalesTaxChange would mark
    // it as changed and enable Apply.
    s.SuppressTaxChange = true;
    w->txtSalesTaxPct->setText(SalesTaxPct);
    s.SuppressTaxChange = false;
    w->txtNameAddress[1]->setFocus(Qt::OtherFocusReason);
    s.CurrentCompanyLine = 1;
    w->cmdChangeFont->setEnabled(true);
}

// Returns true when the close is to be called off, which happens on Cancel. Otherwise the answer
// is left in SaveOnUnload for CloseSetup; with nothing unsaved there is no question and the flag
// is false.
bool SetupQueryUnload(frmSetup *w, bool fromOutside)
{
    SetupScreenState &s = g_state;
    s.SaveOnUnload = applyEnabled(w);
    // Set before the question and not taken back on Cancel, so once the screen does close,
    // ShowSetupScreen still reports that the program is to end.
    if (fromOutside)
        s.UnloadMainOnClose = true; // whatever the answer
    if (applyEnabled(w)) {
        const int answer = MsgBox(QStringLiteral("Save changes before exiting?"), Mb::YesNoCancel);
        if (answer == Mb::Cancel)
            return true;
        s.SaveOnUnload = answer == Mb::Yes;
    }
    return false;
}

// Returns false to keep the screen open. The window position is stored only on the path where the
// screen really closes.
bool CloseSetup(frmSetup *w)
{
    SetupScreenState &s = g_state;
    if (s.SaveOnUnload && !SaveSetup(w)) {
        // A value on the screen was refused: nothing was written and the screen stays.
        return false;
    }
    SaveWindowPos(w, QStringLiteral("SetupWindow"));
    return true;
}

void SetupButtonClick(frmSetup *w, int index)
{
    // A click that took the focus from a box with a bad value arrives while its question is still
    // waiting; it is dropped so that it does not act ahead of the answer.
    if (g_state.RestoringFocus)
        return;
    if (index == 1)
        SaveSetup(w);
    else if (index == 2)
        DoHelp(HelpCode::Setup);
}

void SetupMainMenuClick(frmSetup *w)
{
    if (g_state.RestoringFocus)
        return;
    g_state.SaveOnUnload = applyEnabled(w);
    w->close();
}

// Returns false only when the rate is refused, and then nothing has been written. A logo that
// cannot be stored still gives true, because the other settings are saved by then.
bool SaveSetup(frmSetup *w)
{
    SetupScreenState &s = g_state;
    // This check comes ahead of the copying below, so a refusal leaves the globals and the INI
    // file as they were. An untouched rate is not checked.
    if (s.SalesTaxChanged) {
        // A rate that the box's own check would refuse is never written.
        const TaxCheckResult c = CheckTaxText(w->txtSalesTaxPct->text());
        if (!c.ok) {
            refuseValue(w, w->txtSalesTaxPct, c.message, &SetupScreenState::LastTaxText);
            return false;
        }
        if (w->txtSalesTaxPct->text() != c.text)
            w->txtSalesTaxPct->setText(c.text);
    }
    if (s.LinesChanged)
        TransferCompanyLines(w, false);
    if (s.UseLogoChanged)
        UseLogo = w->chkUseLogo->isChecked();
    UseMDIHelp = w->chkUseMDIHelp->isChecked();
    CenterWindows = w->chkCenterWindows->isChecked();
    ResetWindows = w->chkResetWindows->isChecked();
    if (s.SalesTaxChanged)
        SalesTaxPct = w->txtSalesTaxPct->text();
    // Has to follow the copying above, since it takes no arguments and the new values reach it
    // through the globals.
    WriteINIFile();
    bool logoSaved = true;
    if (s.LogoChanged)
        logoSaved = SaveLogo(w);
    s.LinesChanged = s.UseLogoChanged = s.SalesTaxChanged = s.SaveOnUnload = false;
    // After a failed logo save the flag and the Apply button stay on, so the user can try again;
    // the next save then writes the logo once more.
    s.LogoChanged = !logoSaved;
    enableApply(w, !logoSaved);
    return true;
}

// ------------------------------------------------------------------------------------------
// company lines

void TransferCompanyLines(frmSetup *w, bool toBoxes)
{
    // The lines are numbered from 1, in the boxes and in CompanyLines alike; element 0 is not used
    // here.
    for (int n = 1; n <= 4; ++n) {
        QLineEdit *box = w->txtNameAddress[n];
        CompanyLine &line = CompanyLines[n];
        if (toBoxes) {
            box->setText(line.Name);
            QFont f = box->font();
            if (!line.FontName.isEmpty())
                f.setFamily(line.FontName);
            if (line.FontSize > 0 && line.FontSize <= 1638) // a size the font refuses is skipped
                f.setPointSizeF(line.FontSize);
            f.setBold(line.FontBold);
            f.setItalic(line.FontItalic);
            f.setUnderline(line.FontUnderline);
            f.setStrikeOut(line.FontStrikeThru);
            box->setFont(f);
            // The colour number is kept on the box in its stored form, and the palette gets a
            // converted copy for display. The way back reads the property, so the number returns
            // unchanged and needs no conversion.
            box->setProperty("FontColor", line.FontColor);
            QPalette pal = box->palette();
            pal.setColor(QPalette::Text, QColor::fromRgb(CommonDialog::FromColorRef(line.FontColor)));
            box->setPalette(pal);
        } else {
            const QFont f = box->font();
            line.Name = stripLineBreaks(box->text());
            line.FontName = f.family(); // the face asked for, not the one drawn in its place
            // A font set in pixels has no point size and reports -1. Such a value is stored as it
            // is, and the size test above skips it on the next load.
            line.FontSize = static_cast<float>(f.pointSizeF());
            line.FontBold = f.bold();
            line.FontItalic = f.italic();
            line.FontUnderline = f.underline();
            line.FontStrikeThru = f.strikeOut();
            line.FontColor = box->property("FontColor").toInt();
        }
    }
}

void FormatCharacter(frmSetup *w)
{
    SetupScreenState &s = g_state;
    if (s.InFormatCharacter)
        return;
    // The dialog runs while this function waits, and a focus event or click could call it again in
    // that time. The flag is cleared as soon as the dialog returns, before the Cancel exit, or the
    // font could not be changed a second time.
    s.InFormatCharacter = true;
    const int n = std::clamp(s.CurrentCompanyLine, 1, 4);
    QLineEdit *box = w->txtNameAddress[n];
    CommonDialog &cd = w->CommonDialog1;
    RegisterFontColorDialog();
    cd.parent = w;
    const QFont f = box->font();
    cd.FontName = f.family();
    cd.FontSize = f.pointSizeF();
    cd.FontBold = f.bold();
    cd.FontItalic = f.italic();
    cd.FontUnderline = f.underline();
    cd.FontStrikethru = f.strikeOut();
    cd.Color = box->property("FontColor").toInt();
    cd.Flags = 1283;
    cd.CancelError = true;
    const bool ok = cd.ShowFont();
    s.InFormatCharacter = false;
    if (!ok || !w)
        return; // Cancel, or a failure of the dialog: nothing changes
    // Starts from the box's present font, so an empty name or a size outside the accepted range
    // leaves the earlier name or size in place.
    QFont nf = box->font();
    if (!cd.FontName.isEmpty())
        nf.setFamily(cd.FontName);
    if (cd.FontSize > 0 && cd.FontSize <= 1638)
        nf.setPointSizeF(cd.FontSize);
    nf.setBold(cd.FontBold);
    nf.setItalic(cd.FontItalic);
    nf.setUnderline(cd.FontUnderline);
    nf.setStrikeOut(cd.FontStrikethru);
    box->setFont(nf);
    box->setProperty("FontColor", cd.Color);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, QColor::fromRgb(CommonDialog::FromColorRef(cd.Color)));
    box->setPalette(pal);
    s.LinesChanged = true;
    enableApply(w, true);
}

void CompanyLineChange(frmSetup *w, int)
{
    g_state.LinesChanged = true;
    enableApply(w, true);
}

void CompanyLineGotFocus(frmSetup *w, int index)
{
    if (g_state.RestoringFocus)
        return;
    w->cmdChangeFont->setEnabled(true);
    // Remembered because the focus has moved on to the font button by the time FormatCharacter
    // runs, and it needs to know which line was meant.
    g_state.CurrentCompanyLine = index;
}

void CompanyLineClick(frmSetup *, int index)
{
    g_state.CurrentCompanyLine = index;
}

void SetupFocusChanged(frmSetup *w, QWidget *now)
{
    // Only moves inside the screen count: a dialog or message box taking the focus leaves the
    // button as it was.
    if (!now || now->window() != w || g_state.RestoringFocus)
        return;
    // The button itself counts as well as the four lines. Otherwise it would be disabled at the
    // moment the focus reached it and could not be pressed.
    bool onLine = now == w->cmdChangeFont;
    for (int i = 1; i <= 4; ++i)
        onLine = onLine || now == w->txtNameAddress[i];
    w->cmdChangeFont->setEnabled(onLine);
}

void ChangeFontGotFocus(frmSetup *w, Qt::FocusReason reason)
{
    // The button opens the font dialog as the focus arrives from the keyboard. A click opens
    // it through the click (once), and the focus coming back as the dialog closes opens nothing.
    if (!isRealFocusReason(reason) || reason == Qt::MouseFocusReason || g_state.RestoringFocus)
        return;
    w->cmdChangeFont->setEnabled(true);
    QPointer<frmSetup> win(w);
    // The dialog waits until the focus event has been dealt with. By then the focus may have moved
    // on or the window may be gone, so both are tested again.
    QTimer::singleShot(0, w, [win] {
        if (win && win->cmdChangeFont->hasFocus())
            FormatCharacter(win);
    });
}

void ChangeFontClick(frmSetup *w)
{
    if (g_state.RestoringFocus)
        return;
    FormatCharacter(w);
}

// ------------------------------------------------------------------------------------------
// sales tax

void SalesTaxGotFocus(frmSetup *w, Qt::FocusReason reason)
{
    if (!isRealFocusReason(reason))
        return;
    // The text on entering the box becomes the value that refuseValue offers to restore. After a
    // refusal answered with No the box holds a bad value, so the earlier text is kept.
    if (!g_state.KeepRefused)
        g_state.LastTaxText = w->txtSalesTaxPct->text();
}

void SalesTaxLostFocus(frmSetup *w, Qt::FocusReason reason)
{
    // Without the RestoringFocus test, the focus moves around a waiting question would check the
    // box again and ask twice.
    if (!isRealFocusReason(reason) || g_state.RestoringFocus)
        return;
    CheckSalesTax(w);
}

void SalesTaxChange(frmSetup *w)
{
    if (g_state.SuppressTaxChange)
        return;
    g_state.SalesTaxChanged = true;
    enableApply(w, true);
}

// An accepted rate is put back in its two-decimal form, so "7" is shown as "7.00". On false the
// question may still be waiting, because refuseValue can put it off.
bool CheckSalesTax(frmSetup *w)
{
    QLineEdit *box = w->txtSalesTaxPct;
    const TaxCheckResult c = CheckTaxText(box->text());
    if (c.ok) {
        if (box->text() != c.text)
            box->setText(c.text);
        return true;
    }
    refuseValue(w, box, c.message, &SetupScreenState::LastTaxText);
    return false;
}

void UseLogoClick(frmSetup *w)
{
    g_state.UseLogoChanged = true;
    enableApply(w, true);
}

void OptionClick(frmSetup *w)
{
    enableApply(w, true);
}

// ------------------------------------------------------------------------------------------
// logo

void MaintainAspectClick(frmSetup *w)
{
    // This global changes at once; SaveSetup does not copy it from the check box as it does the
    // other options.
    AspectRatio = w->chkMaintainAspect->isChecked();
    enableApply(w, true);
}

// At startup it loads the stored logo quietly and fits the boxes to it; otherwise it asks for a
// file and marks the logo as changed. A file that cannot be read gives a message and brings back
// the last good logo, but at startup it just returns with the picture control hidden.
void LoadLogo(frmSetup *w, bool startup)
{
    LogoRunState &L = g_logo;
    SetupScreenState &s = g_state;
    if (startup) {
        L.LogoFile = PathUtil::FindNoCase(AppFolder + QStringLiteral("/QUORIX.bmp"));
        L.LastGoodLogo = L.LogoFile;
    } else {
        buildFilterText();
        CommonDialog &cd = w->CommonDialog1;
        cd.parent = w;
        cd.Filter = L.FilterText;
        cd.FilterIndex = 1;
        cd.Flags = CommonDialog::OFNFileMustExist;
        cd.DialogTitle = QStringLiteral("Open File");
        cd.InitDir = L.LogoInitDir.isEmpty() ? AppFolder : L.LogoInitDir;
        cd.FileName.clear();
        cd.CancelError = true;
        if (!cd.ShowOpen())
            return; // Cancel, or a failure of the dialog
        L.LogoFile = cd.FileName;
        // The next dialog starts in the process's current directory as it is after this one, not
        // in a folder worked out from the file name.
        L.LogoInitDir = QDir::currentPath();
    }
    if (L.LogoFile.isEmpty())
        return;

    HourglassGuard hourglass;
    w->Lead1->setVisible(false);
    w->vsElastic1->setAutoSizeChildren(0);
    const int code = w->Lead1->Load(L.LogoFile);
    // Put back to the value from InitSetup before the result is looked at, so the failure exits
    // below leave the panel as they found it.
    w->vsElastic1->setAutoSizeChildren(7);

    if (code != 0) {
        if (startup)
            return; // no message; the size boxes stay as they were
        MsgBox(QStringLiteral("Invalid image file format."), Mb::OKOnly, QStringLiteral("Load Error"));
        L.LogoFile = L.LastGoodLogo;
        // LastGoodLogo is filled with the stored logo's path before that file has been read, so
        // the flag, and not the path, tells whether there is a picture to go back to.
        if (L.HaveGoodLogo)
            w->Lead1->Load(L.LogoFile);
        ResizeLogo(w, LogoSide::Height, 2000, false);
        hourglass.release();
        w->Lead1->setVisible(true);
        return;
    }

    const int ph = w->Lead1->BitmapHeight(), pw = w->Lead1->BitmapWidth();
    if (startup) {
        s.SuppressSpin = true;
        // A bitmap 300 high and 4000 wide starts with a height of 500 and a width of 3000.
        // SuppressSpin keeps the setValue calls from coming back through logoSpin and marking a
        // change.
        s.SetupLogoHeight = std::clamp(ph, kHeightMin, kHeightMax);
        w->UpDownHeight->setValue(s.SetupLogoHeight);
        w->txtLogoHeight->setText(QString::number(s.SetupLogoHeight));
        s.SetupLogoWidth = std::clamp(pw, kWidthMin, kWidthMax);
        w->UpDownWidth->setValue(s.SetupLogoWidth);
        w->txtLogoWidth->setText(QString::number(s.SetupLogoWidth));
        s.SuppressSpin = false;
    } else {
        const int previousWidth = s.SetupLogoWidth;
        s.SuppressSpin = true;
        s.SetupLogoWidth = std::clamp(pw, kWidthMin, kWidthMax);
        w->UpDownWidth->setValue(s.SetupLogoWidth);
        w->txtLogoWidth->setText(QString::number(s.SetupLogoWidth));
        s.SuppressSpin = false;
        // The height used when proportions are not kept. When they are, ResizeLogo works it out
        // from the width: a bitmap 1000 wide and 800 high gets 800, since its width is taken
        // unchanged.
        s.SetupLogoHeight = kHeightMax;
        ResizeLogo(w, LogoSide::Width, previousWidth, true);
        // Both boxes and both spinners show the size the logo was given.
        s.SuppressSpin = true;
        w->UpDownHeight->setValue(s.SetupLogoHeight);
        w->txtLogoHeight->setText(QString::number(s.SetupLogoHeight));
        w->UpDownWidth->setValue(s.SetupLogoWidth);
        w->txtLogoWidth->setText(QString::number(s.SetupLogoWidth));
        s.SuppressSpin = false;
    }
    L.LastGoodLogo = L.LogoFile;
    L.HaveGoodLogo = true;
    if (!startup) {
        s.LogoChanged = true;
        enableApply(w, true);
    }
    if (w->Lead1->BitmapBits() <= 8)
        w->Lead1->ForceRepaint();
    if (!startup) {
        hourglass.release();
        w->Lead1->setVisible(true);
    }
}

// The caller has already stored the new size of the changed side in g_state. With proportions
// kept, the other side follows: for a bitmap 1000 high and 2000 wide, a height of 1200 gives a
// width of 2400. A height of 1600 would need 3200, above the spinner's maximum of 3000, so there
// is a beep and the picture is not sized.
void ResizeLogo(frmSetup *w, LogoSide changed, int previous, bool silent)
{
    SetupScreenState &s = g_state;
    if (!w->Lead1->hasPicture())
        return; // nothing to size
    const int bh = std::clamp(w->Lead1->BitmapHeight(), kHeightMin, kHeightMax);
    const int bw = std::clamp(w->Lead1->BitmapWidth(), kWidthMin, kWidthMax);
    // Stops the setValue calls below from re-entering through logoSpin. The exits after this point
    // set it to false whatever it was before, so a caller that needs it afterwards has to set it
    // again, as LoadLogo does.
    s.SuppressSpin = true;
    if (w->chkMaintainAspect->isChecked()) {
        if (changed == LogoSide::Height) {
            const int keptWidth = s.SetupLogoWidth;
            s.SetupLogoWidth = ProportionalSide(bw, bh, s.SetupLogoHeight);
            if (s.SetupLogoWidth < w->UpDownWidth->Min() || s.SetupLogoWidth > w->UpDownWidth->Max()) {
                Beep();
                s.SetupLogoHeight = bh;
                s.SetupLogoWidth = keptWidth;
                w->UpDownHeight->setValue(previous);
                w->UpDownWidth->setValue(s.SetupLogoWidth);
                s.SuppressSpin = false;
                return;
            }
            w->UpDownWidth->setValue(s.SetupLogoWidth);
        } else {
            const int keptHeight = s.SetupLogoHeight;
            s.SetupLogoHeight = ProportionalSide(bh, bw, s.SetupLogoWidth);
            if (s.SetupLogoHeight < w->UpDownHeight->Min() || s.SetupLogoHeight > w->UpDownHeight->Max()) {
                if (!silent) {
                    Beep();
                    s.SetupLogoHeight = keptHeight;
                    s.SetupLogoWidth = bw;
                    w->UpDownWidth->setValue(previous);
                    w->UpDownHeight->setValue(s.SetupLogoHeight);
                }
                s.SuppressSpin = false;
                return;
            }
            w->UpDownHeight->setValue(s.SetupLogoHeight);
        }
    }
    s.SuppressSpin = false;
    w->vsElastic1->setAutoSizeChildren(0);
    w->Lead1->Size(s.SetupLogoWidth, s.SetupLogoHeight);
    w->vsElastic1->setAutoSizeChildren(7);
}

namespace {

void logoSpin(frmSetup *w, LogoSide side)
{
    SetupScreenState &s = g_state;
    if (s.SuppressSpin)
        return;
    const bool h = side == LogoSide::Height;
    UpDown *spin = h ? w->UpDownHeight : w->UpDownWidth;
    // These are references, so the assignments further down write to g_logo, and the next report
    // from the spinner is compared with them.
    bool &atMin = h ? g_logo.HeightAtMin : g_logo.WidthAtMin;
    bool &atMax = h ? g_logo.HeightAtMax : g_logo.WidthAtMax;
    const int v = spin->Value();
    // Tells arriving at a limit from pushing against it. The first report of height 2000 sizes the
    // logo and sets atMax; a further report of 2000 just beeps.
    if ((v == spin->Max() && atMax) || (v == spin->Min() && atMin)) {
        Beep();
        return;
    }
    atMin = v == spin->Min();
    atMax = v == spin->Max();
    int &current = h ? s.SetupLogoHeight : s.SetupLogoWidth;
    const int previous = current;
    // Stored before the call because ResizeLogo reads the new size from g_state. The old one is
    // passed along so that the spinner can be set back on a refusal.
    current = v;
    ResizeLogo(w, side, previous, false);
    s.LogoChanged = true;
    enableApply(w, true);
}

// Returns true when the box can stand as it is or its number was handed to the spinner, and false
// when refuseValue has taken over.
bool checkLogoBox(frmSetup *w, LogoSide side)
{
    SetupScreenState &s = g_state;
    const bool h = side == LogoSide::Height;
    QLineEdit *box = h ? w->txtLogoHeight : w->txtLogoWidth;
    UpDown *spin = h ? w->UpDownHeight : w->UpDownWidth;
    const QString text = box->text();
    // Without a picture an empty box has nothing to size.
    if (text.isEmpty() && !w->Lead1->hasPicture())
        return true;
    int value = 0;
    const QString refusal = CheckLogoSizeText(text, side, &value);
    if (refusal.isEmpty() || !text.isEmpty()) {
        bool digits = !text.isEmpty();
        for (QChar c : text)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // Compares numbers and not text, so "0750" matches a spinner at 750. Leaving a box that
        // was not edited thus neither sizes the logo nor marks a change.
        if (digits && value == spin->Value())
            return true; // the box shows the spinner's value
    }
    if (!refusal.isEmpty()) {
        refuseValue(w, box, refusal, h ? &SetupScreenState::LastHeightText : &SetupScreenState::LastWidthText);
        return false;
    }
    spin->setValue(value); // runs the spinner's change, which sizes the logo
    // The size follows the number only when the logo took it (keeping proportions may refuse).
    if (spin->Value() == value)
        (h ? s.SetupLogoHeight : s.SetupLogoWidth) = value;
    return true;
}

} // namespace

void LogoHeightSpin(frmSetup *w)
{
    logoSpin(w, LogoSide::Height);
}

void LogoWidthSpin(frmSetup *w)
{
    logoSpin(w, LogoSide::Width);
}

bool CheckLogoHeight(frmSetup *w)
{
    return checkLogoBox(w, LogoSide::Height);
}

bool CheckLogoWidth(frmSetup *w)
{
    return checkLogoBox(w, LogoSide::Width);
}

void LogoBoxGotFocus(frmSetup *w, LogoSide side, Qt::FocusReason reason)
{
    // While a refused text stands in a box, the remembered texts are left alone so that the reset
    // question still offers a good value.
    if (!isRealFocusReason(reason) || g_state.KeepRefused)
        return;
    if (side == LogoSide::Height)
        g_state.LastHeightText = w->txtLogoHeight->text();
    else
        g_state.LastWidthText = w->txtLogoWidth->text();
}

void LogoBoxLostFocus(frmSetup *w, LogoSide side, Qt::FocusReason reason)
{
    if (!isRealFocusReason(reason) || g_state.RestoringFocus)
        return;
    checkLogoBox(w, side);
}

// Writes the picture to a temporary file, reads that back, and replaces the stored logo as the
// last step, so a failure on the way leaves the earlier logo in place. Having no picture counts as
// success, which lets SaveSetup clear its flag.
bool SaveLogo(frmSetup *w)
{
    if (!w->Lead1->hasPicture())
        return true; // nothing to store
    QString error;
    const QString temp = PathUtil::FindNoCase(AppFolder + QStringLiteral("/temp.bmp"));
    const QString logo = PathUtil::FindNoCase(AppFolder + QStringLiteral("/QUORIX.bmp"));
    bool ok = w->Lead1->Save(temp, &error);
    if (ok) {
        // The stored logo is the bitmap just written, read back as a check that it is whole.
        QFile f(temp);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        const Picture::ReadResult back = Picture::ReadBytes(bytes);
        // The file has to decode as a picture and also be an 8-bit bitmap; one with another depth
        // is treated as a failed save.
        if (back.image.isNull() || Picture::BmpBitsPerPixel(bytes) != 8) {
            ok = false;
            error = QStringLiteral("The picture written to %1 cannot be read back.").arg(temp);
        } else {
            ok = WriteFileAtomically(logo, bytes, &error);
        }
    }
    if (!ok) {
        MsgBox(QStringLiteral("The logo could not be saved as %1.\r\n%2\r\n\r\nThe earlier logo is unchanged.").arg(logo, error),
               Mb::OKOnly | Mb::Exclamation);
    }
    return ok;
}

// ------------------------------------------------------------------------------------------
// showing the screen, and closes from outside the program

namespace {

// A connected socket pair: the signal handler writes to [1] and the notifier in the event loop
// reads from [0]. The value -1 means not open.
int g_sigPipe[2] = {-1, -1};

// A signal can interrupt the program at nearly any point, where calling Qt would be unsound. The
// handler therefore sends one byte with write, which is allowed there, and the window is asked to
// close later from the event loop.
void onSigTerm(int)
{
    const char c = 1;
    if (g_sigPipe[1] >= 0) {
        [[maybe_unused]] const auto n = ::write(g_sigPipe[1], &c, 1);
    }
}

// While the screen is up, the session ending and a termination signal are close requests from
// outside the program.
class OutsideCloseWatch
{
public:
    explicit OutsideCloseWatch(frmSetup *w)
    {
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, w, [w](QSessionManager &manager) {
            QPointer<frmSetup> win(w);
            win->requestOutsideClose();
            // If the window is still visible after the request, the user chose to stay or a value
            // was refused, so the session's end is called off.
            if (win && win->isVisible())
                manager.cancel();
        });
        // If the pair cannot be created, no handler is installed and SIGTERM keeps the action it
        // had before.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sigPipe) == 0) {
            m_notifier = new QSocketNotifier(g_sigPipe[0], QSocketNotifier::Read, w);
            QObject::connect(m_notifier, &QSocketNotifier::activated, w, [w] {
                char buf[16];
                // Takes up to 16 waiting bytes at once, so several signals in quick succession can
                // become a single close request.
                [[maybe_unused]] const auto n = ::read(g_sigPipe[0], buf, sizeof buf);
                w->requestOutsideClose();
            });
            struct sigaction sa = {};
            sa.sa_handler = onSigTerm;
            sigemptyset(&sa.sa_mask);
            // Lets many system calls that the signal interrupts carry on instead of failing with
            // EINTR.
            sa.sa_flags = SA_RESTART;
            m_installed = ::sigaction(SIGTERM, &sa, &m_old) == 0;
        }
    }
    // The order matters: the old signal action returns first so that the handler no longer writes
    // to the pair, then the notifier goes before the descriptor it watches, and the descriptors
    // are closed last. Setting them to -1 makes a late write in the handler do nothing.
    ~OutsideCloseWatch()
    {
        if (m_installed)
            ::sigaction(SIGTERM, &m_old, nullptr);
        delete m_notifier;
        for (int &fd : g_sigPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }

private:
    QPointer<QSocketNotifier> m_notifier;
    struct sigaction m_old = {};
    bool m_installed = false;
};

} // namespace

// Blocks until the screen is closed. True tells the caller that a close from outside was asked for
// while it was up, so the program should end too.
bool ShowSetupScreen(QWidget *mainMenu)
{
    RegisterFontColorDialog();
    auto *w = new frmSetup(mainMenu);
    w->setWindowModality(Qt::WindowModal); // help stays usable while the screen is up
    bool endProgram = false;
    {
        // The inner block ends the watch before the window is deleted, because its callbacks hold
        // a plain pointer to the window. The descriptors are shared by the whole file, so two
        // watches must not exist at once.
        OutsideCloseWatch watch(w);
        w->exec();
        endProgram = g_state.UnloadMainOnClose;
    }
    delete w;
    return endProgram;
}
