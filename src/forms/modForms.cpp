/*
 * Creates, opens, saves, prepares and closes the form windows and keeps the Format toolbar in step
 * with them. Each form's state is in its Docs record, found through the window's slot, while
 * JustOpened, LastGoodSelection, SaveFailed and the folder names are globals shared by the
 * windows. An open runs from FormOpenProc through the sheet's Read and the first activation to
 * frmForms_SetFormMode and then SetEditMode, which calls frmForms_PrepForm. That order counts,
 * because the mode is picked from the marker in the record. BindFormWindowCommands ties the menu,
 * buttons, timer and window activation to these procedures.
 */
#include "forms/modForms.h"

#include "controls/sheet/SS.h"
#include "formats/biff/Biff.h"
#include "forms/FormsBars.h"
#include "forms/FormsPoller.h"
#include "forms/TwinButton.h"
#include "forms/cmd/modFormsCmd.h"
#include "forms/frmForms.h"
#include "platform/Cursor.h"
#include "platform/MsgBox.h"
#include "platform/Paths.h"
#include "platform/Twips.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"
#include "workspace/frmOutline.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"
#include "workspace/modOutline.h"
#include "workspace/modRecent.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

using namespace quorix;

namespace {

// Spare record that FormRecord hands out for a form without a valid slot, so that callers need no
// null test.
DocInfo g_noRecord;

// Climbs the parent chain from the widget itself; the result is null while the window has not been
// put into a frame.
QMdiSubWindow *FrameOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *sw = qobject_cast<QMdiSubWindow *>(p))
            return sw;
    return nullptr;
}

// Puts a window's frame behind the others (the runtime's ZOrder 1).
void SendToBack(frmForms *f)
{
    if (QMdiSubWindow *sw = FrameOf(f)) {
        sw->lower();
        if (frmMDI *w = Workspace()) {
            // Another frame is made active, if there is one, so that the frame just lowered does
            // not stay the active child.
            for (QMdiSubWindow *o : w->mdiArea()->subWindowList(QMdiArea::StackingOrder))
                if (o != sw) {
                    w->mdiArea()->setActiveSubWindow(o);
                    break;
                }
        }
    }
}

// A form window's frame takes the window's design size when it is added to the workspace.
void AddToWorkspace(frmMDI *w, frmForms *f)
{
    // Adding comes first, because FrameOf finds a frame only after the window has been put into
    // one. The frame then takes the larger of its present size, its size hint and the design size
    // in each direction; 9000 twips, at 1440 to the inch, are 6.25 inches.
    w->addDocumentWindow(f);
    if (QMdiSubWindow *sw = FrameOf(f))
        sw->resize(sw->size().expandedTo(sw->sizeHint()).expandedTo(
            QSize(Twips::ToPixelsX(9000), Twips::ToPixelsY(4650))));
}

void MoveToTopLeft(frmForms *f)
{
    if (QMdiSubWindow *sw = FrameOf(f))
        sw->move(0, 0);
}

forms::CompanySettings Company()
{
    forms::CompanySettings s;
    s.lines = CompanyLines;
    s.salesTaxPct = SalesTaxPct;
    return s;
}

// The flags are read at the moment of the call. Code that lets pending events run should build the
// context afterwards, as the master branch of frmForms_PrepForm does.
forms::FormContext Context(const DocInfo &rec)
{
    forms::FormContext ctx;
    ctx.creatingSheet = CreatingSheet;
    ctx.openAsSpreadsheet = OpenAsSpreadsheet;
    ctx.browserOpen = MastersBrowserOpen;
    ctx.onSourceDrive = FormOnSourceDrive(rec.Path);
    return ctx;
}

// Gives a copy of three globals to work on; changes to it count only once KeepState has written
// them back.
forms::ModeState State()
{
    forms::ModeState st;
    st.justOpened = JustOpened;
    st.wasCustomized = WasCustomized;
    st.lastGoodSelection = LastGoodSelection;
    return st;
}

// Writes all three values, so a copy taken before another procedure changed the globals would undo
// that change.
void KeepState(const forms::ModeState &st)
{
    JustOpened = st.justOpened;
    WasCustomized = st.wasCustomized;
    LastGoodSelection = st.lastGoodSelection;
}

QString Caption(const frmForms *f)
{
    return f->windowTitle();
}

void SetCaption(frmForms *f, const QString &caption)
{
    f->setWindowTitle(caption);
}

// Lets repaints, timers and other posted events run while clicks and keys stay queued, so that the
// user cannot start a second command in the middle of the present one. Timer handlers can run
// here, so callers must expect shared state to change.
void RunPending()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A path as the opener takes it: one pair of quotes around it dropped, made absolute.
QString CleanPath(QString path)
{
    // The length test keeps a lone quote from counting as both ends. A quoted a.xls has 7
    // characters, and mid(1, 5) leaves the 5 between the quotes.
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    // An empty path stays empty, because FormOpenProc takes it as the request to show the file
    // dialog.
    if (!path.isEmpty() && QFileInfo(path).isRelative())
        path = QDir::current().absoluteFilePath(path);
    return path;
}

// A chosen file name: an existing file whose name differs only in case is that file.
QString RealPath(const QString &path)
{
    // An exact match wins, so two files that differ only in case can still be told apart.
    if (QFileInfo::exists(path))
        return path;
    return PathUtil::FindNoCase(path);
}

void ClearOpenAsSpreadsheet()
{
    // The flag and the browser's check box are cleared together so that they keep saying the same;
    // without an open browser the flag alone is reset.
    OpenAsSpreadsheet = false;
    if (auto *b = qobject_cast<frmOutline *>(MastersBrowser()))
        b->chkStdSS->setChecked(false);
}

// Writes the workbook; text the format cannot hold is fitted by the engine's rule after a
// warning that names it.
int WriteForm(frmForms *f, const QString &path, int type)
{
    int rc = f->SS->Write(path, type);
    if (rc == 0)
        return rc;
    // A trial write into memory tells the two kinds of failure apart. If the workbook can be built
    // there, its contents are not the trouble and the first error code goes back to the caller.
    QByteArray probe;
    if (biff::writeWorkbook(f->SS->workbook(), &probe).ok)
        return rc; // not a matter of the text: the file itself could not be written
    // The fitting changes the workbook of the open window, not a copy, so the user sees the
    // changed text even if the second write fails too.
    const QStringList fitted = biff::fitForExcel5(f->SS->workbook());
    if (fitted.isEmpty())
        return rc;
    // Ten entries at most are listed: with 14 the box shows the first ten and a line of dots.
    QStringList shown = fitted.mid(0, 10);
    if (fitted.size() > 10)
        shown << QStringLiteral("...");
    MsgBox(QStringLiteral("Some text cannot be kept in an Excel 5/7 workbook and was changed to fit:\r\n") +
               shown.join(QStringLiteral("\r\n")),
           Mb::OKOnly | Mb::Exclamation);
    // The cells on screen may still show the text from before the fitting.
    f->SS->viewport()->update();
    // The second result is final; there is no further attempt.
    return f->SS->Write(path, type);
}

QList<frmForms *> FormWindows()
{
    // Documents of other kinds in the workspace are left out, and without a workspace the list is
    // empty.
    QList<frmForms *> out;
    if (frmMDI *w = Workspace())
        for (QWidget *d : w->documentWindows())
            if (auto *f = qobject_cast<frmForms *>(d))
                out << f;
    return out;
}

// Gives a form window the focus; an open cell edit gets it back, so that Enter ends it.
void FocusForm(frmForms *f)
{
    // The window's focus proxy is the sheet, so setFocus on the window alone would pass the open
    // editor by.
    if (f->SS->IsEditing())
        if (QLineEdit *e = f->SS->cellEditor(); e && e->isVisible()) {
            e->setFocus();
            return;
        }
    f->setFocus();
}

void ShowUp(frmMDI *w, const char *name)
{
    // A button looks raised while its up part is visible and pressed while that part is hidden;
    // PressDown is the counterpart. A name without a button is passed over.
    if (TwinButton *b = FormsButton(w, QString::fromLatin1(name)))
        b->up()->setVisible(true);
}

void PressDown(frmMDI *w, const char *name)
{
    if (TwinButton *b = FormsButton(w, QString::fromLatin1(name)))
        b->up()->setVisible(false);
}

// What the preparation turns off comes back on whatever way it ends.
class PrepGuard
{
public:
    PrepGuard(frmForms *f, bool master) : m_f(f), m_master(master) {}
    ~PrepGuard()
    {
        // A lock is released here only if the preparation still holds it, so the normal way, which
        // has unlocked already, does not release it twice.
        if (m_locked)
            LockWorkspace(false);
        // The preparation lets events run, and the form may be deleted during them; the QPointer
        // is null then.
        if (m_f && m_f->SS) {
            if (m_master)
                m_f->SS->SetEnableProtection(true);
            m_f->SS->SetDoSelChange(true);
            m_f->SS->SetDoStartRecalc(true);
        }
        // Cleared on each way out, so a preparation that fails does not leave the next form
        // looking freshly opened.
        JustOpened = false;
    }
    // Call this right after LockWorkspace(true), and unlocked() right after the release, or the
    // destructor's idea of the lock is wrong.
    void locked() { m_locked = true; }
    void unlocked() { m_locked = false; }

private:
    QPointer<frmForms> m_f;
    bool m_master;
    bool m_locked = false;
};

} // namespace

// ---- guards and helpers ----

bool AnyFormOpen()
{
    return !FormWindows().isEmpty();
}

frmForms *ActiveForm()
{
    frmMDI *w = Workspace();
    // Null also when the current document is a window of another kind, so callers have to test the
    // result.
    return w ? qobject_cast<frmForms *>(w->currentDocument()) : nullptr;
}

DocInfo &FormRecord(frmForms *f)
{
    // Accepts a null form. The result is a reference into Docs, so what a caller sets through it
    // stays with the form until its slot is freed.
    const int slot = f ? f->slot() : 0;
    if (DocTable::valid(slot))
        return Docs[slot];
    // Emptied at each request, so nothing written by an earlier caller shows up for the next one,
    // and whatever is written here is lost.
    g_noRecord = DocInfo();
    return g_noRecord;
}

void CheckSheetResult(int code)
{
    // 0 done, 23 cancelled; any other code is a failure the system does not report.
    (void)code;
}

bool FormOnSourceDrive(const QString &path)
{
    // An empty path, as of a form that has no file, counts as not on the source drive.
    return !path.isEmpty() && PathUtil::IsInside(path, Paths[1]);
}

// ---- window events ----

void frmForms_Form_Load(frmForms *f)
{
    Trap("frmForms_Form_Load", [&] {
        f->SS->InitTable();
        if (!Paths[1].isEmpty())
            LoadProjectPics(f);
        SetHelpContextId(f, 7);
        f->resize(Twips::ToPixelsX(9000), Twips::ToPixelsY(4650));
        RefreshRecentFiles();
        const int slot = AllocDocSlot();
        // From here on FormRecord(f) finds this slot's record; before the binding it would give
        // the spare one.
        DocTable::bind(f, slot);
        // A slot taken again never keeps an edit of the window that had it.
        Docs[slot].Editing = false;
        // Gives the selection guard of master forms a starting value before the first selection
        // change.
        LastGoodSelection = QStringLiteral("A1");
        frmForms_UpdateCBOFontAndSize(f);
        frmForms_UpdateZoom(f);
        frmForms_UpdateLockStatus(f);
    });
}

void frmForms_Form_Activate(frmForms *f)
{
    Trap("frmForms_Form_Activate", [&] {
        // The bare title from the constructor marks a window that has no name yet. With
        // NewSheetCount at 2 it becomes Sheet3, and later activations no longer match and leave it
        // alone. The table name gets the same text, and FormSaveProc knows a form without a file
        // by its Sheet prefix.
        if (Caption(f) == QLatin1String("Sheet")) {
            ++NewSheetCount;
            SetCaption(f, QStringLiteral("Sheet") + QString::number(NewSheetCount));
            f->SS->SetTableName(Caption(f));
        }
        // The two colour swatches are the Format toolbar's (drawn by their own code).
        if (frmMDI *w = Workspace())
            for (const char *n : {"lblFillColor", "lblTextColor"})
                if (QWidget *l = FormsWidget(w, QString::fromLatin1(n)))
                    l->update();
    });
}

void frmForms_Form_Resize(frmForms *f)
{
    Trap("frmForms_Form_Resize", [&] {
        if (HelpShown)
            DoHelp(HelpCode::Close);
        // The sheet fills the window through the window's layout.
    });
}

bool frmForms_Form_QueryUnload(frmForms *f)
{
    // Remains true for an unchanged form: the return below leaves just the lambda, and the window
    // may close without a question.
    bool mayClose = true;
    Trap("frmForms_Form_QueryUnload", [&] {
        f->SS->setFocus();
        DocInfo &rec = FormRecord(f);
        if (!rec.Modified)
            return;
        frmMDI *w = Workspace();
        const int answer = MsgBox(QStringLiteral("The data in [") + Caption(f) + QStringLiteral("] has changed.") +
                                      QStringLiteral("\n") + QStringLiteral("Do you want to save the changes?"),
                                  Mb::YesNoCancel | Mb::Exclamation, w ? w->windowTitle() : QString());
        if (answer == Mb::Cancel) {
            mayClose = false;
        } else if (answer == Mb::Yes) {
            // The save procedures raise this flag but do not lower it, so it must be cleared
            // before the call for its value to mean this save.
            SaveFailed = false;
            // The form asked about is saved, whichever window is active.
            FormSaveProc(f);
            // A Save As dialog that was cancelled counts as a failed save, so the window stays
            // open and the data is kept.
            mayClose = !SaveFailed;
        }
    });
    return mayClose;
}

void frmForms_Form_Unload(frmForms *f)
{
    // Reached from closeEvent and again from the destructor; the first pass alone cancels the edit
    // and frees the slot.
    if (f->m_unloaded)
        return;
    // Set before the work, so that an event raised by cancelling the edit cannot start a second
    // pass.
    f->m_unloaded = true;
    // An edit still open ends with the window.
    if (f->SS && f->SS->IsEditing())
        f->SS->CancelCellEdit();
    // Has to be read before the slot is freed. A window that never got a slot fails the validity
    // test and has nothing to give back.
    const int slot = f->slot();
    if (DocTable::valid(slot)) {
        Docs[slot].Editing = false;
        DocTable::free(slot);
    }
}

void frmForms_SS_StartEdit(frmForms *f)
{
    Trap("frmForms_SS_StartEdit", [&] {
        DocInfo &rec = FormRecord(f);
        rec.Editing = true;
        // SkipNextChange excuses a single edit and is used up by it. Otherwise the form counts as
        // changed as soon as an edit starts, and a later cancel does not take that back.
        if (rec.SkipNextChange)
            rec.SkipNextChange = false;
        else
            rec.Modified = true;
    });
}

void frmForms_SS_EndEdit(frmForms *f)
{
    // Saving is refused while Editing is set, so both ways out of an edit, this one and
    // CancelEdit, have to clear it.
    FormRecord(f).Editing = false;
}

void frmForms_SS_CancelEdit(frmForms *f)
{
    FormRecord(f).Editing = false;
}

void frmForms_SS_KeyDown(frmForms *f, int keyCode, int)
{
    DocInfo &rec = FormRecord(f);
    // Outside an edit no StartEdit comes to mark the form as changed, so this key does it here;
    // during an edit StartEdit has already decided.
    if (keyCode == 46 && !rec.Editing)
        rec.Modified = true;
}

void frmForms_SS_SelChange(frmForms *f)
{
    Trap("frmForms_SS_SelChange", [&] {
        // Code that moves the selection itself switches these events off first, and the handler
        // then leaves toolbar and guard untouched.
        if (!f || !f->SS->DoSelChange())
            return;
        DocInfo &rec = FormRecord(f);
        sheet::SS *ss = f->SS;
        const bool master = !rec.MasterMarker.isEmpty();
        if (master) {
            // Formulas are switched off at each move in a master form; the test at the end allows
            // them again for the sales tax cell alone.
            ss->SetAllowFormulas(false);
            int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
            ss->GetSelection(0, r1, c1, r2, c2);
            QString good = LastGoodSelection;
            // The control counts rows and columns from 1, the workbook from 0: cell A1 arrives as
            // 1, 1, 1, 1 and is passed as 0, 0, 0, 0. The guard gets the last good selection in
            // good and may change it, so it is stored again afterwards.
            const auto to = forms::GuardSelection(ss->workbook(), ss->activeSheetIndex(),
                                                  wb::Range(r1 - 1, c1 - 1, r2 - 1, c2 - 1), good);
            LastGoodSelection = good;
            if (to) {
                // The correction is itself a selection change. With the events left on,
                // SetSelection would call this handler again from within itself.
                const bool was = ss->DoSelChange();
                ss->SetDoSelChange(false);
                ss->SetSelection(to->r1 + 1, to->c1 + 1, to->r2 + 1, to->c2 + 1);
                ss->SetDoSelChange(was);
            }
        }
        frmForms_UpdateCBOFontAndSize(f);
        frmForms_UpdateFace(f);
        frmForms_UpdateAlignment(f);
        // The selection is read anew here, because the guard may have moved it since the event
        // came.
        if (!rec.SalesTaxAmtCell.isEmpty() && rec.SalesTaxAmtCell == ss->Selection())
            ss->SetAllowFormulas(true);
    });
}

void frmForms_SS_GotFocus(frmForms *f)
{
    Trap("frmForms_SS_GotFocus", [&] {
        // The refresh hook set in BindFormWindowCommands calls this handler too, so it must not
        // rely on the focus having just moved.
        frmForms_UpdateCBOFontAndSize(f);
        frmForms_UpdateFace(f);
        frmForms_UpdateAlignment(f);
        frmForms_UpdateZoom(f);
        frmForms_UpdateLockStatus(f);
    });
}

// ---- new sheets ----

frmForms *C_New()
{
    frmForms *made = nullptr;
    frmMDI *w = Workspace();
    if (!w)
        return nullptr;
    try {
        auto *f = new frmForms;
        AddToWorkspace(w, f);
        // Set once the window is in the workspace: a failure before this gives the caller null, a
        // failure after it still gives the window.
        made = f;
        // A new child window is active at once: its first activation names it.
        frmForms_Form_Activate(f);
        if (CountOpenDocuments() == 1)
            MoveToTopLeft(f);
    } catch (const RuntimeError &e) {
        MsgBox(QStringLiteral("Unable to create new worksheet."));
        if (TestMode)
            ShowUntrappedError(QStringLiteral("C_New"), e);
    }
    return made;
}

void frmForms_FileNew_Click(frmMDI *w)
{
    Trap("frmForms_FileNew_Click", [&] {
        CloseHelpOnClick();
        // While this is set, frmForms_SetFormMode returns at once, so a new empty sheet is not
        // examined for a master form.
        CreatingSheet = true;
        C_New();
        frmForms_SetFormMode();
        frmForms *f = ActiveForm();
        // A marker that ends in an asterisk picks mode 2, the one shown as customise mode in the
        // menu; any other marker, or no form, picks mode 1. The false makes the mode apply even if
        // it is the one already set.
        SetEditMode(w, f && FormRecord(f).MasterMarker.endsWith(QLatin1Char('*')) ? 2 : 1, false);
        CreatingSheet = false;
    });
}

void frmForms_imgNew_MouseDown(frmMDI *w, int, int, int, int)
{
    PressDown(w, "imgNew");
}

void frmForms_imgNew_MouseUp(frmMDI *w, int, int, int, int)
{
    Trap("frmForms_imgNew_MouseUp", [&] {
        ShowUp(w, "imgNew");
        CreatingSheet = true;
        C_New();
        // The click went to the toolbar, so the focus is handed to the new window and typing lands
        // in its sheet.
        if (frmForms *f = ActiveForm())
            f->setFocus();
        frmForms_SetFormMode();
        frmForms *f = ActiveForm();
        SetEditMode(w, f && FormRecord(f).MasterMarker.endsWith(QLatin1Char('*')) ? 2 : 1, false);
    });
}

void frmForms_imgOpen_MouseDown(frmMDI *w, int, int, int, int)
{
    PressDown(w, "imgOpen");
}

void frmForms_imgOpen_MouseUp(frmMDI *w, int, int, int, int)
{
    Trap("frmForms_imgOpen_MouseUp", [&] {
        ShowUp(w, "imgOpen");
        FormOpenProc(QString());
        if (frmForms *f = ActiveForm())
            f->setFocus();
    });
}

void frmForms_imgSave_MouseDown(frmMDI *w, int, int, int, int)
{
    // Without a form the button stays up, and the same test in the mouse-up handler ends that one
    // early too.
    if (ActiveForm())
        PressDown(w, "imgSave");
}

void frmForms_imgSave_MouseUp(frmMDI *w, int, int, int, int)
{
    Trap("frmForms_imgSave_MouseUp", [&] {
        if (!ActiveForm())
            return;
        ShowUp(w, "imgSave");
        FormSaveProc();
        if (frmForms *f = ActiveForm())
            f->setFocus();
    });
}

// ---- the opener ----

void FormOpenProc(const QString &given)
{
    if (!Workspace())
        return; // forms open only into the workspace
    // Kept for the whole run, because locking and unlocking must go by the same answer even if the
    // browser opens or closes while events are handled.
    const bool browser = MastersBrowserOpen;
    if (!browser)
        LockWorkspace(true);
    HourglassGuard hourglass;
    // Both windows can disappear while events run or be deleted below; a QPointer turns null then,
    // where a plain pointer would dangle.
    QPointer<frmForms> placeholder;
    QPointer<frmForms> form;
    const QString path0 = CleanPath(given);
    QString path = path0;

    // Each way out from here on has to call this, or the workspace stays locked after the
    // procedure returns.
    auto finish = [&] {
        hourglass.release();
        if (!browser)
            LockWorkspace(false);
    };
    // May be called more than once: deleting the window empties the QPointer, and the next call
    // does nothing.
    auto dropPlaceholder = [&] {
        if (placeholder) {
            if (Workspace() && Workspace()->isEnabled())
                SendToBack(placeholder);
            // The unload closes the window without the question and frees its slot; the delete
            // then removes it at once, not at some later event.
            placeholder->unloadWithoutAsking();
            delete placeholder.data();
        }
    };

    // Steps 2 to 4: the placeholder, the file, the same-name check.
    try {
        // With no form open, an empty sheet holds the place until the file's window is there, and
        // is dropped on the failing ways as well.
        if (!AnyFormOpen())
            placeholder = C_New();
        if (!path.isEmpty()) {
            if (!FormOnSourceDrive(path)) {
                // Start notes the current folder, then the file's own folder becomes current, so
                // that the Good step after the read keeps it as the forms folder. Files on the
                // source drive skip both steps, and the forms folder stays as it was.
                FormsWorkDir(QStringLiteral("Start"));
                QDir::setCurrent(QFileInfo(path).absolutePath());
            }
        } else {
            FormsWorkDir(QStringLiteral("Start"));
            const bool chosen = FormFileDialog(true);
            // Corrected to the spelling on disk now, because the name check, the caption and the
            // recent list use this path.
            if (chosen)
                path = RealPath(Workspace()->CmDialog1.FileName);
            else
                dropPlaceholder();
            // Stands before the test for a cancel, so the earlier current folder comes back in
            // both cases.
            FormsWorkDir(QStringLiteral("Good"));
            if (!chosen) {
                finish();
                return;
            }
        }
        const QString name = FileNameFromPath(path);
        // Slots count from 1. Names are compared without their folders, so a/Pay.xls cannot be
        // opened while b/Pay.xls is open; forms without a file name do not take part.
        for (int i = 1; i < Docs.size(); ++i) {
            if (!Docs[i].Free && !Docs[i].FileName.isEmpty() && Docs[i].FileName == name) {
                Beep();
                MsgBox(QStringLiteral("Cannot open a form with the same name as an already open form..."),
                       Mb::OKOnly | Mb::Exclamation);
                if (MastersBrowserOpen)
                    ClearOpenAsSpreadsheet();
                dropPlaceholder();
                finish();
                return;
            }
        }
    } catch (const RuntimeError &e) {
        // Error 23 stands for a cancel and gets no message; the clean-up below is the same for it.
        if (e.number() != 23)
            MsgBox(e.description());
        FormsWorkDir(QStringLiteral("Bad"));
        dropPlaceholder();
        finish();
        return;
    }

    // Steps 5 to 11: the window, the read, the mode.
    bool failed = false;
    try {
        frmMDI *w = Workspace();
        form = new frmForms;
        int type = 0;
        // Turned into an exception so that a failed read shares the clean-up of the other
        // failures.
        if (form->SS->Read(path, type) != 0)
            RaiseError(sheet::kErrRead, form->SS->LastError());
        // The table name holds the whole path, which FormSaveProc writes to later; caption and
        // record hold the file name alone.
        form->SS->SetTableName(path);
        if (path == path0 && !FormOnSourceDrive(path))
            FormsWorkDir(QStringLiteral("Good"));
        // Must come before the activation: a window still titled Sheet would be numbered there as
        // a new sheet and lose the path in its table name.
        SetCaption(form, FileNameFromPath(path));
        FormRecord(form).FileName = Caption(form);
        AddToWorkspace(w, form);
        frmForms_Form_Activate(form);
        // Remembers the file type found by the read, so that a plain save writes the same type
        // again.
        form->SS->SetTag(QString::number(type));
        if (placeholder) {
            // A disabled workspace (the browser is open) activates no child: the new window
            // stays the current one by itself.
            const bool canActivate = w->isEnabled();
            if (canActivate)
                SendToBack(form);
            placeholder->unloadWithoutAsking();
            delete placeholder.data();
            if (canActivate)
                w->makeCurrentDocument(form);
            // Polling is off just while the pending events run, since the timer could otherwise
            // fire between the two windows.
            PollEnabled = false;
            RunPending();
            PollEnabled = true;
            // The placeholder's frame going away leaves no current child in a disabled
            // workspace: the new window is the current one again.
            if (w->currentDocument() != form.data())
                w->makeCurrentDocument(form);
        }
        if (CountOpenDocuments() == 1)
            MoveToTopLeft(form);
        RecordRecentFile(path, form);
        // Runs before the mode is chosen, because SetEditMode is given 1 or 2 according to the
        // record's MasterMarker.
        frmForms_SetFormMode();
        // Has to be set before SetEditMode, which copies it into the state that the preparation
        // works with.
        JustOpened = true;
        SetEditMode(w, FormRecord(form).MasterMarker.endsWith(QLatin1Char('*')) ? 2 : 1, false);
    } catch (const RuntimeError &) {
        failed = true;
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed) {
        JustOpened = false;
        // The exception may have come between the two switches above, so polling is turned on
        // again here in any case.
        PollEnabled = true;
        // The half-opened window goes without a question, which also frees its slot and with it
        // the file name, so that the same file can be tried again.
        if (form) {
            form->unloadWithoutAsking();
            delete form.data();
        }
        MsgBox(QStringLiteral("Unable to load ") + path);
        dropPlaceholder();
    }
    finish();
}

// ---- saves ----

void FormSaveProc(frmForms *target)
{
    // A given form wins over the active one; closing depends on this, since the form being closed
    // need not be the active one.
    frmForms *f = target ? target : ActiveForm();
    if (!f)
        return;
    DocInfo &rec = FormRecord(f);
    if (rec.Editing) {
        MsgBox(QStringLiteral("Please finish editing the cell (by pressing Tab or Enter or Esc) before saving..."),
               Mb::OKOnly | Mb::Information);
        // Puts the cursor back into the open cell so that Enter or Esc can end the edit, and the
        // failed flag stops a close that waits for this save.
        FocusForm(f);
        SaveFailed = true;
        return;
    }
    const QString name = f->SS->TableName();
    // A form read from or written to a file has its path as table name, so the Sheet prefix means
    // there is no file yet. Files on the source drive also go to Save As, because they cannot be
    // written back in place.
    if (name.startsWith(QLatin1String("Sheet")) || FormOnSourceDrive(name)) {
        FormSaveAsProc(FormOnSourceDrive(name), f);
        return;
    }
    const int type = f->SS->Tag().toInt();
    // A form without a tag gives 0 here, which is replaced by the Excel 5/7 type.
    if (WriteForm(f, name, type == 0 ? biff::kTypeExcel57 : type) != 0) {
        MsgBox(QStringLiteral("Unable to save ") + name);
        SaveFailed = true;
        return;
    }
    // Reached after a successful write alone; a failed one leaves the form marked, and closing
    // will ask again.
    rec.Modified = false;
}

void FormSaveAsProc(bool, frmForms *target)
{
    frmForms *f = target ? target : ActiveForm();
    if (!f)
        return;
    DocInfo &rec = FormRecord(f);
    if (rec.Editing) {
        MsgBox(QStringLiteral("Please finish editing the cell (by pressing Tab or Enter or Esc) before saving..."),
               Mb::OKOnly | Mb::Information);
        return;
    }
    QString path;
    try {
        // Each way out after this has to end with Good or Bad, or the program is left in the forms
        // folder.
        FormsWorkDir(QStringLiteral("Start"));
        if (!FormFileDialog(false, f)) {
            // A cancel counts as a failed save, so that closing a form and then cancelling this
            // dialog keeps the window.
            SaveFailed = true;
            FormsWorkDir(QStringLiteral("Bad"));
            return;
        }
        path = Workspace()->CmDialog1.FileName;
        // An existing file whose name differs only in case is that file; the dialog asked only
        // about the name exactly as typed, so ask before replacing it.
        if (const QString real = RealPath(path); real != path) {
            if (MsgBox(FileNameFromPath(real) + QStringLiteral(" already exists.\nDo you want to replace it?"),
                       Mb::YesNo | Mb::Exclamation, QStringLiteral("Save As")) != Mb::Yes) {
                SaveFailed = true;
                FormsWorkDir(QStringLiteral("Bad"));
                return;
            }
            path = real;
        }
        if (FormOnSourceDrive(path)) {
            Beep();
            MsgBox(QStringLiteral("Form files (e.g. Masters) cannot be written to the CDROM drive (") + Paths[1].toUpper() +
                       QStringLiteral(")...") + QStringLiteral("\r\n") +
                       QStringLiteral("Use File / Save As to save to a different location / drive."),
                   Mb::OKOnly | Mb::Exclamation);
            SaveFailed = true;
            FormsWorkDir(QStringLiteral("Bad"));
            return;
        }
        const QString name = FileNameFromPath(path);
        const int own = f->slot();
        for (int i = 1; i < Docs.size(); ++i) {
            // The form's own slot is skipped, since saving a form under the name it already has is
            // allowed.
            if (i == own || Docs[i].Free || Docs[i].FileName.isEmpty())
                continue;
            if (Docs[i].FileName == name && Docs[i].FileName != Caption(f)) {
                Beep();
                MsgBox(QStringLiteral("Cannot save a form with the same name as an already open form..."),
                       Mb::OKOnly | Mb::Exclamation);
                SaveFailed = true;
                FormsWorkDir(QStringLiteral("Bad"));
                return;
            }
        }
    } catch (const RuntimeError &) {
        SaveFailed = true;
        FormsWorkDir(QStringLiteral("Bad"));
        return;
    }
    // Written as Excel 5/7 whatever type the form was read as, because the dialog offers no other.
    if (WriteForm(f, path, biff::kTypeExcel57) != 0) {
        SaveFailed = true;
        FormsWorkDir(QStringLiteral("Bad"));
        MsgBox(QStringLiteral("Unable to write ") + path);
        return;
    }
    // Path, caption and record name change together and after the write, so a failed Save As
    // leaves the form tied to its former file.
    f->SS->SetTableName(path);
    SetCaption(f, FileNameFromPath(path));
    // The same-name checks of both the opener and Save As compare this field, so it has to follow
    // the caption.
    rec.FileName = Caption(f);
    f->SS->SetTag(QStringLiteral("4"));
    rec.Modified = false;
    FormsWorkDir(QStringLiteral("Good"));
    RecordRecentFile(path, f);
}

// Brackets a file action. Say the program is in A and the forms folder is B: Start moves to B, and
// if the current folder then becomes C, Good keeps C as the forms folder and returns to A, while
// Bad returns to A and keeps B. There is one saved folder, so a second Start before Good or Bad
// would overwrite A.
void FormsWorkDir(const QString &step)
{
    if (step == QLatin1String("Start")) {
        SavedFolder = QDir::currentPath();
        // Paths[5] serves until a first Good has set the forms folder; if both are empty the
        // current folder stays.
        const QString to = FormsDir.isEmpty() ? Paths[5] : FormsDir;
        if (!to.isEmpty())
            QDir::setCurrent(to);
    } else if (step == QLatin1String("Good")) {
        FormsDir = QDir::currentPath();
        if (!SavedFolder.isEmpty())
            QDir::setCurrent(SavedFolder);
    } else if (step == QLatin1String("Bad")) {
        if (!SavedFolder.isEmpty())
            QDir::setCurrent(SavedFolder);
    }
}

bool FormFileDialog(bool open, frmForms *target)
{
    // Callers cannot tell a missing workspace from a cancel: both give false.
    frmMDI *w = Workspace();
    if (!w)
        return false;
    CommonDialog &d = w->CmDialog1;
    d.parent = w;
    d.DialogTitle = open ? QStringLiteral("Open") : QStringLiteral("Save As");
    // Added only when no extension is typed; an existing file in another case is taken as is.
    d.DefaultExt = QStringLiteral("xls");
    frmForms *f = target ? target : ActiveForm();
    // Opening starts with an empty name, while saving offers the form's caption.
    d.FileName = open ? QString() : (f ? Caption(f) : QString());
    d.Filter = QStringLiteral("Excel 5 or 7 (*.XLS)|*.XLS");
    d.FilterIndex = 1;
    // Relies on the caller having run FormsWorkDir with Start, which makes the forms folder
    // current.
    d.InitDir = QDir::currentPath();
    d.Flags = open ? CommonDialog::OFNFileMustExist
                   : (CommonDialog::OFNOverwritePrompt | CommonDialog::OFNHideReadOnly | 32768);
    d.CancelError = true;
    return open ? d.ShowOpen() : d.ShowSave();
}

// ---- File menu ----

void frmForms_FileOpen_Click(frmMDI *)
{
    CloseHelpOnClick();
    FormOpenProc(QString());
    if (frmForms *f = ActiveForm())
        f->setFocus();
}

void frmForms_FileSave_Click(frmMDI *)
{
    FormSaveProc();
}

void frmForms_FileSaveAs_Click(frmMDI *)
{
    if (AnyFormOpen())
        FormSaveAsProc(false);
}

void frmForms_FileClose_Click(frmMDI *)
{
    // Goes through closeEvent, so a changed form asks before it closes.
    if (frmForms *f = ActiveForm())
        f->close();
}

void frmForms_FileExit_Click(frmMDI *w)
{
    w->close();
}

// ---- master forms on the window ----

void frmForms_SetFormMode()
{
    frmForms *f = ActiveForm();
    // A sheet being created is left out, as is the case of no active form.
    if (!f || CreatingSheet)
        return;
    try {
        DocInfo &rec = FormRecord(f);
        // Still off on return; the opener calls SetEditMode next, which switches the events on
        // again.
        f->SS->SetDoSelChange(false);
        forms::SetFormMode(f->SS->workbook(), rec, Company(), Context(rec));
        // A file opened as a plain spreadsheet starts at A1, unless it is a master form after all.
        if (OpenAsSpreadsheet && rec.MasterMarker.isEmpty())
            f->SS->SetSelection(1, 1, 1, 1);
    } catch (const std::exception &) {
        // Every step's failure only means "not a master" or "not personalised".
    }
}

void SetEditMode(frmMDI *, int mode, bool onlyIfChanged)
{
    frmForms *f = ActiveForm();
    if (!f)
        return;
    DocInfo &rec = FormRecord(f);
    // Works on a copy of the globals, which must be stored before the preparation starts, since
    // frmForms_PrepForm reads them afresh.
    forms::ModeState st = State();
    f->SS->SetDoSelChange(false);
    // The menu passes onlyIfChanged as true, so picking the present mode need not prepare the form
    // again; new and opened forms pass false.
    const bool changed = forms::ApplyMode(f->SS->workbook(), rec, mode, onlyIfChanged, st);
    f->SS->SetDoSelChange(true);
    KeepState(st);
    if (changed)
        frmForms_PrepForm(mode);
}

void frmForms_PrepForm(int mode)
{
    CreatingSheet = false;
    frmForms *f = ActiveForm();
    if (!f)
        return;
    Trap("frmForms_PrepForm", [&] {
        DocInfo &rec = FormRecord(f);
        sheet::SS *ss = f->SS;
        frmMDI *w = Workspace();
        const bool master = !rec.MasterMarker.isEmpty();
        // Declared before anything is switched off, so that its destructor also covers an
        // exception in the middle of the preparation.
        PrepGuard guard(f, master);
        forms::ModeState st = State();
        if (!master) {
            ss->SetShowEditBar(true);
            rec.FileToolbar = SheetFileToolbar;
            rec.DrawingToolbar = SheetDrawingToolbar;
            rec.FormatToolbar = SheetFormatToolbar;
            // The browser keeps the workspace disabled while it is open.
            if (w && !MastersBrowserOpen)
                w->setEnabled(true);
            forms::PrepForm(ss->workbook(), rec, mode, st, Context(rec));
            RunPending();
            f->setFocus();
            st.justOpened = false;
            KeepState(st);
            return;
        }
        rec.FileToolbar = MasterFileToolbar;
        rec.DrawingToolbar = MasterDrawingToolbar;
        rec.FormatToolbar = MasterFormatToolbar;
        if (!MastersBrowserOpen) {
            // The lock and the note to the guard belong together. While the browser is open it
            // keeps the workspace disabled, so nothing is locked or released here.
            LockWorkspace(true);
            guard.locked();
        }
        HourglassGuard hourglass;
        PollEnabled = false;
        RunPending();
        PollEnabled = true;
        // Taken after the pending events have run, so it shows the flags as they are now.
        const forms::FormContext ctx = Context(rec);

        ss->SetAppName(w ? w->windowTitle() : QString());
        // Selection events, recalculation and protection are off for the whole pass, so that its
        // changes to the cells neither trigger the handlers nor are refused.
        ss->SetDoSelChange(false);
        ss->SetDoStartRecalc(false);
        ss->ShowActiveCell();
        ss->SetEnableProtection(false);
        ss->SetShowColHeading(false);
        ss->SetShowRowHeading(false);
        ss->SetShowTabs(false);
        ss->SetAllowDesigner(false);
        // The edit bar of a master form shows in customise mode alone; a plain sheet always gets
        // it in the branch above.
        ss->SetShowEditBar(rec.CustomizeMode);
        ss->SetShowEditBarCellRef(false);
        ss->SetAllowFormulas(false);
        ss->SetAllowFillRange(true);
        ss->SetAllowDelete(true);
        ss->SetEnterMovesDown(true);
        ss->SetShowSelections(1);
        ss->SetShowVScrollBar(1);
        ss->SetShowHScrollBar(2);
        ss->SetShowGridLines(false);
        ss->SetPrintNoColor(false);
        ss->SetPrintRightMargin(0.5);
        if (ctx.onSourceDrive || ctx.browserOpen)
            ss->SetViewScale(100);
        // Ends the sheet at the last printed column and row of the record, so the user does not
        // wander beyond the form.
        ss->SetMaxCol(rec.PrintLastCol);
        ss->SetMaxRow(rec.PrintLastRow);
        ss->SetPrintArea(rec.PrintArea);
        RunPending();

        const forms::PrepResult r = forms::PrepForm(ss->workbook(), rec, mode, st, ctx);
        ss->SetEnableProtection(false); // the pass's end state comes on below

        if (!MastersBrowserOpen) {
            // Unlocked before the final selection is set, and the guard is told, so that its
            // destructor does not unlock again.
            LockWorkspace(false);
            guard.unlocked();
        }
        hourglass.release();
        // Going to the first cell and showing it brings the top left corner into view before the
        // form's own start cell is selected.
        ss->SetActiveCell(1, 1);
        ss->ShowActiveCell();
        // The result counts from 0 and the control from 1: row 4 and column 2 select row 5, column
        // 3, which is C5.
        ss->SetSelection(r.selected.row + 1, r.selected.col + 1, r.selected.row + 1, r.selected.col + 1);
        // Read back from the control, because the selection events are still off and the handler
        // has not recorded this cell for the guard.
        st.lastGoodSelection = ss->Selection();
        st.justOpened = false;
        KeepState(st);
        ss->ShowActiveCell();
        // Switched on after the selection is in place, so the handlers first react to what the
        // user does.
        ss->SetEnableProtection(true);
        ss->SetDoSelChange(true);
        ss->SetDoStartRecalc(true);
    });
}

// ---- refreshers ----

void frmForms_UpdateCBOFontAndSize(frmForms *f)
{
    Trap("frmForms_UpdateCBOFontAndSize", [&] {
        frmMDI *w = Workspace();
        if (!w || !f)
            return;
        QString name;
        int twips = 0;
        bool b = false, i = false, u = false, s = false, o = false, sh = false;
        wb::ColorRef color = 0;
        f->SS->GetFont(name, twips, b, i, u, s, color, o, sh);
        const int n = w->cboFont->count();
        for (int k = 0; k < n; ++k) {
            if (w->cboFont->itemText(k) == name) {
                w->cboFont->setCurrentIndex(k);
                // A point has 20 twips: 210 twips give 10.5, shown with a leading blank as the
                // text for sizes from zero up.
                const float points = float(twips) / 20.0f;
                QString t = QString::number(double(points), 'g', 7);
                if (points >= 0)
                    t.prepend(QLatin1Char(' '));
                w->cboSize->setEditText(t);
                return;
            }
        }
        // A font that is not in the list leaves both boxes empty, not showing the values of the
        // cell before.
        w->cboFont->setCurrentIndex(-1);
        w->cboSize->setEditText(QString());
    });
}

void frmForms_UpdateFace(frmForms *)
{
    Trap("frmForms_UpdateFace", [&] {
        frmMDI *w = Workspace();
        // Reads the active form, not the one passed in, so a call for a window in the background
        // still shows the active one's font.
        frmForms *f = ActiveForm();
        if (!w)
            return;
        // All three are raised first, then those that apply are pressed; with no form open they
        // stay raised.
        for (int k = 0; k < 3; ++k)
            ShowUp(w, qPrintable(QStringLiteral("imgFace(%1)").arg(k)));
        if (!f)
            return;
        QString name;
        int twips = 0;
        bool b = false, i = false, u = false, s = false, o = false, sh = false;
        wb::ColorRef color = 0;
        f->SS->GetFont(name, twips, b, i, u, s, color, o, sh);
        if (b)
            PressDown(w, "imgFace(0)");
        if (i)
            PressDown(w, "imgFace(1)");
        if (u)
            PressDown(w, "imgFace(2)");
    });
}

void frmForms_UpdateAlignment(frmForms *f)
{
    Trap("frmForms_UpdateAlignment", [&] {
        frmMDI *w = Workspace();
        if (!w || !f)
            return;
        for (int k = 0; k < 4; ++k)
            ShowUp(w, qPrintable(QStringLiteral("imgAlign(%1)").arg(k)));
        int h = 1, v = 3, orient = 0;
        bool wrap = false;
        f->SS->GetAlignment(h, wrap, v, orient);
        // Alignment codes 2, 3, 4 and 7 belong to buttons 0 to 3, so code 3 presses imgAlign(1).
        // Any other code, such as the starting value 1, gives -1 and leaves all four raised.
        const int index = h == 2 ? 0 : h == 3 ? 1 : h == 4 ? 2 : h == 7 ? 3 : -1;
        if (index >= 0)
            PressDown(w, qPrintable(QStringLiteral("imgAlign(%1)").arg(index)));
    });
}

void frmForms_UpdateZoom(frmForms *f)
{
    Trap("frmForms_UpdateZoom", [&] {
        frmMDI *w = Workspace();
        if (!w || !f)
            return;
        // A scale of 75 looks for the entry 75%. A scale that is not in the list leaves the box as
        // it was.
        const QString want = QString::number(f->SS->ViewScale()) + QLatin1Char('%');
        for (int k = 0; k < w->cboZoom->count(); ++k) {
            if (w->cboZoom->itemText(k) == want) {
                // Setting the index by code sends the same signals as a choice by the user; the
                // flag marks this change as not being one.
                ZoomClickEnabled = false;
                w->cboZoom->setCurrentIndex(k);
                ZoomClickEnabled = true;
                return;
            }
        }
    });
}

void frmForms_UpdateLockStatus(frmForms *f)
{
    Trap("frmForms_UpdateLockStatus", [&] {
        frmMDI *w = Workspace();
        if (!w || !f)
            return;
        // setChecked does not send triggered, so a command bound to that signal is not run by this
        // update.
        if (QAction *a = FormsAction(w, QStringLiteral("FormatEnableProtection")))
            a->setChecked(f->SS->EnableProtection());
    });
}

// ---- the workspace's calls ----

bool FormQueryUnload(QWidget *form)
{
    // A window of another kind, or none at all, has no objection to closing as far as this module
    // goes.
    auto *f = qobject_cast<frmForms *>(form);
    return !f || frmForms_Form_QueryUnload(f);
}

void UnloadForm(QWidget *form)
{
    // Form windows close without the question here, so a caller that wants it asked runs
    // FormQueryUnload first. Other windows get an ordinary close.
    if (auto *f = qobject_cast<frmForms *>(form))
        f->unloadWithoutAsking();
    else if (form)
        form->close();
}

void BindFormWindowCommands(frmMDI *w)
{
    // An action that the workspace does not have is passed over. Calling the whole procedure twice
    // would connect the commands twice, and each click would then run them two times.
    auto on = [&](const char *name, auto fn) {
        if (QAction *a = FormsAction(w, QString::fromLatin1(name)))
            QObject::connect(a, &QAction::triggered, w, fn);
    };
    on("FileNew", [w] { frmForms_FileNew_Click(w); });
    on("FileOpen", [w] { frmForms_FileOpen_Click(w); });
    on("FileSave", [w] { frmForms_FileSave_Click(w); });
    on("FileSaveAs", [w] { frmForms_FileSaveAs_Click(w); });
    on("FileClose", [w] { frmForms_FileClose_Click(w); });
    on("FileExit", [w] { frmForms_FileExit_Click(w); });
    on("EditMode(1)", [w] { SetEditMode(w, 1, true); });
    on("EditMode(2)", [w] { SetEditMode(w, 2, true); });
    // The mode items carry the form's mode; a click never flips the check by itself.
    for (const char *n : {"EditMode(1)", "EditMode(2)"})
        if (QAction *a = FormsAction(w, QString::fromLatin1(n)))
            QObject::connect(a, &QAction::triggered, w, [w] {
                // Connected after the two SetEditMode handlers, and Qt runs handlers in the order
                // of connection, so the marks show the mode that the click has led to.
                if (frmForms *f = ActiveForm()) {
                    FormsAction(w, QStringLiteral("EditMode(1)"))->setChecked(!FormRecord(f).CustomizeMode);
                    FormsAction(w, QStringLiteral("EditMode(2)"))->setChecked(FormRecord(f).CustomizeMode);
                }
            });
    struct B {
        const char *name;
        void (*down)(frmMDI *, int, int, int, int);
        void (*up)(frmMDI *, int, int, int, int);
    };
    const B buttons[] = {{"imgNew", frmForms_imgNew_MouseDown, frmForms_imgNew_MouseUp},
                         {"imgOpen", frmForms_imgOpen_MouseDown, frmForms_imgOpen_MouseUp},
                         {"imgSave", frmForms_imgSave_MouseDown, frmForms_imgSave_MouseUp}};
    for (const B &b : buttons) {
        TwinButton *t = FormsButton(w, QString::fromLatin1(b.name));
        if (!t)
            continue;
        // Copied out of the local table, because the handlers run long after the table and the
        // loop variable are gone.
        auto down = b.down;
        auto up = b.up;
        QObject::connect(t, &TwinButton::upMouseDown, w, [w, down](int bt, int s, int x, int y) { down(w, bt, s, x, y); });
        QObject::connect(t, &TwinButton::upMouseUp, w, [w, up](int bt, int s, int x, int y) { up(w, bt, s, x, y); });
    }
    QObject::connect(w->Timer1, &QTimer::timeout, w, [w] { frmForms_Timer1_Timer(w); });
    // The Format toolbar's refreshers, for the commands that need them after a dialog.
    quorix::forms::RefreshFormatToolbar = [](frmMDI *, QWidget *form) {
        if (auto *f = qobject_cast<frmForms *>(form))
            frmForms_SS_GotFocus(f);
    };
    // Activation of a form window: its naming and the swatches.
    QObject::connect(w->mdiArea(), &QMdiArea::subWindowActivated, w, [](QMdiSubWindow *sw) {
        // Qt reports a null window when no child is active any more. Repeated activations do no
        // harm, since a window is named just once.
        if (sw)
            if (auto *f = qobject_cast<frmForms *>(sw->widget()))
                frmForms_Form_Activate(f);
    });
}
