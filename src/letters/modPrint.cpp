/*
 * Prints a letter and works out the numbers for its two-page preview screens. FilePrintProc sets
 * the paper, shows the printer dialog and hands the chosen range to PrintLetterJob, which draws
 * page by page through the text control. The preview functions at the end are plain arithmetic
 * without state.
 */
#include "letters/modPrint.h"

#include "controls/richtext/TextControl.h"
#include "letters/frmLetters.h"
#include "letters/frmPrintPre.h"
#include "platform/CommonDialog.h"
#include "platform/MsgBox.h"
#include "workspace/modMDI.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The flags the printer dialog is prepared with: no "print to file" box of its own, no choice of
// printing the selection.
constexpr int PrinterDialogFlags = 0x100004;

} // namespace

QString PrintTargetName(const QPrinter *printer)
{
    if (!printer->outputFileName().isEmpty())
        return printer->outputFileName();
    return printer->printerName();
}

void SetPrinterPaper(QPrinter *printer, const richtext::TextControl *tx)
{
    // Twips divided by 20 are points. The fuzzy match allows for rounding: 16837 twips is 841.85
    // points, yet should still count as A4.
    const QPageSize size(QSizeF(tx->PageWidth() / 20.0, tx->PageHeight() / 20.0), QPageSize::Point, QString(),
                         QPageSize::FuzzyMatch);
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageSize(size);
}

bool PrintLetterJob(richtext::TextControl *tx, QPrinter *printer, int first, int last, int copies)
{
    const int pages = tx->CurrentPages();
    first = std::max(first, 1);
    last = std::min(last, pages);
    copies = std::max(copies, 1);
    // The driver must not multiply our copies.
    printer->setCopyCount(1);
    // A range wholly past the end, such as 5..9 of three pages, starts no job and counts as
    // success.
    if (first > last)
        return true;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    bool ok = true;
    tx->setPrintDevice(&painter);
    for (int c = 1; c <= copies; ++c) {
        for (int p = first; p <= last; ++p) {
            if (!tx->PrintPage(p))
                ok = false;
            // Two copies of three pages need five page breaks; a sixth would eject a blank sheet.
            if (!(c == copies && p == last) && !printer->newPage())
                ok = false;
        }
    }
    // The control must let go of the painter before the painter ends.
    tx->setPrintDevice(nullptr);
    if (!painter.end())
        ok = false;
    return ok && printer->printerState() != QPrinter::Error && printer->printerState() != QPrinter::Aborted;
}

void FilePrintProc(frmLetters *w)
{
    frmMDI *ws = Workspace();
    if (!w || !ws)
        return;
    richtext::TextControl *tx = w->TXTextControl1;
    const int n = tx->CurrentPages();
    CommonDialog &dlg = ws->CmDialog1;
    dlg.parent = ws;
    dlg.Copies = 1;
    dlg.FromPage = 1;
    dlg.ToPage = n;
    dlg.Min = 1;
    dlg.Max = n;
    dlg.Flags = PrinterDialogFlags;
    dlg.CancelError = true;
    QPrinter *printer = dlg.printer();
    SetPrinterPaper(printer, tx);
    if (!dlg.ShowPrinter())
        return;
    int first = 1, last = n;
    // Without this flag the user did not choose a range, and the whole letter is printed.
    if (dlg.Flags & CommonDialog::PDPageNums) {
        first = dlg.FromPage;
        last = dlg.ToPage;
    }
    if (!PrintLetterJob(tx, printer, first, last, dlg.Copies))
        MsgBox(QStringLiteral("The letter could not be printed on \"%1\".").arg(PrintTargetName(printer)),
               Mb::OKOnly | Mb::Exclamation);
}

void FilePrintPreviewProc(frmLetters *w)
{
    if (!w)
        return;
    frmPrintPre pre(w->TXTextControl1, w->window());
    pre.exec();
}

int PreviewScrollMax(int pages)
{
    // Five pages give 2, so the screens are 0, 1 and 2, the last holding page 5 alone.
    return pages > 2 ? (pages - 1) / 2 : 0;
}

QString PreviewLabel(int screen)
{
    // Numbers written with the blank that stands for their sign.
    return QStringLiteral("Pages  %1 - %2").arg(2 * screen + 1).arg(2 * screen + 2);
}

int PreviewZoom(int pageWidth, int pageHeight)
{
    // Guards the divisions below against a zero page size.
    if (pageWidth <= 0 || pageHeight <= 0)
        return 100;
    // Letter, 12240 by 15840, gives 24 by height and 26 by width; the smaller lets the whole page
    // fit.
    const double h = std::nearbyint(PreviewBoxHeight * 100.0 / pageHeight);
    const double wr = std::nearbyint(PreviewBoxWidth * 100.0 / pageWidth);
    return int(std::clamp(std::min(h, wr), 1.0, 1000.0));
}
