// The sample master forms of the source drive: written by our engine, read by xlrd and
// LibreOffice with their names, marker, print area and open input cells; and `formtool
// prepare`, the opener's rules on a file.

#include "forms/SampleMasters.h"
#include "formats/biff/Biff.h"
#include "support/Soffice.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace quorix;

namespace {

// QUORIX_SOURCE_DIR has to be a string literal supplied by the build, because it is joined to
// "/disc" at compile time.
const QString kDisc = QStringLiteral(QUORIX_SOURCE_DIR "/disc");
// Must stay below kDisc: objects at namespace scope in one file are initialised in order of
// definition, and this one reads kDisc while it is being built.
const QString kForms = kDisc + QStringLiteral("/Masters/Forms");

// Gives full paths, subfolders included. The directory iterator promises no order, so the list is
// sorted to keep the runs and their failure messages repeatable. A missing folder gives an empty
// list.
QStringList MasterFiles()
{
    QStringList out;
    QDirIterator it(kForms, {QStringLiteral("*.xls")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// A file that can't be opened gives the same empty array as an empty file;
// libreOfficeReadsTheMasters depends on that when it checks the converted text for emptiness.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The outcome of one child process. A code of -1 stands for a process that did not start, did not
// end in time or crashed, so a test for 0 or for -1 covers those cases too.
struct Run {
    int code = -1;
    QString out, err;
};

// Runs the program to its end and then collects both streams, decoded as UTF-8. After a timeout or
// a failed start the streams stay empty and the code stays -1.
Run RunTool(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    Run r;
    // Also false when the program could not be started, which is how a machine without python3
    // reaches the QSKIP in xlrdReadsTheMasters.
    if (!p.waitForFinished(timeoutMs))
        return r;
    // exitCode() means something just after a normal exit, so a crash is mapped to -1 by hand.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString FormTool()
{
    return QStringLiteral(QUORIX_BIN_DIR "/formtool");
}

// Writes the settings that prepare() later finds in the workbook: size " 16", with its leading
// space, becomes 320 twips, " 10.5" becomes 210, and tax 7.25 becomes 0.0725. Change a value here
// and the matching comparison there must change. The file is flushed and closed when f goes out of
// scope, before the tool is started on it.
QString WriteSettings(const QString &dir, const QString &cdDrive)
{
    const QString path = dir + QStringLiteral("/QUORIX.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("[filespec]\r\nCDDrive=" + cdDrive.toUtf8() +
            "\r\n[configuration]\r\nSalesTaxPct=7.25\r\n[user]\r\n"
            "Name1=Fairmarch Supplies\r\nFontName1=Times New Roman\r\nFontSize1= 16\r\nFontBold1=True\r\nFontColor1=255\r\n"
            "Name2=42 Harbour Road\r\nFontName2=Arial\r\nFontSize2= 10.5\r\n"
            "Name3=Port Town\r\nFontName3=Arial\r\nFontSize3= 10\r\n"
            "Name4=Tel 555 0100\r\nFontName4=Arial\r\nFontSize4= 10\r\n");
    return path;
}

// Turns the tool's "key: value" report into a map. A repeated key keeps its last value, and lines
// without a separator are dropped.
QMap<QString, QString> Lines(const QString &out)
{
    QMap<QString, QString> m;
    for (const QString &l : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = l.indexOf(QLatin1String(": "));
        // The split is at the first colon followed by a space, so "print area: A1:E28" gives the
        // key "print area" and the value "A1:E28", whose own colon is left alone. A line that ends
        // in a bare colon, such as "marker:", gives an empty value.
        if (colon > 0)
            m.insert(l.left(colon), l.mid(colon + 2));
        else if (l.endsWith(u':'))
            m.insert(l.chopped(1), QString());
    }
    return m;
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name with
// _data added. The class has no fields and the tests write to temporary folders, so they can run
// alone or in any order.
class TestMasterSamples : public QObject
{
    Q_OBJECT
private slots:
    void everyCategoryHasMasters();
    void samplesAreWhatTheGeneratorWrites();
    void xlrdReadsTheMasters();
    void libreOfficeReadsTheMasters();
    void prepare_data();
    void prepare();
    void prepareRefusesTheSourceDrive_data();
    void prepareRefusesTheSourceDrive();
    void prepareRefusesBadInput();
};

// The folder count is exact, so a new category needs a new number here. Masters are looked for
// directly in the category folder, unlike MasterFiles, which also goes deeper.
void TestMasterSamples::everyCategoryHasMasters()
{
    const QStringList cats = QDir(kForms).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(cats.size(), 13);
    for (const QString &c : cats)
        QVERIFY2(!QDir(kForms + u'/' + c).entryList({QStringLiteral("*.xls")}, QDir::Files).isEmpty(), qPrintable(c));
    // The prepare tests use this form as their input.
    QVERIFY(QFile::exists(kForms + QStringLiteral("/Sales Closers (02)/Quotation.xls")));
}

// Generates the set again in a temporary folder and compares it byte for byte with the shipped
// one, so the generator's output must not depend on time or place. The equal counts catch a
// shipped file that the generator no longer writes.
void TestMasterSamples::samplesAreWhatTheGeneratorWrites()
{
    QTemporaryDir dir;
    QString err;
    const QStringList written = forms::WriteSampleMasters(dir.path(), &err);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(written.size(), MasterFiles().size());
    for (const QString &p : written) {
        // Cuts off the temporary folder but keeps the slash after it: "<dir>/Sales Closers
        // (02)/Quotation.xls" becomes "/Sales Closers (02)/Quotation.xls". This needs the returned
        // paths to begin with dir.path() exactly.
        const QString shipped = kForms + p.mid(dir.path().size());
        QVERIFY2(ReadAll(p) == ReadAll(shipped), qPrintable(shipped + QStringLiteral(" differs from the generator: run formtool masters")));
    }
}

// The script gets the whole list in one run and must print one JSON object per line and per file;
// the checks below work on those objects. An object with an "error" key fails with the file's
// name.
void TestMasterSamples::xlrdReadsTheMasters()
{
    if (RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}).code != 0)
        QSKIP("xlrd is not installed");
    const QStringList files = MasterFiles();
    const Run r = RunTool(QStringLiteral("/usr/bin/python3"),
                          QStringList{QStringLiteral(QUORIX_SOURCE_DIR "/tests/forms/master_facts.py")} + files);
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), files.size());
    int priced = 0, outside = 0;
    for (const QString &line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString file = o.value(QStringLiteral("file")).toString();
        QVERIFY2(!o.contains(QStringLiteral("error")), qPrintable(file + o.value(QStringLiteral("error")).toString()));
        const QJsonObject names = o.value(QStringLiteral("names")).toObject();
        for (const char *n : {"Product", "Address1", "Address2", "Address3", "Address4", "Print_Area"})
            QVERIFY2(names.contains(QLatin1String(n)), qPrintable(file + QStringLiteral(": no ") + QLatin1String(n)));
        QCOMPARE(o.value(QStringLiteral("marker")).toString(), QStringLiteral("ZENTAL"));
        QCOMPARE(o.value(QStringLiteral("Address1")).toString(), QStringLiteral("ABC Company"));
        const QJsonArray area = names.value(QStringLiteral("Print_Area")).toArray();
        QCOMPARE(area[0].toInt(), 0);
        QCOMPARE(area[1].toInt(), 0);
        // The area has to extend beyond the first row and column, as a zero here would mean a
        // range that was never filled in.
        QVERIFY(area[2].toInt() > 0 && area[3].toInt() > 0);
        QVERIFY2(o.value(QStringLiteral("open_empty")).toArray().size() >= 5, qPrintable(file));
        QVERIFY(o.value(QStringLiteral("locked_empty")).toInt() > 0);
        QVERIFY(o.value(QStringLiteral("product_locked")).toInt() == 1);
        const QJsonArray product = names.value(QStringLiteral("Product")).toArray();
        // Index 1 and index 3 are both columns. In Quotation.xls the marker is in G1, right of the
        // print area A1:E28, so it counts as outside and must also be hidden.
        const bool isOutside = product[1].toInt() > area[3].toInt();
        if (isOutside) {
            ++outside;
            QVERIFY(o.value(QStringLiteral("product_hidden")).toInt() == 1);
        }
        const QJsonArray openContent = o.value(QStringLiteral("open_content")).toArray();
        // The SalesTaxPct name tells a priced form from the others. Its amount cell is unlocked
        // yet has content, so open_content holds exactly one entry there and none in an unpriced
        // form.
        if (names.contains(QStringLiteral("SalesTaxPct"))) {
            ++priced;
            QVERIFY(names.contains(QStringLiteral("SalesTaxAmt")));
            QCOMPARE(o.value(QStringLiteral("SalesTaxPct")).toDouble(), 0.0);
            QCOMPARE(o.value(QStringLiteral("SalesTaxAmt_locked")).toInt(), 0);
            QCOMPARE(openContent.size(), 1); // the tax amount alone
        } else {
            QCOMPARE(openContent.size(), 0);
        }
    }
    // The two counters keep the branches above from passing unused: without them a set with no
    // priced form, or with no marker outside the print area, would still succeed.
    QVERIFY(priced >= 3);
    QVERIFY(outside >= 2);
}

// Converts the masters in one call to flat OpenDocument XML, so names, print ranges and cell
// protection can be found by plain text search.
void TestMasterSamples::libreOfficeReadsTheMasters()
{
    if (!soffice::available())
        QSKIP("soffice is not installed");
    QTemporaryDir dir;
    const QStringList files = MasterFiles();
    const soffice::Result r = soffice::convert(files, QStringLiteral("fods"), dir.path());
    QVERIFY2(r.ok, qPrintable(r.message));
    for (const QString &f : files) {
        const QString base = QFileInfo(f).completeBaseName();
        const QString text = QString::fromUtf8(ReadAll(soffice::outputPath(f, QStringLiteral("fods"), dir.path())));
        QVERIFY2(!text.isEmpty(), qPrintable(f));
        for (const char *n : {"Product", "Address1", "Address4"})
            QVERIFY2(text.contains(QStringLiteral("table:name=\"%1\"").arg(QLatin1String(n))), qPrintable(base + u' ' + QLatin1String(n)));
        QVERIFY2(text.contains(QLatin1String("table:print-ranges=\"")), qPrintable(base));
        QVERIFY2(text.contains(QLatin1String("style:cell-protect=\"none\"")), qPrintable(base)); // open input cells
        QVERIFY2(text.contains(QLatin1String(">ZENTAL<")), qPrintable(base));
    }
}

// Modes 1 and 2 swap the locks: mode 1 opens B6 and locks B1, mode 2 does the reverse. The rows
// "enter" and "enter asked" expect the same result, which fixes mode 1 as the default.
void TestMasterSamples::prepare_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("inputOpen");    // B6 takes entries
    QTest::addColumn<bool>("personalised");
    QTest::newRow("enter") << QStringList() << "ZENTAL" << "1" << "B6" << true << true;
    QTest::newRow("customize") << QStringList{"--mode", "2"} << "ZENTAL*" << "2" << "B1" << false << true;
    QTest::newRow("enter asked") << QStringList{"--mode", "1"} << "ZENTAL" << "1" << "B6" << true << true;
    // The empty marker makes prepare() skip the print area, tax cell and protection checks, and A1
    // must still hold the sample company.
    QTest::newRow("standard") << QStringList{"--standard"} << "" << "1" << "A1" << true << false;
}

// Checks the result twice: first what the tool reports on its output, then what the written
// workbook holds when our own reader loads it.
void TestMasterSamples::prepare()
{
    QFETCH(QStringList, options);
    QFETCH(QString, marker);
    QFETCH(QString, mode);
    QFETCH(QString, selected);
    QFETCH(bool, inputOpen);
    QFETCH(bool, personalised);
    QTemporaryDir dir;
    const QString ini = WriteSettings(dir.path(), kDisc);
    const QString out = dir.filePath(QStringLiteral("Quote.xls"));
    const Run r = RunTool(FormTool(), QStringList{QStringLiteral("prepare"), kForms + QStringLiteral("/Sales Closers (02)/Quotation.xls"),
                                                  out, QStringLiteral("--settings"), ini} + options);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const auto lines = Lines(r.out);
    QCOMPARE(lines.value(QStringLiteral("marker")), marker);
    QCOMPARE(lines.value(QStringLiteral("mode")), mode);
    QCOMPARE(lines.value(QStringLiteral("selected")), selected);
    if (!marker.isEmpty()) {
        QCOMPARE(lines.value(QStringLiteral("print area")), QStringLiteral("A1:E28"));
        QCOMPARE(lines.value(QStringLiteral("SalesTaxAmtCell")), QStringLiteral("E25"));
    }

    wb::Workbook book;
    QVERIFY(biff::readWorkbookFile(out, book).ok);
    // The arguments are sheet, row and column from zero, so (0, 0, 6) is G1 and (0, 5, 1) below is
    // B6.
    QCOMPARE(book.shownText(0, 0, 6), marker);          // G1, outside the print area
    QCOMPARE(book.format(0, 5, 1).locked, !inputOpen);   // B6
    QCOMPARE(book.format(0, 0, 1).locked, inputOpen);    // B1, open in Customize Mode
    if (!marker.isEmpty())
        QVERIFY(book.sheet(0).protection.enabled);
    if (personalised) {
        QCOMPARE(book.shownText(0, 0, 0), QStringLiteral("Fairmarch Supplies"));
        const wb::Font &f = book.format(0, 0, 0).font;
        QCOMPARE(f.name, QStringLiteral("Times New Roman"));
        // A twip is a twentieth of a point: 16 * 20 = 320, and the 10.5 points of the second line
        // give 210.
        QCOMPARE(f.heightTwips, 320);
        // The font holds an index into the workbook's palette, so the colour is looked up before
        // it is compared with FontColor1.
        QCOMPARE(book.palette().color(f.color), wb::ColorRef(255));
        QCOMPARE(book.format(0, 1, 0).font.heightTwips, 210);
        // D25, left of the amount cell E25. The percentage in the settings is stored as a
        // fraction: 7.25 / 100 = 0.0725.
        QCOMPARE(book.value(0, 24, 3).toNumber(), 0.0725);
        QVERIFY(book.sheet(0).print.fitToPage); // from the source drive: one page
    } else {
        QCOMPARE(book.shownText(0, 0, 0), QStringLiteral("ABC Company"));
    }
}

// Three spellings of one place: whichever is used, the file would end up as cd/out.xls.
void TestMasterSamples::prepareRefusesTheSourceDrive_data()
{
    QTest::addColumn<QString>("target"); // relative to a temporary folder holding "cd" and "link"
    QTest::newRow("inside") << "cd/out.xls";
    QTest::newRow("through a link") << "link/out.xls";
    QTest::newRow("through ..") << "other/../cd/out.xls";
}

// Works on a copied master in a temporary "cd" folder named as CDDrive, so a failing tool can't
// write to the real disc folder.
void TestMasterSamples::prepareRefusesTheSourceDrive()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString cd = dir.filePath(QStringLiteral("cd"));
    QDir().mkpath(cd);
    // The folder must exist, or "other/../cd" would not resolve and the write could fail for the
    // wrong reason.
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    QFile::link(cd, dir.filePath(QStringLiteral("link")));
    QFile::copy(kForms + QStringLiteral("/Sales Closers (02)/Quotation.xls"), cd + QStringLiteral("/Quotation.xls"));
    const QString ini = WriteSettings(dir.path(), cd);
    const QString out = dir.path() + u'/' + target;
    const Run r = RunTool(FormTool(), {QStringLiteral("prepare"), cd + QStringLiteral("/Quotation.xls"), out,
                                       QStringLiteral("--settings"), ini});
    QVERIFY(r.code != 0);
    QVERIFY(r.err.contains(QLatin1String("source drive")));
    QVERIFY(!QFile::exists(cd + QStringLiteral("/out.xls")));
    // Beside the source drive, whose name only begins the same, is not on it.
    const Run ok = RunTool(FormTool(), {QStringLiteral("prepare"), cd + QStringLiteral("/Quotation.xls"),
                                        dir.filePath(QStringLiteral("cd2.xls")), QStringLiteral("--settings"), ini});
    QCOMPARE(ok.code, 0);
}

// Plain text under an .xls name must end in a load error and leave no output behind.
void TestMasterSamples::prepareRefusesBadInput()
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.xls"));
    QFile f(bad);
    f.open(QIODevice::WriteOnly);
    f.write("not a workbook at all");
    // Closed explicitly, because buffered text might otherwise not be on disk when the tool opens
    // the file.
    f.close();
    const Run r = RunTool(FormTool(), {QStringLiteral("prepare"), bad, dir.filePath(QStringLiteral("out.xls"))});
    QVERIFY(r.code != 0);
    QVERIFY(r.err.contains(QLatin1String("Unable to load ")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.xls"))));
}

QTEST_GUILESS_MAIN(TestMasterSamples)
#include "tst_mastersamples.moc"
