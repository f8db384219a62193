// libFuzzer target: the Excel 5/7 reader, fed whole files and bare BIFF streams.
#include "formats/biff/Biff.h"
#include "formats/biff/Compound.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    quorix::wb::Workbook book;
    quorix::biff::readWorkbook(bytes, book);
    // The same bytes as the stream of a sound compound file reach the record reader directly.
    if (size > 0 && (data[0] & 1)) {
        QByteArray file;
        QString err;
        if (quorix::biff::writeCompoundFile(QStringLiteral("Book"), bytes.mid(1), &file, &err)) {
            quorix::biff::ReadResult rr = quorix::biff::readWorkbook(file, book);
            if (rr.ok) {
                QByteArray out;
                quorix::biff::writeWorkbook(book, &out); // what was read can be written or is refused
                book.recalc();
            }
        }
    }
    return 0;
}
