#pragma once

// The control's bridge to the letter readers and writers: bytes in, a document out, and back.
// Formats: 0 the control's own data (our rich text, the container body), 1 plain text, 4 HTML,
// 5 rich text.

#include "TextControl.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

class QTextCursor;
class QTextDocument;
class QTextDocumentFragment;

namespace richtext::LetterIo {

// Files larger than this are refused before they are read.
inline constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

struct Loaded
{
    std::unique_ptr<QTextDocument> document;
    QList<FixedPicture> fixed;
    std::array<int, 6> attributes{}; // page width, height, margins L T R B; 0 = not in the file
};

bool read(const QByteArray &bytes, int format, const QString &imageFolder, Loaded &out, QString *error);
QByteArray write(QTextDocument *doc, const QList<FixedPicture> &fixed, int format,
                 const std::array<int, 6> &attributes, bool *ok, QString *error);

// Rich text inserted at a cursor (paste, Insert > Text).
bool insertRtf(QTextCursor &cursor, const QByteArray &rtf, QString *error);
// A selection as rich text for the clipboard.
QByteArray fragmentToRtf(const QTextDocumentFragment &fragment, bool *ok);
// Plain text decoding: UTF-8 (with or without BOM) when valid, else Windows-1252.
bool decodePlain(const QByteArray &bytes, QString &text);

// Writes a whole file at once through QSaveFile.
bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error);

} // namespace richtext::LetterIo
