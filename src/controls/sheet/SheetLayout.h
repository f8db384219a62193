#pragma once

// Where rows and columns of one sheet lie, in twips from the sheet's top left corner, for the
// screen and for paper alike. Hidden rows and columns take no room.

#include "formats/workbook/Workbook.h"

#include <QtGlobal>

#include <vector>

namespace sheet {

namespace wb = quorix::wb;

class SheetLayout
{
public:
    SheetLayout();
    void rebuild(const wb::Sheet &sheet);

    // A column width in 1/256 of a character as twips (the default font's digit is 7 pixels
    // of 1/96 inch, plus 5 pixels of padding).
    static int widthToTwips(int units);
    static int twipsToWidth(int twips);

    int colTwips(int c) const { return m_colW[size_t(c)]; }
    int rowTwips(int r) const { return int(m_rowY[size_t(r) + 1] - m_rowY[size_t(r)]); }
    // Left edge of column c (0..256: 256 is the right edge of the last column) and top of row r
    // (0..16384).
    qint64 colX(int c) const { return m_colX[size_t(c)]; }
    qint64 rowY(int r) const { return m_rowY[size_t(r)]; }
    // The column or row holding a position; clamped to the sheet.
    int colAt(qint64 x) const;
    int rowAt(qint64 y) const;
    bool colHidden(int c) const { return m_colW[size_t(c)] == 0; }
    bool rowHidden(int r) const { return rowTwips(r) == 0; }

private:
    std::vector<int> m_colW;
    std::vector<qint64> m_colX;
    std::vector<qint64> m_rowY;
};

} // namespace sheet
