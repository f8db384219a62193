// Members of the spreadsheet control the forms code calls, as tables of cases: sheets, structure
// edits, sorting, recalculation, geometry, the print settings and what a save keeps of them.

#include "controls/sheet/SS.h"

#include "formats/biff/Biff.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quorix::wb;
using sheet::SS;

// Drives the spreadsheet control SS through its public calls and compares return codes, cell texts
// and positions with expected values. Each test builds its own SS, so no state passes from one
// case to the next, and a slot ending in _data fills the rows that the slot of the same base name
// fetches. Calls such as SetTextRC count rows and columns from 1, while workbook() and
// cellRectPixels() count from 0, and several checks cross between the two. A return of 0 means
// done; a refused call returns one of the sheet::kErr codes.
class TestSheetMembers : public QObject
{
    Q_OBJECT

private slots:
    void sheets();
    void insertAndDelete_data();
    void insertAndDelete();
    void sortKeys_data();
    void sortKeys();
    void recalcHeldByDoStartRecalc();
    void geometry();
    void frozenPanesStay();
    void printSettingsSave();
    void printTitlesNeedWholeRowsOrColumns();
    void validationRuleIsEmpty();
    void keysNavigate_data();
    void keysNavigate();
};

void TestSheetMembers::sheets()
{
    SS ss;
    QCOMPARE(ss.NumSheets(), 1);
    QCOMPARE(ss.EditDeleteSheets(), sheet::kErrSelection); // never the last one
    ss.SetTextRC(1, 1, QStringLiteral("first"));
    QCOMPARE(ss.EditInsertSheets(), 0);
    QCOMPARE(ss.NumSheets(), 2);
    QCOMPARE(ss.Sheet(), 1); // the new sheet stands before the old one and is shown
    // Type 0 is a blank cell. The text typed earlier stayed with the old sheet, which the insert
    // has renumbered from 1 to 2.
    QCOMPARE(ss.TypeRC(1, 1), 0);
    QCOMPARE(ss.SetSheet(2), 0);
    QCOMPARE(ss.TextRC(1, 1), QStringLiteral("first"));
    QCOMPARE(ss.SetSheet(3), sheet::kErrArgument);
    // The refused SetSheet(3) leaves sheet 2 current, so this deletes the sheet holding "first".
    // The blank sheet that remains proves which of the two went.
    QCOMPARE(ss.EditDeleteSheets(), 0);
    QCOMPARE(ss.NumSheets(), 1);
    QCOMPARE(ss.TypeRC(1, 1), 0);
}

void TestSheetMembers::insertAndDelete_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("insert");
    // As the rows show, code 1 shifts cells down on insert and up on delete, 2 shifts them right,
    // 3 works on whole rows and 4 on whole columns.
    QTest::addColumn<int>("code");
    // The column is declared int and QTest compares the type of each value streamed into it, hence
    // the int() around the error constants below.
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("b2"); // what B2 (was the "x" there) holds after
    QTest::addColumn<QString>("moved");
    QTest::newRow("insert block") << "B2" << true << 1 << 0 << "" << "B3";
    QTest::newRow("insert cells right") << "B2" << true << 2 << 0 << "" << "C2";
    QTest::newRow("insert rows") << "2:2" << true << 3 << 0 << "" << "B3";
    QTest::newRow("insert columns") << "B:B" << true << 4 << 0 << "" << "C2";
    // Here the selection is the cell above the "x", so closing the gap pulls the "x" from B2 up to
    // B1. The row and column deletes likewise remove a neighbour, not the "x" itself.
    QTest::newRow("delete block") << "B1" << false << 1 << 0 << "" << "B1";
    QTest::newRow("delete rows") << "1:1" << false << 3 << 0 << "" << "B1";
    QTest::newRow("delete columns") << "A:A" << false << 4 << 0 << "" << "A2";
    QTest::newRow("bad code") << "B2" << true << 5 << int(sheet::kErrArgument) << "x" << "B2";
    QTest::newRow("rows over the whole sheet") << "A:IV" << true << 3 << int(sheet::kErrSelection) << "x" << "B2";
}

void TestSheetMembers::insertAndDelete()
{
    QFETCH(QString, selection);
    QFETCH(bool, insert);
    QFETCH(int, code);
    QFETCH(int, result);
    QFETCH(QString, b2);
    QFETCH(QString, moved);
    SS ss;
    ss.SetTextRC(2, 2, QStringLiteral("x"));
    // E5 lies below and right of the edited cells, so a row or column edit moves the formula as
    // well as the cell it reads.
    ss.SetFormulaRC(5, 5, QStringLiteral("=B2"));
    ss.SetSelection(selection);
    QCOMPARE(insert ? ss.EditInsert(code) : ss.EditDelete(code), result);
    QCOMPARE(ss.TextRC(2, 2), b2);
    // parseCell counts from 0 and TextRC from 1, hence the + 1. The result is dereferenced
    // unchecked, so "moved" must hold a valid address in each row of the table.
    const auto at = parseCell(moved);
    QCOMPARE(ss.TextRC(at->row + 1, at->col + 1), QStringLiteral("x"));
    // The formula reading the cell follows it (it may have moved too).
    bool found = false;
    // Each edit shifts by one at most: inserting a row takes the formula from E5 to E6, inserting
    // a column takes it to F5. Searching A1:F6 therefore reaches it in every case.
    for (int r = 1; r <= 6 && !found; ++r)
        for (int c = 1; c <= 6 && !found; ++c)
            found = ss.FormulaRC(r, c) == QLatin1Char('=') + moved;
    QVERIFY(found);
}

void TestSheetMembers::sortKeys_data()
{
    // The sign of a key gives the direction and its size the column: 1 is column 1 ascending, -2
    // is column 2 descending, 0 is no key.
    QTest::addColumn<int>("key1");
    QTest::addColumn<int>("key2");
    QTest::addColumn<QString>("firstColumn");
    QTest::addColumn<int>("code");
    // Ascending puts numbers before text. The blank comes last here and also in the descending
    // case, so it isn't simply reversed with the rest.
    QTest::newRow("ascending") << 1 << 0 << "1,2,2,b,(blank)" << 0;
    QTest::newRow("descending") << -1 << 0 << "b,2,2,1,(blank)" << 0;
    QTest::newRow("second key breaks ties") << 1 << -2 << "1,2,2,b,(blank)" << 0;
    // The sorted range has two columns, so key 3 is refused and the expected order is the one the
    // cells were entered in.
    QTest::newRow("key outside the range") << 3 << 0 << "2,b,1,(blank),2" << int(sheet::kErrArgument);
}

void TestSheetMembers::sortKeys()
{
    QFETCH(int, key1);
    QFETCH(int, key2);
    QFETCH(QString, firstColumn);
    QFETCH(int, code);
    SS ss;
    const QStringList a{QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("1"), QString(), QStringLiteral("2")};
    const QStringList b{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("w"), QStringLiteral("v")};
    for (int i = 0; i < 5; ++i) {
        ss.SetTextRC(i + 1, 1, a[i]);
        ss.SetTextRC(i + 1, 2, b[i]);
    }
    // The range is A1:B5, given as first row, first column, last row, last column. Column B
    // travels with A, which the tie check below relies on.
    QCOMPARE(ss.Sort3(1, 1, 5, 2, true, key1, key2, 0), code);
    QStringList got;
    // A blank is told by its type, not its text, and spelt out so that it is visible in the joined
    // string.
    for (int i = 1; i <= 5; ++i)
        got << (ss.TypeRC(i, 1) == 0 ? QStringLiteral("(blank)") : ss.TextRC(i, 1));
    QCOMPARE(got.join(u','), firstColumn);
    if (key2 == -2) {
        QCOMPARE(ss.TextRC(2, 2), QStringLiteral("x")); // 2/x before 2/v, descending
        QCOMPARE(ss.TextRC(3, 2), QStringLiteral("v"));
    }
}

void TestSheetMembers::recalcHeldByDoStartRecalc()
{
    SS ss;
    ss.SetTextRC(1, 1, QStringLiteral("2"));
    ss.SetFormulaRC(1, 2, QStringLiteral("=A1*10"));
    ss.SetDoStartRecalc(false);
    ss.SetTextRC(1, 1, QStringLiteral("3"));
    // The new A1 is stored, but B1 still shows 2 * 10 because calculation is on hold.
    QCOMPARE(ss.TextRC(1, 2), QStringLiteral("20"));
    ss.SetDoStartRecalc(true);
    // Lifting the hold is enough to bring B1 up to 3 * 10; no Recalc call is needed.
    QCOMPARE(ss.TextRC(1, 2), QStringLiteral("30"));
    // Manual calculation waits for Recalc.
    ss.SetAutoRecalc(false);
    ss.SetTextRC(1, 1, QStringLiteral("4"));
    QCOMPARE(ss.TextRC(1, 2), QStringLiteral("30"));
    QCOMPARE(ss.Recalc(), 0);
    QCOMPARE(ss.TextRC(1, 2), QStringLiteral("40"));
}

void TestSheetMembers::geometry()
{
    SS ss;
    // A fixed size settles which cells are in view, and the "shown" results below depend on that.
    ss.resize(800, 500);
    ss.SetTextRC(3, 2, QStringLiteral("a"));
    ss.SetTextRC(7, 5, QStringLiteral("b"));
    QCOMPARE(ss.LastRow(), 7);
    QCOMPARE(ss.LastCol(), 5);
    // Row 3 ends at column B even though the sheet reaches column E. A row without cells gives 0,
    // which is no valid column number.
    QCOMPARE(ss.LastColForRow(3), 2);
    QCOMPARE(ss.LastColForRow(4), 0);
    int x, y, w, h;
    bool shown;
    QCOMPARE(ss.RangeToTwips(1, 1, 1, 1, x, y, w, h, shown), 0);
    QCOMPARE((QList<int>{x, y}), (QList<int>{0, 0}));
    QVERIFY(shown);
    QCOMPARE(ss.RangeToTwips(2, 2, 3, 3, x, y, w, h, shown), 0);
    QCOMPARE(y, 255);            // one row of 255 twips above
    QCOMPARE(h, 2 * 255);
    QCOMPARE(w, 2 * 915);        // two default columns
    QCOMPARE(ss.SetTopRow(100), 0);
    QCOMPARE(ss.TopRow(), 100);
    // A range scrolled out of view is no error: the call still returns 0 and reports it through
    // "shown".
    QCOMPARE(ss.RangeToTwips(2, 2, 3, 3, x, y, w, h, shown), 0);
    QVERIFY(!shown);
    QCOMPARE(ss.SetTopRow(0), sheet::kErrArgument);
    QCOMPARE(ss.SetLeftCol(3), 0);
    QCOMPARE(ss.LeftCol(), 3);
    // TwipsToRC inverts the cell's position (from the control's top left: headings first).
    ss.SetTopRow(1);
    ss.SetLeftCol(1);
    ss.RangeToTwips(4, 3, 4, 3, x, y, w, h, shown);
    // With the view scrolled back to row 1 and column 1, the corner of A1 is where the cells begin
    // inside the control. RangeToTwips measures from that corner and TwipsToRC from the control's
    // own, so the difference is added, at 15 twips to the pixel.
    const QPoint origin = ss.cellRectPixels(0, 0).topLeft();
    const int ox = origin.x() * 15, oy = origin.y() * 15;
    int row = 0, col = 0;
    // The middle of C4 is used so that rounding between pixels and twips can't tip the point into
    // a neighbour. From the cells' corner that is x = 2 * 915 + 457 and y = 3 * 255 + 127.
    QCOMPARE(ss.TwipsToRC(ox + x + w / 2, oy + y + h / 2, row, col), 0);
    QCOMPARE((QList<int>{row, col}), (QList<int>{4, 3}));
    ss.TwipsToRC(ox + x + w / 2, 15, row, col);
    QCOMPARE(row, 0); // on the column heading
}

void TestSheetMembers::frozenPanesStay()
{
    SS ss;
    ss.resize(800, 500);
    ss.workbook().sheet(0).view.frozenRows = 2;
    ss.workbook().sheet(0).view.frozenCols = 1;
    // Taken before scrolling, as the reference for where A1 must remain.
    const QRect before = ss.cellRectPixels(0, 0);
    ss.SetTopRow(50);
    ss.SetLeftCol(10);
    const QRect a1 = ss.cellRectPixels(0, 0);
    QCOMPARE(a1, before);                                                    // A1 stays put
    QCOMPARE(ss.cellRectPixels(1, 9).top(), a1.bottom() + 1);                // row 2 stays frozen
    QCOMPARE(ss.cellRectPixels(49, 0).top(), ss.cellRectPixels(1, 0).bottom() + 1); // row 50 follows
    QCOMPARE(ss.cellRectPixels(49, 9).left(), a1.right() + 1);               // column J after A
    QCOMPARE(ss.TopRow(), 50);
    // Row 1 is itself frozen, so the request succeeds but is moved to the first row that can
    // scroll: 2 frozen rows + 1 = 3.
    QCOMPARE(ss.SetTopRow(1), 0);
    QCOMPARE(ss.TopRow(), 3); // the scrolled part starts below the frozen rows
}

void TestSheetMembers::printSettingsSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.xls"));
    {
        // The inner block destroys this control before the file is read, so the values checked
        // afterwards can come only from the file.
        SS ss;
        ss.SetTextRC(1, 1, QStringLiteral("x"));
        ss.SetPrintScaleFitToPage(true);
        // One page across and two down: different numbers, so that swapping the two on save or
        // load would show.
        ss.SetPrintScaleFitHPages(1);
        ss.SetPrintScaleFitVPages(2);
        ss.SetPrintHCenter(true);
        ss.SetPrintVCenter(true);
        ss.SetPrintLandscape(true);
        ss.SetPrintNoColor(true);
        ss.SetPrintRightMargin(0.5);
        QCOMPARE(ss.SetPrintArea(QStringLiteral("A1:H40")), 0);
        // An unknown name is refused without disturbing the area already set; A1:H40 is still what
        // gets saved and read back.
        QCOMPARE(ss.SetPrintArea(QStringLiteral("Nowhere")), sheet::kErrName);
        ss.SetEnableProtection(true);
        QCOMPARE(ss.Write(path, 4), 0);
    }
    SS ss;
    int type = 0;
    QCOMPARE(ss.Read(path, type), 0);
    QVERIFY(ss.PrintScaleFitToPage());
    QCOMPARE(ss.PrintScaleFitHPages(), 1);
    QCOMPARE(ss.PrintScaleFitVPages(), 2);
    QVERIFY(ss.PrintHCenter() && ss.PrintVCenter() && ss.PrintLandscape() && ss.PrintNoColor());
    QCOMPARE(ss.PrintRightMargin(), 0.5);
    QCOMPARE(ss.PrintArea(), QStringLiteral("A1:H40"));
    QVERIFY(ss.EnableProtection());
}

void TestSheetMembers::printTitlesNeedWholeRowsOrColumns()
{
    SS ss;
    ss.SetSelection(QStringLiteral("B2:C3"));
    QCOMPARE(ss.SetPrintTitlesFromSelection(), sheet::kErrSelection);
    ss.SetSelection(QStringLiteral("1:2"));
    QCOMPARE(ss.SetPrintTitlesFromSelection(), 0);
    // Selecting rows 1:2 stores a range over the full width, up to column IV. The address check
    // counts from 1 although the Range inside counts from 0.
    QCOMPARE(rangeAddress(*ss.workbook().sheet(0).printTitleRows), QStringLiteral("A1:IV2"));
    ss.SetSelection(QStringLiteral("A:A"));
    // Title columns are kept in a field of their own, apart from the title rows set just before.
    QCOMPARE(ss.SetPrintTitlesFromSelection(), 0);
    QVERIFY(ss.workbook().sheet(0).printTitleCols.has_value());
    ss.SetSelection(QStringLiteral("C3:D9"));
    // Any block will do as a print area, unlike print titles, which refused B2:C3 above.
    QCOMPARE(ss.SetPrintAreaFromSelection(), 0);
    QCOMPARE(ss.PrintArea(), QStringLiteral("C3:D9"));
}

void TestSheetMembers::validationRuleIsEmpty()
{
    SS ss;
    QCOMPARE(ss.GetValidationRule(), QString());
    QCOMPARE(ss.ErrorNumberToText(sheet::kErrLocked), QStringLiteral("Locked cells cannot be changed."));
    // 0 is the success code, so it has no message.
    QCOMPARE(ss.ErrorNumberToText(0), QString());
}

void TestSheetMembers::keysNavigate_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");
    // B2:B4 and B8 hold values; MaxRow is 20.
    QTest::newRow("ctrl+down to the end of the block") << "B2" << int(Qt::Key_Down) << int(Qt::ControlModifier) << "B4";
    // Starting on the last cell of a block, the jump crosses the empty B5:B7 and lands on the next
    // value.
    QTest::newRow("ctrl+down across empty cells") << "B4" << int(Qt::Key_Down) << int(Qt::ControlModifier) << "B8";
    QTest::newRow("ctrl+down to MaxRow") << "B8" << int(Qt::Key_Down) << int(Qt::ControlModifier) << "B20";
    QTest::newRow("ctrl+up to the block") << "B7" << int(Qt::Key_Up) << int(Qt::ControlModifier) << "B4";
    // Nothing stands to the right of B2, so the jump runs to the last column.
    QTest::newRow("ctrl+right to the edge") << "B2" << int(Qt::Key_Right) << int(Qt::ControlModifier) << "IV2";
    QTest::newRow("ctrl+home") << "D9" << int(Qt::Key_Home) << int(Qt::ControlModifier) << "A1";
    QTest::newRow("ctrl+end: last used cell") << "A1" << int(Qt::Key_End) << int(Qt::ControlModifier) << "B8";
    QTest::newRow("home") << "D9" << int(Qt::Key_Home) << 0 << "A9";
    QTest::newRow("down stops at MaxRow") << "C20" << int(Qt::Key_Down) << 0 << "C20";
    QTest::newRow("shift+down extends") << "B2" << int(Qt::Key_Down) << int(Qt::ShiftModifier) << "B2:B3";
    QTest::newRow("enter moves down") << "C5" << int(Qt::Key_Return) << 0 << "C6";
    QTest::newRow("tab moves right") << "C5" << int(Qt::Key_Tab) << 0 << "D5";
}

void TestSheetMembers::keysNavigate()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    SS ss;
    ss.resize(800, 500);
    // Sets the lower limit that the two MaxRow cases run into; without it they wouldn't stop at
    // row 20.
    ss.SetMaxRow(20);
    for (int r : {2, 3, 4, 8})
        ss.SetTextRC(r, 2, QString::number(r));
    QCOMPARE(ss.SetSelection(from), 0);
    // The event goes straight to the widget, so the control needn't be shown first. Key and
    // modifiers travel through the table as int and are cast back here.
    QTest::keyClick(&ss, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(ss.Selection(), to);
}

QTEST_MAIN(TestSheetMembers)
#include "tst_sheetmembers.moc"
