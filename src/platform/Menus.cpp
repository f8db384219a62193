/*
 * Creates menus and items that can be found by object name; NewMenu passes its caption through
 * PlainCaption for the accessible name.
 */
#include "platform/Menus.h"

#include <QAction>
#include <QMenu>

QString PlainCaption(QString caption)
{
    // Doubled ampersands are parked as \x01 while single ones are removed: "&Save && Close"
    // becomes "Save & Close".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return caption.trimmed();
}

QMenu *NewMenu(QWidget *owner, const char *name, const QString &caption)
{
    auto *m = new QMenu(caption, owner);
    m->setObjectName(QString::fromLatin1(name));
    m->setAccessibleName(PlainCaption(caption));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

QAction *NewItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    return a;
}
