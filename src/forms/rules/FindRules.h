#pragma once

// Find Next of the forms Find dialog on the workbook model: which cells are scanned and in
// which order, where the scan starts and wraps, and which cells match.
//
// Rows and columns are the model's, from 0.

#include "formats/workbook/Workbook.h"

#include <QString>

#include <optional>

namespace quorix::forms {

namespace wb = quorix::wb;

struct FindOptions {
    QString what;            // the Find What text
    bool byColumns = false;  // "Search:" "By Columns" (else "By Rows")
    bool numbers = false;    // "Look In:" "Numbers" (else "Text")
    bool matchCase = false;  // "Match Case"
    bool entireCell = false; // "Entire Cells Only"
};

enum class FindOutcome { Found, NotFound, NoData };

struct FindResult {
    FindOutcome outcome = FindOutcome::NoData;
    wb::CellRef found;                     // the matching cell (Found)
    // Where the active cell ends: every examined cell of the sought kind becomes the active
    // cell in turn, so after a failed search it is the last one of them; nothing when no such
    // cell was examined.
    std::optional<wb::CellRef> activeAfter;
    int examined = 0;                      // cells looked at (each at most once)
};

// The kind of a cell as the sheet reports it: 0 empty, 1 number, 2 text, 3 Boolean, 4 error;
// a formula gives the negative of its result's kind.
int CellKind(const wb::Workbook &book, int sheet, int r, int c);

// Whole hundredths of a decimal number text ("12.345", "-0.29", "1e+20"), rounded down:
// "1234", "-29", "2000...0"; computed on the decimal digits, so no binary rounding creeps in.
// Nothing for a text that is not a number.
std::optional<QString> WholeHundredths(const QString &decimal);
// The leading number of a text as the Find What box is read: blanks are skipped, a text
// without a leading number reads as "0".
QString LeadingNumberText(const QString &text);

// Whether the cell matches the options (only cells of the sought kind can).
bool CellMatches(const wb::Workbook &book, int sheet, int r, int c, const FindOptions &options);
// Whether the cell is of the kind the options look for (a number, or a text).
bool OfSoughtKind(const wb::Workbook &book, int sheet, int r, int c, const FindOptions &options);

// One Find Next from the active cell: by rows from the cell to its right, row after row, from
// row 1 again after the last used row; by columns from the cell below it, column after
// column, from column 1 again after the last used column. The start cell is never examined;
// the scan ends at it, or after one pass when it lies outside the used cells.
FindResult FindNext(const wb::Workbook &book, int sheet, wb::CellRef start,
                    const FindOptions &options);

} // namespace quorix::forms
