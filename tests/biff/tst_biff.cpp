/*
 * Tests the Excel 5/95 reader and writer from inside and from outside. The fixtures are written to
 * a temporary folder once, and the tests then compare models, patch or damage raw streams, and run
 * formtool, xlrd, LibreOffice and Gnumeric on the files. Two models are compared by turning both
 * into text with describe, so a field left out there is not checked by the round trips. Tests that
 * need xlrd, LibreOffice or Gnumeric skip themselves, or skip that part, when the program is not
 * installed.
 */
#include "Fixtures.h"
#include "support/Soffice.h"

#include "formats/biff/Biff.h"
#include "formats/biff/Compound.h"
#include "formats/biff/Records.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorix;
using namespace quorix::wb;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so callers check
// for content where the difference matters.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as failure: the result is true only if write accepted the full length.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Everything the model holds for a workbook, as text, to compare two readings.
QString describe(const Workbook &b)
{
    // Each fact gets its own line, so that a comparison line by line points at the one setting
    // that differs. Anything added to the model has to be added here before the round trips will
    // notice its loss.
    QStringList out;
    out << QString("sheets %1 active %2 protected %3 %4 %5").arg(b.sheetCount()).arg(b.activeSheet)
               .arg(b.protectStructure).arg(b.protectWindows).arg(b.passwordHash);
    // A name without a plain range is recorded only as "expr", so the content of such an
    // expression is not compared.
    for (const DefinedName &n : b.names())
        out << QString("name %1 %2 %3 %4").arg(n.name).arg(n.scopeSheet).arg(n.sheet)
                   .arg(n.range ? rangeAddress(*n.range) : QString("expr"));
    for (int i = 0; i < Palette::kSize; ++i)
        out << QString("palette %1").arg(b.palette().entries()[i], 6, 16);
    for (int s = 0; s < b.sheetCount(); ++s) {
        const Sheet &sh = b.sheet(s);
        const PrintSettings &p = sh.print;
        // arg fills the lowest numbered marker still present, not the next one in the text. The
        // hidden flag comes last, when only %7 is left, and so lands right after the sheet name.
        out << QString("sheet %1 hidden %7 prot %2 area %3 rows %4 cols %5").arg(sh.name()).arg(sh.protection.enabled)
                   .arg(sh.printArea ? rangeAddress(*sh.printArea) : "-")
                   .arg(sh.printTitleRows ? rangeAddress(*sh.printTitleRows) : "-")
                   .arg(sh.printTitleCols ? rangeAddress(*sh.printTitleCols) : "-").arg(sh.hidden);
        out << QString("print %1 %2 %3 %4 %5 %6 %7 %8 %9").arg(p.fitToPage).arg(p.fitWide).arg(p.fitTall)
                   .arg(p.hCenter).arg(p.vCenter).arg(p.landscape).arg(p.noColor).arg(p.gridlines).arg(p.headings);
        out << QString("margins %1 %2 %3 %4 [%5] [%6]").arg(p.leftMargin).arg(p.rightMargin).arg(p.topMargin)
                   .arg(p.bottomMargin).arg(p.header, p.footer);
        out << QString("view %1 %2 %3 %4 frozen %5 %6").arg(sh.view.zoom).arg(sh.view.gridlines).arg(sh.view.headings)
                   .arg(cellAddress(sh.view.activeCell)).arg(sh.view.frozenRows).arg(sh.view.frozenCols);
        for (auto it = sh.colWidths().cbegin(); it != sh.colWidths().cend(); ++it)
            out << QString("width %1 %2").arg(it.key()).arg(it.value());
        for (auto it = sh.rowHeights().cbegin(); it != sh.rowHeights().cend(); ++it)
            out << QString("height %1 %2").arg(it.key()).arg(it.value());
        // Array formulas are rendered back from their parsed expression, so equal text means the
        // expression survived and not just its results.
        for (const ArrayFormula &a : sh.arrayFormulas)
            out << QString("array %1 =%2").arg(rangeAddress(a.range), quorix::formula::formulaToText(a.expr));
        for (const DrawingObject &o : sh.objects) {
            QStringList pts;
            for (const auto &[x, y] : o.points)
                pts << QString("%1/%2").arg(x).arg(y);
            out << QString("object %1 %2,%3,%4,%5 %6,%7,%8,%9 line %10 %11 %12 %13 fill %14 %15 %16 %17 dir %18 [%19]")
                       .arg(int(o.type)).arg(o.col1).arg(o.dx1).arg(o.row1).arg(o.dy1).arg(o.col2).arg(o.dx2)
                       .arg(o.row2).arg(o.dy2).arg(o.lineColor).arg(o.lineStyle).arg(o.lineWeight).arg(o.lineAuto)
                       .arg(o.fillFg).arg(o.fillBg).arg(o.fillPattern).arg(o.fillAuto).arg(o.lineDirection)
                       .arg(pts.join(' '));
        }
        // Spells a format out instead of giving its index, because two workbooks may number the
        // same formats differently and still be equal.
        auto fmt = [&](int index) {
            const CellFormat &f = b.formats().at(index);
            return QString("%1|%2 %3 %4%5%6 u%7 c%8|h%9 v%10 w%11 o%12|b%13%14%15%16|p%17 %18 %19|l%20 h%21")
                .arg(f.numberFormat, f.font.name).arg(f.font.heightTwips).arg(f.font.bold).arg(f.font.italic)
                .arg(f.font.strikeout).arg(f.font.underline).arg(f.font.color)
                .arg(int(f.alignment.horizontal)).arg(int(f.alignment.vertical)).arg(f.alignment.wrap)
                .arg(f.alignment.orientation).arg(f.borders.left.style).arg(f.borders.right.style)
                .arg(f.borders.top.style).arg(f.borders.bottom.style).arg(f.pattern.pattern)
                .arg(f.pattern.fg).arg(f.pattern.bg).arg(f.locked).arg(f.hidden);
        };
        for (auto it = sh.colFormats().cbegin(); it != sh.colFormats().cend(); ++it)
            out << QString("colfmt %1 %2").arg(it.key()).arg(fmt(it.value()));
        for (auto it = sh.rowFormats().cbegin(); it != sh.rowFormats().cend(); ++it)
            out << QString("rowfmt %1 %2").arg(it.key()).arg(fmt(it.value()));
        // Cells are stored under one combined key, split here into row and column. Each line holds
        // the formula text, the shown text and the full format, so a wrong number format shows up
        // twice.
        for (const auto &[k, c] : sh.cells()) {
            const int r = Sheet::keyRow(k), col = Sheet::keyCol(k);
            out << QString("%1 [%2] [%3] %4").arg(cellAddress(r, col), b.formulaText(s, r, col),
                                                 b.shownText(s, r, col), fmt(c.format));
        }
    }
    return out.join('\n');
}

// Looks along the executable search path and does not run the program.
bool have(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Runs a program to its end and returns its standard output as UTF-8. A crash is reported as exit
// code -1, so a test that expects 0 fails on it too. Either output pointer may be null.
QString runTool(const QString &program, const QStringList &args, int *exitCode = nullptr, QString *err = nullptr,
                int timeoutMs = 240000)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// QUORIX_BIN_DIR is a string literal supplied by the build, joined with the name at compile time;
// the tests therefore run the tool from the build folder, not an installed one.
QString formtool()
{
    return QStringLiteral(QUORIX_BIN_DIR "/formtool");
}

// One xlrd run over many files: file name -> JSON object.
QMap<QString, QJsonObject> xlrdDump(const QStringList &files)
{
    // The script is expected to print one JSON object per line. A file it printed nothing for has
    // no entry, so looking it up gives an empty object; callers must check for that before they
    // trust a comparison of two lookups.
    QMap<QString, QJsonObject> out;
    const QString script = QStringLiteral(QUORIX_SOURCE_DIR "/tests/biff/xlrd_dump.py");
    const QString text = runTool("/usr/bin/python3", QStringList{script} + files);
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        out.insert(o.value("file").toString(), o);
    }
    return out;
}

// Asks the same interpreter that xlrdDump uses, since another Python on the machine might have
// different modules installed.
bool haveXlrd()
{
    int code = -1;
    runTool("/usr/bin/python3", {"-c", "import xlrd"}, &code);
    return code == 0;
}

// One LibreOffice run converting many files to flat ODF; file base name -> the body.
QMap<QString, QString> libreOfficeBodies(const QStringList &files, const QString &outDir, soffice::Result *run)
{
    *run = soffice::convert(files, "fods", outDir, 600000);
    QMap<QString, QString> out;
    // Keyed by the name without folder and last suffix, so inputs of one run need distinct base
    // names.
    for (const QString &f : files) {
        const QString base = QFileInfo(f).completeBaseName();
        QString text = QString::fromUtf8(readAll(soffice::outputPath(f, "fods", outDir)));
        const qsizetype a = text.indexOf("<office:body>"), e = text.indexOf("</office:body>");
        // Keeps only the document body, because the parts around it, such as metadata, may differ
        // between two conversions of equal sheets. A missing or incomplete output gives an empty
        // string, which callers test for.
        out.insert(base, a >= 0 && e > a ? text.mid(a, e - a) : QString());
    }
    return out;
}

// Works on its own copy. The file name is the one entry that must differ between an original and
// its converted twin.
QJsonObject withoutFile(QJsonObject o)
{
    o.remove("file");
    return o;
}

// Any missing step on the way gives an empty array rather than a failure.
QJsonArray cellsOf(const QJsonObject &dump, int sheet)
{
    return dump.value("sheets").toArray().at(sheet).toObject().value("cells").toArray();
}

// Each cell is an array of row, column, xlrd cell type, value and format object, at positions 0 to
// 4. A cell that is not in the dump gives an empty array, whose elements read as undefined.
QJsonArray cellAt(const QJsonObject &dump, int sheet, int row, int col)
{
    for (const QJsonValue &v : cellsOf(dump, sheet)) {
        const QJsonArray c = v.toArray();
        if (c.at(0).toInt() == row && c.at(1).toInt() == col)
            return c;
    }
    return {};
}

} // namespace

// Qt Test calls the private slots in the order declared, initTestCase first, and feeds a slot from
// the one of the same name ending in _data. The later tests rely on the fixture files made at the
// start, and read them without changing them.
class TestBiff : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTripInMemory();
    void streamLayout();
    void streamNames_data();
    void streamNames();
    void limitsRefusedWithMessage_data();
    void limitsRefusedWithMessage();
    void atomicSave();
    void readerVariants();
    void valuesOnlyRead();
    void damagedFilesRefused();
    void formtoolCommands();
    void xlrdReadsOurFiles();
    void libreOfficeReadsOurFiles();
    void gnumericReadsAndWrites();
    void gnumericPrintArea();
    void roundTripThroughFormtool();

private:
    // Removed with its content when the test object is destroyed. Other tests put their own files
    // here too, so names must not clash with the fixtures.
    QTemporaryDir m_dir;
    // Same order as formFixtures(), so entry 0 is the invoice.
    QStringList m_fixtureFiles;
};

// Qt Test runs no other test when this one fails, so the rest can count on the fixture files being
// there.
void TestBiff::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const Fixture &f : formFixtures()) {
        Workbook b;
        f.build(b);
        const QString path = m_dir.filePath(f.name + ".xls");
        const biff::WriteResult wr = biff::writeWorkbookFile(b, path);
        QVERIFY2(wr.ok, qPrintable(wr.error));
        m_fixtureFiles << path;
    }
}

// Writes each fixture to bytes and reads it into a fresh workbook, without touching the disk.
// Warnings count as failures here, since our own output should give the reader nothing to complain
// about.
void TestBiff::roundTripInMemory()
{
    for (const Fixture &f : formFixtures()) {
        Workbook a;
        f.build(a);
        QByteArray bytes;
        const biff::WriteResult wr = biff::writeWorkbook(a, &bytes);
        QVERIFY2(wr.ok, qPrintable(wr.error));
        Workbook b;
        const biff::ReadResult rr = biff::readWorkbook(bytes, b);
        QVERIFY2(rr.ok, qPrintable(rr.error));
        QCOMPARE(rr.typeCode, 4);
        QVERIFY2(rr.warnings.isEmpty(), qPrintable(rr.warnings.join('\n')));
        const QStringList da = describe(a).split('\n'), db = describe(b).split('\n');
        // Goes up to the shorter length first and compares the sizes afterwards, so a missing line
        // is reported as the first line that differs instead of as two bare counts.
        for (int i = 0; i < std::min(da.size(), db.size()); ++i)
            QCOMPARE(db[i], da[i]);
        QCOMPARE(db.size(), da.size());
        // A second generation is byte for byte the first.
        QByteArray again;
        // Written from b, the workbook that was read, not from a. Anything the reader drops or
        // reorders would therefore change these bytes, even if describe does not mention it.
        QVERIFY(biff::writeWorkbook(b, &again).ok);
        QCOMPARE(again, bytes);
    }
}

// Checks the container and the first record directly, without our workbook reader, which could
// share a mistake with the writer.
void TestBiff::streamLayout()
{
    Workbook b;
    b.setText(0, 0, 0, "x");
    QByteArray file;
    QVERIFY(biff::writeWorkbook(b, &file).ok);
    QList<biff::CompoundStream> streams;
    QStringList names;
    QString err;
    // Asks for both stream names and must find only "Book", the one Excel 5/95 uses.
    QVERIFY(biff::readCompoundStreams(file, {"Book", "Workbook"}, &streams, &names, &err));
    QCOMPARE(names, QStringList{"Book"});
    QCOMPARE(streams.size(), 1);
    // Compound files keep streams shorter than 4096 bytes in a separate mini stream. Even a
    // workbook with a single cell must reach this size, so that its stream lies in ordinary
    // sectors.
    QVERIFY(streams[0].data.size() >= 4096);
    biff::Bytes bof(streams[0].data);
    // A record starts with a two byte type and a two byte length, so the body begins at offset 4:
    // first the BIFF version (0x0500), then the kind of substream (0x0005, the workbook globals).
    QCOMPARE(int(bof.u16(0)), 0x0809);
    QCOMPARE(int(bof.u16(4)), 0x0500);
    QCOMPARE(int(bof.u16(6)), 0x0005);
}

// Stream names are tried in several spellings of upper and lower case. What decides between
// reading and refusing is the version inside the stream: "Workbook" holding BIFF5 is read, while
// "Book" holding BIFF8 is refused.
void TestBiff::streamNames_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("error"); // empty: read
    QTest::newRow("Book") << "Book" << 0x0500 << "";
    QTest::newRow("BOOK") << "BOOK" << 0x0500 << "";
    QTest::newRow("Workbook BIFF5") << "Workbook" << 0x0500 << "";
    QTest::newRow("workbook BIFF5") << "workbook" << 0x0500 << "";
    QTest::newRow("Workbook BIFF8") << "Workbook" << 0x0600 << "Excel 97";
    QTest::newRow("Book BIFF8") << "Book" << 0x0600 << "Excel 97";
    QTest::newRow("other stream") << "Contents" << 0x0500 << "no \"Book\" stream";
}

// Takes a good stream, rewrites its version and wraps it under the name from the table, so that
// only these two things vary between the rows.
void TestBiff::streamNames()
{
    QFETCH(QString, stream);
    QFETCH(int, version);
    QFETCH(QString, error);
    Workbook b;
    b.setNumber(0, 0, 0, 42);
    QByteArray data;
    QVERIFY(biff::writeBiffStream(b, &data).ok);
    // Patch the version of every BOF.
    for (qsizetype i = 0; i + 6 <= data.size();) {
        biff::Bytes h(data);
        // The walk goes from header to header: four bytes of type and length, then the body. The
        // loop's limit of six bytes leaves room for the version field, which sits four bytes after
        // the start of a BOF.
        const int type = h.u16(i), len = h.u16(i + 2);
        if (type == 0x0809)
            qToLittleEndian<quint16>(quint16(version), reinterpret_cast<uchar *>(data.data() + i + 4));
        // An all-zero header is no record, so the walk ends there instead of stepping through
        // padding.
        if (type == 0 && len == 0)
            break;
        i += 4 + len;
    }
    QByteArray file;
    QString err;
    QVERIFY(biff::writeCompoundFile(stream, data, &file, &err));
    Workbook r;
    const biff::ReadResult rr = biff::readWorkbook(file, r);
    if (error.isEmpty()) {
        QVERIFY2(rr.ok, qPrintable(rr.error));
        QCOMPARE(r.value(0, 0, 0), Value::number(42));
    } else {
        // The table holds only a fragment of the message, so the rest of its wording can change
        // freely.
        QVERIFY(!rr.ok);
        QVERIFY2(rr.error.contains(error), qPrintable(rr.error));
    }
}

// The kind selects the offending content in the switch below; the message is the part of the error
// that names the limit or the character.
void TestBiff::limitsRefusedWithMessage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("long label") << 0 << "255 characters";
    QTest::newRow("not cp1252") << 1 << "U+4e2d";
    QTest::newRow("long sheet name") << 2 << "31 characters";
    QTest::newRow("sheet name not cp1252") << 3 << "U+0416";
    QTest::newRow("too many formats") << 4 << "at most 4000";
}

// Each case goes just one past a limit, or uses one character outside code page 1252, and must be
// refused with a message a user can act on.
void TestBiff::limitsRefusedWithMessage()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    Workbook b;
    switch (kind) {
    case 0: b.setText(0, 3, 2, QString(256, 'x')); break;
    case 1: b.setText(0, 3, 2, QString::fromUtf8("\u4e2d")); break;
    case 2: b.sheet(0).setName(QString(32, 'S')); break;
    case 3: b.sheet(0).setName(QString::fromUtf8("\u0416")); break;
    case 4:
        // Makes 4001 distinct formats from a count of zeros (i % 30 + 1) and a count of trailing
        // spaces (i / 30). For example i = 0 gives "0.0", and i = 31 gives "0.00" with one space.
        // No two values of i share both counts.
        for (int i = 0; i < 4001; ++i)
            b.setNumberFormat(0, Range(i, 0, i, 0), QString("0.%1").arg(QString(i % 30 + 1, '0')) + QString(i / 30, ' '));
        break;
    }
    // Filled beforehand to show that a refused write leaves the caller's buffer as it was, not
    // emptied or half written.
    QByteArray out("untouched");
    const biff::WriteResult wr = biff::writeWorkbook(b, &out);
    QVERIFY(!wr.ok);
    QVERIFY2(wr.error.contains(message), qPrintable(wr.error));
    QCOMPARE(out, QByteArray("untouched"));
    // Row 3, column 2 is C4: the message must tell the user which cell is too long.
    if (kind == 0)
        QVERIFY(wr.error.contains("C4"));
    // Made to fit (after the user was told), the same workbook saves, and the changes are
    // listed for that warning.
    if (kind <= 3) {
        const QStringList changes = biff::fitForExcel5(b);
        // Exactly one change, because each of these workbooks has a single fault. Too many formats
        // is left out, as this step is only tried on texts and names.
        QCOMPARE(changes.size(), 1);
        QVERIFY(biff::writeWorkbook(b, &out).ok);
        Workbook r;
        QVERIFY(biff::readWorkbook(out, r).ok);
        // Texts are cut to 255 characters, sheet names to 31, and a character outside the code
        // page becomes "?".
        if (kind == 0)
            QCOMPARE(r.value(0, 3, 2), Value::text(QString(255, 'x')));
        if (kind == 1)
            QCOMPARE(r.value(0, 3, 2), Value::text("?"));
        if (kind == 2)
            QCOMPARE(r.sheet(0).name(), QString(31, 'S'));
    }
}

// A failed save must leave the earlier file intact and clean up after itself. The tests compare
// the file's bytes, not just the result flag.
void TestBiff::atomicSave()
{
    const QString path = m_dir.filePath("atomic.xls");
    Workbook good;
    good.setText(0, 0, 0, "first");
    QVERIFY(biff::writeWorkbookFile(good, path).ok);
    const QByteArray before = readAll(path);
    QVERIFY(!before.isEmpty());
    // A workbook the format cannot hold: refused, the file stays byte for byte.
    Workbook bad;
    bad.setText(0, 0, 0, QString(300, 'y'));
    biff::WriteResult wr = biff::writeWorkbookFile(bad, path);
    QVERIFY(!wr.ok);
    QCOMPARE(readAll(path), before);
    // A folder in the way of the write.
    QVERIFY(QDir(m_dir.path()).mkpath("adir.xls"));
    // The target name is taken by a folder, so the write fails at the file system, although the
    // workbook itself is fine.
    wr = biff::writeWorkbookFile(good, m_dir.filePath("adir.xls"));
    QVERIFY(!wr.ok);
    QVERIFY(!wr.error.isEmpty());
    // A folder that does not exist.
    wr = biff::writeWorkbookFile(good, m_dir.filePath("missing/x.xls"));
    QVERIFY(!wr.ok);
    // Only the one file (and the folder made above) is left behind: no temporary files.
    QCOMPARE(QDir(m_dir.path()).entryList({"atomic*"}, QDir::Files | QDir::Hidden), QStringList{"atomic.xls"});
    // Another type code is refused.
    QVERIFY(!biff::writeWorkbookFile(good, path, 11).ok);
    // The refusal of the type code has to come before the existing file is touched.
    QCOMPARE(readAll(path), before);
}

// The same file is read twice, once in full and once with formulas off, and the two are compared
// cell by cell.
void TestBiff::valuesOnlyRead()
{
    // Read for values alone, formula cells are the results the file holds, shown alike.
    Workbook b;
    // With A1 = 2 the results are 6.5, "x2" and TRUE: a number, a text and a boolean, which the
    // file stores in different ways.
    b.setNumber(0, 0, 0, 2);
    QVERIFY(b.setFormula(0, 0, 1, "A1*3.25"));
    QVERIFY(b.setFormula(0, 0, 2, "\"x\"&A1"));
    QVERIFY(b.setFormula(0, 0, 3, "A1>1"));
    b.setNumberFormat(0, Range(0, 1, 0, 1), "0.00");
    const QString path = m_dir.filePath("values.xls");
    QVERIFY(biff::writeWorkbookFile(b, path).ok);
    Workbook full, values;
    QVERIFY(biff::readWorkbookFile(path, full).ok);
    biff::ReadOptions options;
    options.formulas = false;
    QVERIFY(biff::readWorkbookFile(path, values, options).ok);
    for (int c = 1; c <= 3; ++c) {
        // Checks both directions: the full read keeps the formula, the other read holds a plain
        // value, and both show the same text.
        QVERIFY(full.cell(0, 0, c)->isFormula());
        QVERIFY(!values.cell(0, 0, c)->isFormula());
        QCOMPARE(values.value(0, 0, c), full.value(0, 0, c));
        QCOMPARE(values.shownText(0, 0, c), full.shownText(0, 0, c));
    }
    QCOMPARE(values.shownText(0, 0, 1), QString("6.50"));
    QCOMPARE(values.value(0, 0, 2), Value::text("x2"));
}

// Replaces the single cell record of a minimal stream with hand-made records, then reads the
// result. In the records below, 15 is the index of the cell format, and rows and columns count
// from 0.
void TestBiff::readerVariants()
{
    // Records other writers use that ours does not: RK, MULRK, MULBLANK, RSTRING, shared
    // formulas, FORMAT records for built-ins, CONTINUE, and cell formats inheriting from their
    // style. Built here by patching our own stream.
    Workbook b;
    b.setNumber(0, 0, 0, 1);
    QByteArray stream;
    QVERIFY(biff::writeBiffStream(b, &stream).ok);
    // Find the sheet's first cell record (NUMBER) and put our own records in its place.
    qsizetype at = -1;
    for (qsizetype i = 0; i + 4 <= stream.size();) {
        biff::Bytes h(stream);
        const int type = h.u16(i), len = h.u16(i + 2);
        // 0x0203 is NUMBER, the record our writer makes for A1. Its position lies inside the sheet
        // part of the stream, where cell records belong.
        if (type == 0x0203) {
            at = i;
            break;
        }
        i += 4 + len;
    }
    QVERIFY(at > 0);
    // Puts the type and the length in front of a body; the length is taken from the body, so the
    // two cannot disagree.
    auto rec = [](int type, const QByteArray &body) {
        biff::Out o;
        o.u16(unsigned(type)).u16(unsigned(body.size())).bytes(body);
        return o.data;
    };
    biff::Out rk;
    // An RK number keeps its value in the upper 30 bits and two flags below: 0x02 for an integer,
    // 0x01 for division by 100. So 123 is stored as 123 * 4 + 2 = 494.
    rk.u16(0).u16(0).u16(15).u32((123u << 2) | 0x02); // integer RK 123
    biff::Out rk100;
    rk100.u16(0).u16(1).u16(15).u32((12345u << 2) | 0x03); // 123.45 as integer/100
    biff::Out mulrk;
    // Row 1, first column 0, then pairs of format and RK value, and the last column at the end.
    // The reader has to derive the number of pairs from the record length.
    mulrk.u16(1).u16(0).u16(15).u32((7u << 2) | 0x02).u16(15).u32((8u << 2) | 0x02).u16(1);
    biff::Out mulblank;
    // The same layout without values: three formats for A3:C3, then the last column, 2.
    mulblank.u16(2).u16(0).u16(15).u16(15).u16(15).u16(2);
    biff::Out rstring;
    // A text with formatting runs after its characters: one run, beginning at character 0 with
    // font 0. The reader must skip it without taking it into the text.
    rstring.u16(3).u16(0).u16(15).u16(5).bytes("Hello").u8(1).u8(0).u8(0);
    // Shared formula B5:B6 = A5*2 written with tRefN (row offset 0, column offset -1).
    biff::Out f1, f2, shr;
    for (int r : {4, 5}) {
        biff::Out &f = r == 4 ? f1 : f2;
        // Both cells hold only a five byte expression, token 0x01 with row 4 and column 1, which
        // refers to the formula shared from B5. The stored result is 0, so a correct value can
        // only come from a recalculation.
        f.u16(unsigned(r)).u16(1).u16(15).f64(0).u16(0).u32(0).u16(5).u8(0x01).u16(4).u16(1);
    }
    QByteArray body;
    body.append(char(0x2C)).append(QByteArray::fromHex("00c0ff")); // tRefN: rel row 0, rel col -1
    body.append(char(0x1E)).append(QByteArray::fromHex("0200"));   // tInt 2
    body.append(char(0x05));                                       // tMul
    // The shared range is rows 4 to 5 in column 1, followed by the length of the expression, here
    // 4 + 3 + 1 = 8 bytes. The relative reference makes it A5*2 in B5 and A6*2 in B6.
    shr.u16(4).u16(5).u8(1).u8(1).u16(0).u16(unsigned(body.size())).bytes(body);
    biff::Out a5, a6;
    a5.u16(4).u16(0).u16(15).f64(10);
    a6.u16(5).u16(0).u16(15).f64(20);
    // A label split by CONTINUE.
    QByteArray label = biff::Out().u16(6).u16(0).u16(15).u16(10).bytes("abcde").data;
    // Read before the removal, which needs the old body length plus the four header bytes.
    const int oldLen = biff::Bytes(stream).u16(at + 2);
    stream.remove(at, 4 + oldLen); // A1's NUMBER: the RK below takes its place
    // The order matters in two places: the shared formula record follows the first formula that
    // uses it, and CONTINUE comes straight after the label, which announces 10 characters but
    // holds only 5.
    QByteArray inject = rec(0x027E, rk.data) + rec(0x027E, rk100.data) + rec(0x00BD, mulrk.data)
        + rec(0x00BE, mulblank.data) + rec(0x00D6, rstring.data) + rec(0x0203, a5.data) + rec(0x0203, a6.data)
        + rec(0x0006, f1.data) + rec(0x04BC, shr.data) + rec(0x0006, f2.data)
        + rec(0x0204, label) + rec(0x003C, "fghij");
    // Goes in exactly where the old record was, so the records before and after it stay whole.
    stream.insert(at, inject);
    // Patch the sheet offset in BOUNDSHEET is unchanged (the sheet begins before `at`).
    QByteArray file;
    QString err;
    QVERIFY(biff::writeCompoundFile("Book", stream, &file, &err));
    Workbook r;
    const biff::ReadResult rr = biff::readWorkbook(file, r);
    QVERIFY2(rr.ok, qPrintable(rr.error));
    QCOMPARE(r.value(0, 0, 0), Value::number(123));
    QCOMPARE(r.value(0, 0, 1), Value::number(123.45));
    QCOMPARE(r.value(0, 1, 0), Value::number(7));
    QCOMPARE(r.value(0, 1, 1), Value::number(8));
    QVERIFY(r.cell(0, 2, 1) && r.cell(0, 2, 1)->isBlank());
    QCOMPARE(r.value(0, 3, 0), Value::text("Hello"));
    QCOMPARE(r.formulaText(0, 4, 1), QString("=A5*2"));
    QCOMPARE(r.formulaText(0, 5, 1), QString("=A6*2"));
    QCOMPARE(r.value(0, 6, 0), Value::text("abcdefghij"));
    // The file holds 0 for both formulas. After recalculation B6 is 20 * 2 = 40, which shows that
    // the shared expression was shifted to its own row.
    r.recalc();
    QCOMPARE(r.value(0, 5, 1), Value::number(40));
}

void TestBiff::damagedFilesRefused()
{
    // The committed corpus: each file is refused with a message.
    const QDir dir(QStringLiteral(QUORIX_TEST_DATA "/biff/damaged"));
    const QStringList files = dir.entryList(QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        Workbook b;
        const biff::ReadResult rr = biff::readWorkbookFile(dir.filePath(name), b);
        QVERIFY2(!rr.ok, qPrintable(name));
        QVERIFY2(!rr.error.isEmpty(), qPrintable(name));
        // After a refusal the workbook must still have the one sheet it was created with, not the
        // remains of a partial read.
        QCOMPARE(b.sheetCount(), 1);
    }
    // Every cut of a good stream (wrapped in a sound compound file) is read or refused, never
    // more; random damage to a good file likewise.
    Workbook src;
    formFixtures()[0].build(src);
    QByteArray stream;
    QVERIFY(biff::writeBiffStream(src, &stream).ok);
    // Counts the refused cuts, so the test cannot pass with a reader that accepts everything.
    int refused = 0;
    // Begins with an empty stream. Steps of 97 bytes make the cuts fall at varying places, in
    // headers as well as in the middle of bodies.
    for (qsizetype len = 0; len < stream.size(); len += 97) {
        QByteArray file;
        QString err;
        QVERIFY(biff::writeCompoundFile("Book", stream.left(len), &file, &err));
        Workbook b;
        const biff::ReadResult rr = biff::readWorkbook(file, b);
        if (!rr.ok) {
            ++refused;
            QVERIFY(!rr.error.isEmpty());
        }
    }
    QVERIFY(refused > 0);
    QByteArray good;
    QVERIFY(biff::writeWorkbook(src, &good).ok);
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int i = 0; i < 300; ++i) {
        QByteArray bad = good;
        // One to eight bytes are overwritten. A byte may get its old value again or lie in an
        // unused place, which is why the check below also accepts a successful read.
        const int flips = 1 + int(rng.bounded(8));
        for (int k = 0; k < flips; ++k)
            bad[int(rng.bounded(int(bad.size())))] = char(rng.bounded(256));
        Workbook b;
        const biff::ReadResult rr = biff::readWorkbook(bad, b);
        QVERIFY(rr.ok || !rr.error.isEmpty());
    }
}

// Runs the command line tool as a separate process and checks its output, exit codes and error
// text against the invoice fixture.
void TestBiff::formtoolCommands()
{
    const QString invoice = m_fixtureFiles[0];
    int code = -1;
    QString err;
    const QString dump = runTool(formtool(), {"dump", invoice}, &code, &err);
    QCOMPARE(code, 0);
    QVERIFY(dump.contains("name \"Product\" scope=-1 sheet=\"Invoice\" area=J1"));
    QVERIFY(dump.contains("print area=A1:H40"));
    QVERIFY(dump.contains("fittopage=1 wide=1 tall=1"));
    QVERIFY(dump.contains("protection enabled=1"));
    QVERIFY(dump.contains("columns default=8 A=1536 B=7680"));
    // The shown text ends in a space because "_)" in the money format reserves the width of a
    // closing bracket, to line up with negative amounts.
    QVERIFY(dump.contains("cell E22 number value=124.99 formula=\"=SUM(E11:E20)\" shown=\"$124.99 \""));
    QVERIFY(dump.contains(QRegularExpression("cell J1 text value=\"ZENTAL\".*locked=1 hidden=1")));
    QVERIFY(dump.contains(QRegularExpression("cell A11 number value=2 .*locked=0 hidden=0")));
    QVERIFY(dump.contains(QRegularExpression("cell A1 text .*font=\"Times New Roman\" 14 bold color=")));
    const QString csv = runTool(formtool(), {"csv", invoice}, &code);
    QCOMPARE(code, 0);
    const QStringList lines = csv.split('\n');
    // Column J is the last one used, so each line has ten fields and nine commas, even where the
    // row ends earlier.
    QCOMPARE(lines.value(0), QString("ABC Company,,,,,INVOICE,,,,ZENTAL"));
    // Commas inside the text need no special care here, but its quotes are doubled and the field
    // is quoted. The amount is 1 * 99.99.
    QCOMPARE(lines.value(11), QString("1,\"Gadget \"\"deluxe\"\" with caf\u00e9 \u20ac\",,$99.99 ,$99.99 ,,,,,"));
    QCOMPARE(lines.value(22), QString(",,,Tax rate,6.00%,,,,,"));
    // Input that cannot be read: non-zero, one line on stderr.
    const QString damaged = QStringLiteral(QUORIX_TEST_DATA "/biff/damaged/not-compound.xls");
    for (const QStringList &args : {QStringList{"dump", damaged}, QStringList{"csv", m_dir.filePath("nope.xls")},
                                    QStringList{"convert", damaged, m_dir.filePath("out.xls")}}) {
        runTool(formtool(), args, &code, &err);
        QVERIFY(code != 0);
        // After trimming there must be no line break left, so the message is a single line.
        QCOMPARE(err.trimmed().count('\n'), 0);
        QVERIFY(err.startsWith("formtool: "));
    }
    // A conversion that fails on its input must not leave an output file behind.
    QVERIFY(!QFile::exists(m_dir.filePath("out.xls")));
}

// An independent reader looks at the files, so a mistake shared by our reader and writer would
// show here.
void TestBiff::xlrdReadsOurFiles()
{
    if (!haveXlrd())
        QSKIP("python3-xlrd is not installed");
    const auto dumps = xlrdDump(m_fixtureFiles);
    const QJsonObject inv = dumps.value("invoice.xls");
    QVERIFY2(!inv.contains("error"), qPrintable(inv.value("error").toString()));
    // xlrd names the version 50 or 70 for the Excel 5/95 family; both are accepted.
    QVERIFY(inv.value("biff").toInt() == 50 || inv.value("biff").toInt() == 70);
    const QJsonArray a1 = cellAt(inv, 0, 0, 0);
    QCOMPARE(a1.at(3).toString(), QString("ABC Company"));
    const QJsonObject a1x = a1.at(4).toObject();
    QCOMPARE(a1x.value("font").toObject().value("name").toString(), QString("Times New Roman"));
    QCOMPARE(a1x.value("font").toObject().value("height").toInt(), 280);
    QVERIFY(a1x.value("font").toObject().value("bold").toBool());
    const QJsonObject j1 = cellAt(inv, 0, 0, 9).at(4).toObject();
    QCOMPARE(j1.value("locked").toInt(), 1);
    QCOMPARE(j1.value("hidden").toInt(), 1);
    const QJsonObject a11 = cellAt(inv, 0, 10, 0).at(4).toObject();
    QCOMPARE(a11.value("locked").toInt(), 0);
    QCOMPARE(cellAt(inv, 0, 5, 1).at(4).toObject().value("format").toString(), QString("m/d/yy"));
    QCOMPARE(cellAt(inv, 0, 5, 1).at(2).toInt(), 3); // xlrd sees a date
    // xlrd does not calculate, so this is the result stored in the file, which proves that the
    // writer saves results together with formulas.
    QCOMPARE(cellAt(inv, 0, 21, 4).at(3).toDouble(), 124.99);
    QCOMPARE(cellAt(inv, 0, 21, 4).at(4).toObject().value("format").toString(), QString("$#,##0.00_);($#,##0.00)"));
    QCOMPARE(cellAt(inv, 0, 26, 1).at(2).toInt(), 4); // boolean
    QCOMPARE(cellAt(inv, 0, 27, 1).at(2).toInt(), 5); // error
    const QJsonObject head = cellAt(inv, 0, 9, 0).at(4).toObject();
    QCOMPARE(head.value("fill").toArray().at(0).toInt(), 1);
    QCOMPARE(head.value("fill").toArray().at(1).toInt(), 22);
    QCOMPARE(head.value("borders").toArray().at(0).toInt(), 1); // outline left
    QCOMPARE(head.value("borders").toArray().at(3).toInt(), 2); // bottom medium
    QCOMPARE(head.value("halign").toInt(), 2);
    QCOMPARE(head.value("wrap").toInt(), 1);
    QCOMPARE(inv.value("sheets").toArray().at(0).toObject().value("colwidths").toObject().value("1").toInt(), 7680);
    QMap<QString, QJsonObject> names;
    for (const QJsonValue &v : inv.value("names").toArray())
        names.insert(v.toObject().value("name").toString(), v.toObject());
    // xlrd gives areas as low and high pairs for sheet, row and column, with the high end
    // excluded. J1 is thus sheet 0 to 1, row 0 to 1, column 9 to 10, and A11:E20 ends at row 20
    // and column 5.
    QCOMPARE(names.value("Product").value("area").toArray().at(0).toArray(), QJsonArray({0, 1, 0, 1, 9, 10}));
    QCOMPARE(names.value("Items").value("area").toArray().at(0).toArray(), QJsonArray({0, 1, 10, 20, 0, 5}));
    QVERIFY(names.value("Print_Area").value("builtin").toBool());
    QCOMPARE(names.value("Print_Area").value("scope").toInt(), 0);
    QCOMPARE(names.value("Print_Area").value("area").toArray().at(0).toArray(), QJsonArray({0, 1, 0, 40, 0, 8}));
    // The font colour given as RGB reaches xlrd through the palette.
    const int colourIndex = a1x.value("font").toObject().value("colour").toInt();
    QCOMPARE(inv.value("palette").toObject().value(QString::number(colourIndex)).toArray(), QJsonArray({0, 0, 128}));
    const QJsonObject po = dumps.value("purchase-order.xls");
    QVERIFY2(!po.contains("error"), qPrintable(po.value("error").toString()));
    QCOMPARE(po.value("sheets").toArray().size(), 2);
    // Visibility 1 means hidden: the Vendors sheet must still be in the file, but not on view.
    QCOMPARE(po.value("sheets").toArray().at(1).toObject().value("visibility").toInt(), 1);
    QCOMPARE(po.value("sheets").toArray().at(0).toObject().value("frozen").toArray(), QJsonArray({1, 3, 0}));
    QCOMPARE(po.value("palette").toObject().value("44").toArray(), QJsonArray({0xCC, 0xEE, 0xFF}));
    bool titles = false;
    // The repeated title rows have no record of their own; they arrive as a built-in name, so the
    // name is searched for.
    for (const QJsonValue &v : po.value("names").toArray())
        titles = titles || v.toObject().value("name").toString() == "Print_Titles";
    QVERIFY(titles);
    QCOMPARE(cellAt(po, 0, 48, 4).at(3).toString(), QString("Dortmund / Acme Supply"));
}

// All fixtures are converted in one run, and the resulting XML is searched for fragments that show
// names, formulas, results and shapes arrived.
void TestBiff::libreOfficeReadsOurFiles()
{
    if (!soffice::available())
        QSKIP("LibreOffice is not installed");
    QTemporaryDir out;
    soffice::Result run;
    const auto bodies = libreOfficeBodies(m_fixtureFiles, out.path(), &run);
    QVERIFY2(run.ok, qPrintable(run.message));
    const QString inv = bodies.value("invoice");
    QVERIFY2(!inv.isEmpty(), "LibreOffice did not convert the invoice");
    QVERIFY(inv.contains("table:name=\"Invoice\""));
    // Accepts two spellings of the same print range, with and without the dollar signs.
    QVERIFY(inv.contains("table:print-ranges=\"Invoice.A1:Invoice.H40\"") ||
            inv.contains("table:print-ranges=\"$Invoice.$A$1:.$H$40\""));
    // In this format references stand in square brackets with a leading dot for the same sheet,
    // and arguments are separated by semicolons.
    QVERIFY(inv.contains("of:=SUM([.E11:.E20])"));
    QVERIFY(inv.contains("of:=ROUND([.E22]*[.E23];2)"));
    QVERIFY(inv.contains("table:name=\"Product\""));
    QVERIFY(inv.contains("<text:p>ZENTAL</text:p>"));
    QVERIFY(inv.contains("office:value=\"124.99\""));
    const QString po = bodies.value("purchase-order");
    QVERIFY(po.contains("table:name=\"Vendors\""));
    // Ampersands and quotes appear in escaped form, because the search runs on raw XML.
    QVERIFY(po.contains("of:=[$Vendors.B2]&amp;&quot; / &quot;&amp;[$Vendors.A2]"));
    QVERIFY(po.contains("table:name=\"OrderLines\""));
    // The array formula arrives as one.
    QVERIFY(po.contains("table:number-matrix-rows-spanned=\"3\""));
    QVERIFY(po.contains("of:=[.C4:.C6]*2"));
    // The drawing objects arrive as shapes.
    for (const char *shape : {"<draw:line", "<draw:rect", "<draw:ellipse", "<draw:polygon"})
        QVERIFY2(po.contains(shape), shape);
}

// Works in both directions: Gnumeric converts our invoice to CSV, then writes an Excel 5/95 file
// from a small CSV for us to read.
void TestBiff::gnumericReadsAndWrites()
{
    if (!have("ssconvert"))
        QSKIP("Gnumeric's ssconvert is not installed");
    // Gnumeric reads ours.
    const QString csvOut = m_dir.filePath("gnumeric-invoice.csv");
    int code = -1;
    QString err;
    runTool("ssconvert", {m_fixtureFiles[0], csvOut}, &code, &err);
    QCOMPARE(code, 0);
    const QString csv = QString::fromUtf8(readAll(csvOut));
    QVERIFY2(csv.contains("ABC Company"), qPrintable(csv));
    // Compares only the beginning of the number, leaving the last digit open.
    QVERIFY(csv.contains("Subtotal,124.9"));
    // Files Gnumeric writes as Excel 5/95 load in ours: the committed ones, and fresh ones from
    // a sheet we hand it as CSV.
    const QString src = m_dir.filePath("order.csv");
    QVERIFY(writeAll(src, "Item,Qty,Price\nPaper,10,2.5\nToner,2,45\n"));
    const QString fresh = m_dir.filePath("gnumeric-order.xls");
    // Names the exporter explicitly, because the .xls suffix alone does not say which Excel
    // version is wanted.
    runTool("ssconvert", {"-T", "Gnumeric_Excel:excel_biff7", src, fresh}, &code, &err);
    QCOMPARE(code, 0);
    Workbook b;
    biff::ReadResult rr = biff::readWorkbookFile(fresh, b);
    QVERIFY2(rr.ok, qPrintable(rr.error));
    QCOMPARE(b.value(0, 0, 0), Value::text("Item"));
    QCOMPARE(b.value(0, 2, 2), Value::number(45));
    QVERIFY(b.format(0, 1, 1).locked); // Gnumeric writes every cell locked
}

void TestBiff::gnumericPrintArea()
{
    // Gnumeric writes a sheet's print area as a sheet-scoped built-in name over a plain tArea
    // (no sheet of its own); it is the sheet's print area and survives a save. Its IFERROR and
    // SUMIFS are calls through hidden names, whose records come after that print area.
    Workbook b;
    const biff::ReadResult rr = biff::readWorkbookFile(QStringLiteral(QUORIX_TEST_DATA "/biff/gnumeric/form-gnumeric.xls"), b);
    QVERIFY2(rr.ok, qPrintable(rr.error));
    QVERIFY(b.sheet(0).printArea);
    QCOMPARE(*b.sheet(0).printArea, Range(0, 0, 5, 3));
    QVERIFY(!b.sheet(1).printArea); // Gnumeric's "#REF!" for none
    // Built-in name 6 is the print area. If it stayed in the list as well as in the sheet's
    // setting, a save could write it twice.
    for (const DefinedName &d : b.names())
        QVERIFY2(!(d.builtin == 6 && d.scopeSheet == 0), "the print area also stayed a name");
    QByteArray file;
    QVERIFY(biff::writeWorkbook(b, &file).ok);
    Workbook r;
    QVERIFY(biff::readWorkbook(file, r).ok);
    QVERIFY(r.sheet(0).printArea);
    QCOMPARE(*r.sheet(0).printArea, Range(0, 0, 5, 3));
    // The names move in the file; kept formulas that call functions through names follow.
    QCOMPARE(r.formulaText(0, 6, 3), QString("=_FUNC255(_xlfn.IFERROR,D6,0)"));
    QCOMPARE(r.formulaText(0, 7, 3), b.formulaText(0, 7, 3));
    // Those names stay marked as function names (with their macro bits), as Gnumeric wrote them.
    int functionNames = 0;
    for (const DefinedName &d : r.names())
        if (d.name.startsWith("_xlfn.")) {
            // 0x0E is the three bits 0x02, 0x04 and 0x08 together; losing any of them would change
            // how the name is understood.
            QCOMPARE(d.optionBits, 0x0E);
            ++functionNames;
        }
    // One name each for IFERROR and SUMIFS, so none was lost and none was written twice.
    QCOMPARE(functionNames, 2);
}

void TestBiff::roundTripThroughFormtool()
{
    // Our fixtures and the Gnumeric-written ones, converted through the engine, read the same
    // in xlrd and LibreOffice as the originals.
    QStringList originals = m_fixtureFiles;
    const QDir gdir(QStringLiteral(QUORIX_TEST_DATA "/biff/gnumeric"));
    for (const QString &f : gdir.entryList({"*.xls"}, QDir::Files))
        originals << gdir.filePath(f);
    QTemporaryDir outDir;
    QStringList converted;
    for (const QString &f : originals) {
        // The prefix keeps the converted files apart from the originals, both as lookup keys and
        // later, when the two sets are converted into one folder.
        const QString out = outDir.filePath("rt-" + QFileInfo(f).fileName());
        int code = -1;
        QString err;
        runTool(formtool(), {"convert", f, out}, &code, &err);
        QVERIFY2(code == 0, qPrintable(err));
        converted << out;
        // Our own reading is the same too.
        Workbook a, b;
        QVERIFY(biff::readWorkbookFile(f, a).ok);
        QVERIFY(biff::readWorkbookFile(out, b).ok);
        QCOMPARE(describe(b).split('\n'), describe(a).split('\n'));
    }
    if (haveXlrd()) {
        const auto before = xlrdDump(originals);
        const auto after = xlrdDump(converted);
        for (const QString &f : originals) {
            const QString name = QFileInfo(f).fileName();
            const QJsonObject a = before.value(name), b = after.value("rt-" + name);
            QVERIFY2(!a.isEmpty() && !a.contains("error"), qPrintable(name));
            // The folder tells the Gnumeric files from our own fixtures, which get the stricter
            // comparison at the end of the loop.
            if (QFileInfo(f).path() == gdir.path()) {
                // Gnumeric's own files carry formats it never uses and built-in names that
                // say "none" (an error for a print area, the sheet's title): compare what
                // cells show and the names users made.
                auto userNames = [](const QJsonObject &o) {
                    QJsonArray out;
                    for (const QJsonValue &v : o.value("names").toArray())
                        if (!v.toObject().value("builtin").toBool())
                            out.append(v);
                    return out;
                };
                QCOMPARE(userNames(b), userNames(a));
                for (int s = 0; s < a.value("sheets").toArray().size(); ++s) {
                    const QJsonArray ca = cellsOf(a, s), cb = cellsOf(b, s);
                    // Compared before the loop, which walks both arrays with one index.
                    QCOMPARE(cb.size(), ca.size());
                    for (int i = 0; i < ca.size(); ++i) {
                        // Position 3 is the value; the format object at position 4 is then
                        // compared only in the parts that affect protection and appearance.
                        QCOMPARE(cb.at(i).toArray().at(3), ca.at(i).toArray().at(3));
                        QJsonObject xa = ca.at(i).toArray().at(4).toObject(), xb = cb.at(i).toArray().at(4).toObject();
                        QCOMPARE(xb.value("locked"), xa.value("locked"));
                        QCOMPARE(xb.value("format"), xa.value("format"));
                        QCOMPARE(xb.value("font"), xa.value("font"));
                    }
                }
                continue;
            }
            // For our own fixtures the whole dump must agree, including names, palette and widths.
            // QJsonObject keeps its keys sorted, so the text does not depend on the order in which
            // they were read.
            QCOMPARE(QJsonDocument(withoutFile(b)).toJson(), QJsonDocument(withoutFile(a)).toJson());
        }
    }
    if (soffice::available()) {
        QTemporaryDir lo;
        soffice::Result run;
        // Originals and converted files go through a single run, so both sets are treated by the
        // same program with the same settings.
        const auto bodies = libreOfficeBodies(originals + converted, lo.path(), &run);
        QVERIFY2(run.ok, qPrintable(run.message));
        for (const QString &f : originals) {
            const QString base = QFileInfo(f).completeBaseName();
            QVERIFY2(!bodies.value(base).isEmpty(), qPrintable(base));
            // A print area Gnumeric gave without a sheet of its own reads as "Form.$A$1:Form.$D$6",
            // ours (with its sheet) as "$Form.$A$1:.$D$6": the same range.
            auto sameSheetForm = [](QString body) {
                // Drops a leading dollar sign and a repeated sheet name. "Form.$A$1:Form.$D$6" and
                // "$Form.$A$1:.$D$6" both become "Form.$A$1:$D$6", while a range ending on a
                // different sheet does not match and stays as it is.
                static const QRegularExpression printRange(
                    QStringLiteral("cell-range-address=\"\\$?([^.\"]+)\\.([^:\"]+):(?:\\1)?\\.([^\"]+)\""));
                return body.replace(printRange, QStringLiteral("cell-range-address=\"\\1.\\2:\\3\""));
            };
            QString b = bodies.value("rt-" + base);
            QCOMPARE(sameSheetForm(b), sameSheetForm(bodies.value(base)));
        }
    }
}

// Starts the tests without a graphical application, so no display is needed. The include after it
// brings in the meta-object code, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(TestBiff)
#include "tst_biff.moc"
