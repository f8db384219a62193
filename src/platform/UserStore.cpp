/*
 * Keeps one loaded settings document per application in a process-wide cache and writes it back to
 * that application's file after a change. Reads and writes reach it through open(), which loads
 * the file on first use and again when its path has changed. In between the cached copy answers,
 * so edits made to the file by another program go unseen until ResetCache.
 */
#include "platform/UserStore.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace {

struct Cached {
    QString path;
    ProfileDocument doc;
};

QHash<QString, Cached> &cache()
{
    static QHash<QString, Cached> c;
    return c;
}

// The reference points into the hash: use it before the next open() of another application or
// ResetCache, which can move or drop the entry.
Cached &open(const QString &app)
{
    const QString path = UserStore::StoreFile(app);
    auto &c = cache();
    auto it = c.find(app);
    if (it == c.end() || it->path != path) {
        Cached entry;
        entry.path = path;
        entry.doc.load(path);
        it = c.insert(app, entry);
    }
    return *it;
}

} // namespace

namespace UserStore {

QString StoreFile(const QString &app)
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QLatin1Char('/') + app + QStringLiteral("/usersettings.ini");
}

void ResetCache()
{
    cache().clear();
}

void SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value)
{
    Cached &c = open(app);
    c.doc.setValue(section, key, value);
    QDir().mkpath(QFileInfo(c.path).absolutePath());
    c.doc.save(c.path);
}

QString GetSetting(const QString &app, const QString &section, const QString &key, const QString &fallback)
{
    const QString v = open(app).doc.value(section, key);
    // Only a null value, meaning no such key, gives the fallback; an empty but non-null one is
    // returned.
    return v.isNull() ? fallback : v;
}

QList<QPair<QString, QString>> GetAllSettings(const QString &app, const QString &section)
{
    return open(app).doc.sectionPairs(section);
}

bool SectionExists(const QString &app, const QString &section)
{
    for (const QString &s : open(app).doc.sectionNames())
        if (s.compare(section, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void DeleteSetting(const QString &app, const QString &section, const QString &key)
{
    Cached &c = open(app);
    if (c.doc.removeKey(section, key))
        c.doc.save(c.path);
}

} // namespace UserStore
