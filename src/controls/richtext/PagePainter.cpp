#include "PagePainter.h"

#include "ParagraphFrames.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace richtext {

namespace {

// Shrinks a pair of margins in proportion so that side - a - b >= minText.
void fitMargins(int side, int &a, int &b)
{
    a = std::clamp(a, 0, PageGeometry::kMaxSide);
    b = std::clamp(b, 0, PageGeometry::kMaxSide);
    const int room = side - PageGeometry::kMinText;
    const long long sum = static_cast<long long>(a) + b;
    if (sum <= room)
        return;
    if (sum <= 0) {
        a = b = 0;
        return;
    }
    const double f = double(room) / double(sum);
    a = int(std::floor(a * f));
    b = int(std::floor(b * f));
}

} // namespace

PageGeometry PageGeometry::sanitized() const
{
    PageGeometry g = *this;
    g.width = std::clamp(g.width, kMinSide, kMaxSide);
    g.height = std::clamp(g.height, kMinSide, kMaxSide);
    fitMargins(g.width, g.marginL, g.marginR);
    fitMargins(g.height, g.marginT, g.marginB);
    return g;
}

QSizeF PageGeometry::pageSizeUnits() const
{
    const PageGeometry g = sanitized();
    return {twipsToUnits(g.width), twipsToUnits(g.height)};
}

QRectF PageGeometry::textRectUnits() const
{
    const PageGeometry g = sanitized();
    return QRectF(twipsToUnits(g.marginL), twipsToUnits(g.marginT),
                  twipsToUnits(g.width - g.marginL - g.marginR),
                  twipsToUnits(g.height - g.marginT - g.marginB));
}

QPaintDevice *layoutDevice()
{
    // One pixel at 96 dpi: QFont and the text layout take the point-to-pixel factor from it.
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(3780); // 96.012 dpi, reported as 96
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return &device;
}

void applyPageLayout(QTextDocument *doc, const PageGeometry &page)
{
    if (!doc)
        return;
    const QRectF text = page.textRectUnits();
    auto *layout = doc->documentLayout();
    if (layout->paintDevice() != layoutDevice())
        layout->setPaintDevice(layoutDevice());
    if (!doc->useDesignMetrics())
        doc->setUseDesignMetrics(true);
    if (doc->documentMargin() != 0) {
        // Changing the root frame's format would record an undo step; keep the stack as it was.
        const bool undo = doc->isUndoRedoEnabled();
        const bool modified = doc->isModified();
        if (undo && doc->availableUndoSteps() == 0 && doc->availableRedoSteps() == 0) {
            doc->setUndoRedoEnabled(false);
            doc->setDocumentMargin(0);
            doc->setUndoRedoEnabled(true);
        } else {
            doc->setDocumentMargin(0);
        }
        doc->setModified(modified);
    }
    if (doc->pageSize() != text.size())
        doc->setPageSize(text.size());
}

int pageCount(QTextDocument *doc, const PageGeometry &page, const QList<PagePicture> &pictures)
{
    if (!doc)
        return 1;
    applyPageLayout(doc, page);
    const double textH = page.textRectUnits().height();
    const double h = doc->documentLayout()->documentSize().height();
    // A layout exactly filling n pages reports n pages, not n + 1.
    long long n = static_cast<long long>(std::ceil(h / textH - 1e-6));
    for (const PagePicture &p : pictures)
        n = std::max<long long>(n, p.page + 1LL);
    return int(std::clamp<long long>(n, 1, kMaxPages));
}

// Dotted cell lines for tables drawn without borders (screen only).
void drawTableGridLines(QPainter *p, QTextDocument *doc, const QRectF &clip)
{
    auto *layout = doc->documentLayout();
    QPen pen(QColor(160, 160, 160), 0, Qt::DotLine);
    p->save();
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const QList<QTextFrame *> frames = doc->rootFrame()->childFrames();
    for (QTextFrame *f : frames) {
        auto *table = qobject_cast<QTextTable *>(f);
        if (!table || table->format().border() > 0)
            continue;
        const QRectF tr = layout->frameBoundingRect(table);
        if (!tr.intersects(clip))
            continue;
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                QRectF cr;
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    if (it.currentBlock().isValid())
                        cr |= layout->blockBoundingRect(it.currentBlock());
                }
                if (cr.isNull())
                    continue;
                const qreal pad = table->format().cellPadding();
                cr.adjust(-pad, -pad, pad, pad);
                p->drawRect(cr);
            }
        }
    }
    p->restore();
}

void drawPage(QPainter *painter, QTextDocument *doc, const PageGeometry &page, int pageIndex,
              const QList<PagePicture> &pictures, bool fillPaper, const PageDrawOptions &options)
{
    if (!painter || !doc || pageIndex < 0)
        return;
    applyPageLayout(doc, page);
    const QSizeF sheet = page.pageSizeUnits();
    const QRectF text = page.textRectUnits();

    painter->save();
    if (fillPaper)
        painter->fillRect(QRectF(QPointF(0, 0), sheet), Qt::white);

    // The band of the layout that is this page's text, shown at the top margin.
    const double bandTop = pageIndex * text.height();
    painter->save();
    painter->setClipRect(QRectF(QPointF(0, 0), sheet), Qt::IntersectClip);
    painter->translate(text.left(), text.top() - bandTop);
    // Horizontally the band may reach into the margins (wide tables, pictures); vertically it is
    // the text area, so the line pushed to the next page is not drawn twice.
    const QRectF clip(-text.left(), bandTop, sheet.width(), text.height());
    painter->setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    ctx.palette.setColor(QPalette::Base, Qt::white);
    ctx.palette.setColor(QPalette::Window, Qt::white);
    ctx.cursorPosition = -1;
    doc->documentLayout()->draw(painter, ctx);
    drawParagraphFrames(painter, doc, clip);
    if (options.showTableGridLines)
        drawTableGridLines(painter, doc, clip);
    painter->restore();

    for (const PagePicture &pic : pictures) {
        if (pic.page != pageIndex || pic.image.isNull())
            continue;
        const QRectF r(twipsToUnits(pic.x), twipsToUnits(pic.y), twipsToUnits(pic.width),
                       twipsToUnits(pic.height));
        painter->drawImage(r, pic.image);
    }
    painter->restore();
}

bool printPage(QPainter *painter, QPaintDevice *device, QTextDocument *doc, const PageGeometry &page,
               int pageNumber, int zoomPercent, const QList<PagePicture> &pictures)
{
    if (!painter || !device || !doc)
        return false;
    if (pageNumber < 1 || pageNumber > pageCount(doc, page, pictures))
        return false;
    const double zoom = std::clamp(zoomPercent, 1, 1000) / 100.0;
    const double sx = device->logicalDpiX() / 96.0 * zoom;
    const double sy = device->logicalDpiY() / 96.0 * zoom;
    painter->save();
    // On a printer or PDF writer whose painter starts at the printable area, step back to the
    // sheet's corner, so the margins on paper are the letter's own.
    if (auto *paged = dynamic_cast<QPagedPaintDevice *>(device)) {
        const QPageLayout pl = paged->pageLayout();
        const int res = device->logicalDpiX();
        const QPoint off = pl.fullRectPixels(res).topLeft() - pl.paintRectPixels(res).topLeft();
        painter->translate(off);
    }
    painter->scale(sx, sy);
    drawPage(painter, doc, page, pageNumber - 1, pictures, true);
    painter->restore();
    return true;
}

} // namespace richtext
