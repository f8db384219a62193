#pragma once

// Paragraph frames: lines around paragraphs. QTextBlockFormat has no borders; the letter model
// keeps them as block properties (letter::ParaBorders), the page painter draws them on screen,
// printer and preview alike.
//
// The control's frame members speak in "frame bits", the style word of the frame dialog:
//   0x01 left, 0x02 right, 0x04 top, 0x08 bottom, 0x10 tab lines (vertical lines at the
//   paragraph's tab stops), 0x20 single lines, 0x40 double lines, 0x80 connected frames
//   (adjoining framed paragraphs share one frame, the model's BorderBetween).
// Tab lines are not in the model's sides: they are kept in a block property of our own.

#include "formats/letter/LetterDoc.h"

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
    FrameTabLines = 0x10,
    FrameSingle = 0x20,
    FrameDouble = 0x40,
    FrameConnected = 0x80,
    FrameParts = FrameLeft | FrameRight | FrameTop | FrameBottom | FrameTabLines,
};

// bool: lines at the tab stops of the paragraph.
inline constexpr int FrameTabLinesProperty = letter::PropTabLines;

// Applies a frame style word to a paragraph's frame bits: the low byte switches bits on, the
// high byte switches parts off; single and double lines exclude each other.
int applyFrameStyleWord(int current, int word);

// The frame bits of a paragraph, and setting them (line width, distance and colour stay).
int frameBitsOf(const QTextBlockFormat &f);
void setFrameBits(QTextBlockFormat &f, int bits);
// Line width and text distance in twips (15 and 0 when the paragraph has none).
int frameWidthOf(const QTextBlockFormat &f);
int frameDistanceOf(const QTextBlockFormat &f);
void setFrameWidth(QTextBlockFormat &f, int twips);
void setFrameDistance(QTextBlockFormat &f, int twips);

// Draws the frames of the paragraphs of doc that intersect clip (layout coordinates).
void drawParagraphFrames(QPainter *painter, QTextDocument *doc, const QRectF &clip);

} // namespace richtext
