#pragma once

// The one page painter of the letters: it lays a letter's text out in pages and draws page N onto
// any QPainter (the screen's page view, a printer, a PDF writer, the print preview's boxes).
//
// Units. Page sizes and margins are twips (1440 per inch). The text document is laid out in
// "layout units" of 1/96 inch (15 twips), on a fixed 96-dpi layout device, whatever the screen:
// line and page breaks therefore never depend on the screen, the zoom or the printer. Zoom and
// device resolution are a painter transform only.
//
// Layout. The document's page size is the text area (page less margins) and its root frame has
// no margin, so QTextDocumentLayout paginates: text page n occupies layout y in
// [n * textHeight, (n + 1) * textHeight). Page n of paper shows that band at the top margin.

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QImage>

class QPainter;
class QPaintDevice;
class QTextDocument;

namespace richtext {

// Twips per layout unit (layout units are 1/96 inch).
inline constexpr double kTwipsPerUnit = 15.0;
inline double twipsToUnits(double twips) { return twips / kTwipsPerUnit; }
inline double unitsToTwips(double units) { return units * kTwipsPerUnit; }

// A page: size and margins in twips, as the letter keeps them.
struct PageGeometry
{
    int width = 12240;   // US Letter
    int height = 15840;
    int marginL = 1440;
    int marginT = 1440;
    int marginR = 1440;
    int marginB = 1440;

    // Limits every value handed to the layout stays within (twips). Sizes outside
    // [kMinSide, kMaxSide] are clamped; margins are shrunk in proportion until the text area is at
    // least kMinText on each axis. No zero, negative or huge value reaches the layout.
    static constexpr int kMinSide = 720;     // half an inch
    static constexpr int kMaxSide = 32767;   // the largest page the page dialog accepts
    static constexpr int kMinText = 360;     // a quarter of an inch of text at least

    // The same page made safe for layout and painting.
    PageGeometry sanitized() const;
    bool operator==(const PageGeometry &) const = default;

    // In layout units, of the sanitized page.
    QSizeF pageSizeUnits() const;      // the whole sheet
    QRectF textRectUnits() const;      // the text area on the sheet
};

// A picture fixed on a page (the letter's fixed-object layer): page index from 0, position and
// size in twips from the sheet's top-left corner.
struct PagePicture
{
    QImage image;
    int page = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Options of one draw.
struct PageDrawOptions
{
    bool showTableGridLines = false;   // dotted lines for borderless tables (screen only)
};

// Prepares a document for paged layout on the given page: fixed 96-dpi layout device, design
// metrics, no document margin, page size = text area. Cheap when nothing changed. The document's
// undo stack is not touched.
void applyPageLayout(QTextDocument *doc, const PageGeometry &page);

// Number of pages of a document laid out by applyPageLayout (at least 1, at most kMaxPages).
inline constexpr int kMaxPages = 32767;
int pageCount(QTextDocument *doc, const PageGeometry &page, const QList<PagePicture> &pictures = {});

// Draws page pageIndex (from 0) of doc, laid out by applyPageLayout, with painter's current
// transform mapping one layout unit to one painter unit. Draws the paper white first when
// fillPaper is set. Pictures whose page is pageIndex are drawn on top of the text.
void drawPage(QPainter *painter, QTextDocument *doc, const PageGeometry &page, int pageIndex,
              const QList<PagePicture> &pictures, bool fillPaper = true,
              const PageDrawOptions &options = {});

// Draws page pageNumber (from 1) onto a paint device (printer, PDF writer, image, widget), scaled
// by zoomPercent (100 = the paper's real size at the device's resolution). The sheet's top-left
// corner goes to the device's origin; on a QPagedPaintDevice (printer, PDF writer) to the
// corner of the paper, whether or not the device is in full-page mode. The painter must be
// active on device. Returns false for a page number outside 1..pageCount.
bool printPage(QPainter *painter, QPaintDevice *device, QTextDocument *doc, const PageGeometry &page,
               int pageNumber, int zoomPercent, const QList<PagePicture> &pictures = {});

// Dotted cell lines of the borderless tables of doc within clip (layout coordinates; screen only).
void drawTableGridLines(QPainter *painter, QTextDocument *doc, const QRectF &clip);

// The 96-dpi device the letters are laid out on.
QPaintDevice *layoutDevice();

} // namespace richtext
