#pragma once

// Where the workspace's Window commands put its child windows. Widget-free: the workspace
// hands in the sizes and applies the rectangles.

#include <QList>
#include <QRect>
#include <QSize>

// Tiles n windows over `area`. With r = floor(sqrt(n)) and c = n div r, vertical tiling makes
// c equal columns of r windows stacked, the last column taking the remaining windows;
// horizontal tiling exchanges rows and columns (so 2 or 3 windows are stacked at full width).
// The rectangles come in window order, column by column (vertical) or row by row (horizontal).
QList<QRect> TileRects(int n, const QRect &area, bool vertical);

// Lines minimised windows (their sizes given) up along the bottom of an area of `area` size,
// from the left, wrapping upwards into a new row when the next one would pass the right edge.
// Returns each window's top-left corner.
QList<QPoint> IconPositions(const QList<QSize> &sizes, const QSize &area);
