#pragma once

// The rules of the forms commands that need no window: the decimal step of number formats,
// AutoSum, the toolbar's sort keys, the insert and delete codes, the border presets, the
// palette colours of the Format toolbar and which commands mark a document changed. They work
// on the workbook model; the form windows and the sheet control call them with the active
// sheet and its selection.
//
// Rows and columns here are the model's, counted from 0; the sheet control's surface adds 1.

#include "formats/workbook/Workbook.h"

#include <QString>

#include <array>
#include <optional>

namespace quorix::forms {

namespace wb = quorix::wb;

// ---- one decimal place more or fewer --------------------------------------------------------

struct DecimalStep {
    QString format;     // the new format (the old one when nothing is written)
    int beeps = 0;      // one for a fraction format, for "General" made shorter, and for each
                        // digit run without a decimal point made shorter
    bool write = false; // set the format and mark the document
};

// Steps every digit run ("#", "0", "." and ",") of the format by one decimal place. Bracketed
// parts ("[Red]", "[$-409]"), escaped characters ("\0", "_0"), quoted text and the exponent's
// digits are left alone. "General" made longer is "0.0"; the fraction formats "# ?/?" and
// "# ??/??" are refused.
DecimalStep StepNumberFormat(const QString &format, bool more);

// The number formats of the Format toolbar's four buttons.
inline const QString kCurrencyFormat = QStringLiteral("$#,##0.00_);($#,##0.00)");
inline const QString kPercentFormat = QStringLiteral("0%");
inline const QString kFixedFormat = QStringLiteral("#,##0.00");
inline const QString kFractionFormat = QStringLiteral("# ?/?");

// ---- AutoSum ---------------------------------------------------------------------------------

struct AutoSumPlan {
    bool beep = true;      // nothing to sum: row 1, text above, or no number above
    wb::CellRef target;    // the cell that receives the formula: the selection's first
    wb::Range summed;      // the cells above it, up to the top of the run of numbers
    QString formula;       // "Sum(A1:A3)"
};

// The sum for a selection: the column scanned is the one of the cell receiving the formula,
// so the sum never reaches into another column or over itself.
AutoSumPlan PlanAutoSum(const wb::Workbook &book, int sheet, const wb::Range &selection);
// Runs the plan: the formula into the selection's first cell, then copied right across a
// one-row selection so that each column sums its own cells. False (and nothing changed) when
// the plan beeps.
bool RunAutoSum(wb::Workbook &book, int sheet, const wb::Range &selection);

// ---- sort keys of the toolbar ----------------------------------------------------------------

// Keys 1, 2, 3 (as wide as the selection allows, else 1), all negated for descending.
std::array<int, 3> ToolbarSortKeys(int c1, int c2, bool ascending);

// ---- insert and delete -----------------------------------------------------------------------

// The shift code for a selection of rows x columns on a sheet whose navigation stops at
// maxRow x maxCol: 4 whole columns, 3 whole rows, 1 a block. 0 for Insert on the whole sheet,
// which is refused ("Unable to insert when entire sheet is selected").
int InsertDeleteCode(int rows, int columns, int maxRow, int maxCol, bool insert);
inline const QString kInsertWholeSheetMessage =
    QStringLiteral("Unable to insert when entire sheet is selected");

// ---- border presets --------------------------------------------------------------------------

struct BorderPreset {
    int outline, left, right, top, bottom; // line styles; -1 leaves the side as it is
};
// The twelve buttons of the border popup, by index.
const std::array<BorderPreset, 12> &BorderPresets();
// The preset as one range operation on the workbook. False for an index outside 0..11.
bool ApplyBorderPreset(wb::Workbook &book, int sheet, const wb::Range &range, int index);

// ---- palette colours -------------------------------------------------------------------------

enum class PaletteTarget { Fill = 0, Text = 1 };

// Palette entries are numbered 1..56 at the control's surface: entry i is the file's colour
// index i + 7.
inline constexpr wb::ColorIndex PaletteColorIndex(int entry) { return wb::ColorIndex(entry + 7); }
inline bool ValidPaletteEntry(int entry) { return entry >= 1 && entry <= 56; }
wb::ColorRef PaletteEntry(const wb::Workbook &book, int entry);

// The colour on every cell of the range in one range operation: a text colour changes only
// each cell's font colour; a fill makes an unpatterned cell solid and changes only the pattern
// colour of the others. False for an entry outside 1..56.
bool ApplyPaletteColorToCells(wb::Workbook &book, int sheet, const wb::Range &range,
                              PaletteTarget target, int entry);
// The colour on drawing objects, by their index in the sheet's objects: a line takes it as its
// line colour, the closed shapes as their fill's pattern colour, other kinds are left alone.
// Returns how many objects changed.
int ApplyPaletteColorToObjects(wb::Workbook &book, int sheet, const QVector<int> &objects,
                               int entry);

// The 56 entries of the workbook's palette, entry 1 first.
std::array<wb::ColorRef, 56> PaletteColors(const wb::Workbook &book);
// The palette grid of the colour popup: the last entry (in row order) that holds the colour,
// or nothing when none does.
std::optional<int> PaletteMark(const std::array<wb::ColorRef, 56> &palette, wb::ColorRef current);
inline std::optional<int> PaletteGridMark(const wb::Workbook &book, wb::ColorRef current)
{
    return PaletteMark(PaletteColors(book), current);
}

// ---- the Format toolbar's boxes and the cell information box --------------------------------

// What a typed size does (Enter, a pick from the list or leaving the box).
struct SizeEntry {
    enum Kind { Nothing, Refuse, Same, Apply } kind = Nothing;
    double points = 0; // Apply: the new size
};
// `text` is the box's text, `currentTwips` the selection's size. An empty box applies nothing;
// a text that is not a number, or a size outside 1 to 409 points, is refused (beep, and the
// box gets back the text it had when it got the focus); the selection's size applies nothing.
SizeEntry ReadSizeEntry(const QString &text, int currentTwips);
// The size box's text for a size in twips: a blank in the sign's place, " 10", " 10.5".
QString SizeBoxText(int twips);
// The whole number the size box holds when it gets the focus (halves to even); nothing when it
// holds no number.
std::optional<int> SizeBoxWholeNumber(const QString &text);
// The zoom box's entry as a percentage: its leading number ("140%" gives 140), 0 without one.
int ZoomEntryPercent(const QString &entry);
// The font box applies its face only when it is not empty and differs from the selection's,
// compared exactly.
inline bool FontBoxApplies(const QString &boxText, const QString &face)
{
    return !boxText.isEmpty() && boxText != face;
}

// A number as the runtime's Str writes it: a blank before a number that is not negative,
// up to 15 significant digits, "1E+20".
QString StrNumber(double value);
// The seven lines of the cell information box, each ending in a line feed.
QString CellInfoText(const QString &selection, double number, const QString &format,
                     const QString &formula, const QString &validationRule,
                     const QString &validationMessage, bool locked);

// ---- which commands mark the document changed ------------------------------------------------

enum class FormCommand {
    // File
    FileOpen, FileClose, FileSave, FileSaveAs, FilePrintArea, FilePrintTitles, FilePrintPreview,
    FilePrint, FilePageSetup, FilePrintSetup,
    // Edit
    EditCut, EditCopy, EditPaste, EditClear, EditInsert, EditDelete, EditInsSheet, EditDelSheet,
    EditCopyRight, EditCopyDown, EditGoto, EditRecalc, EditCalculation, DefineName, Sort,
    EditFind, ViewAllow, ViewShow,
    // Format
    FormatAlignment, FormatFont, FormatBorder, FormatPattern, FormatCustomNumber,
    FormatColumnWidth, FormatRowHeight, FormatColorPalette, FormatCellProtection,
    FormatEnableProtection,
    // Object
    ObjectPattern, ObjectLineStyle, ObjectName, ObjectOptions, ObjectBringToFront,
    ObjectSendToBack, ObjectDrawn,
    // toolbar
    ToolCut, ToolCopy, ToolPaste, ToolClear, ToolSort, ToolAutoSum, ToolSave, ToolPrint,
    ToolNumberFormat, ToolDecimalStep, ToolFont, ToolSize, ToolFaceOn, ToolFaceOff, ToolAlignOn,
    ToolAlignOff, BorderPresetButton, PaletteColor,
};

enum class MarkRule {
    Never,      // leaves the record as it is, unless the workbook reports a change
    Always,     // marks right after the call, whatever it returned (also after Cancel)
    MasterOnly, // marks on a master form only (Edit > Clear)
};

MarkRule MarkRuleOf(FormCommand command);
// Whether the document is marked after the command: by its rule, or whenever the workbook
// reported a change during the command, so that a close never loses a change unasked. A
// refused step (the decimal step on a fraction format, Delete Sheet on the last sheet, Insert
// on the whole sheet) passes `refused` and marks nothing.
bool MarksDocument(FormCommand command, bool master, bool workbookChanged, bool refused = false);

} // namespace quorix::forms
