// The forms commands' rules on the workbook model: the decimal step, AutoSum, sort keys,
// insert codes, border presets, palette colours, the marking table and Find.

#include "forms/rules/CommandRules.h"
#include "forms/rules/FindRules.h"
#include "formats/biff/Biff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorix;
using namespace quorix::forms;
using wb::CellRef;
using wb::Range;

class TestFormRules : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs a slot with the one named the same plus _data and runs it once for each row
    // added there.
    void decimalStep_data();
    void decimalStep();
    void autoSum_data();
    void autoSum();
    void autoSumAcrossARow();
    void sortKeysAndInsertCodes();
    void borderPresetsKeepOtherSides();
    void borderPresetsSurviveASave();
    void paletteColoursKeepEachCellsFormat();
    void paletteColoursOnWholeSheetMakeNoCells();
    void paletteColoursOnObjects();
    void paletteGridMark();
    void sizeBox_data();
    void sizeBox();
    void boxTextsAndCellInfo();
    void markingTable_data();
    void markingTable();
    void wholeHundredths_data();
    void wholeHundredths();
    void findScanOrder_data();
    void findScanOrder();
    void findEndsAfterOnePass();
    void findTextMatrix_data();
    void findTextMatrix();
    void findNumbers();
};

// ---- decimal step ------------------------------------------------------------------------------

void TestFormRules::decimalStep_data()
{
    // A row gives the format, the direction (true adds a decimal), the format expected back, the
    // number of beeps, and whether the result is to be written to the cells.
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("more");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("write");
    QTest::newRow("0 more") << "0" << true << "0.0" << 0 << true;
    // With no decimal to remove, the step beeps and returns the format as it was, but still asks
    // for the write. General below asks for none.
    QTest::newRow("0 fewer beeps, still writes") << "0" << false << "0" << 1 << true;
    // Removing the last decimal takes the point with it; "0." would be left otherwise.
    QTest::newRow("0.0 fewer") << "0.0" << false << "0" << 0 << true;
    QTest::newRow("thousands") << "#,##0.00" << true << "#,##0.000" << 0 << true;
    QTest::newRow("percent") << "0%" << true << "0.0%" << 0 << true;
    // The new zero goes before the E: the digits of the exponent are not decimals and stay at two.
    QTest::newRow("scientific") << "0.00E+00" << true << "0.000E+00" << 0 << true;
    QTest::newRow("scientific fewer") << "0.00E+00" << false << "0.0E+00" << 0 << true;
    // General has no digit placeholders, so adding a decimal replaces it with "0.0"; removing one
    // has nothing to work on.
    QTest::newRow("General more") << "General" << true << "0.0" << 0 << true;
    QTest::newRow("General fewer") << "General" << false << "General" << 1 << false;
    // A fraction format has no decimals to step, so it beeps both ways and writes nothing.
    QTest::newRow("fraction more") << "# ?/?" << true << "# ?/?" << 1 << false;
    QTest::newRow("fraction fewer") << "# ?\?/?\?" << false << "# ?\?/?\?" << 1 << false;
    // Both sections are stepped, so positive and negative numbers keep the same count of decimals.
    QTest::newRow("two sections more") << "0.00_);(0.00)" << true << "0.000_);(0.000)" << 0 << true;
    QTest::newRow("two sections fewer") << "0.00_);(0.00)" << false << "0.0_);(0.0)" << 0 << true;
    QTest::newRow("currency") << "$#,##0.00_);($#,##0.00)" << true << "$#,##0.000_);($#,##0.000)" << 0 << true;
    // Neither section has a decimal to lose, so each beeps, which makes two, and the unchanged
    // format is still written.
    QTest::newRow("one beep per run") << "0;(0)" << false << "0;(0)" << 2 << true;
    QTest::newRow("colour kept") << "[Red]0.0" << true << "[Red]0.00" << 0 << true;
    // Escapes, quotes and brackets right after a digit run stay as they are.
    QTest::newRow("escaped zero after run") << "0\\0" << true << "0.0\\0" << 0 << true;
    // An underscore makes the character after it a blank of that width, so the second 0 is no
    // digit placeholder and the new decimal goes before the underscore.
    QTest::newRow("blank-width after run") << "0_0" << true << "0.0_0" << 0 << true;
    QTest::newRow("bracket after run") << "0[Red0]" << true << "0.0[Red0]" << 0 << true;
    QTest::newRow("quoted after run") << "0\"0 units\"" << true << "0.0\"0 units\"" << 0 << true;
    // The point and the zero inside the quotes are literal text; the number part is the 0 after
    // them, and that alone gains a decimal.
    QTest::newRow("quoted text") << "\"No. 0\" 0" << true << "\"No. 0\" 0.0" << 0 << true;
    // A quote without its partner protects the rest of the format, so the 0 after it stays
    // literal.
    QTest::newRow("unclosed quote") << "0 \"0" << true << "0.0 \"0" << 0 << true;
    QTest::newRow("unclosed bracket") << "0.0[Red" << false << "0[Red" << 0 << true;
}

void TestFormRules::decimalStep()
{
    QFETCH(QString, format);
    QFETCH(bool, more);
    const DecimalStep step = StepNumberFormat(format, more);
    // QTEST compares with the named column of the current row, so the expected values needn't be
    // fetched first.
    QTEST(step.format, "expected");
    QTEST(step.beeps, "beeps");
    QTEST(step.write, "write");
}

// ---- AutoSum -----------------------------------------------------------------------------------

// Column A from row 1 down: "n" a number, "t" a text, "f" a formula with a number, "-" empty.
static void fillColumn(wb::Workbook &b, int col, const QString &cells)
{
    // The row number is the letter's position, and numbers count up from 5: "nn" puts 5 in row 1
    // and 6 in row 2. A "-" matches no branch, so that cell is not created at all.
    for (int r = 0; r < cells.size(); ++r) {
        const QChar ch = cells[r];
        if (ch == u'n')
            b.setNumber(0, r, col, r + 5);
        else if (ch == u't')
            b.setText(0, r, col, "x");
        else if (ch == u'f')
            QVERIFY(b.setFormula(0, r, col, "1+1"));
    }
}

void TestFormRules::autoSum_data()
{
    QTest::addColumn<QString>("columnA");
    QTest::addColumn<QString>("columnB");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("expected"); // the formula, or empty for a beep
    // The empty A3 is skipped and the run A1:A2 is found above it. The sum still reaches down to
    // the cell just above the selection, so a number typed into A3 later is counted.
    QTest::newRow("5, 7, empty above") << "nn-" << "" << "A4" << "Sum(A1:A3)";
    // Text directly above the selection ends the search at once, though there are numbers over it.
    QTest::newRow("text right above") << "nnt" << "" << "A4" << "";
    // Here the text in A1 merely ends the run, which has one cell, so the formula names A2 alone
    // and not a range.
    QTest::newRow("text above the run") << "tn" << "" << "A3" << "Sum(A2)";
    QTest::newRow("row 1") << "" << "" << "A1" << "";
    QTest::newRow("nothing above") << "---" << "" << "A4" << "";
    QTest::newRow("formula counts as number") << "nf" << "" << "A3" << "Sum(A1:A2)";
    // Empty cells are skipped only until the first number. After that a gap ends the run, so A1 is
    // left out.
    QTest::newRow("run stops at a gap") << "n-nn" << "" << "A5" << "Sum(A3:A4)";
    // The column scanned is the one receiving the formula, whatever cell is active.
    QTest::newRow("range starts in B") << "nn" << "n" << "B3:C3" << "Sum(B1:B2)";
}

void TestFormRules::autoSum()
{
    QFETCH(QString, columnA);
    QFETCH(QString, columnB);
    QFETCH(QString, selection);
    QFETCH(QString, expected);
    wb::Workbook b;
    fillColumn(b, 0, columnA);
    fillColumn(b, 1, columnB);
    // The optional is dereferenced unchecked, so a selection in the table must be a valid range.
    const Range sel = *wb::parseRange(selection);
    // The plan holds the decision, a beep or a formula; RunAutoSum below carries it out on the
    // same selection and returns false for the beep.
    const AutoSumPlan plan = PlanAutoSum(b, 0, sel);
    QCOMPARE(plan.beep, expected.isEmpty());
    QCOMPARE(plan.formula, expected);
    QCOMPARE(RunAutoSum(b, 0, sel), !expected.isEmpty());
    // The plan's text has neither the equals sign nor capitals: "Sum(A1:A3)" is read back from the
    // cell as "=SUM(A1:A3)". After a beep the target cell must hold no formula.
    if (!expected.isEmpty())
        QCOMPARE(b.formulaText(0, sel.r1, sel.c1), "=" + expected.toUpper());
    else
        QVERIFY(!b.cell(0, sel.r1, sel.c1) || !b.cell(0, sel.r1, sel.c1)->isFormula());
}

void TestFormRules::autoSumAcrossARow()
{
    wb::Workbook b;
    // Row 1 gets 1, 2, 3 and row 2 gets 10, 20, 30, so each column has its own total and a wrong
    // reference would show in the value.
    for (int c = 0; c < 3; ++c) {
        b.setNumber(0, 0, c, 1 + c);
        b.setNumber(0, 1, c, 10 * (c + 1));
    }
    // One call fills A3:C3, and the references move along with the column, so B3 sums B1:B2 rather
    // than A1:A2.
    QVERIFY(RunAutoSum(b, 0, Range(2, 0, 2, 2)));
    QCOMPARE(b.formulaText(0, 2, 0), QString("=SUM(A1:A2)"));
    QCOMPARE(b.formulaText(0, 2, 1), QString("=SUM(B1:B2)"));
    QCOMPARE(b.formulaText(0, 2, 2), QString("=SUM(C1:C2)"));
    // 3 + 30. The value can be read right after the call, without a separate recalculation.
    QCOMPARE(b.value(0, 2, 2).toNumber(), 33.0);
}

// ---- sort keys and insert codes ----------------------------------------------------------------

void TestFormRules::sortKeysAndInsertCodes()
{
    using K = std::array<int, 3>;
    // The arguments are the first and last column and the direction. Keys count from 1 within the
    // selection, so column 2 alone gives key 1, repeated to fill the three places; a minus sign
    // means descending.
    QCOMPARE(ToolbarSortKeys(2, 2, true), (K{1, 1, 1}));
    QCOMPARE(ToolbarSortKeys(2, 2, false), (K{-1, -1, -1}));
    // Two columns give keys 1 and 2, and the third place falls back to 1.
    QCOMPARE(ToolbarSortKeys(0, 1, true), (K{1, 2, 1}));
    // Six columns are selected but there are three places, so the first three columns become the
    // keys.
    QCOMPARE(ToolbarSortKeys(0, 5, false), (K{-1, -2, -3}));

    // rows, columns, insert -> code; a master's navigation ends at its print area (40 x 8)
    struct Case { int rows, cols, maxRow, maxCol; bool insert; int code; };
    // Code 4 means whole columns, 3 whole rows, 1 a block smaller than the sheet both ways, and 0
    // a refusal. A selection counts as whole columns when its rows reach maxRow, so 40 rows are
    // enough on a master but not on a plain sheet.
    const Case cases[] = {
        {16384, 256, 16384, 256, true, 0},  // whole sheet: refused
        {16384, 256, 16384, 256, false, 4}, // Delete takes it as whole columns
        {16384, 3, 16384, 256, true, 4},
        {2, 256, 16384, 256, true, 3},
        {2, 256, 16384, 256, false, 3},
        {2, 3, 16384, 256, true, 1},
        {40, 1, 40, 8, true, 4},
        {1, 8, 40, 8, false, 3},
        {40, 8, 40, 8, true, 0},
    };
    for (const Case &c : cases)
        QCOMPARE(InsertDeleteCode(c.rows, c.cols, c.maxRow, c.maxCol, c.insert), c.code);
}

// ---- border presets ----------------------------------------------------------------------------

static std::array<int, 4> sides(const wb::Workbook &b, int r, int c)
{
    // The order is left, right, top, bottom; the expected tables of both border tests rely on it.
    const auto &bd = b.format(0, r, c).borders;
    return {bd.left.style, bd.right.style, bd.top.style, bd.bottom.style};
}

void TestFormRules::borderPresetsKeepOtherSides()
{
    using S = std::array<int, 4>;
    // Each preset on a 2 x 2 block that starts with medium borders all round every cell.
    const S expected[12] = {
        {0, 0, 0, 0}, {2, 2, 2, 1}, {1, 2, 2, 2}, {2, 1, 2, 2}, {2, 2, 2, 6}, {2, 2, 2, 2},
        {2, 2, 1, 1}, {2, 2, 1, 6}, {2, 2, 1, 2}, {1, 1, 1, 1}, {1, 2, 1, 2}, {2, 2, 2, 2},
    };
    // A new workbook for each preset, as borders left by one would hide what the next one does.
    for (int i = 0; i < 12; ++i) {
        wb::Workbook b;
        const Range block(1, 1, 2, 2);
        wb::BorderChange medium;
        // Style 2 on all sides acts as a marker: a 2 in the result is a side the preset left alone
        // or set to 2 itself, and any other number is one it changed.
        medium.left = medium.right = medium.top = medium.bottom = 2;
        b.setBorder(0, block, medium);
        // For preset 10 the table has 1, 2, 1, 2: the thin outline reaches the left and top of B2,
        // while its right and bottom are inner edges of B2:C3 and keep their 2.
        QVERIFY(ApplyBorderPreset(b, 0, block, i));
        // The top-left cell: the outline presets reach its left and top sides only.
        QCOMPARE(sides(b, 1, 1), expected[i]);
    }
    wb::Workbook b;
    // Presets run from 0 to 11; an index just outside either end is refused with false.
    QVERIFY(!ApplyBorderPreset(b, 0, Range(0, 0, 0, 0), 12));
    QVERIFY(!ApplyBorderPreset(b, 0, Range(0, 0, 0, 0), -1));
}

// Writes the presets to a file and reads it back with a separate reader, so a mistake shared by
// this program's own writer and reader can't hide.
void TestFormRules::borderPresetsSurviveASave()
{
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import xlrd"});
    // A missing interpreter makes the wait fail and a missing module gives a nonzero exit code.
    // Both skip the test, as the reader is optional on a build machine.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("python3-xlrd is not installed");
    // Preset i on the single cell of row 2i + 1, which starts with medium sides.
    wb::Workbook b;
    // Using every second row leaves an empty row between the cells, so no two presets meet at a
    // shared edge. The twelve cells take row indexes 0 to 22.
    for (int i = 0; i < 12; ++i) {
        const Range cell(2 * i, 0, 2 * i, 0);
        b.setText(0, 2 * i, 0, QString::number(i));
        wb::BorderChange outline;
        // On a single cell the outline is all four sides, so each cell starts as 2, 2, 2, 2.
        outline.outline = 2;
        b.setBorder(0, cell, outline);
        QVERIFY(ApplyBorderPreset(b, 0, cell, i));
    }
    // A fill and a text colour from the palette survive the save too.
    b.setText(0, 30, 0, "colours");
    // Row index 30 lies clear of the preset rows, so the colours can't mix with a border result.
    QVERIFY(ApplyPaletteColorToCells(b, 0, Range(30, 0, 30, 0), PaletteTarget::Fill, 15));
    QVERIFY(ApplyPaletteColorToCells(b, 0, Range(30, 0, 30, 0), PaletteTarget::Text, 3));
    // The directory and the saved file are removed when this object goes out of scope, also when a
    // check fails and returns early.
    QTemporaryDir dir;
    const QString path = dir.filePath("presets.xls");
    QVERIFY(biff::writeWorkbookFile(b, path).ok);
    QProcess py;
    // The script's path is joined at compile time, so the build has to define QUORIX_SOURCE_DIR as
    // a string literal.
    py.start("/usr/bin/python3", {QStringLiteral(QUORIX_SOURCE_DIR "/tests/biff/xlrd_dump.py"), path});
    QVERIFY(py.waitForFinished(60000));
    const QJsonObject dump = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    QVERIFY2(!dump.contains("error"), qPrintable(dump.value("error").toString()));
    QMap<int, QJsonObject> xfByRow;
    // In a dumped cell, item 0 is the row and item 4 the format. The row is enough as a key
    // because this sheet has one filled cell per row.
    for (const auto &cell : dump["sheets"].toArray()[0].toObject()["cells"].toArray())
        xfByRow[cell.toArray()[0].toInt()] = cell.toArray()[4].toObject();
    // Preset 10 is the one row that differs from the table in borderPresetsKeepOtherSides: it
    // reads 1, 1, 1, 1, because a single cell has no inner edges and the outline takes all four
    // sides.
    const int expected[12][4] = {
        {0, 0, 0, 0}, {2, 2, 2, 1}, {1, 2, 2, 2}, {2, 1, 2, 2}, {2, 2, 2, 6}, {2, 2, 2, 2},
        {2, 2, 1, 1}, {2, 2, 1, 6}, {2, 2, 1, 2}, {1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2},
    };
    for (int i = 0; i < 12; ++i) {
        const QJsonArray borders = xfByRow[2 * i]["borders"].toArray();
        for (int s = 0; s < 4; ++s)
            QVERIFY2(borders[s].toInt() == expected[i][s],
                     qPrintable(QString("preset %1 side %2: %3").arg(i).arg(s).arg(borders[s].toInt())));
    }
    const QJsonObject colours = xfByRow[30];
    QCOMPARE(colours["fill"].toArray()[0].toInt(), 1);                        // solid
    QCOMPARE(colours["fill"].toArray()[1].toInt(), int(PaletteColorIndex(15))); // silver
    // The file stores colour indexes, so the palette entry 3 is turned into its index before
    // comparing.
    QCOMPARE(colours["font"].toObject()["colour"].toInt(), int(PaletteColorIndex(3)));
}

// ---- palette colours ---------------------------------------------------------------------------

void TestFormRules::paletteColoursKeepEachCellsFormat()
{
    wb::Workbook b;
    b.setText(0, 0, 0, "a");
    b.setText(0, 0, 1, "b");
    // 240 twips are 12 points. The two cells differ in font name, size and style, so copying one
    // cell's whole format to both would be noticed.
    b.setFont(0, Range(0, 0, 0, 0), {.name = "Courier New", .heightTwips = 240, .bold = true});
    b.setFont(0, Range(0, 1, 0, 1), {.name = "Times New Roman", .italic = true});
    // The second cell gets a pattern with its own foreground and background, to show which of the
    // three a fill colour replaces.
    b.setPattern(0, Range(0, 1, 0, 1), 5, wb::ColorIndex(10), wb::ColorIndex(12));
    const Range both(0, 0, 0, 1);
    QVERIFY(ApplyPaletteColorToCells(b, 0, both, PaletteTarget::Text, 5));
    QVERIFY(ApplyPaletteColorToCells(b, 0, both, PaletteTarget::Fill, 6));
    // Here a is cell A1 and c is cell B1.
    const auto &a = b.format(0, 0, 0), &c = b.format(0, 0, 1);
    QCOMPARE(a.font.name, QString("Courier New"));
    QCOMPARE(a.font.heightTwips, 240);
    QVERIFY(a.font.bold && !a.font.italic);
    QCOMPARE(c.font.name, QString("Times New Roman"));
    QVERIFY(c.font.italic && !c.font.bold);
    QCOMPARE(a.font.color, PaletteColorIndex(5));
    QCOMPARE(c.font.color, PaletteColorIndex(5));
    // unpatterned: solid; hatched: pattern and background kept
    QCOMPARE(a.pattern.pattern, 1);
    // A cell without a pattern would not show a foreground colour, so the fill also gives it
    // pattern 1; B1 keeps its pattern 5 and just changes foreground.
    QCOMPARE(a.pattern.fg, PaletteColorIndex(6));
    QCOMPARE(c.pattern.pattern, 5);
    QCOMPARE(c.pattern.fg, PaletteColorIndex(6));
    QCOMPARE(c.pattern.bg, wb::ColorIndex(12));
    // Entries are 1 to 56, so 0 and 57 are refused.
    QVERIFY(!ApplyPaletteColorToCells(b, 0, both, PaletteTarget::Fill, 0));
    QVERIFY(!ApplyPaletteColorToCells(b, 0, both, PaletteTarget::Fill, 57));
}

void TestFormRules::paletteColoursOnWholeSheetMakeNoCells()
{
    wb::Workbook b;
    // Fifty numbers spread over rows 0 to 343 and columns 0 to 19, so the sheet has cells of its
    // own when the whole-sheet colours arrive.
    for (int r = 0; r < 50; ++r)
        b.setNumber(0, r * 7, r % 20, r);
    // Counted before the colours: if a format were stored cell by cell, the number of cells would
    // grow with the size of the range.
    const size_t before = b.sheet(0).cells().size();
    QVERIFY(ApplyPaletteColorToCells(b, 0, Range::wholeSheet(), PaletteTarget::Fill, 15));
    QVERIFY(ApplyPaletteColorToCells(b, 0, Range::cols(0, 25), PaletteTarget::Text, 3));
    QVERIFY(ApplyBorderPreset(b, 0, Range::wholeSheet(), 9));
    QCOMPARE(b.sheet(0).cells().size(), before);
    // An empty cell anywhere shows the colours through its column format.
    const auto &f = b.format(0, 9000, 3);
    QCOMPARE(f.pattern.fg, PaletteColorIndex(15));
    QCOMPARE(f.font.color, PaletteColorIndex(3));
    QCOMPARE(f.borders.bottom.style, 1);
}

void TestFormRules::paletteColoursOnObjects()
{
    wb::Workbook b;
    auto &objs = b.sheet(0).objects;
    wb::DrawingObject line, rect, other;
    line.type = wb::ObjectType::Line;
    rect.type = wb::ObjectType::Rectangle;
    rect.fillPattern = 3;
    rect.fillBg = 20;
    // The rectangle is added twice, and the copies are independent: the third object stays
    // unselected and serves as the comparison.
    objs << line << rect << rect;
    // Index 7 is past the end of the three objects and is skipped, so the count returned is 2.
    QCOMPARE(ApplyPaletteColorToObjects(b, 0, {0, 1, 7}, 10), 2);
    // A line takes the colour as its line colour, a rectangle as its fill foreground; the
    // rectangle's pattern and background stay as set.
    QCOMPARE(objs[0].lineColor, PaletteColorIndex(10));
    QCOMPARE(objs[1].fillFg, PaletteColorIndex(10));
    QCOMPARE(objs[1].fillPattern, 3);
    QCOMPARE(objs[1].fillBg, wb::ColorIndex(20));
    QCOMPARE(objs[2].fillFg, rect.fillFg); // not selected
}

void TestFormRules::paletteGridMark()
{
    wb::Workbook b;
    // The swatches' defaults in the standard palette: 15 silver, 3 red.
    QCOMPARE(PaletteEntry(b, 15), wb::colorRef(0xC0, 0xC0, 0xC0));
    QCOMPARE(PaletteEntry(b, 3), wb::colorRef(0xFF, 0, 0));
    // The last entry in row order that holds the colour.
    for (int entry = 1; entry <= 56; ++entry) {
        // One colour can stand in several entries, so the expected mark is found by trying all 56
        // and keeping the last that matches.
        const wb::ColorRef c = PaletteEntry(b, entry);
        int last = 0;
        for (int e = 1; e <= 56; ++e)
            if (PaletteEntry(b, e) == c)
                last = e;
        QCOMPARE(PaletteGridMark(b, c), std::optional<int>(last));
    }
    // Once entry 40 holds the red of entry 3 too, the mark moves from its earlier place to 40, the
    // later one. This also shows that the mark follows the workbook's own palette.
    b.palette().setColor(PaletteColorIndex(40), PaletteEntry(b, 3));
    QCOMPARE(PaletteGridMark(b, PaletteEntry(b, 3)), std::optional<int>(40));
    QCOMPARE(PaletteGridMark(b, wb::colorRef(1, 2, 3)), std::nullopt);
}

// ---- toolbar boxes and the cell information box ------------------------------------------------

void TestFormRules::sizeBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("points");
    // The selection is 10 pt (200 twips).
    QTest::newRow("empty") << "" << int(SizeEntry::Nothing) << 0.0;
    QTest::newRow("letters") << "abc" << int(SizeEntry::Refuse) << 0.0;
    QTest::newRow("number and letters") << "12pt" << int(SizeEntry::Refuse) << 0.0;
    QTest::newRow("zero") << "0" << int(SizeEntry::Refuse) << 0.0;
    QTest::newRow("negative") << "-4" << int(SizeEntry::Refuse) << 0.0;
    // Sizes from 1 to 409 are taken, so 410 is the first whole number refused.
    QTest::newRow("huge") << "410" << int(SizeEntry::Refuse) << 0.0;
    QTest::newRow("largest") << "409" << int(SizeEntry::Apply) << 409.0;
    QTest::newRow("smallest") << "1" << int(SizeEntry::Apply) << 1.0;
    // The leading space is accepted because SizeBoxText writes one. 200 twips at 20 to the point
    // are 10 points, so there is nothing to apply.
    QTest::newRow("same") << " 10" << int(SizeEntry::Same) << 10.0;
    QTest::newRow("fraction") << "10.5" << int(SizeEntry::Apply) << 10.5;
    // Some number conversions accept "inf" as a value, so it is tested apart from ordinary
    // letters.
    QTest::newRow("infinity") << "inf" << int(SizeEntry::Refuse) << 0.0;
}

void TestFormRules::sizeBox()
{
    QFETCH(QString, text);
    const SizeEntry e = ReadSizeEntry(text, 200);
    QTEST(int(e.kind), "kind");
    QTEST(e.points, "points");
}

void TestFormRules::boxTextsAndCellInfo()
{
    QCOMPARE(SizeBoxText(200), QString(" 10"));
    // 210 / 20 is 10.5. The leading space stands where a minus sign would be.
    QCOMPARE(SizeBoxText(210), QString(" 10.5"));
    QCOMPARE(SizeBoxWholeNumber(" 10.5"), std::optional<int>(10)); // halves to even
    // 11.5 is a tie as well, and its even neighbour is the one above, so this rounds up where 10.5
    // rounds down.
    QCOMPARE(SizeBoxWholeNumber("11.5"), std::optional<int>(12));
    QCOMPARE(SizeBoxWholeNumber("x"), std::nullopt);
    QCOMPARE(ZoomEntryPercent("140%"), 140);
    QCOMPARE(ZoomEntryPercent("75 %"), 75);
    // With no digits before the percent sign the result is 0, which stands for no usable zoom.
    QCOMPARE(ZoomEntryPercent("%"), 0);
    // The box applies only when it holds a name different from the current one. The comparison
    // heeds case, so "arial" counts as a change from "Arial".
    QVERIFY(!FontBoxApplies("", "Arial"));
    QVERIFY(!FontBoxApplies("Arial", "Arial"));
    QVERIFY(FontBoxApplies("arial", "Arial"));
    QCOMPARE(StrNumber(0), QString(" 0"));
    QCOMPARE(StrNumber(12.5), QString(" 12.5"));
    QCOMPARE(StrNumber(-3), QString("-3"));
    // Large and small numbers use a capital E, a sign and at least two exponent digits.
    QCOMPARE(StrNumber(1e20), QString(" 1E+20"));
    QCOMPARE(StrNumber(1e-5), QString(" 1E-05"));
    // The two spaces after "Value:" are the label's own and the sign place from StrNumber. Empty
    // texts keep their labels, so the number of lines stays the same.
    QCOMPARE(CellInfoText("B3", 0, "General", "", "", "", false),
             QString("Cell: B3\nValue:  0\nFormat: General\nFormula: \nValidation Rule: \n"
                     "Validation Msg: \nProtection: Unlocked\n"));
    QVERIFY(CellInfoText("A1", -2, "0.00", "=A2", "", "", true).endsWith("Protection: Locked\n"));
}

// ---- marking -----------------------------------------------------------------------------------

Q_DECLARE_METATYPE(quorix::forms::FormCommand)

void TestFormRules::markingTable_data()
{
    QTest::addColumn<FormCommand>("command");
    QTest::addColumn<bool>("marksUnchanged"); // plain sheet, the workbook reports nothing
    QTest::addColumn<bool>("marksOnMaster");
    using C = FormCommand;
    // Clear is the one command here whose two answers differ: it marks a master but not a plain
    // sheet. The tool Clear marks both. Turning a face or alignment on marks, turning it off
    // doesn't.
    struct Row { const char *name; C cmd; bool plain, master; };
    const Row rows[] = {
        {"Cut", C::EditCut, true, true}, {"Copy", C::EditCopy, false, false},
        {"Paste", C::EditPaste, true, true}, {"Clear", C::EditClear, false, true},
        {"Insert", C::EditInsert, true, true}, {"Delete", C::EditDelete, true, true},
        {"Insert Sheet", C::EditInsSheet, true, true}, {"Delete Sheet", C::EditDelSheet, true, true},
        {"Copy Right", C::EditCopyRight, true, true}, {"Copy Down", C::EditCopyDown, true, true},
        {"Goto", C::EditGoto, false, false}, {"Recalc", C::EditRecalc, true, true},
        {"Calculation", C::EditCalculation, true, true}, {"Define Name", C::DefineName, false, false},
        {"Sort", C::Sort, true, true}, {"Find", C::EditFind, false, false},
        {"Allow", C::ViewAllow, true, true}, {"Show", C::ViewShow, true, true},
        {"Print Area", C::FilePrintArea, false, false}, {"Print Titles", C::FilePrintTitles, false, false},
        {"Print", C::FilePrint, false, false}, {"Page Setup", C::FilePageSetup, false, false},
        {"Print Setup", C::FilePrintSetup, false, false}, {"Save", C::FileSave, false, false},
        {"Font dialog", C::FormatFont, true, true}, {"Palette dialog", C::FormatColorPalette, false, false},
        {"Cell Protection", C::FormatCellProtection, true, true},
        {"Enable Protection", C::FormatEnableProtection, true, true},
        {"Object Pattern", C::ObjectPattern, false, false}, {"Bring To Front", C::ObjectBringToFront, false, false},
        {"drawn object", C::ObjectDrawn, false, false},
        {"tool Cut", C::ToolCut, true, true}, {"tool Copy", C::ToolCopy, false, false},
        {"tool Clear", C::ToolClear, true, true}, {"tool Save", C::ToolSave, false, false},
        {"tool Print", C::ToolPrint, false, false}, {"tool AutoSum", C::ToolAutoSum, true, true},
        {"number format", C::ToolNumberFormat, true, true}, {"decimal step", C::ToolDecimalStep, true, true},
        {"bold on", C::ToolFaceOn, true, true}, {"bold off", C::ToolFaceOff, false, false},
        {"align on", C::ToolAlignOn, true, true}, {"align off", C::ToolAlignOff, false, false},
        {"font box", C::ToolFont, false, false}, {"border preset", C::BorderPresetButton, true, true},
        {"palette colour", C::PaletteColor, true, true},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << r.cmd << r.plain << r.master;
}

void TestFormRules::markingTable()
{
    QFETCH(FormCommand, command);
    // After the command come the master flag and whether the workbook reported a change, both
    // false here, so the answer rests on the command alone.
    QTEST(MarksDocument(command, false, false), "marksUnchanged");
    QTEST(MarksDocument(command, true, false), "marksOnMaster");
    // A change the workbook reports always marks; a refused step never does.
    QVERIFY(MarksDocument(command, false, true));
    // The last argument says the step was refused. It outweighs the two before it, even with Cut
    // on a master and a reported change.
    QVERIFY(!MarksDocument(command, true, true, true));
}

// ---- Find --------------------------------------------------------------------------------------

void TestFormRules::wholeHundredths_data()
{
    // The result is the number times 100, rounded down, as text. Find compares these keys instead
    // of the numbers themselves.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // "none" for no number
    QTest::newRow("12.345") << "12.345" << "1234";
    QTest::newRow("12.349") << "12.349" << "1234";
    QTest::newRow("12.34") << "12.34" << "1234";
    QTest::newRow("12.35") << "12.35" << "1235";
    // In binary floating point 0.29 * 100 comes out just under 29, and cutting that off would give
    // 28. The key has to come from the decimal digits.
    QTest::newRow("0.29") << "0.29" << "29";
    QTest::newRow("0.009") << "0.009" << "0";
    QTest::newRow("0.019") << "0.019" << "1";
    // -1234.5 goes down to -1235, away from zero, whereas 12.345 loses its last digit towards
    // zero.
    QTest::newRow("negative rounds down") << "-12.345" << "-1235";
    QTest::newRow("negative whole") << "-0.29" << "-29";
    // Zero has one key whatever its sign, or -0 and 0 would not find each other.
    QTest::newRow("negative zero") << "-0" << "0";
    // 1 followed by 22 zeros doesn't fit a 64-bit integer, one reason to keep the key as text.
    QTest::newRow("exponent") << "1e+20" << "10000000000000000000000";
    QTest::newRow("small exponent") << "5e-3" << "0";
    // -999.1 rounds down to -1000, so the step carries through all the nines and adds a digit.
    QTest::newRow("carry") << "-9.991" << "-1000";
    QTest::newRow("leading point") << ".5" << "50";
    QTest::newRow("text") << "abc" << "none";
    QTest::newRow("empty") << "" << "none";
}

void TestFormRules::wholeHundredths()
{
    QFETCH(QString, text);
    // No number gives an empty optional, which the table writes as "none".
    const auto key = WholeHundredths(text);
    QTEST(key.value_or("none"), "expected");
}

// A 3 x 3 block A1:C3 of "abc" cells ("x" marks a cell holding something else).
static void fillBlock(wb::Workbook &b, const QString &layout)
{
    // Letters fill the block row by row: index 4 is row 4 / 3 = 1 and column 4 % 3 = 1, which is
    // B2.
    for (int i = 0; i < layout.size(); ++i)
        b.setText(0, i / 3, i % 3, layout[i] == u'x' ? "zzz" : "abc");
}

void TestFormRules::findScanOrder_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("byColumns");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("found"); // empty: "Data not found."
    QTest::newRow("rows: right of start") << "aaaaaaaaa" << false << "B2" << "C2";
    QTest::newRow("rows: next row from column 1") << "aaaaaaaaa" << false << "C2" << "A3";
    QTest::newRow("rows: wraps to row 1") << "aaaaaaaaa" << false << "C3" << "A1";
    // The one match is the start itself, and a search doesn't come back to it, so the result is
    // not found.
    QTest::newRow("rows: start alone matches") << "xxxxaxxxx" << false << "B2" << "";
    QTest::newRow("columns: below start") << "aaaaaaaaa" << true << "B2" << "B3";
    // B3 is the last row of its column, so the search goes on at the top of the next one, C1.
    QTest::newRow("columns: next column from row 1") << "aaaaaaaaa" << true << "B3" << "C1";
    QTest::newRow("columns: wraps to column 1") << "aaaaaaaaa" << true << "C3" << "A1";
    QTest::newRow("columns: start alone matches") << "xxxxaxxxx" << true << "B2" << "";
    // H20 lies below and to the right of the block. Nothing follows it, so the search wraps to A1
    // and reaches index 6 of the layout, A3.
    QTest::newRow("rows: start outside, found") << "xxxxxxaxx" << false << "H20" << "A3";
    // F2 is right of the last filled column, so the walk restarts at column A, passes its three
    // cells and stops at B1.
    QTest::newRow("columns: start right, wraps") << "xaxxxxxxx" << true << "F2" << "B1";
}

void TestFormRules::findScanOrder()
{
    QFETCH(QString, layout);
    QFETCH(bool, byColumns);
    QFETCH(QString, start);
    QFETCH(QString, found);
    wb::Workbook b;
    fillBlock(b, layout);
    FindOptions o;
    o.what = "abc";
    o.byColumns = byColumns;
    const FindResult r = FindNext(b, 0, *wb::parseCell(start), o);
    if (found.isEmpty()) {
        QCOMPARE(r.outcome, FindOutcome::NotFound);
        // Nine cells less the start. A ninth would mean the start was examined, or some cell
        // twice.
        QCOMPARE(r.examined, 8); // every cell but the start, once
    } else {
        QCOMPARE(r.outcome, FindOutcome::Found);
        QCOMPARE(wb::cellAddress(r.found), found);
        QCOMPARE(r.activeAfter, std::optional<CellRef>(r.found));
    }
}

void TestFormRules::findEndsAfterOnePass()
{
    wb::Workbook b;
    // The sheet has no cells, which is reported as NoData, apart from a search that looked and
    // found nothing.
    QCOMPARE(FindNext(b, 0, {0, 0}, FindOptions{}).outcome, FindOutcome::NoData);
    // Texts and numbers; a number search over them finds nothing. The active cell ends on the
    // last number examined; texts never become active.
    b.setText(0, 0, 0, "t");
    b.setNumber(0, 0, 1, 1);
    b.setNumber(0, 4, 3, 2);
    b.setText(0, 5, 0, "t");
    for (bool byColumns : {false, true}) {
        FindOptions o;
        o.numbers = true;
        o.what = "99";
        o.byColumns = byColumns;
        // The start is outside the data, so all four cells are examined. By rows the order is A1,
        // B1, D5, A6 and by columns A1, A6, B1, D5; either way D5 is the last number.
        const FindResult r = FindNext(b, 0, {100, 100}, o);
        QCOMPARE(r.outcome, FindOutcome::NotFound);
        QCOMPARE(r.examined, 4);
        QCOMPARE(wb::cellAddress(*r.activeAfter), QString("D5"));
    }
    // Right of its row's last cell, by rows: one pass too.
    FindOptions o;
    o.what = "nothing";
    // From column index 50 of row 1 the search goes to D5 and A6, then wraps to A1 and B1. B1 is
    // examined last but holds a number, so a text search leaves the active cell on A1.
    const FindResult r = FindNext(b, 0, {0, 50}, o);
    QCOMPARE(r.outcome, FindOutcome::NotFound);
    QCOMPARE(r.examined, 4);
    QCOMPARE(wb::cellAddress(*r.activeAfter), QString("A1")); // after D5 and A6, wrapped
}

void TestFormRules::findTextMatrix_data()
{
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("entire");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("matches"); // of xABCx, ABC, abc: "1" matches
    QTest::newRow("neither") << false << false << "abc" << "111";
    // The whole text must match but case is ignored, so ABC and abc pass and xABCx fails on its
    // outer letters.
    QTest::newRow("entire only") << false << true << "abc" << "011";
    QTest::newRow("both") << true << true << "abc" << "001";
    QTest::newRow("case only") << true << false << "abc" << "001";
    QTest::newRow("case only, upper") << true << false << "ABC" << "110";
    // An empty text is contained in any text. As a whole-cell match, in the next row, it fails
    // because none of the three cells is empty.
    QTest::newRow("empty occurs everywhere") << false << false << "" << "111";
    QTest::newRow("empty entire") << false << true << "" << "000";
}

void TestFormRules::findTextMatrix()
{
    QFETCH(bool, matchCase);
    QFETCH(bool, entire);
    QFETCH(QString, what);
    QFETCH(QString, matches);
    wb::Workbook b;
    b.setText(0, 0, 0, "xABCx");
    b.setText(0, 0, 1, "ABC");
    b.setText(0, 0, 2, "abc");
    b.setNumber(0, 0, 3, 12);
    // The fields are filled by position: after the text come number search and column order, both
    // off, then the case and whole-cell flags.
    FindOptions o{what, false, false, matchCase, entire};
    for (int c = 0; c < 3; ++c)
        QCOMPARE(CellMatches(b, 0, 0, c, o), matches[c] == u'1');
    QVERIFY(!CellMatches(b, 0, 0, 3, o)); // a text search never stops on a number
}

void TestFormRules::findNumbers()
{
    wb::Workbook b;
    // As whole hundredths the first three are 1234, 1234 and 1235, so the search below takes the
    // first two and passes over the third.
    b.setNumber(0, 0, 0, 12.34);
    b.setNumber(0, 1, 0, 12.349);
    b.setNumber(0, 2, 0, 12.35);
    b.setText(0, 3, 0, "12.345");
    QVERIFY(b.setFormula(0, 4, 0, "12.34+0"));
    // This formula's result is text that looks like a number; a number search must pass over it,
    // as it does the typed text in row 4.
    QVERIFY(b.setFormula(0, 5, 0, "\"12.34\""));
    b.setNumber(0, 6, 0, 0.29);
    FindOptions o;
    o.numbers = true;
    // Just the leading number is read: the space before it and the unit after it are ignored, and
    // 12.345 gives 1234.
    o.what = " 12.345 kg";
    const bool expected[] = {true, true, false, false, true, false, false};
    for (int r = 0; r < 7; ++r)
        QVERIFY2(CellMatches(b, 0, r, 0, o) == expected[r], qPrintable(QString::number(r)));
    o.what = "0.29";
    QVERIFY(CellMatches(b, 0, 6, 0, o));
    // No leading number reads as 0.
    b.setNumber(0, 7, 0, 0.004);
    // With no number to read the search looks for 0. The 0.004 in row 8 also comes to 0 hundredths
    // and matches, while 0.29 comes to 29 and doesn't.
    o.what = "none";
    QVERIFY(CellMatches(b, 0, 7, 0, o));
    QVERIFY(!CellMatches(b, 0, 6, 0, o));
    // A text search finds the formula with a text result, not the number formula.
    FindOptions t;
    t.what = "12.34";
    t.entireCell = true;
    QVERIFY(CellMatches(b, 0, 5, 0, t));
    QVERIFY(!CellMatches(b, 0, 4, 0, t));
    // A formula is classed by its result: -1 for a number, -2 for a text. CellMatches gives
    // answers in line with this for both kinds of search.
    QCOMPARE(CellKind(b, 0, 4, 0), -1);
    QCOMPARE(CellKind(b, 0, 5, 0), -2);
}

// These rules need no widgets, so this form of main starts without a GUI and the tests run on a
// machine with no display.
QTEST_GUILESS_MAIN(TestFormRules)
#include "tst_formrules.moc"
