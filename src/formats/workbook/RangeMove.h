#pragma once

// Copying and moving a block of cells, on the workbook's public members.
//
// A copy shifts the relative parts of the copied formulas by the distance moved, as a paste
// does. A move takes contents and formats to the new place and makes every reference into the
// moved block follow it: formulas anywhere in the workbook (the moved ones included) and
// defined names. Formulas kept as tokens we cannot decode keep their tokens.

#include "formats/workbook/Workbook.h"

namespace quorix::wb {

// False (and nothing changed) when the target would go beyond the sheet.
bool copyRange(Workbook &book, int sheet, const Range &source, CellRef to);
bool moveRange(Workbook &book, int sheet, const Range &source, CellRef to);

// An expression with each reference that lies wholly inside `block` on `blockSheet` moved by
// (dRows, dCols). hostSheet names the sheet the expression lives on.
Expr moveReferences(const Expr &e, const QString &hostSheet, const QString &blockSheet,
                    const Range &block, int dRows, int dCols, bool *changed = nullptr);

} // namespace quorix::wb
