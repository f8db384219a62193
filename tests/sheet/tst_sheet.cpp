// The spreadsheet control's members, its editing and protection, as the form windows use them.

#include "controls/sheet/SS.h"
#include "SheetFixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorix::wb;
using sheet::SS;

namespace {

// A control with its messages collected instead of shown.
struct Fixture {
    // The handler set in the constructor keeps a pointer to this object, so a Fixture has to stay
    // where it was created.
    SS ss;
    QStringList messages;
    Fixture()
    {
        ss.messageHandler = [this](const QString &m) { messages << m; };
        ss.resize(800, 500);
    }
    // Enters text as a user would: the first character opens the editor, the full text then
    // replaces its content, and Return commits it. The text must not be empty. If the control
    // refuses to open the editor, nothing more is sent, and a refused entry leaves the editor open
    // for the caller to examine.
    void enter(const QString &text)
    {
        // Key clicks are sent only for plain ASCII characters. For others the editor is opened
        // directly, with an empty start text.
        if (text.at(0).unicode() < 128)
            QTest::keyClicks(&ss, text.left(1));
        else
            ss.beginEdit(QString(), true);
        if (ss.IsEditing()) {
            ss.cellEditor()->setText(text);
            QTest::keyClick(ss.cellEditor(), Qt::Key_Return);
        }
    }
};

} // namespace

// The control's members count rows and columns from 1, while the workbook behind it and
// cellRectPixels count from 0. SetActiveCell(2, 2) and workbook().cell(0, 1, 1) both mean B2. Most
// members return 0 for success or one of the kErr codes, and a failed call is expected to leave
// the selection and the cells as they were.
class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void selectionByText_data();
    void selectionByText();
    void wholeColumnsAndRowsEndAtMaxRowAndMaxCol();
    void setActiveCell_data();
    void setActiveCell();
    void textPutNeverMakesFormulas_data();
    void textPutNeverMakesFormulas();
    void typedEntries();
    void entriesRefusedAtTheEditor_data();
    void entriesRefusedAtTheEditor();
    void protectionRefusesUserInputOnLockedCells();
    void pasteUnderProtection();
    void pastedTextRefusedLikeTheEditor_data();
    void pastedTextRefusedLikeTheEditor();
    void circularReferenceWarnsOnce();
    void openEditEndsWithCancelEditOnReload();
    void fontMembers();
    void coloursInOneCallOnWholeColumns();
    void selChangeFollowsDoSelChange();
    void protectionByCellLeavesSelection();
    void readAndWrite();
    void paintsFillsAndOverflow();
    void underlineStaysUnderItsText();
    void accessibleTable();
    void paintingChangesNothing();
};

void TestSheet::selectionByText_data()
{
    QTest::addColumn<QString>("put");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("got");
    QTest::newRow("cell") << "D8" << 0 << "D8";
    QTest::newRow("range lower case") << "a1:h40" << 0 << "A1:H40";
    QTest::newRow("absolute") << "$B$2" << 0 << "B2";
    QTest::newRow("name") << "Product" << 0 << "C3";
    QTest::newRow("name any case") << "product" << 0 << "C3";
    // MaxRow is 40 in this test, yet A100 is accepted: MaxRow does not limit which single cell can
    // be selected.
    QTest::newRow("beyond MaxRow") << "A100" << 0 << "A100";
    // A name that does not exist and text that cannot be read give the same error, and both leave
    // the selection at E5, where the test put it beforehand.
    QTest::newRow("missing name") << "Address1" << sheet::kErrName << "E5";
    QTest::newRow("garbage") << "1:A:" << sheet::kErrName << "E5";
}

void TestSheet::selectionByText()
{
    QFETCH(QString, put);
    QFETCH(int, code);
    QFETCH(QString, got);
    Fixture t;
    // The model counts from zero, so this range is C3, the address expected for the name.
    t.ss.workbook().setName(QStringLiteral("Product"), 0, Range(2, 2, 2, 2));
    t.ss.SetMaxRow(40);
    QCOMPARE(t.ss.SetSelection(QStringLiteral("E5")), 0);
    QCOMPARE(t.ss.SetSelection(put), code);
    QCOMPARE(t.ss.Selection(), got);
}

void TestSheet::wholeColumnsAndRowsEndAtMaxRowAndMaxCol()
{
    Fixture t;
    t.ss.SetMaxRow(40);
    t.ss.SetMaxCol(8);
    QCOMPARE(t.ss.SetSelection(QStringLiteral("C:D")), 0);
    // A whole column reports the last row the control shows, here 40, and not the 16384 rows of
    // the sheet. Code that loops to SelEndRow therefore stays within the form.
    QCOMPARE(t.ss.SelEndRow(), 40);
    QCOMPARE(t.ss.SelStartCol(), 3);
    QCOMPARE(t.ss.SelEndCol(), 4);
    int r1, c1, r2, c2;
    QCOMPARE(t.ss.GetSelection(0, r1, c1, r2, c2), 0);
    QCOMPARE((QList<int>{r1, c1, r2, c2}), (QList<int>{1, 3, 40, 4}));
    // Corners are taken as they are given; 0 stands for a whole extent.
    QCOMPARE(t.ss.SetSelection(1, 2, 40, 2), 0);
    QCOMPARE(t.ss.Selection(), QStringLiteral("B1:B40"));
    QCOMPARE(t.ss.SetSelection(0, 2, 0, 2), 0);
    // The address text gives the true extent of the whole column, while SelEndRow still stops at
    // MaxRow. The two must not be used in place of each other.
    QCOMPARE(t.ss.Selection(), QStringLiteral("B1:B16384"));
    QCOMPARE(t.ss.SelEndRow(), 40);
    QCOMPARE(t.ss.SetSelection(QStringLiteral("5:5")), 0);
    QCOMPARE(t.ss.SelEndCol(), 8);
    QCOMPARE(t.ss.SelEndRow(), 5);
    // The first argument is the index of the selected block. There is only one, so index 1 is an
    // error.
    QCOMPARE(t.ss.GetSelection(1, r1, c1, r2, c2), sheet::kErrArgument);
}

void TestSheet::setActiveCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("ok");
    QTest::newRow("0, 0") << 0 << 0 << false;
    QTest::newRow("row 0") << 0 << 3 << false;
    // The sheet has 16384 rows and 256 columns. The rows here go one past each limit, and the last
    // one tests the final cell, which is still valid.
    QTest::newRow("below the sheet") << 16385 << 1 << false;
    QTest::newRow("right of the sheet") << 1 << 257 << false;
    QTest::newRow("inside the selection") << 3 << 3 << true;
    QTest::newRow("outside the selection") << 9 << 1 << true;
    QTest::newRow("last cell") << 16384 << 256 << true;
}

void TestSheet::setActiveCell()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(bool, ok);
    Fixture t;
    t.ss.SetSelection(QStringLiteral("B2:D4"));
    // The spy is created after the selection is made, so it counts only what SetActiveCell sends.
    QSignalSpy sel(&t.ss, &SS::SelChange);
    const int rc = t.ss.SetActiveCell(row, col);
    QCOMPARE(rc == 0, ok);
    if (!ok) {
        QCOMPARE(t.ss.Selection(), QStringLiteral("B2:D4"));
        // A refused call leaves the active cell at the top left of B2:D4 and sends no signal.
        QCOMPARE((QList<int>{t.ss.Row(), t.ss.Col()}), (QList<int>{2, 2}));
        QCOMPARE(sel.count(), 0);
        return;
    }
    QCOMPARE((QList<int>{t.ss.Row(), t.ss.Col()}), (QList<int>{row, col}));
    const bool inside = row >= 2 && row <= 4 && col >= 2 && col <= 4;
    // A cell inside the selection becomes active without shrinking it, while one outside replaces
    // it by itself alone: row 9, column 1 gives A9. One signal is sent in either case.
    QCOMPARE(t.ss.Selection(), inside ? QStringLiteral("B2:D4") : cellAddress(row - 1, col - 1));
    QCOMPARE(sel.count(), 1);
}

void TestSheet::textPutNeverMakesFormulas_data()
{
    QTest::addColumn<QString>("put");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown");
    // Text from the program, such as a company name, may begin with an equals sign. It has to
    // remain text, because as a formula it would fail or show something else.
    QTest::newRow("formula-like company line") << "=ABC Company" << int(sheet::kTypeText) << "=ABC Company";
    QTest::newRow("formula") << "=A1+1" << int(sheet::kTypeText) << "=A1+1";
    QTest::newRow("number") << "0.075" << int(sheet::kTypeNumber) << "0.075";
    // Blanks around a number are dropped and the entry is stored as a number, but a street address
    // that merely starts with digits stays text.
    QTest::newRow("number with blanks") << " 12 " << int(sheet::kTypeNumber) << "12";
    QTest::newRow("street") << "123 Main St." << int(sheet::kTypeText) << "123 Main St.";
    QTest::newRow("date-like stays text") << "12/27/26" << int(sheet::kTypeText) << "12/27/26";
}

void TestSheet::textPutNeverMakesFormulas()
{
    QFETCH(QString, put);
    QFETCH(int, type);
    QFETCH(QString, shown);
    Fixture t;
    t.ss.SetActiveCell(2, 2);
    // SetText writes to the active cell, so SetActiveCell must come first; the same cell is then
    // read back both by position and through Text().
    QCOMPARE(t.ss.SetText(put), 0);
    QCOMPARE(t.ss.TypeRC(2, 2), type);
    QCOMPARE(t.ss.Text(), shown);
    QVERIFY(!t.ss.workbook().cell(0, 1, 1)->isFormula());
}

void TestSheet::typedEntries()
{
    Fixture t;
    t.ss.SetActiveCell(1, 1);
    t.enter(QStringLiteral("5"));
    QCOMPARE(t.ss.Row(), 2); // Enter moves down
    t.enter(QStringLiteral("7"));
    t.enter(QStringLiteral("=sum(A1:A2)"));
    QCOMPARE(t.ss.TextRC(3, 1), QStringLiteral("12"));
    QCOMPARE(t.ss.FormulaRC(3, 1), QStringLiteral("=SUM(A1:A2)"));
    // The type of a formula cell is the type of its result with a minus sign, so one number tells
    // both that it is a formula and what it yields.
    QCOMPARE(t.ss.TypeRC(3, 1), -int(sheet::kTypeNumber));
    // Three entries have moved the active cell from A1 down to A4, and Formula() reads the active
    // cell.
    QCOMPARE(t.ss.Formula(), QString()); // A4 is empty
    // F2 edits the content, Escape leaves it.
    QSignalSpy cancel(&t.ss, &SS::CancelEdit);
    t.ss.SetActiveCell(1, 1);
    QTest::keyClick(&t.ss, Qt::Key_F2);
    QVERIFY(t.ss.IsEditing());
    QCOMPARE(t.ss.cellEditor()->text(), QStringLiteral("5"));
    // The typed 9 changes only the editor. Escape discards it, so the cell keeps 5 and one
    // CancelEdit is sent.
    QTest::keyClick(t.ss.cellEditor(), Qt::Key_9);
    QTest::keyClick(t.ss.cellEditor(), Qt::Key_Escape);
    QVERIFY(!t.ss.IsEditing());
    QCOMPARE(cancel.count(), 1);
    QCOMPARE(t.ss.TextRC(1, 1), QStringLiteral("5"));
    // Delete empties the selection.
    t.ss.SetSelection(QStringLiteral("A1:A2"));
    QTest::keyClick(&t.ss, Qt::Key_Delete);
    QCOMPARE(t.ss.TypeRC(1, 1), 0);
    // The sum in A3 was not touched, but emptying both of its inputs must recalculate it from 12
    // to 0. A type of 0 marks an empty cell.
    QCOMPARE(t.ss.TextRC(3, 1), QStringLiteral("0"));
}

void TestSheet::entriesRefusedAtTheEditor_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("formulas");
    QTest::addColumn<QString>("message");
    // An empty message column means that the wording is left open; the test then requires only
    // that exactly one message appears.
    QTest::newRow("unparsable formula") << "=SUM(A1" << true << "";
    QTest::newRow("formula not allowed") << "=1+1" << false << "Formulas cannot be entered here.";
    // One character over the limit, while the end of the test enters exactly 255 and must succeed.
    QTest::newRow("over 255 characters") << QString(256, u'x') << true << "A cell can hold at most 255 characters.";
    QTest::newRow("outside code page 1252") << QStringLiteral("\u0416uk") << true << "";
}

void TestSheet::entriesRefusedAtTheEditor()
{
    QFETCH(QString, entry);
    QFETCH(bool, formulas);
    QFETCH(QString, message);
    Fixture t;
    t.ss.SetAllowFormulas(formulas);
    QSignalSpy end(&t.ss, &SS::EndEdit);
    t.enter(entry);
    QVERIFY(t.ss.IsEditing()); // the editor stays open with the entry
    QCOMPARE(t.messages.size(), 1);
    if (!message.isEmpty())
        QCOMPARE(t.messages.first(), message);
    // A refused entry must not send EndEdit, since a form that listens to it would take the entry
    // for finished.
    QCOMPARE(end.count(), 0);
    QCOMPARE(t.ss.TypeRC(1, 1), 0);
    // A 255-character label is fine.
    t.ss.cellEditor()->setText(QString(255, u'y'));
    QTest::keyClick(t.ss.cellEditor(), Qt::Key_Return);
    QVERIFY(!t.ss.IsEditing());
    QCOMPARE(t.ss.TextRC(1, 1), QString(255, u'y'));
}

void TestSheet::protectionRefusesUserInputOnLockedCells()
{
    Fixture t;
    sheetfix::protectedForm(t.ss.workbook());
    QVERIFY(t.ss.EnableProtection());
    // Typing into a locked cell.
    t.ss.SetActiveCell(1, 1);
    QTest::keyClick(&t.ss, Qt::Key_X);
    // The lock is checked before the editor opens, so the user learns of it at the first key and
    // not after typing a whole entry.
    QVERIFY(!t.ss.IsEditing());
    QCOMPARE(t.messages, QStringList{QStringLiteral("Locked cells cannot be changed.")});
    QCOMPARE(t.ss.TextRC(1, 1), QStringLiteral("Order form"));
    // Delete, Clear, Insert, Sort on locked cells.
    QTest::keyClick(&t.ss, Qt::Key_Delete);
    QCOMPARE(t.ss.TextRC(1, 1), QStringLiteral("Order form"));
    QCOMPARE(t.ss.EditClear(3), sheet::kErrLocked);
    QCOMPARE(t.ss.EditInsert(3), sheet::kErrLocked);
    // The block A1:C3 contains the unlocked cells B2:C3 as well. A single locked cell in it is
    // enough to refuse the whole operation.
    QCOMPARE(t.ss.Sort3(1, 1, 3, 3, true, 1, 0, 0), sheet::kErrLocked);
    QCOMPARE(t.ss.TextRC(1, 1), QStringLiteral("Order form"));
    // An unlocked cell takes an entry; Tab goes on to the next unlocked cell.
    t.ss.SetActiveCell(2, 2);
    // The refusals above have left messages behind. They are cleared so that the final check
    // covers only the moves between unlocked cells.
    t.messages.clear();
    QTest::keyClicks(&t.ss, QStringLiteral("4"));
    QVERIFY(t.ss.IsEditing());
    QTest::keyClick(t.ss.cellEditor(), Qt::Key_Tab);
    QCOMPARE(t.ss.NumberRC(2, 2), 4.0);
    QCOMPARE((QList<int>{t.ss.Row(), t.ss.Col()}), (QList<int>{2, 3}));
    QTest::keyClick(&t.ss, Qt::Key_Tab);
    // Tab goes along the rows of the unlocked block B2:C3: from B2 to C2, and from there to B3,
    // skipping the locked cells to the right.
    QCOMPARE((QList<int>{t.ss.Row(), t.ss.Col()}), (QList<int>{3, 2}));
    QTest::keyClick(&t.ss, Qt::Key_Return);
    // Return goes down the columns instead. B3 is the last unlocked cell of column B, so the next
    // one is C2, at the top of column C.
    QCOMPARE((QList<int>{t.ss.Row(), t.ss.Col()}), (QList<int>{2, 3}));
    QVERIFY(t.messages.isEmpty());
    // The program's own writes pass on locked cells.
    QCOMPARE(t.ss.SetTextRC(1, 1, QStringLiteral("ZENTAL")), 0);
    t.ss.SetSelection(QStringLiteral("A1"));
    QCOMPARE(t.ss.SetFont(QStringLiteral("Arial"), 12, true, false, false, false, 0, false, false), 0);
    QCOMPARE(t.ss.TextRC(1, 1), QStringLiteral("ZENTAL"));
}

void TestSheet::pasteUnderProtection()
{
    Fixture t;
    sheetfix::protectedForm(t.ss.workbook());
    t.ss.SetTextRC(2, 2, QStringLiteral("1"));
    t.ss.SetTextRC(3, 3, QStringLiteral("2"));
    t.ss.SetSelection(QStringLiteral("B2:C3"));
    QCOMPARE(t.ss.EditCopy(), 0);
    // C3:D4 reaches locked cells: refused whole.
    t.ss.SetSelection(QStringLiteral("C3"));
    // The copied block is two by two, so from C3 it would also cover D3, C4 and D4, which are
    // locked. C3 alone could have taken a value, but it must keep its 2.
    QCOMPARE(t.ss.EditPaste(), sheet::kErrLocked);
    QCOMPARE(t.ss.NumberRC(3, 3), 2.0);
    QCOMPARE(t.ss.TypeRC(4, 4), 0);
    // Onto the unlocked block itself: taken, flags unchanged.
    t.ss.SetTextRC(2, 2, QStringLiteral("9"));
    t.ss.SetSelection(QStringLiteral("B2"));
    QCOMPARE(t.ss.EditPaste(), 0);
    QCOMPARE(t.ss.NumberRC(2, 2), 1.0);
    bool locked = true, hidden = true;
    t.ss.GetProtectionRC(3, 3, locked, hidden);
    // The flags start out as true, so this also proves that GetProtectionRC has written both.
    QVERIFY(!locked && !hidden);
    // Plain text from outside: a paste that would run past MaxRow is refused at once.
    t.ss.SetEnableProtection(false);
    t.ss.SetMaxRow(20);
    // From A10 to MaxRow 20 there is room for 11 rows, and the text has 100000 lines. The time
    // limit makes sure that the size is checked first and not found out cell by cell.
    QApplication::clipboard()->setText(QString(QStringLiteral("x\n")).repeated(100000));
    t.ss.SetSelection(QStringLiteral("A10"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(t.ss.EditPaste(), sheet::kErrOffSheet);
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(t.ss.TypeRC(10, 1), 0);
}

void TestSheet::pastedTextRefusedLikeTheEditor_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("formulas");
    QTest::addColumn<QString>("message");
    // The first cell is valid in each row and only a later one breaks a rule. B1 staying empty
    // therefore shows that nothing is written before the whole text has been checked.
    QTest::newRow("over 255 characters") << "ok\t" + QString(256, u'x') << true
                                         << "A cell can hold at most 255 characters.";
    // A line break starts the next row and a tab the next column, so here the refused text would
    // go to B2.
    QTest::newRow("outside code page 1252") << QStringLiteral("ok\n\u0416uk") << true
                                            << QStringLiteral("The character \"\u0416\" cannot be stored in this workbook.");
    QTest::newRow("formula not allowed") << "ok\t=1+1" << false << "Formulas cannot be entered here.";
    // Pasting starts at B1 and MaxCol is 3. The first two values fit into B and C, and the third
    // would need column D.
    QTest::newRow("beyond MaxCol") << "ok\ta\tb" << true << "The pasted cells would go beyond the edge of the sheet.";
}

void TestSheet::pastedTextRefusedLikeTheEditor()
{
    // Text from another program is held to the editor's rules, refused whole and told.
    QFETCH(QString, clip);
    QFETCH(bool, formulas);
    QFETCH(QString, message);
    Fixture t;
    t.ss.SetAllowFormulas(formulas);
    t.ss.SetMaxCol(3);
    QApplication::clipboard()->setText(clip);
    t.ss.SetSelection(QStringLiteral("B1"));
    // The error codes differ with the reason, so only failure is required here; the message tells
    // the cases apart.
    QVERIFY(t.ss.EditPaste() != 0);
    QCOMPARE(t.messages, QStringList{message});
    QCOMPARE(t.ss.TypeRC(1, 2), 0);
    // Within the rules the same paste is taken.
    QApplication::clipboard()->setText(QStringLiteral("ok\t2"));
    // The refused paste has left the selection at B1. Two values now fill B1 and C1, the last
    // column allowed.
    QCOMPARE(t.ss.EditPaste(), 0);
    QCOMPARE(t.ss.TextRC(1, 2), QStringLiteral("ok"));
    QCOMPARE(t.ss.NumberRC(1, 3), 2.0);
}

void TestSheet::circularReferenceWarnsOnce()
{
    Fixture t;
    t.enter(QStringLiteral("=A1+1"));
    QCOMPARE(t.messages, QStringList{QStringLiteral("Circular reference in A1.")});
    // The formula is kept in spite of the warning. Its cell stays at 0 instead of growing by 1
    // with each recalculation.
    QCOMPARE(t.ss.NumberRC(1, 1), 0.0); // the circle keeps its value, also on recalculation
    t.ss.Recalc();
    QCOMPARE(t.ss.NumberRC(1, 1), 0.0);
    // Another entry that does not close a circle says nothing more.
    t.ss.SetActiveCell(2, 2);
    t.enter(QStringLiteral("3"));
    QCOMPARE(t.messages.size(), 1);
    // A longer circle is found at the entry that closes it.
    t.ss.SetActiveCell(1, 3);
    // C2 is still empty, so this formula closes no circle and gives no message. Only the entry in
    // C2 makes the two cells depend on each other, and the message names that cell.
    t.enter(QStringLiteral("=C2"));
    t.ss.SetActiveCell(2, 3);
    t.enter(QStringLiteral("=C1*2"));
    QCOMPARE(t.messages.size(), 2);
    QCOMPARE(t.messages.last(), QStringLiteral("Circular reference in C2."));
}

void TestSheet::openEditEndsWithCancelEditOnReload()
{
    // The fixture is made with new because the last part of the test deletes it while an edit is
    // open.
    auto *t = new Fixture;
    QSignalSpy cancel(&t->ss, &SS::CancelEdit);
    QVERIFY(t->ss.beginEdit(QStringLiteral("abc"), true));
    // Loading an empty table throws the open entry away: CancelEdit is sent, and the text must not
    // end up in A1 of the new table.
    t->ss.InitTable();
    QCOMPARE(cancel.count(), 1);
    QVERIFY(!t->ss.IsEditing());
    QCOMPARE(t->ss.TypeRC(1, 1), 0);
    QVERIFY(t->ss.beginEdit(QStringLiteral("abc"), true));
    int type = 0;
    // The edit ends even though the file cannot be read, so a failed Read is no way to keep an
    // entry alive.
    QCOMPARE(t->ss.Read(QStringLiteral("/nonexistent/file.xls"), type), sheet::kErrRead);
    QCOMPARE(cancel.count(), 2);
    QVERIFY(t->ss.beginEdit(QStringLiteral("abc"), true));
    bool cancelled = false;
    // A listener must hear of the cancelled edit even while the control is being destroyed. The
    // flag is a local variable that outlives the control, so it can still be checked after the
    // delete.
    QObject::connect(&t->ss, &SS::CancelEdit, [&] { cancelled = true; });
    delete t;
    QVERIFY(cancelled);
}

void TestSheet::fontMembers()
{
    Fixture t;
    t.ss.SetSelection(QStringLiteral("B2:C3"));
    QCOMPARE(t.ss.SetFont(QStringLiteral("Times New Roman"), 10.5, true, true, true, false,
                          colorRef(255, 0, 0), false, false), 0);
    QString name;
    int size = 0;
    bool b, i, u, s, o, sh;
    ColorRef c;
    // C3 lies inside the selected block, so the selection stays. Reading from there shows that the
    // font reached the whole block and not only its first cell.
    t.ss.SetActiveCell(3, 3);
    QCOMPARE(t.ss.GetFont(name, size, b, i, u, s, c, o, sh), 0);
    QCOMPARE(name, QStringLiteral("Times New Roman"));
    // Sizes go in as points but come back as twips, 20 to the point: 10.5 becomes 210.
    QCOMPARE(size, 210);
    QVERIFY(b && i && u && !s);
    QCOMPARE(c, colorRef(255, 0, 0));
    // Negative sizes are twips; sizes the file cannot hold fail and change nothing.
    QCOMPARE(t.ss.SetFont(name, -300, b, i, u, s, c, o, sh), 0);
    t.ss.GetFont(name, size, b, i, u, s, c, o, sh);
    QCOMPARE(size, 300);
    // In twips these are 0, 10, 8200 and, given directly, 10. The later check still finds 300, so
    // none of them was rounded or clamped to an allowed size.
    for (double bad : {0.0, 0.5, 410.0, -10.0})
        QCOMPARE(t.ss.SetFont(name, bad, b, i, u, s, c, o, sh), sheet::kErrArgument);
    t.ss.GetFont(name, size, b, i, u, s, c, o, sh);
    QCOMPARE(size, 300);
}

void TestSheet::coloursInOneCallOnWholeColumns()
{
    Fixture t;
    t.ss.SetTextRC(5, 2, QStringLiteral("kept"));
    t.ss.SetSelection(QStringLiteral("A:P"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(t.ss.SetTextColor(colorRef(255, 0, 0)), 0);
    QCOMPARE(t.ss.SetFillColor(colorRef(255, 255, 0)), 0);
    QVERIFY2(timer.elapsed() < 2000, "colouring whole columns must not go cell by cell");
    const Workbook &b = t.ss.workbook();
    const quorix::wb::Sheet &sh = b.sheet(0);
    // A to P are 16 columns, and the colours are kept as one format for each of them. The only
    // stored cell is still B5 with its text; going cell by cell would have created 16384 cells per
    // column.
    QCOMPARE(sh.colFormats().size(), 16);
    QCOMPARE(int(sh.cells().size()), 1);
    // Row index 9000 holds no cell in column H, so the format found there comes from its column.
    const CellFormat &f = b.format(0, 9000, 7);
    // Formats hold palette indexes and not colours, so they have to go through the palette before
    // they can be compared with RGB values.
    QCOMPARE(b.palette().color(f.font.color), colorRef(255, 0, 0));
    QCOMPARE(f.pattern.pattern, 1);
    QCOMPARE(b.palette().color(f.pattern.fg), colorRef(255, 255, 0));
    QCOMPARE(b.format(0, 9000, 16).pattern.pattern, 0); // column Q untouched
    QCOMPARE(t.ss.TextRC(5, 2), QStringLiteral("kept"));
}

void TestSheet::selChangeFollowsDoSelChange()
{
    Fixture t;
    QSignalSpy sel(&t.ss, &SS::SelChange);
    t.ss.SetSelection(QStringLiteral("B2"));
    QTest::keyClick(&t.ss, Qt::Key_Down);
    // One signal came from SetSelection and one from the arrow key: program and user moves are
    // reported alike.
    QCOMPARE(sel.count(), 2);
    t.ss.SetDoSelChange(false);
    t.ss.SetSelection(QStringLiteral("C3"));
    QTest::keyClick(&t.ss, Qt::Key_Right);
    QCOMPARE(sel.count(), 2);
    // Switching the signal off silences only the report. The selection still moves from C3 to D3.
    QCOMPARE(t.ss.Selection(), QStringLiteral("D3"));
}

void TestSheet::protectionByCellLeavesSelection()
{
    Fixture t;
    t.ss.SetSelection(QStringLiteral("A1"));
    QSignalSpy sel(&t.ss, &SS::SelChange);
    QCOMPARE(t.ss.SetProtectionRC(4, 5, false, true), 0);
    // Both variables start with the opposite of what is expected, so a call that wrote nothing
    // would be noticed.
    bool locked = true, hidden = false;
    QCOMPARE(t.ss.GetProtectionRC(4, 5, locked, hidden), 0);
    QVERIFY(!locked && hidden);
    QCOMPARE(t.ss.GetProtectionRC(0, 5, locked, hidden), sheet::kErrArgument);
    QCOMPARE(t.ss.Selection(), QStringLiteral("A1"));
    QCOMPARE(sel.count(), 0);
    // A hidden cell's formula stays out of the edit bar while the sheet is protected.
    t.ss.SetFormulaRC(4, 5, QStringLiteral("=1+2"));
    t.ss.SetEnableProtection(true);
    t.ss.SetActiveCell(4, 5);
    const auto bars = t.ss.editBar()->findChildren<QLineEdit *>();
    QCOMPARE(bars.size(), 1);
    QCOMPARE(bars.first()->text(), QString());
    QCOMPARE(t.ss.Text(), QStringLiteral("3"));
}

void TestSheet::readAndWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.xls"));
    {
        // This control ends with the block, so what the second one shows below can only come from
        // the file.
        Fixture t;
        sheetfix::protectedForm(t.ss.workbook());
        t.ss.SetSelection(QStringLiteral("B3"));
        QCOMPARE(t.ss.Write(path, 4), 0);
        // An unsupported file type is refused without harming the file already at this path, which
        // is read back successfully further down.
        QCOMPARE(t.ss.Write(path, 1), sheet::kErrArgument);
        QCOMPARE(t.ss.Write(dir.filePath(QStringLiteral("no/such/folder/x.xls")), 4), sheet::kErrWrite);
        QVERIFY(!t.ss.LastError().isEmpty());
    }
    Fixture t;
    int type = 0;
    QCOMPARE(t.ss.Read(path, type), 0);
    QCOMPARE(type, 4);
    QVERIFY(t.ss.EnableProtection());
    // The selection is saved with the workbook, so a form opens where it was left.
    QCOMPARE(t.ss.Selection(), QStringLiteral("B3"));
    QCOMPARE(t.ss.TextRC(1, 1), QStringLiteral("Order form"));
    QFile bad(dir.filePath(QStringLiteral("bad.xls")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a workbook at all");
    bad.close();
    QCOMPARE(t.ss.Read(bad.fileName(), type), sheet::kErrRead);
    QVERIFY(!t.ss.LastError().isEmpty());
    // After a failed read the old content is gone as well: the control is left with a single empty
    // sheet, not with the form loaded before.
    QCOMPARE(t.ss.NumSheets(), 1);
    QCOMPARE(t.ss.TypeRC(1, 1), 0);
}

void TestSheet::paintsFillsAndOverflow()
{
    Fixture t;
    sheetfix::showcase(t.ss.workbook());
    t.ss.show();
    const QImage img = t.ss.viewport()->grab().toImage();
    // Setting this environment variable to a file name keeps the picture, which helps when a pixel
    // check fails.
    if (!qEnvironmentVariableIsEmpty("SHEET_SHOT"))
        img.save(qEnvironmentVariable("SHEET_SHOT"));
    // C5 is filled yellow.
    const QRect c5 = t.ss.cellRectPixels(4, 2);
    // C5 holds no text and the border runs along its edges, so its centre shows the fill alone.
    QCOMPARE(img.pixelColor(c5.center()), QColor(255, 255, 0));
    // The long heading in A1 overflows into B1: dark pixels of blue text there.
    const QRect b1 = t.ss.cellRectPixels(0, 1);
    bool blue = false;
    // The search stays a few pixels inside B1, away from its edges. The limits on the colour also
    // accept letter edges that were smoothed into the background.
    for (int x = b1.left() + 2; x < b1.right() - 2 && !blue; ++x)
        for (int y = b1.top() + 2; y < b1.bottom() - 1 && !blue; ++y) {
            const QColor c = img.pixelColor(x, y);
            blue = c.blue() > 150 && c.red() < 120 && c.green() < 120;
        }
    QVERIFY(blue);
}

void TestSheet::underlineStaysUnderItsText()
{
    // An underlined label in a window where the sheet does not sit at the top: the line is
    // drawn under the text, not as far further down as the sheet lies in the window.
    QWidget window;
    auto *ss = new SS(&window);
    // The offset of 120 is what the test needs: a line placed in window coordinates instead of the
    // sheet's own would appear 120 pixels too low. The window is tall enough to show it there.
    ss->setGeometry(0, 120, 700, 400);
    window.resize(700, 520);
    Workbook &b = ss->workbook();
    b.setText(0, 0, 0, QStringLiteral("Underlined"));
    b.applyFormat(0, Range(0, 0, 0, 0), [](CellFormat &f) { f.font.underline = 1; });
    QCOMPARE(ss->SetColWidth(1, 1, 4000), 0);
    // The selection frame is moved away from column A, where its dark line would be taken for an
    // underline.
    ss->SetSelection(QStringLiteral("F1"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage img = window.grab().toImage();
    if (!qEnvironmentVariableIsEmpty("SHEET_SHOT"))
        img.save(qEnvironmentVariable("SHEET_SHOT"));
    // The cell's rectangle is relative to the viewport, while the picture is of the whole window,
    // so it must be moved by the viewport's place in it.
    const QRect a1 = ss->cellRectPixels(0, 0).translated(ss->viewport()->mapTo(&window, QPoint(0, 0)));
    // The longest dark horizontal run within column A between two heights.
    auto darkRun = [&](int y0, int y1) {
        int best = 0;
        for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
            for (int x = a1.left() + 1, run = 0; x < a1.right(); ++x) {
                // The run starts again at each pixel that is not dark. Gaps between letters break
                // it, while an underline keeps it going across the word.
                run = img.pixelColor(x, y).lightness() < 100 ? run + 1 : 0;
                best = std::max(best, run);
            }
        return best;
    };
    QVERIFY2(darkRun(a1.top() + 1, a1.bottom()) > 20, "no underline in A1");
    // Below the cell not a single dark pixel may appear in column A. The search begins two pixels
    // further down, clear of the cell's lower edge.
    QCOMPARE(darkRun(a1.bottom() + 2, img.height()), 0);
}

void TestSheet::accessibleTable()
{
    Fixture t;
    sheetfix::protectedForm(t.ss.workbook());
    t.ss.SetTextRC(3, 3, QStringLiteral("12.5"));
    t.ss.show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&t.ss);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Table);
    QAccessibleTableInterface *table = iface->tableInterface();
    QVERIFY(table);
    QVERIFY(table->rowCount() >= 3 && table->columnCount() >= 3);
    // The cells are the only children; headings are available through the descriptions instead.
    QCOMPARE(iface->childCount(), table->rowCount() * table->columnCount());
    QAccessibleInterface *a1 = table->cellAt(0, 0);
    QCOMPARE(a1->role(), QAccessible::Cell);
    QCOMPARE(a1->text(QAccessible::Name), QStringLiteral("Order form"));
    // Assistive programs see the lock as read-only: A1 is locked on the protected sheet, while B2
    // is open for input.
    QVERIFY(a1->state().readOnly);
    QVERIFY(!table->cellAt(1, 1)->state().readOnly);
    QCOMPARE(table->cellAt(2, 2)->text(QAccessible::Name), QStringLiteral("12.5"));
    QCOMPARE(a1->tableCellInterface()->rowIndex(), 0);
    QCOMPARE(table->columnDescription(2), QStringLiteral("C"));
    QCOMPARE(table->rowDescription(4), QStringLiteral("5"));
    QAccessibleInterface *b2 = table->cellAt(1, 1);
    // Index and child must lead back to the very same interface object, not merely to an equal
    // one.
    QCOMPARE(iface->child(iface->indexOfChild(b2)), b2);
    QCOMPARE(b2->parent()->object(), &t.ss);
    // Selection and later content are read live.
    t.ss.SetSelection(QStringLiteral("B2:C3"));
    // The interface was fetched before the selection changed, so it has to look up the state when
    // asked and not keep a copy.
    QVERIFY(b2->tableCellInterface()->isSelected());
    QCOMPARE(table->selectedCellCount(), 4);
    t.ss.SetTextRC(2, 2, QStringLiteral("7"));
    QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("7"));
}

void TestSheet::paintingChangesNothing()
{
    // Painting and reading cells must not count as edits: the engine would drop its kept
    // dependency graph and recalculate the whole book at the next entry.
    Fixture t;
    sheetfix::showcase(t.ss.workbook());
    t.ss.show();
    // The count is taken after the book has been filled, so it includes those edits and any later
    // rise comes from painting, moving or copying.
    const std::uint64_t before = t.ss.workbook().sheet(0).generation();
    t.ss.viewport()->grab();
    t.ss.SetActiveCell(5, 2);
    t.ss.EditCopy();
    // Text() gives the number as its format shows it, 1234.5 with a separator and two decimals,
    // and working that out must not touch the sheet either.
    QCOMPARE(t.ss.Text(), QStringLiteral("1,234.50"));
    QCOMPARE(t.ss.workbook().sheet(0).generation(), before);
}

QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
