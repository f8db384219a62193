/*
 * Builds the setup screen from fixed twip positions and hands what the user does to functions that
 * take the window as their first argument. Signals cover text changes, ticks and clicks;
 * eventFilter adds the focus moves and mouse presses that the controls give no signal for. The
 * constructor creates the controls, links the tab order, connects the handlers and only then calls
 * InitSetup. Closing runs through closeEvent, which asks SetupQueryUnload and then CloseSetup,
 * while m_inClose and m_outside record whether a close is under way and whether it came from
 * outside.
 */
#include "startup/frmSetup.h"

#include "controls/elastic/ElasticPanel.h"
#include "controls/imaging/ImageBox.h"
#include "controls/updown/UpDown.h"
#include "platform/Twips.h"
#include "startup/modSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Each of the four values is rounded by itself: at 96 dpi tw(315, 480, 3690, 540) gives 21, 32,
// 246 and 36 pixels.
QRect tw(int left, int top, int width, int height)
{
    return QRect(Twips::ToPixelsX(left), Twips::ToPixelsY(top), Twips::ToPixelsX(width), Twips::ToPixelsY(height));
}

// Turns a caption with mnemonics into an accessible name. A doubled ampersand is parked as U+0001
// while the single ones are removed, then comes back as one: "Company Name && Address" gives
// "Company Name & Address", and "New &Logo" gives "New Logo".
QString plain(const QString &caption)
{
    QString s = caption;
    s.replace(QLatin1String("&&"), QString(QChar(0x1)));
    s.remove(QLatin1Char('&'));
    s.replace(QChar(0x1), QLatin1Char('&'));
    return s.trimmed();
}

// The caption becomes only the accessible name; visible text is set by the caller. The parent owns
// the new widget, so nothing here is deleted by hand.
template <class W>
W *make(QWidget *parent, const char *name, const QString &caption, const QRect &r)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(plain(caption));
    w->setGeometry(r);
    return w;
}

// A check box as wide as its caption needs, one text box high.
QCheckBox *check(QWidget *parent, const char *name, const QString &caption, int left, int top)
{
    auto *c = make<QCheckBox>(parent, name, caption, QRect());
    c->setText(caption);
    // The size hint depends on the text, so it is read only after setText.
    c->setGeometry(Twips::ToPixelsX(left), Twips::ToPixelsY(top), c->sizeHint().width() + 4, Twips::ToPixelsY(285));
    return c;
}

} // namespace

frmSetup::frmSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    // No minimise box, not in the taskbar (a dialog of the main menu).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    resize(Twips::ToPixelsX(kWidthTw), Twips::ToPixelsY(kHeightTw));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    vsElastic1 = new ElasticPanel(this);
    vsElastic1->setObjectName(QStringLiteral("vsElastic1"));
    vsElastic1->setAccessibleName(QStringLiteral("Setup"));
    vsElastic1->resize(size());
    lay->addWidget(vsElastic1);

    // Controls in this column are placed from its own corner, not the window's: a left of 315 lies
    // 360 + 315 = 675 twips in.
    vsElasticFormCtrls = make<ElasticPanel>(vsElastic1, "vsElasticFormCtrls", QStringLiteral("Company"), tw(360, 120, 4335, 5175));
    QWidget *col = vsElasticFormCtrls;

    lblCompanyName = make<QLabel>(col, "lblCompanyName", QStringLiteral("Company Name && Address"), tw(90, 90, 3510, 225));
    lblCompanyName->setText(QStringLiteral("Company Name & Address"));
    lblCompanyName->setTextFormat(Qt::PlainText);
    lblCompanyName->setAlignment(Qt::AlignCenter);
    // Element 0 is filler, so that the box number, 1 to 4, indexes its top directly.
    const int lineTops[] = {0, 480, 1080, 1680, 2280};
    for (int i = 1; i <= 4; ++i) {
        auto *e = make<QLineEdit>(col, "txtNameAddress", QStringLiteral("Company line %1").arg(i),
                                  tw(315, lineTops[i], 3690, i == 4 ? 510 : 540));
        e->setObjectName(QStringLiteral("txtNameAddress_%1").arg(i));
        e->setProperty("index", i);
        e->installEventFilter(this);
        txtNameAddress[i] = e;
    }
    cmdChangeFont = make<QPushButton>(col, "cmdChangeFont", QStringLiteral("Format Character"), tw(840, 3000, 2415, 375));
    cmdChangeFont->setText(QStringLiteral("Format Character"));
    cmdChangeFont->setAutoDefault(false);
    cmdChangeFont->installEventFilter(this);
    lblSalesTax = make<QLabel>(col, "lblSalesTax", QStringLiteral("Sales Tax %"), tw(315, 3600, 1410, 285));
    lblSalesTax->setText(QStringLiteral("Sales Tax %"));
    lblSalesTax->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtSalesTaxPct = make<QLineEdit>(col, "txtSalesTaxPct", QStringLiteral("Sales Tax %"), tw(2070, 3600, 555, 285));
    txtSalesTaxPct->installEventFilter(this);
    lblSalesTax->setBuddy(txtSalesTaxPct);
    chkUseLogo = check(col, "chkUseLogo", QStringLiteral("Use Logo in Standard Header on Letters "), 315, 4080);
    chkUseMDIHelp = check(col, "chkUseMDIHelp", QStringLiteral("Use Opening Help Dialog for"), 315, 4440);
    chkCenterWindows = check(col, "chkCenterWindows", QStringLiteral("Center Windows"), 315, 4800);
    chkResetWindows = check(col, "chkResetWindows", QStringLiteral("Reset Windows"), 2280, 4800);

    QWidget *pane = vsElastic1;
    lblCompanyLogo = make<QLabel>(pane, "lblCompanyLogo", QStringLiteral("Company Logo"), tw(4680, 210, 3375, 225));
    lblCompanyLogo->setText(QStringLiteral("Company Logo"));
    lblCompanyLogo->setAlignment(Qt::AlignCenter);
    Lead1 = make<ImageBox>(pane, "Lead1", QStringLiteral("Company Logo"), tw(4800, 720, 3000, 1875));
    Lead1->setToolTip(QStringLiteral("Company Logo"));
    chkMaintainAspect = check(pane, "chkMaintainAspect", QStringLiteral("Maintain Aspect Ratio"), 5400, 2880);
    lblHeight = make<QLabel>(pane, "lblHeight", QStringLiteral("Height"), tw(5160, 3240, 975, 195));
    lblHeight->setText(QStringLiteral("Height"));
    lblHeight->setAlignment(Qt::AlignCenter);
    lblWidth = make<QLabel>(pane, "lblWidth", QStringLiteral("Width"), tw(6480, 3240, 975, 195));
    lblWidth->setText(QStringLiteral("Width"));
    lblWidth->setAlignment(Qt::AlignCenter);
    txtLogoHeight = make<QLineEdit>(pane, "txtLogoHeight", QStringLiteral("Logo height"), tw(5280, 3600, 615, 285));
    txtLogoHeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtLogoHeight->installEventFilter(this);
    lblHeight->setBuddy(txtLogoHeight);
    UpDownHeight = make<UpDown>(pane, "UpDownHeight", QStringLiteral("Logo height spinner"), tw(5895, 3600, 240, 285));
    UpDownHeight->setAccessibleNames(UpDownHeight->accessibleName());
    UpDownHeight->setBuddy(txtLogoHeight);
    UpDownHeight->setIncrement(100);
    txtLogoWidth = make<QLineEdit>(pane, "txtLogoWidth", QStringLiteral("Logo width"), tw(6600, 3600, 630, 285));
    txtLogoWidth->installEventFilter(this);
    lblWidth->setBuddy(txtLogoWidth);
    UpDownWidth = make<UpDown>(pane, "UpDownWidth", QStringLiteral("Logo width spinner"), tw(7230, 3600, 240, 285));
    UpDownWidth->setAccessibleNames(UpDownWidth->accessibleName());
    UpDownWidth->setBuddy(txtLogoWidth);
    UpDownWidth->setIncrement(100);
    cmdLogo = make<QPushButton>(pane, "cmdLogo", QStringLiteral("New &Logo"), tw(5280, 4080, 2175, 375));
    cmdLogo->setText(QStringLiteral("New &Logo"));
    cmdLogo->setAutoDefault(false);
    lblLogoNote = make<QLabel>(pane, "lblLogoNote", QStringLiteral("Note: Logo size may appear different on this screen than when printed."),
                               tw(5160, 4620, 2655, 690));
    lblLogoNote->setText(lblLogoNote->accessibleName());
    lblLogoNote->setWordWrap(true);
    lblLogoNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cmdMainMenu[1] = make<QPushButton>(pane, "cmdMainMenu", QStringLiteral("&Main Menu"), tw(1320, 5400, 1740, 375));
    cmdMainMenu[1]->setObjectName(QStringLiteral("cmdMainMenu_1"));
    cmdMainMenu[1]->setText(QStringLiteral("&Main Menu"));
    cmdOKCancel[1] = make<QPushButton>(pane, "cmdOKCancel", QStringLiteral("&Apply"), tw(3240, 5400, 1740, 375));
    cmdOKCancel[1]->setObjectName(QStringLiteral("cmdOKCancel_1"));
    cmdOKCancel[1]->setText(QStringLiteral("&Apply"));
    cmdOKCancel[2] = make<QPushButton>(pane, "cmdOKCancel", QStringLiteral("&Help"), tw(5160, 5400, 1740, 375));
    cmdOKCancel[2]->setObjectName(QStringLiteral("cmdOKCancel_2"));
    cmdOKCancel[2]->setText(QStringLiteral("&Help"));
    // Push buttons in a dialog are auto-default, so Enter in a text box could press one. With this
    // loop and the same call on cmdChangeFont and cmdLogo, Enter there presses none of them.
    for (QPushButton *b : {cmdMainMenu[1], cmdOKCancel[1], cmdOKCancel[2]})
        b->setAutoDefault(false);

    // Tab order: down the left column, then the logo column, then the buttons.
    QWidget *order[] = {txtNameAddress[1], txtNameAddress[2], txtNameAddress[3], txtNameAddress[4], cmdChangeFont,
                        txtSalesTaxPct, chkUseLogo, chkUseMDIHelp, chkCenterWindows, chkResetWindows,
                        chkMaintainAspect, txtLogoHeight, txtLogoWidth, cmdLogo,
                        cmdMainMenu[1], cmdOKCancel[1], cmdOKCancel[2]};
    // Each call links one neighbouring pair, so the 17 controls need 16 calls; the bound on i + 1
    // keeps the last one inside the array.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Handlers: each passes the window on.
    for (int i = 1; i <= 4; ++i)
        connect(txtNameAddress[i], &QLineEdit::textChanged, this, [this, i] { CompanyLineChange(this, i); });
    connect(cmdChangeFont, &QPushButton::clicked, this, [this] { ChangeFontClick(this); });
    // textChanged, like toggled below, also fires when code sets a different value, so these
    // handlers can run without any action by the user, during InitSetup too.
    connect(txtSalesTaxPct, &QLineEdit::textChanged, this, [this] { SalesTaxChange(this); });
    connect(chkUseLogo, &QCheckBox::toggled, this, [this] { UseLogoClick(this); });
    for (QCheckBox *c : {chkUseMDIHelp, chkCenterWindows, chkResetWindows})
        connect(c, &QCheckBox::toggled, this, [this] { OptionClick(this); });
    connect(chkMaintainAspect, &QCheckBox::toggled, this, [this] { MaintainAspectClick(this); });
    connect(UpDownHeight, &UpDown::Change, this, [this] { LogoHeightSpin(this); });
    connect(UpDownWidth, &UpDown::Change, this, [this] { LogoWidthSpin(this); });
    connect(cmdLogo, &QPushButton::clicked, this, [this] {
        if (!SetupState().RestoringFocus)
            LoadLogo(this, false);
    });
    connect(cmdMainMenu[1], &QPushButton::clicked, this, [this] { SetupMainMenuClick(this); });
    connect(cmdOKCancel[1], &QPushButton::clicked, this, [this] { SetupButtonClick(this, 1); });
    connect(cmdOKCancel[2], &QPushButton::clicked, this, [this] { SetupButtonClick(this, 2); });
    // This signal covers the whole application, so it also reports moves into other windows, and
    // `now` is null when the focus leaves the program. Using the window as context ends the
    // connection with it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { SetupFocusChanged(this, now); });

    InitSetup(this);
}

frmSetup::~frmSetup() = default;

bool frmSetup::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::FocusIn && t != QEvent::FocusOut && t != QEvent::MouseButtonPress)
        return QDialog::eventFilter(watched, event);
    // A mouse press is no QFocusEvent, so the cast is made only for the two focus types; the press
    // gets its reason by hand.
    const Qt::FocusReason reason = t == QEvent::MouseButtonPress ? Qt::MouseFocusReason : static_cast<QFocusEvent *>(event)->reason();
    for (int i = 1; i <= 4; ++i) {
        // Qt moves the focus before it delivers the press, so a click into an unfocused line gives
        // CompanyLineGotFocus first and CompanyLineClick second. A company line that loses the
        // focus calls nothing here.
        if (watched == txtNameAddress[i]) {
            if (t == QEvent::FocusIn)
                CompanyLineGotFocus(this, i);
            else if (t == QEvent::MouseButtonPress)
                CompanyLineClick(this, i);
            // False lets the line edit still handle the event itself, such as placing its cursor.
            return false;
        }
    }
    if (watched == cmdChangeFont && t == QEvent::FocusIn)
        ChangeFontGotFocus(this, reason);
    else if (watched == txtSalesTaxPct && t == QEvent::FocusIn)
        SalesTaxGotFocus(this, reason);
    else if (watched == txtSalesTaxPct && t == QEvent::FocusOut)
        SalesTaxLostFocus(this, reason);
    else if (watched == txtLogoHeight && t == QEvent::FocusIn)
        LogoBoxGotFocus(this, LogoSide::Height, reason);
    else if (watched == txtLogoHeight && t == QEvent::FocusOut)
        LogoBoxLostFocus(this, LogoSide::Height, reason);
    else if (watched == txtLogoWidth && t == QEvent::FocusIn)
        LogoBoxGotFocus(this, LogoSide::Width, reason);
    else if (watched == txtLogoWidth && t == QEvent::FocusOut)
        LogoBoxLostFocus(this, LogoSide::Width, reason);
    return QDialog::eventFilter(watched, event);
}

void frmSetup::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The screen's activation work runs once per showing; the activations that follow every
    // message box and dialog are not the screen's.
    if (!m_activated && !e->spontaneous()) {
        // Set before the call, so that a show event raised while ActivateSetup runs cannot start
        // it a second time.
        m_activated = true;
        ActivateSetup(this);
    }
}

void frmSetup::closeEvent(QCloseEvent *e)
{
    const bool outside = m_outside;
    // Copied and cleared at once, so the mark counts for this close alone, even when the close is
    // turned down below.
    m_outside = false;
    // A second close can arrive while the functions below are still running, for instance from a
    // question on the screen; it is ignored so that they are not entered twice.
    if (m_inClose) {
        e->ignore();
        return;
    }
    m_inClose = true;
    // CloseSetup runs only when SetupQueryUnload has returned false. The window then closes if
    // CloseSetup returns true and stays if it returns false; a true from SetupQueryUnload keeps it
    // open without calling CloseSetup.
    const bool stay = SetupQueryUnload(this, outside) || !CloseSetup(this);
    m_inClose = false;
    if (stay) {
        e->ignore();
        return;
    }
    e->accept();
}

// The inherited version would hide the dialog without going through closeEvent and its questions.
// The close box still works because closeEvent here does not call the base class, which would end
// in reject().
void frmSetup::reject()
{
    // Escape does not close the screen (it has no Cancel button); the close box does.
}

void frmSetup::requestOutsideClose()
{
    if (m_inClose)
        return; // the close question is already up
    // A dialog opened from the screen (the font or file dialog) goes first, as Cancel.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dlg = qobject_cast<QDialog *>(top);
        if (!dlg || dlg == this || !dlg->isVisible())
            continue;
        // The whole parent chain is walked, so a message box over the font dialog is found as well
        // as the font dialog itself. Dialogs that belong to other windows are left open.
        for (QWidget *p = dlg->parentWidget(); p; p = p->parentWidget()) {
            if (p == this) {
                dlg->reject();
                // One dialog is dismissed per pass. The retry waits for the event loop, so the
                // code that opened the dialog can finish before the next one, or the screen
                // itself, is closed.
                QTimer::singleShot(0, this, &frmSetup::requestOutsideClose);
                return;
            }
        }
    }
    m_outside = true;
    close();
    // closeEvent has normally cleared this already; clearing it again covers a close() that
    // delivers no event, which would otherwise make the user's next close count as one from
    // outside.
    m_outside = false;
}
