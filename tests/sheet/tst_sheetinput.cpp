// The sheet under the mouse and across the clipboard: headings, fill and move drags, drawing
// objects, cut and paste as a move with references following, and what a save keeps of it
// (read back by formtool dump and xlrd).

#include "controls/sheet/SS.h"
#include "SheetFixtures.h"

#include "formats/biff/Biff.h"
#include "formats/workbook/RangeMove.h"

#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorix::wb;
using sheet::SS;

namespace {

// A sheet on screen with its messages collected. Rows and columns given to the helpers count from
// 1 like the control's own calls, while cellRectPixels counts from 0, hence the - 1.
struct View {
    SS ss;
    QStringList messages;
    View()
    {
        ss.messageHandler = [this](const QString &m) { messages << m; };
        // A fixed size keeps the cells the tests click on inside the viewport.
        ss.resize(900, 600);
        ss.show();
    }
    QPoint centre(int row, int col) const { return ss.cellRectPixels(row - 1, col - 1).center(); }
    // The corner where the fill handle of a one-cell selection sits.
    QPoint bottomRight(int row, int col) const { return ss.cellRectPixels(row - 1, col - 1).bottomRight(); }
    // Press, one move and release, all delivered before it returns. The points are viewport
    // pixels.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        QWidget *vp = ss.viewport();
        QTest::mousePress(vp, Qt::LeftButton, mods, from);
        // Built by hand so that the event says the left button is held and carries the modifiers.
        // The first button argument is NoButton because a move is not caused by a button.
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, mods, to);
    }
};

// Returns stdout followed by stderr, so an error text lands in the message of a failed check. The
// exit code is handed out only if asked for.
QString run(const QString &program, const QStringList &args, int *code = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

// Each test makes its own sheet or workbook, so their order does not matter. Mouse positions are
// worked out from cell rectangles, with small offsets to reach headings, borders and the fill
// handle.
class TestSheetInput : public QObject
{
    Q_OBJECT

private slots:
    void moveRangeReferencesFollow();
    void cutAndPasteIsAMove();
    void headingsSelectWholeColumnsAndRows();
    void fillHandleCopies();
    void dragMovesTheSelection();
    void drawnRectangleSaves();
    void boldOnSelectAllSavesAsColumnFormats();
    void fixturesSurviveASave();
    void polygonByClicks();
    void keyDownAndFocusEvents();
    void headingBordersResize();
    void previewShowsThePages();
};

void TestSheetInput::moveRangeReferencesFollow()
{
    Workbook b;
    // Becomes sheet 1; the workbook starts with Sheet1 as sheet 0, which the formula on the other
    // sheet refers to.
    b.addSheet(QStringLiteral("Sheet2"));
    b.setNumber(0, 0, 0, 5);                                  // A1
    b.setNumber(0, 1, 0, 7);                                  // A2
    b.setFormula(0, 0, 1, QStringLiteral("A1*2"));            // B1 reads into the block
    b.setFormula(0, 0, 2, QStringLiteral("SUM(A1:A2)"));      // C1 reads the whole block
    b.setFormula(0, 0, 3, QStringLiteral("SUM(A1:A3)"));      // D1 reaches past it: stays
    b.setFormula(0, 2, 0, QStringLiteral("A1+B1"));           // A3 moves along... not in the block
    b.setFormula(1, 0, 0, QStringLiteral("Sheet1!A2"));       // another sheet
    b.setName(QStringLiteral("Price"), 0, Range(0, 0, 0, 0));
    // Replaces the 7 set above, so the block now carries a formula that reads one cell inside it
    // and one outside.
    b.setFormula(0, 1, 0, QStringLiteral("A1+B1"));           // A2 now in the block, reads A1 (in) and B1 (out)
    // Ranges are first row, first column, last row, last column from 0. The block goes 4 rows down
    // and 3 columns right: A1 to D5, A2 to D6.
    QVERIFY(moveRange(b, 0, Range(0, 0, 1, 0), CellRef{4, 3})); // A1:A2 -> D5:D6
    QCOMPARE(b.formulaText(0, 0, 1), QStringLiteral("=D5*2"));
    QCOMPARE(b.formulaText(0, 0, 2), QStringLiteral("=SUM(D5:D6)"));
    // Only references lying wholly inside the block follow. A1:A3 has one cell that stays behind,
    // so it keeps its text.
    QCOMPARE(b.formulaText(0, 0, 3), QStringLiteral("=SUM(A1:A3)"));
    QCOMPARE(b.formulaText(1, 0, 0), QStringLiteral("=Sheet1!D6"));
    // The moved formula follows A1 to D5 but still names B1. A copy would have shifted both.
    QCOMPARE(b.formulaText(0, 5, 3), QStringLiteral("=D5+B1"));
    QCOMPARE(b.value(0, 4, 3).toNumber(), 5.0);
    QCOMPARE(b.value(0, 0, 1).toNumber(), 10.0);
    // The source may be gone from the cell store or be left as a blank cell; both count as empty.
    QVERIFY(!b.cell(0, 0, 0) || b.cell(0, 0, 0)->isBlank());
    QCOMPARE(rangeAddress(*b.findName(QStringLiteral("Price"))->range), QStringLiteral("D5"));
    // A target beyond the sheet: refused, nothing moved.
    QVERIFY(!moveRange(b, 0, Range(4, 3, 5, 3), CellRef{16383, 0}));
    QCOMPARE(b.value(0, 4, 3).toNumber(), 5.0);
    // A copy shifts relative references instead.
    QVERIFY(copyRange(b, 0, Range(0, 1, 0, 1), CellRef{9, 1}));
    // B1 copied to B10 goes 9 rows down, so the D5 it reads becomes D14.
    QCOMPARE(b.formulaText(0, 9, 1), QStringLiteral("=D14*2"));
}

void TestSheetInput::cutAndPasteIsAMove()
{
    View v;
    v.ss.SetTextRC(1, 1, QStringLiteral("3"));
    v.ss.SetFormulaRC(1, 2, QStringLiteral("=A1*2"));
    v.ss.SetSelection(QStringLiteral("A1"));
    QCOMPARE(v.ss.EditCut(), 0);
    v.ss.SetSelection(QStringLiteral("C4"));
    QCOMPARE(v.ss.EditPaste(), 0);
    // The formula was never selected or edited; it changed because the cell it reads was moved.
    // Its value stays 3 * 2 = 6.
    QCOMPARE(v.ss.FormulaRC(1, 2), QStringLiteral("=C4*2"));
    QCOMPARE(v.ss.TextRC(1, 2), QStringLiteral("6"));
    // Type 0 is an empty cell: the paste, not a separate delete, has cleared the source.
    QCOMPARE(v.ss.TypeRC(1, 1), 0);
    QCOMPARE(v.ss.Selection(), QStringLiteral("C4"));
    // Copy keeps the source and shifts relative references.
    v.ss.SetSelection(QStringLiteral("B1"));
    QCOMPARE(v.ss.EditCopy(), 0);
    v.ss.SetSelection(QStringLiteral("B5"));
    QCOMPARE(v.ss.EditPaste(), 0);
    // B1 to B5 is 4 rows down, so C4 becomes C8, while the source formula below keeps C4.
    QCOMPARE(v.ss.FormulaRC(5, 2), QStringLiteral("=C8*2"));
    QCOMPARE(v.ss.FormulaRC(1, 2), QStringLiteral("=C4*2"));
}

void TestSheetInput::headingsSelectWholeColumnsAndRows()
{
    View v;
    // Separates two answers: the selection text always runs to the sheet's last row, 16384, while
    // SelEndRow stops at the 40 set here.
    v.ss.SetMaxRow(40);
    // 4 pixels above the first row is inside the column headings; the x of the cell's centre keeps
    // clear of the borders that resize.
    const QPoint colC(v.centre(1, 3).x(), v.ss.cellRectPixels(0, 2).top() - 4);
    QTest::mouseClick(v.ss.viewport(), Qt::LeftButton, {}, colC);
    QCOMPARE(v.ss.Selection(), QStringLiteral("C1:C16384"));
    QCOMPARE(v.ss.SelEndRow(), 40);
    const QPoint row3(v.ss.cellRectPixels(2, 0).left() - 6, v.centre(3, 1).y());
    // Ctrl adds the row to the column already selected instead of replacing it.
    QTest::mouseClick(v.ss.viewport(), Qt::LeftButton, Qt::ControlModifier, row3);
    QCOMPARE(v.ss.Selection(), QStringLiteral("C1:C16384,A3:IV3"));
    // The corner where the two headings meet selects the whole sheet.
    QTest::mouseClick(v.ss.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(v.ss.Selection(), QStringLiteral("A1:IV16384"));
    // A click on a cell emits Click with its row and column.
    QSignalSpy click(&v.ss, &SS::Click);
    QTest::mouseClick(v.ss.viewport(), Qt::LeftButton, {}, v.centre(4, 2));
    QCOMPARE(click.count(), 1);
    QCOMPARE(click.first(), (QVariantList{4, 2}));
    // A right release reports the pointer in twips, which TwipsToRC turns back into the cell.
    QSignalSpy up(&v.ss, &SS::MouseUp);
    QTest::mouseClick(v.ss.viewport(), Qt::RightButton, {}, v.centre(6, 3));
    QCOMPARE(up.count(), 1);
    // Argument 0 is the button, 2 for the right one; arguments 2 and 3 are x and y in twips.
    QCOMPARE(up.first().at(0).toInt(), 2);
    int row = 0, col = 0;
    v.ss.TwipsToRC(up.first().at(2).toInt(), up.first().at(3).toInt(), row, col);
    QCOMPARE((QList<int>{row, col}), (QList<int>{6, 3}));
}

void TestSheetInput::fillHandleCopies()
{
    View v;
    v.ss.SetTextRC(2, 1, QStringLiteral("1"));
    v.ss.SetFormulaRC(2, 2, QStringLiteral("=A2*10"));
    v.ss.SetSelection(QStringLiteral("B2"));
    // A press on the bottom-right corner takes the fill handle, where a press further inside would
    // start a new selection.
    v.drag(v.bottomRight(2, 2), v.centre(5, 2));
    QCOMPARE(v.ss.Selection(), QStringLiteral("B2:B5"));
    // 3 rows down turns A2 into A5, the same shift as a copy.
    QCOMPARE(v.ss.FormulaRC(5, 2), QStringLiteral("=A5*10"));
    // Under protection a fill onto locked cells is refused.
    v.ss.SetSelection(QStringLiteral("B2"));
    // Switched on only after the first fill, which wrote to cells that are locked by default.
    v.ss.SetEnableProtection(true);
    v.drag(v.bottomRight(2, 2), v.centre(2, 4));
    // One message for the whole fill, not one for each of C2 and D2.
    QCOMPARE(v.messages, QStringList{QStringLiteral("Locked cells cannot be changed.")});
    QCOMPARE(v.ss.TypeRC(2, 4), 0);
}

void TestSheetInput::dragMovesTheSelection()
{
    View v;
    v.ss.SetTextRC(2, 2, QStringLiteral("moved"));
    v.ss.SetFormulaRC(1, 1, QStringLiteral("=B2"));
    v.ss.SetSelection(QStringLiteral("B2"));
    const QRect b2 = v.ss.cellRectPixels(1, 1);
    // 1 pixel inside the left edge of the selection is its border, which drags the cells. The drop
    // point has the same offset inside D5, so the move is a whole number of cells.
    const QPoint edge(b2.left() + 1, b2.center().y());
    const QRect d5 = v.ss.cellRectPixels(4, 3);
    v.drag(edge, QPoint(d5.left() + 1, d5.center().y()));
    QCOMPARE(v.ss.TextRC(5, 4), QStringLiteral("moved"));
    QCOMPARE(v.ss.TypeRC(2, 2), 0);
    // A drag is a move like cut and paste, so the formula that read B2 follows it to D5.
    QCOMPARE(v.ss.FormulaRC(1, 1), QStringLiteral("=D5"));
    QCOMPARE(v.ss.Selection(), QStringLiteral("D5"));
}

void TestSheetInput::drawnRectangleSaves()
{
    View v;
    QSignalSpy mode(&v.ss, &SS::ModeChanged);
    QCOMPARE(v.ss.SetMode(sheet::kModeRectangle), 0);
    // A refused mode leaves the current one alone: the drag below still draws a rectangle.
    QCOMPARE(v.ss.SetMode(5), sheet::kErrArgument);
    v.drag(v.centre(2, 2), v.centre(6, 4));
    QCOMPARE(v.ss.Mode(), 0); // one object, then back to normal
    QCOMPARE(v.ss.ObjGetSelectionCount(), 1);
    QCOMPARE(v.ss.SelectionCount(), 0);
    const int id = v.ss.ObjGetSelection(0);
    QCOMPARE(v.ss.ObjGetType(id), 2);
    // The fill colour of the selected object; the cells keep theirs.
    QCOMPARE(v.ss.SetPattern(1, 0x0000FF, 0xFFFFFF), 0);
    // Row 2, column 2 from 0 is C3, which lies under the rectangle; the pattern must have gone to
    // the object and not to the cell beneath.
    QCOMPARE(v.ss.workbook().format(0, 2, 2).pattern.pattern, 0);
    // A click on a cell selects cells again.
    QTest::mouseClick(v.ss.viewport(), Qt::LeftButton, {}, v.centre(10, 8));
    QCOMPARE(v.ss.ObjGetSelectionCount(), 0);
    QCOMPARE(v.ss.SelectionCount(), 1);
    QCOMPARE(v.ss.ObjBringToFront(), sheet::kErrNoObject);
    // One change into rectangle mode and one back to normal. The refused mode 5 gave no signal.
    QCOMPARE(mode.count(), 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawn.xls"));
    QCOMPARE(v.ss.Write(path, 4), 0);
    const QString dump = run(QStringLiteral(QUORIX_BIN_DIR "/formtool"), {QStringLiteral("dump"), path});
    QVERIFY2(dump.contains(QLatin1String("object type=2 from=B2 to=D6")), qPrintable(dump));
    QVERIFY2(dump.contains(QLatin1String("fill=1/10:0000ff")), qPrintable(dump));
}

void TestSheetInput::boldOnSelectAllSavesAsColumnFormats()
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")}).isEmpty())
        QSKIP("no /usr/bin/python3");
    int code = 0;
    run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}, &code);
    if (code != 0)
        QSKIP("python3-xlrd is not installed");
    View v;
    v.ss.SetTextRC(3, 3, QStringLiteral("kept"));
    QTest::mouseClick(v.ss.viewport(), Qt::LeftButton, {}, QPoint(2, 2)); // Select All
    QString name;
    int size;
    bool b, i, u, s, o, sh;
    ColorRef c;
    // The current font is read first and handed back, with bold as the only attribute changed.
    v.ss.GetFont(name, size, b, i, u, s, c, o, sh);
    QCOMPARE(v.ss.SetFont(name, -size, true, i, u, s, c, o, sh), 0);
    // Bold on the whole sheet must not create cells: 256 columns by 16384 rows would be 4,194,304
    // of them. Only the cell with text is there.
    QCOMPARE(int(v.ss.workbook().sheet(0).cells().size()), 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bold.xls"));
    QCOMPARE(v.ss.Write(path, 4), 0);
    // Prints the number of columns whose default format is bold, then whether C3 is bold, its text
    // and the number of rows in the file.
    const QString script = QStringLiteral(
        "import sys, xlrd\n"
        "bk = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "sh = bk.sheet_by_index(0)\n"
        "bold = lambda xf: bk.font_list[bk.xf_list[xf].font_index].bold\n"
        "cols = [c for c in range(256) if c in sh.colinfo_map and bold(sh.colinfo_map[c].xf_index)]\n"
        "print(len(cols), bold(sh.cell_xf_index(2, 2)), sh.cell_value(2, 2), sh.nrows)\n");
    const QString out = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}).trimmed();
    // C3 has a format of its own that overrides its column's, so it is checked apart. 3 rows means
    // the formatting added none below the text.
    QCOMPARE(out, QStringLiteral("256 1 kept 3"));
}

void TestSheetInput::fixturesSurviveASave()
{
    // What the control shows of the fixtures comes back from the file as it was.
    QTemporaryDir dir;
    const QString out = qEnvironmentVariable("SHEET_FIXTURE_OUT"); // to look at them in formtool view
    // The two fixture builders have the same signature, so one loop can call either through its
    // pointer.
    for (auto [name, build] : {std::pair{"showcase", &sheetfix::showcase}, std::pair{"protected", &sheetfix::protectedForm}}) {
        View a;
        build(a.ss.workbook());
        const QString path = dir.filePath(QLatin1String(name) + QStringLiteral(".xls"));
        QCOMPARE(a.ss.Write(path, 4), 0);
        // QFile::copy does not overwrite, so a file left from an earlier run stays as it is.
        if (!out.isEmpty())
            QFile::copy(path, out + u'/' + QLatin1String(name) + QStringLiteral(".xls"));
        // A second control reads the file, so nothing of the first one's state can help it.
        View b;
        int type = 0;
        QCOMPARE(b.ss.Read(path, type), 0);
        for (int r = 1; r <= 12; ++r)
            for (int c = 1; c <= 6; ++c) {
                QCOMPARE(b.ss.TextRC(r, c), a.ss.TextRC(r, c));
                // TextRC counts from 1 and the workbook from 0, so both comparisons are of the
                // same cell.
                QVERIFY(b.ss.workbook().format(0, r - 1, c - 1) == a.ss.workbook().format(0, r - 1, c - 1));
            }
        QCOMPARE(b.ss.EnableProtection(), a.ss.EnableProtection());
    }
}

void TestSheetInput::polygonByClicks()
{
    View v;
    QCOMPARE(v.ss.SetMode(sheet::kModePolygon), 0);
    QWidget *vp = v.ss.viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, v.centre(2, 2));
    QTest::mouseClick(vp, Qt::LeftButton, {}, v.centre(2, 5));
    QTest::mouseClick(vp, Qt::LeftButton, {}, v.centre(6, 4));
    // The double click ends the polygon at its last corner. It may add points there itself, so the
    // count below is checked as at least 3.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, v.centre(6, 4));
    QCOMPARE(v.ss.Mode(), 0);
    QCOMPARE(v.ss.ObjGetSelectionCount(), 1);
    const int id = v.ss.ObjGetSelection(0);
    QCOMPARE(v.ss.ObjGetType(id), 8); // 8 at the surface, 9 in the file
    const DrawingObject &o = v.ss.workbook().sheet(0).objects.first();
    QCOMPARE(int(o.type), 9);
    QVERIFY(o.points.size() >= 3);
    // Escape leaves a drawing mode without an object.
    v.ss.SetMode(sheet::kModeOval);
    QTest::keyClick(&v.ss, Qt::Key_Escape);
    QCOMPARE(v.ss.Mode(), 0);
    QCOMPARE(v.ss.workbook().sheet(0).objects.size(), 1);
    // Delete removes the selected object.
    v.ss.ObjSelect(id);
    QTest::keyClick(&v.ss, Qt::Key_Delete);
    QCOMPARE(v.ss.workbook().sheet(0).objects.size(), 0);
}

void TestSheetInput::keyDownAndFocusEvents()
{
    View v;
    QSignalSpy key(&v.ss, &SS::KeyDown);
    QTest::keyClick(&v.ss, Qt::Key_Delete);
    QTest::keyClick(&v.ss, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&v.ss, Qt::Key_F2);
    // F2 has opened the cell editor, so Escape goes to that widget, yet the sheet must report it
    // through its own KeyDown.
    QTest::keyClick(v.ss.cellEditor(), Qt::Key_Escape);
    QList<QVariantList> keys; // the modifier keys' own presses left out
    // 16 to 18 are the key codes of Shift, Ctrl and Alt. QTest may press Shift as a key of its own
    // before the Down key.
    for (const QVariantList &k : key)
        if (k.at(0).toInt() < 16 || k.at(0).toInt() > 18)
            keys << k;
    // Pairs of key code and modifiers: Delete 46, Down 40 with 1 for Shift, F2 113, Escape 27.
    QCOMPARE(keys, (QList<QVariantList>{{46, 0}, {40, 1}, {113, 0}, {27, 0}}));
    QCOMPARE(v.ss.Selection(), QStringLiteral("A1:A2"));
    // The right button: RClick, and no menu of the control's own.
    QSignalSpy rclick(&v.ss, &SS::RClick);
    QTest::mouseClick(v.ss.viewport(), Qt::RightButton, {}, v.centre(3, 3));
    QCOMPARE(rclick.size(), 1);
    QCOMPARE(rclick.first(), (QVariantList{3, 3}));
}

void TestSheetInput::headingBordersResize()
{
    View v;
    const QRect b1 = v.ss.cellRectPixels(0, 1);
    const int headY = b1.top() - 4;
    const int before = v.ss.ColWidth(2);
    // The first pixel past column B is the border that sizes it. The drag goes 30 pixels right.
    v.drag(QPoint(b1.right() + 1, headY), QPoint(b1.right() + 31, headY));
    // Widths are in 1/256 of a character, so 1000 is just under 4 characters. The exact gain
    // depends on the font, hence a lower bound.
    QVERIFY2(v.ss.ColWidth(2) > before + 1000, qPrintable(QString::number(v.ss.ColWidth(2))));
    QCOMPARE(v.ss.ColWidth(1), before);
    const QRect a3 = v.ss.cellRectPixels(2, 0);
    const int headX = a3.left() - 6;
    v.drag(QPoint(headX, a3.bottom() + 1), QPoint(headX, a3.bottom() + 21));
    // 255 twips is the height before the drag, and 20 pixels at 15 twips each add 300, which makes
    // 555.
    QCOMPARE(v.ss.RowHeight(3), 255 + 20 * 15);
    // Not while resizing is not allowed: the click selects the column instead.
    v.ss.SetAllowResize(false);
    // B is now 30 pixels wider, so this press lands on its new right border, where a resize would
    // start if it were allowed.
    v.drag(QPoint(b1.right() + 30, headY), QPoint(b1.right() + 90, headY));
    // Only the start is compared, since the drag may stretch the selection over further columns.
    QCOMPARE(v.ss.Selection().left(2), QStringLiteral("B1"));
}

void TestSheetInput::previewShowsThePages()
{
    View v;
    // 120 rows of 255 twips come to 30,600 twips, or 21.25 inches, which takes three pages.
    for (int r = 1; r <= 120; ++r)
        v.ss.SetTextRC(r, 1, QString::number(r));
    int pages = -1;
    // Queued first because FilePrintPreview blocks until the dialog closes; the reject lets it
    // return. Without a dialog pages would stay -1.
    QTimer::singleShot(0, [&] {
        if (auto *d = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            if (auto *w = d->findChild<QPrintPreviewWidget *>())
                pages = w->pageCount();
            d->reject();
        }
    });
    QCOMPARE(v.ss.FilePrintPreview(), 0);
    QCOMPARE(pages, 3);
    // The count must be the same when no printer is given and no preview is open.
    QCOMPARE(v.ss.PrintPageCount(nullptr), 3);
}

QTEST_MAIN(TestSheetInput)
#include "tst_sheetinput.moc"
