#pragma once
// Internal helpers shared by the RTF reader and writer and the plain-text codec.

#include <QByteArray>
#include <QString>

namespace letter::detail {

// The group our writer puts into the header; files without it are from other programs or
// from our older builds.
inline constexpr char kRtfGenerator[] = "{\\*\\generator QUORIX;}";

// Decodes bytes of a Windows code page (874, 932, 936, 949, 950, 125x, ...). Falls back to
// 1252 when the system has no converter for it.
QString decodeCodePage(const QByteArray &bytes, int codePage);

} // namespace letter::detail
