#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` so that readers see either the old file or the whole new one:
// the data goes to a temporary file in the same folder, which then replaces the target.
// A symbolic link is followed to its target; an existing file's permissions are kept.
// On failure the old file is untouched and `error` says why.
// With `allowInPlace`, a file whose folder may not be written (so no temporary file can be made
// beside it) is written in place instead. `created`, when given, tells a file that could not be
// created at all (false) from one whose data could not be written out (true).
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         bool allowInPlace = false, bool *created = nullptr);
