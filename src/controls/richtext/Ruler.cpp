/*
 * Draws the scale, margins, indents and tab stops of the joined control and turns mouse drags on
 * them into calls of the control's setters. It holds no copy of the formatting: painting and hit
 * testing read the control afresh, and the control's signals cause a repaint. A press picks the
 * marker, moves apply the snapped position, and the release ends the drag. Between these events
 * only the marker, the tab's index and the absolute place of the first line are remembered.
 */
#include "Ruler.h"

#include "TextControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace richtext {

namespace {
// The band fills y 6 to 22 of the 30 pixels, which leaves room above for the first-line marker and
// below for the left and right ones. hit() relies on the same numbers.
constexpr int kHeight = 30;
constexpr int kBandTop = 6;
constexpr int kBandBottom = 22;
} // namespace

Ruler::Ruler(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(tr("Ruler"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(false);
}

QSize Ruler::sizeHint() const { return {200, kHeight}; }

void Ruler::setTextControl(TextControl *control)
{
    // Joining the same control again must not connect its signals a second time.
    if (m_control == control)
        return;
    disconnect(m_c1);
    disconnect(m_c2);
    disconnect(m_c3);
    m_control = control;
    if (control) {
        auto upd = [this] { update(); };
        m_c1 = connect(control, &TextControl::viewChanged, this, upd);
        m_c2 = connect(control, &TextControl::selectionChanged, this, upd);
        m_c3 = connect(control, &TextControl::formatChanged, this, upd);
    }
    update();
}

double Ruler::scale() const
{
    // Pixels per twip. Without a control the value is that of 96 dpi at 100 percent: 1440 twips /
    // 15 = 96 pixels.
    return m_control ? m_control->viewScale() / kTwipsPerUnit : 1.0 / 15.0;
}

double Ruler::originX() const
{
    if (!m_control)
        return 0;
    // The ruler and the viewport are siblings at best, so both corners are mapped to window
    // coordinates and subtracted. This needs both widgets to be in the same window.
    const QPoint vp = m_control->viewport()->mapTo(m_control->window(), QPoint(0, 0));
    const QPoint me = mapTo(window(), QPoint(0, 0));
    return m_control->textOriginX() + vp.x() - me.x();
}

int Ruler::twipsAt(double x) const
{
    const double t = (x - originX()) / scale();
    const bool cm = m_control && m_control->Language() == 49;
    // Snaps to quarter centimetres (141.75 twips) or sixteenths of an inch (90 twips). In inches
    // 130 twips gives 1.44 steps, rounds to 1 and returns 90; in centimetres 300 gives 2.12 steps
    // and returns 284.
    const double step = cm ? 567.0 / 4 : 1440.0 / 16;
    return int(std::lround(std::round(t / step) * step));
}

double Ruler::markerX(Marker m, int tabIndex) const
{
    if (!m_control)
        return 0;
    const double s = scale();
    const double o = originX();
    // Selected paragraphs with different indents report -1 here and INT_MIN for the first line;
    // both are shown as 0.
    const int l = std::max(0, m_control->IndentL());
    const int fl = m_control->IndentFL() == INT_MIN ? 0 : m_control->IndentFL();
    const PageGeometry g = m_control->pageGeometry().sanitized();
    const int textW = g.width - g.marginL - g.marginR;
    switch (m) {
    case FirstLine: return o + (l + fl) * s;
    // These two share one x; hit() tells them apart by the height of the click.
    case LeftIndent:
    case BothIndents: return o + l * s;
    // The right indent counts inwards from the right text edge: 9000 twips of text with an indent
    // of 1440 puts the marker at 7560.
    case RightIndent: return o + (textW - std::max(0, m_control->IndentR())) * s;
    case TabMarker: {
        const QList<TabStop> tabs = m_control->Tabs();
        return tabIndex >= 0 && tabIndex < tabs.size() ? o + tabs[tabIndex].position * s : 0;
    }
    case None: break;
    }
    return 0;
}

void Ruler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!m_control)
        return;
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = scale();
    const double o = originX();
    const PageGeometry g = m_control->pageGeometry().sanitized();
    const int textW = g.width - g.marginL - g.marginR;
    const bool page = m_control->ViewMode() == TextControl::PageView;
    // In page view the grey band spans the whole sheet, so the margins stay visible on both sides
    // of the white text part. In normal view there is only the text part.
    const QRectF band(page ? o - g.marginL * s : o, kBandTop,
                      (page ? g.width : textW) * s, kBandBottom - kBandTop);
    p.fillRect(band, QColor(0xC8, 0xC8, 0xC8));
    p.fillRect(QRectF(o, kBandTop, textW * s, kBandBottom - kBandTop), Qt::white);
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    p.drawRect(band);

    // The scale, numbered from the text's left edge.
    const bool cm = m_control->Language() == 49;
    const double unit = cm ? 567.0 : 1440.0;
    const int sub = cm ? 4 : 8;
    QFont f = font();
    f.setPointSizeF(7);
    p.setFont(f);
    const double from = band.left(), to = band.right();
    // Ticks are counted from the text edge, so those in the left margin have negative numbers. One
    // tick is 180 twips in inches (1440 / 8) and 141.75 in centimetres (567 / 4).
    const int firstTick = int(std::floor((from - o) / (unit / sub * s)));
    const int lastTick = int(std::ceil((to - o) / (unit / sub * s)));
    // The cap of 4000 ticks bounds the work if the page is very wide or the scale very small.
    for (int i = firstTick; i <= lastTick && i - firstTick < 4000; ++i) {
        const double x = o + i * unit / sub * s;
        if (x < from || x > to)
            continue;
        if (i % sub == 0) {
            // The zero point carries no number. abs() makes the numbers in the left margin count
            // upwards away from the text.
            if (i != 0) {
                const QString label = QString::number(std::abs(i / sub));
                p.drawText(QRectF(x - 15, kBandTop, 30, kBandBottom - kBandTop), Qt::AlignCenter, label);
            }
        } else {
            // Half units get the long tick: every fourth one in inches, every second one in
            // centimetres.
            const double len = (i % (sub / 2) == 0) ? 5 : 2;
            const double mid = (kBandTop + kBandBottom) / 2.0;
            p.drawLine(QPointF(x, mid - len / 2), QPointF(x, mid + len / 2));
        }
    }

    // Indent markers.
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    auto tri = [&](double x, bool down, double y) {
        QPainterPath path;
        if (down) {
            path.moveTo(x - 4, y);
            path.lineTo(x + 4, y);
            path.lineTo(x, y + 5);
        } else {
            path.moveTo(x - 4, y);
            path.lineTo(x + 4, y);
            path.lineTo(x, y - 5);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    tri(markerX(FirstLine), true, kBandTop - 5 + 1);
    const double lx = markerX(LeftIndent);
    tri(lx, false, kBandBottom);
    // The small box below the left-indent triangle is the grip that moves the left indent and the
    // first line together.
    p.drawRect(QRectF(lx - 4, kBandBottom, 8, 4));
    tri(markerX(RightIndent), false, kBandBottom);

    // Tab stops.
    p.setPen(QPen(Qt::black, 1.5));
    const QList<TabStop> tabs = m_control->Tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        const double x = markerX(TabMarker, i);
        const double y = kBandBottom - 3;
        switch (tabs[i].type) {
        case QTextOption::RightTab:
            p.drawLine(QPointF(x, y - 5), QPointF(x, y));
            p.drawLine(QPointF(x - 4, y), QPointF(x, y));
            break;
        case QTextOption::CenterTab:
            p.drawLine(QPointF(x, y - 5), QPointF(x, y));
            p.drawLine(QPointF(x - 3, y), QPointF(x + 3, y));
            break;
        case QTextOption::DelimiterTab:
            p.drawLine(QPointF(x, y - 5), QPointF(x, y));
            p.drawLine(QPointF(x - 3, y), QPointF(x + 3, y));
            p.drawPoint(QPointF(x + 2, y - 3));
            break;
        default:
            p.drawLine(QPointF(x, y - 5), QPointF(x, y));
            p.drawLine(QPointF(x, y), QPointF(x + 4, y));
            break;
        }
    }
}

// Needs a control, which the caller checks. The order decides overlaps: indent markers win over
// tab stops, and from the band's lower edge down the box wins over the triangle. *tab is written
// only when a tab stop is hit.
Ruler::Marker Ruler::hit(const QPoint &pt, int *tab) const
{
    const double x = pt.x();
    if (pt.y() <= kBandTop + 1 && std::abs(x - markerX(FirstLine)) <= 5)
        return FirstLine;
    if (pt.y() >= kBandBottom && std::abs(x - markerX(BothIndents)) <= 5)
        return BothIndents;
    if (pt.y() >= kBandBottom - 6 && std::abs(x - markerX(LeftIndent)) <= 5)
        return LeftIndent;
    if (pt.y() >= kBandBottom - 6 && std::abs(x - markerX(RightIndent)) <= 5)
        return RightIndent;
    if (pt.y() < kBandTop + 2 && std::abs(x - markerX(FirstLine)) <= 5)
        return FirstLine;
    const QList<TabStop> tabs = m_control->Tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (std::abs(x - markerX(TabMarker, i)) <= 4) {
            *tab = i;
            return TabMarker;
        }
    }
    return None;
}

void Ruler::mousePressEvent(QMouseEvent *e)
{
    if (!m_control || e->button() != Qt::LeftButton)
        return;
    int tab = -1;
    m_drag = hit(e->position().toPoint(), &tab);
    m_dragTab = tab;
    const int fl = m_control->IndentFL() == INT_MIN ? 0 : m_control->IndentFL();
    // The first line's distance from the text edge is kept for the whole drag, because the control
    // stores it relative to the left indent that LeftIndent is about to change.
    m_flAbsolute = std::max(0, m_control->IndentL()) + fl;
    if (m_drag == None) {
        // A click on the text part of the scale sets a left tab.
        const int t = twipsAt(e->position().x());
        const PageGeometry g = m_control->pageGeometry().sanitized();
        if (t > 0 && t < g.width - g.marginL - g.marginR) {
            QList<TabStop> tabs = m_control->Tabs();
            tabs.append(TabStop{t, QTextOption::LeftTab});
            std::sort(tabs.begin(), tabs.end(), [](auto &a, auto &b) { return a.position < b.position; });
            m_control->setTabs(tabs);
            // The control sorts and converts the stops, so the new one is looked up by position
            // instead of assuming where it landed. The same press can then go on dragging it.
            const QList<TabStop> now = m_control->Tabs();
            for (int i = 0; i < now.size(); ++i)
                if (now[i].position == t)
                    m_dragTab = i;
            m_drag = TabMarker;
        }
    }
}

void Ruler::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_control || m_drag == None)
        return;
    const PageGeometry g = m_control->pageGeometry().sanitized();
    const int textW = g.width - g.marginL - g.marginR;
    // Clamping to the text width keeps markers and tab stops out of the margins.
    const int t = std::clamp(twipsAt(e->position().x()), 0, textW);
    switch (m_drag) {
    case FirstLine:
        // Stored relative to the left indent, so it may go negative: with a left indent of 720,
        // dragging to 360 sets -360, a hanging first line.
        m_control->setIndentFL(t - std::max(0, m_control->IndentL()));
        break;
    case LeftIndent: // the first line stays where it is
        m_control->setIndentL(t);
        // With the first line at 1000 and the left indent dragged to 600, the relative indent
        // becomes 400 and the line starts at 1000 as before.
        m_control->setIndentFL(m_flAbsolute - t);
        break;
    case BothIndents:
        // The first-line indent is relative, so leaving it alone makes the first line move along.
        m_control->setIndentL(t);
        break;
    case RightIndent:
        m_control->setIndentR(textW - t);
        break;
    case TabMarker: {
        QList<TabStop> tabs = m_control->Tabs();
        // Several mouse moves snap to one position; comparing first avoids an undoable edit for
        // each of them.
        if (m_dragTab >= 0 && m_dragTab < tabs.size() && tabs[m_dragTab].position != t) {
            tabs[m_dragTab].position = t;
            m_control->setTabs(tabs);
            // Dragging a stop past another changes the sorted order, so its index is found again
            // before the next move.
            const QList<TabStop> now = m_control->Tabs();
            for (int i = 0; i < now.size(); ++i)
                if (now[i].position == t)
                    m_dragTab = i;
        }
        break;
    }
    case None:
        break;
    }
}

void Ruler::mouseReleaseEvent(QMouseEvent *e)
{
    // More than 10 pixels above or below the ruler counts as dragged off. Leaving it sideways does
    // not, since the position is clamped there.
    if (m_control && m_drag == TabMarker && m_dragTab >= 0
        && (e->position().y() > height() + 10 || e->position().y() < -10)) {
        QList<TabStop> tabs = m_control->Tabs();
        if (m_dragTab < tabs.size()) {
            tabs.removeAt(m_dragTab);
            m_control->setTabs(tabs);
        }
    }
    m_drag = None;
    m_dragTab = -1;
}

} // namespace richtext
