// Formula text: parse, print, parse again, encode, decode, evaluate, adjust.

#include "FuzzBook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorix::formula;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ParseResult p = parseFormula(text);
    if (!p.ok())
        return 0;
    fuzzbook::Book book;
    const QString printed = formulaToText(p.expr);
    ParseResult again = parseFormula(printed);
    if (!again.ok())
        __builtin_trap();  // what we print must read back
    evaluate(p.expr, book);
    EncodeResult enc = encodeBiff5(p.expr, 3, 2, book);
    if (enc.ok()) {
        DecodeResult dec = decodeBiff5(enc.rpn, 3, 2, book);
        if (!dec.ok())
            __builtin_trap();  // what we write must read back
    }
    adjustForCopy(p.expr, 1, 1);
    StructureChange ch;
    ch.kind = StructureChange::DeleteRows;
    ch.sheet = QStringLiteral("Sheet1");
    ch.first = 1;
    adjustForStructureChange(p.expr, ch, QStringLiteral("Sheet1"));
    return 0;
}
