// The page painter: pagination, fit to pages, titles, header and footer, and formtool pdf,
// read back with pdfinfo and pdftotext.

#include "controls/sheet/SS.h"
#include "controls/sheet/SheetPrint.h"
#include "SheetFixtures.h"

#include "formats/biff/Biff.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorix::wb;

namespace {

// A sheet of rows x cols numbers.
void grid(Workbook &b, int rows, int cols)
{
    // Starting from an empty workbook lets one test call this twice without cells of the larger
    // grid remaining. The value r * 100 + c tells where a number came from: 4502 is row index 45,
    // column index 2.
    b.reset();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            b.setNumber(0, r, c, r * 100 + c);
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits a minute at most. The exit code isn't looked at, and a program that can't start yields
    // an empty string, which the callers' checks then reject.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &path)
{
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // -1 matches no expected page count, so a missing or unreadable PDF fails the comparison.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// In twips, 1440 to the inch: 8.5 by 11 inches, upright.
const QSizeF kLetter(12240, 15840);

} // namespace

// Checks printing at two levels. SheetPrinter is asked directly how it splits a sheet into pages
// and expands header text, and whole PDFs made by SS or the formtool program are read back with
// the poppler tools. Tests that need those tools skip themselves when the tool they look for is
// not installed.
class TestSheetPrint : public QObject
{
    Q_OBJECT

private slots:
    void pagination_data();
    void pagination();
    void titlesAndOrder();
    void headerSections_data();
    void headerSections();
    void emptyPrintArea();
    void pdfThroughFormtool();
    void showcaseOnPaper();
};

void TestSheetPrint::pagination_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<int>("wide");
    QTest::addColumn<int>("tall");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<int>("pages");
    // 100 rows of 255 twips: 50 fit 9 inches; 20 columns of 915 twips: 11 fit 7 inches.
    QTest::newRow("100 %") << 100 << 20 << false << 1 << 1 << false << 2 * 2;
    QTest::newRow("fit 1 x 1") << 100 << 20 << true << 1 << 1 << false << 1;
    // A tall value of 0 sets no limit on the height. Fitting 18300 twips of columns into 10080
    // scales to about 0.55; the 300 rows then take about 42000 twips, which is four pages.
    QTest::newRow("fit 1 wide") << 300 << 20 << true << 1 << 0 << false << 4;
    // Rows need the stronger reduction here (76500 twips into 2 * 12960, about 0.34) than columns
    // (36600 into 2 * 10080, about 0.55), and the one scale must satisfy both.
    QTest::newRow("fit 2 x 2") << 300 << 40 << true << 2 << 2 << false << 4;
    QTest::newRow("one cell") << 1 << 1 << false << 1 << 1 << false << 1;
    // 12 columns are 10980 twips, too wide for the 10080 of an upright page; they fit on one page
    // only because the paper is turned.
    QTest::newRow("landscape") << 30 << 12 << false << 1 << 1 << true << 1;
}

void TestSheetPrint::pagination()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(bool, fit);
    QFETCH(int, wide);
    QFETCH(int, tall);
    QFETCH(bool, landscape);
    QFETCH(int, pages);
    Workbook b;
    grid(b, rows, cols);
    PrintSettings &ps = b.sheet(0).print;
    ps.fitToPage = fit;
    ps.fitWide = wide;
    ps.fitTall = tall;
    ps.landscape = landscape;
    sheet::SheetPrinter p(b, 0);
    // The caller hands over paper that is already turned, so the size and the landscape setting
    // have to agree.
    QVERIFY(p.layout(landscape ? kLetter.transposed() : kLetter));
    QCOMPARE(p.pageCount(), pages);
    // The pages cover the area exactly once.
    qint64 cells = 0;
    // Adds up the cells of all pages; a dropped or repeated row or column would shift the total
    // away from rows * cols.
    for (int i = 0; i < p.pageCount(); ++i)
        cells += qint64(p.pageRange(i).rowCount()) * p.pageRange(i).colCount();
    QCOMPARE(cells, qint64(rows) * cols);
}

void TestSheetPrint::titlesAndOrder()
{
    Workbook b;
    grid(b, 120, 4);
    Sheet &sh = b.sheet(0);
    // Counted from 0 with both ends included: A1:D120. The title rows below are rows 1 and 2.
    sh.printArea = Range(0, 0, 119, 3);
    sh.printTitleRows = Range::rows(0, 1);
    sheet::SheetPrinter p(b, 0);
    QVERIFY(p.layout(kLetter));
    // The two title rows take room on every page after the first.
    QCOMPARE(p.pageCount(), 3);
    QCOMPARE(p.pageRange(0).r1, 0);
    QCOMPARE(p.pageRange(1).r1, p.pageRange(0).r2 + 1);
    // 50 rows fit a page and the repeated titles use two of them, leaving 48. The pages hold 50,
    // 48 and 22 rows.
    QCOMPARE(p.pageRange(1).rowCount(), 48);
    // Down, then across.
    grid(b, 100, 20);
    // Pages 0 and 1 run down columns A to K, and only then do pages 2 and 3 take L to T.
    sheet::SheetPrinter q(b, 0);
    QVERIFY(q.layout(kLetter));
    QCOMPARE(q.pageRange(0).c1, 0);
    QCOMPARE(q.pageRange(1).c1, 0);
    QVERIFY(q.pageRange(1).r1 > 0);
    QVERIFY(q.pageRange(q.pageCount() - 1).c1 > 0);
}

void TestSheetPrint::headerSections_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("centre by default") << "&A" << QStringList{"", "Sheet1", ""};
    // &L, &C and &R switch the section; &P, &N and &F stand for page, page count and file name.
    // Text before any switch goes to the centre, as the other rows show.
    QTest::newRow("three sections") << "&LLeft&CPage &P of &N&R&F"
                                    << QStringList{"Left", "Page 2 of 5", "form.xls"};
    QTest::newRow("ampersand") << "A && B" << QStringList{"", "A & B", ""};
    QTest::newRow("trailing &") << "x&" << QStringList{"", "x&", ""};
}

void TestSheetPrint::headerSections()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sections);
    // Page 2 of 5. Only the last part of the path appears in the result.
    QCOMPARE(sheet::SheetPrinter::headerSections(text, 2, 5, QStringLiteral("/some/form.xls"),
                                                 QStringLiteral("Sheet1")),
             sections);
}

void TestSheetPrint::emptyPrintArea()
{
    QTemporaryDir dir;
    sheet::SS ss;
    QStringList told;
    // Collects the messages in a list so the test can count them.
    ss.messageHandler = [&](const QString &m) { told << m; };
    const QString out = dir.filePath(QStringLiteral("empty.pdf"));
    QCOMPARE(ss.PrintToPdf(out), sheet::kErrEmptyPrint);
    QVERIFY(ss.LastError().contains(QLatin1String("nothing to print")));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(ss.PrintPageCount(nullptr), 0);
    QCOMPARE(ss.FilePrint(false), sheet::kErrEmptyPrint);
    // Three calls found nothing to print, yet the user is told just once.
    QCOMPARE(told.size(), 1);
}

void TestSheetPrint::pdfThroughFormtool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    QTemporaryDir dir;
    Workbook b;
    grid(b, 100, 20);
    // Replaces the number in A1 with text that can be searched for in the PDF.
    b.setText(0, 0, 0, QStringLiteral("Quarterly figures"));
    b.sheet(0).print.footer = QStringLiteral("&CPage &P of &N");
    const QString xls = dir.filePath(QStringLiteral("grid.xls"));
    QVERIFY(quorix::biff::writeWorkbookFile(b, xls).ok);
    const QString tool = QStringLiteral(QUORIX_BIN_DIR "/formtool");
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    QCOMPARE(QProcess::execute(tool, {QStringLiteral("pdf"), xls, pdf}), 0);
    QCOMPARE(pdfPages(pdf), 4);
    // Limits the text to page 1; the final "-" sends it to standard output, where run() picks it
    // up.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                           QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    QVERIFY2(text.contains(QLatin1String("Quarterly figures")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("Page 1 of 4")));
    QVERIFY(text.contains(QLatin1String("4502"))); // row 46, column C
    // Fit to one page: one page.
    b.sheet(0).print.fitToPage = true;
    QVERIFY(quorix::biff::writeWorkbookFile(b, xls).ok);
    QCOMPARE(QProcess::execute(tool, {QStringLiteral("pdf"), xls, pdf}), 0);
    QCOMPARE(pdfPages(pdf), 1);
    // A file that is no workbook: a message, no PDF.
    QFile junk(dir.filePath(QStringLiteral("junk.xls")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    // The PDF of the previous step must go first, or the last check would find that one.
    QFile::remove(pdf);
    QVERIFY(QProcess::execute(tool, {QStringLiteral("pdf"), junk.fileName(), pdf}) != 0);
    QVERIFY(!QFile::exists(pdf));
}

void TestSheetPrint::showcaseOnPaper()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    sheet::SS ss;
    sheetfix::showcase(ss.workbook());
    ss.workbook().sheet(0).print.gridlines = true;
    ss.workbook().sheet(0).print.headings = true;
    const QString pdf = dir.filePath(QStringLiteral("showcase.pdf"));
    QCOMPARE(ss.PrintToPdf(pdf), 0);
    // Set SHEET_SHOT to a path without extension to keep the PDF for viewing. QFile::copy doesn't
    // replace an existing file, so an older copy stays as it is.
    if (!qEnvironmentVariableIsEmpty("SHEET_SHOT"))
        QFile::copy(pdf, qEnvironmentVariable("SHEET_SHOT") + QStringLiteral(".pdf"));
    QCOMPARE(pdfPages(pdf), 1);
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // These are the texts as displayed, with number formats applied. Passing s as the message
    // names the one that is absent.
    for (const char *s : {"A long heading that overflows to the right", "Centred across", "1,234.50", "-42.00", "1192.5"})
        QVERIFY2(text.contains(QLatin1String(s)), s);
}

QTEST_MAIN(TestSheetPrint)
#include "tst_sheetprint.moc"
