/*
 * Checks how a masters folder on disc becomes a tree of headings and documents, and how the window
 * showing that tree behaves. The scanning tests call ScanCategory and SortTexts directly, with no
 * program running. The window tests start the program, open the workspace, trigger a category menu
 * item, and then act on rows and buttons, reading results from the window and from globals such as
 * SelectedMasterPath. Most window tests point Paths at the fixture folders after the start and
 * before the menu item is triggered. An open browser holds the workspace disabled, so the tests
 * also check when it is enabled again.
 */
#include "WorkspaceSupport.h"

#include "letters/frmLetters.h"
#include "platform/UserStore.h"
#include "workspace/frmOutline.h"
#include "workspace/modDocs.h"
#include "workspace/modOutline.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>
#include <unistd.h>

// The master categories and the masters browser, on a fixture disc.
class TestBrowser : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scanRows_data();
    void scanRows();
    void unreadableFolder();
    void sortIsByCharacterCode();
    void browserWindow();
    void doubleClicks();
    void openHandsTheRealPathOn();
    void formsOpenAsSpreadsheet();
    void sampleDiscHasMastersInEveryCategory();
    void openSampleMasterIntoALetter();
};

namespace {

// Root of the fixture disc, without a trailing slash; callers append paths that begin with one.
QString Fixture()
{
    return QStringLiteral(QUORIX_TEST_DATA) + QStringLiteral("/workspace/disc");
}

// A row as "level|d or h|text|path below the masters folder" (path only for documents).
QString Describe(const MasterRow &r, const QString &masters)
{
    // The masters folder is cut off so that expected rows do not depend on where the fixture lies.
    // A path outside that folder stays whole and so fails the comparison visibly.
    QString rel = r.path;
    if (rel.startsWith(masters))
        rel = rel.mid(masters.size());
    // Text and path go in through one arg call, so a percent sign and digit inside a file name is
    // not taken for a further place marker.
    return QStringLiteral("%1|%2|%3|%4").arg(r.level).arg(r.document ? QLatin1Char('d') : QLatin1Char('h')).arg(r.text, rel);
}

// Gives null both when no browser is open and when the window is of another class, so tests use it
// to fetch the window and to wait for its end.
frmOutline *Browser()
{
    return qobject_cast<frmOutline *>(MastersBrowser());
}

// Searches all levels for the whole text, so "Offer" finds the heading and not "Offer - Example
// 1". When texts repeat, the first match is returned, so tests should ask for texts that occur
// once.
QTreeWidgetItem *FindRow(frmOutline *b, const QString &text)
{
    const auto found = b->Outline1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Call this after the program has started and before a category is triggered. The trailing slashes
// matter because category folder names are appended directly.
void UseFixtureMasters()
{
    Paths[2] = Fixture() + QStringLiteral("/Masters/Letters/");
    Paths[3] = Fixture() + QStringLiteral("/Masters/Forms/");
}

} // namespace

// Qt Test runs this before each test function, and again for each data row of scanRows.
void TestBrowser::init()
{
    TestMode = false;
}

// Also runs after a failed check, which leaves its test early with windows still open. The browser
// is closed before the workspace it holds disabled. Tests that started no program pass through,
// since the window pointers are tested first.
void TestBrowser::cleanup()
{
    if (MastersBrowser())
        MastersBrowser()->close();
    EndProgram();
}

// Each data row gives a masters folder below the fixture, a category, an extension and the
// expected rows in the form Describe writes. The order of the rows is part of the expectation.
void TestBrowser::scanRows_data()
{
    QTest::addColumn<QString>("masters");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("rows");
    const QString letters = QStringLiteral("/Masters/Letters/");
    // A title and its number part at the last hyphen: "Follow-Up-1.rtf" becomes heading
    // "Follow-Up" with "Example 1" below it. Examples sort by value, so 2 comes before 10, which a
    // plain text sort would reverse.
    QTest::newRow("letters: titles, examples in number order, names outside the rule")
        << letters << QStringLiteral("Marketing-Sales") << QStringLiteral("rtf")
        << QStringList{
               // capitals sort first: Zeta before alpha; 3 files here and 4 in beta
               QStringLiteral("1|h|Zeta|"),
               QStringLiteral("2|h|A|"),
               QStringLiteral("3|d|A - Example 1|Marketing-Sales/Zeta/A-1.rtf"),
               QStringLiteral("3|d|A - Example 2|Marketing-Sales/Zeta/A-2.rtf"),
               QStringLiteral("2|h|B|"),
               QStringLiteral("3|d|B - Example 1|Marketing-Sales/Zeta/B-1.rtf"),
               QStringLiteral("1|h|alpha|"),
               QStringLiteral("2|h|Offer|"),
               QStringLiteral("3|d|Offer - Example 1|Marketing-Sales/alpha/Offer-1.rtf"),
               QStringLiteral("3|d|Offer - Example 2|Marketing-Sales/alpha/Offer-2.rtf"),
               QStringLiteral("3|d|Offer - Example 10|Marketing-Sales/alpha/Offer-10.rtf"),
               QStringLiteral("3|d|Offer - Example 12|Marketing-Sales/alpha/Offer-12.rtf"),
               // an upper-case extension is a master too, opened by its real name
               QStringLiteral("2|h|Price|"),
               QStringLiteral("3|d|Price - Example 1|Marketing-Sales/alpha/Price-1.RTF"),
               QStringLiteral("1|h|beta|"),
               QStringLiteral("2|h|Follow-Up|"),
               QStringLiteral("3|d|Follow-Up - Example 1|Marketing-Sales/beta/Follow-Up-1.rtf"),
               QStringLiteral("3|d|Follow-Up - Example 2|Marketing-Sales/beta/Follow-Up-2.rtf"),
               // no hyphen and number, or a full stop in the title: listed under their names
               QStringLiteral("2|d|Memo|Marketing-Sales/beta/Memo.rtf"),
               QStringLiteral("2|d|Mr. Smith-2|Marketing-Sales/beta/Mr. Smith-2.rtf"),
               // 100 and more keep their true number and their own file
               QStringLiteral("1|h|gamma|"),
               QStringLiteral("2|h|Report|"),
               QStringLiteral("3|d|Report - Example 9|Marketing-Sales/gamma/Report-9.rtf"),
               QStringLiteral("3|d|Report - Example 10|Marketing-Sales/gamma/Report-10.rtf"),
               QStringLiteral("3|d|Report - Example 100|Marketing-Sales/gamma/Report-100.rtf"),
               // the empty folder and the plain file that sort last get no heading
           };
    // No title heading stands between folder and document here. The shown text stops at the full
    // stop, so "Letter v2.1.rtf" is listed as "Letter v2" while its path keeps the full file name.
    QTest::newRow("cover letters: free names at level 2")
        << letters << QStringLiteral("Cover Letter") << QStringLiteral("rtf")
        << QStringList{QStringLiteral("1|h|General|"),
                       QStringLiteral("2|d|Letter v2|Cover Letter/General/Letter v2.1.rtf"),
                       QStringLiteral("2|d|Standard|Cover Letter/General/Standard.rtf")};
    // The expected path has the spelling found on disc, "customer service", not the one asked for;
    // on a case-sensitive file system the requested spelling would not open.
    QTest::newRow("category folder found without regard to case")
        << letters << QStringLiteral("Customer Service") << QStringLiteral("rtf")
        << QStringList{QStringLiteral("1|h|Misc|"), QStringLiteral("2|h|Note|"),
                       QStringLiteral("3|d|Note - Example 1|customer service/Misc/Note-1.rtf")};
    // A category that does not exist gives no rows and also no error, unlike a folder that exists
    // but cannot be read.
    QTest::newRow("missing category folder: empty tree")
        << letters << QStringLiteral("Purchasing") << QStringLiteral("rtf") << QStringList{};
    // Forms have no headings at all: the files directly in the category folder become level 1
    // documents.
    QTest::newRow("forms: the category's files at level 1")
        << QStringLiteral("/Masters/Forms/") << QStringLiteral("Sales Closers (02)") << QStringLiteral("xls")
        << QStringList{QStringLiteral("1|d|Invoice|Sales Closers (02)/Invoice.XLS"),
                       QStringLiteral("1|d|Quote|Sales Closers (02)/Quote.xls")};
}

void TestBrowser::scanRows()
{
    QFETCH(QString, masters);
    QFETCH(QString, category);
    QFETCH(QString, ext);
    QFETCH(QStringList, rows);
    const QString base = Fixture() + masters;
    const MasterScan scan = ScanCategory(base, category, ext);
    QVERIFY(scan.error.isEmpty());
    QStringList got;
    for (const MasterRow &r : scan.rows) {
        got << Describe(r, base);
        // The text comparison alone would accept a wrongly built path if the expectation had the
        // same slip, so document paths are also looked up on disc.
        if (r.document)
            QVERIFY2(QFileInfo(r.path).isFile(), qPrintable(r.path));
    }
    QCOMPARE(got, rows);
}

void TestBrowser::unreadableFolder()
{
    // The superuser can list a folder whatever its permission bits say, so the failure could not
    // be produced.
    if (geteuid() == 0)
        QSKIP("permissions do not hold for the superuser");
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath(QStringLiteral("Management/Sub"));
    // Write permission alone leaves the folder in place but stops it from being listed or entered.
    QFile::setPermissions(tmp.filePath(QStringLiteral("Management")), QFileDevice::WriteOwner);
    const MasterScan scan = ScanCategory(tmp.path() + QLatin1Char('/'), QStringLiteral("Management"), QStringLiteral("rtf"));
    // Restored before the checks, because a failing check returns at once and the temporary folder
    // could then not be removed.
    QFile::setPermissions(tmp.filePath(QStringLiteral("Management")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(scan.rows.isEmpty());
    // The error names the folder that could not be read.
    QVERIFY(scan.error.endsWith(QStringLiteral("/Management")));
}

// Character codes put digits first, then capitals, the underscore and small letters: 2 is 50, A is
// 65, Z is 90, _ is 95 and a is 97. A locale-aware sort would place "alpha" beside "Alpha" and
// fail here.
void TestBrowser::sortIsByCharacterCode()
{
    QStringList l{QStringLiteral("alpha"), QStringLiteral("Zeta"), QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("_x"), QStringLiteral("2b")};
    SortTexts(l);
    QCOMPARE(l, (QStringList{QStringLiteral("2b"), QStringLiteral("Alpha"), QStringLiteral("Zeta"), QStringLiteral("_x"), QStringLiteral("alpha"), QStringLiteral("beta")}));
}

// Follows one browser from the menu item to the Done button; later steps rely on the row and state
// left by earlier ones.
void TestBrowser::browserWindow()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *ws = OpenWorkspace(1);
    UseFixtureMasters();
    ws->MasterLettersCategory[1]->trigger();
    frmOutline *b = Browser();
    QVERIFY(b);
    QCOMPARE(b->objectName(), QStringLiteral("frmOutline"));
    QCOMPARE(b->windowTitle(), QStringLiteral("Marketing / Sales Letters"));
    QVERIFY(b->isVisible() && b->isEnabled());
    QVERIFY(!ws->isEnabled());
    // It stays above the disabled workspace (a click there must not bury it) and has no
    // minimise button.
    QCOMPARE(b->windowType(), Qt::Dialog);
    QVERIFY(b->windowFlags() & Qt::CustomizeWindowHint);
    QVERIFY(!(b->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(b->windowHandle() && ws->windowHandle());
    QCOMPARE(b->windowHandle()->transientParent(), ws->windowHandle());
    QVERIFY(MastersBrowserOpen);
    QVERIFY(!b->chkStdSS->isVisible());
    QVERIFY(!b->CSMeter1->isVisible());
    QCOMPARE(b->CSMeter1->maximum(), 650);
    // The fixture category yields 25 rows, headings and documents together, and 4 of them are the
    // top-level folders Zeta, alpha, beta and gamma.
    QCOMPARE(b->CSMeter1->value(), 25);
    QCOMPARE(b->OutlineItemCount, 25);
    QCOMPARE(b->Outline1->topLevelItemCount(), 4);
    QVERIFY(!b->cmdOpen->isEnabled());
    for (QWidget *c : b->findChildren<QWidget *>())
        if (qobject_cast<QPushButton *>(c) || qobject_cast<QCheckBox *>(c) || qobject_cast<QTreeWidget *>(c))
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));

    // Each row finds its own record by the number it carries.
    QTreeWidgetItem *price = FindRow(b, QStringLiteral("Price - Example 1"));
    QVERIFY(price);
    // The number stored in the tree item is an index into MasterItems, so the record can be
    // reached without going by the row's text.
    const int r = price->data(0, Qt::UserRole).toInt();
    QCOMPARE(b->MasterItems[r].text, QStringLiteral("Price - Example 1"));
    b->Outline1->setCurrentItem(price);
    // Setting the current item does not send itemClicked, so the signal is emitted by hand; this
    // also avoids depending on the row's position on screen.
    emit b->Outline1->itemClicked(price, 0);
    QVERIFY(b->cmdOpen->isEnabled());
    QCOMPARE(SelectedMasterPath, Fixture() + QStringLiteral("/Masters/Letters/Marketing-Sales/alpha/Price-1.RTF"));

    // A heading toggles and disables Open.
    QTreeWidgetItem *offer = FindRow(b, QStringLiteral("Offer"));
    const bool was = offer->isExpanded();
    emit b->Outline1->itemClicked(offer, 0);
    QCOMPARE(offer->isExpanded(), !was);
    QVERIFY(!b->cmdOpen->isEnabled());
    QVERIFY(SelectedMasterPath.isEmpty());

    // A row whose file has gone behaves as a heading.
    QTemporaryDir tmp;
    // The path is changed in the record after the tree was filled, which shows that the file is
    // looked for at the time of the click.
    b->MasterItems[r].path = tmp.filePath(QStringLiteral("gone.rtf"));
    emit b->Outline1->itemClicked(price, 0);
    QVERIFY(!b->cmdOpen->isEnabled());

    // Done closes it and gives the workspace back.
    b->cmdDone->click();
    // Waits with the event loop running, since the window may go only after click has returned.
    QTRY_VERIFY(!Browser());
    QVERIFY(ws->isEnabled());
    QVERIFY(!MastersBrowserOpen);
    QVERIFY(UserStore::SectionExists(QStringLiteral("QUORIX"), QStringLiteral("MasterLettersWindow")));
}

void TestBrowser::doubleClicks()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *ws = OpenWorkspace(1);
    UseFixtureMasters();
    ws->MasterLettersCategory[1]->trigger();
    frmOutline *b = Browser();
    QVERIFY(b);
    QTreeWidgetItem *offer = FindRow(b, QStringLiteral("Offer"));
    // The state is noted first because the check is on the net effect: one toggle for the whole
    // double click. Two toggles would cancel out and leave the heading as it was.
    const bool was = offer->isExpanded();
    const QPoint at = b->Outline1->visualItemRect(offer).center();
    // A double click arrives as a click, then press, double click and release.
    QTest::mouseClick(b->Outline1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(b->Outline1->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(offer->isExpanded(), !was);
    QVERIFY(!b->cmdOpen->isEnabled());
    // On a document row a double click opens the master, once.
    QTreeWidgetItem *memo = FindRow(b, QStringLiteral("Memo"));
    // A row scrolled out of sight has a rectangle outside the viewport, and a click at its centre
    // would miss it.
    b->Outline1->scrollToItem(memo);
    const QPoint m = b->Outline1->visualItemRect(memo).center();
    QStringList opened;
    // The lambda holds the local list by reference, so it is taken out again before the list goes
    // out of scope. One entry in the list proves a single opening, although two mouse actions were
    // sent.
    SetMasterOpenerForTesting([&](const QString &p) { opened << p; });
    QTest::mouseClick(b->Outline1->viewport(), Qt::LeftButton, {}, m);
    QTest::mouseDClick(b->Outline1->viewport(), Qt::LeftButton, {}, m);
    SetMasterOpenerForTesting({});
    QCOMPARE(opened, QStringList{Fixture() + QStringLiteral("/Masters/Letters/Marketing-Sales/beta/Memo.rtf")});
}

void TestBrowser::openHandsTheRealPathOn()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *ws = OpenWorkspace(1);
    UseFixtureMasters();
    ws->MasterLettersCategory[1]->trigger();
    frmOutline *b = Browser();
    // The same heading also has examples 9 and 10, so a number cut to two digits would hand over
    // "Report-10.rtf" instead.
    QTreeWidgetItem *report = FindRow(b, QStringLiteral("Report - Example 100"));
    emit b->Outline1->itemClicked(report, 0);
    QVERIFY(b->cmdOpen->isEnabled());
    QStringList opened;
    SetMasterOpenerForTesting([&](const QString &p) {
        opened << p;
        // Runs inside the click on Open, while the browser's controls are locked against a second
        // opening. A failing check here leaves just the lambda, so no letter is made and the
        // document count below fails too.
        QVERIFY(!b->cmdOpen->isEnabled() && !b->cmdDone->isEnabled() && !b->Outline1->isEnabled());
        // The opener puts the master into a new letter window.
        FileNewProc();
    });
    b->cmdOpen->click();
    SetMasterOpenerForTesting({});
    // The opener got the master's real path, and the browser is ready for the next one.
    QCOMPARE(opened, QStringList{Fixture() + QStringLiteral("/Masters/Letters/Marketing-Sales/gamma/Report-100.rtf")});
    QCOMPARE(CountOpenDocuments(), 1);
    QVERIFY(Browser());
    QVERIFY(b->cmdOpen->isEnabled() && b->cmdDone->isEnabled() && b->Outline1->isEnabled());
    QVERIFY(!ws->isEnabled());
    b->close();
    QTRY_VERIFY(ws->isEnabled());
    // The opened letter is the current child once the workspace is back.
    QCOMPARE(ws->currentDocument(), ws->documentWindows().value(0));
}

// Forms differ from letters in two ways checked here: the spreadsheet box is shown, and opening a
// master with it ticked closes the browser.
void TestBrowser::formsOpenAsSpreadsheet()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *ws = OpenWorkspace(2);
    UseFixtureMasters();
    ws->MasterFormsCategory[2]->trigger();
    frmOutline *b = Browser();
    QVERIFY(b);
    QCOMPARE(b->windowTitle(), QStringLiteral("Sale Closers Forms"));
    QVERIFY(b->chkStdSS->isVisible());
    QVERIFY(!b->chkStdSS->isChecked());
    QCOMPARE(b->Outline1->topLevelItemCount(), 2);
    b->chkStdSS->click();
    QVERIFY(OpenAsSpreadsheet);
    QTreeWidgetItem *quote = FindRow(b, QStringLiteral("Quote"));
    emit b->Outline1->itemClicked(quote, 0);
    QCOMPARE(SelectedMasterPath, Fixture() + QStringLiteral("/Masters/Forms/Sales Closers (02)/Quote.xls"));
    QStringList opened;
    SetMasterOpenerForTesting([&](const QString &p) { opened << p; });
    b->cmdOpen->click();
    SetMasterOpenerForTesting({});
    // SelectedMasterPath still holds the chosen path after the opening, so it can serve as the
    // expected value.
    QCOMPARE(opened, QStringList{SelectedMasterPath});
    QTRY_VERIFY(!Browser());
    // The choice does not outlast the browser: the flag set by ticking the box is cleared again.
    QVERIFY(!OpenAsSpreadsheet);
    QVERIFY(ws->isEnabled());
}

// Reads the sample disc's files directly, so a master with a bad name or without its markers is
// reported by path.
void TestBrowser::sampleDiscHasMastersInEveryCategory()
{
    const QString masters = SampleDisc() + QStringLiteral("/Masters/Letters/");
    for (int c = 1; c <= kLetterCategories; ++c) {
        const MasterScan scan = ScanCategory(masters, LetterCategoryFolder(c), QStringLiteral("rtf"));
        int documents = 0;
        for (const MasterRow &r : scan.rows) {
            if (!r.document)
                continue;
            ++documents;
            QFile f(r.path);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(r.path));
            const QByteArray rtf = f.readAll();
            QVERIFY2(rtf.startsWith("{\\rtf1"), qPrintable(r.path));
            const qsizetype start = rtf.indexOf("/~");
            // The closing marker is sought from two characters past the opening one, so that "/~/"
            // cannot count as both: with "/~" at 10, the "~/" at 11 lies before the search start
            // of 12.
            QVERIFY2(start > 0 && rtf.indexOf("~/", start + 2) > start, qPrintable(r.path));
            // Named by the rule (or freely, for cover letters): each row shows a real master.
            QVERIFY2(c == 8 ? r.level == 2 : r.level == 3, qPrintable(r.path));
        }
        // The count is of documents, so a category holding nothing but headings fails.
        QVERIFY2(documents >= 2, qPrintable(LetterCategoryFolder(c)));
    }
}

// Runs the whole path with the program's own opener, as no test opener is set, and with the sample
// disc, as Paths is left as the start made it.
void TestBrowser::openSampleMasterIntoALetter()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *ws = OpenWorkspace(1);
    ws->MasterLettersCategory[4]->trigger();
    frmOutline *b = Browser();
    QVERIFY(b);
    QCOMPARE(b->windowTitle(), QStringLiteral("Purchasing Letters"));
    QTreeWidgetItem *row = FindRow(b, QStringLiteral("Late Delivery - Example 1"));
    QVERIFY(row);
    emit b->Outline1->itemClicked(row, 0);
    b->cmdOpen->click();
    QCOMPARE(CountOpenDocuments(), 1);
    auto *letter = qobject_cast<frmLetters *>(ws->documentWindows().value(0));
    QVERIFY(letter);
    // The document's record is found through its window, so the test does not assume which slot a
    // new letter gets.
    const int slot = DocSlotOf(letter);
    const QString path = SampleDisc() + QStringLiteral("/Masters/Letters/Purchasing/Suppliers/Late Delivery-1.rtf");
    QCOMPARE(Docs[slot].Path, path);
    // Loading the master and cutting it down to its body must not count as an edit by the user.
    QVERIFY(!Docs[slot].Modified);
    // Only the body between the markers is kept.
    const QString text = letter->TXTextControl1->Text();
    QVERIFY2(text.startsWith(QStringLiteral("[Date]")), qPrintable(text.left(40)));
    QVERIFY2(text.trimmed().endsWith(QStringLiteral("[Your Title]")), qPrintable(text.right(40)));
    QVERIFY(text.contains(QStringLiteral("Re: Overdue delivery")));
    // The browser stays for the next master; the letter is in the recent list.
    QVERIFY(Browser() && b->cmdOpen->isEnabled());
    QCOMPARE(ws->mnuRecentFile[1]->data().toString(), path);
    b->cmdDone->click();
    QTRY_VERIFY(ws->isEnabled());
    QCOMPARE(ws->currentDocument(), letter);
    // The letter was made while the browser held the workspace disabled: once the browser has
    // gone, typing goes into the letter's text, not into the first box of the workspace.
    QTRY_VERIFY(ws->isActiveWindow());
    // Focus moves through events after the workspace becomes active, so this waits for it instead
    // of checking once.
    QTRY_COMPARE(QApplication::focusWidget(), letter->TXTextControl1);
}

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
