// Printing, the preview and PDF output of SS, all through the one page painter.

#include "SS.h"

#include "SheetPrint.h"

#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace sheet {

using namespace quorix::wb;

namespace {

// Sets up the PDF writer, the printer and the preview's printer alike. Only a QPrinter needs the
// full page switched on; for a QPdfWriter the cast gives null and that step is skipped. The full
// page matters because layout is given the size of the whole sheet of paper, not of its printable
// part.
void preparePrinter(QPagedPaintDevice *dev, const PrintSettings &ps)
{
    if (auto *printer = dynamic_cast<QPrinter *>(dev))
        printer->setFullPage(true);
    dev->setPageOrientation(ps.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

} // namespace

int SS::PrintPageCount(QPagedPaintDevice *device) const
{
    // Counts pages without printing. Paper sizes are in twips, 20 to a point, so Letter's 612 by
    // 792 points become 12240 by 15840. With a device, its own paper is used, but the sheet's
    // orientation replaces the device's in a copy of the page layout. A failed layout counts as 0
    // pages.
    SheetPrinter printer(*m_book, m_book->activeSheet, m_tableName);
    QSizeF paper(12240, 15840); // US Letter
    if (device) {
        QPageLayout pl = device->pageLayout();
        pl.setOrientation(currentSheet().print.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        paper = pl.fullRectPoints().size() * 20.0;
    } else if (currentSheet().print.landscape) {
        paper.transpose();
    }
    if (!printer.layout(paper))
        return 0;
    return printer.pageCount();
}

int SS::PrintToPdf(const QString &path)
{
    // An entry still being typed is stored first, so that it is printed; if it is refused, nothing
    // is printed.
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    QPdfWriter pdf(path);
    pdf.setCreator(m_appName.isEmpty() ? QStringLiteral("Sheet") : m_appName);
    pdf.setTitle(m_tableName);
    pdf.setPageSize(QPageSize(QPageSize::Letter));
    // Orientation has to be set before pageLayout() is read below, or the pages would be laid out
    // for upright paper.
    preparePrinter(&pdf, currentSheet().print);
    SheetPrinter printer(*m_book, m_book->activeSheet, m_tableName);
    QString error;
    {
        // Lay out first: an empty print area writes no file.
        QPageLayout pl = pdf.pageLayout();
        if (!printer.layout(pl.fullRectPoints().size() * 20.0, &error))
            return fail(kErrEmptyPrint, error);
    }
    if (!printer.print(&pdf, &error))
        return fail(kErrPrinter, error);
    return kOk;
}

int SS::FilePrint(bool showDialog)
{
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    SheetPrinter printer(*m_book, m_book->activeSheet, m_tableName);
    QString error;
    // Laying out on Letter first reports an empty print area before any dialog opens, and gives
    // the page count that limits the dialog's page range.
    if (!printer.layout(QSizeF(12240, 15840), &error)) {
        tellUser(error);
        return fail(kErrEmptyPrint, error);
    }
    QPrinter qp(QPrinter::HighResolution);
    preparePrinter(&qp, currentSheet().print);
    qp.setDocName(m_tableName);
    if (showDialog) {
        QPrintDialog dlg(&qp, this);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setMinMax(1, std::max(1, printer.pageCount()));
        if (dlg.exec() != QDialog::Accepted)
            return kCancelled;
    }
    // Both stay 0 unless the user chose a page range.
    int from = 0, to = 0;
    if (qp.printRange() == QPrinter::PageRange) {
        from = qp.fromPage();
        to = qp.toPage();
    }
    if (!printer.print(&qp, &error, from, to))
        return fail(kErrPrinter, error);
    return kOk;
}

int SS::FilePrintPreview()
{
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    // This printer only tests whether there is something to print; the pages shown come from the
    // handler below.
    SheetPrinter probe(*m_book, m_book->activeSheet, m_tableName);
    QString error;
    if (!probe.layout(QSizeF(12240, 15840), &error)) {
        tellUser(error);
        return fail(kErrEmptyPrint, error);
    }
    QPrinter qp(QPrinter::HighResolution);
    preparePrinter(&qp, currentSheet().print);
    QPrintPreviewDialog dlg(&qp, this);
    dlg.setWindowTitle(QStringLiteral("Print Preview"));
    // The dialog asks for its pages again whenever its page setup changes, so each request sets
    // the orientation anew and works with a fresh SheetPrinter.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) {
        preparePrinter(p, currentSheet().print);
        SheetPrinter printer(*m_book, m_book->activeSheet, m_tableName);
        printer.print(p);
    });
    dlg.exec();
    return kOk;
}

} // namespace sheet
