#pragma once

// Shared between the formula sources; not part of the public interface.

#include "formats/formula/Formula.h"

namespace quorix::formula::detail {

// Text to number as Excel coerces it in arithmetic: " 12 ", "1,234.5", "-3e2", "50%",
// "$12.00", "(5)". nullopt when the text is not a number.
std::optional<double> textToNumber(const QString& s);

// A number as text the way "&" and the text functions show it (15 significant digits).
QString numberToText(double d);

// Excel's rounding: halves away from zero on the number's 15-digit decimal form.
double roundDigits(double x, int digits, int mode /* 0 nearest, 1 up (away), -1 down */);

// Whether the text is a valid bare sheet name (no quotes needed).
bool sheetNameNeedsQuotes(const QString& name);

// The size of the BIFF5 token at pos (ptg included); -1 when damaged or unknown.
int tokenSize(const QByteArray& rpn, int pos);

// An opaque formula's references (in its display tree, args[0]) written back into its
// tokens: rows and columns, #REF! for lost ones, tRefN/tAreaN as tRef/tArea.
void rewriteOpaqueRefs(Expr& opaque);

// A function's name as one shared text (no copy per formula); f from functionByIndex or
// functionByName.
const QString& functionNameText(const FunctionInfo* f);

}  // namespace quorix::formula::detail
