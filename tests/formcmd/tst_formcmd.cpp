// The forms commands on a workspace with form windows: each menu item and toolbar control
// reaches its command, which commands mark the document, protection and selection around the
// format commands of master forms, the toolbar's boxes and buttons, the popups' presets and
// colours through a save, and the cell information box.

#include "workspace/WorkspaceSupport.h"

#include "controls/sheet/SS.h"
#include "forms/FormsBars.h"
#include "forms/FormsPoller.h"
#include "forms/TwinButton.h"
#include "forms/cmd/modFormsCmd.h"
#include "forms/dialogs/frmFind.h"
#include "forms/dialogs/frmOptions.h"
#include "forms/dialogs/frmPopups.h"
#include "forms/rules/CommandRules.h"
#include "platform/MsgBox.h"
#include "workspace/modDocs.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

using namespace quorix;
using namespace quorix::forms;
using sheet::SS;

namespace {

// Ties a form window, its sheet and its slot together. It holds plain pointers and a number and
// owns nothing, so it can be copied freely. Slot 0 stands for no document, which is also how
// cleanup reads it.
struct Form {
    QWidget *doc = nullptr;
    SS *ss = nullptr;
    int slot = 0;
    // Looks the record up by slot and returns a reference into the shared table, so
    // f.rec().Modified = false changes what the commands see, even through a copy of the Form.
    DocInfo &rec() const { return Docs[slot]; }
    wb::Workbook &book() const { return ss->workbook(); }
};

// A form window as the form opener leaves it: a sheet "SS" in a document window with a slot.
// A master is protected, with the print area A1:H40 bounding the view.
Form AddForm(frmMDI *w, bool master = false)
{
    Form f;
    f.doc = new QWidget;
    f.doc->setObjectName(QStringLiteral("frmForms"));
    auto *lay = new QVBoxLayout(f.doc);
    lay->setContentsMargins(0, 0, 0, 0);
    f.ss = new SS(f.doc);
    f.ss->setObjectName(QStringLiteral("SS"));
    // The sheet's own messages go through MsgBox, so the hook set in init records them in
    // m_messages. moreBindings counts on this for the object command's text.
    f.ss->messageHandler = [](const QString &m) { MsgBox(m, Mb::OKOnly); };
    lay->addWidget(f.ss);
    // The slot is bound to the window and its record filled before the window joins the workspace,
    // so code that runs on adding or activating it can already find the record.
    f.slot = AllocDocSlot();
    DocTable::bind(f.doc, f.slot);
    DocInfo &rec = Docs[f.slot];
    rec.FileName = QStringLiteral("Sheet%1").arg(f.slot);
    // The record and the sheet must agree on the bounds: H is column 8, so A1:H40 gives
    // PrintLastRow 40 and PrintLastCol 8, and the sheet gets the same two limits.
    if (master) {
        rec.MasterMarker = QStringLiteral("Enter Data Mode");
        rec.PrintArea = QStringLiteral("A1:H40");
        rec.PrintLastRow = 40;
        rec.PrintLastCol = 8;
        f.ss->SetPrintArea(rec.PrintArea);
        f.ss->SetMaxRow(40);
        f.ss->SetMaxCol(8);
    }
    // All three toolbar flags start on, so a View toggle chosen once must turn its flag off.
    rec.FileToolbar = rec.DrawingToolbar = rec.FormatToolbar = true;
    w->addDocumentWindow(f.doc);
    // The commands are given only the workspace and work on its active form, so the new window is
    // made the active one here.
    w->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f.doc->parentWidget()));
    f.doc->resize(600, 400);
    // Protection goes on last, after the print area and the limits are set, so the setup itself
    // runs on an unprotected sheet.
    if (master)
        f.ss->SetEnableProtection(true);
    // Pending window events are handled first, so the tick that follows sees the new form as
    // active. The tick is called by hand, so no test has to wait for the timer.
    QCoreApplication::processEvents();
    frmForms_Timer1_Timer(w); // the poller's tick brings the menus and toolbars in line
    return f;
}

// Finds a menu item by the name the program knows it by. The pointer is not checked here;
// menuItemsReachTheirCommands checks it itself so that a failure can name the item.
QAction *Item(frmMDI *w, const char *name)
{
    return FormsAction(w, QString::fromLatin1(name));
}

// Presses and releases a picture button of the toolbar.
void PressRelease(frmMDI *w, const char *name)
{
    TwinButton *b = FormsButton(w, QString::fromLatin1(name));
    // A failed check returns from this helper only: the test is recorded as failed, but the caller
    // carries on with its next line.
    QVERIFY2(b, name);
    QTest::mousePress(b, Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton);
}

// Clicks a push button of the toolbar. click() does nothing on a disabled button, so the effect
// has to be checked by the caller.
void Click(frmMDI *w, const char *name)
{
    auto *b = qobject_cast<QPushButton *>(FormsWidget(w, QString::fromLatin1(name)));
    QVERIFY2(b, name);
    b->click();
}

// Every modal window that opens is cancelled at once.
class ModalCanceller : public QObject
{
public:
    // A modal dialog blocks the command that opened it inside its own event loop, and the timer
    // fires within that loop. The object must therefore exist before the command is triggered, or
    // the test would wait on the dialog for ever.
    ModalCanceller()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                seen << QString::fromLatin1(m->metaObject()->className());
                // A dialog is rejected so that its command gets the cancelled result; a modal
                // window of another kind has no such result and is just closed.
                if (auto *d = qobject_cast<QDialog *>(m))
                    d->reject();
                else
                    m->close();
            }
        });
        m_timer.start();
    }
    QStringList seen; // class names of the modal windows cancelled

private:
    QTimer m_timer;
};

// Reads a cell of the active sheet as its entry, so a formula comes back as text such as "=1+1"
// and not as 2. The address must parse, since the result is dereferenced unchecked.
QString Cell(const Form &f, const char *address)
{
    const auto c = *wb::parseCell(QString::fromLatin1(address));
    return f.book().formulaText(f.ss->activeSheetIndex(), c.row, c.col);
}

// Enters text in a cell of the active sheet through the workbook, without going by the selection;
// "=1+1" becomes a formula. Tests clear Modified after their setup so that only the command's own
// mark is left to see.
void Put(const Form &f, const char *address, const QString &entry)
{
    const auto c = *wb::parseCell(QString::fromLatin1(address));
    f.book().setEntry(f.ss->activeSheetIndex(), c.row, c.col, entry);
}

// Returns a reference into the workbook's formats. The tests use it at once and fetch it again
// after each command instead of keeping it.
const wb::CellFormat &Fmt(const Form &f, const char *address)
{
    const auto c = *wb::parseCell(QString::fromLatin1(address));
    return f.book().format(f.ss->activeSheetIndex(), c.row, c.col);
}

} // namespace

// Qt Test runs init before and cleanup after each test slot, so each test has a workspace of its
// own. Program-wide settings such as ZoomClickEnabled are not part of that, and a test that
// changes one puts it back where later tests depend on it.
class TestFormCmd : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuItemsReachTheirCommands();
    void toolbarReachesItsCommands();
    void moreBindings();
    void marksAfterCancelAndOnChange();
    void masterFormatCommandsKeepProtection();
    void formatSheetKeepsTheSelection();
    void clearOnMasterUnlocks();
    void insertOnWholeSheetRefused();
    void autoSumAndDecimalStepFromTheToolbar();
    void boxesAndFaceButtonsChangeOneAttribute();
    void sizeBoxRefusesAndRestores();
    void presetsAndColoursSurviveASave();
    void colourPopupAndSwatches();
    void findAndOptionsOnTheActiveForm();
    void cellInformationBox();
    void nothingWithoutAForm();
    void shortcutsAndTheCellEditor();
    void drawnObjectsAndTheirColours();
    void shortcutsInAHiddenMenu();
    void patternDialogPaintsTheFillSwatch();

private:
    Sandbox sb;
    frmMDI *w = nullptr;
    // Prompts of the message boxes shown since init, in order. An empty list at the end of a test
    // means nothing was reported.
    QStringList m_messages;
    // The beep counter runs on through the whole program, so tests compare it with this starting
    // value and not with zero.
    int m_beeps = 0;
};

void TestFormCmd::init()
{
    QVERIFY(StartProgram(sb));
    TestMode = true;
    w = OpenWorkspace(2);
    QVERIFY(w);
    m_messages.clear();
    // Each message box is answered with OK at once and its prompt kept, so no box can stop a test
    // and the texts can be compared afterwards.
    SetMsgBoxHook([this](const MsgBoxCall &c) {
        m_messages << c.prompt;
        return Mb::OK;
    });
    // Taken last, so beeps during startup do not count against the test.
    m_beeps = BeepCount();
}

void TestFormCmd::cleanup()
{
    SetMsgBoxHook({});
    // Dialogs kept as single instances would otherwise reach the next test, and
    // nothingWithoutAForm and shortcutsInAHiddenMenu expect some of them not to exist yet.
    // deleteLater leaves the deletion to the event loop, so the list being walked stays valid.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("quorix::forms::frmFind") || top->inherits("QDialog"))
            top->deleteLater();
    // A changed document asks before it closes, so the marks are cleared before the program ends.
    // Windows without a slot give 0 and are passed over, and a null workspace gives an empty list.
    for (QWidget *doc : w ? w->documentWindows() : QList<QWidget *>())
        if (int slot = DocSlotOf(doc))
            Docs[slot].Modified = false;
    EndProgram();
}

// Runs each menu item on a plain form of its own and checks its effect and whether it marks the
// document. Dialogs are cancelled as they open, so a row with marks set and a dialog behind it
// shows that the command marks even when cancelled.
void TestFormCmd::menuItemsReachTheirCommands()
{
    ModalCanceller cancel;
    struct Case {
        const char *item;
        std::function<void(Form &)> before;
        std::function<bool(Form &)> done;
        bool marks;
    };
    // Rows whose done just returns true check that the command comes back and how it marks. A1:IV1
    // covers all 256 columns, so Insert and Delete work on a whole row: "down" moves from A2 to
    // A3, and "up" from A3 to A2.
    const Case cases[] = {
        // A cut moves its cells at the paste.
        {"EditCut", [](Form &f) { Put(f, "A1", "cut me"); f.ss->SetSelection("A1"); },
         [](Form &f) {
             // The clipboard is read before the paste, while it still holds what the cut itself
             // put there.
             const bool onClipboard = QGuiApplication::clipboard()->text().contains("cut me");
             f.ss->SetSelection("D1");
             f.ss->EditPaste();
             return onClipboard && Cell(f, "A1").isEmpty() && Cell(f, "D1") == "cut me";
         }, true},
        {"EditCopy", [](Form &f) { Put(f, "A1", "copy me"); f.ss->SetSelection("A1"); },
         [](Form &f) { return Cell(f, "A1") == "copy me" && QGuiApplication::clipboard()->text().contains("copy me"); }, false},
        {"EditPaste", [](Form &f) { QGuiApplication::clipboard()->setText("pasted"); f.ss->SetSelection("C3"); },
         [](Form &f) { return Cell(f, "C3") == "pasted"; }, true},
        {"InsertClear", [](Form &f) { Put(f, "B2", "gone"); f.ss->SetSelection("B2"); },
         [](Form &f) { return Cell(f, "B2").isEmpty(); }, true},
        {"EditInsert", [](Form &f) { Put(f, "A2", "down"); f.ss->SetSelection("A1:IV1"); },
         [](Form &f) { return Cell(f, "A3") == "down"; }, true},
        {"Delete", [](Form &f) { Put(f, "A3", "up"); f.ss->SetSelection("A1:IV1"); },
         [](Form &f) { return Cell(f, "A2") == "up"; }, true},
        {"EditInsSheet", [](Form &) {}, [](Form &f) { return f.ss->NumSheets() == 2; }, true},
        {"EditDelSheet", [](Form &f) { f.ss->EditInsertSheets(); },
         [](Form &f) { return f.ss->NumSheets() == 1; }, true},
        {"EditCopyRight", [](Form &f) { Put(f, "A1", "7"); f.ss->SetSelection("A1:C1"); },
         [](Form &f) { return Cell(f, "C1") == "7"; }, true},
        {"EditCopyDown", [](Form &f) { Put(f, "A1", "=1+1"); f.ss->SetSelection("A1:A3"); },
         [](Form &f) { return Cell(f, "A3") == "=1+1"; }, true},
        {"EditRecalc", [](Form &) {}, [](Form &) { return true; }, true},
        {"EditGoto", [](Form &) {}, [](Form &) { return true; }, false},
        {"EditCalculation", [](Form &) {}, [](Form &) { return true; }, true},
        {"DefineName", [](Form &) {}, [](Form &) { return true; }, false},
        {"Sort", [](Form &) {}, [](Form &) { return true; }, true},
        {"FilePrintArea", [](Form &f) { f.ss->SetSelection("A1:B4"); },
         [](Form &f) { return f.ss->PrintArea() == "A1:B4"; }, true},
        {"FilePageSetup", [](Form &) {}, [](Form &) { return true; }, false},
        {"FilePrintSetup", [](Form &) {}, [](Form &) { return true; }, false},
        {"FormatAlignment", [](Form &) {}, [](Form &) { return true; }, true},
        {"FormatFont", [](Form &) {}, [](Form &) { return true; }, true},
        {"FormatBorder", [](Form &) {}, [](Form &) { return true; }, true},
        {"FormatPattern", [](Form &) {}, [](Form &) { return true; }, true},
        {"FormatCustomNumber", [](Form &) {}, [](Form &) { return true; }, true},
        {"FormatColumnWidth", [](Form &) {}, [](Form &) { return true; }, true},
        {"FormatRowHeight", [](Form &) {}, [](Form &) { return true; }, true},
        {"FormatColorPalette", [](Form &) {}, [](Form &) { return true; }, false},
        {"FormatCellProtection", [](Form &) {}, [](Form &) { return true; }, true},
        {"FormatEnableProtection", [](Form &) {},
         [](Form &f) { return f.ss->EnableProtection(); }, true},
        {"EditFind", [](Form &) {}, [](Form &) { return frmFind::Instance() && frmFind::Instance()->isVisible(); }, false},
        {"ViewAllow", [](Form &) {}, [](Form &) { return frmAllowOpt::Instance() && frmAllowOpt::Instance()->isVisible(); }, true},
        {"ViewShow", [](Form &) {}, [](Form &) { return frmShowOpt::Instance() && frmShowOpt::Instance()->isVisible(); }, true},
        // The item must show the record's choice before it is chosen: from an unchecked item a
        // second flip of the check mark (the item's own and the command's) would go unseen.
        {"ViewOBT", [](Form &f) { QVERIFY(Item(Workspace(), "ViewOBT")->isChecked() && f.rec().DrawingToolbar); },
         [](Form &f) { return !f.rec().DrawingToolbar && !SheetDrawingToolbar; }, false},
    };
    for (const Case &c : cases) {
        Form f = AddForm(w);
        c.before(f);
        // The setup may have marked the document, as inserting a sheet does for the Delete Sheet
        // row, so the flag is cleared just before the item is triggered.
        f.rec().Modified = false;
        QAction *a = Item(w, c.item);
        QVERIFY2(a, c.item);
        a->trigger();
        QVERIFY2(c.done(f), c.item);
        QVERIFY2(f.rec().Modified == c.marks, c.item);
        // Cleared again so that closing the form asks nothing. The events are then handled so the
        // closed window is out of the way before the next form is added.
        f.rec().Modified = false;
        f.doc->close();
        QCoreApplication::processEvents();
    }
    // The ViewOBT row turned this program-wide default off, so it is put back for the tests that
    // follow.
    SheetDrawingToolbar = true;
    QVERIFY(m_messages.isEmpty());
}

// Goes through the picture buttons, a drawing tool, the number formats and the zoom box on one
// plain form. The steps build on each other: what one pastes the next cuts, so their order
// matters.
void TestFormCmd::toolbarReachesItsCommands()
{
    Form f = AddForm(w);
    // Fills A1 to A3 with 3, 2 and 1. Ascending must bring 1 to the top and descending must bring
    // 3 back, so neither sort can pass by doing nothing.
    for (int r = 0; r < 3; ++r)
        Put(f, qPrintable(QStringLiteral("A%1").arg(r + 1)), QString::number(3 - r));
    f.ss->SetSelection("A1:A3");
    f.rec().Modified = false;
    PressRelease(w, "imgSortAscending");
    QCOMPARE(Cell(f, "A1"), QString("1"));
    QVERIFY(f.rec().Modified);
    // Cleared between steps so that each mark is known to come from the button just pressed.
    f.rec().Modified = false;
    PressRelease(w, "imgSortDescending");
    QCOMPARE(Cell(f, "A1"), QString("3"));
    QVERIFY(f.rec().Modified);
    f.rec().Modified = false;
    PressRelease(w, "imgCopy");
    QVERIFY(!f.rec().Modified);
    // The copy holds all three sorted cells, 3 on top, which is why the paste at C1 gives 3 there.
    QVERIFY(QGuiApplication::clipboard()->text().contains("3"));
    f.ss->SetSelection("C1");
    PressRelease(w, "imgPaste");
    QCOMPARE(Cell(f, "C1"), QString("3"));
    QVERIFY(f.rec().Modified);
    f.rec().Modified = false;
    // C1 is emptied by the paste at E1 and not by the cut, so both cells are checked only after
    // EditPaste.
    PressRelease(w, "imgCut");
    QVERIFY(f.rec().Modified);
    f.ss->SetSelection("E1");
    f.ss->EditPaste();
    QVERIFY(Cell(f, "C1").isEmpty());
    QCOMPARE(Cell(f, "E1"), QString("3"));
    f.rec().Modified = false;
    f.ss->SetSelection("A1");
    PressRelease(w, "imgClear");
    QVERIFY(Cell(f, "A1").isEmpty());
    QVERIFY(f.rec().Modified);
    // The pressed look lasts from press to release only.
    TwinButton *b = FormsButton(w, "imgCopy");
    QTest::mousePress(b, Qt::LeftButton);
    QVERIFY(b->looksPressed());
    QTest::mouseRelease(b, Qt::LeftButton);
    QVERIFY(!b->looksPressed());
    // Drawing tools set the sheet's mode.
    Click(w, "btnRect");
    QCOMPARE(f.ss->Mode(), sheet::kModeRectangle);
    // The sheet is taken out of drawing mode before the cell commands that follow.
    f.ss->SetMode(0);
    // The number-format pictures.
    f.ss->SetSelection("B1");
    f.rec().Modified = false;
    PressRelease(w, "imgFormatCurrency");
    QCOMPARE(f.ss->NumberFormat(), kCurrencyFormat);
    QVERIFY(f.rec().Modified);
    PressRelease(w, "imgFormatPercent");
    QCOMPARE(f.ss->NumberFormat(), kPercentFormat);
    PressRelease(w, "imgFormatComma");
    QCOMPARE(f.ss->NumberFormat(), kFixedFormat);
    PressRelease(w, "imgFormatFraction");
    QCOMPARE(f.ss->NumberFormat(), kFractionFormat);
    // The zoom box, but not while the refresher selects its entry.
    w->cboZoom->setCurrentIndex(w->cboZoom->findText("80%"));
    // setCurrentIndex does not send activated, which Qt keeps for the user's own choice, so the
    // signal is sent by hand.
    emit w->cboZoom->activated(w->cboZoom->currentIndex());
    QCOMPARE(f.ss->ViewScale(), 80);
    // With the flag off the box shows 140% but the sheet must stay at 80, so merely refreshing the
    // box cannot change the zoom. The flag is program-wide and goes back on at the end.
    ZoomClickEnabled = false;
    w->cboZoom->setCurrentIndex(w->cboZoom->findText("140%"));
    emit w->cboZoom->activated(w->cboZoom->currentIndex());
    QCOMPARE(f.ss->ViewScale(), 80);
    ZoomClickEnabled = true;
}

// Covers commands that need more than one step or window: printing, the drawing tools, view
// toggles, window arrangements and the Format menu's sheet, column and row items on a master.
void TestFormCmd::moreBindings()
{
    ModalCanceller cancel;
    Form a = AddForm(w);
    Put(a, "A1", "print me");
    // Printing and the preview go through their own dialogs and never mark.
    a.rec().Modified = false;
    Item(w, "FilePrint")->trigger();
    QTRY_VERIFY(cancel.seen.contains("QPrintDialog"));
    Item(w, "FilePrintPreview")->trigger();
    QTRY_VERIFY(cancel.seen.contains("QPrintPreviewDialog"));
    PressRelease(w, "imgPrint");
    // The list of cancelled windows grows through the whole test: one print dialog from the menu
    // item, a second from the toolbar picture.
    QCOMPARE(cancel.seen.count("QPrintDialog"), 2);
    QVERIFY(!a.rec().Modified);
    // The drawing tools.
    const struct { const char *button; int mode; } tools[] = {
        {"btnLine", sheet::kModeLine}, {"btnRect", sheet::kModeRectangle}, {"btnOval", sheet::kModeOval},
        {"btnArc", sheet::kModeArc}, {"btnPoly", sheet::kModePolygon}};
    for (const auto &t : tools) {
        Click(w, t.button);
        QCOMPARE(a.ss->Mode(), t.mode);
        // Back to normal after each tool, so the next button has to set its mode from the same
        // starting point.
        a.ss->SetMode(sheet::kModeNormal);
    }
    // An object command with no object selected shows the control's text and goes on.
    m_messages.clear();
    Item(w, "mnuObject_BringToFront")->trigger();
    // The text comes by way of the sheet's message handler and the hook. Exactly one entry shows
    // that the command reported once and then finished.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(!m_messages[0].isEmpty());
    // View toggles: the record and the default of plain sheets.
    const bool masterDefault = MasterFormatToolbar;
    Item(w, "ViewFMT")->trigger();
    QVERIFY(!a.rec().FormatToolbar);
    QVERIFY(!SheetFormatToolbar);
    QCOMPARE(MasterFormatToolbar, masterDefault); // the other kind's default stays
    // The second toggle checks the way back and also leaves the program-wide default on, as it was
    // before.
    Item(w, "ViewFMT")->trigger();
    QVERIFY(a.rec().FormatToolbar && SheetFormatToolbar);
    // Window arrangements and the window list.
    Form b = AddForm(w);
    QMdiSubWindow *sa = qobject_cast<QMdiSubWindow *>(a.doc->parentWidget());
    QMdiSubWindow *sb2 = qobject_cast<QMdiSubWindow *>(b.doc->parentWidget());
    Item(w, "WindowTileVertical")->trigger();
    // Tiled vertically the windows stand side by side, with equal y and different x; tiled
    // horizontally they lie one above the other, so the two checks swap.
    QCOMPARE(sa->y(), sb2->y());
    QVERIFY(sa->x() != sb2->x());
    Item(w, "WindowTileHorizontal")->trigger();
    QCOMPARE(sa->x(), sb2->x());
    QVERIFY(sa->y() != sb2->y());
    Item(w, "WindowCascade")->trigger();
    QVERIFY(sa->pos() != sb2->pos());
    QMenu *windows = FormsMenu(w, "WindowMenu");
    // The menu is never opened here, so the signal on which its window list is built is sent by
    // hand. Separators can carry the same property and are left out of the count.
    emit windows->aboutToShow();
    QStringList listed;
    for (QAction *act : windows->actions())
        if (act->property("windowListEntry").toBool() && !act->isSeparator())
            listed << act->text();
    QCOMPARE(listed.size(), 2);
    // The ampersand makes the number the entry's access key, counted from 1.
    QVERIFY(listed[0].startsWith("&1 ") && listed[1].startsWith("&2 "));
    // Format > Sheet and the Pattern items through the menu, on a master.
    Form m = AddForm(w, true);
    m.ss->SetSelection("C5");
    for (const char *item : {"FormatSheetFont", "FormatSheetBorder", "FormatSheetPattern", "FormatColumnPattern",
                             "FormatRowPattern"}) {
        // Each dialog is cancelled, yet the command must mark the document and leave the selection
        // at C5 and the protection on, ready for the next item in the loop.
        m.rec().Modified = false;
        Item(w, item)->trigger();
        QVERIFY2(m.rec().Modified, item);
        QCOMPARE(m.ss->Selection(), QString("C5"));
        QVERIFY(m.ss->EnableProtection());
    }
}

void TestFormCmd::marksAfterCancelAndOnChange()
{
    // Define Name, Print Titles and the other commands the table leaves unmarked mark the
    // document when the workbook changed; Copy and a refused Delete Sheet never do.
    Form f = AddForm(w);
    Put(f, "A1", "x");
    // Two full rows, A to IV, are what Print Titles takes from the selection here.
    f.ss->SetSelection("A1:IV2");
    f.rec().Modified = false;
    Item(w, "FilePrintTitles")->trigger();
    QVERIFY(f.rec().Modified);
    f.rec().Modified = false;
    // A new form has one sheet, which cannot be deleted: the command beeps and changes nothing, so
    // there must be no mark.
    Item(w, "EditDelSheet")->trigger();
    QCOMPARE(BeepCount(), m_beeps + 1);
    QVERIFY(!f.rec().Modified);
    f.ss->SetSelection("A1");
    Item(w, "EditCopy")->trigger();
    QVERIFY(!f.rec().Modified);
    // Bold switched off through the pressed twin marks when the cell changes.
    FormsButton(w, "imgFace(0)")->up()->setVisible(true);
    emit FormsButton(w, "imgFace(0)")->upClicked();
    QVERIFY(Fmt(f, "A1").font.bold);
    QVERIFY(f.rec().Modified);
    f.rec().Modified = false;
    emit FormsButton(w, "imgFace(0)")->downClicked();
    QVERIFY(!Fmt(f, "A1").font.bold);
    QVERIFY(f.rec().Modified);
}

// Works on a protected master and checks the protection after each command. One check at the end
// would not do, since a later command could turn back on what an earlier one had left off.
void TestFormCmd::masterFormatCommandsKeepProtection()
{
    ModalCanceller cancel;
    Form f = AddForm(w, true);
    QVERIFY(f.ss->EnableProtection());
    for (const char *item : {"FormatAlignment", "FormatFont", "FormatBorder", "FormatPattern",
                             "FormatCustomNumber", "FormatColumnWidth", "FormatRowHeight", "FormatColorPalette"}) {
        Item(w, item)->trigger();
        QVERIFY2(f.ss->EnableProtection(), item);
    }
    // The number-format pictures and presets leave it protected too.
    PressRelease(w, "imgFormatPercent");
    QVERIFY(f.ss->EnableProtection());
    ApplyBorderPreset(w, 9);
    QVERIFY(f.ss->EnableProtection());
    ApplyPaletteColor(w, 5);
    QVERIFY(f.ss->EnableProtection());
    // Format menu: the master items enabled only for a master.
    frmForms_FormatMenu_Click(w);
    QVERIFY(Item(w, "FormatColumnPattern")->isEnabled());
    // The new plain form becomes the active one, so the same handler now sees a form that is not a
    // master.
    AddForm(w);
    frmForms_FormatMenu_Click(w);
    QVERIFY(!Item(w, "FormatColumnPattern")->isEnabled());
    QVERIFY(!Item(w, "FormatRowPattern")->isEnabled());
}

// The sheet, column and row commands work on a wider range than the selection while their dialog
// is open and must put C5 back unnoticed. A timer looks at the selection from inside the dialog's
// event loop and then cancels it.
void TestFormCmd::formatSheetKeepsTheSelection()
{
    Form f = AddForm(w, true);
    f.ss->SetSelection("C5");
    int selChanges = 0;
    // Widening and restoring the selection must send no change signal, or code listening to the
    // sheet would react to a range the user never selected.
    connect(f.ss, &SS::SelChange, [&] { ++selChanges; });
    // What the dialog is opened on, seen when it shows.
    QStringList openedOn;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            openedOn << f.ss->Selection();
            d->reject();
        }
    });
    probe.start(10);
    FormatSheetProc(w, 2);
    // From C5, 1 takes the column within the print area, C1:C40, and 2 takes the row within it,
    // A5:H5.
    FormatRowColPatternProc(w, 1);
    FormatRowColPatternProc(w, 2);
    QCOMPARE(f.ss->Selection(), QString("C5"));
    QCOMPARE(selChanges, 0);
    QVERIFY(f.ss->EnableProtection());
    // The sheet's own switch for selection signals must be on again afterwards, or later moves by
    // the user would go unnoticed.
    QVERIFY(f.ss->DoSelChange());
    QVERIFY(f.rec().Modified);
    // The ranges are compared only if the probe met a modal dialog. The checks above it hold
    // either way.
    if (!openedOn.isEmpty())
        QCOMPARE(openedOn, (QStringList{"A1:H40", "C1:C40", "A5:H5"}));
}

// Clearing a cell on a protected master has to empty it, leave it unlocked and take the hidden
// flag off, and mark the document.
void TestFormCmd::clearOnMasterUnlocks()
{
    Form f = AddForm(w, true);
    // Protection is lifted while the cell is filled and its flags set, then put back so that the
    // command meets a protected sheet.
    f.ss->SetEnableProtection(false);
    Put(f, "B2", "filled");
    f.ss->SetSelection("B2");
    // The cell starts unlocked but hidden. After the clear, hidden must have changed to false and
    // the cell must still be unlocked.
    f.ss->SetProtection(false, true);
    f.ss->SetEnableProtection(true);
    f.rec().Modified = false;
    Item(w, "InsertClear")->trigger();
    QVERIFY(Cell(f, "B2").isEmpty());
    QVERIFY(!Fmt(f, "B2").locked);
    QVERIFY(!Fmt(f, "B2").hidden);
    QVERIFY(f.rec().Modified);
}

void TestFormCmd::insertOnWholeSheetRefused()
{
    Form f = AddForm(w);
    Put(f, "A1", "stays");
    // IV is column 256 and 16384 the last row, so this is the whole sheet. Inserting there is
    // refused with one message, and neither the cell nor the mark may change.
    f.ss->SetSelection("A1:IV16384");
    f.rec().Modified = false;
    Item(w, "EditInsert")->trigger();
    QCOMPARE(m_messages, QStringList{kInsertWholeSheetMessage});
    QCOMPARE(Cell(f, "A1"), QString("stays"));
    QVERIFY(!f.rec().Modified);
    // Delete on the whole sheet takes it as whole columns.
    Item(w, "Delete")->trigger();
    QVERIFY(Cell(f, "A1").isEmpty());
    QVERIFY(f.rec().Modified);
}

void TestFormCmd::autoSumAndDecimalStepFromTheToolbar()
{
    Form f = AddForm(w);
    Put(f, "A1", "5");
    Put(f, "A2", "7");
    // A3 is empty. The sum still runs from the first number down to the cell just above the
    // selection, which gives A1:A3 and not A1:A2.
    f.ss->SetSelection("A4");
    f.rec().Modified = false;
    PressRelease(w, "imgAutoSum");
    QCOMPARE(Cell(f, "A4"), QString("=SUM(A1:A3)"));
    QCOMPARE(f.ss->Selection(), QString("A4"));
    QVERIFY(f.rec().Modified);
    f.ss->SetSelection("A1");
    // Nothing lies above row 1, so there is no range to sum and the button beeps. A count of
    // exactly one also shows that the sum in A4 was made without a beep.
    PressRelease(w, "imgAutoSum"); // row 1
    QCOMPARE(BeepCount(), m_beeps + 1);

    f.ss->SetSelection("B2");
    f.ss->SetNumberFormat("0.00_);(0.00)");
    f.rec().Modified = false;
    // The first button adds a decimal and the second takes one away, in both parts of the format
    // alike: 0.00 becomes 0.000, and two steps down lead through 0.00 to 0.0.
    Click(w, "SSCommand1");
    QCOMPARE(f.ss->NumberFormat(), QString("0.000_);(0.000)"));
    QVERIFY(f.rec().Modified);
    Click(w, "SSCommand2");
    Click(w, "SSCommand2");
    QCOMPARE(f.ss->NumberFormat(), QString("0.0_);(0.0)"));
    // A fraction format has no decimals to step, so the button beeps and leaves both the format
    // and the mark alone.
    f.ss->SetNumberFormat("# ?/?");
    f.rec().Modified = false;
    const int beeps = BeepCount();
    Click(w, "SSCommand1");
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(f.ss->NumberFormat(), QString("# ?/?"));
    QVERIFY(!f.rec().Modified);
}

// Two selected cells differ in face, size, slant and alignment. Each toolbar control may change
// just its own attribute in both, so the differences must outlive every step.
void TestFormCmd::boxesAndFaceButtonsChangeOneAttribute()
{
    Form f = AddForm(w);
    Put(f, "A1", "a");
    Put(f, "B1", "b");
    const int sheetIndex = f.ss->activeSheetIndex();
    // Range takes zero-based row and column pairs, so (0, 0, 0, 0) is A1 and (0, 1, 0, 1) is B1.
    // Heights are in twips, 20 to the point: 240 is 12 points and 300 is 15.
    f.book().setFont(sheetIndex, wb::Range(0, 0, 0, 0), {.name = "Courier New", .heightTwips = 240});
    f.book().setFont(sheetIndex, wb::Range(0, 1, 0, 1), {.name = "Times New Roman", .heightTwips = 300, .italic = true});
    f.book().setAlignment(sheetIndex, wb::Range(0, 1, 0, 1), {.vertical = wb::VAlign::Top, .wrap = true});
    f.ss->SetSelection("A1:B1");
    emit FormsButton(w, "imgFace(0)")->upClicked();
    QVERIFY(Fmt(f, "A1").font.bold && Fmt(f, "B1").font.bold);
    QCOMPARE(Fmt(f, "B1").font.name, QString("Times New Roman"));
    QCOMPARE(Fmt(f, "B1").font.heightTwips, 300);
    QVERIFY(Fmt(f, "B1").font.italic && !Fmt(f, "A1").font.italic);
    // The command also updates its button, with no poller tick in between.
    QVERIFY(FormsButton(w, "imgFace(0)")->looksPressed());
    // Centre while left is pressed: left springs back up.
    emit FormsButton(w, "imgAlign(0)")->upClicked();
    emit FormsButton(w, "imgAlign(1)")->upClicked();
    QVERIFY(!FormsButton(w, "imgAlign(0)")->looksPressed());
    QVERIFY(FormsButton(w, "imgAlign(1)")->looksPressed());
    QCOMPARE(Fmt(f, "A1").alignment.horizontal, wb::HAlign::Center);
    // Only the horizontal alignment was asked for, so B1 keeps its top alignment and its wrapping.
    QCOMPARE(Fmt(f, "B1").alignment.vertical, wb::VAlign::Top);
    QVERIFY(Fmt(f, "B1").alignment.wrap);
    // The font box: only the face, and only when it differs (exactly).
    f.rec().Modified = false;
    // An editable box can hold any face name, listed or not, so the test does not depend on the
    // fonts installed. Both signals carry index 0, so it is the text that decides what is applied.
    w->cboFont->setEditable(true);
    w->cboFont->setEditText("Courier New");
    emit w->cboFont->activated(0);
    // The comparison is with the active cell A1 alone: nothing is applied even though B1 has
    // another face.
    QVERIFY(!f.rec().Modified); // the active cell has it already
    w->cboFont->setEditText("Liberation Sans");
    emit w->cboFont->activated(0);
    QCOMPARE(Fmt(f, "B1").font.name, QString("Liberation Sans"));
    // The face changed in both cells, but 300 and 240 remain, so no whole font was copied from the
    // active cell to the rest.
    QCOMPARE(Fmt(f, "B1").font.heightTwips, 300);
    QCOMPARE(Fmt(f, "A1").font.heightTwips, 240);
    QVERIFY(f.rec().Modified);
}

// Calls the size box's handlers directly: bad sizes are refused with a beep and the old text comes
// back, an empty box is ignored, and a size the cell already has leaves no mark.
void TestFormCmd::sizeBoxRefusesAndRestores()
{
    Form f = AddForm(w);
    f.ss->SetSelection("A1");
    QComboBox *box = w->cboSize;
    box->setEditText(" 10.5");
    // Getting the focus is when the box's text is remembered, so this call must follow
    // setEditText. The leading space belongs to the text and has to come back with it.
    frmForms_cboSize_GotFocus(w);
    f.rec().Modified = false;
    int beeps = BeepCount();
    // Letters, zero, a negative number and sizes that are too large are all refused the same way,
    // each with one beep.
    for (const char *bad : {"abc", "0", "-3", "410", "1e9"}) {
        box->setEditText(QString::fromLatin1(bad));
        frmForms_cboSize_Click(w);
        QCOMPARE(box->currentText(), QString(" 10.5"));
        QCOMPARE(BeepCount(), ++beeps);
    }
    QVERIFY(!f.rec().Modified);
    // The cell still has its own 10 points, 200 twips; the 10.5 in the box was only text and was
    // never applied.
    QCOMPARE(Fmt(f, "A1").font.heightTwips, 200);
    box->setEditText("");
    frmForms_cboSize_Click(w);
    QCOMPARE(BeepCount(), beeps);
    box->setEditText("10");
    frmForms_cboSize_Click(w); // the size the cell has
    QVERIFY(!f.rec().Modified);
    box->setEditText("14");
    frmForms_cboSize_Click(w);
    // 14 points times 20 twips makes 280.
    QCOMPARE(Fmt(f, "A1").font.heightTwips, 280);
    QVERIFY(f.rec().Modified);
    // Leaving the box applies again, which changes nothing more.
    f.rec().Modified = false;
    frmForms_cboSize_Click(w);
    QVERIFY(!f.rec().Modified);
}

// Applies a border preset and two palette colours, saves the workbook and has a separate reader
// list what the file holds, so the styles are checked as written and not as kept in memory.
void TestFormCmd::presetsAndColoursSurviveASave()
{
    QProcess probe;
    // Tries the import first, so a machine without the Python module skips the test instead of
    // failing it.
    probe.start("/usr/bin/python3", {"-c", "import xlrd"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("python3-xlrd is not installed");
    Form f = AddForm(w);
    Put(f, "B2", "boxed");
    Put(f, "D4", "coloured");
    f.ss->SetSelection("B2");
    ApplyBorderPreset(w, 9);
    f.ss->SetSelection("D4");
    // The colour target picks what a palette colour is applied to: 0 is the cell's fill and 1 its
    // text. It has to be set before each call.
    ColorTarget = 0;
    ApplyPaletteColor(w, 15);
    ColorTarget = 1;
    ApplyPaletteColor(w, 3);
    QTemporaryDir dir;
    const QString path = dir.filePath("styled.xls");
    // Write returns 0 on success.
    QCOMPARE(f.ss->Write(path, 4), 0);
    QProcess py;
    py.start("/usr/bin/python3", {QStringLiteral(QUORIX_SOURCE_DIR "/tests/biff/xlrd_dump.py"), path});
    QVERIFY(py.waitForFinished(60000));
    const QJsonObject dump = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    // Formats from the dump by cell address. In each cell's array the first two entries are the
    // zero-based row and column, and the fifth is its format.
    QMap<QString, QJsonObject> xf;
    for (const auto &cell : dump["sheets"].toArray()[0].toObject()["cells"].toArray()) {
        const QJsonArray c = cell.toArray();
        xf[wb::cellAddress(c[0].toInt(), c[1].toInt())] = c[4].toObject();
    }
    const QJsonArray borders = xf["B2"]["borders"].toArray();
    // Preset 9 is a full box: all four sides must have line style 1.
    for (int s = 0; s < 4; ++s)
        QCOMPARE(borders[s].toInt(), 1);
    QCOMPARE(xf["D4"]["fill"].toArray()[0].toInt(), 1);
    const QJsonObject palette = dump["palette"].toObject();
    // The format holds only a palette index, so it is looked up in the file's own palette and the
    // real colour compared: index 15 was applied and must come out as grey 192, 192, 192.
    const QJsonArray fill = palette[QString::number(xf["D4"]["fill"].toArray()[1].toInt())].toArray();
    QCOMPARE(fill, (QJsonArray{192, 192, 192}));
    const QJsonArray text = palette[QString::number(xf["D4"]["font"].toObject()["colour"].toInt())].toArray();
    QCOMPARE(text, (QJsonArray{255, 0, 0}));
}

void TestFormCmd::colourPopupAndSwatches()
{
    Form f = AddForm(w);
    // The swatches are painted from these two program-wide indexes, so they are set first and the
    // update called after them.
    FillColorIndex = 15;
    TextColorIndex = 3;
    UpdateColorSwatches(w);
    auto *fillSwatch = qobject_cast<QLabel *>(FormsWidget(w, "lblFillColor"));
    QCOMPARE(fillSwatch->palette().color(QPalette::Window), QColor(192, 192, 192));
    Put(f, "C3", "x");
    // A range selected from its bottom-right ends with its top-left active.
    f.ss->SetSelection("A1:C3");
    // Rows and columns count from 1 here, so this makes C3 the active cell of the selected range.
    f.ss->SetActiveCell(3, 3);
    Click(w, "btnTextColor");
    frmColors *popup = frmColors::Instance();
    QVERIFY(popup && popup->isVisible());
    // The popup opens with its mark on the current text colour, index 3, found by colour in this
    // workbook's palette.
    QCOMPARE(popup->Colors->mark(), PaletteMark(PaletteColors(f.book()), f.ss->PaletteEntry(3)));
    popup->pick(5);
    QCOMPARE(TextColorIndex, 5);
    // The pick must reach the far corner of the range too, not just the active cell.
    QCOMPARE(Fmt(f, "C3").font.color, PaletteColorIndex(5));
    QCOMPARE(f.ss->Selection(), QString("A1:C3"));
    QCOMPARE(f.ss->Row(), 1);
    QCOMPARE(f.ss->Col(), 1);
    // The swatch applies its colour again; the border popup opens under its button.
    f.ss->SetSelection("B2");
    // The text pick before this left the fill index at 15, so clicking the fill swatch gives B2 a
    // solid pattern in that colour.
    QTest::mouseClick(FormsWidget(w, "lblFillColor"), Qt::LeftButton);
    QCOMPARE(Fmt(f, "B2").pattern.pattern, 1);
    QCOMPARE(Fmt(f, "B2").pattern.fg, PaletteColorIndex(15));
    Click(w, "btnBorder");
    QVERIFY(frmBorders::Instance() && frmBorders::Instance()->isVisible());
    // Preset 1 draws the bottom border only, and choosing it closes the popup.
    frmBorders::Instance()->clickPreset(1);
    QCOMPARE(Fmt(f, "B2").borders.bottom.style, 1);
    QVERIFY(!frmBorders::Instance()->isVisible());
}

// The Find and option dialogs stay open beside the forms, so they must act on the form that is
// active at the time of the click and not on the one they were opened for.
void TestFormCmd::findAndOptionsOnTheActiveForm()
{
    Form a = AddForm(w);
    Put(a, "B1", "needle");
    a.ss->SetSelection("A1");
    Item(w, "EditFind")->trigger();
    frmFind *find = frmFind::Instance();
    find->FindText->setText("needle");
    find->FindButton->click();
    QCOMPARE(a.ss->Selection(), QString("B1"));
    // The selection is on the only match, so searching on from B1 must report that nothing was
    // found and not offer B1 again.
    find->FindButton->click();
    QCOMPARE(m_messages, QStringList{"Data not found."});
    // From the dialog in front, a found cell leaves the sheet's window active with the sheet
    // focused: the next keys go to the cell, not to the Find What box.
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));
    find->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(find));
    // Moved off the match so that the same search has something to find once more.
    a.ss->SetSelection("A1");
    find->FindButton->click();
    QCOMPARE(a.ss->Selection(), QString("B1"));
    // Activation comes back from the window system with a delay, so it is waited for before the
    // focus is checked.
    QTRY_VERIFY(w->isActiveWindow());
    QVERIFY(a.ss->hasFocus());

    // Switched off beforehand, so an unchecked box proves that the dialog read this form's
    // setting.
    a.ss->SetAllowFormulas(false);
    a.rec().Modified = false;
    Item(w, "ViewAllow")->trigger();
    QVERIFY(a.rec().Modified); // at once
    frmAllowOpt *allow = frmAllowOpt::Instance();
    QVERIFY(!allow->Formulas->isChecked());
    // A new form allows formulas, so the box must change to checked when that form becomes active.
    // The button then applies the unchecked box to b and no longer to a.
    Form b = AddForm(w);
    QVERIFY(allow->Formulas->isChecked()); // follows the window that became active
    allow->Formulas->setChecked(false);
    allow->Command1->click();
    QVERIFY(!b.ss->AllowFormulas());
    // A master takes no options from the dialog.
    AddForm(w, true);
    Item(w, "ViewShow")->trigger();
    QVERIFY(!frmShowOpt::Instance()->Command1->isEnabled());
}

// A right-button release over a cell shows a box with its address, value and protection. The
// handler gets its position in twips, so the test first has to find a point that lies in B3.
void TestFormCmd::cellInformationBox()
{
    Form f = AddForm(w);
    f.ss->SetSelection("B3");
    f.ss->SetProtection(false, false);
    int row = 0, col = 0;
    frmForms_SS_MouseUp(w, f.doc, 1, 0, 0, 0);
    QVERIFY(m_messages.isEmpty()); // the left button shows nothing
    // A right release over B3, found through the control's own mapping.
    int tx = 0;
    // Steps right at a fixed height until the sheet reports column 2, then down from there until
    // it reports row 3. This works with any column width or row height. If no point were found,
    // the position would stay 0 and the address check would fail.
    for (int px = 0; px < 20000; px += 40) {
        f.ss->TwipsToRC(px, 600, row, col);
        if (col == 2) {
            tx = px;
            break;
        }
    }
    int ty = 0;
    for (int py = 0; py < 20000; py += 20) {
        f.ss->TwipsToRC(tx, py, row, col);
        if (row == 3) {
            ty = py;
            break;
        }
    }
    // The second argument after the window is the shift state; the first is the button, where 1 is
    // the left and 2 the right.
    frmForms_SS_MouseUp(w, f.doc, 2, 0, tx, ty);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].startsWith("Cell: B3\n"), qPrintable(m_messages[0]));
    // An empty cell is reported with the value 0.
    QVERIFY(m_messages[0].contains("\nValue:  0\n"));
    QVERIFY(m_messages[0].endsWith("Protection: Unlocked\n"));
}

void TestFormCmd::nothingWithoutAForm()
{
    // Every forms command with no form window: nothing happens, no message, no crash.
    for (const QString &name : FormsMenuNames(w)) {
        // These three act on the program itself and are meant to work without a form, so they are
        // left out, as are the name groups below them.
        if (name.startsWith("File") && (name == "FileNew" || name == "FileOpen" || name == "FileExit"))
            continue;
        if (name.startsWith("mnuRecentForm") || name.startsWith("MasterForms") || name.startsWith("FormsHelp")
            || name.startsWith("EditMode"))
            continue;
        // Entries that only open a submenu and separators have no command of their own to run.
        if (QAction *a = FormsAction(w, name); a && !a->menu() && !a->isSeparator())
            a->trigger();
    }
    for (const char *img : {"imgPrint", "imgCut", "imgCopy", "imgPaste", "imgClear", "imgSortDescending",
                            "imgSortAscending", "imgAutoSum", "imgFormatCurrency"})
        PressRelease(w, img);
    for (const char *btn : {"btnLine", "SSCommand1", "SSCommand2", "btnBorder", "btnFillColor", "btnTextColor"})
        Click(w, btn);
    // A popup may or may not have been created, so either no instance or a hidden one will do.
    QVERIFY(!frmBorders::Instance() || !frmBorders::Instance()->isVisible());
    QVERIFY(!frmColors::Instance() || !frmColors::Instance()->isVisible());
    QVERIFY(!frmAllowOpt::Instance());
    QVERIFY(m_messages.isEmpty());
    // The commands must do nothing silently: a beep would mean that one had begun and then
    // refused.
    QCOMPARE(BeepCount(), m_beeps);
}

// Sends real keys to check who gets them: the menu's shortcuts, the cell editor while it is open,
// or the size box. Qt dispatches shortcuts only in an active window, so the window is shown and
// waited for first.
void TestFormCmd::shortcutsAndTheCellEditor()
{
    Form f = AddForm(w);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    Put(f, "A1", "cell text");
    f.ss->SetSelection("A1");
    f.ss->setFocus();
    // Emptied first, so text left from an earlier step cannot make the check pass.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(f.ss, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(QGuiApplication::clipboard()->text().contains("cell text")); // Edit > Copy
    // While the cell is edited, Ctrl+C copies the editor's selected text, not the cell.
    QVERIFY(f.ss->beginEdit("typed", true));
    QLineEdit *editor = f.ss->cellEditor();
    QVERIFY(editor && editor->hasFocus());
    editor->selectAll();
    f.rec().Modified = false;
    // A focused line edit claims the standard editing keys before the menu's shortcuts get them,
    // so Copy and Cut work on the editor's text.
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("typed"));
    QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
    QVERIFY(editor->text().isEmpty());
    QVERIFY(!f.rec().Modified); // Edit > Cut did not run
    // The edit is dropped so that nothing from the editor is entered in A1, which the size check
    // below still uses.
    f.ss->CancelCellEdit();
    // On a master the poller hides Cut: Ctrl+X does nothing.
    Form m = AddForm(w, true);
    frmForms_Timer1_Timer(w);
    QVERIFY(!Item(w, "EditCut")->isVisible());
    m.ss->setFocus();
    m.rec().Modified = false;
    QTest::keyClick(m.ss, Qt::Key_X, Qt::ControlModifier);
    QVERIFY(!m.rec().Modified);
    // F9 recalculates and marks a plain sheet.
    w->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f.doc->parentWidget()));
    // The menus were last set for the master. Another tick brings them in line with the plain form
    // before F9 is sent.
    frmForms_Timer1_Timer(w);
    f.ss->setFocus();
    f.rec().Modified = false;
    QTest::keyClick(f.ss, Qt::Key_F9);
    QVERIFY(f.rec().Modified);
    // The size box by the keyboard: letters and Enter beep and put back what it showed when it
    // got the focus; a size and Enter applies it; leaving it applies nothing more.
    QComboBox *box = w->cboSize;
    // Set before the focus moves, because the text to restore is taken when the box gets the
    // focus.
    box->setEditText(" 12");
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->lineEdit()->selectAll();
    const int beeps = BeepCount();
    QTest::keyClicks(box, "abc");
    QTest::keyClick(box, Qt::Key_Return);
    // One beep for the Enter; the three letters typed before it make none.
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(box->currentText(), QString(" 12"));
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, "16");
    QTest::keyClick(box, Qt::Key_Return);
    // 16 points times 20 twips makes 320. Enter also hands the focus back to the sheet, so the box
    // is left at the same moment, and the unchanged beep count shows that leaving it refuses
    // nothing.
    QCOMPARE(Fmt(f, "A1").font.heightTwips, 320);
    QVERIFY(f.ss->hasFocus());
    QCOMPARE(BeepCount(), beeps + 1);
}

void TestFormCmd::shortcutsInAHiddenMenu()
{
    // No form window: the poller hides the Edit menu, whose items stay visible themselves.
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    frmForms_Timer1_Timer(w);
    QVERIFY(!ControlVisible(FormsControl(w, "EditMenu")));
    // The item counts as visible although its menu is hidden, so looking at the item alone would
    // not tell whether its key works.
    QVERIFY(Item(w, "EditFind")->isVisible());
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_F9);
    QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // Qt takes a hidden menu's items out of the shortcut map: nothing opens, nothing fails.
    QVERIFY(!frmFind::Instance());
    QVERIFY(m_messages.isEmpty());
    // With a form window the same key opens Find.
    Form f = AddForm(w);
    f.ss->setFocus();
    QTest::keyClick(f.ss, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(frmFind::Instance() && frmFind::Instance()->isVisible());
}

void TestFormCmd::drawnObjectsAndTheirColours()
{
    Form f = AddForm(w);
    f.rec().Modified = false;
    // Draws one object as a user would: the tool button sets the drawing mode, then a press, two
    // moves and a release on the viewport make the drag. The tool is chosen anew for each object.
    auto draw = [&](const char *tool, QPoint from, QPoint to) {
        Click(w, tool);
        QTest::mousePress(f.ss->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(f.ss->viewport(), (from + to) / 2);
        QTest::mouseMove(f.ss->viewport(), to);
        QTest::mouseRelease(f.ss->viewport(), Qt::LeftButton, {}, to);
    };
    draw("btnRect", QPoint(120, 60), QPoint(220, 140));
    QCOMPARE(f.ss->currentSheet().objects.size(), 1);
    QVERIFY(f.rec().Modified); // a drawn object is a change a close must ask about
    draw("btnLine", QPoint(260, 60), QPoint(360, 140));
    QCOMPARE(f.ss->currentSheet().objects.size(), 2);
    // A line and a rectangle selected: the text button's colour goes to the line's colour and
    // the rectangle's fill, and becomes the text swatch's colour.
    const auto &objs = f.ss->currentSheet().objects;
    f.ss->ObjSelect(objs[0].id);
    // The second argument adds the line to the selection instead of replacing the rectangle.
    f.ss->ObjSelect(objs[1].id, true);
    // With objects selected no cell range is selected, so the colour has only the objects to go
    // to.
    QCOMPARE(f.ss->SelectionCount(), 0);
    Click(w, "btnTextColor");
    frmColors::Instance()->pick(5);
    QCOMPARE(TextColorIndex, 5);
    wb::ColorRef fg = 0, bg = 0, line = 0;
    int pattern = 0, style = 0, weight = 0;
    // The rectangle is read for its fill and the line for its line colour, since the same pick
    // lands in a different attribute of each.
    f.ss->ObjGetPattern(objs[0].id, pattern, fg, bg);
    f.ss->ObjGetLineStyle(objs[1].id, style, line, weight);
    QCOMPARE(fg, f.ss->PaletteEntry(5));
    QCOMPARE(line, f.ss->PaletteEntry(5));
    const QColor swatch = qobject_cast<QLabel *>(FormsWidget(w, "lblTextColor"))->palette().color(QPalette::Window);
    QCOMPARE(wb::colorRef(swatch.red(), swatch.green(), swatch.blue()), f.ss->PaletteEntry(5));
}

void TestFormCmd::patternDialogPaintsTheFillSwatch()
{
    ModalCanceller cancel;
    Form f = AddForm(w);
    FillColorIndex = 15;
    UpdateColorSwatches(w);
    f.ss->SetSelection("B2");
    // The foreground and background differ, entries 10 and 12, so the check below can tell which
    // of them the swatch shows: it is the foreground.
    f.ss->SetPattern(3, f.ss->PaletteEntry(10), f.ss->PaletteEntry(12));
    f.rec().Modified = false;
    Item(w, "FormatPattern")->trigger(); // cancelled: the pattern stays
    // Even a cancelled pattern dialog marks the document.
    QVERIFY(f.rec().Modified);
    const QColor swatch = qobject_cast<QLabel *>(FormsWidget(w, "lblFillColor"))->palette().color(QPalette::Window);
    QCOMPARE(wb::colorRef(swatch.red(), swatch.green(), swatch.blue()), f.ss->PaletteEntry(10));
    QCOMPARE(FillColorIndex, 15); // the fill button's index is not the dialog's
}

// Supplies main with an application object for the widgets. The class uses Q_OBJECT inside a
// source file, so its moc file has to be included after it.
QTEST_MAIN(TestFormCmd)
#include "tst_formcmd.moc"
