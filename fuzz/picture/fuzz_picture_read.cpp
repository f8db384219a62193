// Any bytes as a logo picture: the reader stops with an error or a picture within its limits,
// and whatever it read can be resampled and stored as an 8-bit bitmap.

#include "controls/imaging/Picture.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv); // the image format plugins
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the suffix the file would have had: none, TARGA or PCX.
    static const QByteArray hints[] = {QByteArray(), QByteArray("tga"), QByteArray("pcx")};
    const QByteArray &hint = hints[data[0] % 3];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const Picture::ReadResult r = Picture::ReadBytes(bytes, hint);
    if (r.image.isNull())
        return 0;
    if (r.image.width() > Picture::kMaxSide || r.image.height() > Picture::kMaxSide)
        __builtin_trap();
    const QImage small = Picture::Resampled(r.image, 50, 30);
    const QByteArray bmp = Picture::EncodeBmp8(small);
    if (Picture::BmpBitsPerPixel(bmp) != 8)
        __builtin_trap();
    return 0;
}
