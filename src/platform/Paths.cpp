/*
 * Looks up paths without regard to case and decides whether a path lies inside a folder.
 * FindNoCase walks the path from the left, correcting components against the folder's entries.
 * IsInside puts both its arguments through CanonicalForJudging, which walks from the right until
 * something exists, and then compares the results as text.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace PathUtil {

QString FindNoCase(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // cur is the folder to search, while built is the result in the caller's form: "data/LOGO.bmp"
    // is searched from "." but comes back as "data/logo.bmp".
    QString cur = absolute ? QStringLiteral("/") : QStringLiteral(".");
    QString built = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString &p = parts[i];
        QString next = cur == QLatin1String("/") ? cur + p : cur + QLatin1Char('/') + p;
        QString name = p;
        if (!QFileInfo::exists(next)) {
            const QStringList entries = QDir(cur).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            bool found = false;
            for (const QString &e : entries) {
                if (e.compare(p, Qt::CaseInsensitive) == 0) {
                    name = e;
                    found = true;
                    break;
                }
            }
            if (!found)
                return path;
            next = cur == QLatin1String("/") ? cur + name : cur + QLatin1Char('/') + name;
        }
        cur = next;
        if (!built.isEmpty() && !built.endsWith(QLatin1Char('/')))
            built += QLatin1Char('/');
        built += name;
    }
    // Splitting dropped a final "/", so it is put back.
    if (path.endsWith(QLatin1Char('/')) && !built.endsWith(QLatin1Char('/')))
        built += QLatin1Char('/');
    return built;
}

QString CanonicalForJudging(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString abs = QFileInfo(path).absoluteFilePath();
    QString rest;
    QString cur = abs;
    while (!cur.isEmpty()) {
        const QFileInfo fi(cur);
        if (fi.exists()) {
            QString canon = fi.canonicalFilePath();
            if (canon.isEmpty())
                canon = cur;
            // With only "/mnt/cd" present, "/mnt/cd/new/a.txt" arrives here with rest "new/a.txt",
            // which is appended to the canonical folder.
            return rest.isEmpty() ? canon : QDir::cleanPath(canon + QLatin1Char('/') + rest);
        }
        const int slash = cur.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        const QString leaf = cur.mid(slash + 1);
        rest = rest.isEmpty() ? leaf : leaf + QLatin1Char('/') + rest;
        // A first-level name steps up to "/", and "/" itself to empty, which ends the loop.
        cur = slash == 0 ? (cur == QLatin1String("/") ? QString() : QStringLiteral("/")) : cur.left(slash);
    }
    return QDir::cleanPath(abs);
}

bool IsInside(const QString &path, const QString &root)
{
    if (root.trimmed().isEmpty() || path.isEmpty())
        return false;
    const QString r = CanonicalForJudging(root);
    const QString p = CanonicalForJudging(path);
    if (r.isEmpty() || p.isEmpty())
        return false;
    // The root needs its own case, since adding "/" below would give "//", which no canonical path
    // starts with.
    if (r == QLatin1String("/"))
        return true;
    return p == r || p.startsWith(r + QLatin1Char('/'));
}

QString FileNameOf(const QString &path)
{
    const int i = path.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? path : path.mid(i + 1);
}

} // namespace PathUtil
