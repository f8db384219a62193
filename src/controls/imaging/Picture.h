#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reading and writing pictures, without widgets.
namespace Picture {

// The largest picture that is read at all: a side of at most kMaxSide pixels and at most
// kMaxPixels pixels in all (so that a hostile file cannot make us allocate without bound).
constexpr int kMaxSide = 20000;
constexpr qint64 kMaxPixels = 40'000'000;

struct ReadResult {
    QImage image;      // null on failure
    int bitsPerPixel = 0; // of the picture as stored (8 for a 256-colour bitmap, 24 for true colour)
    QString error;     // why it failed
};

// Reads a picture file in any format Qt's image readers know (the suffix first, then the
// content), and the TARGA and PCX pictures they leave out. A missing file, an unknown or
// damaged format and a picture over the limits fail.
ReadResult Read(const QString &path);
// The same for bytes in memory; `formatHint` is the file's suffix ("tga", "pcx"...), if known.
ReadResult ReadBytes(const QByteArray &bytes, const QByteArray &formatHint = {});

// The picture as a Windows bitmap of 8 bits per pixel with a 256-entry colour table:
// transparent areas are laid on white first, and a picture with up to 256 colours keeps them
// exactly (others are dithered to a fixed palette).
QByteArray EncodeBmp8(const QImage &image);

// Bits per pixel and colour-table size written in a Windows bitmap's header (0 when the bytes
// are no Windows bitmap).
int BmpBitsPerPixel(const QByteArray &bytes);

// Resamples `source` to width x height pixels (smooth).
QImage Resampled(const QImage &source, int width, int height);

} // namespace Picture
