#pragma once

// Helpers shared by the workspace tests: a started program (settings file on a chosen source
// drive, main menu shown) in a private application folder and per-user store.

#include "startup/TestSupport.h"

#include "controls/richtext/ParagraphBar.h"
#include "controls/richtext/StatusBar.h"
#include "controls/richtext/TextControl.h"
#include "shared/Globals.h"
#include "startup/frmMain.h"
#include "startup/modMain.h"
#include "startup/modStart.h"
#include "workspace/modMDI.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTest>

inline QString SampleDisc()
{
    return QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/disc");
}

// Starts the program on `disc` and leaves the main menu shown.
inline bool StartProgram(Sandbox &sb, const QString &disc = SampleDisc())
{
    sb.writeIni(StandardIni(disc));
    QFile::copy(QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/help/QUORIX.hlp"), sb.app() + QStringLiteral("/QUORIX.hlp"));
    const QString empty;
    SetCommandLineForTesting(&empty);
    Main();
    return MainMenuWindow() != nullptr;
}

// Opens the workspace in `mode` (1 letters, 2 forms) as the main menu's buttons do.
inline frmMDI *OpenWorkspace(int mode)
{
    AppMode = mode;
    ShowWorkspace();
    if (MainMenuWindow())
        MainMenuWindow()->hide();
    return Workspace();
}

// Closes the workspace (when open) and the main menu, so that the next test starts afresh.
inline void EndProgram()
{
    if (frmMDI *w = Workspace()) {
        w->close();
        delete Workspace();
    }
    QCoreApplication::processEvents();
    if (MainMenuWindow()) {
        MainMenuWindow()->unloading = true;
        delete MainMenuWindow();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetCommandLineForTesting(nullptr);
}

// The visible top-level menus of a window's menu bar, by caption.
inline QStringList MenuBarCaptions(QMainWindow *w)
{
    QStringList out;
    for (QAction *a : w->menuBar()->actions())
        if (a->isVisible())
            out << a->text();
    return out;
}
