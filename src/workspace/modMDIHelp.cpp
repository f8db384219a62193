/*
 * Runs the helper screen over the workspace and turns a click on one of its buttons into a
 * workspace command. ShowHelperScreen waits in exec(); most choices hide the screen, run or queue
 * their command and then unload it, and the unload stores the check box in UseMDIHelp and saves
 * the settings. The two menu choices go through OpenMenuLater, which leaves the drop-down to the
 * event loop, while MenuItemAfterDowns picks the item to highlight. AppMode decides between the
 * letters and the forms command.
 */
#include "workspace/modMDIHelp.h"

#include "letters/modLetters.h"
#include "platform/Cursor.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"
#include "startup/modStart.h"
#include "workspace/frmMDIHelp.h"
#include "workspace/modDocs.h"
#include "forms/modForms.h"
#include "workspace/modMDI.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

void ShowHelperScreen(frmMDI *w)
{
    // Override cursors are stacked: one restore would only uncover the one below, so the loop runs
    // until none is left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    frmMDIHelp h(w);
    h.setWindowModality(Qt::WindowModal);
    SetHelpContextId(&h, AppMode == 1 ? 2 : 3);
    CenterWindow(&h);
    h.exec();
    // However the wait ended, the window unloads before it goes.
    h.unload();
}

void MDIHelpUnload(frmMDIHelp *h)
{
    UseMDIHelp = !h->chkDontUseMIDHelp->isChecked();
    WriteINIFile();
}

QAction *MenuItemAfterDowns(const QList<QAction *> &items, int downs)
{
    QList<QAction *> reachable;
    for (QAction *a : items)
        if (a && a->isVisible() && !a->isSeparator())
            reachable << a;
    if (reachable.isEmpty())
        return nullptr;
    // With four reachable items, 5 downs give index 1; a negative count is taken as 0.
    return reachable[std::max(0, downs) % reachable.size()];
}

void OpenMenuLater(frmMDI *w, const QString &menuName, int downs)
{
    QPointer<frmMDI> ws = w;
    // The zero timer fires from the event loop, not inside this call, so MDIHelpChoice can go on
    // to unload the helper screen first.
    QTimer::singleShot(0, w, [ws, menuName, downs] {
        if (!ws)
            return;
        QMenuBar *bar = ws->menuBar();
        for (QAction *top : bar->actions()) {
            QMenu *menu = top->menu();
            if (!menu || menu->objectName() != menuName || !top->isVisible())
                continue;
            bar->setActiveAction(top);
            if (downs >= 0)
                if (QAction *item = MenuItemAfterDowns(menu->actions(), downs))
                    menu->setActiveAction(item);
            return;
        }
    });
}

void MDIHelpChoice(frmMDIHelp *h, int index)
{
    frmMDI *ws = Workspace();
    const bool letters = AppMode == 1;
    HourglassGuard busy;
    switch (index) {
    case 1:
        h->hide();
        // Alt+M: the menu drops down on its first item, as a menu opened by its key does.
        if (ws)
            OpenMenuLater(ws, letters ? QStringLiteral("MasterLettersMenu") : QStringLiteral("MasterFormsMenu"), 0);
        h->unload();
        break;
    case 2:
        h->hide();
        // Alt+F, then Down twice (the forms File menu: eleven times).
        if (ws)
            OpenMenuLater(ws, letters ? QStringLiteral("mnuFile") : QStringLiteral("FileMenu"), letters ? 2 : 11);
        h->unload();
        break;
    case 3:
        h->hide();
        // The Open dialog is the user's to answer: it shows the normal pointer.
        busy.release();
        if (letters)
            FileOpenProc(QString());
        else if (ws)
            frmForms_FileOpen_Click(ws);
        h->unload();
        break;
    case 4:
        h->hide();
        if (letters)
            FileNewProc();
        else if (ws)
            frmForms_FileNew_Click(ws);
        h->unload();
        break;
    case 5:
        DoHelp(HelpCode::Workspace);
        break;
    case 6:
        h->unload();
        break;
    default:
        break;
    }
}
