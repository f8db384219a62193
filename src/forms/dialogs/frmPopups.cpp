/*
 * Provides two toolbar popups, one with border presets and one with a colour palette, that return
 * a choice as a number through a callback. showUnder() stores the callback, places the popup and
 * then shows it; a choice hides the popup before the callback runs. In the palette, a child widget
 * turns mouse and keyboard input into an entry number and signals it to the popup around it. Both
 * popups are created once and reused, so a later showUnder() replaces the earlier callback.
 */
#include "forms/dialogs/frmPopups.h"

#include "forms/rules/CommandRules.h"
#include "platform/Twips.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

namespace quorix::forms {

namespace {

// Both popups are children of the owner passed to Instance() and are deleted with it. QPointer
// then reads as null, and a later call with an owner builds a new popup.
QPointer<frmBorders> g_borders;
QPointer<frmColors> g_colors;

constexpr Qt::WindowFlags kPopupFlags = Qt::Popup | Qt::FramelessWindowHint;

QColor toQColor(wb::ColorRef c)
{
    return QColor(wb::colorRefRed(c), wb::colorRefGreen(c), wb::colorRefBlue(c));
}

// A line of a preset's picture: nothing for style 0, thin, medium or double.
void drawSide(QPainter &p, QLineF line, int style, bool vertical)
{
    if (style <= 0)
        return;
    if (style == 6) {
        // The two lines of a double border lie 1.5 to either side of the true edge, shifted across
        // its direction: sideways for a vertical line, up and down for a horizontal one.
        const QPointF d = vertical ? QPointF(1.5, 0) : QPointF(0, 1.5);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(line.translated(-d));
        p.drawLine(line.translated(d));
        return;
    }
    p.setPen(QPen(Qt::black, style == 2 ? 2.5 : 1));
    p.drawLine(line);
}

// A 2 x 2 block of cells as the preset leaves it.
QPixmap presetPicture(int index, qreal dpr)
{
    const int size = 18;
    // Sized in device pixels, 36 by 36 at a ratio of 2, while the painter goes on working in 18 by
    // 18 units. Without this the icon would be blurred on dense screens.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Runs from 2.5 to 15.5. The margin leaves room for a double edge, which reaches 2 outwards:
    // the shift of 1.5 and half of its pen.
    const QRectF r(2.5, 2.5, size - 5, size - 5);
    const qreal mx = r.center().x(), my = r.center().y();
    p.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
    p.drawRect(r);
    p.drawLine(QPointF(mx, r.top()), QPointF(mx, r.bottom()));
    p.drawLine(QPointF(r.left(), my), QPointF(r.right(), my));
    const BorderPreset &b = BorderPresets()[size_t(index)];
    const QLineF leftEdge(r.topLeft(), r.bottomLeft()), rightEdge(r.topRight(), r.bottomRight()),
        topEdge(r.topLeft(), r.topRight()), bottomEdge(r.bottomLeft(), r.bottomRight()),
        midV(QPointF(mx, r.top()), QPointF(mx, r.bottom())),
        midH(QPointF(r.left(), my), QPointF(r.right(), my));
    // An outer edge can be set by the outline or by its own side, and the larger style number
    // wins: outline 0 with left 1 gives 1.
    drawSide(p, leftEdge, std::max(b.outline, b.left), true);
    drawSide(p, rightEdge, std::max(b.outline, b.right), true);
    drawSide(p, topEdge, std::max(b.outline, b.top), false);
    drawSide(p, bottomEdge, std::max(b.outline, b.bottom), false);
    // The middle lines touch cells on both sides, so they take the larger of the two facing
    // styles: top 1 with bottom 6 draws a 6 across the middle. The outline plays no part, so an
    // outline alone leaves the dotted lines visible here.
    drawSide(p, midV, std::max(b.left, b.right), true);
    drawSide(p, midH, std::max(b.top, b.bottom), false);
    return pm;
}

// Places a popup with its left edge half its width left of the button's, under the button,
// kept on the button's screen.
void placeUnder(QWidget *popup, QWidget *button)
{
    if (!button) {
        return;
    }
    // In screen coordinates, as a popup is a window of its own. Its width has to be final by now,
    // which the fixed sizes set in the constructors ensure.
    QPoint at = button->mapToGlobal(QPoint(0, button->height()));
    at.rx() -= popup->width() / 2;
    if (QScreen *screen = button->screen()) {
        const QRect avail = screen->availableGeometry();
        // The inner max keeps the upper limit from falling below the lower one when the popup is
        // wider than the screen, a case std::clamp does not allow. On a screen from 0 to 1919, a
        // popup 100 wide stays between 0 and 1819.
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - popup->width())));
        at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - popup->height())));
    }
    popup->move(at);
}

} // namespace

// ---- border popup -----------------------------------------------------------------------------

QString frmBorders::presetName(int index)
{
    // The same index selects the name here, the picture from BorderPresets() and the number given
    // to the callback, so these orders must agree.
    static const char *const names[12] = {
        "No borders", "Thin bottom", "Thin left", "Thin right", "Double bottom", "Medium bottom",
        "Thin top and bottom", "Thin top and double bottom", "Thin top and medium bottom",
        "Thin on all sides", "Thin outline", "Medium outline",
    };
    return index >= 0 && index < 12 ? QString::fromLatin1(names[index]) : QString();
}

frmBorders::frmBorders(QWidget *parent) : QWidget(parent, kPopupFlags)
{
    setObjectName(QStringLiteral("frmBorders"));
    setAccessibleName(QStringLiteral("Borders"));
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < 12; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("btnBorders(%1)").arg(i));
        b->setIcon(QIcon(presetPicture(i, dpr)));
        b->setIconSize(QSize(18, 18));
        b->setToolTip(presetName(i));
        b->setAccessibleName(presetName(i));
        b->setAutoRaise(false);
        // Four buttons to a row: index 6 lands in row 1, column 2, at 750 by 375 twips. The steps
        // of 345 and 315 are 15 less than the button's size, so neighbours overlap slightly and
        // their borders meet.
        const int row = i / 4, col = i % 4;
        const int left[4] = {60, 405, 750, 1095}, top[3] = {60, 375, 690};
        b->setGeometry(Twips::ToPixelsX(left[col]), Twips::ToPixelsY(top[row]), Twips::ToPixelsX(360),
                       Twips::ToPixelsY(330));
        connect(b, &QToolButton::clicked, this, [this, i] { clickPreset(i); });
        btnBorders[size_t(i)] = b;
    }
    setFixedSize(Twips::ToPixelsX(1545), Twips::ToPixelsY(1095));
}

frmBorders *frmBorders::Instance(QWidget *owner)
{
    // Called without an owner, this creates nothing and returns null if no popup exists yet. An
    // existing popup keeps its first owner.
    if (!g_borders && owner)
        g_borders = new frmBorders(owner);
    return g_borders;
}

void frmBorders::showUnder(QWidget *button, std::function<void(int)> apply)
{
    m_apply = std::move(apply);
    placeUnder(this, button);
    show();
    btnBorders[0]->setFocus();
}

void frmBorders::clickPreset(int index)
{
    // Hidden first, so the popup has released the mouse and keyboard before the callback does its
    // work.
    hide();
    if (m_apply)
        m_apply(index);
}

// ---- palette grid -----------------------------------------------------------------------------

PaletteGrid::PaletteGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Colors"));
    setAccessibleName(QStringLiteral("Colors"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize PaletteGrid::sizeHint() const
{
    // Seven rows of eight cells, 200 twips a side. The constructor fixes the widget to this size.
    return {Twips::ToPixelsX(8 * 200), Twips::ToPixelsY(7 * 200)};
}

void PaletteGrid::setColors(const std::array<wb::ColorRef, 56> &colors, std::optional<int> mark)
{
    m_colors = colors;
    m_mark = mark;
    // The keyboard starts on the marked cell, or on entry 1 when nothing is marked.
    m_cursor = mark.value_or(1);
    update();
}

std::optional<int> PaletteGrid::entryAt(const QPoint &p) const
{
    if (!rect().contains(p))
        return std::nullopt;
    // Multiplying before dividing keeps the integer result exact. In a grid of 107 by 93 pixels,
    // the point (50, 40) gives column 400 / 107 = 3 and row 280 / 93 = 3, hence entry 28.
    const int col = std::min(7, p.x() * 8 / std::max(1, width()));
    const int row = std::min(6, p.y() * 7 / std::max(1, height()));
    return row * 8 + col + 1;
}

void PaletteGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fractional sizes spread the leftover pixels over the cells; at a width of 107 a cell is
    // 13.375 wide.
    const qreal cw = width() / 8.0, ch = height() / 7.0;
    for (int entry = 1; entry <= 56; ++entry) {
        const int row = (entry - 1) / 8, col = (entry - 1) % 8;
        const QRectF cell(col * cw, row * ch, cw, ch);
        p.fillRect(cell, toQColor(m_colors[size_t(entry - 1)]));
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Moves the rectangle in by half the pen width, so the frame stays inside its cell. Frames are
    // drawn after the cells, or the next cell's fill could cover them.
    auto frame = [&](int entry, const QColor &c, qreal w) {
        const int row = (entry - 1) / 8, col = (entry - 1) % 8;
        p.setPen(QPen(c, w));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(col * cw, row * ch, cw, ch).adjusted(w / 2, w / 2, -w / 2, -w / 2));
    };
    if (m_mark)
        frame(*m_mark, Qt::black, 2);
    // On the marked cell the black frame is enough. Entries start at 1, so the 0 used for no mark
    // never equals the cursor.
    if (hasFocus() && m_cursor != m_mark.value_or(0))
        frame(m_cursor, palette().color(QPalette::Highlight), 1);
}

void PaletteGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The cell under the release counts, not the one pressed; a release outside the grid picks
    // nothing.
    if (const auto entry = entryAt(e->position().toPoint()))
        emit picked(*entry);
}

void PaletteGrid::keyPressEvent(QKeyEvent *e)
{
    // Back from an entry to a row and column from 0. The arrows stop at the edges without
    // wrapping: Right on entry 8 stays on 8.
    int row = (m_cursor - 1) / 8, col = (m_cursor - 1) % 8;
    switch (e->key()) {
    case Qt::Key_Left: col = std::max(0, col - 1); break;
    case Qt::Key_Right: col = std::min(7, col + 1); break;
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = std::min(6, row + 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit picked(m_cursor);
        return;
    default:
        // Passes other keys up to the popup, where Escape closes it.
        QWidget::keyPressEvent(e);
        return;
    }
    m_cursor = row * 8 + col + 1;
    update();
}

// ---- colour popup -----------------------------------------------------------------------------

frmColors::frmColors(QWidget *parent) : QWidget(parent, kPopupFlags)
{
    setObjectName(QStringLiteral("frmColors"));
    setAccessibleName(QStringLiteral("Colors"));
    Colors = new PaletteGrid(this);
    Colors->move(Twips::ToPixelsX(60), Twips::ToPixelsY(60));
    // The grid's 1600 by 1400 twips with a margin of 60 on each side.
    setFixedSize(Twips::ToPixelsX(1720), Twips::ToPixelsY(1520));
    connect(Colors, &PaletteGrid::picked, this, [this](int entry) { pick(entry); });
}

frmColors *frmColors::Instance(QWidget *owner)
{
    if (!g_colors && owner)
        g_colors = new frmColors(owner);
    return g_colors;
}

void frmColors::showUnder(QWidget *button, const std::array<wb::ColorRef, 56> &palette,
                          wb::ColorRef current, std::function<void(int)> apply)
{
    m_apply = std::move(apply);
    // Done before show(), so the popup appears with the new colours and mark instead of those of
    // its last use.
    Colors->setColors(palette, PaletteMark(palette, current));
    placeUnder(this, button);
    show();
    Colors->setFocus();
}

void frmColors::pick(int entry)
{
    hide();
    // pick() is public and may be given any number; one that is not a palette entry hides the
    // popup without running the callback.
    if (m_apply && ValidPaletteEntry(entry))
        m_apply(entry);
}

} // namespace quorix::forms
