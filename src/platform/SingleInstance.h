#pragma once

#include <QString>

// One running copy per user: a lock file in the user's runtime folder. A lock left behind by a
// copy that crashed is taken over (its process no longer exists).
namespace SingleInstance {
// True when this process now holds the lock; false when another copy holds it.
bool Acquire(const QString &name);
void Release();
QString LockPath(const QString &name);
} // namespace SingleInstance
