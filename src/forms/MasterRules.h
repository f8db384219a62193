#pragma once

// The rules of master forms on the workbook model, without any window: detection of the
// marker, personalisation with the company lines and the sales-tax rate, the two modes and the
// preparation's cell pass. The form window runs them on its sheet's workbook and then applies
// the view settings to the control; `formtool prepare` runs the same rules on a file.
//
// A master workbook carries defined names: `Product` (the marker "ZENTAL", or "ZENTAL*" in
// Customize Mode), `Address1`..`Address4` (the company lines, asked for by the placeholder
// "ABC COMPANY"), `SalesTaxPct` (the rate, asked for by "0") and `SalesTaxAmt` (the one cell
// with content open in Enter Data Mode). Its print area must start at A1 and span more than one
// row and column. Addresses are the canonical texts of the model: "D8", "A1:H40".
//
// Named access ignores the view's bounds (MaxRow/MaxCol) and program writes pass protection:
// the rules write the model directly.

#include "formats/workbook/Workbook.h"
#include "shared/Globals.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace quorix::forms {

inline const QString kMarker = QStringLiteral("ZENTAL");
inline const QString kMarkerCustomized = QStringLiteral("ZENTAL*");

// What the personalisation reads from the settings.
struct CompanySettings {
    std::array<CompanyLine, 5> lines{}; // 1..4
    QString salesTaxPct;                // the setting's text, "7.25"
};

// The program state the rules consult.
struct FormContext {
    bool creatingSheet = false;     // a New command makes a blank sheet
    bool openAsSpreadsheet = false; // the browser's "Open as standard spreadsheet"
    bool browserOpen = false;       // the masters browser is open
    bool onSourceDrive = false;     // the form's path lies on the source drive
};

// The cell the preparation selects, and the print area it leaves.
struct PrepResult {
    bool master = false;
    wb::CellRef selected;          // the active cell after the preparation
    QString selectedAddress;       // its canonical address ("LastGoodSelection")
    bool usedFallback = false;     // no candidate was open: the first open cell or A1
};

// Master detection and personalisation (steps after the first of the form opener's
// "SetFormMode"). Writes rec.MasterMarker, PrintLastRow/Col, PrintArea and SalesTaxAmtCell;
// clears rec.Modified when a master is opened as a plain sheet. Never fails: a missing name
// or an odd print area only means "not a master" or "not personalised".
void SetFormMode(wb::Workbook &book, DocInfo &rec, const CompanySettings &settings, const FormContext &ctx);

// The mode switch state kept between SetEditMode and the preparation.
struct ModeState {
    bool justOpened = false;      // the opener sets it; the preparation clears it
    bool wasCustomized = false;
    QString lastGoodSelection = QStringLiteral("A1");
};

// The mode switch without the preparation: the record's mode and marker, and the marker
// written into the `Product` cell. Returns false (and changes nothing) for onlyIfChanged and
// the mode the record is in.
bool ApplyMode(wb::Workbook &book, DocInfo &rec, int mode, bool onlyIfChanged, ModeState &state);

// Sets the record's mode (1 Enter Data, 2 Customize), rewrites the marker into the `Product`
// cell and runs the preparation. With onlyIfChanged a request for the mode the record is
// already in does nothing (returns false). A plain sheet never becomes a master: mode 2 adds
// "*" only to a marker that is there.
bool SetEditMode(wb::Workbook &book, DocInfo &rec, int mode, bool onlyIfChanged, ModeState &state,
                 const FormContext &ctx, PrepResult *result = nullptr);

// The preparation's model half: for a master the print area, the zoom and the cell pass
// (protection of the print area's cells by the mode, unless just opened) and the choice of the
// cell to select; sheet protection on at the end. For a plain sheet nothing changes in the
// model. Clears state.justOpened.
PrepResult PrepForm(wb::Workbook &book, DocInfo &rec, int mode, ModeState &state, const FormContext &ctx);

// The cell of a defined name on its sheet (the top-left cell of a range); nothing when the
// name is missing or names no cells.
std::optional<wb::Workbook::SheetRange> NamedRange(const wb::Workbook &book, const QString &name);

// The number a setting's text states in the C locale (blanks around allowed), else nothing.
std::optional<double> SettingNumber(const QString &text);

} // namespace quorix::forms

namespace quorix::forms {

// The selection guard of a master form: what a new selection becomes. A locked cell gives way
// to the nearest cell on its left in the same row that is open, else to the last accepted
// cell; a range of open cells gives way to the last accepted cell. Updates lastGood with the
// accepted cell. Returns the selection to put in place of `sel`, or nothing to keep it.
std::optional<wb::Range> GuardSelection(const wb::Workbook &book, int sheet, const wb::Range &sel,
                                        QString &lastGood);

} // namespace quorix::forms
