/*
 * Builds the masters browser from two panels that share the whole client area, one with the tree
 * and its controls and one with the loading meter. Selecting, opening and unloading are passed to
 * the Browser procedures, which work on the window's public members. Closing by the Done button or
 * the title bar ends in closeEvent, which runs BrowserUnload before the window is destroyed.
 */
#include "workspace/frmOutline.h"

#include "controls/elastic/ElasticPanel.h"
#include "platform/Twips.h"
#include "shared/Globals.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// Takes all four values in twips, relative to the parent widget. At 15 twips to the pixel, a width
// of 1230 becomes 82.
void Place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(Twips::ToPixelsX(left), Twips::ToPixelsY(top), Twips::ToPixelsX(width), Twips::ToPixelsY(height));
}
} // namespace

frmOutline::frmOutline(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOutline"));
    // The window destroys itself after an accepted close, so no pointer to it may be kept past
    // that unless it is guarded, as a QPointer is.
    setAttribute(Qt::WA_DeleteOnClose);
    // A dialog-type window, so that the window system keeps it above the workspace it belongs to
    // (its transient parent) while that workspace is disabled; no minimise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setFont(QFont(QStringLiteral("Arial"), 8));
    resize(Twips::ToPixelsX(4200), Twips::ToPixelsY(4860));

    vsElastic2 = new ElasticPanel(this);
    vsElastic2->setObjectName(QStringLiteral("vsElastic2"));
    vsElastic2->setAccessibleName(QStringLiteral("Loading"));
    vsElastic1 = new ElasticPanel(this);
    vsElastic1->setObjectName(QStringLiteral("vsElastic1"));
    vsElastic1->setAccessibleName(QStringLiteral("Masters"));
    // The panels have the same rectangle, and vsElastic1, created second, lies on top. The meter
    // panel can be seen only while vsElastic1 is hidden or lowered.
    vsElastic1->setGeometry(rect());
    vsElastic2->setGeometry(rect());

    Outline1 = new QTreeWidget(vsElastic1);
    Outline1->setObjectName(QStringLiteral("Outline1"));
    Outline1->setAccessibleName(QStringLiteral("Masters"));
    Outline1->setHeaderHidden(true);
    Outline1->setColumnCount(1);
    // A double click is used to open a master, so the tree must not also expand or collapse the
    // row by itself.
    Outline1->setExpandsOnDoubleClick(false);
    Outline1->setUniformRowHeights(true);
    Place(Outline1, 120, 240, 3975, 3645);

    cmdOpen = new QPushButton(QStringLiteral("&Open"), vsElastic1);
    cmdOpen->setObjectName(QStringLiteral("cmdOpen"));
    cmdOpen->setAccessibleName(QStringLiteral("Open"));
    Place(cmdOpen, 720, 3960, 1230, 405);
    cmdDone = new QPushButton(QStringLiteral("&Done"), vsElastic1);
    cmdDone->setObjectName(QStringLiteral("cmdDone"));
    cmdDone->setAccessibleName(QStringLiteral("Done"));
    Place(cmdDone, 2400, 3960, 1215, 405);
    chkStdSS = new QCheckBox(QStringLiteral("Open as standard spreadsheet"), vsElastic1);
    chkStdSS->setObjectName(QStringLiteral("chkStdSS"));
    chkStdSS->setAccessibleName(QStringLiteral("Open as standard spreadsheet"));
    Place(chkStdSS, 120, 4440, 3975, 255);

    lblMeter = new QLabel(QStringLiteral("Loading Menu..."), vsElastic2);
    lblMeter->setObjectName(QStringLiteral("lblMeter"));
    lblMeter->setAccessibleName(QStringLiteral("Loading Menu..."));
    lblMeter->setAlignment(Qt::AlignCenter);
    lblMeter->setFont(QFont(QStringLiteral("Arial"), 11));
    Place(lblMeter, 360, 3480, 3525, 375);
    CSMeter1 = new QProgressBar(vsElastic2);
    CSMeter1->setObjectName(QStringLiteral("CSMeter1"));
    CSMeter1->setAccessibleName(QStringLiteral("Loading progress"));
    CSMeter1->setTextVisible(false);
    Place(CSMeter1, 360, 4080, 3495, 375);

    // The last argument asks for a heading to be toggled, which is wanted for a mouse click but
    // not for a move with the arrow keys.
    connect(Outline1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { BrowserSelect(this, item, true); });
    // The item is null when the tree loses its current row, for example when it is cleared, and
    // nothing is selected then.
    connect(Outline1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Keyboard moves select without toggling; a mouse click follows with itemClicked.
        if (item && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            BrowserSelect(this, item, false);
    });
    // The button's enabled state decides here too, so a double click cannot open a row for which
    // Open is disabled.
    connect(Outline1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *) {
        if (cmdOpen->isEnabled())
            BrowserOpen(this);
    });
    connect(cmdOpen, &QPushButton::clicked, this, [this] { BrowserOpen(this); });
    connect(cmdDone, &QPushButton::clicked, this, [this] { close(); });
    // The clicked signal comes from user action only, so calling setChecked from code leaves
    // OpenAsSpreadsheet as it was.
    connect(chkStdSS, &QCheckBox::clicked, this, [this] { OpenAsSpreadsheet = chkStdSS->isChecked(); });
}

void frmOutline::closeEvent(QCloseEvent *e)
{
    // Done while the tree and the other children still exist, since deletion follows only after
    // the event is accepted.
    BrowserUnload(this);
    e->accept();
}

void frmOutline::resizeEvent(QResizeEvent *e)
{
    // Qt holds back resize events of a hidden window until it is shown, so the resize in the
    // constructor does not arrive here before both panels exist.
    QWidget::resizeEvent(e);
    // Both panels fill the window (Align 5).
    vsElastic1->setGeometry(rect());
    vsElastic2->setGeometry(rect());
}
