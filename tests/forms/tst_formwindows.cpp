// Form windows on the sheet control: the opener with its placeholder and refusals, master
// forms personalised and switched between their modes, saves (atomic, never onto the source
// drive), the close question, new sheets and the edit tracking.

#include "workspace/WorkspaceSupport.h"

#include "controls/sheet/SS.h"
#include "formats/biff/Biff.h"
#include "forms/FormsBars.h"
#include "forms/FormsPoller.h"
#include "forms/frmForms.h"
#include "forms/TwinButton.h"
#include "forms/modForms.h"
#include "platform/CommonDialog.h"
#include "workspace/modDocs.h"
#include "workspace/modOutline.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using namespace quorix;

namespace {

// The macro has to be a string literal, as it is joined with the path when compiled. This folder
// plays the source drive: the tests read masters from it and expect saves into it to be refused.
const QString kDisc = QStringLiteral(QUORIX_SOURCE_DIR "/disc");
const QString kQuotation = kDisc + QStringLiteral("/Masters/Forms/Sales Closers (02)/Quotation.xls");

// A file that cannot be opened gives the same empty result as an empty file. Compares with bytes
// read earlier rely on those bytes not being empty.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    // The QFile closes when it goes out of scope, so the bytes are written out before the caller
    // opens the path.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A plain workbook with one text in A1.
QString PlainFile(const QString &path, const QString &a1 = QStringLiteral("plain"))
{
    // The workbook counts sheet, row and column from zero, while the control's SetTextRC counts
    // from one. So setText(0, 0, 0, ...) here and SetTextRC(1, 1, ...) in the tests both mean A1.
    wb::Workbook b;
    b.reset();
    b.setText(0, 0, 0, a1);
    biff::writeWorkbookFile(b, path);
    return path;
}

// A failed read returns a text of its own, so a broken file is not mistaken for one whose A1 is
// empty.
QString ReadA1(const QString &path)
{
    wb::Workbook b;
    if (!biff::readWorkbookFile(path, b).ok)
        return QStringLiteral("<unreadable>");
    return b.shownText(0, 0, 0);
}

// The Save As (and Open) dialog answers with these paths in turn; none left: Cancel.
struct Dialogs {
    QStringList answers;
    QStringList titles;
    Dialogs()
    {
        // The hook keeps a pointer to this object and is shared by the whole program, so the
        // object must stay where it is while set, and two of them must not overlap: the first one
        // destroyed would clear the hook of the other. Titles are noted even for a dialog that
        // ends in Cancel.
        CommonDialog::SetHook([this](CommonDialog &d, CommonDialog::Kind) {
            titles << d.DialogTitle;
            if (answers.isEmpty())
                return false;
            d.FileName = answers.takeFirst();
            return true;
        });
    }
    ~Dialogs() { CommonDialog::SetHook({}); }
};

// Types as a person would: each key goes to the widget that has the focus then (the sheet, or
// its cell editor once an entry started).
void Type(QWidget *start, const QString &text)
{
    for (QChar ch : text) {
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : start;
        // toLatin1 gives a null character for anything outside Latin-1, so the helper suits plain
        // Western text.
        QTest::keyClick(to, ch.toLatin1());
    }
}

void Key(QWidget *start, Qt::Key key)
{
    // For keys without text, such as Return or Delete. Like Type it sends to the widget with the
    // focus, so Return reaches the open cell editor and ends the entry.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : start, key);
}

QMdiSubWindow *Frame(QWidget *w)
{
    // The MDI area puts each document into a sub-window and makes that its parent. The cast gives
    // null for a widget that is not inside one.
    return qobject_cast<QMdiSubWindow *>(w->parentWidget());
}

QStringList Prompts(const Sandbox &sb)
{
    QStringList out;
    for (const MsgBoxCall &c : sb.boxes)
        out << c.prompt;
    return out;
}

} // namespace

class TestFormWindows : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void masterOpensPersonalised();
    void lockedCellsRefuseAndSnapBack();
    void customizeSwapsAndSaveAsKeepsTheMode();
    void saveAsRefusesTheSourceDrive_data();
    void saveAsRefusesTheSourceDrive();
    void closeQuestion_data();
    void closeQuestion();
    void workspaceCloseSavesEachFormIntoItsOwnFile();
    void badFiles_data();
    void badFiles();
    void failedSavesKeepTheOldFile();
    void saveAsOverAFileInAnotherCaseAsksFirst();
    void sameNameRefused();
    void newSheetNumbers();
    void openAsStandardSpreadsheet();
    void editingEndsWithItsWindow();
    void quotedPathAndFolders();
    void menusFollowTheForm();
    void textTheFormatCannotHoldIsFittedWithAWarning();
    void formtoolPrepareMatchesTheWindow();
    void everyCategoryListsItsMasters();
    void refreshersShowTheActiveCell();
    void openWhileTheBrowserKeepsTheWorkspaceDisabled();

private:
    // All three are made in init and deleted in cleanup, so each test and each data row has its
    // own settings, answers and empty folder.
    Sandbox *sb = nullptr;
    frmMDI *w = nullptr;
    QTemporaryDir *dir = nullptr;
};

void TestFormWindows::init()
{
    sb = new Sandbox;
    dir = new QTemporaryDir;
    QVERIFY(StartProgram(*sb));
    w = OpenWorkspace(2);
    QVERIFY(w);
    // Menus and bars now change only when a test calls the tick itself, so the checks do not
    // depend on timing.
    w->Timer1->stop();
    // This is a global that outlives the program restart. Setting it here keeps a test that
    // stopped halfway from changing how the next one opens masters.
    OpenAsSpreadsheet = false;
}

void TestFormWindows::cleanup()
{
    // Forms still marked as changed ask their close question while the program ends, so the
    // answers have to be in place before that. The folder is deleted after it, while no form has
    // its file open any more.
    sb->answers = {Mb::No, Mb::No, Mb::No, Mb::No};
    EndProgram();
    delete dir;
    delete sb;
}

// Opens a master straight from the source drive and checks what the opener leaves behind: one
// window, a filled record, the company's details in the cells, the cursor on the first entry cell
// and protection on.
void TestFormWindows::masterOpensPersonalised()
{
    FormOpenProc(kQuotation);
    frmForms *f = ActiveForm();
    QVERIFY(f);
    QCOMPARE(w->documentWindows().size(), 1); // the placeholder went again
    QCOMPARE(CountOpenDocuments(), 1);
    QCOMPARE(Frame(f)->pos(), QPoint(0, 0));
    QCOMPARE(f->windowTitle(), QStringLiteral("Quotation.xls"));
    // A reference to the form's record, filled by the opener from the marker and the cells it
    // found in the master.
    const DocInfo &rec = FormRecord(f);
    QCOMPARE(rec.MasterMarker, QStringLiteral("ZENTAL"));
    QVERIFY(!rec.CustomizeMode);
    QVERIFY(!rec.Modified);
    QCOMPARE(rec.SalesTaxAmtCell, QStringLiteral("E25"));
    const wb::Workbook &b = f->SS->workbook();
    QCOMPARE(b.shownText(0, 0, 0), QStringLiteral("Acme Widgets"));
    const wb::Font &font = b.format(0, 0, 0).font;
    QCOMPARE(font.name, QStringLiteral("Times New Roman"));
    // Heights are in twips, 20 to the point, so 320 is 16 points.
    QCOMPARE(font.heightTwips, 320);
    QVERIFY(font.bold);
    // The font holds an index into the workbook's palette, so the colour can only be compared
    // after the lookup.
    QCOMPARE(b.palette().color(font.color), wb::ColorRef(255));
    // The indices count from zero: row 24, column 3 is D25, the cell to the left of the tax amount
    // in E25.
    QCOMPARE(b.value(0, 24, 3).toNumber(), 0.0725);
    QCOMPARE(f->SS->Selection(), QStringLiteral("B6"));
    // The remembered cell has to be set on opening already, because a first click on a locked cell
    // with nothing open to its left returns there.
    QCOMPARE(LastGoodSelection, QStringLiteral("B6"));
    QVERIFY(f->SS->EnableProtection());
    QVERIFY(f->SS->DoSelChange());
    // The reachable area ends at E28. The marker in G1 therefore lies beyond the last column a
    // user can get to.
    QCOMPARE(f->SS->MaxRow(), 28);
    QCOMPARE(f->SS->MaxCol(), 5);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(w->FileMenu->menuAction()->isEnabled());
    QCOMPARE(FormsDir, Paths[5]); // a master from the source drive leaves the forms folder
    frmForms_Timer1_Timer(w);
    QVERIFY(FormsAction(w, QStringLiteral("EditMode(1)"))->isChecked());
    QVERIFY(FormsAction(w, QStringLiteral("EditMode(1)"))->isEnabled());
}

void TestFormWindows::lockedCellsRefuseAndSnapBack()
{
    FormOpenProc(kQuotation);
    frmForms *f = ActiveForm();
    QVERIFY(f);
    QStringList told;
    f->SS->messageHandler = [&](const QString &m) { told << m; };
    // A click on a locked cell moves to the nearest open cell on its left, or back.
    f->SS->SetSelection(QStringLiteral("C7"));
    QCOMPARE(f->SS->Selection(), QStringLiteral("B7"));
    // Nothing lies to the left of column A, so the selection returns to the last good cell, B7,
    // and not to a cell in row 9.
    f->SS->SetSelection(QStringLiteral("A9"));
    QCOMPARE(f->SS->Selection(), QStringLiteral("B7"));
    // A range is turned back too, although it starts on the open cell B6.
    f->SS->SetSelection(QStringLiteral("B6:B8"));
    QCOMPARE(f->SS->Selection(), QStringLiteral("B7"));
    // Typing into a locked cell changes nothing.
    f->SS->SetDoSelChange(false);
    // With the selection handling switched off the cursor stays on the locked A6, so it is the
    // sheet's protection that has to stop the typing here, not the snapping back.
    f->SS->SetSelection(QStringLiteral("A6"));
    f->SS->setFocus();
    Type(f->SS, QStringLiteral("xy"));
    Key(f->SS, Qt::Key_Return);
    QCOMPARE(f->SS->workbook().shownText(0, 5, 0), QStringLiteral("Quotation for:"));
    // An open cell takes it and marks the form.
    f->SS->SetSelection(QStringLiteral("B6"));
    Type(f->SS, QStringLiteral("Mr Smith"));
    Key(f->SS, Qt::Key_Return);
    QCOMPARE(f->SS->workbook().shownText(0, 5, 1), QStringLiteral("Mr Smith"));
    QVERIFY(FormRecord(f).Modified);
    // Return ended the entry, so the editing flag must be off again while the changed mark stays.
    // A flag left on would block the next save.
    QVERIFY(!FormRecord(f).Editing);
}

// Customize Mode swaps the locks: entry cells close and the fixed text opens. The test goes
// through both modes, saves in Customize Mode, and reopens the file to see that the mode and the
// locks came along.
void TestFormWindows::customizeSwapsAndSaveAsKeepsTheMode()
{
    FormOpenProc(kQuotation);
    frmForms *f = ActiveForm();
    QVERIFY(f);
    const wb::Workbook &b = f->SS->workbook();
    // Row and column count from zero, so (5, 1) is the entry cell B6 and (0, 1) is the heading
    // cell B1. The workbook is held by reference and shows the live state after each switch.
    auto locked = [&](int r, int c) { return b.format(0, r, c).locked; };
    QVERIFY(!locked(5, 1) && locked(0, 1));
    FormsAction(w, QStringLiteral("EditMode(2)"))->trigger();
    QVERIFY(FormRecord(f).CustomizeMode);
    QCOMPARE(FormRecord(f).MasterMarker, QStringLiteral("ZENTAL*"));
    QCOMPARE(b.shownText(0, 0, 6), QStringLiteral("ZENTAL*")); // outside the print area
    QVERIFY(locked(5, 1) && !locked(0, 1));
    QCOMPARE(f->SS->Selection(), QStringLiteral("B1"));
    // Switching modes rewrites locks and the marker, yet it must not count as an edit, or closing
    // would ask to save a form nobody changed.
    QVERIFY(!FormRecord(f).Modified);
    // Asking again for the mode it is in changes nothing.
    FormsAction(w, QStringLiteral("EditMode(2)"))->trigger();
    // The switch is a swap, so running it twice would undo it. Choosing the current mode again
    // must therefore leave the locks alone.
    QVERIFY(locked(5, 1) && !locked(0, 1));
    FormsAction(w, QStringLiteral("EditMode(1)"))->trigger();
    QVERIFY(!locked(5, 1) && locked(0, 1));
    FormsAction(w, QStringLiteral("EditMode(2)"))->trigger();

    // Save of a master from the source drive goes through Save As.
    Dialogs d;
    const QString out = dir->filePath(QStringLiteral("My Quote.xls"));
    d.answers << out;
    FormsAction(w, QStringLiteral("FileSave"))->trigger();
    QCOMPARE(d.titles, QStringList{QStringLiteral("Save As")});
    QVERIFY(QFile::exists(out));
    QCOMPARE(f->windowTitle(), QStringLiteral("My Quote.xls"));
    QCOMPARE(f->SS->TableName(), out);
    QCOMPARE(f->SS->Tag(), QStringLiteral("4"));
    // Saving to an ordinary folder moves the forms folder there, unlike opening a master from the
    // source drive, which leaves it as it was.
    QCOMPARE(FormsDir, dir->path());

    // Reads the file with an independent library when Python and xlrd are present. The call gives
    // a non-zero result if either is missing, and this part is then passed over without failing
    // the test.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}) == 0) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,xlrd\nb=xlrd.open_workbook(sys.argv[1],formatting_info=True)\ns=b.sheet_by_index(0)\n"
                                 "l=lambda r,c: b.xf_list[s.cell_xf_index(r,c)].protection.cell_locked\n"
                                 "print(s.cell_value(0,6), l(5,1), l(0,1))"),
                  out});
        QVERIFY(py.waitForFinished(60000));
        // The output is the marker from G1, then the lock of B6 and of B1, which are locked and
        // open in Customize Mode.
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("ZENTAL* 1 0"));
    }

    // Reopened, it is in Customize Mode with the same locks.
    f->unloadWithoutAsking();
    // The window has to be gone before the reopen, since a second form with the same name would be
    // refused.
    delete f;
    FormOpenProc(out);
    f = ActiveForm();
    QVERIFY(f);
    // The old window's record no longer applies, so the mode has to be recovered from what the
    // saved file holds.
    QVERIFY(FormRecord(f).CustomizeMode);
    QVERIFY(f->SS->workbook().format(0, 5, 1).locked);
    QVERIFY(!f->SS->workbook().format(0, 0, 1).locked);
    QCOMPARE(f->SS->Selection(), QStringLiteral("B1"));
}

void TestFormWindows::saveAsRefusesTheSourceDrive_data()
{
    QTest::addColumn<QString>("target"); // "@disc" stands for the source drive, "@tmp" for a temporary folder
    // Three spellings of a place on the source drive: the plain path, a symbolic link in the
    // temporary folder, and a path that leaves the temporary folder through parent steps. A
    // compare of the path's beginning would catch just the first.
    QTest::newRow("on it") << "@disc/Masters/Forms/copy.xls";
    QTest::newRow("through a link") << "@tmp/link/copy.xls";
    QTest::newRow("through ..") << "@tmp/../..@disc/copy.xls";
}

void TestFormWindows::saveAsRefusesTheSourceDrive()
{
    QFETCH(QString, target);
    // Made for each row, though one row uses it. The folder is new each time, so the name is free.
    QFile::link(kDisc + QStringLiteral("/Masters/Forms"), dir->filePath(QStringLiteral("link")));
    QString path = target;
    path.replace(QLatin1String("@tmp"), dir->path());
    // Climbs from the temporary folder to the root with one step per slash. For /tmp/abc, which
    // has two, the result is /tmp/abc/../.. followed by the disc path. This must come before the
    // plain replacement of @disc, which would otherwise use up the placeholder.
    path.replace(QLatin1String("/../..@disc"), QStringLiteral("/..") + QStringLiteral("/..").repeated(dir->path().count(u'/') - 1) + kDisc);
    path.replace(QLatin1String("@disc"), kDisc);
    FormOpenProc(kQuotation);
    frmForms *f = ActiveForm();
    QVERIFY(f);
    Dialogs d;
    d.answers << path;
    sb->boxes.clear();
    // Cleared by hand so that the value found after the save can only come from this save.
    SaveFailed = false;
    FormSaveProc();
    QVERIFY(SaveFailed);
    // The message shows the drive in capitals, so the expected text is built with toUpper.
    QCOMPARE(Prompts(*sb), QStringList{QStringLiteral("Form files (e.g. Masters) cannot be written to the CDROM drive (") +
                                       kDisc.toUpper() + QStringLiteral(")...\r\nUse File / Save As to save to a different location / drive.")});
    QCOMPARE(sb->boxes.first().buttons, Mb::OKOnly | Mb::Exclamation);
    // The link row would have landed in the forms folder and the parent-step row at the top of the
    // disc, so both places are looked at whichever row is running.
    QVERIFY(!QFile::exists(kDisc + QStringLiteral("/Masters/Forms/copy.xls")));
    QVERIFY(!QFile::exists(kDisc + QStringLiteral("/copy.xls")));
    // A refused Save As must leave the form tied to its old file name.
    QCOMPARE(f->SS->TableName(), kQuotation);
}

void TestFormWindows::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("onDisk");
    QTest::newRow("yes") << int(Mb::Yes) << true << "changed";
    QTest::newRow("no") << int(Mb::No) << true << "plain";
    QTest::newRow("cancel") << int(Mb::Cancel) << false << "plain";
}

void TestFormWindows::closeQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QString, onDisk);
    const QString path = PlainFile(dir->filePath(QStringLiteral("Book.xls")));
    FormOpenProc(path);
    // Closing may delete the window, so it is held by a QPointer, which turns null instead of
    // dangling.
    QPointer<frmForms> f = ActiveForm();
    QVERIFY(f);
    f->SS->SetTextRC(1, 1, QStringLiteral("changed"));
    // The text was set by program and not typed, so the test sets the changed mark itself to be
    // sure that the question comes up.
    FormRecord(f).Modified = true;
    sb->boxes.clear();
    sb->answers = {answer};
    f->close();
    QCoreApplication::processEvents();
    QCOMPARE(sb->boxes.size(), 1);
    QCOMPARE(sb->boxes[0].prompt, QStringLiteral("The data in [Book.xls] has changed.\nDo you want to save the changes?"));
    QCOMPARE(sb->boxes[0].buttons, Mb::YesNoCancel | Mb::Exclamation);
    QCOMPARE(sb->boxes[0].title, QStringLiteral("Korvel Fairmarch Business Forms"));
    // A window counts as closed whether it was deleted or just hidden. After Cancel it must still
    // be on screen.
    QCOMPARE(f.isNull() || !f->isVisible(), closed);
    QCOMPARE(ReadA1(path), onDisk);
}

// One close of the workspace asks once per changed form. Each save must work on the form being
// closed and not on whichever is active, or one text would end up in the wrong file or be lost.
void TestFormWindows::workspaceCloseSavesEachFormIntoItsOwnFile()
{
    const QString a = PlainFile(dir->filePath(QStringLiteral("A.xls")), QStringLiteral("a"));
    const QString b = PlainFile(dir->filePath(QStringLiteral("B.xls")), QStringLiteral("b"));
    FormOpenProc(a);
    frmForms *fa = ActiveForm();
    FormOpenProc(b);
    frmForms *fb = ActiveForm();
    QVERIFY(fa && fb && fa != fb);
    fa->SS->SetTextRC(1, 1, QStringLiteral("a2"));
    fb->SS->SetTextRC(1, 1, QStringLiteral("b2"));
    FormRecord(fa).Modified = FormRecord(fb).Modified = true;
    sb->answers = {Mb::Yes, Mb::Yes};
    w->close();
    QCOMPARE(ReadA1(a), QStringLiteral("a2"));
    QCOMPARE(ReadA1(b), QStringLiteral("b2"));
}

void TestFormWindows::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray good = ReadAll(kQuotation);
    QTest::newRow("text") << QByteArray("just some text\n");
    QTest::newRow("empty") << QByteArray();
    // The first half keeps a proper beginning while the data it refers to runs out, so the failure
    // shows up after reading has started.
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QByteArray damaged = good;
    // Leaves the first 512 bytes alone so that the file still begins like a good one, then
    // overwrites every seventh byte. The reader has to notice the damage further in.
    for (int i = 512; i < damaged.size(); i += 7)
        damaged[i] = char(0xFF);
    QTest::newRow("damaged") << damaged;
    QTest::newRow("Excel 97") << ReadAll(QStringLiteral(QUORIX_TEST_DATA "/biff/damaged/excel97-workbook.xls"));
}

void TestFormWindows::badFiles()
{
    QFETCH(QByteArray, bytes);
    const QString path = dir->filePath(QStringLiteral("bad.xls"));
    WriteAll(path, bytes);
    sb->boxes.clear();
    FormOpenProc(path);
    // Each kind of bad file must end in this one message. After it the placeholder window is gone,
    // its record is free, and the menu, the cursor and the polling are back to normal.
    QCOMPARE(Prompts(*sb), QStringList{QStringLiteral("Unable to load ") + path});
    QCOMPARE(w->documentWindows().size(), 0);
    QCOMPARE(CountOpenDocuments(), 0);
    QVERIFY(!AnyFormOpen());
    QVERIFY(w->FileMenu->menuAction()->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(PollEnabled);
}

void TestFormWindows::failedSavesKeepTheOldFile()
{
    const QString path = PlainFile(dir->filePath(QStringLiteral("Keep.xls")), QStringLiteral("old"));
    const QByteArray before = ReadAll(path);
    FormOpenProc(path);
    frmForms *f = ActiveForm();
    QVERIFY(f);
    f->SS->SetTextRC(1, 1, QStringLiteral("new text that makes the file larger than the limit"));
    FormRecord(f).Modified = true;
    sb->boxes.clear();
    SaveFailed = false;
    {
        // Going over the file size limit raises this signal, which ends the process by default.
        // When it is ignored, the write fails with an error instead, and that is the case to test.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered, since a process may raise that again up to the hard
        // limit. At 64 bytes no workbook can be written in full.
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        FormSaveProc();
        // The limit holds for the whole process, so it is put back before anything else, the test
        // log included, has to write.
        setrlimit(RLIMIT_FSIZE, &old);
    }
    QCOMPARE(Prompts(*sb), QStringList{QStringLiteral("Unable to save ") + path});
    QVERIFY(SaveFailed);
    QVERIFY(FormRecord(f).Modified);
    // The old content must survive byte for byte, and the next check shows that the failed attempt
    // left no partly written file in the folder either.
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("Keep.xls")});
    // Save As into a folder that is not there.
    Dialogs d;
    const QString missing = dir->filePath(QStringLiteral("no such folder/x.xls"));
    d.answers << missing;
    sb->boxes.clear();
    FormSaveAsProc(false);
    QCOMPARE(Prompts(*sb), QStringList{QStringLiteral("Unable to write ") + missing});
    // The new name counts only once the file has been written, so after the failure the form keeps
    // its old title and its changed mark.
    QCOMPARE(f->windowTitle(), QStringLiteral("Keep.xls"));
    QVERIFY(FormRecord(f).Modified);
}

// The dialog asks before it replaces the file named exactly; a file whose name differs only in
// case is taken as that file, so it must not be replaced without the same question.
void TestFormWindows::saveAsOverAFileInAnotherCaseAsksFirst()
{
    const QString existing = PlainFile(dir->filePath(QStringLiteral("Report.XLS")), QStringLiteral("keep me"));
    const QByteArray before = ReadAll(existing);
    FormsAction(w, QStringLiteral("FileNew"))->trigger();
    frmForms *f = ActiveForm();
    QVERIFY(f);
    f->SS->SetTextRC(1, 1, QStringLiteral("new sheet"));
    FormRecord(f).Modified = true;
    Dialogs d;
    const QString typed = dir->filePath(QStringLiteral("report.xls"));
    // The same path twice, one for each of the two Save As calls below, the first answered with No
    // and the second with Yes.
    d.answers << typed << typed;
    sb->boxes.clear();
    sb->answers = {Mb::No};
    SaveFailed = false;
    FormSaveAsProc(false);
    QCOMPARE(Prompts(*sb), QStringList{QStringLiteral("Report.XLS already exists.\nDo you want to replace it?")});
    // Answering No has to count as a failed save, so that a caller such as the close question does
    // not go on and drop the data.
    QVERIFY(SaveFailed);
    QCOMPARE(ReadAll(existing), before);
    QVERIFY(FormRecord(f).Modified);
    QVERIFY(f->windowTitle().startsWith(QLatin1String("Sheet")));
    sb->answers = {Mb::Yes};
    SaveFailed = false;
    FormSaveAsProc(false);
    QVERIFY(!SaveFailed);
    QCOMPARE(ReadA1(existing), QStringLiteral("new sheet"));
    // The form takes the spelling found on disk, not the typed one.
    QCOMPARE(f->windowTitle(), QStringLiteral("Report.XLS"));
    // Where file names are case-sensitive, a save under the typed spelling would show up here as a
    // second file.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("Report.XLS")});
}

void TestFormWindows::sameNameRefused()
{
    QDir(dir->path()).mkpath(QStringLiteral("one"));
    QDir(dir->path()).mkpath(QStringLiteral("two"));
    FormOpenProc(PlainFile(dir->filePath(QStringLiteral("one/Same.xls"))));
    sb->boxes.clear();
    FormOpenProc(PlainFile(dir->filePath(QStringLiteral("two/Same.xls"))));
    // The two files lie in different folders, so the refusal goes by file name alone and not by
    // the full path.
    QCOMPARE(Prompts(*sb), QStringList{QStringLiteral("Cannot open a form with the same name as an already open form...")});
    QCOMPARE(w->documentWindows().size(), 1);
    // A name differing in case is another name.
    FormOpenProc(PlainFile(dir->filePath(QStringLiteral("two/same.xls"))));
    QCOMPARE(w->documentWindows().size(), 2);
    // Save As onto the name of another open form is refused too.
    Dialogs d;
    // No such file exists in this folder, so the refusal can only come from the open form
    // one/Same.xls.
    d.answers << dir->filePath(QStringLiteral("Same.xls"));
    sb->boxes.clear();
    FormSaveAsProc(false);
    QCOMPARE(Prompts(*sb), QStringList{QStringLiteral("Cannot save a form with the same name as an already open form...")});
}

void TestFormWindows::newSheetNumbers()
{
    // The counter runs on through the whole test program, so the test works from its value at the
    // start. With n at 4, the placeholder uses 5, the new sheet is Sheet6, and the one after the
    // restart is Sheet7.
    const int n = NewSheetCount;
    // An open into an empty workspace uses up a number for its placeholder.
    FormOpenProc(PlainFile(dir->filePath(QStringLiteral("P.xls"))));
    QCOMPARE(NewSheetCount, n + 1);
    FormsAction(w, QStringLiteral("FileNew"))->trigger();
    QCOMPARE(ActiveForm()->windowTitle(), QStringLiteral("Sheet%1").arg(n + 2));
    QVERIFY(FormRecord(ActiveForm()).MasterMarker.isEmpty());
    QVERIFY(!CreatingSheet);
    // Save of a new sheet goes through Save As; Cancel there keeps the window (close Yes).
    Dialogs d;
    FormRecord(ActiveForm()).Modified = true;
    // Yes starts a save, the new sheet has no file and so goes to Save As, and that dialog has no
    // answers left and is cancelled. A cancelled save has to stop the close.
    sb->answers = {Mb::Yes};
    QPointer<frmForms> f = ActiveForm();
    f->close();
    QVERIFY(f && f->isVisible());
    QCOMPARE(d.titles, QStringList{QStringLiteral("Save As")});
    // Numbers keep growing across workspaces.
    FormRecord(f).Modified = false;
    // The changed mark was just cleared, so that this shutdown does not ask about the sheet.
    EndProgram();
    QVERIFY(StartProgram(*sb));
    w = OpenWorkspace(2);
    w->Timer1->stop();
    FormsAction(w, QStringLiteral("FileNew"))->trigger();
    QCOMPARE(ActiveForm()->windowTitle(), QStringLiteral("Sheet%1").arg(n + 3));
}

void TestFormWindows::openAsStandardSpreadsheet()
{
    OpenAsSpreadsheet = true;
    FormOpenProc(kQuotation);
    // Reset at once, so that later opens in the same program treat masters as masters again.
    OpenAsSpreadsheet = false;
    frmForms *f = ActiveForm();
    QVERIFY(f);
    QVERIFY(FormRecord(f).MasterMarker.isEmpty());
    QVERIFY(!FormRecord(f).Modified);
    // G1, where the marker would be, is empty, and A1 below still has the master's own sample
    // name: neither the marker nor the user's company details were carried into the sheet.
    QCOMPARE(f->SS->workbook().shownText(0, 0, 6), QString());
    QCOMPARE(f->SS->workbook().shownText(0, 0, 0), QStringLiteral("ABC Company"));
    frmForms_Timer1_Timer(w);
    QVERIFY(!FormsAction(w, QStringLiteral("EditMode(1)"))->isEnabled());
    QVERIFY(FormsAction(w, QStringLiteral("EditCut"))->isVisible());
}

void TestFormWindows::editingEndsWithItsWindow()
{
    FormsAction(w, QStringLiteral("FileNew"))->trigger();
    QPointer<frmForms> f = ActiveForm();
    // The number is kept because the record must be looked at after the window has gone.
    const int slot = f->slot();
    f->SS->setFocus();
    Type(f->SS, QStringLiteral("abc"));
    QVERIFY(FormRecord(f).Editing);
    QVERIFY(FormRecord(f).Modified);
    // Save while editing is refused, and the close question's Yes keeps the window.
    sb->boxes.clear();
    sb->answers = {Mb::Yes};
    f->close();
    QVERIFY(f);
    // The first prompt is the close question, the second the refusal that its Yes led to. Using
    // value(1) gives an empty text, and so a plain failure, if the second never came.
    QCOMPARE(Prompts(*sb).value(1), QStringLiteral("Please finish editing the cell (by pressing Tab or Enter or Esc) before saving..."));
    // The edit gets the focus back, so that Enter ends it.
    FormSaveProc();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->SS->cellEditor()));
    // Closing with No ends the edit; the slot's next window may save.
    sb->answers = {Mb::No};
    f->close();
    QCoreApplication::processEvents();
    QVERIFY(!f || !f->isVisible());
    // Records are reused by slot. An editing flag left behind would make the next window in this
    // slot refuse to save, which the new sheet below then tries out.
    QVERIFY(!Docs[slot].Editing);
    FormsAction(w, QStringLiteral("FileNew"))->trigger();
    frmForms *g = ActiveForm();
    QCOMPARE(g->slot(), slot);
    Dialogs d;
    d.answers << dir->filePath(QStringLiteral("Next.xls"));
    FormSaveProc();
    QVERIFY(QFile::exists(dir->filePath(QStringLiteral("Next.xls"))));
    // Delete with no edit open marks the form.
    FormRecord(g).Modified = false;
    g->SS->setFocus();
    // Delete clears the cell without opening the cell editor, so the changed mark cannot come from
    // the tracking of an edit.
    Key(g->SS, Qt::Key_Delete);
    QVERIFY(FormRecord(g).Modified);
}

void TestFormWindows::quotedPathAndFolders()
{
    QDir(dir->path()).mkpath(QStringLiteral("sub"));
    const QString path = PlainFile(dir->filePath(QStringLiteral("sub/Quoted.xls")));
    // A path in quotation marks must work as if the marks were not there.
    FormOpenProc(QStringLiteral("\"") + path + QStringLiteral("\""));
    QVERIFY(ActiveForm());
    QCOMPARE(ActiveForm()->windowTitle(), QStringLiteral("Quoted.xls"));
    QCOMPARE(FormsDir, dir->filePath(QStringLiteral("sub"))); // opened by path: its folder
    // A typed name without extension is the file of that name in another case.
    PlainFile(dir->filePath(QStringLiteral("sub/Upper.XLS")));
    Dialogs d;
    // The answer differs from the file on disk in the case of its extension. The form has to take
    // the name as it is on disk.
    d.answers << dir->filePath(QStringLiteral("sub/Upper.xls"));
    // An empty path makes the opener ask through the Open dialog, which the hook answers.
    FormOpenProc(QString());
    QVERIFY(ActiveForm());
    QCOMPARE(ActiveForm()->SS->TableName(), dir->filePath(QStringLiteral("sub/Upper.XLS")));
    // Cancel in the Open dialog of an empty workspace leaves no window.
    for (QWidget *doc : w->documentWindows())
        qobject_cast<frmForms *>(doc)->unloadWithoutAsking();
    // Qt holds back deferred deletes until control returns to an event loop, so processEvents
    // alone may leave the windows alive. This deletes them now, and the workspace is really empty
    // for the next open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The answers are used up, so the dialog is cancelled. The placeholder must not stay behind.
    FormOpenProc(QString());
    QCOMPARE(w->documentWindows().size(), 0);
}

void TestFormWindows::menusFollowTheForm()
{
    frmForms_Timer1_Timer(w);
    FormOpenProc(kQuotation);
    frmForms_Timer1_Timer(w);
    QVERIFY(!FormsAction(w, QStringLiteral("EditCut"))->isVisible());
    QVERIFY(!FormsAction(w, QStringLiteral("mnuObject"))->isVisible());
    QVERIFY(FormsAction(w, QStringLiteral("EditMode(2)"))->isEnabled());
    FormsAction(w, QStringLiteral("EditMode(2)"))->trigger();
    // The poller carries the record's mode over to the menu marks, so a tick is needed before they
    // are checked.
    frmForms_Timer1_Timer(w);
    QVERIFY(FormsAction(w, QStringLiteral("EditMode(2)"))->isChecked());
    QVERIFY(!FormsAction(w, QStringLiteral("EditMode(1)"))->isChecked());
    // The new sheet becomes the active form while the master stays open in Customize Mode behind
    // it. The menus must follow the active one: the edit entries return and the mode marks go back
    // to Enter Data.
    FormsAction(w, QStringLiteral("FileNew"))->trigger();
    frmForms_Timer1_Timer(w);
    QVERIFY(FormsAction(w, QStringLiteral("EditCut"))->isVisible());
    QVERIFY(!FormsAction(w, QStringLiteral("EditMode(2)"))->isEnabled());
    QVERIFY(FormsAction(w, QStringLiteral("EditMode(1)"))->isChecked());
}

void TestFormWindows::textTheFormatCannotHoldIsFittedWithAWarning()
{
    CompanyLines[1].Name = QStringLiteral("\u682A\u5F0F\u4F1A\u793E Widgets");
    FormOpenProc(kQuotation);
    frmForms *f = ActiveForm();
    QVERIFY(f);
    // In memory the name keeps its full text. It is changed to fit on saving and not when the form
    // is filled.
    QCOMPARE(f->SS->workbook().shownText(0, 0, 0), CompanyLines[1].Name);
    Dialogs d;
    const QString out = dir->filePath(QStringLiteral("Fitted.xls"));
    d.answers << out;
    sb->boxes.clear();
    FormSaveProc();
    QCOMPARE(sb->boxes.size(), 1);
    QVERIFY2(sb->boxes[0].prompt.contains(QLatin1String("A1")), qPrintable(sb->boxes[0].prompt));
    QCOMPARE(sb->boxes[0].buttons, Mb::OKOnly | Mb::Exclamation);
    // The four characters the file's code page cannot hold become a question mark each, and the
    // rest stays as it was. The save still counts as done, so the changed mark is cleared, and the
    // one message names the cell concerned.
    QCOMPARE(ReadA1(out), QStringLiteral("???? Widgets"));
    QVERIFY(!FormRecord(f).Modified);
}

// The command-line tool and the window must produce the same form from the same settings. Both
// results are read back from disk and compared, so a difference that arises in saving shows up
// too.
void TestFormWindows::formtoolPrepareMatchesTheWindow()
{
    // The window's path: open, Customize Mode, Save As.
    FormOpenProc(kQuotation);
    FormsAction(w, QStringLiteral("EditMode(2)"))->trigger();
    Dialogs d;
    const QString viaWindow = dir->filePath(QStringLiteral("window.xls"));
    d.answers << viaWindow;
    FormSaveProc();
    // The tool's path on the same settings.
    const QString viaTool = dir->filePath(QStringLiteral("tool.xls"));
    QProcess p;
    // The tool runs as its own process and gets the test's settings file on its command line, with
    // mode 2 for Customize Mode as in the window's path.
    p.start(QStringLiteral(QUORIX_BIN_DIR "/formtool"),
            {QStringLiteral("prepare"), kQuotation, viaTool, QStringLiteral("--settings"), sb->ini(), QStringLiteral("--mode"),
             QStringLiteral("2")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    wb::Workbook a, b;
    QVERIFY(biff::readWorkbookFile(viaWindow, a).ok);
    QVERIFY(biff::readWorkbookFile(viaTool, b).ok);
    QStringList diffs;
    // The 30 by 8 cells cover the form, which ends at row 28 and column 5, and also column G with
    // the marker.
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 8; ++c) {
            const QString ta = a.shownText(0, r, c), tb = b.shownText(0, r, c);
            const bool la = a.format(0, r, c).locked, lb = b.format(0, r, c).locked;
            // Differences are gathered as cell addresses, so that one failure lists them all
            // instead of stopping at the first.
            if (ta != tb || la != lb || a.format(0, r, c).font != b.format(0, r, c).font)
                diffs << wb::cellAddress(r, c);
        }
    QVERIFY2(diffs.isEmpty(), qPrintable(diffs.join(u' ')));
    QCOMPARE(a.sheet(0).protection.enabled, b.sheet(0).protection.enabled);
    QCOMPARE(a.sheet(0).printArea, b.sheet(0).printArea);
}

void TestFormWindows::everyCategoryListsItsMasters()
{
    // Category numbers start at 1. A folder that is missing or misspelt gives no rows, and the
    // failure then names that folder.
    for (int i = 1; i <= 13; ++i) {
        const MasterScan scan = ScanCategory(Paths[3], FormCategoryFolder(i), QStringLiteral("xls"));
        QVERIFY2(!scan.rows.isEmpty(), qPrintable(FormCategoryFolder(i)));
        for (const MasterRow &row : scan.rows)
            QVERIFY(QFile::exists(row.path));
    }
    const MasterScan closers = ScanCategory(Paths[3], FormCategoryFolder(2), QStringLiteral("xls"));
    QCOMPARE(closers.rows.size(), 1);
    QCOMPARE(closers.rows[0].text, QStringLiteral("Quotation"));
}

// Calls the refresh routines directly and checks that the toolbar shows the format of the active
// cell, then that a format the boxes cannot show clears them.
void TestFormWindows::refreshersShowTheActiveCell()
{
    FormsAction(w, QStringLiteral("FileNew"))->trigger();
    frmForms *f = ActiveForm();
    // Item 1 of the font list is used below, so the list needs at least two entries.
    QVERIFY(f && w->cboFont->count() > 1);
    sheet::SS *ss = f->SS;
    const QString face = w->cboFont->itemText(1);
    ss->SetSelection(1, 1, 1, 1);
    // The three flags after the size correspond to imgFace(0), (1) and (2): on, off, on, as
    // checked below. A result of 0 means that the call succeeded.
    QCOMPARE(ss->SetFont(face, 10.5, true, false, true, false, 0, false, false), 0);
    int h = 1, v = 3, o = 0;
    bool wrap = false;
    // Reads the present settings first, so that the call after it changes the horizontal alignment
    // alone and hands the others back unchanged.
    ss->GetAlignment(h, wrap, v, o);
    ss->SetAlignment(3, wrap, v, o);
    frmForms_SS_GotFocus(f);
    QCOMPARE(w->cboFont->currentIndex(), 1);
    // The leading blank belongs to the text in the size box, so a compare with the bare number
    // would fail.
    QCOMPARE(w->cboSize->currentText(), QStringLiteral(" 10.5"));
    auto pressed = [&](const char *n) { return FormsButton(w, QLatin1String(n))->looksPressed(); };
    QVERIFY(pressed("imgFace(0)") && !pressed("imgFace(1)") && pressed("imgFace(2)"));
    QVERIFY(!pressed("imgAlign(0)") && pressed("imgAlign(1)") && !pressed("imgAlign(3)"));
    QCOMPARE(FormsAction(w, QStringLiteral("FormatEnableProtection"))->isChecked(), ss->EnableProtection());
    // A face the screen does not have clears both boxes; general alignment shows none pressed.
    ss->SetFont(QStringLiteral("No Such Face 123"), 12, false, false, false, false, 0, false, false);
    ss->SetAlignment(1, wrap, v, o);
    frmForms_SS_GotFocus(f);
    // An index of -1 is how a combo box shows that nothing is chosen.
    QCOMPARE(w->cboFont->currentIndex(), -1);
    QCOMPARE(w->cboSize->currentText(), QString());
    QVERIFY(!pressed("imgFace(0)") && !pressed("imgAlign(1)"));
    // The zoom box follows a listed zoom without applying it; another zoom leaves it.
    ss->SetViewScale(80);
    frmForms_UpdateZoom(f);
    QCOMPARE(w->cboZoom->currentText(), QStringLiteral("80%"));
    // The update must leave this flag on when it is done, or later choices in the zoom box might
    // go unheeded.
    QVERIFY(ZoomClickEnabled);
    ss->SetViewScale(75);
    frmForms_UpdateZoom(f);
    // 75 is not in the list, so the box keeps the text of the last listed zoom even though the
    // sheet itself has changed.
    QCOMPARE(w->cboZoom->currentText(), QStringLiteral("80%"));
}

void TestFormWindows::openWhileTheBrowserKeepsTheWorkspaceDisabled()
{
    MastersBrowserOpen = true;
    // While the masters browser is open, the workspace is disabled. The opener has to give the
    // same result as in an enabled one, without switching the window back on by itself.
    w->setEnabled(false);
    FormOpenProc(kQuotation);
    frmForms *f = ActiveForm();
    QVERIFY(f);
    QCOMPARE(w->documentWindows().size(), 1);
    QCOMPARE(f->windowTitle(), QStringLiteral("Quotation.xls"));
    QCOMPARE(FormRecord(f).MasterMarker, QStringLiteral("ZENTAL"));
    QCOMPARE(f->SS->Selection(), QStringLiteral("B6"));
    QVERIFY(!w->isEnabled()); // the browser's lock stays
    // A second master opens beside it.
    FormOpenProc(kDisc + QStringLiteral("/Masters/Forms/Cash Flow Maximizers (07)/Invoice.xls"));
    QCOMPARE(w->documentWindows().size(), 2);
    QCOMPARE(ActiveForm()->windowTitle(), QStringLiteral("Invoice.xls"));
    MastersBrowserOpen = false;
    w->setEnabled(true);
    // Enabling the workspace again must not hand the activation back to the first form. The one
    // opened last stays active.
    QCOMPARE(ActiveForm()->windowTitle(), QStringLiteral("Invoice.xls"));
}

QTEST_MAIN(TestFormWindows)
#include "tst_formwindows.moc"
