#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// Menus as the windows build them: each menu and item carries its control name as objectName
// and its caption (without the access-key "&") as accessible name.

// The caption as shown, without access-key markers ("&&" stays one "&").
QString PlainCaption(QString caption);
// A menu owned by `owner`; its menu action carries the same name.
QMenu *NewMenu(QWidget *owner, const char *name, const QString &caption);
// An item at the end of `menu`; a shortcut, when given, works while the item's window is active.
QAction *NewItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key = {});
