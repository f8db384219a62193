/*
 * Tests the workbook model through its public operations: cell storage, addresses and names,
 * formats, recalculation, and edits that move cells. Most tests build a small Workbook, apply an
 * operation and read back values, formula text or formats. Rows and columns are counted from 0 in
 * calls while addresses in text count from 1, so row 2, column 1 is B3; a Range takes first row,
 * first column, last row, last column. Some tests switch autoRecalc off to control when formulas
 * are computed, and the others rely on each entry updating its readers at once. Tests share no
 * state, but within a test later steps often build on earlier ones.
 */
#include "formats/workbook/Workbook.h"

#include <QtTest>

#include <map>
#include <random>

using namespace quorix::wb;

class TestWorkbook : public QObject {
    Q_OBJECT
private slots:
    void cellMapActsAsOrderedMap();
    void addresses_data();
    void addresses();
    void wholeColumnAndRowFormatsAreRanges();
    void formatPrecedenceAtCrossings();
    void borderOutlineAndInside();
    void rgbFontColourGetsPaletteSlot();
    void oneNotificationPerOperation();
    void entriesAndShownText();
    void recalcInDependencyOrder();
    void recalcLongChain();
    void entriesRecalculateWhatTheyReach();
    void circularReferencesKeepTheirValues();
    void insertDeleteRowsAdjustReferences();
    void deleteBlockGivesRefError();
    void insertRefusedWhenContentFallsOff();
    void sortMixedKinds();
    void copyDownMovesRelativeReferences();
    void clearKeepsOrDropsFormats();
    void resolveNamesAndAddresses();
    void arrayFormulasFollowEdits();
};

void TestWorkbook::cellMapActsAsOrderedMap()
{
    // Random inserts and erases, checked against an ordered map: iteration both ways, find,
    // bounds, and rows left empty in between.
    CellMap cells;
    std::map<std::uint32_t, double> oracle;
    // The fixed seed makes each run go through the same sequence, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        // Two steps in three stay within rows 0 to 39; each third step multiplies the row by 400
        // and reaches up to 15600. This mixes crowded rows with long empty stretches.
        const int r = int(rng() % 40) * (step % 3 == 0 ? 400 : 1), c = int(rng() % 256);
        const std::uint32_t k = Sheet::key(std::min(r, kLastRow), c);
        if (rng() % 3 == 0) {
            QCOMPARE(cells.erase(k), oracle.erase(k));
        } else {
            Cell cl;
            cl.value = Value::number(step);
            // As with std::map, emplace must leave an existing cell alone and report false. Each
            // step stores its own number, so a value overwritten by mistake shows up in the walk
            // below.
            const bool added = cells.emplace(k, cl).second;
            QCOMPARE(added, oracle.emplace(k, step).second);
        }
        if (step % 997 == 0 || step == 19999) {
            QCOMPARE(cells.size(), oracle.size());
            auto o = oracle.begin();
            for (const auto &[key, cell] : cells) {
                // Checked before o is read, in case cells yields more entries than the map. The
                // check after the loop covers the opposite case.
                QVERIFY(o != oracle.end());
                QCOMPARE(key, o->first);
                QCOMPARE(cell.value.toNumber(), o->second);
                ++o;
            }
            QVERIFY(o == oracle.end());
            auto ro = oracle.rbegin();
            // The sizes were found equal above, so ro cannot run past its end before the cells do.
            for (auto it = cells.rbegin(); it != cells.rend(); ++it, ++ro)
                QCOMPARE(it->first, ro->first);
            // Random keys from the whole sheet mostly fall between stored cells or in empty rows,
            // where lower_bound has to skip ahead to the next cell in use.
            for (int probe = 0; probe < 200; ++probe) {
                const std::uint32_t q = Sheet::key(int(rng() % 16384), int(rng() % 256));
                const auto lb = cells.lower_bound(q);
                const auto olb = oracle.lower_bound(q);
                // Both have to agree on reaching the end before either result is dereferenced.
                QCOMPARE(lb == cells.end(), olb == oracle.end());
                if (olb != oracle.end())
                    QCOMPARE(lb->first, olb->first);
                QCOMPARE(cells.find(q) == cells.end(), !oracle.count(q));
            }
        }
    }
    // Erasing through an iterator gives the next cell, across empty rows.
    auto it = cells.begin();
    // The loop uses only the iterator that erase returns and asks for end() afresh each time,
    // because the container changes on every pass.
    while (it != cells.end())
        it = cells.erase(it);
    QVERIFY(cells.empty());
    QVERIFY(cells.begin() == cells.end());
}

void TestWorkbook::arrayFormulasFollowEdits()
{
    Workbook b;
    for (int r = 0; r < 3; ++r)
        b.setNumber(0, r, 0, r + 1);
    // B1:B3 hold one array formula over A1:A3, whose values are 1, 2 and 3, so B3 shows 3*2 = 6.
    QVERIFY(b.setArrayFormula(0, Range(0, 1, 2, 1), "A1:A3*2"));
    QCOMPARE(b.value(0, 2, 1), Value::number(6));
    // A new first row moves both the array's own range, now B2:B4, and the cells it reads, now
    // A2:A4.
    QVERIFY(b.insertCells(0, Range::rows(0, 0), ShiftKind::Rows));
    QCOMPARE(b.sheet(0).arrayFormulas.size(), 1);
    QCOMPARE(rangeAddress(b.sheet(0).arrayFormulas[0].range), QString("B2:B4"));
    QCOMPARE(b.formulaText(0, 3, 1), QString("=A2:A4*2"));
    // Deleting one of its rows leaves single formulas, no broken array.
    QVERIFY(b.deleteCells(0, Range::rows(2, 2), ShiftKind::Rows));
    QVERIFY(b.sheet(0).arrayFormulas.isEmpty());
    // B3 is the former B4, moved up by the deletion; it is still a formula although the array is
    // gone.
    QVERIFY(b.cell(0, 2, 1)->isFormula());
    // Clearing a cell of an array ends the array too.
    QVERIFY(b.setArrayFormula(0, Range(0, 3, 1, 3), "1+1"));
    b.clear(0, Range(1, 3, 1, 3), ClearWhat::Contents);
    QVERIFY(b.sheet(0).arrayFormulas.isEmpty());
}

void TestWorkbook::resolveNamesAndAddresses()
{
    Workbook b;
    b.addSheet("Rates");
    // Product names J1 on the first sheet and Rate names B2 on the sheet Rates, so the lookups can
    // tell a name's own sheet from the sheet they start on.
    b.setName("Product", 0, Range(0, 9, 0, 9));
    b.setName("Rate", 1, Range(1, 1, 1, 1));
    // Names are found whatever their case. The second argument is the sheet to assume for an
    // address without one; a name keeps its own sheet, so this gives 0 and not 1.
    const auto p = b.resolve("product", 1);
    QVERIFY(p);
    QCOMPARE(p->sheet, 0);
    QCOMPARE(rangeAddress(p->range), QString("J1"));
    QCOMPARE(b.resolve("Rate", 0)->sheet, 1);
    QCOMPARE(b.resolve("A1:H40", 1)->sheet, 1);
    QCOMPARE(rangeAddress(b.resolve("Rates!$B$2", 0)->range), QString("B2"));
    // An unknown name or sheet gives an empty result, so callers have to test it before using the
    // arrow.
    QVERIFY(!b.resolve("Missing", 0));
    QVERIFY(!b.resolve("Nosheet!A1", 0));
}

void TestWorkbook::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical"); // empty: refused
    QTest::newRow("cell") << "D8" << "D8";
    QTest::newRow("absolute") << "$d$8" << "D8";
    QTest::newRow("range") << "A1:H40" << "A1:H40";
    // The corners may come in either order; the parsed range runs from top left to bottom right.
    QTest::newRow("reversed") << "H40:A1" << "A1:H40";
    // parseRange accepts a quoted sheet prefix, and rangeAddress gives back only the cells.
    QTest::newRow("sheet") << "'My sheet'!B2:C3" << "B2:C3";
    // Whole columns extend over all 16384 rows, and whole rows, below, over the 256 columns A to
    // IV.
    QTest::newRow("columns") << "C:D" << "C1:D16384";
    QTest::newRow("rows") << "5:7" << "A5:IV7";
    QTest::newRow("last") << "IV16384" << "IV16384";
    // IW is column 257 and A16385 one row past the end: both are refused, not cut back to the
    // edge.
    QTest::newRow("past columns") << "IW1" << "";
    QTest::newRow("past rows") << "A16385" << "";
    QTest::newRow("row 0") << "A0" << "";
    // A cell on one side and a bare column on the other do not make a range.
    QTest::newRow("mixed sides") << "A1:C" << "";
    QTest::newRow("junk") << "A1B" << "";
    QTest::newRow("empty") << "" << "";
}

void TestWorkbook::addresses()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    const auto r = parseRange(text);
    if (canonical.isEmpty()) {
        QVERIFY(!r);
        return;
    }
    QVERIFY(r);
    QCOMPARE(rangeAddress(*r), canonical);
}

void TestWorkbook::wholeColumnAndRowFormatsAreRanges()
{
    Workbook b;
    // C4 has content before any colour is set, so it exists as a cell of its own and has to pick
    // up the column formats applied later.
    b.setNumber(0, 3, 2, 1.5);
    const ColorIndex red = 10;
    b.setFillColor(0, Range::cols(0, kLastCol), red);  // the whole sheet
    b.setFillColor(0, Range::cols(2, 4), 12);           // three whole columns
    b.setFont(0, Range::rows(9, 9), FontChange{.bold = true});
    // Stored by ranges: only the one cell with content, plus crossings of the row with
    // formatted columns, exist as cells.
    QVERIFY(b.sheet(0).cells().size() <= 1 + kMaxCols);
    // No cell is stored this far down; the format comes from the column.
    QCOMPARE(b.format(0, 16000, 200).pattern.fg, red);
    QCOMPARE(b.format(0, 16000, 3).pattern.fg, ColorIndex(12));
    QCOMPARE(b.format(0, 3, 2).pattern.fg, ColorIndex(12));
    QCOMPARE(b.format(0, 3, 2).pattern.pattern, 1);
    QVERIFY(b.format(0, 9, 100).font.bold);
    // Setting bold on the row changes only that attribute, so the fill of the column shows through
    // at the crossing.
    QCOMPARE(b.format(0, 9, 100).pattern.fg, red);
    QVERIFY(!b.format(0, 10, 100).font.bold);
}

void TestWorkbook::formatPrecedenceAtCrossings()
{
    // A column coloured after a row was made bold keeps the bold at the crossing, and the
    // other way round.
    Workbook b;
    b.setFont(0, Range::rows(4, 4), FontChange{.italic = true});
    b.setFillColor(0, Range::cols(1, 1), 13);
    QVERIFY(b.format(0, 4, 1).font.italic);
    QCOMPARE(b.format(0, 4, 1).pattern.fg, ColorIndex(13));
    // Here the column is coloured first and the row made bold afterwards, the reverse of row 4.
    b.setFont(0, Range::rows(6, 6), FontChange{.bold = true});
    QVERIFY(b.format(0, 6, 1).font.bold);
    QCOMPARE(b.format(0, 6, 1).pattern.fg, ColorIndex(13));
    QVERIFY(!b.format(0, 6, 2).font.italic);
}

void TestWorkbook::borderOutlineAndInside()
{
    Workbook b;
    BorderChange outline;
    // An outline touches only the outer edges of B2:D4: B2 gets left and top, D4 its bottom, and
    // C3 in the middle nothing.
    outline.outline = 2;
    b.setBorder(0, Range(1, 1, 3, 3), outline);
    QCOMPARE(b.format(0, 1, 1).borders.left.style, 2);
    QCOMPARE(b.format(0, 1, 1).borders.top.style, 2);
    QCOMPARE(b.format(0, 2, 2).borders.left.style, 0); // inside untouched
    QCOMPARE(b.format(0, 3, 3).borders.bottom.style, 2);
    BorderChange bottom;
    bottom.bottom = 1;
    b.setBorder(0, Range(2, 2, 2, 2), bottom);
    QCOMPARE(b.format(0, 2, 2).borders.bottom.style, 1);
    QCOMPARE(b.format(0, 1, 1).borders.left.style, 2); // -1 sides keep what they had
}

void TestWorkbook::rgbFontColourGetsPaletteSlot()
{
    Workbook b;
    const ColorRef odd = colorRef(0x12, 0x34, 0x56);
    b.setFont(0, Range(0, 0, 0, 0), FontChange{.color = odd});
    const ColorIndex i = b.format(0, 0, 0).font.color;
    // The cell stores a palette index, not the colour itself, so the exact colour has to be read
    // back through the palette.
    QCOMPARE(b.palette().color(i), odd);
    // An entry in use is not taken for the next colour.
    b.setFont(0, Range(1, 0, 1, 0), FontChange{.color = colorRef(1, 2, 3)});
    QVERIFY(b.format(0, 1, 0).font.color != i);
    QCOMPARE(b.palette().color(i), odd);
    // Sizes a file cannot hold are refused whole.
    QVERIFY(!b.setFont(0, Range(2, 0, 2, 0), FontChange{.heightTwips = 410 * 20, .bold = true}));
    QVERIFY(!b.format(0, 2, 0).font.bold);
    // A colour the palette has takes that entry.
    b.setFont(0, Range(2, 0, 2, 0), FontChange{.color = colorRef(255, 0, 0)});
    QCOMPARE(b.palette().color(b.format(0, 2, 0).font.color), colorRef(255, 0, 0));
}

void TestWorkbook::oneNotificationPerOperation()
{
    Workbook b;
    int calls = 0;
    ChangeKind last = ChangeKind::Content;
    b.setChangedCallback([&](ChangeKind k, int, const Range &) { ++calls; last = k; });
    // A thousand cells change, yet the callback runs once with the kind Format.
    b.setPattern(0, Range(0, 0, 99, 9), 1, 10, -1);
    QCOMPARE(calls, 1);
    QCOMPARE(last, ChangeKind::Format);
    BorderChange all;
    // Outline and single sides in one change still count as one operation.
    all.outline = 1;
    all.left = all.right = all.top = all.bottom = 1;
    b.setBorder(0, Range(0, 0, 9, 9), all);
    QCOMPARE(calls, 2);
    b.setNumber(0, 0, 0, 1);
    QCOMPARE(calls, 3);
    QCOMPARE(last, ChangeKind::Content);
    b.insertCells(0, Range::rows(0, 0), ShiftKind::Rows);
    QCOMPARE(calls, 4);
    QCOMPARE(last, ChangeKind::Structure);
}

void TestWorkbook::entriesAndShownText()
{
    Workbook b;
    QVERIFY(b.setEntry(0, 0, 0, "12.5"));
    QVERIFY(b.setEntry(0, 0, 1, "true"));
    QVERIFY(b.setEntry(0, 0, 2, "#DIV/0!"));
    QVERIFY(b.setEntry(0, 0, 3, "abc"));
    // A2 and A3 are empty, so the sum is 12.5 and the result 25. The lower-case function name is
    // accepted and comes back as SUM.
    QVERIFY(b.setEntry(0, 0, 4, "=sum(A1:A3)*2"));
    QString err;
    // A formula that does not parse is refused and the reason is put into err.
    QVERIFY(!b.setEntry(0, 0, 5, "=SUM(", &err));
    QVERIFY(!err.isEmpty());
    QCOMPARE(b.value(0, 0, 0), Value::number(12.5));
    QCOMPARE(b.value(0, 0, 1), Value::boolean(true));
    QCOMPARE(b.value(0, 0, 3), Value::text("abc"));
    QCOMPARE(b.value(0, 0, 4), Value::number(25));
    QCOMPARE(b.formulaText(0, 0, 4), QString("=SUM(A1:A3)*2"));
    // For a plain value formulaText gives the entry without an equals sign, and for an unused cell
    // an empty string.
    QCOMPARE(b.formulaText(0, 0, 0), QString("12.5"));
    QCOMPARE(b.formulaText(0, 9, 9), QString());
    b.setNumberFormat(0, Range(0, 0, 0, 0), "0.00%");
    QCOMPARE(b.shownText(0, 0, 0), QString("1250.00%"));
    // A typed entry brings the format it implies to a cell still in General, not to others.
    QVERIFY(b.setEntry(0, 1, 0, "12%"));
    QCOMPARE(b.value(0, 1, 0), Value::number(0.12));
    QCOMPARE(b.shownText(0, 1, 0), QString("12%"));
    // The cell already has the format 0.00%, so the dollar entry changes only the value.
    QVERIFY(b.setEntry(0, 0, 0, "$5.25"));
    QCOMPARE(b.value(0, 0, 0), Value::number(5.25));
    QCOMPARE(b.format(0, 0, 0).numberFormat, QString("0.00%"));
    QCOMPARE(b.shownText(0, 0, 1), QString("TRUE"));
}

void TestWorkbook::recalcInDependencyOrder()
{
    Workbook b;
    // Nothing is computed until recalc is called, so the formulas can be entered before the cells
    // they read.
    b.autoRecalc = false;
    // Written so that a pass in storage order would read stale values.
    QVERIFY(b.setFormula(0, 0, 0, "A2+1"));
    QVERIFY(b.setFormula(0, 1, 0, "A3*2"));
    b.setNumber(0, 2, 0, 5);
    b.addSheet("Other");
    // This reads the first sheet both directly and through an area: 11 + (11+10+5) = 37. The name
    // Total then carries the 37 back to the first sheet, where A6 makes it 370.
    QVERIFY(b.setFormula(1, 0, 0, "Sheet1!A1+SUM(Sheet1!A1:A3)"));
    b.setName("Total", 1, Range(0, 0, 0, 0));
    QVERIFY(b.setFormula(0, 5, 0, "Total*10"));
    b.recalc();
    QCOMPARE(b.value(0, 1, 0), Value::number(10));
    QCOMPARE(b.value(0, 0, 0), Value::number(11));
    QCOMPARE(b.value(1, 0, 0), Value::number(11 + 26));
    QCOMPARE(b.value(0, 5, 0), Value::number(370));
}

// Each of the 15999 formulas reads the cell below it, with the only number at the bottom. An
// evaluation that nests one call per reference would go that deep here.
void TestWorkbook::recalcLongChain()
{
    Workbook b;
    b.autoRecalc = false;
    const int n = 16000;
    for (int r = 0; r < n - 1; ++r)
        QVERIFY(b.setFormula(0, r, 0, QString("A%1+1").arg(r + 2)));
    b.setNumber(0, n - 1, 0, 0);
    b.recalc();
    QCOMPARE(b.value(0, 0, 0), Value::number(n - 1));
}

void TestWorkbook::entriesRecalculateWhatTheyReach()
{
    Workbook b;
    b.setNumber(0, 0, 0, 1); // A1
    // The row in the text counts from 1, so formula r reads the cell just above it: r = 1 puts
    // A1+1 into A2. With A1 = 1, A50 is 50.
    for (int r = 1; r < 50; ++r)
        QVERIFY(b.setFormula(0, r, 0, QString("A%1+1").arg(r)));
    QVERIFY(b.setFormula(0, 0, 1, "SUM(A1:A50)"));   // B1, through an area
    b.setName("Total", 0, Range(0, 1, 0, 1));
    QVERIFY(b.setFormula(0, 1, 1, "Total*2"));       // B2, through a name
    b.addSheet("Other");
    QVERIFY(b.setFormula(1, 0, 0, "Sheet1!A50*10")); // another sheet
    QCOMPARE(b.value(0, 49, 0), Value::number(50));
    QCOMPARE(b.value(0, 0, 1), Value::number(1275));
    QCOMPARE(b.value(0, 1, 1), Value::number(2550));
    QCOMPARE(b.value(1, 0, 0), Value::number(500));

    // A1 grows by 100 and so do all 50 cells of the chain: the sum goes from 1275 to 1275 + 50*100
    // = 6275.
    b.setNumber(0, 0, 0, 101); // every reader follows, through the chain, the area and the name
    QCOMPARE(b.value(0, 49, 0), Value::number(150));
    QCOMPARE(b.value(0, 0, 1), Value::number(6275));
    QCOMPARE(b.value(0, 1, 1), Value::number(12550));
    QCOMPARE(b.value(1, 0, 0), Value::number(1500));

    // A formula replaced by a value no longer reads its old cells; one put back reads again.
    b.setNumber(0, 25, 0, 0);                     // A26
    QCOMPARE(b.value(0, 49, 0), Value::number(24));
    b.setNumber(0, 24, 0, 1000);                  // A25: nothing reads it any more
    QCOMPARE(b.value(0, 49, 0), Value::number(24));
    // A26 reads A25 again, so it becomes 1001 and A50 is 1001+24 = 1025.
    QVERIFY(b.setFormula(0, 25, 0, "A25+1"));
    QCOMPARE(b.value(0, 49, 0), Value::number(1025));
    // An emptied cell counts as 0 for its readers, so A2 becomes 0+1.
    b.clear(0, Range(0, 0, 0, 0), ClearWhat::Contents);
    QCOMPARE(b.value(0, 1, 0), Value::number(1));

    // A formula put on a sheet directly (as a reader does) is found by the next entry.
    b.sheet(0).ensureCell(5, 5).formula = std::make_shared<Formula>(Formula{quorix::formula::parseFormula("D1*3").expr});
    b.setNumber(0, 0, 3, 7);
    QCOMPARE(b.value(0, 5, 5), Value::number(21));
}

void TestWorkbook::circularReferencesKeepTheirValues()
{
    Workbook b;
    // Closed by one entry: the cell keeps 0, its reader uses it, the entry reports once.
    QVERIFY(b.setFormula(0, 1, 0, "A1*2+1"));
    QVERIFY(!b.takeCircularReference());
    QVERIFY(b.setFormula(0, 0, 0, "A1+1"));
    // Taking the report also removes it; the second call below finds none.
    const auto ref = b.takeCircularReference();
    QVERIFY(ref);
    QCOMPARE(Workbook::circularReferenceText(*ref), QString("Circular reference in A1."));
    QVERIFY(!b.takeCircularReference());
    for (int i = 0; i < 3; ++i) {
        b.recalc();
        b.setNumber(0, 5, 5, i); // unrelated entries neither grow it nor report
        QVERIFY(!b.takeCircularReference());
    }
    QCOMPARE(b.value(0, 0, 0), Value::number(0));
    // A2 only reads the loop and is not part of it, so it is computed from the kept 0: 0*2+1 = 1.
    QCOMPARE(b.value(0, 1, 0), Value::number(1));

    // Two cells: the entry closing the loop names its own cell; a value the loop reads
    // changes nothing in it.
    QVERIFY(b.setFormula(0, 0, 2, "D1+E1"));  // C1
    QVERIFY(b.setFormula(0, 0, 3, "C1+1"));   // D1
    // The report holds sheet, row and column. It names D1, whose entry closed the loop, and not
    // C1, which was entered first.
    QCOMPARE(b.takeCircularReference(), (Workbook::CircularReference{0, 0, 3}));
    b.setNumber(0, 0, 4, 50);                 // E1
    QVERIFY(!b.takeCircularReference());
    QCOMPARE(b.value(0, 0, 2), Value::number(0));
    QCOMPARE(b.value(0, 0, 3), Value::number(0));

    // Broken by an entry: everything computes again.
    b.setNumber(0, 0, 0, 7);
    QCOMPARE(b.value(0, 1, 0), Value::number(15));
    b.setNumber(0, 0, 3, 1);
    QCOMPARE(b.value(0, 0, 2), Value::number(51));

    // A cycle read from a file keeps the file's results.
    Workbook f;
    f.autoRecalc = false;
    // The stored result comes in along with the expression. Computing A1 from B1 would give 7, so
    // a 5 that survives two recalcs shows the loop was left alone.
    f.setFormulaExpr(0, 0, 0, quorix::formula::parseFormula("B1+1").expr, Value::number(5));
    f.setFormulaExpr(0, 0, 1, quorix::formula::parseFormula("A1+1").expr, Value::number(6));
    // C1 is outside the loop, so its stored 0 is replaced: 5*10 = 50.
    f.setFormulaExpr(0, 0, 2, quorix::formula::parseFormula("A1*10").expr, Value::number(0));
    f.recalc();
    f.recalc();
    QCOMPARE(f.value(0, 0, 0), Value::number(5));
    QCOMPARE(f.value(0, 0, 1), Value::number(6));
    QCOMPARE(f.value(0, 0, 2), Value::number(50));
}

void TestWorkbook::insertDeleteRowsAdjustReferences()
{
    Workbook b;
    b.autoRecalc = false;
    b.setNumber(0, 2, 1, 4);                 // B3
    QVERIFY(b.setFormula(0, 9, 1, "SUM(B1:B5)+$B$3"));
    b.setName("Product", 0, Range(4, 2, 4, 2)); // C5
    b.sheet(0).printArea = Range(0, 0, 19, 7);
    b.sheet(0).setRowHeight(6, 400);
    // Two rows go in below row 1. The area grows because they fall inside it, from B1:B5 to B1:B7,
    // and the absolute $B$3 moves like a relative reference. The name, the print area and the row
    // height follow too.
    QVERIFY(b.insertCells(0, Range::rows(1, 2), ShiftKind::Rows));
    QCOMPARE(b.value(0, 4, 1), Value::number(4));
    QCOMPARE(b.formulaText(0, 11, 1), QString("=SUM(B1:B7)+$B$5"));
    QCOMPARE(rangeAddress(*b.findName("product")->range), QString("C7"));
    QCOMPARE(rangeAddress(*b.sheet(0).printArea), QString("A1:H22"));
    QCOMPARE(b.sheet(0).rowHeight(8), 400);
    {
        // A drawing object below the inserted rows moves down with its cells.
        DrawingObject box;
        box.row1 = 5; box.row2 = 8; box.col1 = 1; box.col2 = 3;
        DrawingObject gone = box;
        gone.row1 = gone.row2 = 0;
        b.sheet(0).objects = {box, gone};
        // The rows go in above the box, so both of its ends move by two, from 5 to 7 and from 8 to
        // 10.
        QVERIFY(b.insertCells(0, Range::rows(2, 3), ShiftKind::Rows));
        QCOMPARE(b.sheet(0).objects[0].row1, 7);
        QCOMPARE(b.sheet(0).objects[0].row2, 10);
        // The second object lies wholly in row 0 and disappears with it; the box moves up to row
        // 6.
        QVERIFY(b.deleteCells(0, Range::rows(0, 0), ShiftKind::Rows)); // takes the second object
        QCOMPARE(b.sheet(0).objects.size(), 1);
        QVERIFY(b.deleteCells(0, Range::rows(1, 2), ShiftKind::Rows));
        QCOMPARE(b.sheet(0).objects[0].row1, 4);
        // The four steps add and remove three rows each. The formula's area now starts one row
        // lower than before the block, but the deletion that follows takes that row away, so it
        // ends as B1:B5 again.
        QVERIFY(b.insertCells(0, Range::rows(0, 0), ShiftKind::Rows)); // back where the next steps expect it
        b.sheet(0).objects.clear();
    }
    QVERIFY(b.deleteCells(0, Range::rows(0, 1), ShiftKind::Rows));
    QCOMPARE(b.formulaText(0, 9, 1), QString("=SUM(B1:B5)+$B$3"));
    QCOMPARE(rangeAddress(*b.sheet(0).printArea), QString("A1:H20"));
    QVERIFY(b.insertCells(0, Range::cols(0, 0), ShiftKind::Columns));
    QCOMPARE(b.formulaText(0, 9, 2), QString("=SUM(C1:C5)+$C$3"));
    QCOMPARE(rangeAddress(*b.findName("Product")->range), QString("D5"));
}

void TestWorkbook::deleteBlockGivesRefError()
{
    Workbook b;
    b.autoRecalc = false;
    b.setNumber(0, 0, 0, 1);
    b.setNumber(0, 1, 0, 2);
    b.setNumber(0, 1, 1, 3);
    // D6 reads A1, which is about to be deleted, and B2, which lies outside the shifted column.
    QVERIFY(b.setFormula(0, 5, 3, "A1+B2"));
    // Delete A1 shifting the column up: A2 becomes A1; B2 stays.
    QVERIFY(b.deleteCells(0, Range(0, 0, 0, 0), ShiftKind::Block));
    // The 2 has moved up into A1, yet the formula must not pick it up: its reference was to the
    // deleted cell and becomes #REF!.
    QCOMPARE(b.value(0, 0, 0), Value::number(2));
    QCOMPARE(b.value(0, 1, 1), Value::number(3));
    QVERIFY(b.formulaText(0, 5, 3).contains("#REF!"));
    QVERIFY(b.formulaText(0, 5, 3).contains("B2"));
}

void TestWorkbook::insertRefusedWhenContentFallsOff()
{
    Workbook b;
    b.setText(0, kLastRow, 0, "last");
    // The text in the last row would be pushed off the sheet, so the insertion returns false and
    // leaves the cells where they were.
    QVERIFY(!b.insertCells(0, Range::rows(0, 0), ShiftKind::Rows));
    QCOMPARE(b.value(0, kLastRow, 0), Value::text("last"));
}

void TestWorkbook::sortMixedKinds()
{
    Workbook b;
    b.autoRecalc = false;
    // One entry of each kind in mixed order. Ascending they come out as numbers, texts regardless
    // of case, logical values, errors and blanks.
    const QStringList entries = {"banana", "10", "", "TRUE", "apple", "2", "#N/A", "Cherry"};
    for (int i = 0; i < entries.size(); ++i) {
        QVERIFY(b.setEntry(0, i, 0, entries[i]));
        b.setNumber(0, i, 1, i); // the row's other cell travels with it
    }
    b.sort(0, Range(0, 0, entries.size() - 1, 1), true, 1, 2, 1);
    QStringList got;
    for (int i = 0; i < entries.size(); ++i)
        got << b.formulaText(0, i, 0);
    QCOMPARE(got, QStringList({"2", "10", "apple", "banana", "Cherry", "TRUE", "#N/A", ""}));
    // The 2 was entry number 5, so a 5 beside it shows that whole rows were moved.
    QCOMPARE(b.value(0, 0, 1), Value::number(5));
    // Negative keys reverse the order, except that the blank stays at the end both ways.
    b.sort(0, Range(0, 0, entries.size() - 1, 1), true, -1, -2, -1);
    got.clear();
    for (int i = 0; i < entries.size(); ++i)
        got << b.formulaText(0, i, 0);
    QCOMPARE(got, QStringList({"#N/A", "TRUE", "Cherry", "banana", "apple", "10", "2", ""}));
}

void TestWorkbook::copyDownMovesRelativeReferences()
{
    Workbook b;
    for (int r = 0; r < 4; ++r) {
        b.setNumber(0, r, 0, r + 1);
        b.setNumber(0, r, 1, 10);
    }
    QVERIFY(b.setFormula(0, 0, 2, "A1*B1+$B$1"));
    b.setNumberFormat(0, Range(0, 2, 0, 2), "0.00");
    // The first row of the range is the source for the rows below. In C4 the relative references
    // have moved by three rows while $B$1 stays: 4*10+10 = 50. The number format is copied as
    // well.
    b.copyDown(0, Range(0, 2, 3, 2));
    QCOMPARE(b.formulaText(0, 3, 2), QString("=A4*B4+$B$1"));
    QCOMPARE(b.value(0, 3, 2), Value::number(50));
    QCOMPARE(b.format(0, 3, 2).numberFormat, QString("0.00"));
    // Here the first column is the source: B1 loses its 10 and takes the 1 from A1.
    b.copyRight(0, Range(0, 0, 0, 1));
    QCOMPARE(b.value(0, 0, 1), Value::number(1));
}

void TestWorkbook::clearKeepsOrDropsFormats()
{
    Workbook b;
    b.setText(0, 0, 0, "x");
    b.setNumberFormat(0, Range(0, 0, 0, 0), "0.0");
    // Clearing the contents removes the text but keeps the number format on the cell.
    b.clear(0, Range(0, 0, 0, 0), ClearWhat::Contents);
    QCOMPARE(b.formulaText(0, 0, 0), QString());
    QCOMPARE(b.format(0, 0, 0).numberFormat, QString("0.0"));
    b.setText(0, 0, 0, "x");
    b.setFillColor(0, Range::cols(3, 3), 10);
    // Clearing everything on the whole sheet removes the stored cells and also the fill set on the
    // whole column, so D101 is back to no pattern.
    b.clear(0, Range::wholeSheet(), ClearWhat::All);
    QVERIFY(b.sheet(0).cells().empty());
    QCOMPARE(b.format(0, 100, 3).pattern.pattern, 0);
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
