/*
 * Turns a sheet's column widths and row heights into running sums of twips, so an edge is one
 * lookup and a position is found by binary search. The constructor fills the tables from an empty
 * sheet, so lookups work before the first rebuild(). They hold a snapshot: a changed sheet needs
 * another rebuild().
 */
#include "SheetLayout.h"

#include <algorithm>
#include <cmath>

namespace sheet {

SheetLayout::SheetLayout()
{
    rebuild(wb::Sheet());
}

int SheetLayout::widthToTwips(int units)
{
    if (units <= 0)
        return 0;
    // One character: 256 units give 105 + 75 = 180 twips.
    return int(std::lround(units * 7.0 * 15.0 / 256.0)) + 75;
}

int SheetLayout::twipsToWidth(int twips)
{
    if (twips <= 75)
        return 0;
    return int(std::lround((twips - 75) * 256.0 / (7.0 * 15.0)));
}

void SheetLayout::rebuild(const wb::Sheet &sheet)
{
    m_colW.assign(wb::kMaxCols, 0);
    m_colX.assign(wb::kMaxCols + 1, 0);
    for (int c = 0; c < wb::kMaxCols; ++c) {
        const bool hidden = sheet.hiddenCols.value(c, false);
        m_colW[size_t(c)] = hidden ? 0 : widthToTwips(sheet.colWidth(c));
        m_colX[size_t(c) + 1] = m_colX[size_t(c)] + m_colW[size_t(c)];
    }
    m_rowY.assign(wb::kMaxRows + 1, 0);
    const auto &heights = sheet.rowHeights();
    const int def = std::max(0, sheet.defaultRowHeight);
    auto hit = heights.cbegin();
    for (int r = 0; r < wb::kMaxRows; ++r) {
        int h = def;
        // One pass over both, which relies on the heights coming in ascending row order.
        while (hit != heights.cend() && hit.key() < r)
            ++hit;
        if (hit != heights.cend() && hit.key() == r)
            h = std::max(0, hit.value());
        if (!sheet.hiddenRows.isEmpty() && sheet.hiddenRows.value(r, false))
            h = 0;
        m_rowY[size_t(r) + 1] = m_rowY[size_t(r)] + h;
    }
}

int SheetLayout::colAt(qint64 x) const
{
    if (x <= 0)
        return 0;
    // The first edge beyond x, less one. Hidden columns share their edge with the next one, so the
    // last of equals, the visible one, wins.
    auto it = std::upper_bound(m_colX.begin(), m_colX.end(), x);
    int c = int(it - m_colX.begin()) - 1;
    c = std::clamp(c, 0, wb::kLastCol);
    while (c > 0 && m_colW[size_t(c)] == 0)
        --c;
    return c;
}

int SheetLayout::rowAt(qint64 y) const
{
    if (y <= 0)
        return 0;
    auto it = std::upper_bound(m_rowY.begin(), m_rowY.end(), y);
    int r = int(it - m_rowY.begin()) - 1;
    r = std::clamp(r, 0, wb::kLastRow);
    while (r > 0 && rowHidden(r))
        --r;
    return r;
}

} // namespace sheet
