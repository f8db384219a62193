// The forms menu bar's and toolbar strip's events, each passed to its command.

#include "controls/sheet/SS.h"
#include "forms/FormsBars.h"
#include "forms/TwinButton.h"
#include "forms/cmd/modFormsCmd.h"
#include "forms/dialogs/frmOptions.h"
#include "forms/rules/CommandRules.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"
#include "workspace/modMDI.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace quorix::forms {

using sheet::SS;

namespace {

// Looks the menu item up by name once, at binding time; a name that FormsAction does not find
// binds nothing and gives no message. w is the context object of the connection, so the connection
// ends with the workspace, and the action's checked flag is dropped on the way to run.
void onItem(frmMDI *w, const char *name, const std::function<void(frmMDI *)> &run)
{
    if (QAction *a = FormsAction(w, QString::fromLatin1(name)))
        QObject::connect(a, &QAction::triggered, w, [w, run] { run(w); });
}

// The same for a push button of the toolbars. The cast to QPushButton also filters: a widget of
// that name but of another class is left unbound, just like a missing one.
void onButton(frmMDI *w, const char *name, const std::function<void(frmMDI *)> &run)
{
    if (auto *b = qobject_cast<QPushButton *>(FormsWidget(w, QString::fromLatin1(name))))
        QObject::connect(b, &QPushButton::clicked, w, [w, run] { run(w); });
}

// A picture button of the File toolbar: pressed look from press to release, the command once
// on the release, then the focus to the form window and the mark.
void onImage(frmMDI *w, const char *name, FormCommand command, const std::function<void(frmMDI *)> &run)
{
    // Both handlers below capture `name` as a bare pointer and read it again at each event, so
    // callers must pass a string literal or other text that outlives the button.
    TwinButton *b = FormsButton(w, QString::fromLatin1(name));
    if (!b)
        return;
    const QString down = QStringLiteral("frmForms_%1_MouseDown").arg(QLatin1String(name)).toLatin1();
    QObject::connect(b, &TwinButton::upMouseDown, w, [w, b, name](int, int, int, int) {
        Trap(qPrintable(QStringLiteral("frmForms_%1_MouseDown").arg(QLatin1String(name))), [&] {
            // Hiding the up half is all it takes for the pressed look, as looksPressed() asks for
            // the up half hidden and the pressed half shown. With no active form the button stays
            // up, since the release would return before it could show the up half again.
            if (ActiveFormOf(w))
                b->up()->setVisible(false);
        });
    });
    QObject::connect(b, &TwinButton::upMouseUp, w, [w, b, name, command, run](int, int, int, int) {
        Trap(qPrintable(QStringLiteral("frmForms_%1_MouseUp").arg(QLatin1String(name))), [&] {
            const ActiveForm f = ActiveFormOf(w);
            if (!f)
                return;
            // The up half comes back before the command runs, so the button does not stay pressed
            // for as long as the command takes.
            b->up()->setVisible(true);
            bool changed = false;
            {
                QMetaObject::Connection c = QObject::connect(f.ss, &SS::Changed, f.ss, [&changed] { changed = true; });
                run(w);
                QObject::disconnect(c);
            }
            // The command may have changed which window is active, so the form is looked up again
            // for the focus. The mark below still goes to f, the form that was active when the
            // command started.
            const ActiveForm after = ActiveFormOf(w);
            if (after.ss)
                after.ss->SetFocus();
            // The C_ commands mostly leave marking to their callers, and for the File toolbar this
            // is the place. MarksDocument decides from the command, from whether the form is a
            // master, and from whether SS::Changed came during the run; without a record there is
            // nothing to mark.
            if (DocInfo *r = f.record(); r && MarksDocument(command, f.master(), changed))
                r->Modified = true;
        });
    });
}

// The number-format pictures: pressed look on the press, the format on the release.
void onFormatImage(frmMDI *w, const char *name, int which)
{
    TwinButton *b = FormsButton(w, QString::fromLatin1(name));
    if (!b)
        return;
    QObject::connect(b, &TwinButton::upMouseDown, w, [w, b, name](int, int, int, int) {
        Trap(qPrintable(QStringLiteral("frmForms_%1_MouseDown").arg(QLatin1String(name))), [&] {
            if (ActiveFormOf(w))
                b->up()->setVisible(false);
        });
    });
    // Nothing here shows the up half again, unlike in onImage: NumberFormatButton does that
    // itself, finding the button by its own table of names, and also sets focus and mark. The
    // index `which` must therefore stand for the same picture in that table as `name` does here.
    QObject::connect(b, &TwinButton::upMouseUp, w, [w, which](int, int, int, int) { NumberFormatButton(w, which); });
}

// Clicks on a swatch label, focus and keys of the size box.
class BarFilter : public QObject
{
public:
    // The filter is a child of the workspace and is deleted with it. m_alive holds the same object
    // as a plain QObject, so that the cast in eventFilter is a real run-time check; m_w is used
    // only after that check has passed.
    BarFilter(frmMDI *w) : QObject(w), m_w(w), m_alive(w) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The workspace being destroyed still sends its children events: by then it is no
        // frmMDI any more, and the cast says so.
        if (!qobject_cast<frmMDI *>(m_alive.data()))
            return false;
        const QString name = o->objectName();
        // The swatches are labels, which have no clicked signal, so the release of the mouse
        // stands for the click. They are told apart by object name, and returning true below keeps
        // the release from the label itself.
        if (e->type() == QEvent::MouseButtonRelease && (name == u"lblFillColor" || name == u"lblTextColor")) {
            if (name == u"lblFillColor")
                frmForms_lblFillColor_Click(m_w);
            else
                frmForms_lblTextColor_Click(m_w);
            return true;
        }
        if (o == m_w->cboSize) {
            // The size box saves its text on getting the focus, and applies or refuses the entry
            // on losing it. GotFocus has to run first, because a refused entry is put back from
            // what it saved.
            if (e->type() == QEvent::FocusIn) {
                frmForms_cboSize_GotFocus(m_w);
            } else if (e->type() == QEvent::FocusOut) {
                // its own drop-down takes the focus for a moment: that is no leaving
                if (static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason)
                    frmForms_cboSize_Click(m_w);
            } else if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent *>(e)->key();
                // Both the main Enter key and the one on the keypad apply the entry. Without an
                // active form there is no sheet to format or to focus, so the focus just leaves
                // the box for Picture1.
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    Trap("frmForms_cboSize_KeyPress", [&] {
                        if (!ActiveFormOf(m_w)) {
                            if (m_w->Picture1)
                                m_w->Picture1->setFocus();
                        } else {
                            frmForms_cboSize_Click(m_w);
                        }
                    });
                }
            }
        }
        // Returning false lets the size box handle its focus and key events as usual; the handlers
        // above run in addition to that, not instead of it.
        return false;
    }

private:
    frmMDI *m_w;
    QPointer<QObject> m_alive;
};

// The Window menu lists the form windows after its own items.
void fillWindowMenu(frmMDI *w)
{
    // Runs at each opening of the menu, so the list is rebuilt from the windows open at that
    // moment and needs no upkeep when windows open, close or change their titles.
    QMenu *menu = FormsMenu(w, QStringLiteral("WindowMenu"));
    if (!menu)
        return;
    // Only entries carrying the windowListEntry property are taken out, so the menu's own items
    // stay. actions() returns its own list, which makes removal inside the loop possible; each
    // entry leaves the menu at once and is deleted later from the event loop.
    for (QAction *a : menu->actions())
        if (a->property("windowListEntry").toBool())
            menu->removeAction(a), a->deleteLater();
    const QList<QMdiSubWindow *> windows = w->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    QAction *sep = menu->addSeparator();
    // The separator gets the same property as the windows, or each opening of the menu would leave
    // one more separator behind.
    sep->setProperty("windowListEntry", true);
    int n = 0;
    for (QMdiSubWindow *sw : windows) {
        ++n;
        QString title = sw->windowTitle();
        // An ampersand in a title would be taken as a shortcut mark, so it is doubled. A first
        // window titled "P&L" becomes "&1 P&&L", which shows as "1 P&L" with 1 as the shortcut.
        title.replace(u'&', QStringLiteral("&&"));
        // Only the first nine windows get a digit shortcut; from the tenth on the title stands
        // alone. The title is filled in last, so a percent sign in it is not taken as a
        // placeholder.
        QAction *a = menu->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title) : title);
        a->setProperty("windowListEntry", true);
        a->setCheckable(true);
        a->setChecked(sw == w->mdiArea()->currentSubWindow());
        // The window can be gone by the time its entry is triggered; the QPointer is null then and
        // the click does nothing.
        QPointer<QMdiSubWindow> target(sw);
        QObject::connect(a, &QAction::triggered, w, [w, target] {
            if (target)
                w->mdiArea()->setActiveSubWindow(target);
        });
    }
}

} // namespace

void BindFormSheet(frmMDI *w, QWidget *form, SS *ss)
{
    // subWindowActivated brings the same sheet here again and again. The property makes the
    // binding happen once per sheet; without it, each activation would add another set of
    // connections and one mouse release would be handled several times.
    if (!w || !ss || ss->property("formsCommandsBound").toBool())
        return;
    ss->setProperty("formsCommandsBound", true);
    // The sheet is sender and context of the connections, so they end with it. The workspace and
    // the form window are held as QPointers because either may go before the sheet does.
    QPointer<frmMDI> ws(w);
    QPointer<QWidget> fm(form);
    QObject::connect(ss, &SS::MouseUp, ss, [ws, fm](int button, int shift, int x, int y) {
        if (ws && fm)
            frmForms_SS_MouseUp(ws, fm, button, shift, x, y);
    });
    QObject::connect(ss, &SS::Click, ss, [](int, int) {
        if (HelpShown)
            DoHelp(HelpCode::Close);
    });
    // A drawn object changes the workbook outside any command: it marks the document.
    QObject::connect(ss, &SS::ModeChanged, ss, [ss, ws](int mode) {
        // Entering a drawing mode stores the number of objects, and the return to normal mode
        // compares. With 2 objects before and 3 after, the document is marked; a drawing given up
        // leaves 2 and 2, and nothing is marked.
        const int count = int(ss->currentSheet().objects.size());
        if (mode != sheet::kModeNormal) {
            ss->setProperty("objectsBeforeDrawing", count);
            return;
        }
        const QVariant before = ss->property("objectsBeforeDrawing");
        // An invalid QVariant removes the property. A later change to normal mode that no drawing
        // came before then finds no count, and isValid() below stops the comparison.
        ss->setProperty("objectsBeforeDrawing", QVariant());
        const ActiveForm f = ActiveFormOf(ws);
        if (before.isValid() && before.toInt() != count && f.ss == ss)
            if (DocInfo *r = f.record(); r && MarksDocument(FormCommand::ObjectDrawn, f.master(), true))
                r->Modified = true;
    });
}

void BindFormsCommands(frmMDI *w)
{
    // Binding twice would run each command twice per click, so the workspace is flagged as well.
    // Menus and toolbars must exist before this call, because the names are looked up here only
    // and missing ones are skipped.
    if (!w || w->property("formsCommandsBound").toBool())
        return;
    w->setProperty("formsCommandsBound", true);

    // File
    onItem(w, "FilePrintArea", frmForms_FilePrintArea_Click);
    onItem(w, "FilePrintTitles", frmForms_FilePrintTitles_Click);
    onItem(w, "FilePrintPreview", frmForms_FilePrintPreview_Click);
    onItem(w, "FilePrint", frmForms_FilePrint_Click);
    onItem(w, "FilePageSetup", frmForms_FilePageSetup_Click);
    onItem(w, "FilePrintSetup", frmForms_FilePrintSetup_Click);
    // Edit
    if (QMenu *edit = FormsMenu(w, QStringLiteral("EditMenu")))
        QObject::connect(edit, &QMenu::aboutToShow, w, [] { /* the Edit menu's opening runs nothing */ });
    onItem(w, "EditCut", frmForms_EditCut_Click);
    onItem(w, "EditCopy", frmForms_EditCopy_Click);
    onItem(w, "EditPaste", frmForms_EditPaste_Click);
    onItem(w, "InsertClear", frmForms_InsertClear_Click);
    onItem(w, "EditInsert", frmForms_EditInsert_Click);
    onItem(w, "Delete", frmForms_Delete_Click);
    onItem(w, "EditInsSheet", frmForms_EditInsSheet_Click);
    onItem(w, "EditDelSheet", frmForms_EditDelSheet_Click);
    onItem(w, "EditCopyRight", frmForms_EditCopyRight_Click);
    onItem(w, "EditCopyDown", frmForms_EditCopyDown_Click);
    onItem(w, "EditFind", frmForms_EditFind_Click);
    onItem(w, "EditGoto", frmForms_EditGoto_Click);
    onItem(w, "EditRecalc", frmForms_EditRecalc_Click);
    onItem(w, "EditCalculation", frmForms_EditCalculation_Click);
    onItem(w, "DefineName", frmForms_DefineName_Click);
    onItem(w, "Sort", frmForms_Sort_Click);
    // Format
    if (QMenu *format = FormsMenu(w, QStringLiteral("FormatMenu")))
        QObject::connect(format, &QMenu::aboutToShow, w, [w] { frmForms_FormatMenu_Click(w); });
    // The number selects the dialog in FormatSheetProc: 1 font, 2 border, 3 pattern.
    onItem(w, "FormatSheetFont", [](frmMDI *m) { FormatSheetProc(m, 1); });
    onItem(w, "FormatSheetBorder", [](frmMDI *m) { FormatSheetProc(m, 2); });
    onItem(w, "FormatSheetPattern", [](frmMDI *m) { FormatSheetProc(m, 3); });
    onItem(w, "FormatAlignment", frmForms_FormatAlignment_Click);
    onItem(w, "FormatFont", frmForms_FormatFont_Click);
    onItem(w, "FormatBorder", frmForms_FormatBorder_Click);
    onItem(w, "FormatPattern", frmForms_FormatPattern_Click);
    onItem(w, "FormatCustomNumber", frmForms_FormatCustomNumber_Click);
    onItem(w, "FormatColumnWidth", frmForms_FormatColumnWidth_Click);
    // Kind 1 patterns a column and kind 2, further down, a row; both run through the same
    // procedure.
    onItem(w, "FormatColumnPattern", [](frmMDI *m) { FormatRowColPatternProc(m, 1); });
    onItem(w, "FormatRowHeight", frmForms_FormatRowHeight_Click);
    onItem(w, "FormatRowPattern", [](frmMDI *m) { FormatRowColPatternProc(m, 2); });
    onItem(w, "FormatColorPalette", frmForms_FormatColorPalette_Click);
    onItem(w, "FormatEnableProtection", frmForms_FormatEnableProtection_Click);
    onItem(w, "FormatCellProtection", frmForms_FormatCellProtection_Click);
    // Object
    onItem(w, "mnuObject_Pattern", frmForms_mnuObject_Pattern_Click);
    onItem(w, "mnuObject_LineStyle", frmForms_mnuObject_LineStyle_Click);
    onItem(w, "mnuObject_Name", frmForms_mnuObject_Name_Click);
    onItem(w, "mnuObject_Options", frmForms_mnuObject_Options_Click);
    onItem(w, "mnuObject_BringToFront", frmForms_mnuObject_BringToFront_Click);
    onItem(w, "mnuObject_SendToBack", frmForms_mnuObject_SendToBack_Click);
    // View
    for (int which = 0; which < 3; ++which) {
        // The position in this list is the toolbar number, and ToggleToolbar picks its procedure
        // name, menu item and record field by the same number, so the order must agree in both
        // places.
        const char *names[3] = {"ViewFOT", "ViewOBT", "ViewFMT"};
        if (QAction *a = FormsAction(w, QString::fromLatin1(names[which])))
            QObject::connect(a, &QAction::triggered, w, [w, a, which](bool checked) {
                // a checkable item has flipped its check mark already
                ToggleToolbar(w, which, a->isCheckable() ? std::optional<bool>(checked) : std::nullopt);
            });
    }
    onItem(w, "ViewAllow", frmForms_ViewAllow_Click);
    onItem(w, "ViewShow", frmForms_ViewShow_Click);
    // Window
    onItem(w, "WindowCascade", [](frmMDI *m) { Arrange(m, 0); });
    onItem(w, "WindowTileHorizontal", [](frmMDI *m) { Arrange(m, 1); });
    onItem(w, "WindowTileVertical", [](frmMDI *m) { Arrange(m, 2); });
    onItem(w, "WindowArrangeIcons", [](frmMDI *m) { Arrange(m, 3); });
    if (QMenu *window = FormsMenu(w, QStringLiteral("WindowMenu")))
        QObject::connect(window, &QMenu::aboutToShow, w, [w] { fillWindowMenu(w); });

    // File toolbar
    onImage(w, "imgPrint", FormCommand::ToolPrint, C_FilePrint);
    // The toolbar calls the C_ bodies directly rather than the menu handlers, because onImage does
    // the trapping, watching and marking that the handlers do for the menus.
    onImage(w, "imgCut", FormCommand::ToolCut, C_EditCut);
    onImage(w, "imgCopy", FormCommand::ToolCopy, C_EditCopy);
    onImage(w, "imgPaste", FormCommand::ToolPaste, C_EditPaste);
    onImage(w, "imgClear", FormCommand::ToolClear, C_EditClear);
    onImage(w, "imgSortDescending", FormCommand::ToolSort, [](frmMDI *m) { C_Sort(m, false); });
    onImage(w, "imgSortAscending", FormCommand::ToolSort, [](frmMDI *m) { C_Sort(m, true); });
    onImage(w, "imgAutoSum", FormCommand::ToolAutoSum, C_AutoSum);
    if (w->cboZoom)
        QObject::connect(w->cboZoom, &QComboBox::activated, w, [w](int) { frmForms_cboZoom_Click(w); });
    // Drawing toolbar
    onButton(w, "btnLine", [](frmMDI *m) { SetDrawingMode(m, sheet::kModeLine); });
    onButton(w, "btnRect", [](frmMDI *m) { SetDrawingMode(m, sheet::kModeRectangle); });
    onButton(w, "btnOval", [](frmMDI *m) { SetDrawingMode(m, sheet::kModeOval); });
    onButton(w, "btnArc", [](frmMDI *m) { SetDrawingMode(m, sheet::kModeArc); });
    onButton(w, "btnPoly", [](frmMDI *m) { SetDrawingMode(m, sheet::kModePolygon); });
    // Format toolbar
    auto *filter = new BarFilter(w);
    if (w->cboFont)
        QObject::connect(w->cboFont, &QComboBox::activated, w, [w](int) { frmForms_cboFont_Click(w); });
    if (w->cboSize) {
        // activated comes only from a choice by the user, not when code sets the box, so
        // refreshing the toolbar from the sheet does not format the sheet in turn. The same holds
        // for the font and zoom boxes.
        QObject::connect(w->cboSize, &QComboBox::activated, w, [w](int) { frmForms_cboSize_Click(w); });
        w->cboSize->installEventFilter(filter);
    }
    for (int i = 0; i < 3; ++i)
        if (TwinButton *b = FormsButton(w, QStringLiteral("imgFace(%1)").arg(i))) {
            // Which signal comes depends on the half on top: a click on the raised button switches
            // the attribute on, a click on the pressed one switches it off.
            QObject::connect(b, &TwinButton::upClicked, w, [w, i] { frmForms_imgFace_Click(w, i); });
            QObject::connect(b, &TwinButton::downClicked, w, [w, i] { frmForms_imgFaceDown_Click(w, i); });
        }
    for (int i = 0; i < 4; ++i)
        if (TwinButton *b = FormsButton(w, QStringLiteral("imgAlign(%1)").arg(i))) {
            QObject::connect(b, &TwinButton::upClicked, w, [w, i] { frmForms_imgAlign_Click(w, i); });
            QObject::connect(b, &TwinButton::downClicked, w, [w, i] { frmForms_imgAlignDown_Click(w, i); });
        }
    onFormatImage(w, "imgFormatCurrency", 0);
    onFormatImage(w, "imgFormatPercent", 1);
    onFormatImage(w, "imgFormatComma", 2);
    onFormatImage(w, "imgFormatFraction", 3);
    onButton(w, "SSCommand1", frmForms_SSCommand1_Click);
    onButton(w, "SSCommand2", frmForms_SSCommand2_Click);
    onButton(w, "btnBorder", frmForms_btnBorder_Click);
    onButton(w, "btnFillColor", frmForms_btnFillColor_Click);
    onButton(w, "btnTextColor", frmForms_btnTextColor_Click);
    for (const char *name : {"lblFillColor", "lblTextColor"})
        if (QWidget *swatch = FormsWidget(w, QString::fromLatin1(name)))
            swatch->installEventFilter(filter);

    // Each form window's sheet, as it becomes the current one; the option dialogs follow it.
    QObject::connect(w->mdiArea(), &QMdiArea::subWindowActivated, w, [w](QMdiSubWindow *sw) {
        // The signal also comes with a null pointer, when no window is active any more.
        if (!sw)
            return;
        QWidget *doc = sw->widget();
        SS *ss = SheetOfForm(doc);
        if (!ss)
            return;
        // The sheet is bound before anything reads it, then the option dialogs and the swatches
        // are brought to the new active form. Windows without a sheet have returned above and
        // change none of this.
        BindFormSheet(w, doc, ss);
        ReloadOptionDialogs();
        UpdateColorSwatches(w);
    });
}

} // namespace quorix::forms
