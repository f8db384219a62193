#pragma once

// The one page painter of the spreadsheet control: lays a sheet's print area (else its used
// range) out on pages and draws page n onto any paged device, for printing, the preview and
// the PDF writer alike. Widget-free.

#include "CellPainter.h"
#include "SheetLayout.h"

#include <QSizeF>
#include <QString>
#include <QVector>

class QPagedPaintDevice;

namespace sheet {

class SheetPrinter
{
public:
    // fileName and the sheet's name fill "&F" and "&A" of the header and footer.
    SheetPrinter(const wb::Workbook &book, int sheet, const QString &fileName = QString());

    // Pages for paper of this size in twips (portrait or landscape as given). False when there
    // is nothing to print (error says so).
    bool layout(const QSizeF &paperTwips, QString *error = nullptr);
    int pageCount() const { return int(m_pages.size()); }
    double scale() const { return m_scale; } // 1 = 100 %
    // Rows and columns of a page (0-based), without the titles.
    wb::Range pageRange(int page) const { return m_pages.value(page); }
    // Draws page (0-based) with the paper's top left at the painter's origin, devicePerTwip
    // device units per twip.
    void paintPage(QPainter &p, int page, double devicePerTwip) const;
    // Lays out for the device's page and paints every page (from..to, 1-based, 0 for all)
    // onto it. The device's margins are set to none: the sheet's own margins apply.
    bool print(QPagedPaintDevice *device, QString *error = nullptr, int from = 0, int to = 0);

    // "&L", "&C", "&R" sections of a header or footer text with "&P", "&N", "&D", "&T", "&F",
    // "&A" and "&&" filled in.
    static QStringList headerSections(const QString &text, int page, int pages, const QString &file,
                                      const QString &sheetName);

private:
    QVector<std::pair<int, int>> breaks(int first, int last, bool cols, double avail, double scale) const;

    const wb::Workbook &m_book;
    int m_sheet;
    QString m_file;
    SheetLayout m_layout;
    wb::Range m_area;
    QSizeF m_paper;
    double m_scale = 1;
    QVector<wb::Range> m_pages;
    int m_pagesDown = 0, m_pagesAcross = 0;
};

} // namespace sheet
