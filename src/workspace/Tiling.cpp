#include "workspace/Tiling.h"

#include <algorithm>
#include <cmath>

namespace {

// Splits `length` into `parts` adjoining pieces: piece i spans [start(i), start(i + 1)).
int splitAt(int length, int parts, int i)
{
    return int(qint64(length) * i / parts);
}

} // namespace

QList<QRect> TileRects(int n, const QRect &area, bool vertical)
{
    QList<QRect> out;
    if (n <= 0 || area.isEmpty())
        return out;
    const int r = std::max(1, int(std::floor(std::sqrt(double(n)))));
    const int c = n / r;
    // Vertical: c columns of r windows, the last column holding n - (c - 1) * r of them.
    // Horizontal: the same with rows and columns exchanged.
    const int groups = c;
    const int along = vertical ? area.width() : area.height();
    const int across = vertical ? area.height() : area.width();
    for (int g = 0; g < groups; ++g) {
        const int count = g < groups - 1 ? r : n - (groups - 1) * r;
        const int a0 = splitAt(along, groups, g), a1 = splitAt(along, groups, g + 1);
        for (int k = 0; k < count; ++k) {
            const int b0 = splitAt(across, count, k), b1 = splitAt(across, count, k + 1);
            if (vertical)
                out << QRect(area.left() + a0, area.top() + b0, a1 - a0, b1 - b0);
            else
                out << QRect(area.left() + b0, area.top() + a0, b1 - b0, a1 - a0);
        }
    }
    return out;
}

QList<QPoint> IconPositions(const QList<QSize> &sizes, const QSize &area)
{
    QList<QPoint> out;
    int rowHeight = 0;
    for (const QSize &s : sizes)
        rowHeight = std::max(rowHeight, s.height());
    int x = 0, row = 0;
    for (const QSize &s : sizes) {
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            ++row;
        }
        out << QPoint(x, area.height() - rowHeight * (row + 1) + (rowHeight - s.height()));
        x += s.width();
    }
    return out;
}
