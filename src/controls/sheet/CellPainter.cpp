/*
 * Paints a rectangular block of worksheet cells and the drawing objects lying over them. Positions
 * in twips from the layout are mapped to device coordinates relative to the block's origin.
 * paint() works in layers inside one clip: white ground, fills, grid lines, borders and then text,
 * each over the one before. paintObjects() is a separate pass with the same mapping and has to
 * follow paint(), whose white ground would cover it. A PaintCache handed in keeps fonts, glyph
 * tables and laid-out texts between calls; without one, text is drawn straight from the font.
 */
#include "CellPainter.h"

#include "formats/formula/FormatValue.h"

#include <QFontMetricsF>
#include <QHash>
#include <unordered_map>
#include <QGlyphRun>
#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sheet {

using namespace quorix::wb;
namespace numfmt = quorix::numfmt;

namespace {

// 8 x 8 masks of the hatchings 2..18, one byte per row, bit 7 the leftmost pixel.
constexpr unsigned char kPatterns[19][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},                                  // 0 none
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},          // 1 solid
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},          // 2 50 % grey
    {0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB},          // 3 75 % grey
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},          // 4 25 % grey
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},          // 5 horizontal stripe
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},          // 6 vertical stripe
    {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99},          // 7 reverse diagonal stripe
    {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99},          // 8 diagonal stripe
    {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99},          // 9 diagonal crosshatch
    {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99},          // 10 thick diagonal crosshatch
    {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},          // 11 thin horizontal stripe
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},          // 12 thin vertical stripe
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},          // 13 thin reverse diagonal
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},          // 14 thin diagonal
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},          // 15 thin crosshatch
    {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99},          // 16 thin diagonal crosshatch
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},          // 17 12.5 % grey
    {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},          // 18 6.25 % grey
};

// QPen has no double line, so the flag tells drawBorderLine() to draw two strokes.
struct BorderPen {
    QPen pen;
    bool isDouble = false;
};

// Styles without a case of their own, 1 among them, stay a solid line one pixel wide. The width
// never drops below one device unit, so borders survive a small zoom. At scale 0.2 a pixel is 3
// units and style 5 is 9 wide.
BorderPen borderPen(int style, const QColor &c, double scale)
{
    // One screen pixel is 15 twips: line widths follow that so that print matches.
    const double px = std::max(scale * 15.0, 1.0);
    BorderPen b;
    b.pen = QPen(c, px, Qt::SolidLine, Qt::FlatCap);
    switch (style) {
    case 2: b.pen.setWidthF(2 * px); break;
    case 3: b.pen.setStyle(Qt::DashLine); break;
    case 4: b.pen.setStyle(Qt::DotLine); break;
    case 5: b.pen.setWidthF(3 * px); break;
    case 6: b.isDouble = true; break;
    case 7: b.pen.setStyle(Qt::DotLine); b.pen.setColor(c.lighter(130)); break;
    default: break;
    }
    return b;
}

void drawBorderLine(QPainter &p, int style, const QColor &c, double scale, QPointF a, QPointF b,
                    bool vertical)
{
    if (style <= 0)
        return;
    const BorderPen bp = borderPen(style, c, scale);
    if (bp.isDouble) {
        // Must be the same pixel as in borderPen(): strokes one pixel wide, centred one pixel to
        // either side of the edge, leave a gap of one pixel between them.
        const double px = std::max(scale * 15.0, 1.0);
        QPen pen = bp.pen;
        p.setPen(pen);
        const QPointF off = vertical ? QPointF(px, 0) : QPointF(0, px);
        p.drawLine(a - off, b - off);
        p.drawLine(a + off, b + off);
        return;
    }
    p.setPen(bp.pen);
    p.drawLine(a, b);
}

// A cell that is not stored and one that is stored but blank count alike, so text may run over
// both.
bool isEmptyAt(const Workbook &book, int sheet, int r, int c)
{
    const Cell *cl = book.cell(sheet, r, c);
    return !cl || cl->isBlank();
}

} // namespace

// The cache may be null. Otherwise it is kept as a pointer and must outlive the painter.
CellPainter::CellPainter(const Workbook &book, int sheet, const SheetLayout &layout, PaintCache *cache)
    : m_book(book), m_sheet(sheet), m_layout(layout), m_cache(cache)
{
}

// Rounds the distance from the block's first column, not single widths, so errors do not add up
// and neighbours share an edge. Columns of 100 twips at scale 1/15 end at 7, 13 and 20. Columns
// left of the block give positions left of the origin, which overflowing text relies on.
double CellPainter::xOf(const SheetLayout &l, const CellBlock &b, int c)
{
    return b.origin.x() + std::round(double(l.colX(c) - l.colX(b.c1)) * b.scale);
}

// The same for rows. Passing r + 1 gives the bottom edge of row r.
double CellPainter::yOf(const SheetLayout &l, const CellBlock &b, int r)
{
    return b.origin.y() + std::round(double(l.rowY(r) - l.rowY(b.r1)) * b.scale);
}

QColor CellPainter::color(const Workbook &book, ColorIndex index, const QColor &autoColor)
{
    // What automatic means is up to the caller: black for text and lines, white for a pattern's
    // background. These indexes must be caught before the palette lookup.
    if (index == kColorAuto || index == kColorSysForeground || index == 0x7FFF)
        return autoColor;
    if (index == kColorSysBackground)
        return QColor(Qt::white);
    const ColorRef c = book.palette().color(index);
    return QColor(colorRefRed(c), colorRefGreen(c), colorRefBlue(c));
}

QBrush CellPainter::patternBrush(int pattern, const QColor &fg, const QColor &bg)
{
    if (pattern <= 0)
        return QBrush();
    // Numbers beyond the table are painted solid, which also keeps the index into kPatterns in
    // range.
    if (pattern == 1 || pattern > 18)
        return QBrush(fg);
    QImage img(8, 8, QImage::Format_RGB32);
    // The mask moves right with x: 0x80 for x = 0, 0x01 for x = 7. Set bits take the foreground
    // colour, the others the background.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, (kPatterns[pattern][y] & (0x80 >> x)) ? fg.rgb() : bg.rgb());
    return QBrush(img);
}

QFont CellPainter::cellFont(const Font &f, double scale)
{
    QFont font(f.name);
    // A height of 200 twips at scale 1/15 gives 13 pixels. QFont rejects sizes below 1. paint()
    // computes the same value for its cache key, so both expressions have to change together.
    font.setPixelSize(std::max(1, int(std::lround(f.heightTwips * scale))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline != 0);
    font.setStrikeOut(f.strikeout);
    return font;
}

// An object is anchored to cells: dx counts 1024ths of its column's width, dy 256ths of its row's
// height, so it moves and stretches with them. In a column 960 twips wide, dx = 512 lies 480 twips
// from the left edge. The rectangle is not normalized; a corner pair the wrong way round gives a
// negative size.
QRectF CellPainter::objectRectTwips(const SheetLayout &l, const DrawingObject &o)
{
    auto x = [&](int col, int dx) {
        col = std::clamp(col, 0, kLastCol);
        return double(l.colX(col)) + l.colTwips(col) * std::clamp(dx, 0, 1024) / 1024.0;
    };
    auto y = [&](int row, int dy) {
        row = std::clamp(row, 0, kLastRow);
        return double(l.rowY(row)) + l.rowTwips(row) * std::clamp(dy, 0, 256) / 256.0;
    };
    return QRectF(QPointF(x(o.col1, o.dx1), y(o.row1, o.dy1)),
                  QPointF(x(o.col2, o.dx2), y(o.row2, o.dy2)));
}

void CellPainter::paint(QPainter &p, const CellBlock &b, const CellPaintOptions &opt) const
{
    if (m_sheet < 0 || m_sheet >= m_book.sheetCount())
        return;
    const Sheet &sh = m_book.sheet(m_sheet);
    const SheetLayout &L = m_layout;
    // c2 and r2 belong to the block, so its far edges are the starts of the column and row after
    // them.
    const QRectF area(QPointF(xOf(L, b, b.c1), yOf(L, b, b.r1)),
                      QPointF(xOf(L, b, b.c2 + 1), yOf(L, b, b.r2 + 1)));
    p.save();
    // Intersecting keeps a clip the caller has already set.
    p.setClipRect(area, Qt::IntersectClip);
    p.fillRect(area, Qt::white);

    auto cellRect = [&](int r, int c) {
        return QRectF(QPointF(xOf(L, b, c), yOf(L, b, r)), QPointF(xOf(L, b, c + 1), yOf(L, b, r + 1)));
    };
    const QColor black(Qt::black);

    // Fills.
    if (!opt.noColor) {
        for (int r = b.r1; r <= b.r2; ++r) {
            if (L.rowHidden(r))
                continue;
            for (int c = b.c1; c <= b.c2; ++c) {
                if (L.colHidden(c))
                    continue;
                // The format is looked up by position, not through a stored cell, so empty cells
                // get their fill as well.
                const CellFormat &f = m_book.formats().at(sh.formatIndex(r, c));
                if (f.pattern.pattern <= 0)
                    continue;
                QBrush brush = patternBrush(f.pattern.pattern, color(m_book, f.pattern.fg, black),
                                            color(m_book, f.pattern.bg, Qt::white));
                // A hatching is 8 by 8 device units and would look ever finer as the zoom grows.
                // At scale 0.2 it is enlarged 3 times; up to a factor of 1.5 it keeps its own
                // size.
                if (brush.style() == Qt::TexturePattern && b.scale * 15.0 > 1.5)
                    brush.setTransform(QTransform::fromScale(b.scale * 15.0, b.scale * 15.0));
                p.fillRect(cellRect(r, c), brush);
            }
        }
    }

    // Grid lines.
    if (opt.gridlines) {
        // A cosmetic pen stays one device pixel wide under whatever transform the painter carries.
        QPen pen(opt.gridColor, 0);
        pen.setCosmetic(true);
        p.setPen(pen);
        const double top = area.top(), bottom = area.bottom(), left = area.left(), right = area.right();
        for (int c = b.c1; c <= b.c2 + 1; ++c) {
            // The loop runs one past the block for the closing line, so colHidden() must not be
            // asked beyond the last column. The block's first edge is drawn in any case.
            if (c <= kLastCol && c > b.c1 && L.colHidden(c))
                continue;
            // Half a unit puts the line on a pixel's centre. An edge at 100 is drawn at 99.5, the
            // last pixel of the column before it; the first edge moves inwards instead, or it
            // would fall outside the clip.
            const double x = xOf(L, b, c) - (c > b.c1 ? 0.5 : -0.5);
            p.drawLine(QPointF(x, top), QPointF(x, bottom));
        }
        for (int r = b.r1; r <= b.r2 + 1; ++r) {
            if (r <= kLastRow && r > b.r1 && L.rowHidden(r))
                continue;
            // As for columns: up by half a unit, but down at the block's top edge.
            const double y = yOf(L, b, r) - (r > b.r1 ? 0.5 : -0.5);
            p.drawLine(QPointF(left, y), QPointF(right, y));
        }
    }

    // Borders.
    for (int r = b.r1; r <= b.r2; ++r) {
        if (L.rowHidden(r))
            continue;
        for (int c = b.c1; c <= b.c2; ++c) {
            if (L.colHidden(c))
                continue;
            const Borders &bd = m_book.formats().at(sh.formatIndex(r, c)).borders;
            if (!bd.left.style && !bd.right.style && !bd.top.style && !bd.bottom.style)
                continue;
            const QRectF rc = cellRect(r, c);
            auto col = [&](const BorderLine &l) { return opt.noColor ? black : color(m_book, l.color, black); };
            // Cells are visited left to right and top to bottom. Where two neighbours both style
            // their common edge, the right or lower cell comes later and its line covers the
            // other.
            drawBorderLine(p, bd.top.style, col(bd.top), b.scale, rc.topLeft(), rc.topRight(), false);
            drawBorderLine(p, bd.bottom.style, col(bd.bottom), b.scale, rc.bottomLeft(), rc.bottomRight(), false);
            drawBorderLine(p, bd.left.style, col(bd.left), b.scale, rc.topLeft(), rc.bottomLeft(), true);
            drawBorderLine(p, bd.right.style, col(bd.right), b.scale, rc.topRight(), rc.bottomRight(), true);
        }
    }

    // Text. Cells left and right of the block can overflow into it: widen the scan to the
    // nearest cell with content on either side.
    PaintCache local;
    // The local cache still saves building a font again for each cell of this call, but its texts
    // and glyph tables stay empty.
    PaintCache &cache = m_cache ? *m_cache : local;
    // Tested once per call, before a pointer from prepared() is in use. A single call may
    // therefore go past the limit.
    if (cache.texts.size() > 20000)
        cache.texts.clear();
    numfmt::FormatOptions fopt;
    fopt.date1904 = m_book.date1904;
    const double pad = std::max(1.0, 2 * 15 * b.scale); // two pixels at 100 %
    for (int r = b.r1; r <= b.r2; ++r) {
        if (L.rowHidden(r))
            continue;
        // Text reaches at most this many columns past its own.
        constexpr int kReach = 64;
        int cFrom = b.c1, cTo = b.c2;
        // Walks over empty cells outwards from the block. With the block at column 10 and content
        // in column 6, cFrom stops at 7.
        while (cFrom > 0 && b.c1 - cFrom < kReach && isEmptyAt(m_book, m_sheet, r, cFrom - 1))
            --cFrom;
        // One more step takes in the cell that ended the walk, column 6 in that example, since its
        // text may reach the block.
        if (cFrom > 0)
            --cFrom;
        while (cTo < kLastCol && cTo - b.c2 < kReach && isEmptyAt(m_book, m_sheet, r, cTo + 1))
            ++cTo;
        if (cTo < kLastCol)
            ++cTo;
        const double y0 = yOf(L, b, r), y1 = yOf(L, b, r + 1);
        for (int c = cFrom; c <= cTo; ++c) {
            const Cell *cl = sh.cell(r, c);
            // A cell in a hidden column shows nothing, not even text that would overflow into
            // visible columns.
            if (!cl || cl->isBlank() || L.colHidden(c))
                continue;
            const CellFormat &f = m_book.formats().at(cl->format);
            QString text;
            std::optional<int> fmtColor;
            bool isNumber = cl->value.isNumber();
            if (opt.showFormulas && cl->isFormula()) {
                text = m_book.formulaText(m_sheet, r, c);
                // Formula text is laid out as text: it may overflow and is not replaced by "#"
                // signs.
                isNumber = false;
            } else {
                // Tests the value, not its formatted text: 0.001 shown as "0" is still painted.
                if (isNumber && !opt.showZeros && cl->value.toNumber() == 0)
                    continue;
                const numfmt::FormatResult fr = quorix::formula::formatValue(cl->value, f.numberFormat, fopt);
                text = fr.text;
                fmtColor = fr.colorIndex;
                if (fr.overflow)
                    text = QStringLiteral("#");
            }
            if (text.isEmpty())
                continue;
            const int pixelSize = std::max(1, int(std::lround(f.font.heightTwips * b.scale)));
            // Format index in the upper half, pixel size in the lower, so each zoom level has its
            // own entry. A cache that is kept between calls holds good only while format indexes
            // keep their meaning.
            const quint64 fontKey = quint64(cl->format) << 32 | quint32(pixelSize);
            auto fit = cache.fonts.find(fontKey);
            if (fit == cache.fonts.end()) {
                const QFont font = cellFont(f.font, b.scale);
                // Measuring against the painter's device gives the metrics of the real target,
                // such as a printer. The separator keeps font key and text apart when prepared()
                // joins them.
                PaintCache::FontInfo info{font, QFontMetricsF(font, p.device()), font.key() + QChar(0x1F), {}, {}, {}};
                if (m_cache) {
                    info.raw = QRawFont::fromFont(font);
                    if (info.raw.isValid()) {
                        QChar chars[256];
                        for (int i = 0; i < 256; ++i)
                            chars[i] = QChar(i);
                        int n = 256;
                        // Entry i belongs to character code i, so later lookups index by the code
                        // itself. Glyph 0 means that the font lacks the character.
                        info.raw.glyphIndexesForChars(chars, 256, info.glyph.data(), &n);
                        QVector<quint32> g(info.glyph.begin(), info.glyph.end());
                        const QList<QPointF> adv = info.raw.advancesForGlyphIndexes(g);
                        for (int i = 0; i < 256 && i < adv.size(); ++i)
                            info.advance[size_t(i)] = adv[i].x();
                        // Controls have no glyph of their own.
                        for (int i = 0; i < 32; ++i)
                            info.glyph[size_t(i)] = 0;
                    }
                }
                fit = cache.fonts.emplace(fontKey, std::move(info)).first;
            }
            p.setFont(fit->second.font);
            // A colour from the number format wins over the font's colour, and noColor over both.
            QColor tc = fmtColor ? color(m_book, ColorIndex(*fmtColor), black) : color(m_book, f.font.color, black);
            if (opt.noColor)
                tc = black;
            p.setPen(tc);
            const QFontMetricsF &fm = fit->second.fm;
            // Prepared texts (screen only) give their width without shaping again.
            auto prepared = [&](const QString &t) -> const QStaticText * {
                if (!m_cache)
                    return nullptr;
                const QString key = fit->second.key + t;
                auto st = cache.texts.find(key);
                if (st == cache.texts.end()) {
                    QStaticText s(t);
                    s.setTextFormat(Qt::PlainText);
                    s.setPerformanceHint(QStaticText::AggressiveCaching);
                    // Laying the text out with this very font is what makes size() usable as its
                    // width.
                    s.prepare(QTransform(), fit->second.font);
                    st = cache.texts.insert(key, s);
                }
                // Points into the hash, where a later insert or clear may move or drop the entry,
                // so callers use it at once.
                return &*st;
            };
            const PaintCache::FontInfo &fi = fit->second;
            // Whether the text can be drawn glyph by glyph: every character in Latin-1 and in the font.
            // Underlined or struck-out text is not: a glyph run's lines land as far off as the
            // painter's target is moved in its window.
            auto simple = [&](const QString &t) {
                if (!m_cache || !fi.raw.isValid() || fi.font.underline() || fi.font.strikeOut())
                    return false;
                for (QChar ch : t)
                    if (ch.unicode() > 255 || fi.glyph[ch.unicode()] == 0)
                        return false;
                return true;
            };
            // Chooses its route as drawAt() does, so the width measured is the width drawn. For
            // simple text both add up plain advances, without kerning.
            auto widthOf = [&](const QString &t) {
                if (simple(t)) {
                    double w = 0;
                    for (QChar ch : t)
                        w += fi.advance[ch.unicode()];
                    return w;
                }
                const QStaticText *st = prepared(t);
                return st ? st->size().width() : fm.horizontalAdvance(t);
            };
            auto drawAt = [&](double x, double base, const QString &t) {
                if (simple(t)) {
                    QVector<quint32> glyphs;
                    QVector<QPointF> pos;
                    glyphs.reserve(t.size());
                    pos.reserve(t.size());
                    double at = 0;
                    for (QChar ch : t) {
                        glyphs << fi.glyph[ch.unicode()];
                        // Positions count from the run's origin on the baseline, which
                        // drawGlyphRun() is given below.
                        pos << QPointF(at, 0);
                        at += fi.advance[ch.unicode()];
                    }
                    QGlyphRun run;
                    run.setRawFont(fi.raw);
                    run.setGlyphIndexes(glyphs);
                    run.setPositions(pos);
                    run.setUnderline(fi.font.underline());
                    run.setStrikeOut(fi.font.strikeOut());
                    p.drawGlyphRun(QPointF(x, base), run);
                } else if (const QStaticText *st = prepared(t)) {
                    // Static text is placed by its top left corner, the other two ways by the
                    // baseline; taking off the ascent makes them agree.
                    p.drawStaticText(QPointF(x, base - fm.ascent()), *st);
                } else {
                    p.drawText(QPointF(x, base), t);
                }
            };
            double x0 = xOf(L, b, c), x1 = xOf(L, b, c + 1);

            HAlign h = f.alignment.horizontal;
            if (h == HAlign::General) {
                if (isNumber)
                    h = HAlign::Right;
                else if (cl->value.isBoolean() || cl->value.isError())
                    h = HAlign::Center;
                else
                    h = HAlign::Left;
            }
            int vflags = Qt::AlignBottom;
            switch (f.alignment.vertical) {
            case VAlign::Top: vflags = Qt::AlignTop; break;
            case VAlign::Center: vflags = Qt::AlignVCenter; break;
            case VAlign::Justify: vflags = Qt::AlignTop; break;
            default: break;
            }

            if (f.alignment.orientation != 0) {
                // Rotated or stacked text stays inside its cell.
                const QRectF rc(QPointF(x0, y0), QPointF(x1, y1));
                p.save();
                p.setClipRect(rc, Qt::IntersectClip);
                // Line breaks between the characters make drawText() set them one below the other.
                if (f.alignment.orientation == 1) {
                    QString stacked;
                    for (QChar ch : text) {
                        if (!stacked.isEmpty())
                            stacked += u'\n';
                        stacked += ch;
                    }
                    p.drawText(rc.adjusted(pad, 0, -pad, 0), Qt::AlignHCenter | vflags, stacked);
                } else {
                    p.translate(rc.center());
                    // Orientation 2 turns counter-clockwise and reads upwards; the remaining
                    // values turn clockwise and read downwards.
                    p.rotate(f.alignment.orientation == 2 ? -90 : 90);
                    // Around the centre of the turned painter, width and height change places: a
                    // cell of 60 by 20 becomes a box of 20 by 60.
                    const QRectF rr(-rc.height() / 2, -rc.width() / 2, rc.height(), rc.width());
                    p.drawText(rr.adjusted(pad, 0, -pad, 0), Qt::AlignVCenter | Qt::AlignHCenter, text);
                }
                p.restore();
                continue;
            }

            if (f.alignment.wrap || h == HAlign::Justify) {
                const QRectF rc(QPointF(x0 + pad, y0), QPointF(x1 - pad, y1));
                int hf = h == HAlign::Right ? Qt::AlignRight : h == HAlign::Center ? Qt::AlignHCenter
                         : h == HAlign::Justify ? Qt::AlignJustify : Qt::AlignLeft;
                p.save();
                // The padded rectangle sets where lines break, while the clip is the full cell.
                // Wrapped text leaves the loop here, so it neither overflows sideways nor turns
                // into "#" signs.
                p.setClipRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), Qt::IntersectClip);
                p.drawText(rc, hf | vflags | Qt::TextWordWrap, text);
                p.restore();
                continue;
            }

            const double tw = widthOf(text);
            // Kept to see later whether the text was replaced; if not, the width already measured
            // still holds.
            const QString original = text;
            if (h == HAlign::Fill) {
                const double avail = x1 - x0 - 2 * pad;
                QString filled = text;
                // Adds whole copies while they fit: a text 12 wide with 50 available ends up four
                // times, 48 wide. A text of no width would repeat without end, hence the test.
                if (tw > 0)
                    while (fm.horizontalAdvance(filled + text) <= avail)
                        filled += text;
                text = filled;
                h = HAlign::Left;
            }
            // Numbers never overflow: they show "#" signs when they do not fit.
            if (isNumber && tw > x1 - x0 - 2 * pad && !opt.showFormulas) {
                // Both lower limits matter: no division by zero, and at least one sign in a very
                // narrow column. With 50 available and signs 8 wide, 6 are shown.
                const double hw = std::max(1.0, fm.horizontalAdvance(u'#'));
                const int n = std::max(1, int((x1 - x0 - 2 * pad) / hw));
                text = QString(n, u'#');
                h = HAlign::Right;
            }
            double spanL = x0, spanR = x1;
            // The span grows to the right over empty cells that carry the same alignment, and the
            // text is then centred over all of it. Text in column 2 with columns 3 and 4 empty and
            // set alike is centred over columns 2 to 4.
            if (h == HAlign::CenterAcross) {
                int last = c;
                while (last < kLastCol && isEmptyAt(m_book, m_sheet, r, last + 1)
                       && m_book.formats().at(sh.formatIndex(r, last + 1)).alignment.horizontal == HAlign::CenterAcross)
                    ++last;
                spanR = xOf(L, b, last + 1);
                h = HAlign::Center;
            }
            // Text overflows into empty neighbours.
            const double need = (text == original ? tw : widthOf(text)) + 2 * pad;
            if (!isNumber && need > spanR - spanL) {
                if (h == HAlign::Left || h == HAlign::Center) {
                    int cc = c;
                    // Centred text sticks out by half on either side: needing 100 in a span of 60,
                    // it lacks 20 per side, left-aligned text 40 on the right.
                    double extra = h == HAlign::Center ? (need - (spanR - spanL)) / 2 : need - (spanR - spanL);
                    double right = spanR;
                    // Grows by whole columns until there is room, and stops at the first cell with
                    // content.
                    while (right - spanR < extra && cc < kLastCol && isEmptyAt(m_book, m_sheet, r, cc + 1)) {
                        ++cc;
                        right = xOf(L, b, cc + 1);
                    }
                    const double gotR = right;
                    if (h == HAlign::Center) {
                        int cl2 = c;
                        double left = spanL;
                        while (spanL - left < extra && cl2 > 0 && isEmptyAt(m_book, m_sheet, r, cl2 - 1)) {
                            --cl2;
                            left = xOf(L, b, cl2);
                        }
                        // Both sides grow by the smaller gain, or the text would move off its
                        // cell's centre. With a filled cell on the left and 30 gained on the
                        // right, the span stays as it was.
                        const double half = std::min(spanL - left, gotR - spanR);
                        spanL -= half;
                        spanR += half;
                    } else {
                        spanR = gotR;
                    }
                } else if (h == HAlign::Right) {
                    int cc = c;
                    double left = spanL;
                    // Right-aligned text grows to the left only, as its right edge is fixed.
                    while (spanR - left < need && cc > 0 && isEmptyAt(m_book, m_sheet, r, cc - 1)) {
                        --cc;
                        left = xOf(L, b, cc);
                    }
                    spanL = left;
                }
            }
            const QRectF clip(QPointF(spanL, y0), QPointF(spanR, y1));
            // The widened scan brings in cells outside the block; those whose text does not reach
            // it end here.
            if (clip.right() < area.left() || clip.left() > area.right())
                continue;
            const double w = text == original ? tw : widthOf(text);
            const double inner = std::max(1.0, 15 * b.scale);
            double x = clip.left() + pad;
            if (h == HAlign::Right)
                x = clip.right() - pad - w;
            else if (h == HAlign::Center)
                x = (clip.left() + clip.right() - w) / 2;
            // Bottom alignment leaves one pixel and the descent below the baseline. When centred,
            // the glyph box is centred, not the baseline: a row from 0 to 20 with ascent 12 and
            // descent 4 gives 14, so the text fills 2 to 18.
            double base = y1 - inner - fm.descent();
            if (vflags == Qt::AlignTop)
                base = y0 + inner + fm.ascent();
            else if (vflags == Qt::AlignVCenter)
                base = (y0 + y1 + fm.ascent() - fm.descent()) / 2;
            // The half unit upwards and downwards forgives rounding. Skipping the clip saves a
            // save and restore for each text that fits.
            if (x >= clip.left() && x + w <= clip.right() && base - fm.ascent() >= y0 - 0.5 && base + fm.descent() <= y1 + 0.5) {
                drawAt(x, base, text); // fits: no clipping needed
            } else {
                p.save();
                p.setClipRect(clip, Qt::IntersectClip);
                drawAt(x, base, text);
                p.restore();
            }
        }
    }
    p.restore();
}

// Objects are painted in list order, so later ones cover earlier ones.
void CellPainter::paintObjects(QPainter &p, const CellBlock &b, const QVector<int> &selectedIds,
                               bool noColor, bool printing) const
{
    if (m_sheet < 0 || m_sheet >= m_book.sheetCount())
        return;
    const Sheet &sh = m_book.sheet(m_sheet);
    if (sh.objects.isEmpty())
        return;
    const SheetLayout &L = m_layout;
    const QRectF area(QPointF(xOf(L, b, b.c1), yOf(L, b, b.r1)),
                      QPointF(xOf(L, b, b.c2 + 1), yOf(L, b, b.r2 + 1)));
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double baseX = double(L.colX(b.c1)), baseY = double(L.rowY(b.r1));
    // Same mapping as xOf() and yOf() but without rounding; with antialiasing, objects can lie
    // between pixels.
    auto map = [&](const QPointF &t) {
        return QPointF(b.origin.x() + (t.x() - baseX) * b.scale, b.origin.y() + (t.y() - baseY) * b.scale);
    };
    for (const DrawingObject &o : sh.objects) {
        if (printing && !o.printable)
            continue;
        const QRectF tw = objectRectTwips(L, o);
        const QRectF rc(map(tw.topLeft()), map(tw.bottomRight()));
        // The margin keeps objects whose handles or outline just reach into the block. It also
        // gives a level or upright line, whose box has no height or width, an area that can
        // intersect.
        if (!rc.normalized().adjusted(-4, -4, 4, 4).intersects(area))
            continue;
        const double px = std::max(b.scale * 15.0, 1.0);
        // Weight 0 is one pixel wide, weight 2 three pixels. Negative weights are drawn as one
        // pixel.
        QPen pen(noColor ? QColor(Qt::black) : color(m_book, o.lineColor, Qt::black),
                 px * std::max(1, o.lineWeight + 1));
        static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                              Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
        // Styles above 5 end at the last entry and get no outline.
        pen.setStyle(styles[std::clamp(o.lineStyle, 0, 5)]);
        p.setPen(pen);
        QBrush brush;
        // Without colour a filled object becomes white instead of hollow, so it still hides the
        // cells beneath it.
        if (o.type != ObjectType::Line && o.fillPattern > 0 && !noColor)
            brush = patternBrush(o.fillPattern, color(m_book, o.fillFg, Qt::white), color(m_book, o.fillBg, Qt::white));
        else if (o.type != ObjectType::Line && o.fillPattern > 0)
            brush = QBrush(Qt::white);
        p.setBrush(brush);
        switch (o.type) {
        case ObjectType::Line: {
            // Odd directions use the other diagonal, and 2 and 3 swap the ends: 0 runs from top
            // left to bottom right, 3 from bottom left to top right.
            QPointF a = rc.topLeft(), z = rc.bottomRight();
            if (o.lineDirection == 1 || o.lineDirection == 3)
                a = rc.topRight(), z = rc.bottomLeft();
            if (o.lineDirection >= 2)
                std::swap(a, z);
            p.drawLine(a, z);
            break;
        }
        case ObjectType::Rectangle: p.drawRect(rc.normalized()); break;
        case ObjectType::Oval: p.drawEllipse(rc.normalized()); break;
        case ObjectType::Arc: {
            // A quarter ellipse whose centre is the bottom left corner of the box.
            const QRectF n = rc.normalized();
            // The whole ellipse is twice the box in both directions and shifted left by its width.
            // A box at 10, 10 of 40 by 20 gives -30, 10 of 80 by 40, whose centre 10, 30 is the
            // box's bottom left corner.
            QRectF full(n.left() - n.width(), n.top(), 2 * n.width(), 2 * n.height());
            QPainterPath path;
            path.moveTo(full.center());
            path.arcTo(full, 0, 90);
            path.closeSubpath();
            // The sector is filled without a pen so that its two straight sides get no outline;
            // the curve alone is stroked afterwards.
            p.setPen(Qt::NoPen);
            p.drawPath(path);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // drawArc() counts in sixteenths of a degree, arcTo() above in whole degrees.
            p.drawArc(full, 0, 90 * 16);
            break;
        }
        case ObjectType::Polygon: {
            QPolygonF poly;
            const QRectF n = rc.normalized();
            // Points are fractions of the box, 0 being the left or top edge and 16383 the right or
            // bottom one, so the shape scales with its anchors.
            for (const auto &[x, y] : o.points)
                poly << QPointF(n.left() + n.width() * x / 16383.0, n.top() + n.height() * y / 16383.0);
            if (poly.size() >= 2)
                p.drawPolygon(poly);
            break;
        }
        }
        // Handles are 6 units square at any zoom and centred on the corners, so they reach 3 units
        // outside the box, within the margin of 4 tested above.
        if (selectedIds.contains(o.id)) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::black);
            const QRectF n = rc.normalized();
            const double hs = 3;
            for (QPointF pt : {n.topLeft(), n.topRight(), n.bottomLeft(), n.bottomRight()})
                p.drawRect(QRectF(pt.x() - hs, pt.y() - hs, 2 * hs, 2 * hs));
        }
    }
    p.restore();
}

} // namespace sheet
