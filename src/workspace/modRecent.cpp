#include "workspace/modRecent.h"

#include "letters/modLetters.h"
#include "platform/UserStore.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"
#include "workspace/modDocs.h"
#include "forms/modForms.h"
#include "workspace/modMDI.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

constexpr int kEntries = 6;

QString App()
{
    return QString::fromLatin1(kAppKey);
}

QString Key(int i)
{
    return QStringLiteral("RecentFile") + QString::number(i);
}

// A letter window's own recent items.
struct Registered {
    QPointer<QWidget> owner;
    QList<QPointer<QAction>> items; // 0 separator, 1..6
};
QList<Registered> g_registered;

// The workspace's recent items of the current mode.
QList<QAction *> WorkspaceItems()
{
    QList<QAction *> out;
    if (frmMDI *w = Workspace()) {
        const auto &arr = AppMode == 1 ? w->mnuRecentFile : w->mnuRecentForm;
        for (QAction *a : arr)
            out << a;
    }
    return out;
}

template <class List>
void ApplyEntries(const List &items, const QList<RecentEntry> &entries)
{
    if (items.size() < kEntries + 1)
        return;
    if (entries.isEmpty()) {
        for (const auto &a : items)
            if (a)
                a->setVisible(false);
        return;
    }
    if (items[0])
        items[0]->setVisible(true);
    for (int k = 1; k <= kEntries; ++k) {
        QAction *a = items[k];
        if (!a)
            continue;
        if (k <= entries.size()) {
            // The caption as it stands: an "&" in a file name is shown, not taken for an access key.
            QString caption = entries[k - 1].caption;
            caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
            a->setText(caption);
            a->setData(entries[k - 1].path);
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
}

void OpenRecentPath(const QString &path, bool form)
{
    if (form)
        FormOpenProc(path);
    else
        FileOpenProc(path);
    RefreshRecentFiles();
}

QString PathOfItem(QAction *a)
{
    if (!a)
        return QString();
    const QString path = a->data().toString();
    // An item that never received an entry is tried by its caption, which the opener reports
    // as a file it cannot find.
    return path.isEmpty() ? a->text() : path;
}

} // namespace

QString RecentSection()
{
    return AppMode == 1 ? QStringLiteral("Recent Letter Files") : QStringLiteral("Recent Form Files");
}

QString MakeRecentValue(const QString &path, const QString &caption)
{
    return path + QLatin1Char('/') + FileNameFromPath(path) + QLatin1Char(':') + caption;
}

RecentEntry ParseRecentValue(const QString &value)
{
    // Paths here hold "/" themselves: the path is the prefix P after which the value goes on
    // with "/", the file name of P and ":". The file name holds no "/", so only a "/" inside
    // the caption could give a second such prefix; the last one is the path.
    RecentEntry found;
    bool haveFound = false;
    for (qsizetype i = value.indexOf(QLatin1Char('/')); i >= 0; i = value.indexOf(QLatin1Char('/'), i + 1)) {
        const QString p = value.left(i);
        const QString tail = value.mid(i + 1);
        const QString head = FileNameFromPath(p) + QLatin1Char(':');
        if (!FileNameFromPath(p).isEmpty() && tail.startsWith(head)) {
            found.path = p;
            found.caption = tail.mid(head.size());
            haveFound = true;
        }
    }
    if (haveFound)
        return found;
    // Not of that shape: the path is the text before the first "/", the caption the text after
    // the first ":" that follows it (after the first ":" of all when there is no "/").
    RecentEntry e;
    const qsizetype slash = value.indexOf(QLatin1Char('/'));
    e.path = slash >= 0 ? value.left(slash) : value;
    const qsizetype colon = value.indexOf(QLatin1Char(':'), slash >= 0 ? slash : 0);
    e.caption = colon >= 0 ? value.mid(colon + 1) : QString();
    return e;
}

QList<RecentEntry> ReadRecentEntries()
{
    QList<RecentEntry> out;
    for (int i = 1; i <= kEntries; ++i) {
        const QString v = UserStore::GetSetting(App(), RecentSection(), Key(i));
        if (v.isEmpty())
            break;
        out << ParseRecentValue(v);
    }
    return out;
}

void RefreshRecentFiles()
{
    SettingsSection = RecentSection();
    const QList<RecentEntry> entries = ReadRecentEntries();
    ApplyEntries(WorkspaceItems(), entries);
    if (AppMode != 1)
        return;
    for (qsizetype i = g_registered.size() - 1; i >= 0; --i) {
        if (!g_registered[i].owner) {
            g_registered.removeAt(i);
            continue;
        }
    }
    for (const Registered &r : g_registered)
        ApplyEntries(r.items, entries);
}

bool IsRecentFile(const QString &path)
{
    for (const RecentEntry &e : ReadRecentEntries())
        if (e.path == path)
            return true;
    return false;
}

namespace {

QString GrowCaption(const QString &path, const QString &caption)
{
    if (!path.contains(QLatin1Char('/')))
        return caption == path ? QString() : path;
    // Search for a "/" from as many places from the end as the caption is long, leftwards.
    for (qsizetype pos = path.size() - caption.size(); pos >= 1; --pos) {
        if (path.at(pos - 1) == QLatin1Char('/'))
            return QStringLiteral("...") + path.mid(pos - 1);
    }
    return QString();
}

} // namespace

QString MakeRecentCaption(const QString &path, const QString &name, const QStringList &captions)
{
    QString caption = name;
    for (;;) {
        bool collided = false;
        for (const QString &other : captions) {
            if (caption.compare(other, Qt::CaseInsensitive) != 0)
                continue;
            collided = true;
            const QString longer = GrowCaption(path, caption);
            if (longer.isEmpty())
                return caption; // can grow no more: it stays equal to the other
            caption = longer;
        }
        if (!collided)
            return caption;
    }
}

void AddRecentFile(const QString &path)
{
    const QString section = RecentSection();
    // The captions the menus show before this entry is added: the entries' captions and, for
    // items without an entry, their built-in captions.
    const QList<RecentEntry> before = ReadRecentEntries();
    QStringList captions;
    for (int k = 1; k <= kEntries; ++k) {
        if (k <= before.size())
            captions << before[k - 1].caption;
        else
            captions << (AppMode == 1 ? QStringLiteral("Recent file %1").arg(k) : QStringLiteral("RecentForm%1").arg(k));
    }
    for (int i = kEntries - 1; i >= 1; --i) {
        const QString v = UserStore::GetSetting(App(), section, Key(i));
        if (!v.isEmpty())
            UserStore::SaveSetting(App(), section, Key(i + 1), v);
    }
    const QString name = FileNameFromPath(path);
    const QString caption = MakeRecentCaption(path, name, captions);
    UserStore::SaveSetting(App(), section, Key(1), MakeRecentValue(path, caption));
}

void RecordRecentFile(const QString &path, QWidget *docWindow)
{
    const int slot = DocSlotOf(docWindow);
    if (DocTable::valid(slot))
        Docs[slot].Path = path;
    if (!IsRecentFile(path))
        AddRecentFile(path);
    RefreshRecentFiles();
}

QList<QAction *> AttachRecentFileItems(QWidget *owner, QMenu *fileMenu, QAction *insertBefore)
{
    QList<QAction *> out;
    if (!owner || !fileMenu)
        return out;
    Registered reg;
    reg.owner = owner;
    auto *sep = new QAction(fileMenu);
    sep->setSeparator(true);
    sep->setObjectName(QStringLiteral("mnuRecentLetter0"));
    sep->setVisible(false);
    fileMenu->insertAction(insertBefore, sep);
    out << sep;
    reg.items << sep;
    for (int i = 1; i <= kEntries; ++i) {
        auto *a = new QAction(QStringLiteral("RecentLetter%1").arg(i), fileMenu);
        a->setObjectName(QStringLiteral("mnuRecentLetter%1").arg(i));
        a->setVisible(i == 1);
        fileMenu->insertAction(insertBefore, a);
        QObject::connect(a, &QAction::triggered, owner, [a] { OpenRecentPath(PathOfItem(a), false); });
        out << a;
        reg.items << a;
    }
    g_registered << reg;
    if (AppMode == 1)
        ApplyEntries(reg.items, ReadRecentEntries());
    return out;
}

void OpenRecentLetter(int index)
{
    frmMDI *w = Workspace();
    if (!w || index < 1 || index > kEntries)
        return;
    OpenRecentPath(PathOfItem(w->mnuRecentFile[index]), false);
}

void OpenRecentForm(int index)
{
    frmMDI *w = Workspace();
    if (!w || index < 1 || index > kEntries)
        return;
    OpenRecentPath(PathOfItem(w->mnuRecentForm[index]), true);
}
