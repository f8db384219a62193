#pragma once

#include "formats/workbook/Workbook.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorix::biff {

// File type codes as the spreadsheet control reports them.
constexpr int kTypeExcel57 = 4;

struct ReadResult {
    bool ok = false;
    int typeCode = 0;       // kTypeExcel57 on success
    QString error;          // why the file cannot be read, one sentence
    QStringList warnings;   // what was read but not kept (unknown records are not listed)
};

// Reads an Excel 5/7 workbook (a compound file with a "Book" stream, or a "Workbook" stream
// whose BOF says Excel 5/7) into `book`, which is reset first. Anything else (Excel 97 and
// later, older Excel, not a compound file, cut short, damaged) is refused with a message and
// leaves `book` as an empty workbook. Bounded in time and memory by the file's size.
ReadResult readWorkbook(const QByteArray &file, wb::Workbook &book);
ReadResult readWorkbookFile(const QString &path, wb::Workbook &book);

struct ReadOptions {
    // False: formula cells come in as the values the file stored for them, without their
    // formulas (for a tool that only shows values; faster, and the same shown values).
    bool formulas = true;
};
ReadResult readWorkbookFile(const QString &path, wb::Workbook &book, const ReadOptions &options);

struct WriteResult {
    bool ok = false;
    QString error;
};

// Writes an Excel 5/7 workbook. Refuses (and writes nothing) what the format cannot hold:
// cells beyond 16384 rows or 256 columns, texts over 255 characters or with characters
// outside code page 1252, sheet names over 31 characters, more than 4000 cell formats.
WriteResult writeWorkbook(const wb::Workbook &book, QByteArray *file);
// The same into a file, atomically: the old file stays byte for byte when anything fails.
WriteResult writeWorkbookFile(const wb::Workbook &book, const QString &path, int typeCode = kTypeExcel57);

// Makes what the Excel 5/7 format cannot hold fit, for a save the user has been warned of:
// characters outside code page 1252 become "?" and texts are cut to 255 characters (cells,
// sheet names to 31). Returns one line per change ("Sheet1!B4: text cut to 255 characters"),
// empty when nothing needed changing.
QStringList fitForExcel5(wb::Workbook &book);

// The BIFF stream alone (what the compound file's "Book" stream holds), padded to 4096 bytes.
WriteResult writeBiffStream(const wb::Workbook &book, QByteArray *stream);

} // namespace quorix::biff
