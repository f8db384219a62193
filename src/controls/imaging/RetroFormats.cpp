/*
 * Decodes TARGA and PCX bytes held in memory into 32-bit images. Each reader checks the header,
 * then the size limits, then loads any colour table, and only then allocates the image and unpacks
 * the pixel data. Any failure returns a null image and sets the error text; the bit count is
 * written only on success. The error and bit-count pointers are written without a test, so callers
 * must pass real ones.
 */
#include "controls/imaging/RetroFormats.h"

#include <QtEndian>

namespace RetroFormats {

namespace {

// Does no range check: the caller must know that both bytes at this position exist.
quint16 le16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

bool sizeOk(int w, int h, qint64 maxPixels, int maxSide, QString *error)
{
    if (w <= 0 || h <= 0) {
        *error = QStringLiteral("The picture has no size.");
        return false;
    }
    // The sides are compared first and the product is taken in 64 bits, so two large 16-bit sides
    // cannot overflow it.
    if (w > maxSide || h > maxSide || static_cast<qint64>(w) * h > maxPixels) {
        *error = QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(w).arg(h);
        return false;
    }
    return true;
}

// Widens 5 bits to 8 by repeating the top bits below, so that the range ends stay exact: 31
// becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0. The highest bit of the value is
// ignored.
QRgb rgb555(quint16 v)
{
    const int r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
    return qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
}

} // namespace

QImage ReadTga(const QByteArray &bytes, qint64 maxPixels, int maxSide, QString *error, int *bitsPerPixel)
{
    if (bytes.size() < 18) {
        *error = QStringLiteral("The file is too short for a TARGA picture.");
        return {};
    }
    const auto u8 = [&](qsizetype i) { return static_cast<quint8>(bytes.at(i)); };
    const int idLength = u8(0), cmapType = u8(1), type = u8(2);
    const int cmapFirst = le16(bytes, 3), cmapLength = le16(bytes, 5), cmapEntry = u8(7);
    const int width = le16(bytes, 12), height = le16(bytes, 14), depth = u8(16), desc = u8(17);
    // Run-length types lie 8 above their plain ones: type 10 becomes kind 2. Type 8 is not counted
    // as compressed, stays kind 8 and is refused below.
    const bool rle = type >= 9;
    const int kind = rle ? type - 8 : type; // 1 colour-mapped, 2 true colour, 3 grey
    if (cmapType > 1 || (kind != 1 && kind != 2 && kind != 3) || (rle && type > 11)) {
        *error = QStringLiteral("Not a TARGA picture of a kind that can be read.");
        return {};
    }
    if ((kind == 1 && (cmapType != 1 || depth != 8 || cmapLength == 0))
        || (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) || (kind == 3 && depth != 8)) {
        *error = QStringLiteral("Unsupported TARGA pixel depth %1.").arg(depth);
        return {};
    }
    if (cmapType == 1 && cmapEntry != 15 && cmapEntry != 16 && cmapEntry != 24 && cmapEntry != 32) {
        *error = QStringLiteral("Unsupported TARGA colour map.");
        return {};
    }
    if (!sizeOk(width, height, maxPixels, maxSide, error))
        return {};
    // The data follows in a fixed order: header, identification field, colour map, pixels. A map
    // is read even for a true-colour picture that carries one, because pos must move past it to
    // reach the pixels.
    qsizetype pos = 18 + idLength;
    QList<QRgb> cmap;
    if (cmapType == 1) {
        // Rounds bits up to whole bytes: 15 and 16 give 2, 24 gives 3, 32 gives 4.
        const int entryBytes = (cmapEntry + 7) / 8;
        if (pos + static_cast<qsizetype>(cmapLength) * entryBytes > bytes.size()) {
            *error = QStringLiteral("The TARGA colour map is cut short.");
            return {};
        }
        cmap.reserve(cmapLength);
        for (int i = 0; i < cmapLength; ++i, pos += entryBytes) {
            if (entryBytes == 2)
                cmap << rgb555(le16(bytes, pos));
            else
                cmap << qRgb(u8(pos + 2), u8(pos + 1), u8(pos));
        }
    }
    const int pixelBytes = (depth + 7) / 8;
    // Alpha is kept only for 32-bit true colour whose descriptor declares alpha bits in its low
    // four bits.
    QImage img(width, height, (kind == 2 && depth == 32 && (desc & 0x0F)) ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (img.isNull()) {
        *error = QStringLiteral("Not enough memory for the picture.");
        return {};
    }
    const bool topDown = desc & 0x20, rightToLeft = desc & 0x10;
    // Turns the stored pixel at a position into a colour; the caller must have checked that
    // pixelBytes bytes are there. Colours are stored blue first, hence the reversed offsets.
    auto pixel = [&](qsizetype at) -> QRgb {
        if (kind == 3)
            return qRgb(u8(at), u8(at), u8(at));
        if (kind == 1) {
            // Map entries are numbered from cmapFirst: with a first entry of 16, a pixel value of
            // 20 picks entry 4. Values outside the map become black.
            const int index = u8(at) - cmapFirst;
            return index >= 0 && index < cmap.size() ? cmap.at(index) : qRgb(0, 0, 0);
        }
        if (pixelBytes == 2)
            return rgb555(le16(bytes, at));
        if (pixelBytes == 3)
            return qRgb(u8(at + 2), u8(at + 1), u8(at));
        return qRgba(u8(at + 2), u8(at + 1), u8(at), u8(at + 3));
    };
    const qint64 total = static_cast<qint64>(width) * height;
    qint64 done = 0;
    // Places the next pixel in stored order and advances done. In a 4x3 picture the third pixel
    // (done = 2) is row 0, column 2; stored bottom-up it lands on y = 2, and stored right to left
    // on x = 1.
    auto put = [&](QRgb c) {
        const int row = static_cast<int>(done / width), col = static_cast<int>(done % width);
        const int y = topDown ? row : height - 1 - row;
        const int x = rightToLeft ? width - 1 - col : col;
        reinterpret_cast<QRgb *>(img.scanLine(y))[x] = c;
        ++done;
    };
    // Packets are bounded by the whole picture and not by a row, so a run may continue on the next
    // row. Data that ends early leaves done short of total, which is tested after the loop.
    while (done < total) {
        if (!rle) {
            if (pos + pixelBytes > bytes.size())
                break;
            put(pixel(pos));
            pos += pixelBytes;
            continue;
        }
        if (pos >= bytes.size())
            break;
        const int head = u8(pos++);
        // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03 is
        // followed by four separate pixels.
        const int count = (head & 0x7F) + 1;
        if (head & 0x80) {
            if (pos + pixelBytes > bytes.size())
                break;
            const QRgb c = pixel(pos);
            pos += pixelBytes;
            for (int i = 0; i < count && done < total; ++i)
                put(c);
        } else {
            for (int i = 0; i < count && done < total; ++i) {
                if (pos + pixelBytes > bytes.size())
                    break;
                put(pixel(pos));
                pos += pixelBytes;
            }
        }
    }
    if (done < total) {
        *error = QStringLiteral("The TARGA picture data is cut short.");
        return {};
    }
    *bitsPerPixel = depth;
    return img;
}

bool LooksLikePcx(const QByteArray &bytes)
{
    // Requiring the whole 128-byte header here lets ReadPcx read its header fields without further
    // length checks.
    if (bytes.size() < 128 || static_cast<quint8>(bytes.at(0)) != 0x0A || bytes.at(2) != 1)
        return false;
    const int version = static_cast<quint8>(bytes.at(1));
    return version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
}

QImage ReadPcx(const QByteArray &bytes, qint64 maxPixels, int maxSide, QString *error, int *bitsPerPixel)
{
    if (!LooksLikePcx(bytes)) {
        *error = QStringLiteral("Not a PCX picture.");
        return {};
    }
    const auto u8 = [&](qsizetype i) { return static_cast<quint8>(bytes.at(i)); };
    const int bpp = u8(3);
    const int xmin = le16(bytes, 4), ymin = le16(bytes, 6), xmax = le16(bytes, 8), ymax = le16(bytes, 10);
    const int planes = u8(65), bytesPerLine = le16(bytes, 66);
    // The corners are inclusive: 0 to 639 is 640 pixels wide. Reversed corners give zero or less,
    // which sizeOk refuses.
    const int width = xmax - xmin + 1, height = ymax - ymin + 1;
    const bool mono = bpp == 1 && planes == 1, ega = (bpp == 1 && planes == 4) || (bpp == 4 && planes == 1);
    const bool indexed = bpp == 8 && planes == 1, truecolour = bpp == 8 && (planes == 3 || planes == 4);
    if (!mono && !ega && !indexed && !truecolour) {
        *error = QStringLiteral("Unsupported PCX layout (%1 bits, %2 planes).").arg(bpp).arg(planes);
        return {};
    }
    if (!sizeOk(width, height, maxPixels, maxSide, error))
        return {};
    // Keeps the pixel loop inside each plane's part of the line: 10 pixels at 1 bit need 10 bits,
    // so 1 byte per line is refused and 2 are enough.
    if (bytesPerLine <= 0 || static_cast<qint64>(bytesPerLine) * 8 < static_cast<qint64>(width) * bpp) {
        *error = QStringLiteral("The PCX line length does not fit the picture.");
        return {};
    }
    QList<QRgb> palette;
    if (indexed) {
        // 256 colours after a 12 at the end of the file.
        const qsizetype at = bytes.size() - 769;
        // The table takes 1 + 256 * 3 = 769 bytes. The comparison with 128 must come first, as it
        // also stops a negative position from being read.
        if (at < 128 || u8(at) != 0x0C) {
            *error = QStringLiteral("The PCX colour table is missing.");
            return {};
        }
        for (int i = 0; i < 256; ++i)
            palette << qRgb(u8(at + 1 + i * 3), u8(at + 2 + i * 3), u8(at + 3 + i * 3));
    } else if (ega) {
        // The 16 colours come from the header itself, three bytes each from byte 16.
        for (int i = 0; i < 16; ++i)
            palette << qRgb(u8(16 + i * 3), u8(17 + i * 3), u8(18 + i * 3));
    } else if (mono) {
        palette << qRgb(0, 0, 0) << qRgb(255, 255, 255);
    }
    // One decoded line holds its planes one after another, each bytesPerLine long.
    const qsizetype lineBytes = static_cast<qsizetype>(bytesPerLine) * planes;
    QByteArray line(lineBytes, '\0');
    QImage img(width, height, QImage::Format_RGB32);
    if (img.isNull()) {
        *error = QStringLiteral("Not enough memory for the picture.");
        return {};
    }
    qsizetype pos = 128;
    // Stops before the colour table, so that its bytes are not unpacked as pixels.
    const qsizetype end = indexed ? bytes.size() - 769 : bytes.size();
    for (int y = 0; y < height; ++y) {
        qsizetype n = 0;
        while (n < lineBytes) {
            if (pos >= end) {
                *error = QStringLiteral("The PCX picture data is cut short.");
                return {};
            }
            int c = u8(pos++);
            int count = 1;
            // Two set top bits mark a run: 0xC5 0x20 means five bytes of 0x20. A count of zero
            // writes nothing but still uses up two bytes, so the loop always moves on.
            if ((c & 0xC0) == 0xC0) {
                count = c & 0x3F;
                if (pos >= end) {
                    *error = QStringLiteral("The PCX picture data is cut short.");
                    return {};
                }
                c = u8(pos++);
            }
            // A run may cross into the next line's planes; what passes the line is dropped.
            for (int i = 0; i < count && n < lineBytes; ++i)
                line[n++] = static_cast<char>(c);
        }
        auto *out = reinterpret_cast<QRgb *>(img.scanLine(y));
        const auto *p = reinterpret_cast<const quint8 *>(line.constData());
        for (int x = 0; x < width; ++x) {
            if (truecolour) {
                // Red, green and blue are whole planes; a fourth plane is unpacked with the line
                // but not used.
                out[x] = qRgb(p[x], p[bytesPerLine + x], p[2 * bytesPerLine + x]);
            } else if (indexed) {
                out[x] = palette.at(p[x]);
            } else if (bpp == 4) {
                // The left pixel of a pair is in the high half: x = 2 reads the high and x = 3 the
                // low four bits of byte 1.
                const int v = (p[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
                out[x] = palette.at(v);
            } else {
                // Gathers one bit from each plane, plane 0 as the lowest: bits 1, 0, 1, 0 from
                // planes 0 to 3 give colour 5. A single plane gives 0 or 1 for the black and white
                // palette.
                int v = 0;
                for (int plane = 0; plane < planes; ++plane)
                    v |= ((p[plane * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << plane;
                out[x] = palette.at(v);
            }
        }
    }
    *bitsPerPixel = bpp * planes;
    return img;
}

} // namespace RetroFormats
