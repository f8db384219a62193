// The view and the user's input of SS: painting, scrolling, keys, mouse, in-cell editing.

#include "controls/WindowsKeys.h"
#include "SS.h"

#include "CellPainter.h"
#include "CycleCheck.h"
#include "SheetAccessible.h"
#include "SheetLayout.h"

#include "formats/workbook/RangeMove.h"

#include "formats/cp1252/Cp1252.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace sheet {

using namespace quorix::wb;

// ---- geometry -------------------------------------------------------------------------------

double SS::pixelsPerTwip() const
{
    // Scale from twips, 1440 to the inch, to pixels, zoom included. At 96 dpi and 100 percent a
    // pixel is 15 twips; at 200 percent it is 7.5. Painting and hit testing both use this factor,
    // so they agree on where a cell lies.
    return logicalDpiX() / 1440.0 * ViewScale() / 100.0;
}

QPoint SS::gridOrigin() const
{
    // The top left pixel of the cells, after the headings. A heading that is not shown takes 0,
    // which other methods test for. The lower limits keep small zooms readable: at 50 percent the
    // headings are 18 wide and 10 high, where scaling alone would give a height of 9.
    const double z = ViewScale() / 100.0;
    const int w = m_showRowHeading ? std::max(18, int(std::lround(36 * z))) : 0;
    const int h = m_showColHeading ? std::max(10, int(std::lround(18 * z))) : 0;
    return QPoint(w, h);
}

namespace {

// Maps between item numbers and pixels in one direction, rows or columns. Frozen items are
// measured from the start of the sheet; the others follow the frozen band and are shifted so that
// item first begins right after it. With 2 frozen and first at 10, items 2 to 9 get positions
// before the end of the band, so painters must clip. It keeps a reference to the layout and is
// meant for use within one call.
struct Axis {
    const SheetLayout &l;
    double s;
    int origin;
    int frozen;  // count of frozen rows or columns
    int first;   // first scrolled one
    bool cols;
    qint64 pos(int i) const { return cols ? l.colX(i) : l.rowY(i); }
    int frozenPx() const { return int(std::lround(double(pos(frozen)) * s)); }
    // Leading edge of item i, in pixels.
    int lead(int i) const
    {
        // The sum of the sizes is rounded, not each size, so that errors do not add up. Columns of
        // 100 twips at 15 twips a pixel start at 0, 7, 13 and 20.
        if (i < frozen)
            return origin + int(std::lround(double(pos(i)) * s));
        return origin + frozenPx() + int(std::lround(double(pos(i) - pos(first)) * s));
    }
    int trail(int i) const
    {
        // The edge is exclusive, one pixel past the item. The last frozen item needs its own sum,
        // because lead(i + 1) would already be measured in the scrolled part; elsewhere the next
        // item's lead is used, so neighbours share one edge.
        if (i < frozen)
            return origin + int(std::lround(double(pos(i + 1)) * s));
        return lead(i + 1);
    }
    // The item under pixel p (p >= origin), or -1 when in a frozen band past its end.
    int at(int p) const
    {
        // The reverse of lead: a pixel inside the frozen band is turned into twips from the
        // sheet's start, one after it into twips from the first scrolled item.
        const int fp = frozenPx();
        const qint64 t = qint64(std::floor((p - origin) / s));
        if (p - origin < fp)
            return cols ? l.colAt(t) : l.rowAt(t);
        const qint64 u = pos(first) + qint64(std::floor((p - origin - fp) / s));
        return cols ? l.colAt(u) : l.rowAt(u);
    }
};

} // namespace

QRect SS::cellRectPixels(int row, int col) const
{
    // QRect takes its second corner as inclusive, hence the - 1 on the exclusive trailing edges; a
    // cell whose two edges coincide gets width or height 0. Nothing is clipped to the window, so a
    // cell scrolled out of view gets a rectangle outside the visible part or beneath the headings
    // or frozen band.
    const QPoint o = gridOrigin();
    const double s = pixelsPerTwip();
    const ViewSettings &v = currentSheet().view;
    const Axis ax{*m_layout, s, o.x(), v.frozenCols, m_leftCol, true};
    const Axis ay{*m_layout, s, o.y(), v.frozenRows, m_topRow, false};
    return QRect(QPoint(ax.lead(col), ay.lead(row)), QPoint(ax.trail(col) - 1, ay.trail(row) - 1));
}

int SS::cellAtPixel(const QPoint &p, int &row, int &col) const
{
    const QPoint o = gridOrigin();
    const double s = pixelsPerTwip();
    const ViewSettings &v = currentSheet().view;
    const Axis ax{*m_layout, s, o.x(), v.frozenCols, m_leftCol, true};
    const Axis ay{*m_layout, s, o.y(), v.frozenRows, m_topRow, false};
    // Each direction is found by itself: over the column headings row is -1 but col is still
    // valid, and the mouse code relies on this to know which heading was hit. The results are not
    // limited to m_maxRow and m_maxCol here, so callers that need that must check.
    row = p.y() >= o.y() ? ay.at(p.y()) : -1;
    col = p.x() >= o.x() ? ax.at(p.x()) : -1;
    return kOk;
}

int SS::visibleRowsBelowTop() const
{
    // The distance from the top row to the row at the window's lower edge, such as 20 for top row
    // 10 and row 30 at the bottom. It is at least 1, so that paging moves even when one row fills
    // the window.
    const double s = pixelsPerTwip();
    const int h = viewport()->height() - gridOrigin().y();
    const qint64 y0 = m_layout->rowY(m_topRow);
    const int last = m_layout->rowAt(y0 + qint64(h / s));
    return std::max(1, last - m_topRow);
}

void SS::updateScrollBars()
{
    const ViewSettings &v = currentSheet().view;
    QScrollBar *vs = verticalScrollBar(), *hs = horizontalScrollBar();
    // The members decide and the bars follow. Without the blockers, setRange could clamp the old
    // value and signal it, which would run scrollContentsBy and overwrite m_topRow or m_leftCol
    // before setValue is reached.
    const QSignalBlocker b1(vs), b2(hs);
    // The bars count rows and columns, not pixels. They start at the frozen count, so the scrolled
    // part cannot begin inside the frozen one: 2 frozen rows of 100 give 2 to 99.
    vs->setRange(v.frozenRows, std::max(v.frozenRows, m_maxRow - 1));
    vs->setPageStep(visibleRowsBelowTop());
    vs->setSingleStep(1);
    vs->setValue(m_topRow);
    hs->setRange(v.frozenCols, std::max(v.frozenCols, m_maxCol - 1));
    hs->setPageStep(5);
    hs->setSingleStep(1);
    hs->setValue(m_leftCol);
}

void SS::scrollContentsBy(int, int)
{
    // The pixel distances passed in are of no use, since the bars count whole rows and columns;
    // the new positions are read from the bars and the whole view is repainted.
    m_topRow = verticalScrollBar()->value();
    m_leftCol = horizontalScrollBar()->value();
    // An open editor moves with its cell. Uniting the cell with the editor's current size keeps it
    // from shrinking if it was made wider than the cell.
    if (m_editing)
        m_editor->setGeometry(cellRectPixels(m_editCell.row, m_editCell.col).adjusted(1, 1, 0, 0)
                                  .united(QRect(cellRectPixels(m_editCell.row, m_editCell.col).topLeft(), m_editor->size())));
    viewport()->update();
}

void SS::scrollToCell(int row, int col)
{
    // Moves the view just far enough to show the cell, each direction by itself. Frozen rows and
    // columns are in view already and cause no scrolling. A cell before the first scrolled one
    // becomes the first.
    const ViewSettings &v = currentSheet().view;
    const double s = pixelsPerTwip();
    const QPoint o = gridOrigin();
    if (row >= v.frozenRows) {
        if (row < m_topRow) {
            m_topRow = row;
        } else {
            // The space left for scrolled rows, after the heading and the frozen band. The top row
            // then advances until the wanted row's lower edge fits: with 200 pixels free and rows
            // of 20, going from top row 0 to row 12 ends at top row 3. A row taller than the space
            // stops the loop as the top row itself.
            const int avail = viewport()->height() - o.y() - int(std::lround(double(m_layout->rowY(v.frozenRows)) * s));
            while (m_topRow < row && double(m_layout->rowY(row + 1) - m_layout->rowY(m_topRow)) * s > avail)
                ++m_topRow;
        }
    }
    if (col >= v.frozenCols) {
        if (col < m_leftCol) {
            m_leftCol = col;
        } else {
            const int avail = viewport()->width() - o.x() - int(std::lround(double(m_layout->colX(v.frozenCols)) * s));
            while (m_leftCol < col && double(m_layout->colX(col + 1) - m_layout->colX(m_leftCol)) * s > avail)
                ++m_leftCol;
        }
    }
    // The bars are set with their signals blocked, so they cause no repaint; the update below has
    // to ask for it.
    updateScrollBars();
    viewport()->update();
}

void SS::placeChildren()
{
    // The margins come first because they resize the viewport, and the tabs are placed by its new
    // geometry. The edit bar takes the strip above the viewport, the tabs the one below.
    const QRect r = rect();
    const int barH = m_showEditBar ? m_editBarWidget->sizeHint().height() : 0;
    const int tabH = m_showTabs ? m_tabs->sizeHint().height() : 0;
    setViewportMargins(0, barH, 0, tabH);
    m_editBarWidget->setVisible(m_showEditBar);
    if (m_showEditBar)
        m_editBarWidget->setGeometry(0, 0, r.width(), barH);
    m_tabs->setVisible(m_showTabs);
    if (m_showTabs) {
        // Between the cells and the horizontal scroll bar.
        const QRect vg = viewport()->geometry();
        m_tabs->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), tabH);
        m_tabs->raise();
    }
}

void SS::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The page step depends on the viewport's height, so the bars are updated only after the
    // margins are in place.
    placeChildren();
    updateScrollBars();
}

// ---- painting -------------------------------------------------------------------------------

void SS::paintEvent(QPaintEvent *)
{
    // Everything is painted in layers, each covering the one before: cells and objects pane by
    // pane, the grey area beyond the sheet, the selection, the headings, the frozen lines and last
    // the outline of an object being drawn. Changing the order changes what hides what.
    QPainter p(viewport());
    const QRect vr = viewport()->rect();
    p.fillRect(vr, Qt::white);
    const wb::Sheet &sh = currentSheet();
    const ViewSettings &v = sh.view;
    const double s = pixelsPerTwip();
    const QPoint o = gridOrigin();
    const SheetLayout &L = *m_layout;
    const int fr = v.frozenRows, fc = v.frozenCols;
    const Axis ax{L, s, o.x(), fc, m_leftCol, true};
    const Axis ay{L, s, o.y(), fr, m_topRow, false};
    const int fpx = ax.frozenPx(), fpy = ay.frozenPx();
    // The last column and row to paint may be cut by the window's edge. They are at least the
    // first scrolled ones, even when the window is too small to reach past the frozen band, and
    // stay within the sheet.
    const int lastColShown = std::min(m_maxCol - 1, std::max(m_leftCol, ax.at(vr.right())));
    const int lastRowShown = std::min(m_maxRow - 1, std::max(m_topRow, ay.at(vr.bottom())));

    CellPainter painter(*m_book, m_book->activeSheet, L, m_paintCache.get());
    CellPaintOptions opt;
    opt.gridlines = v.gridlines;
    opt.showFormulas = v.showFormulas;
    opt.showZeros = v.showZeros;

    struct Pane {
        int r1, r2, c1, c2;
        QPoint at;
    };
    // Up to four panes: the frozen corner, the frozen rows, the frozen columns and the scrolled
    // part. Only the last exists when nothing is frozen.
    QVector<Pane> panes;
    const int r2f = std::min(fr - 1, m_maxRow - 1), c2f = std::min(fc - 1, m_maxCol - 1);
    if (fr > 0 && fc > 0)
        panes.push_back({0, r2f, 0, c2f, o});
    if (fr > 0)
        panes.push_back({0, r2f, m_leftCol, lastColShown, QPoint(o.x() + fpx, o.y())});
    if (fc > 0)
        panes.push_back({m_topRow, lastRowShown, 0, c2f, QPoint(o.x(), o.y() + fpy)});
    panes.push_back({m_topRow, lastRowShown, m_leftCol, lastColShown, QPoint(o.x() + fpx, o.y() + fpy)});

    for (const Pane &pn : panes) {
        if (pn.r2 < pn.r1 || pn.c2 < pn.c1)
            continue;
        CellBlock b{pn.r1, pn.c1, pn.r2, pn.c2, QPointF(pn.at), s};
        p.save();
        // A frozen pane is clipped at the last pixel of its band, a scrolled one at the window's
        // edge, so nothing spills into the neighbour. With the cells starting at 36 and a band of
        // 128 pixels, the frozen pane ends at 163 and the scrolled one starts at 164.
        const QRect clip(pn.at, QPoint(pn.c1 < fc && fc > 0 && pn.c2 < fc ? o.x() + fpx - 1 : vr.right(),
                                       pn.r1 < fr && fr > 0 && pn.r2 < fr ? o.y() + fpy - 1 : vr.bottom()));
        p.setClipRect(clip);
        painter.paint(p, b, opt);
        painter.paintObjects(p, b, m_selObjects, false);
        p.restore();
    }
    // The area beyond MaxRow / MaxCol stays grey.
    {
        // Trailing edges are exclusive, so these are already the first grey pixels.
        const int right = ax.trail(m_maxCol - 1), bottom = ay.trail(m_maxRow - 1);
        if (right < vr.right())
            p.fillRect(QRect(QPoint(right, o.y()), vr.bottomRight()), QColor(128, 128, 128));
        if (bottom < vr.bottom())
            p.fillRect(QRect(QPoint(o.x(), bottom), vr.bottomRight()), QColor(128, 128, 128));
    }

    // Selection.
    const bool showSel = m_showSelections != 0; // 2, automatic, shows it as 1 does
    // While drawing objects are selected, the cell selection is kept but not shown.
    if (showSel && m_selObjects.isEmpty()) {
        p.save();
        p.setClipRect(QRect(o, vr.bottomRight()));
        const QColor shade(0, 0, 128, 48);
        for (const Range &r0 : m_sel) {
            // Whole columns reach down to kLastRow, so the range is cut to what is shown before
            // its rectangle is computed. The inner maximum keeps the end from falling before the
            // start when the range lies wholly past the view.
            const Range r(r0.r1, r0.c1, std::min(r0.r2, std::max(lastRowShown, r0.r1)),
                          std::min(r0.c2, std::max(lastColShown, r0.c1)));
            const QRect a = cellRectPixels(r.r1, r.c1), z = cellRectPixels(r.r2, r.c2);
            QRect u = a.united(z);
            if (!r.isSingleCell()) {
                // The active cell is cut out of the shading to stand out from the rest. The
                // region's rectangles do not overlap, so the translucent colour falls once on each
                // pixel of the range.
                QRegion reg(u);
                if (r0.contains(m_active))
                    reg -= QRegion(cellRectPixels(m_active.row, m_active.col));
                for (const QRect &rc : reg)
                    p.fillRect(rc, shade);
            }
        }
        const Range pr = primaryRange();
        const QRect a = cellRectPixels(pr.r1, pr.c1);
        // One row and column more than shown are taken in, so that the border of a range that goes
        // on lies outside the window instead of along its edge.
        const QRect z = cellRectPixels(std::min(pr.r2, lastRowShown + 1), std::min(pr.c2, lastColShown + 1));
        const QRect u = a.united(z);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(u.adjusted(0, 0, 0, 0));
        // The fill handle is 5 by 5 pixels, centred on the lower right corner, the same point
        // mousePressEvent measures its distance from. Whole rows and columns have none.
        if (m_allowFillRange && !pr.isWholeColumns() && !pr.isWholeRows())
            p.fillRect(QRect(u.bottomRight() - QPoint(2, 2), QSize(5, 5)), Qt::black);
        if (m_drag == Drag::Fill || m_drag == Drag::Move) {
            // While filling or moving, a dashed outline shows m_fillTarget, which mouseMoveEvent
            // keeps up to date; the cells themselves change only on release.
            const QRect fa = cellRectPixels(m_fillTarget.r1, m_fillTarget.c1).united(cellRectPixels(m_fillTarget.r2, m_fillTarget.c2));
            p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            p.drawRect(fa);
        }
        p.restore();
    }

    // Headings.
    QFont hf = font();
    // Heading text follows the zoom but stays at 6 pixels or more: 11 at 100 percent, and 6 at 25
    // percent where scaling would give 3.
    hf.setPixelSize(std::max(6, int(std::lround(11 * ViewScale() / 100.0))));
    p.setFont(hf);
    const QColor headBg(236, 236, 236), headSel(200, 200, 210), line(160, 160, 160);
    // A heading is highlighted as soon as one selected range touches it, not only when its whole
    // column is selected.
    auto selectedCol = [&](int c) {
        for (const Range &r : m_sel)
            if (c >= r.c1 && c <= r.c2)
                return true;
        return false;
    };
    auto selectedRow = [&](int r) {
        for (const Range &x : m_sel)
            if (r >= x.r1 && r <= x.r2)
                return true;
        return false;
    };
    if (m_showColHeading && o.y() > 0) {
        p.fillRect(QRect(0, 0, vr.width(), o.y()), headBg);
        auto drawCol = [&](int c) {
            if (L.colHidden(c))
                return;
            const QRect rc(QPoint(ax.lead(c), 0), QPoint(ax.trail(c) - 1, o.y() - 1));
            if (selectedCol(c))
                p.fillRect(rc, headSel);
            p.setPen(line);
            p.drawLine(rc.topRight(), rc.bottomRight());
            p.setPen(Qt::black);
            p.drawText(rc, Qt::AlignCenter, columnName(c));
        };
        for (int c = 0; c < std::min(fc, m_maxCol); ++c)
            drawCol(c);
        p.save();
        // The clip keeps the scrolled headings off the frozen ones, which are drawn already.
        p.setClipRect(QRect(QPoint(o.x() + fpx, 0), QPoint(vr.right(), o.y())));
        for (int c = m_leftCol; c <= lastColShown; ++c)
            drawCol(c);
        p.restore();
        p.setPen(line);
        p.drawLine(0, o.y() - 1, vr.right(), o.y() - 1);
    }
    if (m_showRowHeading && o.x() > 0) {
        p.fillRect(QRect(0, o.y(), o.x(), vr.height()), headBg);
        auto drawRow = [&](int r) {
            if (L.rowHidden(r))
                return;
            const QRect rc(QPoint(0, ay.lead(r)), QPoint(o.x() - 1, ay.trail(r) - 1));
            if (selectedRow(r))
                p.fillRect(rc, headSel);
            p.setPen(line);
            p.drawLine(rc.bottomLeft(), rc.bottomRight());
            p.setPen(Qt::black);
            p.drawText(rc, Qt::AlignCenter, QString::number(r + 1));
        };
        for (int r = 0; r < std::min(fr, m_maxRow); ++r)
            drawRow(r);
        p.save();
        p.setClipRect(QRect(QPoint(0, o.y() + fpy), QPoint(o.x(), vr.bottom())));
        for (int r = m_topRow; r <= lastRowShown; ++r)
            drawRow(r);
        p.restore();
        p.setPen(line);
        p.drawLine(o.x() - 1, 0, o.x() - 1, vr.bottom());
    }
    // The corner is filled after both headings, since their lines run through it; it stops one
    // pixel short, so that the lines on its lower and right edges remain.
    if (o.x() > 0 && o.y() > 0)
        p.fillRect(QRect(0, 0, o.x() - 1, o.y() - 1), headBg);
    // Frozen pane lines.
    p.setPen(QPen(Qt::black, 1));
    if (fr > 0)
        p.drawLine(0, o.y() + fpy - 1, vr.right(), o.y() + fpy - 1);
    if (fc > 0)
        p.drawLine(o.x() + fpx - 1, 0, o.x() + fpx - 1, vr.bottom());

    // The object being drawn.
    if (m_drag == Drag::Draw || (m_mode == kModePolygon && !m_polygon.isEmpty())) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        if (m_mode == kModePolygon) {
            QPolygon poly;
            for (const QPointF &pt : m_polygon)
                poly << pt.toPoint();
            poly << m_dragPos;
            p.drawPolyline(poly);
        } else if (m_mode == kModeLine) {
            p.drawLine(m_pressPos, m_dragPos);
        } else if (m_mode == kModeOval) {
            p.drawEllipse(QRect(m_pressPos, m_dragPos).normalized());
        } else {
            p.drawRect(QRect(m_pressPos, m_dragPos).normalized());
        }
    }
}

// ---- selection --------------------------------------------------------------------------------

Range SS::clampToMax(Range r) const
{
    // Both ends are clamped, so a range outside the sheet shrinks to its edge and does not become
    // empty: with 100 rows, rows 150 to 200 become row 99 alone.
    r = r.normalized();
    r.r1 = std::clamp(r.r1, 0, m_maxRow - 1);
    r.r2 = std::clamp(r.r2, 0, m_maxRow - 1);
    r.c1 = std::clamp(r.c1, 0, m_maxCol - 1);
    r.c2 = std::clamp(r.c2, 0, m_maxCol - 1);
    return r;
}

void SS::selectionChanged()
{
    // Runs after the selection changes, to bring the edit bar, the view, accessibility and the
    // SelChange listeners into step. During an edit the bar is left alone, because it may hold the
    // text being typed.
    if (!m_editing)
        updateEditBar();
    viewport()->update();
    SheetAccessible::activeCellChanged(this);
    if (m_doSelChange)
        emit SelChange();
}

void SS::selectRanges(const QVector<Range> &ranges, CellRef active)
{
    // An open entry is stored first; if it is refused, the selection stays as it was. m_inCommit
    // keeps a call made from within commitEdit from starting another commit. The ranges and the
    // active cell are taken as given, without clamping.
    if (m_editing && !m_inCommit && !commitEdit())
        return;
    m_sel = ranges;
    m_active = active;
    m_anchor = active;
    m_selObjects.clear();
    selectionChanged();
}

void SS::setCursorCell(int row, int col, bool extend)
{
    // Out-of-range targets are allowed and end at the sheet's edge, which the arrow and page keys
    // rely on. The whole selection is replaced by one range, so further ranges added with Ctrl are
    // dropped.
    row = std::clamp(row, 0, m_maxRow - 1);
    col = std::clamp(col, 0, m_maxCol - 1);
    m_selObjects.clear();
    if (extend) {
        // The active cell stays; the far corner moves.
        m_sel = {Range(m_anchor.row, m_anchor.col, row, col).normalized()};
        m_dragPos = QPoint(col, row);
        scrollToCell(row, col);
    } else {
        m_sel = {Range(row, col, row, col)};
        m_active = {row, col};
        // The anchor is the fixed corner that later Shift moves and drags measure from.
        m_anchor = m_active;
        scrollToCell(row, col);
    }
    selectionChanged();
}

void SS::moveActive(int dRow, int dCol, bool extend)
{
    if (dRow == 0 && dCol == 0) {
        selectionChanged();
        return;
    }
    int r, c;
    if (extend) {
        // Extend from the current far corner.
        const Range pr = primaryRange();
        // The far corner is the one opposite the anchor. With the anchor in row 2 and rows 2 to 5
        // selected, it is row 5, so Shift+Up makes it 4 and the range shrinks; with rows 0 to 2 it
        // is row 0, and Shift+Down brings it to 1.
        const int farR = pr.r1 == m_anchor.row ? pr.r2 : pr.r1;
        const int farC = pr.c1 == m_anchor.col ? pr.c2 : pr.c1;
        r = farR + dRow;
        c = farC + dCol;
    } else {
        r = m_active.row + dRow;
        c = m_active.col + dCol;
    }
    // Hidden rows and columns are stepped over.
    while (dRow != 0 && r > 0 && r < m_maxRow - 1 && m_layout->rowHidden(r))
        r += dRow > 0 ? 1 : -1;
    // The search for a visible column ends at the sheet's edge, so the loop cannot run on. A
    // target already beyond the edge is clamped by setCursorCell.
    while (dCol != 0 && c > 0 && c < m_maxCol - 1 && m_layout->colHidden(c))
        c += dCol > 0 ? 1 : -1;
    setCursorCell(r, c, extend);
}

void SS::moveWithinSelection(bool backwards, bool vertical)
{
    // Only the active cell moves; the selection and the anchor stay. Going past an end continues
    // in the next row or column, and past the last one at the start again. In B2:C3, moving down
    // from B3 leads to C2, and from C3 back to B2.
    const Range pr = primaryRange();
    int r = m_active.row, c = m_active.col;
    if (vertical) {
        r += backwards ? -1 : 1;
        if (r > pr.r2) { r = pr.r1; c = c + 1 > pr.c2 ? pr.c1 : c + 1; }
        if (r < pr.r1) { r = pr.r2; c = c - 1 < pr.c1 ? pr.c2 : c - 1; }
    } else {
        c += backwards ? -1 : 1;
        if (c > pr.c2) { c = pr.c1; r = r + 1 > pr.r2 ? pr.r1 : r + 1; }
        if (c < pr.c1) { c = pr.c2; r = r - 1 < pr.r1 ? pr.r2 : r - 1; }
    }
    m_active = {r, c};
    scrollToCell(r, c);
    selectionChanged();
}

void SS::nextUnlocked(bool backwards, bool vertical)
{
    // The cells the user can reach: the used area plus one row and column, within MaxRow/MaxCol.
    const wb::Sheet &sh = currentSheet();
    // The last row is an index, so + 1 would give the count of used rows and + 2 adds the one
    // beyond. The active cell is counted in, since it may lie outside the used area.
    const int rows = std::min(m_maxRow, std::max(sh.lastRow(), m_active.row) + 2);
    const int cols = std::min(m_maxCol, std::max(sh.lastCol(), m_active.col) + 2);
    const qint64 total = qint64(rows) * cols;
    // The cells are numbered in the direction of travel, column by column when vertical and row by
    // row otherwise, so that one step and a wrap are plain arithmetic on a single number.
    qint64 pos = vertical ? qint64(m_active.col) * rows + m_active.row : qint64(m_active.row) * cols + m_active.col;
    // The last step comes back to the active cell itself, so each cell is tried once. If none is
    // unlocked and visible, the cursor stays.
    for (qint64 i = 1; i <= total; ++i) {
        // In C++ the remainder of a negative number is negative, hence the second one: stepping
        // back from 0 among 20 cells gives -1, then 19.
        qint64 q = ((pos + (backwards ? -i : i)) % total + total) % total;
        const int r = vertical ? int(q % rows) : int(q / cols);
        const int c = vertical ? int(q / rows) : int(q % cols);
        if (m_layout->rowHidden(r) || m_layout->colHidden(c))
            continue;
        if (!m_book->format(m_book->activeSheet, r, c).locked) {
            setCursorCell(r, c, false);
            return;
        }
    }
}

// ---- editing ----------------------------------------------------------------------------------

bool SS::IsEditing() const
{
    return m_editing;
}

bool SS::beginEdit(const QString &initial, bool replace)
{
    // Opens the editor on the active cell. With replace, the text given takes the place of the
    // content, as when the user just types; without it, the text is added to the cell's present
    // entry, as for F2. It returns true if an edit is open afterwards, including one that was open
    // before.
    if (m_editing)
        return true;
    if (!m_selObjects.isEmpty())
        return false;
    const int s = m_book->activeSheet;
    if (currentSheet().protection.enabled && m_book->format(s, m_active.row, m_active.col).locked) {
        QApplication::beep();
        if (messageHandler)
            messageHandler(ErrorNumberToText(kErrLocked));
        else
            QMessageBox::warning(this, m_appName, ErrorNumberToText(kErrLocked));
        return false;
    }
    // A hidden formula on a protected sheet must not show, so the edit starts without it; this
    // keeps it from the StartEdit listeners as well.
    const bool hideFormula = currentSheet().protection.enabled && m_book->format(s, m_active.row, m_active.col).hidden;
    const QString start = replace ? initial : (hideFormula ? QString() : m_book->formulaText(s, m_active.row, m_active.col)) + initial;
    bool cancel = false;
    // Listeners are asked before any state changes, so a cancelled edit leaves nothing to undo.
    emit StartEdit(start, &cancel);
    if (cancel)
        return false;
    m_editing = true;
    m_editFromBar = false;
    // The target is remembered apart from m_active, because the entry belongs to this cell
    // wherever the active cell is when it is stored.
    m_editCell = m_active;
    // Scrolling must come before the rectangle is taken, or the editor would open where the cell
    // was.
    scrollToCell(m_active.row, m_active.col);
    const QRect rc = cellRectPixels(m_active.row, m_active.col);
    const CellFormat &f = m_book->format(s, m_active.row, m_active.col);
    m_editor->setFont(CellPainter::cellFont(f.font, pixelsPerTwip()));
    m_editor->setText(start);
    // The editor covers the cell and is at least 120 pixels wide, so there is room to type in a
    // narrow column.
    m_editor->setGeometry(rc.adjusted(1, 1, 0, 0).united(QRect(rc.topLeft() + QPoint(1, 1),
                                                              QSize(std::max(rc.width(), 120), rc.height()))));
    // Without in-cell editing the edit bar takes the input, but only if it is shown; otherwise the
    // cell editor is used all the same, so there is a place to type. m_editFromBar tells
    // commitEdit which of the two to read.
    if (m_allowInCellEditing || !m_showEditBar) {
        m_editor->show();
        m_editor->setFocus(Qt::OtherFocusReason);
        m_editor->end(false);
    } else {
        m_editFromBar = true;
        m_editBar->setFocus(Qt::OtherFocusReason);
    }
    m_editBar->setText(start);
    return true;
}

void SS::endEditWidgets()
{
    m_editing = false;
    m_editFromBar = false;
    // Focus has to be read before the editor is hidden, since hiding takes it away. It goes back
    // to the grid only if one of the two editors had it, so an edit ended from elsewhere does not
    // steal the focus.
    const bool hadFocus = m_editor->hasFocus() || m_editBar->hasFocus();
    m_editor->hide();
    if (hadFocus)
        QWidget::setFocus(Qt::OtherFocusReason);
    updateEditBar();
    viewport()->update();
}

void SS::CancelCellEdit()
{
    if (!m_editing)
        return;
    // The book is untouched, as nothing is written before a commit. The editor is closed before
    // the signal, so listeners already find IsEditing() false.
    endEditWidgets();
    emit CancelEdit();
}

bool SS::EndCellEdit()
{
    if (!m_editing)
        return true;
    return commitEdit();
}

bool SS::commitEdit()
{
    // Stores the open entry in steps: checks of the text, the EndEdit listeners, closing the
    // editor, then the book. False from the checks or a listener leaves the editor open with its
    // text, so callers must stop and not move on. False from the book comes after the editor has
    // closed.
    if (!m_editing)
        return true;
    auto tell = [this](const QString &msg) {
        QApplication::beep();
        if (messageHandler)
            messageHandler(msg);
        else
            QMessageBox::warning(this, m_appName, msg);
    };
    const QString text = m_editFromBar ? m_editBar->text() : m_editor->text();
    // The length counts the whole entry, including the equals sign of a formula.
    if (text.size() > 255) {
        tell(QStringLiteral("A cell can hold at most 255 characters."));
        return false;
    }
    QChar bad;
    // Text is limited to what Windows-1252 can hold; the first check failing here names the
    // character, so the user can find it.
    if (!quorix::cp1252::canEncode(text, quorix::cp1252::Undefined::Refuse, &bad)) {
        tell(QStringLiteral("The character \"%1\" cannot be stored in this workbook.").arg(bad));
        return false;
    }
    // A lone equals sign is stored as text, not parsed as a formula.
    const bool isFormula = text.startsWith(u'=') && text.size() > 1;
    if (isFormula && !m_allowFormulas) {
        tell(QStringLiteral("Formulas cannot be entered here."));
        return false;
    }
    const int s = m_book->activeSheet;
    if (isFormula) {
        quorix::formula::ParseContext ctx;
        // Names defined in the book are made known to the parser, looked up from the active sheet.
        ctx.isName = [this, s](const QString &n) { return m_book->findName(n, s) != nullptr; };
        const auto res = quorix::formula::parseFormula(text.mid(1), ctx);
        if (!res.ok()) {
            tell(res.error.isEmpty() ? QStringLiteral("The formula contains an error.") : res.error);
            // The parser was given the text without its equals sign, so its position is one short
            // of the editor's: an error at 4 puts the cursor at 5.
            if (!m_editFromBar && res.errorPos >= 0)
                m_editor->setCursorPosition(res.errorPos + 1);
            return false;
        }
    }
    bool cancel = false;
    // Listeners see only entries that passed the checks above, and can still refuse; the user then
    // stays in the editor.
    emit EndEdit(text, &cancel);
    if (cancel)
        return false;
    const CellRef at = m_editCell;
    // Set before the editor closes and cleared once the book has answered, so that selectRanges
    // does not commit again in between.
    m_inCommit = true;
    endEditWidgets();
    QString error;
    m_book->takeCircularReference(); // only what this entry closes is told
    const bool ok = m_book->setEntry(s, at.row, at.col, text, &error);
    m_inCommit = false;
    if (!ok) {
        tell(error);
        return false;
    }
    // The engine tells the circle an entry closes; where it recalculated the whole book
    // instead (its graph was rebuilt), the entry is checked here.
    auto circle = m_book->takeCircularReference();
    if (!circle && isFormula && formulaReadsItself(*m_book, s, at.row, at.col))
        circle = Workbook::CircularReference{s, at.row, at.col};
    // A circular reference is only reported. The entry stays in the cell and the commit counts as
    // done.
    if (circle)
        tell(Workbook::circularReferenceText(*circle));
    updateEditBar();
    return true;
}

// ---- keys -----------------------------------------------------------------------------------

bool SS::eventFilter(QObject *watched, QEvent *e)
{
    // While the cell editor has the focus its keys do not reach keyPressEvent, so KeyDown is
    // emitted here too. Returning true keeps a key from the editor. Left, Right, Home and End are
    // not handled and go on moving the text cursor.
    if (watched == m_editor && e->type() == QEvent::KeyPress && m_editing) {
        auto *ke = static_cast<QKeyEvent *>(e);
        emit KeyDown(controls::WindowsKeyCode(ke->key()), controls::WindowsShiftState(ke->modifiers()));
        const bool shift = ke->modifiers() & Qt::ShiftModifier;
        switch (ke->key()) {
        case Qt::Key_Escape:
            CancelCellEdit();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The cursor moves only if the entry was accepted. A selection of several cells is
            // walked through first, a protected sheet leads to the next unlocked cell, and
            // otherwise Enter goes one down if that is switched on.
            if (commitEdit()) {
                if (!m_sel.isEmpty() && !primaryRange().isSingleCell())
                    moveWithinSelection(shift, m_enterMovesDown);
                else if (currentSheet().protection.enabled)
                    nextUnlocked(shift, m_enterMovesDown);
                else if (m_enterMovesDown)
                    moveActive(shift ? -1 : 1, 0, false);
            }
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (commitEdit()) {
                // Qt reports Shift+Tab as Key_Backtab, so either sign means backwards.
                const bool back = shift || ke->key() == Qt::Key_Backtab;
                if (!primaryRange().isSingleCell())
                    moveWithinSelection(back, false);
                else if (currentSheet().protection.enabled)
                    nextUnlocked(back, false);
                else
                    moveActive(0, back ? -1 : 1, false);
            }
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (commitEdit())
                moveActive(ke->key() == Qt::Key_Up ? -1 : 1, 0, false);
            return true;
        default:
            break;
        }
    }
    if (watched == m_editor && e->type() == QEvent::ShortcutOverride) {
        // The editor keeps Ctrl+C, Ctrl+X, Ctrl+V and the like for its text.
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->matches(QKeySequence::Copy) || ke->matches(QKeySequence::Cut) || ke->matches(QKeySequence::Paste)
            || ke->matches(QKeySequence::SelectAll) || ke->matches(QKeySequence::Undo)) {
            // Accepting the override makes Qt deliver the keys to the editor as ordinary key
            // presses instead of triggering a shortcut.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

void SS::keyPressEvent(QKeyEvent *e)
{
    emit KeyDown(controls::WindowsKeyCode(e->key()), controls::WindowsShiftState(e->modifiers()));
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int rowsPage = visibleRowsBelowTop();
    // Escape undoes one thing at a time: it leaves a drawing mode first, and only the next press
    // drops the selected objects.
    if (m_mode != kModeNormal && e->key() == Qt::Key_Escape) {
        SetMode(kModeNormal);
        return;
    }
    // With objects selected, only Delete and Escape are theirs; the other keys go on to act on the
    // cells.
    if (!m_selObjects.isEmpty()) {
        if (e->key() == Qt::Key_Delete) {
            ObjDelete();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            ObjDeselectAll();
            return;
        }
    }
    // Ctrl+arrow goes to the edge of the data: the last filled cell before an empty one, or
    // the next filled cell across empty ones, else the edge of the sheet.
    auto dataEdge = [&](int dr, int dc) {
        auto filled = [&](int r, int c) {
            const Cell *cl = m_book->cell(m_book->activeSheet, r, c);
            return cl && !cl->isBlank();
        };
        int r = m_active.row, c = m_active.col;
        auto inside = [&](int rr, int cc) { return rr >= 0 && cc >= 0 && rr < m_maxRow && cc < m_maxCol; };
        if (!inside(r + dr, c + dc))
            return;
        // With rows 0 to 4 filled, 5 to 8 empty and 9 filled, Ctrl+Down goes from 0 to 4, then
        // from 4 to 9, and from 9 to the last row if nothing follows.
        if (filled(r, c) && filled(r + dr, c + dc)) {
            while (inside(r + dr, c + dc) && filled(r + dr, c + dc)) {
                r += dr;
                c += dc;
            }
        } else {
            r += dr;
            c += dc;
            // The position has already moved one step, so the loop tests the cell it stands on and
            // stops at the first filled one or at the edge.
            while (inside(r + dr, c + dc) && !filled(r, c)) {
                r += dr;
                c += dc;
            }
        }
        setCursorCell(r, c, shift);
    };
    switch (e->key()) {
    case Qt::Key_Left:
        if (ctrl) dataEdge(0, -1); else moveActive(0, -1, shift);
        return;
    case Qt::Key_Right:
        if (ctrl) dataEdge(0, 1); else moveActive(0, 1, shift);
        return;
    case Qt::Key_Up:
        if (ctrl) dataEdge(-1, 0); else moveActive(-1, 0, shift);
        return;
    case Qt::Key_Down:
        if (ctrl) dataEdge(1, 0); else moveActive(1, 0, shift);
        return;
    case Qt::Key_PageDown: moveActive(rowsPage, 0, shift); return;
    case Qt::Key_PageUp: moveActive(-rowsPage, 0, shift); return;
    case Qt::Key_Home:
        if (ctrl) setCursorCell(0, 0, shift); else setCursorCell(m_active.row, 0, shift);
        return;
    case Qt::Key_End:
        // LastRow and LastCol count from 1 here, so 1 is taken off; the maximum keeps an empty
        // sheet at the first cell. End without Ctrl does nothing.
        if (ctrl) setCursorCell(std::max(0, std::min(m_maxRow, LastRow()) - 1),
                                std::max(0, std::min(m_maxCol, LastCol()) - 1), shift);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool back = shift || e->key() == Qt::Key_Backtab;
        if (!primaryRange().isSingleCell()) moveWithinSelection(back, false);
        else if (currentSheet().protection.enabled) nextUnlocked(back, false);
        else moveActive(0, back ? -1 : 1, false);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!primaryRange().isSingleCell()) moveWithinSelection(shift, m_enterMovesDown);
        else if (currentSheet().protection.enabled) nextUnlocked(shift, m_enterMovesDown);
        else if (m_enterMovesDown) moveActive(shift ? -1 : 1, 0, false);
        return;
    case Qt::Key_F2:
        beginEdit(QString(), false);
        return;
    case Qt::Key_Delete:
        if (m_allowDelete)
            deleteSelectionContents();
        return;
    case Qt::Key_Backspace:
        // The editor opens empty, but the old content is lost only when the entry is stored;
        // Escape still keeps it.
        if (beginEdit(QString(), true))
            return;
        return;
    default:
        break;
    }
    if (e->matches(QKeySequence::Copy)) { EditCopy(); return; }
    if (e->matches(QKeySequence::Cut)) { EditCut(); return; }
    if (e->matches(QKeySequence::Paste)) { EditPaste(); return; }
    if (e->matches(QKeySequence::SelectAll)) { SetSelection(0, 0, 0, 0); return; }
    const QString t = e->text();
    // Text with Ctrl or Alt held is left to shortcuts. Any other printable key starts an entry
    // with itself as the first character.
    if (!t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        beginEdit(t, true);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

void SS::inputMethodEvent(QInputMethodEvent *e)
{
    // Text composed with an input method arrives here and not as a key press, so it has to start
    // an entry too.
    if (!e->commitString().isEmpty() && !m_editing) {
        beginEdit(e->commitString(), true);
        e->accept();
        return;
    }
    QAbstractScrollArea::inputMethodEvent(e);
}

void SS::deleteSelectionContents()
{
    if (!m_selObjects.isEmpty()) {
        ObjDelete();
        return;
    }
    // All ranges are checked before the first is cleared, so one locked range leaves every cell as
    // it was.
    for (const Range &r : m_sel)
        if (!userMayChange(r)) {
            QApplication::beep();
            if (messageHandler)
                messageHandler(ErrorNumberToText(kErrLocked));
            else
                QMessageBox::warning(this, m_appName, ErrorNumberToText(kErrLocked));
            return;
        }
    // The two calls must stay paired; nothing between them may return early.
    m_book->beginUpdate();
    for (const Range &r : m_sel)
        m_book->clear(m_book->activeSheet, r, ClearWhat::Contents);
    m_book->endUpdate();
}

// ---- mouse ----------------------------------------------------------------------------------

void SS::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    emit GotFocus();
    viewport()->update();
}

void SS::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept(); // no context menu of our own
}

void SS::wheelEvent(QWheelEvent *e)
{
    // A common wheel notch reports 120, which makes 3 rows. Smaller turns give 0 steps and go to
    // the base class. The bar limits the value and its signal leads to scrollContentsBy, which
    // moves the view.
    const int steps = e->angleDelta().y() / 40;
    if (steps != 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - steps);
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

bool SS::viewportEvent(QEvent *e)
{
    return QAbstractScrollArea::viewportEvent(e);
}

bool SS::event(QEvent *e)
{
    return QAbstractScrollArea::event(e);
}

void SS::mousePressEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // The press decides by place what a drag will mean and records it in m_drag; mouseMoveEvent
    // and mouseReleaseEvent only follow that. The tests run from special to general: drawing,
    // headings, corner, objects, fill handle, selection edge and at last the cell, and the first
    // match wins.
    m_pressPos = pos;
    m_dragPos = pos;
    if (!hasFocus() && !m_editing)
        QWidget::setFocus(Qt::MouseFocusReason);
    int row = -1, col = -1;
    cellAtPixel(pos, row, col);
    const QPoint o = gridOrigin();
    if (e->button() == Qt::RightButton) {
        // Listeners count rows and columns from 1, so 0 stands for a heading. A right click
        // changes neither the selection nor an open edit.
        emit RClick(row + 1, col + 1);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // A refused entry swallows the click, and the user stays in the editor.
    if (m_editing && !commitEdit())
        return;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;

    // Drawing starts only over cells, so the headings still work in the drawing modes.
    if (m_mode != kModeNormal && row >= 0 && col >= 0) {
        if (m_mode == kModePolygon) {
            if (m_polygon.isEmpty())
                m_polygon.push_back(pos);
            m_polygon.push_back(pos);
            viewport()->update();
            return;
        }
        m_drag = Drag::Draw;
        return;
    }
    // Column and row headings; their borders resize.
    if (pos.y() < o.y() && pos.x() >= o.x()) {
        // Row 0 serves only to get the column's left and right edges. Within 3 pixels of the right
        // edge this column is resized; within 3 of the left edge it is the one before, so 2 pixels
        // into D resizes C.
        const QRect rc = cellRectPixels(0, col);
        if (m_allowResize && std::abs(pos.x() - (rc.right() + 1)) <= 3) {
            m_drag = Drag::ResizeCol;
            m_dragIndex = col;
            return;
        }
        if (m_allowResize && col > 0 && std::abs(pos.x() - rc.left()) <= 3) {
            m_drag = Drag::ResizeCol;
            m_dragIndex = col - 1;
            return;
        }
        if (!m_allowSelections || col >= m_maxCol)
            return;
        // Whole columns run to kLastRow, not just to m_maxRow.
        Range r(0, col, kLastRow, col);
        if (shift)
            r = Range(0, std::min(m_anchor.col, col), kLastRow, std::max(m_anchor.col, col));
        if (ctrl) {
            QVector<Range> s = m_sel;
            s.push_back(r);
            m_sel = s;
            // The active cell is put in the top scrolled row and not in row 0, so it is in view
            // without scrolling.
            m_active = {m_topRow, col};
        } else {
            m_sel = {r};
            if (!shift) {
                m_active = {m_topRow, col};
                m_anchor = {0, col};
            }
        }
        m_selObjects.clear();
        m_drag = Drag::ColHeads;
        selectionChanged();
        return;
    }
    if (pos.x() < o.x() && pos.y() >= o.y()) {
        const QRect rc = cellRectPixels(row, 0);
        // Rows are lower than columns are wide, so the border is caught within 2 pixels instead of
        // 3.
        if (m_allowResize && std::abs(pos.y() - (rc.bottom() + 1)) <= 2) {
            m_drag = Drag::ResizeRow;
            m_dragIndex = row;
            return;
        }
        if (m_allowResize && row > 0 && std::abs(pos.y() - rc.top()) <= 2) {
            m_drag = Drag::ResizeRow;
            m_dragIndex = row - 1;
            return;
        }
        if (!m_allowSelections || row >= m_maxRow)
            return;
        Range r(row, 0, row, kLastCol);
        if (shift)
            r = Range(std::min(m_anchor.row, row), 0, std::max(m_anchor.row, row), kLastCol);
        if (ctrl) {
            m_sel.push_back(r);
            m_active = {row, m_leftCol};
        } else {
            m_sel = {r};
            if (!shift) {
                m_active = {row, m_leftCol};
                m_anchor = {row, 0};
            }
        }
        m_selObjects.clear();
        m_drag = Drag::RowHeads;
        selectionChanged();
        return;
    }
    if (pos.x() < o.x() && pos.y() < o.y()) {
        if (m_allowSelections)
            SetSelection(0, 0, 0, 0);
        return;
    }
    // Clicks on the grey area beyond the sheet do nothing.
    if (row < 0 || col < 0 || row >= m_maxRow || col >= m_maxCol)
        return;
    // Drawing objects lie on top of the cells.
    {
        const wb::Sheet &sh = currentSheet();
        const double s = pixelsPerTwip();
        const QRect c0 = cellRectPixels(m_topRow, m_leftCol);
        // The list is searched from its end, so where objects overlap the later one is taken.
        for (int i = int(sh.objects.size()) - 1; i >= 0; --i) {
            const DrawingObject &ob = sh.objects[i];
            const QRectF tw = CellPainter::objectRectTwips(*m_layout, ob);
            const QRectF px(QPointF(c0.left() + (tw.left() - m_layout->colX(m_leftCol)) * s,
                                    c0.top() + (tw.top() - m_layout->rowY(m_topRow)) * s),
                            QSizeF(tw.width() * s, tw.height() * s));
            // A margin of 3 pixels makes thin lines easy to hit, and normalizing allows for
            // objects with a negative width or height.
            if (px.normalized().adjusted(-3, -3, 3, 3).contains(pos)) {
                ObjSelect(ob.id, ctrl);
                m_drag = Drag::MoveObject;
                m_dragIndex = ob.id;
                return;
            }
        }
    }
    if (!m_selObjects.isEmpty())
        m_selObjects.clear();
    // The fill handle.
    const Range pr = primaryRange();
    if (m_allowFillRange && !pr.isWholeColumns() && !pr.isWholeRows()) {
        const QRect u = cellRectPixels(pr.r1, pr.c1).united(cellRectPixels(pr.r2, pr.c2));
        // The handle is tested before the edge, because the corner also lies within the edge's
        // band and would start a move instead.
        if ((pos - u.bottomRight()).manhattanLength() <= 4) {
            m_drag = Drag::Fill;
            m_fillTarget = pr;
            return;
        }
    }
    // The selection's edge drags the cells to another place.
    if (m_allowMoveRange && m_sel.size() == 1 && !pr.isWholeColumns() && !pr.isWholeRows() && !shift && !ctrl) {
        const QRect u = cellRectPixels(pr.r1, pr.c1).united(cellRectPixels(pr.r2, pr.c2));
        // The edge is a band reaching 3 pixels to either side of the border: inside the enlarged
        // rectangle but not inside the reduced one.
        const bool onEdge = u.adjusted(-3, -3, 3, 3).contains(pos) && !u.adjusted(3, 3, -3, -3).contains(pos);
        if (onEdge) {
            m_drag = Drag::Move;
            // Row and column are packed into one number, which mouseMoveEvent takes apart with /
            // and % by kMaxCols; this works because col is less than kMaxCols.
            m_dragIndex = row * kMaxCols + col; // where the block was taken
            m_fillTarget = pr;
            return;
        }
    }
    // With selections off, the cursor still moves but no drag begins, so no range can be pulled
    // open.
    if (!m_allowSelections) {
        setCursorCell(row, col, false);
        return;
    }
    if (shift) {
        setCursorCell(row, col, true);
    } else if (ctrl) {
        // The new range goes to the end of the list with its own anchor, and dragging then changes
        // just that last range.
        m_sel.push_back(Range(row, col, row, col));
        m_active = {row, col};
        m_anchor = m_active;
        selectionChanged();
    } else {
        setCursorCell(row, col, false);
    }
    m_drag = Drag::Select;
}

void SS::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    m_dragPos = pos;
    int row = -1, col = -1;
    cellAtPixel(pos, row, col);
    const QPoint o = gridOrigin();
    const double s = pixelsPerTwip();
    // With no drag under way, only the pointer's shape changes. The distances match those of
    // mousePressEvent, so the resize cursor shows where a press would resize.
    if (m_drag == Drag::None) {
        // Resize cursor over heading borders.
        Qt::CursorShape shape = m_mode != kModeNormal ? Qt::CrossCursor : Qt::ArrowCursor;
        if (m_allowResize && pos.y() < o.y() && pos.x() >= o.x() && col >= 0) {
            const QRect rc = cellRectPixels(0, col);
            if (std::abs(pos.x() - (rc.right() + 1)) <= 3 || (col > 0 && std::abs(pos.x() - rc.left()) <= 3))
                shape = Qt::SplitHCursor;
        } else if (m_allowResize && pos.x() < o.x() && pos.y() >= o.y() && row >= 0) {
            const QRect rc = cellRectPixels(row, 0);
            if (std::abs(pos.y() - (rc.bottom() + 1)) <= 2 || (row > 0 && std::abs(pos.y() - rc.top()) <= 2))
                shape = Qt::SplitVCursor;
        }
        viewport()->setCursor(shape);
        if (m_mode == kModePolygon && !m_polygon.isEmpty())
            viewport()->update();
        return;
    }
    switch (m_drag) {
    case Drag::Select:
        if (row >= 0 && col >= 0) {
            // The last range is spanned anew from the anchor to the pointer. It is set only when
            // the cell under the pointer changes, so SelChange is not sent for every pixel.
            const Range r = clampToMax(Range(m_anchor.row, m_anchor.col, row, col));
            if (m_sel.isEmpty() || m_sel.back() != r) {
                m_sel.back() = r;
                selectionChanged();
            }
        }
        break;
    case Drag::ColHeads:
        if (col >= 0) {
            const Range r(0, std::min(m_anchor.col, col), kLastRow, std::min(m_maxCol - 1, std::max(m_anchor.col, col)));
            if (m_sel.back() != r) {
                m_sel.back() = r;
                selectionChanged();
            }
        }
        break;
    case Drag::RowHeads:
        if (row >= 0) {
            const Range r(std::min(m_anchor.row, row), 0, std::min(m_maxRow - 1, std::max(m_anchor.row, row)), kLastCol);
            if (m_sel.back() != r) {
                m_sel.back() = r;
                selectionChanged();
            }
        }
        break;
    case Drag::ResizeCol:
    case Drag::ResizeRow:
    case Drag::Draw:
    case Drag::MoveObject:
        viewport()->update();
        break;
    case Drag::Move:
        if (row >= 0 && col >= 0) {
            const Range pr = primaryRange();
            // The distance is measured from the cell where the block was taken, not from its
            // corner, so the block does not jump. Rows 1 to 2 taken at row 2 and dragged to row 5
            // go to rows 4 to 5.
            const int dr = row - m_dragIndex / kMaxCols, dc = col - m_dragIndex % kMaxCols;
            const Range t(pr.r1 + dr, pr.c1 + dc, pr.r2 + dr, pr.c2 + dc);
            // A target that would leave the sheet is ignored, and the last one that fitted stays.
            if (t.r1 >= 0 && t.c1 >= 0 && t.r2 < m_maxRow && t.c2 < m_maxCol && t != m_fillTarget) {
                m_fillTarget = t;
                viewport()->update();
            }
        }
        break;
    case Drag::Fill:
        if (row >= 0 && col >= 0) {
            const Range pr = primaryRange();
            // The target starts as the selection and grows on one side only. With the selection
            // ending at row 3 and column 2, a pointer at row 6, column 4 fills down to row 6; at
            // row 4, column 6 it fills right to column 6. Back inside the selection, the target
            // equals it and nothing is filled.
            Range t = pr;
            // Fill goes down or right, whichever the pointer has moved further along.
            if (row - pr.r2 >= col - pr.c2 && row > pr.r2)
                t.r2 = std::min(row, m_maxRow - 1);
            else if (col > pr.c2)
                t.c2 = std::min(col, m_maxCol - 1);
            if (t != m_fillTarget) {
                m_fillTarget = t;
                viewport()->update();
            }
        }
        break;
    default:
        break;
    }
    Q_UNUSED(s);
}

void SS::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // The drag is cleared before its work is done, so message boxes and listeners running
    // meanwhile find no drag in progress.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    int row = -1, col = -1;
    cellAtPixel(pos, row, col);
    const double s = pixelsPerTwip();
    switch (drag) {
    case Drag::ResizeCol: {
        const QRect rc = cellRectPixels(0, m_dragIndex);
        // The new width runs from the column's own left edge to the pointer; a pointer left of
        // that edge gives 0.
        const int twips = int(std::lround(std::max(0, pos.x() - rc.left()) / s));
        int units = SheetLayout::twipsToWidth(twips);
        units = std::clamp(units, 0, 255 * 256);
        QVector<int> cols{m_dragIndex};
        // If the dragged column belongs to a selection of whole columns, all of that range get the
        // same width: with B to D selected, dragging C sets B, C and D.
        for (const Range &r : m_sel)
            if (r.isWholeColumns() && r.c1 <= m_dragIndex && m_dragIndex <= r.c2)
                for (int c = r.c1; c <= r.c2; ++c)
                    if (c != m_dragIndex)
                        cols.push_back(c);
        m_book->beginUpdate();
        for (int c : cols)
            m_book->setColumnWidth(m_book->activeSheet, c, c, units);
        m_book->endUpdate();
        break;
    }
    case Drag::ResizeRow: {
        const QRect rc = cellRectPixels(m_dragIndex, 0);
        // The height is limited to 409 points, which is 8180 twips. Only the dragged row changes,
        // whatever is selected.
        const int twips = std::clamp(int(std::lround(std::max(0, pos.y() - rc.top()) / s)), 0, 409 * 20);
        m_book->setRowHeight(m_book->activeSheet, m_dragIndex, m_dragIndex, twips);
        break;
    }
    case Drag::Fill:
        if (m_fillTarget != primaryRange()) {
            const Range pr = primaryRange();
            const Range t = m_fillTarget;
            // The target includes the source cells, so the whole of it must be open to change.
            if (!userMayChange(t)) {
                QApplication::beep();
                if (messageHandler)
                    messageHandler(ErrorNumberToText(kErrLocked));
                else
                    QMessageBox::warning(this, m_appName, ErrorNumberToText(kErrLocked));
            } else {
                m_sel = {t};
                // A fill grows in one direction only, so a lower end further down means down and
                // anything else means right.
                if (t.r2 > pr.r2)
                    m_book->copyDown(m_book->activeSheet, t);
                else
                    m_book->copyRight(m_book->activeSheet, t);
                selectionChanged();
            }
        }
        viewport()->update();
        break;
    case Drag::Move:
        if (m_fillTarget != primaryRange()) {
            const Range pr = primaryRange();
            // A move alters both places, so both must be open to change.
            if (!userMayChange(pr) || !userMayChange(m_fillTarget)) {
                refuseLocked();
            } else if (moveRange(*m_book, m_book->activeSheet, pr, m_fillTarget.topLeft())) {
                m_sel = {m_fillTarget};
                // The active cell keeps its place within the block by moving the same distance.
                // This happens only if the move succeeded; otherwise the selection stays.
                m_active = {m_active.row + m_fillTarget.r1 - pr.r1, m_active.col + m_fillTarget.c1 - pr.c1};
                m_anchor = m_active;
                selectionChanged();
            }
        }
        viewport()->update();
        break;
    case Drag::Draw:
        finishDrawing(m_pressPos, pos);
        break;
    case Drag::MoveObject:
        // A shift of 2 pixels or less counts as a click, so selecting an object does not nudge it.
        if ((pos - m_pressPos).manhattanLength() > 2)
            moveSelectedObjects(pos - m_pressPos);
        break;
    default:
        break;
    }
    // Drag::Select is set only by a press on a cell, so releasing after a fill, a move or a resize
    // sends no Click.
    if (e->button() == Qt::LeftButton && (drag == Drag::Select) && row >= 0 && col >= 0)
        emit Click(row + 1, col + 1);
    const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2
                       : e->button() == Qt::MiddleButton ? 4 : 0;
    // Positions are reported in twips of the screen, without the zoom: at 96 dpi pixel 100 is
    // 1500. MouseUp follows the work of the drag, so listeners see its result.
    const double perPx = 1440.0 / logicalDpiX();
    emit MouseUp(button, controls::WindowsShiftState(e->modifiers()), int(std::lround(pos.x() * perPx)),
                 int(std::lround(pos.y() * perPx)));
}

void SS::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (m_mode == kModePolygon && m_polygon.size() >= 3) {
        m_polygon.pop_back();
        finishPolygon();
        return;
    }
    int row = -1, col = -1;
    cellAtPixel(e->position().toPoint(), row, col);
    if (e->button() == Qt::LeftButton && row >= 0 && col >= 0 && m_mode == kModeNormal && m_selObjects.isEmpty()) {
        // DblClick comes before the edit starts, so listeners act on the cell first. The editor
        // then opens on the active cell, not on the row and column found here.
        emit DblClick(row + 1, col + 1);
        beginEdit(QString(), false);
    }
}

} // namespace sheet
