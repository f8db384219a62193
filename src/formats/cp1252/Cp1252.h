#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1252 (Western European) text. Bytes below 0x80 and from 0xA0 up are Latin-1;
// 0x80..0x9F hold the euro sign, typographic quotes, dashes and a few letters. The five bytes
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are read as the C1 control
// character of the same number, as Windows reads them.
//
// Writing differs by format, so the caller says how those five controls are treated:
//  - Undefined::RoundTrip writes them back as their byte, so that a file read and saved again
//    keeps every byte (settings file, plain-text letters);
//  - Undefined::Refuse counts them as characters the code page lacks (workbook files and
//    formulas, whose readers expect only defined characters).
namespace quorix::cp1252 {

enum class Undefined { RoundTrip, Refuse };

// True for the five bytes the code page leaves undefined.
constexpr bool isUndefinedByte(unsigned char b)
{
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

QChar toUnicode(unsigned char b);
QString decode(QByteArrayView bytes);

// The byte for `c`, or -1 when the code page has none in this mode.
int fromUnicode(char16_t c, Undefined mode);
// Characters without a byte become "?"; `lossless` tells whether there were any.
QByteArray encode(QStringView text, Undefined mode, bool *lossless = nullptr);
// Whether every character has a byte; `bad` receives the first that has none.
bool canEncode(QStringView text, Undefined mode, QChar *bad = nullptr);

} // namespace quorix::cp1252
