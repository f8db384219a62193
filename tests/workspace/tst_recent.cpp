/*
 * Checks the lists of recently used files at two levels. The caption builder and the parser of
 * stored values are tried alone on tables of cases; the rest runs a started program and compares
 * the user store with the menus after files are recorded. A list holds six entries, newest first,
 * and each mode has its own section and menu. An item's caption is only for display: the full path
 * travels in the item's data, and that path is what gets opened.
 */
#include "WorkspaceSupport.h"

#include "platform/UserStore.h"
#include "workspace/modDocs.h"
#include "workspace/modRecent.h"

#include <QMenu>

// The recent-file lists: captions, stored values, the shift of entries and the menus.
class TestRecent : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captions_data();
    void captions();
    void parse_data();
    void parse();
    void listInStoreAndMenus();
    void sameNameInOtherFolders();
    void itemsWithOneCaptionOpenTheirOwnPaths();
    void lettersAndFormsListsApart();
    void ampersandShownAsItStands_data();
    void ampersandShownAsItStands();
};

namespace {
const QString kApp = QStringLiteral("QUORIX");
const QString kLetters = QStringLiteral("Recent Letter Files");

// The six captions of unused entries. As the other captions in a case they show that such
// placeholders don't collide with a real file name.
QStringList Builtin()
{
    QStringList l;
    for (int i = 1; i <= 6; ++i)
        l << QStringLiteral("Recent file %1").arg(i);
    return l;
}

// Reads a menu's list as the user sees it. Element 0 is the separator, so the captions start at 1,
// and hidden items are left out.
QStringList VisibleRecent(const std::array<QAction *, 7> &items)
{
    QStringList out;
    for (int i = 1; i <= 6; ++i)
        if (items[i]->isVisible())
            out << items[i]->text();
    return out;
}
} // namespace

void TestRecent::init()
{
    TestMode = false;
}

void TestRecent::cleanup()
{
    EndProgram();
}

void TestRecent::captions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("caption");
    QTest::newRow("unique name") << QStringLiteral("/home/u/Offer.rtf") << Builtin() << QStringLiteral("Offer.rtf");
    // The two names differ only in case and still collide, so the comparison ignores case. The
    // first step puts dots in front of the name and adds no folder yet.
    QTest::newRow("one collision") << QStringLiteral("/data/2024/Offer.rtf") << QStringList{QStringLiteral("offer.RTF")}
                                   << QStringLiteral(".../Offer.rtf");
    // The path has 20 characters and the colliding caption 13, so the first 7, "/data/2", are
    // searched for their last slash. That is the one before 2024, and the caption is cut from
    // there.
    QTest::newRow("two collisions") << QStringLiteral("/data/2024/Offer.rtf")
                                    << QStringList{QStringLiteral("Offer.rtf"), QStringLiteral(".../Offer.rtf")}
                                    << QStringLiteral(".../2024/Offer.rtf");
    // The search starts as many places from the end as the caption is long: the "/" before the
    // two-letter folder is passed over.
    QTest::newRow("short folder skipped") << QStringLiteral("/c/Letters/ab/Offer.rtf")
                                          << QStringList{QStringLiteral("Offer.rtf"), QStringLiteral(".../Offer.rtf")}
                                          << QStringLiteral(".../Letters/ab/Offer.rtf");
    // Paths that differ only in case collide up to the whole path; the search ends.
    QTest::newRow("stuck, no hang") << QStringLiteral("/Data/Offer.rtf")
                                    << QStringList{QStringLiteral("Offer.rtf"), QStringLiteral(".../Offer.rtf"), QStringLiteral(".../data/Offer.rtf")}
                                    << QStringLiteral(".../Data/Offer.rtf");
    // There is no slash to extend to, so the bare name is kept although it collides.
    QTest::newRow("no folder at all") << QStringLiteral("Offer.rtf") << QStringList{QStringLiteral("Offer.rtf")} << QStringLiteral("Offer.rtf");
}

void TestRecent::captions()
{
    QFETCH(QString, path);
    QFETCH(QStringList, others);
    QFETCH(QString, caption);
    // The bare file name is the starting caption, lengthened only while it collides. In the stuck
    // case the caption reaches 18 characters for a path of 15, which leaves nothing to search, so
    // the colliding caption is returned.
    QCOMPARE(MakeRecentCaption(path, FileNameFromPath(path), others), caption);
}

void TestRecent::parse_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");
    // A stored value is the path, a slash, the file name, a colon and the caption. Here the name
    // appears three times, and the path ends after the first.
    QTest::newRow("plain") << QStringLiteral("/home/u/Offer.rtf/Offer.rtf:Offer.rtf") << QStringLiteral("/home/u/Offer.rtf") << QStringLiteral("Offer.rtf");
    QTest::newRow("tail caption") << QStringLiteral("/home/u/a b/Offer.rtf/Offer.rtf:.../a b/Offer.rtf")
                                  << QStringLiteral("/home/u/a b/Offer.rtf") << QStringLiteral(".../a b/Offer.rtf");
    // The start "/a/b/b:" already looks like a path "/a/b" followed by its name and a colon.
    // Stopping there would cut the path short; the split belongs at the later place, where the
    // caption fits too.
    QTest::newRow("folder like name and colon") << QStringLiteral("/a/b/b:/c.rtf/c.rtf:c.rtf") << QStringLiteral("/a/b/b:/c.rtf") << QStringLiteral("c.rtf");
    // The name has a colon of its own, so neither the first nor the last colon in the value marks
    // where the caption begins.
    QTest::newRow("colon in the name") << QStringLiteral("/x/Re: Offer.rtf/Re: Offer.rtf:Re: Offer.rtf")
                                       << QStringLiteral("/x/Re: Offer.rtf") << QStringLiteral("Re: Offer.rtf");
    // The path uses backslashes but the joining character is still a slash, so the name has to be
    // found after the last backslash.
    QTest::newRow("windows value") << QStringLiteral("C:\\Letters\\Offer.rtf/Offer.rtf:Offer.rtf")
                                   << QStringLiteral("C:\\Letters\\Offer.rtf") << QStringLiteral("Offer.rtf");
}

void TestRecent::parse()
{
    QFETCH(QString, value);
    QFETCH(QString, path);
    QFETCH(QString, caption);
    const RecentEntry e = ParseRecentValue(value);
    QCOMPARE(e.path, path);
    QCOMPARE(e.caption, caption);
    // Building a value and parsing it again must return the same path; only paths that begin with
    // a slash are put through this round trip.
    if (path.startsWith(QLatin1Char('/')))
        QCOMPARE(ParseRecentValue(MakeRecentValue(path, caption)).path, path);
}

void TestRecent::listInStoreAndMenus()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    // An empty list: no item and no separator, on the workspace and on a letter window.
    QVERIFY(!w->mnuRecentFile[0]->isVisible());
    QVERIFY(VisibleRecent(w->mnuRecentFile).isEmpty());
    QWidget letter;
    QMenu file;
    QAction *exit = file.addAction(QStringLiteral("Main Menu"));
    // Seven actions come back, the separator and six entries, placed before the given action so
    // that Main Menu stays last. They are created hidden while the list is empty.
    const QList<QAction *> own = AttachRecentFileItems(&letter, &file, exit);
    QCOMPARE(own.size(), 7);
    QCOMPARE(file.actions().last(), exit);
    for (QAction *a : own)
        QVERIFY(!a->isVisible());

    // Seven files go into six places, so the last one has to push L1 out.
    for (int i = 1; i <= 7; ++i)
        RecordRecentFile(QStringLiteral("/home/u/letters/L%1.rtf").arg(i), nullptr);
    // Newest first; the seventh pushed the oldest out.
    QCOMPARE(UserStore::GetSetting(kApp, kLetters, QStringLiteral("RecentFile1")), QStringLiteral("/home/u/letters/L7.rtf/L7.rtf:L7.rtf"));
    // L2 was recorded second and has been shifted down by the five files after it, which puts it
    // in the sixth place.
    QCOMPARE(UserStore::GetSetting(kApp, kLetters, QStringLiteral("RecentFile6")), QStringLiteral("/home/u/letters/L2.rtf/L2.rtf:L2.rtf"));
    const QStringList expected{QStringLiteral("L7.rtf"), QStringLiteral("L6.rtf"), QStringLiteral("L5.rtf"),
                               QStringLiteral("L4.rtf"), QStringLiteral("L3.rtf"), QStringLiteral("L2.rtf")};
    QCOMPARE(VisibleRecent(w->mnuRecentFile), expected);
    // The separator shows only together with entries, so an empty list leaves no stray line in the
    // menu.
    QVERIFY(w->mnuRecentFile[0]->isVisible());
    // The letter window's own items follow.
    QVERIFY(own[0]->isVisible());
    QStringList ownCaptions;
    for (int i = 1; i <= 6; ++i)
        if (own[i]->isVisible())
            ownCaptions << own[i]->text();
    QCOMPARE(ownCaptions, expected);

    // Reopening one that is listed leaves the order alone.
    RecordRecentFile(QStringLiteral("/home/u/letters/L4.rtf"), nullptr);
    // L4 stays fourth. A listed file isn't moved to the front, so the items keep their numbers
    // when one of them is used.
    QCOMPARE(VisibleRecent(w->mnuRecentFile), expected);
    // The path is stored in the document's slot.
    const int slot = AllocDocSlot();
    QWidget doc;
    DocTable::bind(&doc, slot);
    RecordRecentFile(QStringLiteral("/home/u/letters/L5.rtf"), &doc);
    // L5 is already listed, so the menu doesn't change, yet the slot still receives the path. The
    // earlier calls passed no window and so had no slot to fill.
    QCOMPARE(Docs[slot].Path, QStringLiteral("/home/u/letters/L5.rtf"));
}

void TestRecent::sameNameInOtherFolders()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    RecordRecentFile(QStringLiteral("/home/u/Offer.rtf"), nullptr);
    RecordRecentFile(QStringLiteral("/home/u/2024/Offer.rtf"), nullptr);
    RecordRecentFile(QStringLiteral("/srv/2024/Offer.rtf"), nullptr);
    // Captions are settled when a file is recorded and older ones stay as they were. The first
    // file takes the bare name, the second finds it used and gets the dots, and the third collides
    // with both and adds its folder.
    QCOMPARE(VisibleRecent(w->mnuRecentFile),
             (QStringList{QStringLiteral(".../2024/Offer.rtf"), QStringLiteral(".../Offer.rtf"), QStringLiteral("Offer.rtf")}));
    // The caption alone would mislead here, since another listed file also lies in a folder named
    // 2024; the item's data tells them apart.
    QCOMPARE(w->mnuRecentFile[1]->data().toString(), QStringLiteral("/srv/2024/Offer.rtf"));
}

void TestRecent::itemsWithOneCaptionOpenTheirOwnPaths()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath(QStringLiteral("a"));
    QDir(tmp.path()).mkpath(QStringLiteral("b"));
    const QString a = tmp.filePath(QStringLiteral("a/Offer.txt")), b = tmp.filePath(QStringLiteral("b/Offer.txt"));
    // The files have to exist, because triggering an item really opens its path.
    for (const QString &p : {a, b}) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Offer\r\n");
    }
    // Written straight to the store, since recording the files would have given the second a
    // longer caption and the two items would no longer look alike.
    UserStore::SaveSetting(kApp, kLetters, QStringLiteral("RecentFile1"), MakeRecentValue(a, QStringLiteral("Offer.txt")));
    UserStore::SaveSetting(kApp, kLetters, QStringLiteral("RecentFile2"), MakeRecentValue(b, QStringLiteral("Offer.txt")));
    // Direct writes to the store don't reach the menus by themselves.
    RefreshRecentFiles();
    QCOMPARE(VisibleRecent(w->mnuRecentFile), (QStringList{QStringLiteral("Offer.txt"), QStringLiteral("Offer.txt")}));
    // The second item opens the second path.
    w->mnuRecentFile[2]->trigger();
    QCOMPARE(CountOpenDocuments(), 1);
    // The path is read from the document's slot, so this shows which file was opened and not just
    // that one was.
    QCOMPARE(Docs[DocSlotOf(w->documentWindows().value(0))].Path, b);
    // The same item of a letter window's own menu opens the same document.
    QWidget letter;
    QMenu file;
    // The list is already filled, so the new items must take their captions and paths while being
    // attached.
    const QList<QAction *> own = AttachRecentFileItems(&letter, &file, nullptr);
    QCOMPARE(own[1]->data().toString(), a);
    QCOMPARE(own[2]->data().toString(), b);
}

void TestRecent::lettersAndFormsListsApart()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(2);
    RecordRecentFile(QStringLiteral("/home/u/forms/Invoice.xls"), nullptr);
    // The check is for the whole section: recording a form mustn't create even an empty letters
    // section.
    QVERIFY(!UserStore::SectionExists(kApp, kLetters));
    QCOMPARE(UserStore::GetSetting(kApp, QStringLiteral("Recent Form Files"), QStringLiteral("RecentFile1")),
             QStringLiteral("/home/u/forms/Invoice.xls/Invoice.xls:Invoice.xls"));
    QCOMPARE(VisibleRecent(w->mnuRecentForm), QStringList{QStringLiteral("Invoice.xls")});
    QCOMPARE(SettingsSection, QStringLiteral("Recent Form Files"));
    // Either state is fine for the letters item in forms mode, hidden or still with its
    // placeholder caption; it mustn't show the form.
    QVERIFY(!w->mnuRecentFile[1]->isVisible() || w->mnuRecentFile[1]->text() == QStringLiteral("Recent file 1"));
}

void TestRecent::ampersandShownAsItStands_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("section");
    QTest::newRow("letters") << 1 << kLetters;
    QTest::newRow("forms") << 2 << QStringLiteral("Recent Form Files");
}

void TestRecent::ampersandShownAsItStands()
{
    QFETCH(int, mode);
    QFETCH(QString, section);
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(mode);
    QWidget letter;
    QMenu file;
    const QList<QAction *> own = AttachRecentFileItems(&letter, &file, nullptr);
    // Binds to the array of the current mode, so the checks below serve both lists.
    const auto &items = mode == 1 ? w->mnuRecentFile : w->mnuRecentForm;
    const QString path = QStringLiteral("/home/u/Smith & Sons.rtf");
    RecordRecentFile(path, nullptr);
    // The stored caption keeps the name; the menus double the "&" so that it shows as it stands.
    QCOMPARE(UserStore::GetSetting(kApp, section, QStringLiteral("RecentFile1")),
             QStringLiteral("/home/u/Smith & Sons.rtf/Smith & Sons.rtf:Smith & Sons.rtf"));
    // A letter window's own items follow the letters list, so they are looked at in letters mode
    // only.
    QList<QAction *> shown{items[1]};
    if (mode == 1)
        shown << own[1];
    for (QAction *a : shown) {
        // Qt reads a single ampersand in an action's text as the mark of a shortcut letter and
        // hides it. The path in the data stays undoubled, or it would name another file.
        QCOMPARE(a->text(), QStringLiteral("Smith && Sons.rtf"));
        QCOMPARE(a->data().toString(), path);
    }
    // The same name in another folder collides on the name, not on the doubled caption.
    RecordRecentFile(QStringLiteral("/srv/Smith & Sons.rtf"), nullptr);
    // Had the new name been compared with the menu text, "Smith & Sons.rtf" would differ from
    // "Smith && Sons.rtf" and both items would show the same caption.
    QCOMPARE(items[1]->text(), QStringLiteral(".../Smith && Sons.rtf"));
    QCOMPARE(items[2]->text(), QStringLiteral("Smith && Sons.rtf"));
}

QTEST_MAIN(TestRecent)
#include "tst_recent.moc"
