#pragma once
// Internal helpers shared by the RTF reader and writer and the plain-text codec.

#include <QByteArray>
#include <QString>

namespace letter::detail {

// The group our writer puts into the header; files without it are from other programs or
// from our older builds.
inline constexpr char kRtfGenerator[] = "{\\*\\generator QUORIX;}";

// Windows-1252 <-> Unicode. Bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D (undefined in 1252) map to the
// C1 control of the same value, as Windows does.
QChar cp1252ToUnicode(unsigned char b);
int unicodeToCp1252(char16_t c); // -1 when 1252 has no such character
QString decodeCp1252(const QByteArray &bytes);

// Decodes bytes of a Windows code page (874, 932, 936, 949, 950, 125x, ...). Falls back to
// 1252 when the system has no converter for it.
QString decodeCodePage(const QByteArray &bytes, int codePage);

} // namespace letter::detail
