/*
 * Lays out the main menu as five buttons in a row above a picture panel and passes button presses
 * and closing to MainMenuClick and CloseMainMenu. Positions are in twips, turned to pixels once in
 * the constructor, and InitMainMenu runs last, when the buttons and both panels exist.
 */
#include "startup/frmMain.h"
#include "startup/modMain.h"

#include "controls/elastic/ElasticPanel.h"
#include "platform/Twips.h"

#include <QCloseEvent>
#include <QTimer>

#include <cstdio>
#include <QVBoxLayout>

frmMain::frmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    // Closing deletes the window, so it must be created with new and not be used through an old
    // pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(Twips::ToPixelsX(kMainMenuWidthTw), Twips::ToPixelsY(kMainMenuHeightTw));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    vsElastic1 = new ElasticPanel(this);
    vsElastic1->setObjectName(QStringLiteral("vsElastic1"));
    lay->addWidget(vsElastic1);
    vsElastic1->resize(size());

    struct Def { int index; const char *caption; int left; };
    // The index is the menu number, not the place in the row: Setup is 3 but stands leftmost at 0.
    // Five widths of 1800 fill 0 to 9000.
    const Def defs[] = {{1, "&Letters", 1800}, {2, "&Forms", 3600}, {3, "&Setup", 0}, {4, "&Help", 5400}, {5, "&Exit", 7200}};
    for (const Def &d : defs) {
        auto *b = new QPushButton(QString::fromLatin1(d.caption), vsElastic1);
        b->setObjectName(QStringLiteral("cmdMainMenu_%1").arg(d.index));
        b->setAccessibleName(QString::fromLatin1(d.caption).remove(QLatin1Char('&')));
        b->setGeometry(Twips::ToPixelsX(d.left), 0, Twips::ToPixelsX(1800), Twips::ToPixelsY(581));
        b->setAutoDefault(false);
        cmdMainMenu[d.index] = b;
        const int index = d.index;
        connect(b, &QPushButton::clicked, this, [this, index] { MainMenuClick(this, index); });
    }
    vsElastic2 = new ElasticPanel(vsElastic1);
    vsElastic2->setObjectName(QStringLiteral("vsElastic2"));
    vsElastic2->setAccessibleName(QStringLiteral("Main menu picture"));
    vsElastic2->setGeometry(Twips::ToPixelsX(15), Twips::ToPixelsY(600), Twips::ToPixelsX(8970), Twips::ToPixelsY(5055));

    InitMainMenu(this);
}

void frmMain::closeEvent(QCloseEvent *e)
{
    CloseMainMenu(this);
    e->accept();
}

void frmMain::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The start-up benchmark asks to be told when the main menu is on the screen.
    static bool reported = false;
    if (!reported && qEnvironmentVariableIsSet("QUORIX_REPORT_SHOWN")) {
        reported = true;
        std::fputs("main-menu-shown\n", stdout);
        // Flushed at once, since stdout into a pipe is buffered and the reader would get the line
        // late.
        std::fflush(stdout);
    }
}
