/*
 * Fills a workbook directly through its model, so that the control's user-input checks play no
 * part. Each function resets the book first, dropping whatever it held, and then works on sheet 0.
 * Rows and columns count from zero, and a Range is top, left, bottom, right: Range(1, 1, 2, 2) is
 * B2:C3.
 */
#include "SheetFixtures.h"

using namespace quorix::wb;

namespace sheetfix {

void showcase(Workbook &b)
{
    b.reset();
    const int s = 0;
    b.setText(s, 0, 0, QStringLiteral("A long heading that overflows to the right"));
    FontChange big;
    big.heightTwips = 280;
    big.bold = true;
    big.color = colorRef(0, 0, 255);
    b.setFont(s, Range(0, 0, 0, 0), big);
    b.setText(s, 2, 1, QStringLiteral("Centred across"));
    AlignmentChange across;
    across.horizontal = HAlign::CenterAcross;
    b.setAlignment(s, Range(2, 1, 2, 4), across);
    BorderChange box;
    box.outline = 2;
    b.setBorder(s, Range(4, 1, 6, 3), box);
    b.setNumber(s, 4, 1, 1234.5);
    b.setNumber(s, 5, 1, -42);
    b.setNumberFormat(s, Range(4, 1, 5, 1), QStringLiteral("#,##0.00;[Red]-#,##0.00"));
    b.setPattern(s, Range(4, 2, 4, 2), 1, 13, 9);  // yellow
    b.setPattern(s, Range(5, 2, 5, 2), 8, 10, 9);  // red stripes
    // The formula is given without an equals sign and lands in B7, adding the two numbers above
    // it: 1234.5 - 42 = 1192.5.
    b.setFormula(s, 6, 1, QStringLiteral("SUM(B5:B6)"));
    b.setText(s, 8, 0, QStringLiteral("Wrapped text in a narrow cell"));
    AlignmentChange wrap;
    wrap.wrap = true;
    b.setAlignment(s, Range(8, 0, 8, 0), wrap);
    b.setRowHeight(s, 8, 8, 700);
    b.setText(s, 10, 3, QStringLiteral("Right"));
    AlignmentChange right;
    right.horizontal = HAlign::Right;
    b.setAlignment(s, Range(10, 3, 10, 3), right);
}

void protectedForm(Workbook &b)
{
    b.reset();
    b.setText(0, 0, 0, QStringLiteral("Order form"));
    b.setProtection(0, Range(1, 1, 2, 2), false, false);
    // Locked flags take effect only once this is switched on.
    b.sheet(0).protection.enabled = true;
}

} // namespace sheetfix
