// BIFF5 formula tokens as read from a file: decode, print, evaluate, encode again.

#include "FuzzBook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorix::formula;
    if (size < 1)
        return 0;
    const TokenMode mode = (data[0] & 1) ? TokenMode::Shared : TokenMode::Cell;
    const QByteArray rpn(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    fuzzbook::Book book;
    DecodeResult d = decodeBiff5(rpn, 5, 5, book, mode);
    if (!d.ok())
        return 0;
    formulaToText(d.expr);
    references(d.expr);
    if (canEvaluate(d.expr))
        evaluate(d.expr, book);
    EncodeResult e = encodeBiff5(d.expr, 5, 5, book, mode);
    if (d.expr.kind == Expr::Kind::Opaque && mode == TokenMode::Cell && e.rpn != rpn)
        __builtin_trap();  // opaque formulas go back byte for byte
    // Moved and shrunk, an opaque formula's tokens must still read.
    Expr moved = adjustForCopy(d.expr, 1, -1);
    StructureChange ch;
    ch.kind = StructureChange::DeleteRows;
    ch.sheet = QStringLiteral("Sheet1");
    ch.first = 5;
    moved = adjustForStructureChange(moved, ch, QStringLiteral("Sheet1"));
    if (moved.kind == Expr::Kind::Opaque && !decodeBiff5(moved.rpn, 6, 4, book).ok())
        __builtin_trap();
    return 0;
}
