/*
 * Builds a small fixed-size dialog of six choice buttons and a check box, and hands what the user
 * does to the procedures of modMDIHelp. A click sends the button's number, 1 to 6, to
 * MDIHelpChoice, and Esc sends 6, the number of the last button. Closing the window goes through
 * unload, whose flag lets MDIHelpUnload run no more than once.
 */
#include "workspace/frmMDIHelp.h"

#include "controls/elastic/ElasticPanel.h"
#include "platform/Twips.h"
#include "workspace/modMDIHelp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>

frmMDIHelp::frmMDIHelp(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmMDIHelp"));
    setWindowTitle(QStringLiteral("Helper Screen"));
    setAccessibleName(windowTitle());
    setFixedSize(Twips::ToPixelsX(4695), Twips::ToPixelsY(3870));

    vsElastic1 = new ElasticPanel(this);
    vsElastic1->setObjectName(QStringLiteral("vsElastic1"));
    // One pixel of the window stays free all round for its edge (it has no frame of its own).
    vsElastic1->setGeometry(rect().adjusted(1, 1, -1, -1));

    Frame1 = new QGroupBox(QStringLiteral("Would you like to:"), vsElastic1);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setAccessibleName(Frame1->title());
    QFont frameFont(QStringLiteral("Arial"));
    frameFont.setPointSizeF(14.25);
    Frame1->setFont(frameFont);
    Frame1->setGeometry(Twips::ToPixelsX(120), Twips::ToPixelsY(60), vsElastic1->width() - Twips::ToPixelsX(240),
                        vsElastic1->height() - Twips::ToPixelsY(120));

    static const char *const captions[] = {"Open a Master document...", "Open a Recent document...",
                                           "Open an Existing document...", "Open a New document...",
                                           "Get Help on this dialog...", "Close this dialog..."};
    // The buttons and the box keep the window's own font, not the frame's large one.
    QFont plain = font();
    // Assigning the family and size their own values looks idle, but it marks them as explicitly
    // set in the QFont. Without that the children would take both from Frame1's 14.25 point font.
    plain.setFamily(plain.family());
    plain.setPointSizeF(plain.pointSizeF());
    // A null entry at index 0 makes the list index equal the button number, so code that walks the
    // list must start at 1.
    cmdMDIHelp << nullptr;
    for (int i = 1; i <= 6; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i - 1]), Frame1);
        b->setObjectName(QStringLiteral("cmdMDIHelp%1").arg(i));
        b->setAccessibleName(b->text());
        b->setFont(plain);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        // Rows are 360 twips apart and 300 high: button 1 starts at 480 and button 6 at 2280,
        // ending at 2580, above the check box at 2760.
        b->setGeometry(Twips::ToPixelsX(360), Twips::ToPixelsY(480 + 360 * (i - 1)), Twips::ToPixelsX(3500),
                       Twips::ToPixelsY(300));
        connect(b, &QPushButton::clicked, this, [this, i] { MDIHelpChoice(this, i); });
        cmdMDIHelp << b;
    }
    chkDontUseMIDHelp = new QCheckBox(QStringLiteral("Don't show this dialog in the future..."), Frame1);
    chkDontUseMIDHelp->setObjectName(QStringLiteral("chkDontUseMIDHelp"));
    chkDontUseMIDHelp->setAccessibleName(chkDontUseMIDHelp->text());
    chkDontUseMIDHelp->setFont(plain);
    chkDontUseMIDHelp->setGeometry(Twips::ToPixelsX(240), Twips::ToPixelsY(2760), Twips::ToPixelsX(4100),
                                   Twips::ToPixelsY(300));
    chkDontUseMIDHelp->setChecked(false);
}

void frmMDIHelp::unload()
{
    if (m_unloaded)
        return;
    // Set before the call, so that a close arriving while MDIHelpUnload runs finds the flag and
    // returns.
    m_unloaded = true;
    MDIHelpUnload(this);
    hide();
}

void frmMDIHelp::reject()
{
    // QDialog::reject is not called, so the window goes away only through what MDIHelpChoice does.
    MDIHelpChoice(this, 6);
}

void frmMDIHelp::closeEvent(QCloseEvent *e)
{
    // The base closeEvent is left out, since QDialog's version calls reject and would come back as
    // choice 6.
    unload();
    e->accept();
}

void frmMDIHelp::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Shadow));
    // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size,
    // hence the -1 that keeps them inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
