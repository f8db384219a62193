/*
 * Splits a sheet's print area into page ranges of whole cells and paints each with its titles,
 * headings, header and footer. layout() picks the area and the scale and fills the page list;
 * paintPage() only reads that result, so layout() has to succeed first. print() runs both for a
 * device. Layout works in twips, and painting multiplies by the device units per twip. The space
 * set aside for margins, headings and titles is worked out in both steps and has to agree.
 */
#include "SheetPrint.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sheet {

using namespace quorix::wb;

SheetPrinter::SheetPrinter(const Workbook &book, int sheet, const QString &fileName)
    : m_book(book), m_sheet(sheet), m_file(fileName)
{
    // A bad index leaves the empty sheet's layout in place; layout() reports the error later.
    if (m_sheet >= 0 && m_sheet < m_book.sheetCount())
        m_layout.rebuild(m_book.sheet(m_sheet));
}

// Fills pages greedily and returns inclusive index pairs. Three columns of 500 twips at scale 1
// with 1200 available give {0,1} and {2,2}, as the third would reach 1500.
QVector<std::pair<int, int>> SheetPrinter::breaks(int first, int last, bool cols, double avail,
                                                  double scale) const
{
    QVector<std::pair<int, int>> out;
    int start = first;
    double used = 0;
    for (int i = first; i <= last; ++i) {
        const double w = (cols ? m_layout.colTwips(i) : m_layout.rowTwips(i)) * scale;
        // Without i > start, a cell larger than the page would push an empty range before itself.
        // It gets a page of its own instead.
        if (used + w > avail && i > start) {
            out.push_back({start, i - 1});
            start = i;
            used = 0;
        }
        used += w;
    }
    out.push_back({start, last});
    return out;
}

bool SheetPrinter::layout(const QSizeF &paperTwips, QString *error)
{
    // Cleared before any check, so a failed layout leaves no pages of an earlier one behind.
    m_pages.clear();
    m_paper = paperTwips;
    if (m_sheet < 0 || m_sheet >= m_book.sheetCount()) {
        if (error)
            *error = QStringLiteral("There is no such sheet.");
        return false;
    }
    const Sheet &sh = m_book.sheet(m_sheet);
    std::optional<Range> area = sh.printArea;
    if (!area) {
        area = sh.usedRange();
        // Drawing objects print too.
        for (const DrawingObject &o : sh.objects) {
            // An object's corners may come in either order, so they are sorted before the area is
            // widened to take them in.
            const Range r(std::min(o.row1, o.row2), std::min(o.col1, o.col2), std::max(o.row1, o.row2),
                          std::max(o.col1, o.col2));
            area = area ? Range(std::min(area->r1, r.r1), std::min(area->c1, r.c1), std::max(area->r2, r.r2),
                                std::max(area->c2, r.c2))
                        : r;
        }
    }
    if (!area || !area->normalized().valid()) {
        if (error)
            *error = QStringLiteral("The print area is empty: there is nothing to print.");
        return false;
    }
    m_area = area->normalized();
    const PrintSettings &ps = sh.print;
    // Margins are in inches, at 1440 twips each.
    double availW = paperTwips.width() - (ps.leftMargin + ps.rightMargin) * 1440.0;
    double availH = paperTwips.height() - (ps.topMargin + ps.bottomMargin) * 1440.0;
    // Room for the row numbers on the left and the column letters on top. It does not scale with
    // the cells, and paintPage() uses the same 600 and 300.
    if (ps.headings) {
        availW -= 600;
        availH -= 300;
    }
    double titleW = 0, titleH = 0;
    if (sh.printTitleCols)
        titleW = double(m_layout.colX(sh.printTitleCols->c2 + 1) - m_layout.colX(sh.printTitleCols->c1));
    if (sh.printTitleRows)
        titleH = double(m_layout.rowY(sh.printTitleRows->r2 + 1) - m_layout.rowY(sh.printTitleRows->r1));
    // At least half an inch each way has to remain. This also keeps the sizes divided up below
    // positive.
    if (availW < 720 || availH < 720) {
        if (error)
            *error = QStringLiteral("The margins leave no room on the page.");
        return false;
    }
    const double areaW = double(m_layout.colX(m_area.c2 + 1) - m_layout.colX(m_area.c1));
    const double areaH = double(m_layout.rowY(m_area.r2 + 1) - m_layout.rowY(m_area.r1));
    double scale = std::clamp(ps.scale, 10, 400) / 100.0;
    if (ps.fitToPage) {
        scale = 1.0;
        const int wide = ps.fitWide, tall = ps.fitTall;
        // Titles repeat on each page, so the scale solves scale * (areaW / wide + titleW) =
        // availW. An area of 30000 twips on 2 pages of 10000 without titles gives 20000 / 30000 =
        // 0.67. Starting from 1, fitting never enlarges, and a count of 0 leaves that direction
        // free.
        if (wide > 0 && areaW > 0)
            scale = std::min(scale, wide * availW / (areaW + wide * titleW));
        if (tall > 0 && areaH > 0)
            scale = std::min(scale, tall * availH / (areaH + tall * titleH));
        scale = std::max(scale, 0.1);
        // Cells do not split: shrink until the breaks fit the pages asked for.
        for (int i = 0; i < 60; ++i) {
            const auto cb = breaks(m_area.c1, m_area.c2, true, availW - titleW * scale, scale);
            const auto rb = breaks(m_area.r1, m_area.r2, false, availH - titleH * scale, scale);
            if ((wide <= 0 || cb.size() <= wide) && (tall <= 0 || rb.size() <= tall))
                break;
            // Whole cells leave gaps at page ends, so the computed scale can need a page too many.
            // Each try takes off 3 %; the search stops after 60 tries or at 10 %, even if the
            // count is still above the one asked for.
            scale *= 0.97;
            if (scale < 0.1) {
                scale = 0.1;
                break;
            }
        }
    }
    m_scale = scale;
    // Titles as large as the page would leave nothing or less for the cells; the floor of 1 keeps
    // the space positive.
    const auto cb = breaks(m_area.c1, m_area.c2, true, std::max(1.0, availW - titleW * scale), scale);
    const auto rb = breaks(m_area.r1, m_area.r2, false, std::max(1.0, availH - titleH * scale), scale);
    // Down, then across.
    for (const auto &[c1, c2] : cb)
        for (const auto &[r1, r2] : rb)
            m_pages.push_back(Range(r1, c1, r2, c2));
    m_pagesDown = int(rb.size());
    m_pagesAcross = int(cb.size());
    return true;
}

// Walks the text once, adding to the section chosen last. For page 2 of 5, "&LPage &P of &N" puts
// "Page 2 of 5" on the left and leaves the other two empty.
QStringList SheetPrinter::headerSections(const QString &text, int page, int pages, const QString &file,
                                         const QString &sheetName)
{
    QStringList sec{QString(), QString(), QString()};
    int cur = 1; // centre by default
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // An "&" at the very end has no code after it and is kept as text.
        if (ch != u'&' || i + 1 >= text.size()) {
            sec[cur] += ch;
            continue;
        }
        const QChar code = text.at(++i).toUpper();
        switch (code.unicode()) {
        case 'L': cur = 0; break;
        case 'C': cur = 1; break;
        case 'R': cur = 2; break;
        case 'P': sec[cur] += QString::number(page); break;
        case 'N': sec[cur] += QString::number(pages); break;
        // The C locale keeps the form the same whatever the user's regional settings.
        case 'D': sec[cur] += QLocale::c().toString(QDate::currentDate(), QStringLiteral("M/d/yy")); break;
        case 'T': sec[cur] += QLocale::c().toString(QTime::currentTime(), QStringLiteral("h:mm AP")); break;
        case 'F': sec[cur] += file.section(u'/', -1); break;
        case 'A': sec[cur] += sheetName; break;
        case '&': sec[cur] += u'&'; break;
        default: break; // font codes and the like are not drawn
        }
    }
    return sec;
}

void SheetPrinter::paintPage(QPainter &p, int page, double k) const
{
    if (page < 0 || page >= m_pages.size())
        return;
    const Sheet &sh = m_book.sheet(m_sheet);
    const PrintSettings &ps = sh.print;
    const Range pr = m_pages[page];
    const double s = m_scale * k; // device units per sheet twip
    // Paper measures use k alone and cells use s, so margins and headings keep their size when the
    // sheet is scaled.
    const double left = ps.leftMargin * 1440 * k, top = ps.topMargin * 1440 * k;
    const double availW = (m_paper.width() - (ps.leftMargin + ps.rightMargin) * 1440) * k;
    const double availH = (m_paper.height() - (ps.topMargin + ps.bottomMargin) * 1440) * k;
    const double headW = ps.headings ? 600 * k : 0, headH = ps.headings ? 300 * k : 0;
    auto spanW = [&](int c1, int c2) { return double(m_layout.colX(c2 + 1) - m_layout.colX(c1)) * s; };
    auto spanH = [&](int r1, int r2) { return double(m_layout.rowY(r2 + 1) - m_layout.rowY(r1)) * s; };
    const auto &tr = sh.printTitleRows;
    const auto &tc = sh.printTitleCols;
    // Titles print on pages that do not show them anyway.
    const bool rowsTitle = tr && pr.r1 > tr->r2;
    // With titles in columns 0 to 1, a page starting at column 2 repeats them, while one starting
    // at column 0 already shows them.
    const bool colsTitle = tc && pr.c1 > tc->c2;
    const double titleW = colsTitle ? spanW(tc->c1, tc->c2) : 0;
    const double titleH = rowsTitle ? spanH(tr->r1, tr->r2) : 0;
    const double bodyW = spanW(pr.c1, pr.c2), bodyH = spanH(pr.r1, pr.r2);
    double x0 = left, y0 = top;
    // Centres headings, titles and cells as one piece. Content too large for the space stays at
    // the margin instead of moving out over it.
    if (ps.hCenter)
        x0 += std::max(0.0, (availW - headW - titleW - bodyW) / 2);
    if (ps.vCenter)
        y0 += std::max(0.0, (availH - headH - titleH - bodyH) / 2);

    CellPainter painter(m_book, m_sheet, m_layout);
    CellPaintOptions opt;
    opt.gridlines = ps.gridlines;
    opt.noColor = ps.noColor;
    opt.showFormulas = sh.view.showFormulas;
    opt.showZeros = sh.view.showZeros;
    opt.gridColor = QColor(128, 128, 128);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Draws one rectangle of cells with its top left at x, y, and then the drawing objects over
    // those cells.
    auto block = [&](int r1, int c1, int r2, int c2, double x, double y) {
        CellBlock b{r1, c1, r2, c2, QPointF(x, y), s};
        painter.paint(p, b, opt);
        painter.paintObjects(p, b, {}, ps.noColor, true);
    };
    const double cx = x0 + headW, cy = y0 + headH;
    // Up to four blocks make the page: the corner where both titles meet, title rows on top, title
    // columns at the left, then the page's own cells. Each is moved by the size of the titles
    // before it.
    if (rowsTitle && colsTitle)
        block(tr->r1, tc->c1, tr->r2, tc->c2, cx, cy);
    if (rowsTitle)
        block(tr->r1, pr.c1, tr->r2, pr.c2, cx + titleW, cy);
    if (colsTitle)
        block(pr.r1, tc->c1, pr.r2, tc->c2, cx, cy + titleH);
    block(pr.r1, pr.c1, pr.r2, pr.c2, cx + titleW, cy + titleH);

    if (ps.headings) {
        QFont hf(QStringLiteral("Arial"));
        // 180 twips are 9 points. Qt wants a pixel size above zero, hence the lower limit for
        // small previews.
        hf.setPixelSize(std::max(1, int(std::lround(180 * k))));
        p.setFont(hf);
        p.setPen(QPen(Qt::black, std::max(1.0, 15 * k)));
        auto colHead = [&](int c1, int c2, double x) {
            for (int c = c1; c <= c2; ++c) {
                const double w = m_layout.colTwips(c) * s;
                // Hidden columns get no box, so the letters skip over them just as the cells do.
                if (w <= 0)
                    continue;
                const QRectF rc(x, y0, w, headH);
                p.drawRect(rc);
                p.drawText(rc, Qt::AlignCenter, columnName(c));
                x += w;
            }
        };
        auto rowHead = [&](int r1, int r2, double y) {
            for (int r = r1; r <= r2; ++r) {
                const double h = m_layout.rowTwips(r) * s;
                if (h <= 0)
                    continue;
                const QRectF rc(x0, y, headW, h);
                p.drawRect(rc);
                // Rows count from 0 inside and from 1 on paper.
                p.drawText(rc, Qt::AlignCenter, QString::number(r + 1));
                y += h;
            }
        };
        if (colsTitle)
            colHead(tc->c1, tc->c2, cx);
        colHead(pr.c1, pr.c2, cx + titleW);
        if (rowsTitle)
            rowHead(tr->r1, tr->r2, cy);
        rowHead(pr.r1, pr.r2, cy + titleH);
    }

    // Header and footer.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(std::max(1, int(std::lround(200 * k))));
    p.setFont(f);
    p.setPen(Qt::black);
    const double paperW = m_paper.width() * k, paperH = m_paper.height() * k;
    // Only the left edge and the width of this rectangle are used; drawBand() sets top and height.
    const QRectF band(ps.leftMargin * 1440 * k, 0, paperW - (ps.leftMargin + ps.rightMargin) * 1440 * k, 0);
    // Measured for the device painted on, so that the line height fits its resolution.
    const QFontMetricsF fm(f, p.device());
    auto drawBand = [&](const QString &text, double y) {
        if (text.isEmpty())
            return;
        const QStringList sec = headerSections(text, page + 1, int(m_pages.size()), m_file, sh.name());
        const QRectF rc(band.left(), y, band.width(), fm.height());
        p.drawText(rc, Qt::AlignLeft | Qt::AlignVCenter, sec[0]);
        p.drawText(rc, Qt::AlignHCenter | Qt::AlignVCenter, sec[1]);
        p.drawText(rc, Qt::AlignRight | Qt::AlignVCenter, sec[2]);
    };
    drawBand(ps.header, ps.headerMargin * 1440 * k);
    // The footer margin runs from the paper's bottom edge to the bottom of the text, so the line
    // height comes off as well.
    drawBand(ps.footer, paperH - ps.footerMargin * 1440 * k - fm.height());
    p.restore();
}

bool SheetPrinter::print(QPagedPaintDevice *device, QString *error, int from, int to)
{
    if (!device)
        return false;
    // Puts the painter's origin at the paper's corner, where paintPage() expects it. Otherwise the
    // device's margins would add to the sheet's.
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const QPageLayout pl = device->pageLayout();
    const QSizeF paper = pl.fullRectPoints().size() * 20.0; // points to twips
    // Done before the painter begins, so an empty sheet fails without starting a print job.
    if (!layout(paper, error))
        return false;
    // Page numbers past the end are pulled back to the last page: from 8 of 5 pages starts at page
    // 5.
    const int first = from > 0 ? std::min(from, pageCount()) : 1;
    const int last = to > 0 ? std::min(to, pageCount()) : pageCount();
    QPainter p;
    if (!p.begin(device)) {
        if (error)
            *error = QStringLiteral("The printer cannot be opened.");
        return false;
    }
    // Device units per twip, from the painter's own resolution.
    const double k = device->logicalDpiX() / 1440.0;
    for (int i = first; i <= last; ++i) {
        // Beginning the painter already opens the first page; a call before it would put out a
        // blank sheet.
        if (i > first)
            device->newPage();
        paintPage(p, i - 1, k);
    }
    p.end();
    return true;
}

} // namespace sheet
