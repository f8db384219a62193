/*
 * Keeps the forms menus and the toolbar strip matching the current document window, one timer tick
 * at a time. frmForms_Timer1_Timer reads that window's DocInfo, sends lists of control names
 * through CheckVisibleEnabled, then lets ArrangeFormToolbars stack the panels. The global
 * NoSheetStateSet remembers which state, form or no form, was last written, so the lists for
 * entering either state go out once per change. Writes through CheckVisibleEnabled raise one
 * shared flag, which the tick clears at its end, after handing focus back to the form.
 */
#include "forms/FormsPoller.h"

#include "forms/FormsBars.h"
#include "forms/TwinButton.h"
#include "platform/Twips.h"
#include "shared/Globals.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"

#include <QAction>
#include <QComboBox>
#include <QWidget>

#include <cmath>

namespace {

// Stays set from the first write until a reset call, so the answer of one CheckVisibleEnabled call
// also covers the calls before it.
bool g_visibilityChanged = false;

// Dynamic property on a QAction with the enabled state last written by CheckVisibleEnabled;
// ControlEnabled reads it while the action is hidden.
const char *const kWantEnabled = "quorixEnabled";

// Each half of a twin button has its own name and visibility, so the pressed one must be listed as
// well: imgSave gives imgSaveDown.
QStringList Twins(const QStringList &ups)
{
    QStringList out;
    for (const QString &u : ups)
        out << u + QStringLiteral("Down");
    return out;
}

const QStringList kFileButtons = {QStringLiteral("imgSave"), QStringLiteral("imgPrint"), QStringLiteral("imgCut"),
                                  QStringLiteral("imgCopy"), QStringLiteral("imgPaste"), QStringLiteral("imgClear"),
                                  QStringLiteral("imgSortDescending"), QStringLiteral("imgSortAscending"),
                                  QStringLiteral("imgAutoSum")};
const QStringList kFormMenus = {QStringLiteral("EditMenu"), QStringLiteral("FormatMenu"), QStringLiteral("mnuObject"),
                                QStringLiteral("ViewMenu"), QStringLiteral("WindowMenu")};

// A name that FormsControl cannot find arrives as null and is passed over.
void Write(frmMDI *w, const QStringList &names, bool visible, bool wanted)
{
    for (const QString &n : names)
        CheckVisibleEnabled(FormsControl(w, n), visible, wanted);
}

// Exact halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
// The sums passed here are whole, so they come through unchanged.
int Half16(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

QStringList NoFormShown()
{
    return {QStringLiteral("imgFace(0)"), QStringLiteral("imgFace(1)"), QStringLiteral("imgFace(2)"),
            QStringLiteral("imgAlign(0)"), QStringLiteral("imgAlign(1)"), QStringLiteral("imgAlign(2)"),
            QStringLiteral("imgAlign(3)")};
}

QStringList NoFormHidden()
{
    return kFileButtons + QStringList{QStringLiteral("cboZoom")} + Twins(kFileButtons) + kFormMenus;
}

// Must hold the same names as NoFormHidden, in whatever order: a name missing here could stay
// hidden once a form opens.
QStringList FirstFormShown()
{
    return kFormMenus + kFileButtons + QStringList{QStringLiteral("cboZoom")} + Twins(kFileButtons);
}

// Some names, such as mnuObject and imgCut, are in FirstFormShown too. When a master form opens
// first, they are shown and then hidden in the same tick, so this list has to be written after
// that one.
QStringList PlainOnly()
{
    return {QStringLiteral("sep1"), QStringLiteral("FilePrintArea"), QStringLiteral("FilePrintTitles"),
            QStringLiteral("EditCut"), QStringLiteral("sep5"), QStringLiteral("EditInsert"), QStringLiteral("Delete"),
            QStringLiteral("EditInsSheet"), QStringLiteral("EditDelSheet"), QStringLiteral("sep6"),
            QStringLiteral("EditCopyRight"), QStringLiteral("EditCopyDown"), QStringLiteral("sep7"),
            QStringLiteral("EditFind"), QStringLiteral("EditGoto"), QStringLiteral("sep8"), QStringLiteral("EditRecalc"),
            QStringLiteral("EditCalculation"), QStringLiteral("DefineName"), QStringLiteral("sep9"), QStringLiteral("Sort"),
            QStringLiteral("sepFormat3"), QStringLiteral("FormatEnableProtection"), QStringLiteral("FormatCellProtection"),
            QStringLiteral("mnuObject"), QStringLiteral("imgCut"), QStringLiteral("imgCutDown"),
            QStringLiteral("imgSortDescending"), QStringLiteral("imgSortDescendingDown"), QStringLiteral("imgSortAscending"),
            QStringLiteral("imgSortAscendingDown"), QStringLiteral("imgAutoSum"), QStringLiteral("imgAutoSumDown"),
            QStringLiteral("ViewSep"), QStringLiteral("ViewAllow"), QStringLiteral("ViewShow"), QStringLiteral("ViewOBT")};
}

bool ControlVisible(const QObject *control)
{
    if (auto *a = qobject_cast<const QAction *>(control))
        return a->isVisible();
    if (auto *h = qobject_cast<const TwinHalf *>(control))
        return h->isVisible();
    // isHidden tells whether the widget itself was hidden. isVisible would also be false under a
    // hidden parent, and the poller would then write and report a change on every tick.
    if (auto *wd = qobject_cast<const QWidget *>(control))
        return !wd->isHidden();
    return false;
}

bool ControlEnabled(const QObject *control)
{
    if (auto *a = qobject_cast<const QAction *>(control)) {
        // A hidden action reports itself disabled; what was set is kept beside it.
        const QVariant set = a->property(kWantEnabled);
        // A hidden action without the property counts as enabled, so asking for true writes
        // nothing and asking for false does.
        if (!a->isVisible())
            return set.isValid() ? set.toBool() : true;
        return a->isEnabled();
    }
    if (auto *h = qobject_cast<const TwinHalf *>(control))
        return h->isEnabled();
    if (auto *wd = qobject_cast<const QWidget *>(control))
        return wd->isEnabled();
    return false;
}

bool CheckVisibleEnabled(QObject *control, bool visible, bool wanted, bool reset)
{
    if (reset) {
        g_visibilityChanged = false;
        return false;
    }
    // An earlier change is still reported; a null control adds none.
    if (!control)
        return g_visibilityChanged;
    const bool actual = visible ? ControlVisible(control) : ControlEnabled(control);
    if (actual != wanted) {
        if (auto *a = qobject_cast<QAction *>(control)) {
            if (visible) {
                a->setVisible(wanted);
            } else {
                // Stored before setEnabled, so slots run by the action's changed signal already
                // read the new value.
                a->setProperty(kWantEnabled, wanted);
                a->setEnabled(wanted);
            }
        } else if (auto *h = qobject_cast<TwinHalf *>(control)) {
            visible ? h->setVisible(wanted) : h->setEnabled(wanted);
        } else if (auto *wd = qobject_cast<QWidget *>(control)) {
            visible ? wd->setVisible(wanted) : wd->setEnabled(wanted);
        }
        g_visibilityChanged = true;
    }
    return g_visibilityChanged;
}

QWidget *ActiveFormWindow(const frmMDI *w)
{
    return w ? w->currentDocument() : nullptr;
}

void frmForms_Timer1_Timer(frmMDI *w)
{
    // While one of these holds, NoSheetStateSet is left alone too, so the first tick afterwards
    // still notices a form that came or went meanwhile.
    if (!w || AppMode == 1 || !w->isEnabled() || !PollEnabled || MastersBrowserOpen)
        return;
    QWidget *form = ActiveFormWindow(w);
    if (!form && !NoSheetStateSet) {
        NoSheetStateSet = true;
        Write(w, NoFormShown(), true, true);
        Write(w, NoFormHidden(), true, false);
    }
    if (form && NoSheetStateSet) {
        NoSheetStateSet = false;
        Write(w, FirstFormShown(), true, true);
    }
    if (form) {
        const int slot = DocSlotOf(form);
        // A window without a valid slot is judged by a default DocInfo, here and in
        // ArrangeFormToolbars.
        const DocInfo rec = DocTable::valid(slot) ? Docs[slot] : DocInfo();
        const bool plain = rec.MasterMarker.isEmpty();
        QAction *enter = FormsAction(w, QStringLiteral("EditMode(1)"));
        QAction *custom = FormsAction(w, QStringLiteral("EditMode(2)"));
        CheckVisibleEnabled(enter, false, !plain);
        CheckVisibleEnabled(custom, false, !plain);
        // The two items mirror one flag: with CustomizeMode false, EditMode(1) is checked and
        // EditMode(2) is not. These corrections do not raise the shared flag.
        if (enter && enter->isChecked() != !rec.CustomizeMode)
            enter->setChecked(!rec.CustomizeMode);
        if (custom && custom->isChecked() != rec.CustomizeMode)
            custom->setChecked(rec.CustomizeMode);
        Write(w, PlainOnly(), true, plain);
    }
    // The call returns the shared flag, so this also covers the writes made above.
    bool changed = CheckVisibleEnabled(w->Picture1, true, true);
    if (form && !w->Picture1->isHidden())
        w->cboZoom->setVisible(true);
    ArrangeFormToolbars(w, changed);
    // Focus moves only after a change; doing it on every tick would keep pulling the user out of
    // boxes such as cboZoom.
    if (changed) {
        if (form)
            form->setFocus();
        CheckVisibleEnabled(nullptr, true, true, true);
    }
}

void ArrangeFormToolbars(frmMDI *w, bool &changed)
{
    QWidget *form = ActiveFormWindow(w);
    int top = 0;
    const int width = Twips::FromPixelsX(w->width());
    if (form) {
        const int slot = DocSlotOf(form);
        const DocInfo rec = DocTable::valid(slot) ? Docs[slot] : DocInfo();
        struct P {
            QAction *item;
            bool flag;
            QWidget *panel;
            bool first;
        };
        // The order of the rows is the stacking order from the top: File, Drawing, Format.
        const P panels[] = {{w->ViewFOT, rec.FileToolbar, w->Panel3D1, true},
                            {w->ViewOBT, rec.DrawingToolbar, w->Panel3D5, false},
                            {w->ViewFMT, rec.FormatToolbar, w->Panel3D3, false}};
        for (const P &p : panels) {
            if (p.item->isChecked() != p.flag)
                changed = true;
            p.item->setChecked(p.flag);
            // While the no-form state is still recorded, only the File panel may show.
            const bool show = p.item->isChecked() && (p.first || !NoSheetStateSet);
            if (show) {
                p.panel->setVisible(true);
                SetWidthTwips(p.panel, width);
                SetTopTwips(p.panel, top);
                // Panel3D3 keeps its own left position. SetTopTwips must come first, because move
                // reuses the y it has set.
                if (p.panel == w->Panel3D1 || p.panel == w->Panel3D5) {
                    p.panel->setProperty("twipsLeft", 0);
                    p.panel->move(0, p.panel->y());
                }
                // Leaves five twips between panels: with heights of 400, the second panel starts
                // at 405 and the third at 810.
                top = Half16(TwipsOf(p.panel, "height") + top + 5);
            } else {
                p.panel->setVisible(false);
            }
        }
    } else {
        if (w->Panel3D1->isHidden())
            changed = true;
        w->Panel3D1->setVisible(true);
        SetWidthTwips(w->Panel3D1, width);
        SetTopTwips(w->Panel3D1, 0);
        w->Panel3D1->setProperty("twipsLeft", 0);
        w->Panel3D1->move(0, w->Panel3D1->y());
        w->Panel3D5->setVisible(false);
        w->Panel3D3->setVisible(false);
        top = Half16(TwipsOf(w->Panel3D1, "height") + 5);
    }
    // The strip ends 50 twips below the running top, so two panels of 400 twips give 860. The top
    // stays 0 when a form has all three panels switched off, and the strip then collapses.
    if (top != 0) {
        if (TwipsOf(w->Picture1, "height") != top + 50)
            SetHeightTwips(w->Picture1, top + 50);
    } else {
        SetHeightTwips(w->Picture1, 0);
        for (QWidget *p : {w->Panel3D1, w->Panel3D5, w->Panel3D3})
            p->setVisible(false);
    }
}
