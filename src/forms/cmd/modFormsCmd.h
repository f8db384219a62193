#pragma once

// The forms mode's commands: the File, Edit, Format, Object, View and Window menus, the three
// toolbars, the border and colour popups, Find and the option dialogs, and the cell
// information box. Each acts on the workspace's active form window (its current child that
// holds a sheet control "SS"), on that sheet and on the window's record in Docs.
//
// Marking: a command marks its document changed where its rule says so (also after Cancel),
// and whenever the workbook reported a change during the command, so that closing never loses
// a change without asking (see forms/rules/CommandRules.h).
//
// BindFormsCommands connects every item and control of the forms menu bar and toolbar strip
// (found by name, forms/FormsBars.h) to its command, and each form window's sheet to its
// events, once for the life of the workspace.

#include <QString>

#include <functional>
#include <optional>

class QWidget;
class frmMDI;
struct DocInfo;
namespace sheet {
class SS;
}

namespace quorix::forms {

// The active form window of the workspace; all null when none is active.
struct ActiveForm {
    QWidget *form = nullptr;
    sheet::SS *ss = nullptr;
    int slot = 0;
    DocInfo *record() const;
    bool master() const;
    explicit operator bool() const { return ss != nullptr; }
};
ActiveForm ActiveFormOf(const frmMDI *w);
// The sheet control of a form window ("SS"), or null for any other window.
sheet::SS *SheetOfForm(QWidget *form);
// Whether any form window is open in the workspace.
bool FormsOpen(const frmMDI *w);

void BindFormsCommands(frmMDI *w);
// Connects a form window's sheet to the commands that its events run (cell information on a
// release of a button other than the left one, help closing on a click, the mark of a drawn
// object). Done by BindFormsCommands for every form window that becomes current; calling it
// again for the same sheet does nothing. The form window itself runs the refreshers when its
// sheet gets the focus.
void BindFormSheet(frmMDI *w, QWidget *form, sheet::SS *ss);

// The five refreshers of the Format toolbar, run after the font dialog; when unset, the sheet's
// focus signal runs them, as the form window binds them to it.
inline std::function<void(frmMDI *, QWidget *form)> RefreshFormatToolbar;

// ---- File and Edit ------------------------------------------------------------------------
void C_EditCut(frmMDI *w);
void C_EditCopy(frmMDI *w);
void C_EditPaste(frmMDI *w);
void C_EditClear(frmMDI *w);
void C_FilePrint(frmMDI *w);
void C_Sort(frmMDI *w, bool ascending);
void C_AutoSum(frmMDI *w);
void StepNumberFormatDecimals(frmMDI *w, bool more);

void frmForms_EditCut_Click(frmMDI *w);
void frmForms_EditCopy_Click(frmMDI *w);
void frmForms_EditPaste_Click(frmMDI *w);
void frmForms_InsertClear_Click(frmMDI *w);
void frmForms_EditInsert_Click(frmMDI *w);
void frmForms_Delete_Click(frmMDI *w);
void frmForms_EditInsSheet_Click(frmMDI *w);
void frmForms_EditDelSheet_Click(frmMDI *w);
void frmForms_EditCopyRight_Click(frmMDI *w);
void frmForms_EditCopyDown_Click(frmMDI *w);
void frmForms_EditGoto_Click(frmMDI *w);
void frmForms_EditRecalc_Click(frmMDI *w);
void frmForms_EditCalculation_Click(frmMDI *w);
void frmForms_DefineName_Click(frmMDI *w);
void frmForms_Sort_Click(frmMDI *w);
void frmForms_FilePrintArea_Click(frmMDI *w);
void frmForms_FilePrintTitles_Click(frmMDI *w);
void frmForms_FilePrintPreview_Click(frmMDI *w);
void frmForms_FilePrint_Click(frmMDI *w);
void frmForms_FilePageSetup_Click(frmMDI *w);
void frmForms_FilePrintSetup_Click(frmMDI *w);
void frmForms_cboZoom_Click(frmMDI *w);
void frmForms_SSCommand1_Click(frmMDI *w);
void frmForms_SSCommand2_Click(frmMDI *w);
void frmForms_EditFind_Click(frmMDI *w);
void frmForms_ViewAllow_Click(frmMDI *w);
void frmForms_ViewShow_Click(frmMDI *w);

// ---- Format and Object --------------------------------------------------------------------
void frmForms_FormatAlignment_Click(frmMDI *w);
void frmForms_FormatFont_Click(frmMDI *w);
void frmForms_FormatBorder_Click(frmMDI *w);
void frmForms_FormatPattern_Click(frmMDI *w);
void frmForms_FormatCustomNumber_Click(frmMDI *w);
void frmForms_FormatColumnWidth_Click(frmMDI *w);
void frmForms_FormatRowHeight_Click(frmMDI *w);
void frmForms_FormatColorPalette_Click(frmMDI *w);
void frmForms_FormatCellProtection_Click(frmMDI *w);
void frmForms_FormatEnableProtection_Click(frmMDI *w);
void frmForms_FormatMenu_Click(frmMDI *w);
void FormatSheetProc(frmMDI *w, int kind);          // 1 font, 2 border, 3 pattern
void FormatRowColPatternProc(frmMDI *w, int kind);  // 1 column, 2 row
void frmForms_mnuObject_Pattern_Click(frmMDI *w);
void frmForms_mnuObject_LineStyle_Click(frmMDI *w);
void frmForms_mnuObject_Name_Click(frmMDI *w);
void frmForms_mnuObject_Options_Click(frmMDI *w);
void frmForms_mnuObject_BringToFront_Click(frmMDI *w);
void frmForms_mnuObject_SendToBack_Click(frmMDI *w);
void frmForms_SS_MouseUp(frmMDI *w, QWidget *form, int button, int shift, int x, int y);

// ---- toolbars -----------------------------------------------------------------------------
void SetDrawingMode(frmMDI *w, int mode);
void frmForms_cboFont_Click(frmMDI *w);
void frmForms_cboSize_Click(frmMDI *w);
void frmForms_cboSize_GotFocus(frmMDI *w);
void frmForms_imgFace_Click(frmMDI *w, int index);
void frmForms_imgFaceDown_Click(frmMDI *w, int index);
void frmForms_imgAlign_Click(frmMDI *w, int index);
void frmForms_imgAlignDown_Click(frmMDI *w, int index);
void NumberFormatButton(frmMDI *w, int which); // 0 currency, 1 percent, 2 comma, 3 fraction
// The View menu's toolbar items (0 File, 1 Drawing, 2 Format): the check mark flips, or takes
// `checked` when the item has flipped it already.
void ToggleToolbar(frmMDI *w, int which, std::optional<bool> checked = std::nullopt);

// ---- popups and swatches ------------------------------------------------------------------
void frmForms_btnBorder_Click(frmMDI *w);
void frmForms_btnFillColor_Click(frmMDI *w);
void frmForms_btnTextColor_Click(frmMDI *w);
void frmForms_lblFillColor_Click(frmMDI *w);
void frmForms_lblTextColor_Click(frmMDI *w);
void ApplyBorderPreset(frmMDI *w, int index);
void ApplyPaletteColor(frmMDI *w, int index);
void UpdateColorSwatches(frmMDI *w);
// 0 the fill colour, 1 the text colour.
inline int ColorTarget = 0;

} // namespace quorix::forms
