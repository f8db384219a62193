// Number format strings (from FORMAT records) applied to a few values.

#include "formats/numfmt/NumberFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorix::numfmt;
    double v = 1234.5678;
    // The first eight bytes become the raw bits of the value, so NaN and infinities occur too;
    // shorter input keeps the default and is all format text.
    if (size >= 8) {
        std::memcpy(&v, data, 8);
        data += 8;
        size -= 8;
    }
    // Latin-1 turns each byte into one character, so no input is rejected.
    const QString f = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    formatNumber(v, f);
    formatNumber(-v, f);
    formatNumber(0, f);
    formatNumber(46383.75, f, FormatOptions{true});
    formatText(QStringLiteral("abc"), f);
    isDateFormat(f);
    return 0;
}
