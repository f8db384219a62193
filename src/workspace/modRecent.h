#pragma once

// The recent-file lists: the last six documents opened or saved, one list for letters (section
// "Recent Letter Files") and one for forms ("Recent Form Files") in the per-user store, keys
// "RecentFile1" (newest) to "RecentFile6". Each value is the path, "/", the file name, ":" and
// the menu caption. The lists are shown as numbered items at the foot of the File menu of the
// workspace and, in letters mode, of every letter window; each item carries its own path.

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

// Rebuilds the recent items of the current mode (the workspace's and every registered letter
// window's) from the store.
void RefreshRecentFiles();

// The document shown in `docWindow` now lives at `path`: sets the path of its slot, adds the
// path to the list of the current mode unless it is there already, and refreshes the menus.
void RecordRecentFile(const QString &path, QWidget *docWindow);

// Gives a letter window its own recent items: a separator and six items inserted into
// `fileMenu` before `insertBefore` (at the end when null). They are registered for refresh
// (and filled at once) until `owner` is destroyed. Returns the seven actions (0 = separator).
QList<QAction *> AttachRecentFileItems(QWidget *owner, QMenu *fileMenu, QAction *insertBefore);

// Opens the letter (or form) of recent item `index` (1 to 6) of the workspace's menu.
void OpenRecentLetter(int index);
void OpenRecentForm(int index);

// ---- the list's rules, also used by the tests ----

struct RecentEntry {
    QString path;
    QString caption;
};

// The store section of the current mode.
QString RecentSection();
// Splits a stored value into path and caption. The path is the text after which the value
// goes on with "/", the path's file name and ":"; a value that does not have that shape is read
// by the plain rule (path before the first "/", caption after the first ":" that follows it).
RecentEntry ParseRecentValue(const QString &value);
QString MakeRecentValue(const QString &path, const QString &caption);
// The caption for `path`: its file name, made longer (".../" and more of the path) while it
// equals one of `captions` (compared without regard to case), until it can grow no more.
QString MakeRecentCaption(const QString &path, const QString &name, const QStringList &captions);
// The entries of the current mode, newest first (at most six).
QList<RecentEntry> ReadRecentEntries();
bool IsRecentFile(const QString &path);
void AddRecentFile(const QString &path);
