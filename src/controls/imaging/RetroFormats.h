#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Readers for two old picture formats that Qt's own readers leave out: Truevision TARGA files
// of every kind Qt refuses (version 1 files without the 2.0 footer, run-length compressed,
// colour-mapped and grey pictures) and ZSoft PCX. Both check every length against the data
// and stop with an error on anything they cannot read; neither allocates more than the
// picture's own size, which the caller limits first through `maxPixels`.
namespace RetroFormats {

QImage ReadTga(const QByteArray &bytes, qint64 maxPixels, int maxSide, QString *error, int *bitsPerPixel);
QImage ReadPcx(const QByteArray &bytes, qint64 maxPixels, int maxSide, QString *error, int *bitsPerPixel);
// True when the bytes begin like a PCX file.
bool LooksLikePcx(const QByteArray &bytes);

} // namespace RetroFormats
