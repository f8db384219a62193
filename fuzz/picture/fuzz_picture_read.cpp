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
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Picture::ReadResult r = Picture::ReadBytes(bytes);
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
