#pragma once

#include "formats/workbook/Workbook.h"

// Small workbooks for the control's tests, built through the model.
namespace sheetfix {

// Fonts, borders, patterns, overflow, centre across, wrap, a number format with a colour.
void showcase(quorix::wb::Workbook &book);
// A protected sheet: B2:C3 unlocked input cells, the rest locked; A1 holds a label.
void protectedForm(quorix::wb::Workbook &book);

} // namespace sheetfix
