#pragma once

// Whether a formula cell reads itself, directly or through other formulas and names: the
// entry that closes such a circle is warned about once.

#include "formats/workbook/Workbook.h"

namespace sheet {

namespace wb = quorix::wb;

// True when the formula in (sheet, row, col) depends on its own cell. Bounded: visits each
// formula cell at most once.
bool formulaReadsItself(const wb::Workbook &book, int sheet, int row, int col);

} // namespace sheet
