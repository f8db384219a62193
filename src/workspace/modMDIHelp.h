#pragma once

// The opening helper screen's procedures (the window is frmMDIHelp.h).

#include <QList>

class QAction;
class frmMDI;
class frmMDIHelp;

// Shows the helper screen modally over the workspace, with the default mouse pointer; returns
// once it is hidden or unloaded.
void ShowHelperScreen(frmMDI *w);

// A click on button `index` (1..6) of the helper screen.
void MDIHelpChoice(frmMDIHelp *h, int index);
// The helper screen's unload: UseMDIHelp = the box unticked, then the settings file is written.
void MDIHelpUnload(frmMDIHelp *h);

// The item of a menu that the menu's opening key and `downs` presses of Down reach from its
// first item: separators and hidden items are passed over, disabled ones counted (as the
// original menus did), and the count wraps round at the end. Null for a menu without items.
QAction *MenuItemAfterDowns(const QList<QAction *> &items, int downs);
// Drops down the menu named `menuName` of the workspace's menu bar (as shown now) after the
// current event, and highlights the item `downs` presses of Down reach (none when negative).
void OpenMenuLater(frmMDI *w, const QString &menuName, int downs);
