#include "platform/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

#include <unistd.h>

namespace {
std::unique_ptr<QLockFile> g_lock;
}

namespace SingleInstance {

QString LockPath(const QString &name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the lock lies in the shared temporary folder: the user's number
    // in its name keeps it per user, so one user's copy never refuses another user's start.
    if (dir.isEmpty())
        return QDir::tempPath() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(getuid()) + QStringLiteral(".lock");
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool Acquire(const QString &name)
{
    if (g_lock)
        return true;
    auto lock = std::make_unique<QLockFile>(LockPath(name));
    // Never stale by age: a live copy keeps its lock however long it runs. A lock whose process
    // is gone is removed by tryLock itself.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    g_lock = std::move(lock);
    return true;
}

void Release()
{
    g_lock.reset();
}

} // namespace SingleInstance
