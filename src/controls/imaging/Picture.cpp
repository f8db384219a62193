/*
 * Decodes pictures from a file or from memory into a QImage, and encodes, measures and resizes
 * them. Both read paths go through readFrom, which uses Qt's reader under the size limits, and
 * turn to readRetro only when that gave no image and the data is small enough. Failure travels as
 * a null image with a text in ReadResult, so callers test the image first.
 */
#include "controls/imaging/Picture.h"

#include "controls/imaging/RetroFormats.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

namespace Picture {

namespace {

// Works from the format the reader reports, not from the file's header. An indexed picture is
// judged by its table: 200 colours give 8, 16 give 4 and 2 give 1. In the fallback a 32-bit image
// counts as 24.
int storedBits(QImageReader &reader, const QImage &img)
{
    switch (reader.imageFormat()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8: return img.colorCount() > 16 ? 8 : (img.colorCount() > 2 ? 4 : 1);
    case QImage::Format_Grayscale8: return 8;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555: return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 24;
    default: break;
    }
    return img.isNull() ? 0 : (img.depth() == 32 ? 24 : img.depth());
}

ReadResult readFrom(QImageReader &reader)
{
    ReadResult r;
    if (!reader.canRead()) {
        r.error = reader.errorString();
        return r;
    }
    // Checked before decoding, so an oversized picture is refused before its pixels are allocated.
    // The product is taken in 64 bits so that it cannot overflow.
    const QSize sz = reader.size();
    if (sz.isValid() && (sz.width() > kMaxSide || sz.height() > kMaxSide
                         || static_cast<qint64>(sz.width()) * sz.height() > kMaxPixels)) {
        r.error = QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(sz.width()).arg(sz.height());
        return r;
    }
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        r.error = reader.errorString();
        return r;
    }
    // Checked again on the decoded image, since a reader that cannot tell the size beforehand
    // returns an invalid one and passes the first test.
    if (img.width() > kMaxSide || img.height() > kMaxSide
        || static_cast<qint64>(img.width()) * img.height() > kMaxPixels) {
        r.error = QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(img.width()).arg(img.height());
        return r;
    }
    r.bitsPerPixel = storedBits(reader, img);
    r.image = std::move(img);
    return r;
}

// The formats Qt leaves out, tried when Qt's readers give up.
ReadResult readRetro(const QByteArray &bytes, const QByteArray &formatHint, ReadResult failed)
{
    const QByteArray hint = formatHint.toLower();
    ReadResult r;
    QString error;
    int bits = 0;
    QImage img;
    if (RetroFormats::LooksLikePcx(bytes) || hint == "pcx")
        img = RetroFormats::ReadPcx(bytes, kMaxPixels, kMaxSide, &error, &bits);
    else if (hint == "tga")
        img = RetroFormats::ReadTga(bytes, kMaxPixels, kMaxSide, &error, &bits);
    else
        return failed;
    // Once one of these readers has been tried, its own error replaces the one from Qt; without a
    // match the earlier failure is returned unchanged.
    if (img.isNull()) {
        r.error = error;
        return r;
    }
    r.image = std::move(img);
    r.bitsPerPixel = bits;
    return r;
}

// The old formats are read whole; a file larger than any picture within the limits is refused.
constexpr qint64 kMaxRetroFile = kMaxPixels * 4 + 65536;

} // namespace

ReadResult Read(const QString &path)
{
    ReadResult r;
    const QFileInfo fi(path);
    if (!fi.isFile()) {
        r.error = QStringLiteral("File not found: %1").arg(path);
        return r;
    }
    ReadResult r1;
    {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(false);
        if (!reader.canRead()) {
            // The suffix may lie (a JPEG named .jff): let the content decide.
            QImageReader byContent(path);
            byContent.setDecideFormatFromContent(true);
            r1 = readFrom(byContent);
        } else {
            r1 = readFrom(reader);
        }
    }
    // The limit works out at 160,065,536 bytes and is tested before the file is opened, so readAll
    // never starts on a file found larger than that.
    if (!r1.image.isNull() || fi.size() > kMaxRetroFile)
        return r1;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r1;
    return readRetro(f.readAll(), fi.suffix().toLatin1(), r1);
}

ReadResult ReadBytes(const QByteArray &bytes, const QByteArray &formatHint)
{
    ReadResult r;
    {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, formatHint);
        // With a hint only that format is tried; without one the content decides.
        reader.setDecideFormatFromContent(formatHint.isEmpty());
        r = readFrom(reader);
    }
    if (!r.image.isNull() || bytes.size() > kMaxRetroFile)
        return r;
    return readRetro(bytes, formatHint, r);
}

QByteArray EncodeBmp8(const QImage &image)
{
    if (image.isNull())
        return {};
    // Painting onto an opaque white image settles transparency before the colours are reduced.
    QImage rgb(image.size(), QImage::Format_RGB32);
    rgb.fill(Qt::white);
    {
        QPainter p(&rgb);
        p.drawImage(0, 0, image);
    }
    QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    // Qt writes a table of 16 colours or fewer as a 4-bit bitmap: fill the table up to 256 so
    // that the file always has 8 bits per pixel.
    if (indexed.colorCount() < 256)
        indexed.setColorCount(256);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "bmp");
    if (!writer.write(indexed))
        return {};
    return out;
}

int BmpBitsPerPixel(const QByteArray &bytes)
{
    // The 16-bit count sits at bytes 28 and 29, so at least 30 bytes are needed.
    if (bytes.size() < 30 || !bytes.startsWith("BM"))
        return 0;
    return qFromLittleEndian<quint16>(bytes.constData() + 28);
}

QImage Resampled(const QImage &source, int width, int height)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return {};
    if (source.width() == width && source.height() == height)
        return source;
    // The proportions are not kept: 400x200 asked for as 100x100 comes out squeezed to exactly
    // that.
    return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace Picture
