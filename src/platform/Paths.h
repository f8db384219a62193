#pragma once

#include <QString>

// File-system helpers for names that the program builds itself.
namespace PathUtil {

// Finds `path` on disk without regard to the case of its components and returns the real
// path; when no such file exists, returns `path` unchanged. Components that exist exactly are
// kept as they are; only a missing component is looked up among its folder's entries.
QString FindNoCase(const QString &path);

// The canonical form of `path`: of the path itself when it exists, otherwise of its deepest
// existing folder with the rest appended (so that a file about to be written is judged by the
// folder it goes into, links and ".." resolved).
QString CanonicalForJudging(const QString &path);

// True when `path` lies in the folder `root` or below it, judged on canonical paths whole
// component by component ("/mnt/cd2" is not inside "/mnt/cd"). An empty root contains nothing.
bool IsInside(const QString &path, const QString &root);

// Text after the last "/" (the whole text when there is none; "" when it ends with "/").
QString FileNameOf(const QString &path);

} // namespace PathUtil
