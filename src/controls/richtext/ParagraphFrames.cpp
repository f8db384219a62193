#include "ParagraphFrames.h"

#include "PagePainter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

namespace richtext {

int applyFrameStyleWord(int current, int word)
{
    const int on = word & 0xFF;
    const int off = (word >> 8) & 0xFF;
    int v = current & 0xFF;
    v &= ~(off & FrameParts);
    if (on & FrameDouble)
        v &= ~FrameSingle;
    if (on & FrameSingle)
        v &= ~FrameDouble;
    v |= on;
    return v;
}

namespace {

struct BlockFrame
{
    int style = 0;
    int width = 20;
    int distance = 0;
    bool operator==(const BlockFrame &) const = default;
};

BlockFrame frameOf(const QTextBlock &b)
{
    const QTextBlockFormat f = b.blockFormat();
    BlockFrame r;
    r.style = f.intProperty(FrameStyleProperty);
    if (f.hasProperty(FrameLineWidthProperty))
        r.width = f.intProperty(FrameLineWidthProperty);
    r.distance = f.intProperty(FrameDistanceProperty);
    return r;
}

void line(QPainter *p, QPointF a, QPointF b, bool dbl, qreal w, bool vertical)
{
    if (!dbl) {
        p->drawLine(a, b);
        return;
    }
    const QPointF off = vertical ? QPointF(w, 0) : QPointF(0, w);
    p->drawLine(a - off, b - off);
    p->drawLine(a + off, b + off);
}

} // namespace

void drawParagraphFrames(QPainter *painter, QTextDocument *doc, const QRectF &clip)
{
    auto *layout = doc->documentLayout();
    painter->save();
    painter->setBrush(Qt::NoBrush);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const BlockFrame fr = frameOf(b);
        if (!(fr.style & FrameParts))
            continue;
        QRectF r = layout->blockBoundingRect(b);
        if (r.bottom() < clip.top() - 50 || r.top() > clip.bottom() + 50)
            continue;
        // The paragraph's own box: between its indents, without its spacing.
        const QTextBlockFormat bf = b.blockFormat();
        r.adjust(bf.leftMargin(), bf.topMargin(), -bf.rightMargin(), -bf.bottomMargin());
        const qreal d = twipsToUnits(fr.distance);
        r.adjust(-d, -d, d, d);
        const bool connected = fr.style & FrameConnected;
        const QTextBlock prev = b.previous();
        const QTextBlock next = b.next();
        const bool joinsPrev = connected && prev.isValid() && frameOf(prev) == fr;
        const bool joinsNext = connected && next.isValid() && frameOf(next) == fr;
        const qreal w = std::max(0.5, twipsToUnits(std::clamp(fr.width, 1, 240)));
        const bool dbl = fr.style & FrameDouble;
        QPen pen(Qt::black, dbl ? w / 3 : w);
        pen.setCapStyle(Qt::SquareCap);
        painter->setPen(pen);
        if (joinsPrev) // reach up to the previous paragraph's box
            r.setTop(layout->blockBoundingRect(prev).bottom() - prev.blockFormat().bottomMargin() + d);
        if ((fr.style & FrameTop) && !joinsPrev)
            line(painter, r.topLeft(), r.topRight(), dbl, w / 3, false);
        if ((fr.style & FrameBottom) && !joinsNext)
            line(painter, r.bottomLeft(), r.bottomRight(), dbl, w / 3, false);
        if (fr.style & FrameLeft)
            line(painter, r.topLeft(), r.bottomLeft(), dbl, w / 3, true);
        if (fr.style & FrameRight)
            line(painter, r.topRight(), r.bottomRight(), dbl, w / 3, true);
        if (fr.style & FrameTabLines) {
            const qreal x0 = layout->blockBoundingRect(b).left();
            for (const QTextOption::Tab &t : bf.tabPositions()) {
                const qreal x = x0 + t.position;
                if (x > r.left() && x < r.right())
                    line(painter, QPointF(x, r.top()), QPointF(x, r.bottom()), dbl, w / 3, true);
            }
        }
    }
    painter->restore();
}

} // namespace richtext
