/*
 * Translates paragraph borders between block-format properties and the one-byte frame word, and
 * paints them around the text. A style change runs frameBitsOf(), applyFrameStyleWord() and
 * setFrameBits() in that order; drawParagraphFrames() later reads the same properties back from
 * the document's blocks. The setters alter the QTextBlockFormat they are given, so nothing shows
 * until the caller writes that format back to its block.
 */
#include "ParagraphFrames.h"

#include "PagePainter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace richtext {

using letter::BorderStyle;

// Off bits go first and on bits last, so a part named in both bytes ends up on. With current 0x2F
// and word 0x0840, off 0x08 leaves 0x27, the double bit removes single to give 0x07, and the
// result is 0x47.
int applyFrameStyleWord(int current, int word)
{
    const int on = word & 0xFF;
    const int off = (word >> 8) & 0xFF;
    int v = current & 0xFF;
    // FrameParts limits what the high byte can clear to the four sides and the tab lines; requests
    // to clear single, double or connected pass without effect.
    v &= ~(off & FrameParts);
    if (on & FrameDouble)
        v &= ~FrameSingle;
    if (on & FrameSingle)
        v &= ~FrameDouble;
    v |= on;
    return v;
}

int frameBitsOf(const QTextBlockFormat &f)
{
    const int sides = f.intProperty(letter::PropBorderSides);
    int bits = 0;
    if (sides & letter::BorderLeft) bits |= FrameLeft;
    if (sides & letter::BorderRight) bits |= FrameRight;
    if (sides & letter::BorderTop) bits |= FrameTop;
    if (sides & letter::BorderBottom) bits |= FrameBottom;
    if (sides & letter::BorderBetween) bits |= FrameConnected;
    if (f.boolProperty(FrameTabLinesProperty)) bits |= FrameTabLines;
    // The line kind is reported only when there is a line to draw. A missing style counts as
    // single, and so does any style other than double, so a dotted frame reads as 0x20.
    if (bits & FrameParts) {
        const auto style = f.hasProperty(letter::PropBorderStyle)
                               ? BorderStyle(f.intProperty(letter::PropBorderStyle)) : BorderStyle::Single;
        bits |= style == BorderStyle::Double ? FrameDouble : FrameSingle;
    }
    return bits;
}

void setFrameBits(QTextBlockFormat &f, int bits)
{
    const int old = f.intProperty(letter::PropBorderSides);
    // The bar beside the paragraph has no frame bit, so it is carried over from the old sides;
    // otherwise a change of the frame would delete it.
    int sides = old & letter::BorderBar;
    if (bits & FrameLeft) sides |= letter::BorderLeft;
    if (bits & FrameRight) sides |= letter::BorderRight;
    if (bits & FrameTop) sides |= letter::BorderTop;
    if (bits & FrameBottom) sides |= letter::BorderBottom;
    if (bits & FrameConnected) sides |= letter::BorderBetween;
    if (bits & FrameTabLines)
        f.setProperty(FrameTabLinesProperty, true);
    else
        f.clearProperty(FrameTabLinesProperty);
    // With no line left, the properties are removed instead of set to zero, because
    // drawParagraphFrames() first tests whether they exist. Width and distance stay, so a frame
    // switched on later gets them back.
    if (!(sides & ~letter::BorderBetween) && !(bits & FrameTabLines)) {
        f.clearProperty(letter::PropBorderSides);
        f.clearProperty(letter::PropBorderStyle);
        return;
    }
    f.setProperty(letter::PropBorderSides, sides);
    auto style = f.hasProperty(letter::PropBorderStyle)
                     ? BorderStyle(f.intProperty(letter::PropBorderStyle)) : BorderStyle::Single;
    // Without the double bit, only double and none fall back to single. Thick, dotted, dashed and
    // hairline have no bit of their own and are kept as they are.
    if (bits & FrameDouble)
        style = BorderStyle::Double;
    else if (style == BorderStyle::Double || style == BorderStyle::None)
        style = BorderStyle::Single;
    f.setProperty(letter::PropBorderStyle, int(style));
    if (!f.hasProperty(letter::PropBorderWidth))
        f.setProperty(letter::PropBorderWidth, 15);
    if (!f.hasProperty(letter::PropBorderSpace))
        f.setProperty(letter::PropBorderSpace, 0);
}

int frameWidthOf(const QTextBlockFormat &f)
{
    return f.hasProperty(letter::PropBorderWidth) ? f.intProperty(letter::PropBorderWidth) : 15;
}

int frameDistanceOf(const QTextBlockFormat &f) { return f.intProperty(letter::PropBorderSpace); }

void setFrameWidth(QTextBlockFormat &f, int twips)
{
    // The lower bound of 1 keeps a line from vanishing through its width; 240 twips are 12 points.
    f.setProperty(letter::PropBorderWidth, std::clamp(twips, 1, 240));
}

void setFrameDistance(QTextBlockFormat &f, int twips)
{
    // Zero puts the line right at the text box; 1440 twips are one inch.
    f.setProperty(letter::PropBorderSpace, std::clamp(twips, 0, 1440));
}

namespace {

// What two neighbouring paragraphs must have in common to share a frame. The defaulted comparison
// covers the borders and the tab lines.
struct BlockFrame
{
    letter::ParaBorders b;
    bool tabLines = false;
    bool operator==(const BlockFrame &) const = default;
};

BlockFrame frameOf(const QTextBlock &blk)
{
    const QTextBlockFormat f = blk.blockFormat();
    return BlockFrame{letter::bordersOf(f), f.boolProperty(FrameTabLinesProperty)};
}

} // namespace

void drawParagraphFrames(QPainter *painter, QTextDocument *doc, const QRectF &clip)
{
    auto *layout = doc->documentLayout();
    painter->save();
    painter->setBrush(Qt::NoBrush);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // Most blocks leave here, before the border record is built and the layout is asked for a
        // rectangle.
        if (!bf.hasProperty(letter::PropBorderSides) && !bf.hasProperty(FrameTabLinesProperty))
            continue;
        const BlockFrame fr = frameOf(b);
        const int sides = fr.b.sides;
        if (!(sides & ~letter::BorderBetween) && !fr.tabLines)
            continue;
        QRectF r = layout->blockBoundingRect(b);
        // The 50 units of slack allow for lines that lie outside the block's own rectangle because
        // of distance and pen width.
        if (r.bottom() < clip.top() - 50 || r.top() > clip.bottom() + 50)
            continue;
        // The paragraph's own box: between its indents (a hanging first line included), without
        // its spacing. The lines' right end is the right indent.
        const QTextLayout *tl = b.layout();
        const double x0 = r.left();
        double right = r.right();
        if (tl && tl->lineCount() > 0) {
            const QTextLine l0 = tl->lineAt(0);
            right = x0 + l0.x() + l0.width();
        }
        // A hanging first line has a negative indent and widens the box: margin 40 with indent -20
        // starts the box at 20. A positive first-line indent does not narrow it.
        r.setLeft(x0 + bf.leftMargin() + std::min(0.0, bf.textIndent()));
        r.setRight(right);
        r.adjust(0, bf.topMargin(), 0, -bf.bottomMargin());
        const double d = twipsToUnits(fr.b.spaceTw);
        r.adjust(-d, -d, d, d);
        const bool connected = sides & letter::BorderBetween;
        const QTextBlock prev = b.previous();
        const QTextBlock next = b.next();
        // Joining needs an equal frame on both sides; a different width, colour or tab-line flag
        // ends the shared frame at that paragraph.
        const bool joinsPrev = connected && prev.isValid() && frameOf(prev) == fr;
        const bool joinsNext = connected && next.isValid() && frameOf(next) == fr;
        // A double line splits its width into thirds: with w = 3, two lines of width 1 are drawn
        // at -1 and +1, leaving a gap of 1 between them.
        const double w = std::max(0.5, twipsToUnits(std::clamp(fr.b.widthTw, 1, 240)));
        const bool dbl = fr.b.style == BorderStyle::Double;
        QPen pen(fr.b.color.isValid() ? fr.b.color : QColor(Qt::black), dbl ? w / 3 : w);
        switch (fr.b.style) {
        case BorderStyle::Thick: pen.setWidthF(w * 2); break;
        case BorderStyle::Dotted: pen.setStyle(Qt::DotLine); break;
        case BorderStyle::Dashed: pen.setStyle(Qt::DashLine); break;
        // A pen of width 0 is cosmetic in Qt: one device pixel at whatever scale the painter has.
        case BorderStyle::Hairline: pen.setWidthF(0); break;
        default: break;
        }
        pen.setCapStyle(Qt::SquareCap);
        painter->setPen(pen);
        if (joinsPrev) // reach up to the previous paragraph's box
            r.setTop(layout->blockBoundingRect(prev).bottom() - prev.blockFormat().bottomMargin() + d);
        auto line = [&](QPointF a, QPointF c, bool vertical) {
            if (!dbl) {
                painter->drawLine(a, c);
                return;
            }
            const QPointF off = vertical ? QPointF(w / 3, 0) : QPointF(0, w / 3);
            painter->drawLine(a - off, c - off);
            painter->drawLine(a + off, c + off);
        };
        // In a run of joined paragraphs the top line appears on the first and the bottom line on
        // the last, while the side lines are drawn for each and meet.
        if ((sides & letter::BorderTop) && !joinsPrev)
            line(r.topLeft(), r.topRight(), false);
        if ((sides & letter::BorderBottom) && !joinsNext)
            line(r.bottomLeft(), r.bottomRight(), false);
        if (sides & letter::BorderLeft)
            line(r.topLeft(), r.bottomLeft(), true);
        if (sides & letter::BorderRight)
            line(r.topRight(), r.bottomRight(), true);
        if (sides & letter::BorderBar) {
            const double x = r.left() - 4;
            line(QPointF(x, r.top()), QPointF(x, r.bottom()), true);
        }
        if (fr.tabLines) {
            // Qt's tab positions count from the left indent.
            for (const QTextOption::Tab &t : bf.tabPositions()) {
                const double x = x0 + bf.leftMargin() + t.position;
                // Tab stops on or outside the box edges get no line, since they would double a
                // side line or stand outside the frame.
                if (x > r.left() && x < r.right())
                    line(QPointF(x, r.top()), QPointF(x, r.bottom()), true);
            }
        }
    }
    painter->restore();
}

} // namespace richtext
