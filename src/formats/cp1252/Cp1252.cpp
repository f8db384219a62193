/*
 * Converts between single bytes and UTF-16 text through one 32-entry table that serves both
 * directions. Decoding indexes the table and gives one character per byte. Encoding searches it
 * for a value and reports -1 on failure, which encode turns into a question mark and canEncode
 * into a refusal.
 */
#include "formats/cp1252/Cp1252.h"

namespace quorix::cp1252 {

namespace {

// 0x80..0x9F; the undefined bytes stand for their own C1 control.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QChar toUnicode(unsigned char b)
{
    return QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
}

QString decode(QByteArrayView bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    QChar *d = s.data();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = toUnicode(p[i]);
    return s;
}

int fromUnicode(char16_t c, Undefined mode)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    if (c < 0xA0) // a C1 control: only the undefined bytes have one, and only when kept
        return mode == Undefined::RoundTrip && isUndefinedByte(static_cast<unsigned char>(c)) ? c : -1;
    // The search runs backwards through the decoding table: U+20AC sits at index 0 and gives 0x80,
    // U+0178 at index 31 gives 0x9F.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

QByteArray encode(QStringView text, Undefined mode, bool *lossless)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    bool ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = fromUnicode(text[i].unicode(), mode);
        if (b < 0)
            ok = false;
        // One byte is written per UTF-16 unit, so a surrogate pair becomes two question marks and
        // the length never changes.
        d[i] = b < 0 ? '?' : char(b);
    }
    if (lossless)
        *lossless = ok;
    return out;
}

bool canEncode(QStringView text, Undefined mode, QChar *bad)
{
    for (QChar c : text) {
        if (fromUnicode(c.unicode(), mode) < 0) {
            if (bad)
                *bad = c;
            return false;
        }
    }
    return true;
}

} // namespace quorix::cp1252
