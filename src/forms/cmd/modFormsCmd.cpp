/*
 * Carries out the commands of the forms menus and toolbars on the sheet of the active form window.
 * A handler asks ActiveFormOf for the form, calls the sheet control or changes its workbook model,
 * and passes the outcome to mark, which sets the document's Modified flag when MarksDocument says
 * so. Small scope objects watch for changes, lift a master's protection and keep the selection, so
 * the order in which they are declared matters. The C_ bodies serve both menu and toolbar, and
 * most of the marking is left to their callers. The colour commands share the globals ColorTarget,
 * TextColorIndex and FillColorIndex.
 */
#include "forms/cmd/modFormsCmd.h"

#include "controls/sheet/SS.h"
#include "forms/FormsBars.h"
#include "forms/FormsPoller.h"
#include "forms/TwinButton.h"
#include "forms/dialogs/frmFind.h"
#include "forms/dialogs/frmOptions.h"
#include "forms/dialogs/frmPopups.h"
#include "forms/rules/CommandRules.h"
#include "platform/MsgBox.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace quorix::forms {

using sheet::SS;

// ---- the active form ----------------------------------------------------------------------------

DocInfo *ActiveForm::record() const
{
    // Slot 0 and anything below it mean no record, so the usable slots run from 1 to Docs.size() -
    // 1. The record is looked up at each call, and callers must expect null even when the form has
    // a sheet.
    return slot > 0 && slot < Docs.size() ? &Docs[slot] : nullptr;
}

// A form counts as a master when its record has a non-empty MasterMarker. True therefore also
// guarantees that record() is not null at that moment, which C_EditClear relies on.
bool ActiveForm::master() const
{
    const DocInfo *r = record();
    return r && !r->MasterMarker.isEmpty();
}

// Tries three places in order: the widget itself, a descendant at any depth named "SS", then a
// direct child of the right class whatever its name. Null means that the window is no form, and
// this is the test the other procedures use for that.
SS *SheetOfForm(QWidget *form)
{
    if (!form)
        return nullptr;
    if (auto *ss = qobject_cast<SS *>(form))
        return ss;
    if (auto *ss = form->findChild<SS *>(QStringLiteral("SS")))
        return ss;
    return form->findChild<SS *>(QString(), Qt::FindDirectChildrenOnly);
}

// Gives an empty ActiveForm when there is no workspace, no current window or no sheet in it, so
// callers need just one test. Passing null is allowed, which lets callbacks hand over a QPointer
// whose workspace is gone.
ActiveForm ActiveFormOf(const frmMDI *w)
{
    ActiveForm f;
    if (!w)
        return f;
    QWidget *doc = w->currentDocument();
    SS *ss = SheetOfForm(doc);
    if (!ss)
        return f;
    f.form = doc;
    f.ss = ss;
    f.slot = DocSlotOf(doc);
    return f;
}

// Looks through all document windows, not just the current one: it can be true while ActiveFormOf
// gives nothing, for instance when the current window holds no sheet. Commands that test both need
// the second test as well.
bool FormsOpen(const frmMDI *w)
{
    if (!w)
        return false;
    for (QWidget *doc : w->documentWindows())
        if (SheetOfForm(doc))
            return true;
    return false;
}

namespace {

// ---- shared pieces ------------------------------------------------------------------------------

// Whether the workbook reported a change while the watch lived.
class ChangeWatch
{
public:
    // The lambda writes to this object, so the watch must stay where it was built, and the
    // disconnect in the destructor keeps a later signal from writing to a dead object. A null
    // sheet is allowed: nothing is connected and changed() stays false.
    explicit ChangeWatch(SS *ss)
    {
        if (ss)
            m_conn = QObject::connect(ss, &SS::Changed, ss, [this] { m_changed = true; });
    }
    ~ChangeWatch() { QObject::disconnect(m_conn); }
    bool changed() const { return m_changed; }

private:
    QMetaObject::Connection m_conn;
    bool m_changed = false;
};

// A master's protection is off for the scope and on again afterwards, on every path.
class ProtectionLift
{
public:
    // For a form that is no master the pointer stays null, and both ends of the scope do nothing.
    // On a master, protection is on after the scope whatever it was before, since no earlier state
    // is saved.
    ProtectionLift(SS *ss, bool master) : m_ss(master ? ss : nullptr)
    {
        if (m_ss)
            m_ss->SetEnableProtection(false);
    }
    ~ProtectionLift()
    {
        if (m_ss)
            m_ss->SetEnableProtection(true);
    }
    ProtectionLift(const ProtectionLift &) = delete;
    ProtectionLift &operator=(const ProtectionLift &) = delete;

private:
    // A dialog may run inside the scope, and the sheet could be destroyed meanwhile; the QPointer
    // is null then and the destructor leaves it alone.
    QPointer<SS> m_ss;
};

// The selection (as its address text) and DoSelChange are put back at the end of the scope;
// DoSelChange is off meanwhile.
class SelectionKeep
{
public:
    // The sheet must not be null here, unlike for ChangeWatch. Selection and flag are read before
    // the flag is switched off, so the values kept are those the caller had.
    explicit SelectionKeep(SS *ss) : m_ss(ss)
    {
        m_selection = ss->Selection();
        m_doSelChange = ss->DoSelChange();
        ss->SetDoSelChange(false);
    }
    ~SelectionKeep()
    {
        if (!m_ss)
            return;
        // The selection goes back while DoSelChange is still off, and the flag follows last. In
        // the other order, putting the selection back would already happen with the flag at its
        // old value.
        m_ss->SetSelection(m_selection);
        m_ss->SetDoSelChange(m_doSelChange);
    }
    SelectionKeep(const SelectionKeep &) = delete;
    SelectionKeep &operator=(const SelectionKeep &) = delete;

private:
    QPointer<SS> m_ss;
    QString m_selection;
    bool m_doSelChange = true;
};

// DoSelChange off for the scope, its value back afterwards.
class SelChangeHold
{
public:
    // m_was is read in the initializer list, before the body switches the flag off. Unlike
    // SelectionKeep, this leaves the selection to the caller.
    explicit SelChangeHold(SS *ss) : m_ss(ss), m_was(ss->DoSelChange()) { ss->SetDoSelChange(false); }
    ~SelChangeHold()
    {
        if (m_ss)
            m_ss->SetDoSelChange(m_was);
    }

private:
    QPointer<SS> m_ss;
    bool m_was;
};

// Results of the control: 0 done, 23 cancelled, anything else a failure, which the commands
// carry on after without a message.
void CheckSheetResult(int)
{
}

// Sets Modified but does not clear it, so a command that changes nothing leaves an earlier mark in
// place. Callers that have no watch pass a fixed value for changed and leave the decision to
// MarksDocument.
void mark(const ActiveForm &f, FormCommand command, bool changed, bool refused = false)
{
    DocInfo *r = f.record();
    if (r && MarksDocument(command, f.master(), changed, refused))
        r->Modified = true;
}

void focusForm(const ActiveForm &f)
{
    if (f.ss)
        f.ss->SetFocus();
}

// A command of the menus: trapped, guarded, its result checked and its document marked.
void sheetCommand(frmMDI *w, const char *procedure, FormCommand command,
                  const std::function<int(SS *)> &call)
{
    Trap(procedure, [&] {
        if (!FormsOpen(w))
            return;
        // The form is taken once, before the call. If a dialog in the call lets another window
        // become active, the mark still goes to the form the command worked on.
        const ActiveForm f = ActiveFormOf(w);
        if (!f)
            return;
        // The watch has to exist before the call, as it sees only the changes reported during its
        // life.
        ChangeWatch watch(f.ss);
        CheckSheetResult(call(f.ss));
        mark(f, command, watch.changed());
    });
}

// The selection's ranges on the model, and one range call over them all.
void onSelection(SS *ss, const std::function<void(wb::Workbook &, int, const wb::Range &)> &fn)
{
    // Works on the workbook model directly instead of through the control's own commands. All
    // ranges of a multiple selection are handled, between one beginUpdate and one endUpdate, so
    // that they form one update and not one per range.
    wb::Workbook &book = ss->workbook();
    const int sheet = ss->activeSheetIndex();
    book.beginUpdate();
    for (const wb::Range &r : ss->selectionRanges())
        fn(book, sheet, r);
    book.endUpdate();
}

} // namespace

// ---- shared bodies of menus and toolbar ----------------------------------------------------------

void C_EditCut(frmMDI *w)
{
    // Like the other C_ bodies, this needs both an open form window and a current one, and
    // otherwise returns without a message. It does not mark the document: the menu handler and
    // onImage each do that with their own FormCommand.
    if (!FormsOpen(w))
        return;
    if (const ActiveForm f = ActiveFormOf(w))
        CheckSheetResult(f.ss->EditCut());
}

void C_EditCopy(frmMDI *w)
{
    if (!FormsOpen(w))
        return;
    if (const ActiveForm f = ActiveFormOf(w))
        CheckSheetResult(f.ss->EditCopy());
}

void C_EditPaste(frmMDI *w)
{
    if (!FormsOpen(w))
        return;
    if (const ActiveForm f = ActiveFormOf(w)) {
        int result = 0;
        // An exception from the paste ends here and does not reach the caller's Trap; result then
        // keeps its 0, which counts as done. Printing below is handled the same way.
        try {
            result = f.ss->EditPaste();
        } catch (const std::exception &) {
        }
        CheckSheetResult(result);
    }
}

void C_FilePrint(frmMDI *w)
{
    if (!FormsOpen(w))
        return;
    if (const ActiveForm f = ActiveFormOf(w)) {
        int result = 0;
        try {
            result = f.ss->FilePrint(true);
        } catch (const std::exception &) {
        }
        CheckSheetResult(result);
    }
}

void C_EditClear(frmMDI *w)
{
    // Every step on its own: one that fails is skipped.
    auto step = [](const std::function<void()> &s) {
        try {
            s();
        } catch (const std::exception &) {
        }
    };
    if (!FormsOpen(w))
        return;
    const ActiveForm f = ActiveFormOf(w);
    if (!f)
        return;
    // A master is cleared with another code than a sheet, then both protection flags of the
    // selection are switched off and the document is marked at once, whether or not a change was
    // reported. An ordinary form just gets the clear, and its mark comes from the caller.
    if (f.master()) {
        step([&] { f.ss->EditClear(3); });
        step([&] { f.ss->SetProtection(false, false); });
        step([&] { f.record()->Modified = true; });
    } else {
        step([&] { f.ss->EditClear(0); });
    }
}

void C_Sort(frmMDI *w, bool ascending)
{
    if (!FormsOpen(w))
        return;
    const ActiveForm f = ActiveFormOf(w);
    if (!f)
        return;
    // The sort covers the rectangle from SelStartRow and SelStartCol to SelEndRow and SelEndCol.
    // ToolbarSortKeys derives the three keys from the first and last column and the direction, so
    // no dialog is needed.
    const int r1 = f.ss->SelStartRow(), r2 = f.ss->SelEndRow();
    const int c1 = f.ss->SelStartCol(), c2 = f.ss->SelEndCol();
    const auto keys = ToolbarSortKeys(c1, c2, ascending);
    CheckSheetResult(f.ss->Sort3(r1, c1, r2, c2, true, keys[0], keys[1], keys[2]));
}

void C_AutoSum(frmMDI *w)
{
    if (!FormsOpen(w))
        return;
    const ActiveForm f = ActiveFormOf(w);
    if (!f)
        return;
    // The control counts rows and columns from 1, the model from 0. A selection of rows 2 to 5 in
    // column 3 becomes Range(1, 2, 4, 2), in the order first row, first column, last row, last
    // column.
    const wb::Range sel(f.ss->SelStartRow() - 1, f.ss->SelStartCol() - 1, f.ss->SelEndRow() - 1,
                        f.ss->SelEndCol() - 1);
    if (!RunAutoSum(f.ss->workbook(), f.ss->activeSheetIndex(), sel))
        Beep();
}

void StepNumberFormatDecimals(frmMDI *w, bool more)
{
    const ActiveForm f = ActiveFormOf(w);
    if (!f)
        return;
    // StepNumberFormat decides everything from the current format text: the new format, how often
    // to beep and whether to write at all. This procedure only carries out the answer.
    const DecimalStep step = StepNumberFormat(f.ss->NumberFormat(), more);
    for (int i = 0; i < step.beeps; ++i)
        Beep();
    // Nothing is written and nothing marked here. The focus goes back to the sheet for formats
    // other than General; for General it stays where it is.
    if (!step.write) {
        if (step.format != u"General")
            focusForm(f); // the fraction formats
        return;
    }
    f.ss->SetNumberFormat(step.format);
    mark(f, FormCommand::ToolDecimalStep, true);
    focusForm(f);
}

// ---- menu commands ---------------------------------------------------------------------------------

void frmForms_EditCut_Click(frmMDI *w)
{
    Trap("frmForms_EditCut_Click", [&] {
        // The form is taken before the cut for the mark afterwards. With no active form f.ss is
        // null, which the watch accepts, and C_EditCut returns by itself.
        const ActiveForm f = ActiveFormOf(w);
        ChangeWatch watch(f.ss);
        C_EditCut(w);
        if (f)
            mark(f, FormCommand::EditCut, watch.changed());
    });
}

void frmForms_EditCopy_Click(frmMDI *w)
{
    // Copying has no watch and no mark, unlike cut and paste.
    Trap("frmForms_EditCopy_Click", [&] { C_EditCopy(w); });
}

void frmForms_EditPaste_Click(frmMDI *w)
{
    Trap("frmForms_EditPaste_Click", [&] {
        const ActiveForm f = ActiveFormOf(w);
        ChangeWatch watch(f.ss);
        C_EditPaste(w);
        if (f)
            mark(f, FormCommand::EditPaste, watch.changed());
    });
}

void frmForms_InsertClear_Click(frmMDI *w)
{
    Trap("frmForms_InsertClear_Click", [&] {
        const ActiveForm f = ActiveFormOf(w);
        ChangeWatch watch(f.ss);
        C_EditClear(w);
        if (f)
            mark(f, FormCommand::EditClear, watch.changed());
    });
}

namespace {

void insertOrDelete(frmMDI *w, bool insert)
{
    if (!FormsOpen(w))
        return;
    const ActiveForm f = ActiveFormOf(w);
    if (!f)
        return;
    // Both ends are included, so rows 3 to 5 give 3 rows. The counts are compared with MaxRow and
    // MaxCol in InsertDeleteCode, which picks the code for the control from the shape of the
    // selection.
    const int rows = f.ss->SelEndRow() - f.ss->SelStartRow() + 1;
    const int cols = f.ss->SelEndCol() - f.ss->SelStartCol() + 1;
    const int code = InsertDeleteCode(rows, cols, f.ss->MaxRow(), f.ss->MaxCol(), insert);
    // Code 0 means that this selection cannot be inserted or deleted; the user gets the message
    // and the sheet is not touched. The same text serves both commands.
    if (code == 0) {
        MsgBox(kInsertWholeSheetMessage, Mb::OKOnly);
        return;
    }
    ChangeWatch watch(f.ss);
    CheckSheetResult(insert ? f.ss->EditInsert(code) : f.ss->EditDelete(code));
    mark(f, insert ? FormCommand::EditInsert : FormCommand::EditDelete, watch.changed());
}

} // namespace

void frmForms_EditInsert_Click(frmMDI *w)
{
    Trap("frmForms_EditInsert_Click", [&] { insertOrDelete(w, true); });
}

void frmForms_Delete_Click(frmMDI *w)
{
    Trap("frmForms_Delete_Click", [&] { insertOrDelete(w, false); });
}

void frmForms_EditInsSheet_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_EditInsSheet_Click", FormCommand::EditInsSheet,
                 [](SS *ss) { return ss->EditInsertSheets(); });
}

void frmForms_EditDelSheet_Click(frmMDI *w)
{
    Trap("frmForms_EditDelSheet_Click", [&] {
        if (!FormsOpen(w))
            return;
        const ActiveForm f = ActiveFormOf(w);
        if (!f)
            return;
        // A workbook keeps at least one sheet: with a single one left the command beeps and
        // changes nothing.
        if (f.ss->NumSheets() <= 1) {
            Beep();
            return;
        }
        ChangeWatch watch(f.ss);
        f.ss->EditDeleteSheets();
        mark(f, FormCommand::EditDelSheet, watch.changed());
    });
}

void frmForms_EditCopyRight_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_EditCopyRight_Click", FormCommand::EditCopyRight,
                 [](SS *ss) { return ss->EditCopyRight(); });
}

void frmForms_EditCopyDown_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_EditCopyDown_Click", FormCommand::EditCopyDown,
                 [](SS *ss) { return ss->EditCopyDown(); });
}

void frmForms_EditGoto_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_EditGoto_Click", FormCommand::EditGoto, [](SS *ss) { return ss->GotoDlg(); });
}

void frmForms_EditRecalc_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_EditRecalc_Click", FormCommand::EditRecalc, [](SS *ss) { return ss->Recalc(); });
}

void frmForms_EditCalculation_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_EditCalculation_Click", FormCommand::EditCalculation,
                 [](SS *ss) { return ss->CalculationDlg(); });
}

void frmForms_DefineName_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_DefineName_Click", FormCommand::DefineName,
                 [](SS *ss) { return ss->DefinedNameDlg(); });
}

void frmForms_Sort_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_Sort_Click", FormCommand::Sort, [](SS *ss) { return ss->SortDlg(); });
}

void frmForms_FilePrintArea_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_FilePrintArea_Click", FormCommand::FilePrintArea,
                 [](SS *ss) { return ss->SetPrintAreaFromSelection(); });
}

void frmForms_FilePrintTitles_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_FilePrintTitles_Click", FormCommand::FilePrintTitles,
                 [](SS *ss) { return ss->SetPrintTitlesFromSelection(); });
}

void frmForms_FilePrintPreview_Click(frmMDI *w)
{
    // No trap of its own; the guard stays, as a shortcut may come with no form window.
    const ActiveForm f = ActiveFormOf(w);
    if (!f)
        return;
    ChangeWatch watch(f.ss);
    f.ss->FilePrintPreview();
    mark(f, FormCommand::FilePrintPreview, watch.changed());
}

void frmForms_FilePrint_Click(frmMDI *w)
{
    Trap("frmForms_FilePrint_Click", [&] { C_FilePrint(w); });
}

void frmForms_FilePageSetup_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_FilePageSetup_Click", FormCommand::FilePageSetup,
                 [](SS *ss) { return ss->FilePageSetupDlg(); });
}

void frmForms_FilePrintSetup_Click(frmMDI *w)
{
    sheetCommand(w, "frmForms_FilePrintSetup_Click", FormCommand::FilePrintSetup,
                 [](SS *ss) { return ss->FilePrintSetupDlg(); });
}

void frmForms_cboZoom_Click(frmMDI *w)
{
    Trap("frmForms_cboZoom_Click", [&] {
        const ActiveForm f = ActiveFormOf(w);
        if (!f)
            return;
        // ZoomClickEnabled switches the scaling off without unbinding the box. An entry that gives
        // no positive percentage is ignored, and the sheet keeps its scale.
        if (ZoomClickEnabled && w->cboZoom) {
            const int percent = ZoomEntryPercent(w->cboZoom->currentText());
            if (percent > 0)
                f.ss->SetViewScale(percent);
        }
        // While the masters browser is open the focus is not moved to the form; the font box
        // follows the same rule.
        if (!MastersBrowserOpen)
            focusForm(f);
    });
}

void frmForms_SSCommand1_Click(frmMDI *w)
{
    // The two buttons differ only in the last argument: true asks for more decimals, false for
    // fewer.
    Trap("frmForms_SSCommand1_Click", [&] { StepNumberFormatDecimals(w, true); });
}

void frmForms_SSCommand2_Click(frmMDI *w)
{
    Trap("frmForms_SSCommand2_Click", [&] { StepNumberFormatDecimals(w, false); });
}

// ---- Find and the option dialogs -------------------------------------------------------------------

namespace {

// Find's view of the active form's sheet.
class SheetFindTarget : public FindTarget
{
public:
    // The sheet is held as a plain pointer, which is enough because findProvider builds a new
    // target at each ask. A target must not be kept for later use.
    explicit SheetFindTarget(SS *ss) : m_ss(ss) {}
    const wb::Workbook &book() const override { return m_ss->workbook(); }
    int sheetIndex() const override { return m_ss->activeSheetIndex(); }
    wb::CellRef activeCell() const override { return m_ss->activeCell(); }
    // Find works with the model's cells, counted from 0, and the control counts from 1: cell (0,
    // 0) becomes row 1, column 1. scrollTo shifts its row and column in the same way.
    void moveActiveCell(wb::CellRef c) override { m_ss->SetActiveCell(c.row + 1, c.col + 1); }
    bool cellFullyInView(wb::CellRef c) const override
    {
        // The whole cell has to lie inside the viewport, so a cell cut off at the edge counts as
        // not in view. An empty rectangle counts as not in view as well.
        const QRect cell = m_ss->cellRectPixels(c.row, c.col);
        return !cell.isEmpty() && m_ss->viewport()->rect().contains(cell);
    }
    void scrollTo(int top, int left) override
    {
        m_ss->SetTopRow(top + 1);
        m_ss->SetLeftCol(left + 1);
    }
    void focusSheet() override
    {
        // The sheet's window comes to the front with the sheet focused, so that what the user
        // types next goes to the found cell and not to the dialog.
        if (QWidget *top = m_ss->window())
            top->activateWindow();
        m_ss->SetFocus();
    }

private:
    SS *m_ss;
};

class SheetOptionsTarget : public OptionsTarget
{
public:
    // Whether the form is a master is fixed when the target is built, and not asked again from the
    // record.
    SheetOptionsTarget(SS *ss, bool master) : m_ss(ss), m_master(master) {}
    bool isMaster() const override { return m_master; }
    AllowOptions allowOptions() const override
    {
        // The position in this list is the meaning of the switch. setAllowOptions writes the same
        // six positions back, so a new option has to be added to both at the same place.
        return {m_ss->AllowSelections(), m_ss->AllowFillRange(), m_ss->AllowMoveRange(),
                m_ss->AllowResize(), m_ss->AllowFormulas(), m_ss->AllowInCellEditing()};
    }
    void setAllowOptions(const AllowOptions &o) override
    {
        m_ss->SetAllowSelections(o[0]);
        m_ss->SetAllowFillRange(o[1]);
        m_ss->SetAllowMoveRange(o[2]);
        m_ss->SetAllowResize(o[3]);
        m_ss->SetAllowFormulas(o[4]);
        m_ss->SetAllowInCellEditing(o[5]);
    }
    ShowOptions showOptions() const override
    {
        ShowOptions o;
        // Six on/off switches and three modes, again read and written by position. The order here
        // and in setShowOptions must stay the same, or a dialog would change another setting than
        // the one it shows.
        o.switches = {m_ss->ShowGridLines(), m_ss->ShowColHeading(), m_ss->ShowRowHeading(),
                      m_ss->ShowEditBar(), m_ss->ShowFormulas(), m_ss->ShowTypeMarkers()};
        o.modes = {m_ss->ShowSelections(), m_ss->ShowHScrollBar(), m_ss->ShowVScrollBar()};
        return o;
    }
    void setShowOptions(const ShowOptions &o) override
    {
        m_ss->SetShowGridLines(o.switches[0]);
        m_ss->SetShowColHeading(o.switches[1]);
        m_ss->SetShowRowHeading(o.switches[2]);
        m_ss->SetShowEditBar(o.switches[3]);
        m_ss->SetShowFormulas(o.switches[4]);
        m_ss->SetShowTypeMarkers(o.switches[5]);
        m_ss->SetShowSelections(o.modes[0]);
        m_ss->SetShowHScrollBar(o.modes[1]);
        m_ss->SetShowVScrollBar(o.modes[2]);
    }

private:
    SS *m_ss;
    bool m_master;
};

// The dialogs ask for their target at each use; it lives until the next ask.
FindTargetProvider findProvider(frmMDI *w)
{
    // The provider can be called long after this procedure has returned, so it holds the workspace
    // weakly and gives null once that is gone.
    QPointer<frmMDI> ws(w);
    return [ws]() -> FindTarget * {
        // The static keeps the last target alive after the return. The next ask replaces and
        // deletes it, so a pointer from an earlier ask must not be used after that.
        static std::unique_ptr<SheetFindTarget> target;
        const ActiveForm f = ActiveFormOf(ws);
        if (!f || !FormsOpen(ws))
            return nullptr;
        target = std::make_unique<SheetFindTarget>(f.ss);
        return target.get();
    };
}

OptionsTargetProvider optionsProvider(frmMDI *w)
{
    QPointer<frmMDI> ws(w);
    return [ws]() -> OptionsTarget * {
        static std::unique_ptr<SheetOptionsTarget> target;
        const ActiveForm f = ActiveFormOf(ws);
        if (!f)
            return nullptr;
        target = std::make_unique<SheetOptionsTarget>(f.ss, f.master());
        return target.get();
    };
}

} // namespace

void frmForms_EditFind_Click(frmMDI *w)
{
    Trap("frmForms_EditFind_Click", [&] { frmFind::ShowFind(w, findProvider(w)); });
}

void frmForms_ViewAllow_Click(frmMDI *w)
{
    Trap("frmForms_ViewAllow_Click", [&] {
        if (!FormsOpen(w))
            return;
        frmAllowOpt::ShowAllow(w, optionsProvider(w));
        // The form is looked up again after the dialog call. No watch runs here, so changed is
        // passed as false, and whether the document is marked depends on the command and on the
        // form being a master.
        mark(ActiveFormOf(w), FormCommand::ViewAllow, false);
    });
}

void frmForms_ViewShow_Click(frmMDI *w)
{
    Trap("frmForms_ViewShow_Click", [&] {
        if (!FormsOpen(w))
            return;
        frmShowOpt::ShowShow(w, optionsProvider(w));
        mark(ActiveFormOf(w), FormCommand::ViewShow, false);
    });
}

// ---- Format -----------------------------------------------------------------------------------------

namespace {

// What the toolbar has to show anew after a format dialog: nothing, the whole format toolbar, the
// fill swatch from the selection's pattern, or both swatches from the palette.
enum class After { Nothing, Refreshers, FillSwatch, Swatches };

void formatDialog(frmMDI *w, const char *procedure, FormCommand command, bool lifts,
                  const std::function<int(SS *)> &dialog, After after)
{
    Trap(procedure, [&] {
        if (!FormsOpen(w))
            return;
        const ActiveForm f = ActiveFormOf(w);
        if (!f)
            return;
        {
            // The lift is built before the watch and ends after it, and the mark is made inside
            // the scope. Switching the protection off and on again therefore does not count as a
            // change of the document, while what the dialog changes does.
            ProtectionLift lift(f.ss, lifts && f.master());
            ChangeWatch watch(f.ss);
            CheckSheetResult(dialog(f.ss));
            mark(f, command, watch.changed());
        }
        switch (after) {
        case After::Nothing:
            break;
        // With no RefreshFormatToolbar set, the sheet's own GotFocus signal is sent instead, so
        // that whatever is connected to it does the refreshing.
        case After::Refreshers:
            // the five refreshers, as the sheet's focus runs them
            if (RefreshFormatToolbar)
                RefreshFormatToolbar(w, f.form);
            else
                emit f.ss->GotFocus();
            break;
        case After::FillSwatch: {
            int pattern = 0;
            wb::ColorRef fg = 0, bg = 0;
            // The swatch takes the foreground colour of the pattern now on the selection.
            // FillColorIndex stays as it is, so the swatch can show a colour other than the one at
            // that index until UpdateColorSwatches runs again.
            f.ss->GetPattern(pattern, fg, bg);
            if (auto *swatch = qobject_cast<QLabel *>(FormsWidget(w, QStringLiteral("lblFillColor")))) {
                QPalette p = swatch->palette();
                p.setColor(QPalette::Window, QColor(wb::colorRefRed(fg), wb::colorRefGreen(fg), wb::colorRefBlue(fg)));
                swatch->setPalette(p);
            }
            break;
        }
        case After::Swatches:
            UpdateColorSwatches(w);
            break;
        }
    });
}

} // namespace

void frmForms_FormatAlignment_Click(frmMDI *w)
{
    formatDialog(w, "frmForms_FormatAlignment_Click", FormCommand::FormatAlignment, true,
                 [](SS *ss) { return ss->FormatAlignmentDlg(); }, After::Nothing);
}

// The font dialog can change what the toolbar displays, so it asks for the refreshers, unlike
// alignment and border.
void frmForms_FormatFont_Click(frmMDI *w)
{
    formatDialog(w, "frmForms_FormatFont_Click", FormCommand::FormatFont, true,
                 [](SS *ss) { return ss->FormatFontDlg(); }, After::Refreshers);
}

void frmForms_FormatBorder_Click(frmMDI *w)
{
    formatDialog(w, "frmForms_FormatBorder_Click", FormCommand::FormatBorder, true,
                 [](SS *ss) { return ss->FormatBorderDlg(); }, After::Nothing);
}

void frmForms_FormatPattern_Click(frmMDI *w)
{
    formatDialog(w, "frmForms_FormatPattern_Click", FormCommand::FormatPattern, true,
                 [](SS *ss) { return ss->FormatPatternDlg(); }, After::FillSwatch);
}

void frmForms_FormatCustomNumber_Click(frmMDI *w)
{
    formatDialog(w, "frmForms_FormatCustomNumber_Click", FormCommand::FormatCustomNumber, true,
                 [](SS *ss) { return ss->FormatNumberDlg(); }, After::Nothing);
}

void frmForms_FormatColumnWidth_Click(frmMDI *w)
{
    formatDialog(w, "frmForms_FormatColumnWidth_Click", FormCommand::FormatColumnWidth, true,
                 [](SS *ss) { return ss->ColWidthDlg(); }, After::Nothing);
}

void frmForms_FormatRowHeight_Click(frmMDI *w)
{
    formatDialog(w, "frmForms_FormatRowHeight_Click", FormCommand::FormatRowHeight, true,
                 [](SS *ss) { return ss->RowHeightDlg(); }, After::Nothing);
}

// A changed palette entry can change the colour behind an unchanged index, so both swatches are
// painted again.
void frmForms_FormatColorPalette_Click(frmMDI *w)
{
    formatDialog(w, "frmForms_FormatColorPalette_Click", FormCommand::FormatColorPalette, true,
                 [](SS *ss) { return ss->ColorPaletteDlg(); }, After::Swatches);
}

void frmForms_FormatCellProtection_Click(frmMDI *w)
{
    // The only format dialog here that does not lift a master's protection while it is open.
    formatDialog(w, "frmForms_FormatCellProtection_Click", FormCommand::FormatCellProtection, false,
                 [](SS *ss) { return ss->ProtectionDlg(); }, After::Nothing);
}

void frmForms_FormatEnableProtection_Click(frmMDI *w)
{
    Trap("frmForms_FormatEnableProtection_Click", [&] {
        if (!FormsOpen(w))
            return;
        const ActiveForm f = ActiveFormOf(w);
        if (!f)
            return;
        f.ss->SetEnableProtection(!f.ss->EnableProtection());
        if (QAction *item = FormsAction(w, QStringLiteral("FormatEnableProtection"))) {
            // A check mark shows only on a checkable item, so that is set first. The state is read
            // back from the sheet and not assumed from the toggle. setChecked does not emit
            // triggered, so the command does not call itself.
            item->setCheckable(true);
            item->setChecked(f.ss->EnableProtection());
        }
        mark(f, FormCommand::FormatEnableProtection, true);
    });
}

void frmForms_FormatMenu_Click(frmMDI *w)
{
    // Runs each time the Format menu opens, so the three items that make sense only on a master
    // follow the active form. With no active form they are disabled.
    const ActiveForm f = ActiveFormOf(w);
    const bool master = f && f.master();
    for (const char *name : {"FormatSheet", "FormatColumnPattern", "FormatRowPattern"})
        if (QAction *a = FormsAction(w, QString::fromLatin1(name)))
            a->setEnabled(master);
}

void FormatSheetProc(frmMDI *w, int kind)
{
    const ActiveForm f = ActiveFormOf(w);
    if (!f || !f.record())
        return;
    // The dialog commands work on the current selection, so the print area from the record is
    // selected for them, and the user's selection returns at the end of the scope. The record is
    // needed for the print area, hence the test above.
    SelectionKeep keep(f.ss);
    f.ss->SetSelection(f.record()->PrintArea);
    if (kind == 1)
        frmForms_FormatFont_Click(w);
    else if (kind == 2)
        frmForms_FormatBorder_Click(w);
    else if (kind == 3)
        frmForms_FormatPattern_Click(w);
}

void FormatRowColPatternProc(frmMDI *w, int kind)
{
    const ActiveForm f = ActiveFormOf(w);
    if (!f || !f.record())
        return;
    SelectionKeep keep(f.ss);
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // Only the first column or row of range 0 is used. With a selection from row 3, column 2 and a
    // PrintLastRow of 40, kind 1 patterns rows 1 to 40 of column 2; kind 2 patterns row 3 from
    // column 1 to PrintLastCol.
    f.ss->GetSelection(0, r1, c1, r2, c2);
    if (kind == 1)
        f.ss->SetSelection(1, c1, f.record()->PrintLastRow, c1);
    else if (kind == 2)
        f.ss->SetSelection(r1, 1, r1, f.record()->PrintLastCol);
    frmForms_FormatPattern_Click(w);
}

// ---- Object -----------------------------------------------------------------------------------------

namespace {

// trapAlways chooses how exceptions end: true shows their text in a message box here, false leaves
// them to Trap under the procedure's name. The two focus flags say whether the sheet gets the
// focus before the call, after it, or not at all.
void objectCommand(frmMDI *w, const char *procedure, FormCommand command, bool trapAlways,
                   const std::function<int(SS *)> &call, bool focusBefore, bool focusAfter)
{
    auto body = [&] {
        const ActiveForm f = ActiveFormOf(w);
        if (!f)
            return;
        if (focusBefore)
            focusForm(f);
        ChangeWatch watch(f.ss);
        const int result = call(f.ss);
        // Cancelling is no failure and stays silent. For other results the sheet's last error text
        // is preferred, and the general text for the number is used when that is empty.
        if (result != sheet::kOk && result != sheet::kCancelled) {
            const QString text = f.ss->LastError().isEmpty() ? f.ss->ErrorNumberToText(result)
                                                              : f.ss->LastError();
            MsgBox(text, Mb::OKOnly);
        }
        if (focusAfter)
            focusForm(f);
        mark(f, command, watch.changed());
    };
    if (trapAlways) {
        try {
            body();
        } catch (const RuntimeError &e) {
            MsgBox(e.description(), Mb::OKOnly);
        } catch (const std::exception &e) {
            MsgBox(QString::fromLocal8Bit(e.what()), Mb::OKOnly);
        }
    } else {
        Trap(procedure, body);
    }
}

} // namespace

void frmForms_mnuObject_Pattern_Click(frmMDI *w)
{
    objectCommand(w, "frmForms_mnuObject_Pattern_Click", FormCommand::ObjectPattern, true,
                  [](SS *ss) { return ss->FormatPatternDlg(); }, false, true);
}

void frmForms_mnuObject_LineStyle_Click(frmMDI *w)
{
    // The line style dialog is the one object command that gives the sheet the focus before the
    // call.
    objectCommand(w, "frmForms_mnuObject_LineStyle_Click", FormCommand::ObjectLineStyle, true,
                  [](SS *ss) { return ss->LineStyleDlg(); }, true, false);
}

void frmForms_mnuObject_Name_Click(frmMDI *w)
{
    objectCommand(w, "frmForms_mnuObject_Name_Click", FormCommand::ObjectName, true,
                  [](SS *ss) { return ss->ObjNameDlg(); }, false, false);
}

void frmForms_mnuObject_Options_Click(frmMDI *w)
{
    objectCommand(w, "frmForms_mnuObject_Options_Click", FormCommand::ObjectOptions, true,
                  [](SS *ss) { return ss->ObjOptionsDlg(); }, false, false);
}

void frmForms_mnuObject_BringToFront_Click(frmMDI *w)
{
    objectCommand(w, "frmForms_mnuObject_BringToFront_Click", FormCommand::ObjectBringToFront, false,
                  [](SS *ss) { return ss->ObjBringToFront(); }, false, false);
}

void frmForms_mnuObject_SendToBack_Click(frmMDI *w)
{
    objectCommand(w, "frmForms_mnuObject_SendToBack_Click", FormCommand::ObjectSendToBack, false,
                  [](SS *ss) { return ss->ObjSendToBack(); }, false, false);
}

void frmForms_SS_MouseUp(frmMDI *w, QWidget *form, int button, int shift, int x, int y)
{
    Trap("frmForms_SS_MouseUp", [&] {
        // A release of button 1 ends here; other buttons show a box with the details of the cell
        // under the pointer.
        if (button == 1)
            return;
        SS *ss = SheetOfForm(form);
        if (!ss)
            return;
        int row = 0, col = 0;
        ss->TwipsToRC(x, y, row, col);
        // Cells count from 1, so a row or column of 0 or less means that the point hit none; the
        // active cell's row or column is used in its place.
        const int r = row > 0 ? row : ss->Row(), c = col > 0 ? col : ss->Col();
        // The calls below read the active cell, so the cell that was hit is made active first. It
        // is skipped when it is active already.
        if (r != ss->Row() || c != ss->Col())
            ss->SetActiveCell(r, c);
        bool locked = false, hidden = false;
        ss->GetProtection(locked, hidden);
        // The sign of the type is dropped, so a type and its negative are treated alike. Anything
        // but a number passes 0.0 on to the text.
        const int kind = std::abs(ss->TypeRC(ss->Row(), ss->Col()));
        const double number = kind == sheet::kTypeNumber ? ss->Number() : 0.0;
        MsgBox(CellInfoText(ss->Selection(), number, ss->NumberFormat(), ss->Formula(),
                            ss->GetValidationRule(), QString(), locked),
               Mb::OKOnly);
        ss->SetFocus();
    });
}

// ---- toolbars ----------------------------------------------------------------------------------------

void SetDrawingMode(frmMDI *w, int mode)
{
    Trap("frmForms_btnLine_Click", [&] {
        const ActiveForm f = ActiveFormOf(w);
        if (!f)
            return;
        // The change of mode is also what BindFormSheet listens to: it counts the objects at this
        // point and marks the document later if drawing changed their number.
        f.ss->SetMode(mode);
        focusForm(f);
    });
}

namespace {

// The toolbar procedures that show their failures and go on.
void shown(const std::function<void()> &body)
{
    // Unlike Trap, this takes no procedure name: the text of the failure is shown and the toolbar
    // can be used on.
    try {
        body();
    } catch (const RuntimeError &e) {
        MsgBox(e.description(), Mb::OKOnly);
    } catch (const std::exception &e) {
        MsgBox(QString::fromLocal8Bit(e.what()), Mb::OKOnly);
    }
}

// The size box's value (a whole number) and its text when it got the focus: a refused entry
// puts the text back.
int SizeBoxSaved = 0;
// The text is kept beside the number because an entry need not be whole: "10.5" can be put back
// only from the text.
QString g_sizeBoxSaved;

} // namespace

void frmForms_cboFont_Click(frmMDI *w)
{
    shown([&] {
        const ActiveForm f = ActiveFormOf(w);
        if (!f || !w->cboFont)
            return;
        QString name;
        int twips = 0;
        bool b, i, u, s, o, sh;
        wb::ColorRef color;
        f.ss->GetFont(name, twips, b, i, u, s, color, o, sh);
        const QString face = w->cboFont->currentText();
        // FontBoxApplies compares the box with the font now on the selection and decides whether
        // anything is to be written. When it says no, there is no change and no mark, just the
        // focus.
        if (FontBoxApplies(face, name)) {
            ChangeWatch watch(f.ss);
            wb::FontChange change;
            change.name = face;
            onSelection(f.ss, [&](wb::Workbook &book, int sheet, const wb::Range &r) { book.setFont(sheet, r, change); });
            mark(f, FormCommand::ToolFont, watch.changed());
        }
        if (!MastersBrowserOpen)
            focusForm(f);
    });
}

void frmForms_cboSize_GotFocus(frmMDI *w)
{
    if (!w->cboSize)
        return;
    g_sizeBoxSaved = w->cboSize->currentText();
    // A text that is no whole number leaves SizeBoxSaved at its earlier value.
    if (const auto n = SizeBoxWholeNumber(g_sizeBoxSaved))
        SizeBoxSaved = *n;
}

void frmForms_cboSize_Click(frmMDI *w)
{
    shown([&] {
        const ActiveForm f = ActiveFormOf(w);
        if (!f || !w->cboSize)
            return;
        QString name;
        int twips = 0;
        bool b, i, u, s, o, sh;
        wb::ColorRef color;
        f.ss->GetFont(name, twips, b, i, u, s, color, o, sh);
        const SizeEntry entry = ReadSizeEntry(w->cboSize->currentText(), twips);
        if (entry.kind == SizeEntry::Refuse) {
            Beep();
            // The saved text goes back into the box. The saved number steps in only when the text
            // is empty and the number is not 0.
            w->cboSize->setEditText(g_sizeBoxSaved.isEmpty() && SizeBoxSaved ? QString::number(SizeBoxSaved)
                                                                             : g_sizeBoxSaved);
        } else if (entry.kind == SizeEntry::Apply) {
            ChangeWatch watch(f.ss);
            wb::FontChange change;
            // Heights are stored in twips, 20 to the point, so 10.5 points become 210. Rounding
            // comes before the cast, which would otherwise cut the fraction off.
            change.heightTwips = int(std::nearbyint(entry.points * 20));
            onSelection(f.ss, [&](wb::Workbook &book, int sheet, const wb::Range &r) { book.setFont(sheet, r, change); });
            mark(f, FormCommand::ToolSize, watch.changed());
            // The applied entry becomes the text to return to, so a refused entry after it does
            // not bring back an older size.
            g_sizeBoxSaved = w->cboSize->currentText();
        }
        focusForm(f);
    });
}

namespace {

TwinButton *face(frmMDI *w, int index)
{
    return FormsButton(w, QStringLiteral("imgFace(%1)").arg(index));
}

TwinButton *align(frmMDI *w, int index)
{
    return FormsButton(w, QStringLiteral("imgAlign(%1)").arg(index));
}

void setFace(frmMDI *w, int index, bool on)
{
    shown([&] {
        const ActiveForm f = ActiveFormOf(w);
        if (!f || index < 0 || index > 2)
            return;
        // Index 0 is bold, 1 italic and 2 underline, and only that one attribute is set in the
        // change, for all selected ranges.
        ChangeWatch watch(f.ss);
        wb::FontChange change;
        if (index == 0)
            change.bold = on;
        else if (index == 1)
            change.italic = on;
        else
            change.underline = on ? 1 : 0;
        onSelection(f.ss, [&](wb::Workbook &book, int sheet, const wb::Range &r) { book.setFont(sheet, r, change); });
        mark(f, on ? FormCommand::ToolFaceOn : FormCommand::ToolFaceOff, watch.changed());
        // Hiding the up half leaves the button pressed, so that the next click arrives as
        // downClicked and switches the attribute off again.
        if (TwinButton *b = face(w, index))
            b->up()->setVisible(!on);
        focusForm(f);
    });
}

void setAlign(frmMDI *w, int index, bool on)
{
    static const wb::HAlign values[4] = {wb::HAlign::Left, wb::HAlign::Center, wb::HAlign::Right,
                                         wb::HAlign::CenterAcross};
    shown([&] {
        const ActiveForm f = ActiveFormOf(w);
        if (!f || index < 0 || index > 3)
            return;
        // Only one alignment can hold, so switching one on first raises all four buttons; the
        // chosen one is pressed at the end. Switching off gives the cells General alignment, not
        // Left.
        if (on)
            for (int i = 0; i < 4; ++i)
                if (TwinButton *b = align(w, i))
                    b->up()->setVisible(true);
        ChangeWatch watch(f.ss);
        wb::AlignmentChange change;
        change.horizontal = on ? values[index] : wb::HAlign::General;
        onSelection(f.ss, [&](wb::Workbook &book, int sheet, const wb::Range &r) { book.setAlignment(sheet, r, change); });
        mark(f, on ? FormCommand::ToolAlignOn : FormCommand::ToolAlignOff, watch.changed());
        if (TwinButton *b = align(w, index))
            b->up()->setVisible(!on);
        focusForm(f);
    });
}

} // namespace

void frmForms_imgFace_Click(frmMDI *w, int index)
{
    setFace(w, index, true);
}

void frmForms_imgFaceDown_Click(frmMDI *w, int index)
{
    setFace(w, index, false);
}

void frmForms_imgAlign_Click(frmMDI *w, int index)
{
    setAlign(w, index, true);
}

void frmForms_imgAlignDown_Click(frmMDI *w, int index)
{
    setAlign(w, index, false);
}

void NumberFormatButton(frmMDI *w, int which)
{
    static const char *const names[4] = {"imgFormatCurrency", "imgFormatPercent", "imgFormatComma",
                                         "imgFormatFraction"};
    shown([&] {
        const ActiveForm f = ActiveFormOf(w);
        if (!f || which < 0 || which > 3)
            return;
        // Built before the watch for the same reason as in formatDialog: switching the protection
        // is not seen as a change.
        ProtectionLift lift(f.ss, f.master());
        // Ends the pressed look that onFormatImage gave the button on the press. These buttons do
        // not stay down, unlike the face and alignment ones.
        if (TwinButton *b = FormsButton(w, QString::fromLatin1(names[which])))
            b->up()->setVisible(true);
        ChangeWatch watch(f.ss);
        int result = 0;
        switch (which) {
        case 0: result = f.ss->FormatCurrency2(); break;
        case 1: result = f.ss->FormatPercent(); break;
        case 2: result = f.ss->FormatFixed(); break;
        case 3: result = f.ss->FormatFraction(); break;
        }
        CheckSheetResult(result);
        focusForm(f);
        mark(f, FormCommand::ToolNumberFormat, watch.changed());
    });
}

void ToggleToolbar(frmMDI *w, int which, std::optional<bool> checked)
{
    static const char *const procs[3] = {"frmForms_ViewFOT_Click", "frmForms_ViewOBT_Click",
                                         "frmForms_ViewFMT_Click"};
    if (which < 0 || which > 2)
        return;
    Trap(procs[which], [&] {
        QAction *item = which == 0 ? w->ViewFOT : which == 1 ? w->ViewOBT : w->ViewFMT;
        if (!item)
            return;
        // A checkable item has already flipped and its new state is passed in; otherwise the state
        // is turned over here. An unchecked item without a value gives on = true.
        const bool on = checked.value_or(!item->isChecked());
        item->setCheckable(true);
        item->setChecked(on);
        const ActiveForm f = ActiveFormOf(w);
        // The choice is stored in the document's own record and in the global for its kind, master
        // or sheet. This comes before ArrangeFormToolbars, which is called after the new state is
        // in place.
        if (DocInfo *r = f.record()) {
            const bool master = f.master();
            if (which == 0) {
                r->FileToolbar = on;
                (master ? MasterFileToolbar : SheetFileToolbar) = on;
            } else if (which == 1) {
                r->DrawingToolbar = on;
                (master ? MasterDrawingToolbar : SheetDrawingToolbar) = on;
            } else {
                r->FormatToolbar = on;
                (master ? MasterFormatToolbar : SheetFormatToolbar) = on;
            }
        }
        bool changed = false;
        ArrangeFormToolbars(w, changed);
        focusForm(f);
    });
}

// ---- popups and swatches -------------------------------------------------------------------------------

void ApplyBorderPreset(frmMDI *w, int index)
{
    const ActiveForm f = ActiveFormOf(w);
    if (!f || index < 0 || index > 11)
        return;
    const BorderPreset &p = BorderPresets()[size_t(index)];
    {
        // The inner scope ends the lift as soon as the border is set, before the mark and the
        // popup.
        ProtectionLift lift(f.ss, f.master());
        f.ss->SetBorder(p.outline, p.left, p.right, p.top, p.bottom, -1, 0, 0, 0, 0, 0);
    }
    mark(f, FormCommand::BorderPresetButton, true);
    if (frmBorders *popup = frmBorders::Instance())
        popup->hide();
    focusForm(f);
}

void ApplyPaletteColor(frmMDI *w, int index)
{
    const ActiveForm f = ActiveFormOf(w);
    if (!f || !ValidPaletteEntry(index))
        return;
    SS *ss = f.ss;
    // Selection changes made below run with DoSelChange off, and the old value returns when the
    // procedure ends.
    SelChangeHold hold(ss);
    mark(f, FormCommand::PaletteColor, true);
    const wb::ColorRef color = ss->PaletteEntry(index);
    // With no cells selected the colour goes to the selected objects. Type 1 gets it as line
    // colour, types 2, 3, 4 and 8 as pattern foreground, and others are left alone. The old values
    // are read first so that style, weight, pattern and background stay as they were.
    if (ss->SelectionCount() == 0) {
        for (int i = 0; i < ss->ObjGetSelectionCount(); ++i) {
            const int id = ss->ObjGetSelection(i);
            const int type = ss->ObjGetType(id);
            if (type == 1) {
                int style = 0, weight = 0;
                wb::ColorRef old = 0;
                ss->ObjGetLineStyle(id, style, old, weight);
                ss->ObjSetLineStyle(id, style, color, weight);
            } else if (type == 2 || type == 3 || type == 4 || type == 8) {
                int pattern = 0;
                wb::ColorRef fg = 0, bg = 0;
                ss->ObjGetPattern(id, pattern, fg, bg);
                ss->ObjSetPattern(id, pattern, color, bg);
            }
        }
    } else {
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        ss->GetSelection(0, r1, c1, r2, c2);
        {
            ProtectionLift lift(ss, f.master());
            // ColorTarget must be set by the caller beforehand: 1 colours the text, any other
            // value the fill. The index, not the colour, is handed to the model.
            const PaletteTarget target = ColorTarget == 1 ? PaletteTarget::Text : PaletteTarget::Fill;
            onSelection(ss, [&](wb::Workbook &book, int sheet, const wb::Range &r) {
                ApplyPaletteColorToCells(book, sheet, r, target, index);
            });
        }
        ss->SetSelection(r1, c1, r2, c2);
        ss->SetActiveCell(r1, c1);
    }
    ss->SetFocus();
}

void UpdateColorSwatches(frmMDI *w)
{
    const ActiveForm f = ActiveFormOf(w);
    if (!f)
        return;
    auto paint = [&](const char *name, int index) {
        auto *swatch = qobject_cast<QLabel *>(FormsWidget(w, QString::fromLatin1(name)));
        if (!swatch)
            return;
        // The colours come from the active form's own palette, so the same index can look
        // different from one form to the next.
        const wb::ColorRef c = f.ss->PaletteEntry(index);
        QPalette p = swatch->palette();
        p.setColor(QPalette::Window, QColor(wb::colorRefRed(c), wb::colorRefGreen(c), wb::colorRefBlue(c)));
        swatch->setPalette(p);
        swatch->setProperty("colorRef", uint(c));
    };
    paint("lblTextColor", TextColorIndex);
    paint("lblFillColor", FillColorIndex);
}

void frmForms_btnBorder_Click(frmMDI *w)
{
    Trap("frmForms_btnBorder_Click", [&] {
        if (!ActiveFormOf(w))
            return;
        // The popup calls back after this procedure has returned, so the workspace is held weakly;
        // ApplyBorderPreset gets null if it is gone and does nothing.
        QPointer<frmMDI> ws(w);
        frmBorders::Instance(w)->showUnder(FormsWidget(w, QStringLiteral("btnBorder")),
                                           [ws](int i) { ApplyBorderPreset(ws, i); });
    });
}

namespace {

void openColorPopup(frmMDI *w, int target, const char *procedure)
{
    Trap(procedure, [&] {
        ColorTarget = target;
        const ActiveForm f = ActiveFormOf(w);
        if (!f)
            return;
        auto *swatch = FormsWidget(w, QString::fromLatin1(target == 1 ? "lblTextColor" : "lblFillColor"));
        wb::ColorRef current = f.ss->PaletteEntry(target == 1 ? TextColorIndex : FillColorIndex);
        if (swatch) {
            const QColor c = swatch->palette().color(QPalette::Window);
            // The colour shown on the swatch wins over the palette entry, as a pattern dialog may
            // have painted the swatch without changing the index.
            current = wb::colorRef(c.red(), c.green(), c.blue());
        }
        std::array<wb::ColorRef, 56> palette{};
        // Palette entries count from 1 to 56 and the array from 0, so entry 1 goes to place 0 and
        // entry 56 to place 55.
        for (int i = 1; i <= 56; ++i)
            palette[size_t(i - 1)] = f.ss->PaletteEntry(i);
        QPointer<frmMDI> ws(w);
        frmColors::Instance(w)->showUnder(
            FormsWidget(w, QString::fromLatin1(target == 1 ? "btnTextColor" : "btnFillColor")), palette, current,
            [ws](int index) {
                // The chosen index is stored first, because UpdateColorSwatches paints from the
                // stored indexes.
                if (ColorTarget == 1)
                    TextColorIndex = index;
                else
                    FillColorIndex = index;
                ApplyPaletteColor(ws, index);
                UpdateColorSwatches(ws);
            });
    });
}

} // namespace

void frmForms_btnFillColor_Click(frmMDI *w)
{
    openColorPopup(w, 0, "frmForms_btnFillColor_Click");
}

void frmForms_btnTextColor_Click(frmMDI *w)
{
    openColorPopup(w, 1, "frmForms_btnTextColor_Click");
}

void frmForms_lblFillColor_Click(frmMDI *w)
{
    Trap("frmForms_lblFillColor_Click", [&] {
        // A click on the swatch applies the remembered colour without opening the popup.
        // ColorTarget is set first, since ApplyPaletteColor reads it to choose between fill and
        // text.
        ColorTarget = 0;
        ApplyPaletteColor(w, FillColorIndex);
    });
}

void frmForms_lblTextColor_Click(frmMDI *w)
{
    Trap("frmForms_lblTextColor_Click", [&] {
        ColorTarget = 1;
        ApplyPaletteColor(w, TextColorIndex);
    });
}

} // namespace quorix::forms
