// The forms mode's Find dialog, the two option dialogs and the border and colour popups, on
// plain workbooks standing in for the active form window.

#include "forms/dialogs/frmFind.h"
#include "forms/dialogs/frmOptions.h"
#include "forms/dialogs/frmPopups.h"
#include "forms/rules/CommandRules.h"
#include "platform/MsgBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace quorix;
using namespace quorix::forms;
using wb::CellRef;

namespace {

// A sheet of which rows 0..19 and columns 0..7 from the scroll position are in view.
class FakeSheet : public FindTarget, public OptionsTarget {
public:
    wb::Workbook wbk;
    CellRef active;
    int top = 0, left = 0;
    // Running counts of calls, kept so a test can tell one call from two. Moving to the cell
    // already active still adds to moves.
    int moves = 0, scrolls = 0, focuses = 0;
    bool master = false;
    // Six switches in box order: place 0 belongs to the Selections box and place 4 to Formulas, as
    // the checks in allowOptionsFollowTheActiveSheet show.
    AllowOptions allow{true, true, true, true, true, true};
    // The first braces hold six switches, the second three list modes in the order Selections,
    // HScrollBar, VScrollBar. Mode 1 reads "On" and mode 2 "Automatic".
    ShowOptions show{{true, true, true, false, false, false}, {2, 2, 2}};

    const wb::Workbook &book() const override { return wbk; }
    int sheetIndex() const override { return 0; }
    CellRef activeCell() const override { return active; }
    void moveActiveCell(CellRef c) override { active = c; ++moves; }
    // Both ends are half open: with top 0 and left 0, row 19 and column 7 are in view, while row
    // 20 or column 8 is not.
    bool cellFullyInView(CellRef c) const override
    {
        return c.row >= top && c.row < top + 20 && c.col >= left && c.col < left + 8;
    }
    // Stores the position exactly as given, without clamping, so the tests see the numbers the
    // dialog worked out itself.
    void scrollTo(int r, int c) override { top = r; left = c; ++scrolls; }
    void focusSheet() override { ++focuses; }
    bool isMaster() const override { return master; }
    AllowOptions allowOptions() const override { return allow; }
    void setAllowOptions(const AllowOptions &o) override { allow = o; }
    ShowOptions showOptions() const override { return show; }
    void setShowOptions(const ShowOptions &o) override { show = o; }
};

} // namespace

class TestFormDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void findWalksTheScanOrder();
    void findMessagesAndMoves();
    void findScrollsOnlyCellsOutOfView();
    void findEnterSearchesOnce();
    void findKeepsChoicesUntilClosed();
    void findWithoutFormDoesNothing();
    void allowOptionsFollowTheActiveSheet();
    void showOptionsListsAndOk();
    void optionsOkOffWithoutFormOrOnMaster();
    void borderPopupRunsOnePreset();
    void colourPopupMarksAndPicks();
    void popupHidesAtAClickElsewhere();

private:
    QStringList m_messages;
    // Not owned. The lambdas given to the dialogs read this pointer when they are called, so
    // assigning it stands for another window becoming active; null means no form is open.
    FakeSheet *m_active = nullptr;
    // These two own the sheets. The raw pointers below are aliases into them and become stale once
    // init() assigns new sheets.
    std::unique_ptr<FakeSheet> m_sa, m_sb;
    FakeSheet *m_pa = nullptr, *m_pb = nullptr;
};

// QtTest runs this before each test function, so the sheets start empty with zero counts and m_pa
// is the active one.
void TestFormDialogs::init()
{
    m_messages.clear();
    // Prompts are collected in m_messages and answered with OK, which lets a test check the exact
    // wording. The hook captures this, so cleanup() takes it out again.
    SetMsgBoxHook([this](const MsgBoxCall &call) {
        m_messages << call.prompt;
        return Mb::OK;
    });
    m_sa = std::make_unique<FakeSheet>();
    m_sb = std::make_unique<FakeSheet>();
    m_pa = m_sa.get();
    m_pb = m_sb.get();
    m_active = m_pa;
}

void TestFormDialogs::cleanup()
{
    SetMsgBoxHook({});
    // The Find dialog keeps its text and choices while it exists, so one left over would carry
    // them into the next test. topLevelWidgets() returns its own list, which the deletions don't
    // disturb. Stack owners of popups are gone by now, as their test has returned.
    for (QWidget *w : QApplication::topLevelWidgets())
        delete w;
}

void TestFormDialogs::findWalksTheScanOrder()
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            m_pa->wbk.setText(0, r, c, "abc");
    frmFind *f = frmFind::ShowFind(nullptr, [this] { return m_active; });
    f->FindText->setText("abc");
    QStringList visited;
    // Five clicks for four matching cells: each search starts from the cell the last one made
    // active, so the fifth shows that the walk goes round again.
    for (int i = 0; i < 5; ++i) {
        f->FindButton->click();
        visited << wb::cellAddress(m_pa->active);
    }
    // By rows from A1: right to B1, then the next row A2 and B2, then back to the top at A1.
    QCOMPARE(visited, (QStringList{"B1", "A2", "B2", "A1", "B1"}));
    // Entry 1 searches by columns. The walk goes on from B1, where the row search stopped, so B2
    // comes first and column A follows.
    f->SearchCombo->setCurrentIndex(1);
    visited.clear();
    for (int i = 0; i < 4; ++i) {
        f->FindButton->click();
        visited << wb::cellAddress(m_pa->active);
    }
    QCOMPARE(visited, (QStringList{"B2", "A1", "A2", "B1"}));
    QVERIFY(m_messages.isEmpty());
}

void TestFormDialogs::findMessagesAndMoves()
{
    frmFind *f = frmFind::ShowFind(nullptr, [this] { return m_active; });
    // The search text is empty as well, yet the missing data is what gets reported, and the sheet
    // receives the focus once.
    f->FindButton->click();
    QCOMPARE(m_messages, QStringList{"No data in the spreadsheet."});
    QCOMPARE(m_pa->focuses, 1);

    // Numbers 1..30 down column A; a number search that fails moves the active cell once,
    // onto the last number examined, and says so.
    for (int r = 0; r < 30; ++r)
        m_pa->wbk.setNumber(0, r, 0, r + 1);
    m_pa->wbk.setText(0, 40, 0, "text");
    // The start is A6, so the search examines A7 to A30, passes the text in A41, wraps to A1 and
    // ends at A5. That makes A5 the last number examined.
    m_pa->active = {5, 0};
    f->LookCombo->setCurrentIndex(1);
    f->FindText->setText("99");
    m_messages.clear();
    f->FindButton->click();
    QCOMPARE(m_messages, QStringList{"Data not found."});
    // One move for the whole search: the active cell doesn't step through the 29 numbers passed on
    // the way.
    QCOMPARE(m_pa->moves, 1);
    QCOMPARE(wb::cellAddress(m_pa->active), QString("A5"));
    // The only match is the start cell: not found again, the start never examined.
    f->FindText->setText("5");
    m_messages.clear();
    f->FindButton->click();
    QCOMPARE(m_messages, QStringList{"Data not found."});
    // Numbers are compared by whole hundredths: 7.001 and 7 both give 700, so A7 matches although
    // the values differ.
    f->FindText->setText("7.001");
    f->FindButton->click();
    QCOMPARE(wb::cellAddress(m_pa->active), QString("A7"));
}

void TestFormDialogs::findScrollsOnlyCellsOutOfView()
{
    // The three targets are C4, inside the first view, U61, outside it both ways, and AE1, in the
    // top row but far to the right.
    m_pa->wbk.setText(0, 3, 2, "near");
    m_pa->wbk.setText(0, 60, 20, "far");
    m_pa->wbk.setText(0, 0, 30, "top");
    frmFind *f = frmFind::ShowFind(nullptr, [this] { return m_active; });
    f->FindText->setText("near");
    f->FindButton->click();
    QCOMPARE(m_pa->scrolls, 0);
    f->FindText->setText("far");
    f->FindButton->click();
    QCOMPARE(m_pa->scrolls, 1);
    // The sheet scrolls to one row and one column before the match: cell (60, 20) gives 59 and 19,
    // so a neighbour stays visible above and to the left.
    QCOMPARE(m_pa->top, 59);
    QCOMPARE(m_pa->left, 19);
    f->FindText->setText("top");
    f->FindButton->click();
    QCOMPARE(m_pa->top, 0); // row 1 is shown first
    // Column 30 less one. Row 0 has no row before it, so the row stays at 0 instead of becoming
    // -1.
    QCOMPARE(m_pa->left, 29);
}

void TestFormDialogs::findEnterSearchesOnce()
{
    // Two matches in a row make a double search visible: if Enter were handled twice, the active
    // cell would end on C1 with two moves.
    m_pa->wbk.setText(0, 0, 1, "abc");
    m_pa->wbk.setText(0, 0, 2, "abc");
    frmFind *f = frmFind::ShowFind(nullptr, [this] { return m_active; });
    f->FindText->setText("abc");
    f->FindText->setFocus();
    QTest::keyClick(f->FindText, Qt::Key_Return);
    QCOMPARE(wb::cellAddress(m_pa->active), QString("B1"));
    QCOMPARE(m_pa->moves, 1);
    QCOMPARE(f->FindText->text(), QString("abc"));
    QVERIFY(f->isVisible());
}

void TestFormDialogs::findKeepsChoicesUntilClosed()
{
    frmFind *f = frmFind::ShowFind(nullptr, [this] { return m_active; });
    f->FindText->setText("abc");
    f->SearchCombo->setCurrentIndex(1);
    f->MatchCase->setChecked(true);
    // The Close button merely hides the dialog, so the next ShowFind returns the same object with
    // its text and choices intact.
    f->CloseButton->click();
    QVERIFY(!f->isVisible());
    QCOMPARE(frmFind::ShowFind(nullptr, [this] { return m_active; }), f);
    QCOMPARE(f->FindText->text(), QString("abc"));
    QCOMPARE(f->SearchCombo->currentIndex(), 1);
    QVERIFY(f->MatchCase->isChecked());
    // Closing through the title bar unloads it: the next one starts afresh.
    f->close();
    // The macro keeps the event loop running until the instance is gone. From here the old f
    // points to a deleted dialog and must be assigned again before use.
    QTRY_VERIFY(!frmFind::Instance());
    f = frmFind::ShowFind(nullptr, [this] { return m_active; });
    QVERIFY(f->FindText->text().isEmpty());
    QCOMPARE(f->SearchCombo->currentText(), QString("By Rows"));
    QCOMPARE(f->LookCombo->currentText(), QString("Text"));
    QCOMPARE(f->LookCombo->count(), 2);
    // Both lists are wide enough for their longest entry.
    QVERIFY(f->SearchCombo->width() >= f->SearchCombo->sizeHint().width());
    QVERIFY(f->LookCombo->width() >= f->LookCombo->sizeHint().width());
    // geometry() is relative to the parent, so this comparison holds as long as the list and the
    // check box share one.
    QVERIFY(!f->SearchCombo->geometry().intersects(f->MatchCase->geometry()));
}

void TestFormDialogs::findWithoutFormDoesNothing()
{
    frmFind *f = frmFind::ShowFind(nullptr, [] { return static_cast<FindTarget *>(nullptr); });
    f->FindButton->click();
    // Key_Enter is the keypad key, a different code from the Key_Return used in
    // findEnterSearchesOnce. Neither the button nor the key may report missing data when there is
    // no form.
    QTest::keyClick(f->FindText, Qt::Key_Enter);
    QVERIFY(m_messages.isEmpty());
}

void TestFormDialogs::allowOptionsFollowTheActiveSheet()
{
    // The two sheets hold opposite values in all six places, so a box that failed to reload would
    // show up in the comparison.
    m_pa->allow = {true, false, true, false, true, false};
    m_pb->allow = {false, true, false, true, false, true};
    frmAllowOpt *d = frmAllowOpt::ShowAllow(nullptr, [this] { return m_active; });
    QCOMPARE(d->values(), m_pa->allow);
    // A single ampersand marks the shortcut letter and a double one shows as a plain "&".
    QCOMPARE(d->Resize->text(), QString("&Resize Rows && Columns"));
    // A title and a close button only: without the customize hint a window manager adds the
    // minimise and maximise buttons this dialog must not have.
    const Qt::WindowFlags flags = d->windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Another form window becomes active: every box follows it.
    m_active = m_pb;
    // Changing m_active alone tells the dialogs nothing; this call makes them ask their lambda
    // again.
    ReloadOptionDialogs();
    QCOMPARE(d->values(), m_pb->allow);
    d->Formulas->setChecked(true);
    d->Command1->click();
    QVERIFY(!d->isVisible());
    // Just place 4, the Formulas box, differs from what m_pb held before. OK writes to the sheet
    // active now, not to the one the dialog was opened on.
    QCOMPARE(m_pb->allow, (AllowOptions{false, true, false, true, true, true}));
    QCOMPARE(m_pa->allow, (AllowOptions{true, false, true, false, true, false}));
    // Cancel changes nothing; the next showing loads the sheet again.
    frmAllowOpt::ShowAllow(nullptr, [this] { return m_active; });
    d->Selections->setChecked(true);
    d->Command2->click();
    QVERIFY(!d->isVisible());
    QCOMPARE(m_pb->allow[0], false);
    m_active = m_pa;
    frmAllowOpt::ShowAllow(nullptr, [this] { return m_active; });
    QCOMPARE(d->values(), m_pa->allow);
}

void TestFormDialogs::showOptionsListsAndOk()
{
    m_pa->show = {{true, false, true, false, true, false}, {0, 1, 2}};
    // 7 lies outside the modes 0 to 2, to see how the list shows a value it has no entry for.
    m_pb->show = {{false, true, false, true, false, true}, {7, 2, 1}};
    frmShowOpt *d = frmShowOpt::ShowShow(nullptr, [this] { return m_active; });
    QCOMPARE(d->HScrollBar->currentText(), QString("On"));
    QCOMPARE(d->VScrollBar->currentText(), QString("Automatic"));
    QCOMPARE(d->values(), m_pa->show);
    m_active = m_pb;
    ReloadOptionDialogs();
    QCOMPARE(d->Selections->currentText(), QString("Automatic")); // any other value
    QCOMPARE(d->HScrollBar->currentText(), QString("Automatic"));
    d->HScrollBar->setCurrentIndex(0);
    d->Command1->click();
    // The unknown 7 is written back as 2, the entry it was shown as; HScrollBar becomes 0 by the
    // choice above, and VScrollBar keeps its 1.
    QCOMPARE(m_pb->show.modes, (std::array<int, 3>{2, 0, 1}));
    QCOMPARE(m_pb->show.switches, (std::array<bool, 6>{false, true, false, true, false, true}));
}

void TestFormDialogs::optionsOkOffWithoutFormOrOnMaster()
{
    m_pa->master = true;
    frmAllowOpt *a = frmAllowOpt::ShowAllow(nullptr, [this] { return m_active; });
    frmShowOpt *s = frmShowOpt::ShowShow(nullptr, [this] { return m_active; });
    QVERIFY(!a->Command1->isEnabled());
    QVERIFY(!s->Command1->isEnabled());
    m_active = m_pb;
    ReloadOptionDialogs();
    QVERIFY(a->Command1->isEnabled());
    m_active = nullptr;
    ReloadOptionDialogs();
    QVERIFY(!a->Command1->isEnabled());
    QVERIFY(!s->Command1->isEnabled());
    // Qt ignores click() on a disabled button. An accepted OK would have hidden the dialog, so its
    // being visible shows that nothing ran.
    a->Command1->click(); // disabled: nothing
    QVERIFY(a->isVisible());
}

void TestFormDialogs::borderPopupRunsOnePreset()
{
    QWidget owner;
    owner.show();
    frmBorders *p = frmBorders::Instance(&owner);
    QVector<int> applied;
    for (int i = 0; i < 12; ++i) {
        // Picking a button hides the popup, so it has to be shown again for each preset, and the
        // callback is handed over anew with each showing.
        p->showUnder(&owner, [&](int index) { applied << index; });
        QVERIFY(p->isVisible());
        QCOMPARE(p->btnBorders[size_t(i)]->accessibleName(), frmBorders::presetName(i));
        p->btnBorders[size_t(i)]->click();
        QVERIFY(!p->isVisible());
    }
    // Twelve entries in order prove one callback per click, with the index of the button clicked.
    QCOMPARE(applied, (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    QCOMPARE(frmBorders::Instance(&owner), p);

    // Preset i on a workbook through the callback, as the toolbar wires it.
    wb::Workbook b;
    p->showUnder(&owner, [&](int index) { ApplyBorderPreset(b, 0, wb::Range(0, 0, 1, 1), index); });
    p->btnBorders[9]->click();
    // B2 is the lower right cell of the block, so its top side is an inner edge: preset 9 draws
    // inside the block as well as round it.
    QCOMPARE(b.format(0, 1, 1).borders.top.style, 1);
}

void TestFormDialogs::colourPopupMarksAndPicks()
{
    QWidget owner;
    owner.show();
    wb::Workbook b;
    const auto palette = PaletteColors(b);
    frmColors *p = frmColors::Instance(&owner);
    int picked = 0;
    p->showUnder(&owner, palette, PaletteEntry(b, 3), [&](int e) { picked = e; });
    QVERIFY(p->isVisible());
    QCOMPARE(p->Colors->mark(), PaletteMark(palette, PaletteEntry(b, 3)));
    // Without this, the comparison above would also pass if both sides were empty.
    QVERIFY(p->Colors->mark().has_value());
    // A click on row 2, column 7 gives entry 15.
    const QSize cell(p->Colors->width() / 8, p->Colors->height() / 7);
    // The grid is 8 columns by 7 rows. The click lands in the middle of row index 1 and column
    // index 6, and 1 * 8 + 6 + 1 is entry 15.
    QTest::mouseClick(p->Colors, Qt::LeftButton, {},
                      QPoint(6 * cell.width() + cell.width() / 2, cell.height() + cell.height() / 2));
    QCOMPARE(picked, 15);
    QVERIFY(!p->isVisible());
    // A colour no cell holds marks nothing; the popup still opens.
    p->showUnder(&owner, palette, wb::colorRef(1, 2, 3), [&](int e) { picked = e; });
    QVERIFY(p->isVisible());
    QVERIFY(!p->Colors->mark());
    // With nothing marked, the keyboard starts at entry 1, so one step right and Return pick entry
    // 2. The 15 left from the mouse click shows that the callback ran again.
    QTest::keyClick(p->Colors, Qt::Key_Right);
    QTest::keyClick(p->Colors, Qt::Key_Return);
    QCOMPARE(picked, 2);
}

void TestFormDialogs::popupHidesAtAClickElsewhere()
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    wb::Workbook b;
    frmColors *p = frmColors::Instance(&owner);
    int picked = 0;
    p->showUnder(&owner, PaletteColors(b), PaletteEntry(b, 15), [&](int e) { picked = e; });
    QVERIFY(p->isVisible());
    // The point lies outside the popup, but the event goes to the popup itself, as an open popup
    // receives clicks made elsewhere.
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(-20, -20));
    QTRY_VERIFY(!p->isVisible());
    // Entries start at 1, so a 0 here means the callback didn't run: closing this way picks
    // nothing.
    QCOMPARE(picked, 0);
}

// The widgets need a QApplication, which this form of main creates. The moc include follows
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFormDialogs)
#include "tst_formdialogs.moc"
