#pragma once

// Paints a block of a sheet's cells (fills, grid lines, borders, text with overflow, centring
// across, wrap and rotation) and its drawing objects onto any painter: the control's view, a
// printer, a PDF. Geometry comes from SheetLayout in twips and is scaled to device units.

#include "SheetLayout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QStaticText>
#include <QPointF>
#include <QVector>

#include <array>
#include <unordered_map>

namespace sheet {

struct CellPaintOptions {
    bool gridlines = true;
    bool noColor = false;      // black text and lines, no fills
    bool showFormulas = false;
    bool showZeros = true;
    QColor gridColor = QColor(192, 192, 192);
};

// A block of rows r1..r2 and columns c1..c2 whose top left corner lands at origin (device
// units), scale device units per twip.
struct CellBlock {
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    QPointF origin;
    double scale = 1.0 / 15.0;
};

// What the screen keeps between frames: fonts by format and size, and prepared single-line
// texts (shaping text is what painting spends most on). Cleared when the workbook is replaced
// or its formats change wholesale.
struct PaintCache {
    struct FontInfo {
        QFont font;
        QFontMetricsF fm;
        QString key;
        // Latin-1 texts are drawn from the font's own glyphs without shaping: glyph and
        // advance by character (glyph 0: the font lacks it, so the text is shaped after all).
        QRawFont raw;
        std::array<quint32, 256> glyph{};
        std::array<double, 256> advance{};
    };
    std::unordered_map<quint64, FontInfo> fonts;
    QHash<QString, QStaticText> texts;
    void clear()
    {
        fonts.clear();
        texts.clear();
    }
};

class CellPainter
{
public:
    CellPainter(const wb::Workbook &book, int sheet, const SheetLayout &layout, PaintCache *cache = nullptr);

    void paint(QPainter &p, const CellBlock &block, const CellPaintOptions &opt) const;
    // Objects of the sheet that meet the block; selected ones get handles.
    // Printing leaves out the objects that are not to be printed.
    void paintObjects(QPainter &p, const CellBlock &block, const QVector<int> &selectedIds,
                      bool noColor, bool printing = false) const;

    // Device x of a column's left edge and y of a row's top within a block (c may be c2 + 1).
    static double xOf(const SheetLayout &l, const CellBlock &b, int c);
    static double yOf(const SheetLayout &l, const CellBlock &b, int r);
    // An object's rectangle in twips from the sheet's top left.
    static QRectF objectRectTwips(const SheetLayout &l, const wb::DrawingObject &o);
    // Fill brush of a pattern 1..18 in two colours.
    static QBrush patternBrush(int pattern, const QColor &fg, const QColor &bg);
    static QFont cellFont(const wb::Font &f, double scale);
    // The colour of a palette index of the book (automatic as given).
    static QColor color(const wb::Workbook &book, wb::ColorIndex index, const QColor &autoColor);

private:
    const wb::Workbook &m_book;
    int m_sheet;
    const SheetLayout &m_layout;
    PaintCache *m_cache;
};

} // namespace sheet
