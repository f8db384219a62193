#pragma once

// Printing a letter and the arithmetic of its print preview.

#include <QString>

class QPrinter;
class frmLetters;
namespace richtext {
class TextControl;
}

// File > Print (also the letters toolbar's Print button): the printer dialog for the letter of
// window w, then one print job. Cancel prints nothing. A job that cannot start, or that ends in
// error, is reported with a message naming the printer or the output file.
void FilePrintProc(frmLetters *w);

// File > Print Preview (also the toolbar's button): the modal preview of the letter of window w.
void FilePrintPreviewProc(frmLetters *w);

// One print job: for each of `copies` copies, pages first..last (clamped to the letter's pages)
// through the control's PrintPage at its PrintZoom, a new sheet between pages and none after the
// last. The printer's own copy count is set to 1: the copies are ours, collated. A page that
// fails is skipped and the job goes on. Returns false when the job did not start or ended in
// error.
bool PrintLetterJob(richtext::TextControl *tx, QPrinter *printer, int first, int last, int copies);

// The printer or the output file a job goes to, as the failure message names it.
QString PrintTargetName(const QPrinter *printer);

// Sets the printer's paper to the letter's page size (portrait).
void SetPrinterPaper(QPrinter *printer, const richtext::TextControl *tx);

// ---- the preview ----

// The preview's boxes, in twips.
inline constexpr int PreviewBoxWidth = 3132;
inline constexpr int PreviewBoxHeight = 3852;

// The last screen of the preview: (pages - 1) / 2 above two pages, else 0.
int PreviewScrollMax(int pages);
// The label of screen v: "Pages  1 - 2" for screen 0.
QString PreviewLabel(int screen);
// The zoom at which a whole page of the given size (twips) fits a preview box: the smaller of
// the two ratios, each rounded halves to even; 23 for A4, 24 for Letter.
int PreviewZoom(int pageWidth, int pageHeight);
