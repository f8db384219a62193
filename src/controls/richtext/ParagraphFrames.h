#pragma once

// Paragraph frames: lines around paragraphs. QTextBlockFormat has no borders, so a frame is kept
// as three block properties and drawn by the page painter (screen, printer and preview alike).
//
//  FrameStyleProperty     int, the frame bits below
//  FrameLineWidthProperty int, line width in twips (20 per point); 20 when absent
//  FrameDistanceProperty  int, distance between text and line in twips; 0 when absent
//
// A paragraph with no style bits, or no property, has no frame.

#include <QTextFormat>

class QPainter;
class QTextDocument;
class QRectF;

namespace richtext {

enum FrameBits : int {
    FrameLeft = 0x01,
    FrameRight = 0x02,
    FrameTop = 0x04,
    FrameBottom = 0x08,
    FrameTabLines = 0x10,   // vertical lines at the paragraph's tab positions
    FrameSingle = 0x20,     // single lines (the default when neither line kind is set)
    FrameDouble = 0x40,     // double lines
    FrameConnected = 0x80,  // adjoining framed paragraphs of the same frame share one frame
    FrameParts = FrameLeft | FrameRight | FrameTop | FrameBottom | FrameTabLines,
};

enum FrameProperty : int {
    FrameStyleProperty = QTextFormat::UserProperty + 0x5100,
    FrameLineWidthProperty = QTextFormat::UserProperty + 0x5101,
    FrameDistanceProperty = QTextFormat::UserProperty + 0x5102,
};

// Applies a frame style word to a paragraph's style bits: the low byte switches bits on, the high
// byte switches parts off; single and double lines exclude each other.
int applyFrameStyleWord(int current, int word);

// Draws the frames of the paragraphs of doc that intersect clip (layout coordinates).
void drawParagraphFrames(QPainter *painter, QTextDocument *doc, const QRectF &clip);

} // namespace richtext
