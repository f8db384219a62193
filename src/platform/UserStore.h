#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The per-user settings store: text values addressed by application name, section and key.
// Reading a whole section gives its pairs in the order in which the keys were first saved.
// The store lives in $XDG_CONFIG_HOME/<application>/usersettings.ini (one file per
// application) and is written through at every save, so nothing is lost when the program ends
// abruptly.
namespace UserStore {

void SaveSetting(const QString &app, const QString &section, const QString &key, const QString &value);
QString GetSetting(const QString &app, const QString &section, const QString &key,
                   const QString &fallback = QString());
// Every key and value of the section; an empty list when the section does not exist.
QList<QPair<QString, QString>> GetAllSettings(const QString &app, const QString &section);
bool SectionExists(const QString &app, const QString &section);
void DeleteSetting(const QString &app, const QString &section, const QString &key);

// The file that holds the application's store.
QString StoreFile(const QString &app);
// Forgets what was cached (tests that swap XDG_CONFIG_HOME call this).
void ResetCache();

} // namespace UserStore
