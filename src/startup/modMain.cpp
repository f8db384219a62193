/*
 * Runs the main menu window from its creation to the end of the program. ShowMainMenu keeps one
 * window in g_main, InitMainMenu lays it out and restores its saved place, and MainMenuClick leads
 * on to the workspace, setup, help or closing. AppMode carries the choice to the other screens, so
 * it is set before they open. CloseMainMenu closes help, has changed folders written and asks the
 * event loop to quit.
 */
#include "startup/modMain.h"

#include "controls/elastic/ElasticPanel.h"
#include "platform/Cursor.h"
#include "platform/MsgBox.h"
#include "platform/Paths.h"
#include "platform/Twips.h"
#include "shared/Globals.h"
#include "startup/frmMain.h"
#include "startup/modGlobal.h"
#include "startup/modSetup.h"
#include "startup/modStart.h"
#include "workspace/modMDI.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QPointer>

#include <cmath>

namespace {
// A QPointer turns null when the window is deleted, so ShowMainMenu then makes a new one instead
// of using a dangling pointer.
QPointer<frmMain> g_main;
}

frmMain *MainMenuWindow()
{
    return g_main;
}

void ShowMainMenu()
{
    if (!g_main)
        g_main = new frmMain;
    g_main->show();
}

void InitMainMenu(frmMain *w)
{
    w->vsElastic1->setAlign(5);
    w->vsElastic1->setAutoSizeChildren(7);
    w->vsElastic1->setFontResize(false);
    // The layout is derived from the Setup button's current width, so it comes before
    // RestoreWindowPos changes the window's size.
    SetMainMenuLayout(w);
    RestoreWindowPos(w, QStringLiteral("MainWindow"));
    LoadProjectPics(w);
    HelpShown = false;
    SetHelpContextId(w, 1);
}

void SetMainMenuLayout(frmMain *w)
{
    const QString pic = PathUtil::FindNoCase(Paths[1] + QStringLiteral("/MainLetters.bmp"));
    if (!QFile::exists(pic))
        RaiseError(ErrNo::FileNotFound, QStringLiteral("File not found: %1").arg(pic));
    QImageReader reader(pic);
    const QImage img = reader.read();
    if (img.isNull())
        RaiseError(ErrNo::InvalidPicture, QStringLiteral("Invalid picture: %1 (%2)").arg(pic, reader.errorString()));
    w->vsElastic2->setPicture(QPixmap::fromImage(img));

    w->setWindowTitle(QStringLiteral("Korvel Fairmarch Business") + QStringLiteral(" Letters"));
    w->setAccessibleName(w->windowTitle());
    w->vsElastic1->setAutoSizeChildren(0);

    QPushButton *forms = w->cmdMainMenu[2];
    forms->setVisible(false);
    forms->setEnabled(false);
    // For checks of the program from outside, QUORIX_SHOW_FORMS=1 (read once, at start) shows
    // the Forms button and lets it work.
    static const bool showForms = qEnvironmentVariable("QUORIX_SHOW_FORMS") == QLatin1String("1");
    if (showForms) {
        forms->setVisible(true);
        forms->setEnabled(true);
    }

    QPushButton *setup = w->cmdMainMenu[3];
    const int setupWidthTw = Twips::FromPixelsX(setup->width());
    // Buttons grow by a quarter: a Setup width of 1200 twips becomes 1500. Setup stays put, and
    // Letters, Help and Exit start 1500, 3000 and 4500 twips to its right.
    const int wTw = static_cast<int>(std::nearbyint(setupWidthTw + setupWidthTw / 4.0));
    const int wPx = Twips::ToPixelsX(wTw);
    for (int i = 1; i <= 5; ++i)
        w->cmdMainMenu[i]->resize(wPx, w->cmdMainMenu[i]->height());
    const int setupLeftTw = Twips::FromPixelsX(setup->x());
    auto place = [&](int index, int leftTw) { w->cmdMainMenu[index]->move(Twips::ToPixelsX(leftTw), w->cmdMainMenu[index]->y()); };
    place(1, setupLeftTw + wTw);
    place(4, setupLeftTw + 2 * wTw);
    place(5, setupLeftTw + 3 * wTw);
    if (showForms) {
        // Five buttons share the row the four take: Setup, Letters, Forms, Help, Exit.
        const int fiveTw = static_cast<int>(std::nearbyint(4.0 * wTw / 5.0));
        // Button indexes from left to right. At 1500 twips each, four buttons take 6000, so five
        // get 1200 each and fill the same row.
        const int order[] = {3, 1, 2, 4, 5};
        for (int k = 0; k < 5; ++k) {
            w->cmdMainMenu[order[k]]->resize(Twips::ToPixelsX(fiveTw), w->cmdMainMenu[order[k]]->height());
            place(order[k], setupLeftTw + k * fiveTw);
        }
    }

    w->vsElastic1->setAutoSizeChildren(7);
    AppMode = 1;
}

void MainMenuClick(frmMain *w, int index)
{
    HourglassGuard hourglass;
    SaveWindowPos(w, QStringLiteral("MainWindow"));
    // The window could be deleted while another screen runs, so it is used again only through a
    // pointer that turns null with it.
    QPointer<frmMain> self(w);
    switch (index) {
    case 1:
    case 2:
        AppMode = index == 1 ? 1 : 2;
        ShowWorkspace();
        if (self)
            self->hide();
        break;
    case 3: {
        AppMode = 3;
        hourglass.release();
        const bool endProgram = ShowSetupScreen(w);
        if (endProgram) {
            if (self) {
                self->unloading = true;
                self->close();
            }
            return;
        }
        if (self)
            self->show();
        break;
    }
    case 4:
        DoHelp(HelpCode::Contents);
        break;
    case 5:
        if (self) {
            hourglass.release();
            self->close();
        }
        break;
    default:
        break;
    }
}

void CloseMainMenu(frmMain *)
{
    DoHelp(HelpCode::Close);
    try {
        // The INI file is written only when a folder differs from Paths. One trailing slash is cut
        // first, so "/data/letters/" becomes "/data/letters".
        if (LettersDir != Paths[4] || FormsDir != Paths[5]) {
            if (LettersDir.endsWith(QLatin1Char('/')))
                LettersDir.chop(1);
            if (FormsDir.endsWith(QLatin1Char('/')))
                FormsDir.chop(1);
            WriteINIFile();
        }
    } catch (const RuntimeError &) {
        // a failure on the way out is ignored
    }
    // Queued, so quit runs once control is back in the event loop; it is reached even after
    // WriteINIFile raises a RuntimeError.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
