/*
 * Picks the reader or writer for a letter format, for bytes in memory as well as for files on
 * disk. The overloads without a format derive it from the file name and forward to those that take
 * one. A file read has to pass the open, size and read-error checks before its bytes reach a
 * format reader, and a failed check leaves the output document cleared. Writing builds all bytes
 * in memory first and then hands them to the atomic file write in one piece.
 */
#include "formats/letter/LetterDoc.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace letter {

ReadResult readLetter(const QByteArray &bytes, LetterFormat format, LetterDoc &out,
                      const ReadOptions &options) {
  if (bytes.size() > options.maxInputBytes) {
    out.clear();
    return {false, QStringLiteral("The file is too large to be read.")};
  }
  switch (format) {
  case LetterFormat::PlainText: return readPlainText(bytes, out);
  case LetterFormat::Html: return readHtml(bytes, out, options);
  case LetterFormat::Rtf: return readRtf(bytes, out, options);
  case LetterFormat::Txm: return readTxm(bytes, out, QString(), options);
  }
  return {false, QStringLiteral("Unknown format.")};
}

QByteArray writeLetter(const LetterDoc &doc, LetterFormat format, const WriteOptions &options) {
  switch (format) {
  case LetterFormat::PlainText: return writePlainText(doc);
  case LetterFormat::Html: return writeHtml(doc, options);
  case LetterFormat::Rtf: return writeRtf(doc, options);
  case LetterFormat::Txm: return writeTxm(doc);
  }
  return {};
}

ReadResult readLetterFile(const QString &path, LetterDoc &out, const ReadOptions &options) {
  return readLetterFile(path, formatForFileName(path), out, options);
}

ReadResult readLetterFile(const QString &path, LetterFormat format, LetterDoc &out,
                          const ReadOptions &options) {
  QFile f(path);
  if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) {
    out.clear();
    return {false, QStringLiteral("Can't open file: ") + path};
  }
  // Tested before readAll(), so an oversized file is not loaded into memory. A size equal to
  // maxInputBytes still passes.
  if (f.size() > options.maxInputBytes) {
    out.clear();
    return {false, QStringLiteral("Can't load file: ") + path};
  }
  const QByteArray bytes = f.readAll();
  // readAll() returns what it got even when reading fails, so the error state is what tells a
  // cut-off read from a complete one.
  if (f.error() != QFileDevice::NoError) {
    out.clear();
    return {false, QStringLiteral("Can't open file: ") + path};
  }
  ReadOptions o = options;
  // A caller's own image path wins. Otherwise HTML gets the file's folder with its slash:
  // "a/b.html" gives "a/", and "b.html" gives an empty path.
  if (o.imagePath.isEmpty() && format == LetterFormat::Html) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    o.imagePath = slash >= 0 ? path.left(slash + 1) : QString();
  }
  // Called directly because readLetter() hands readTxm() an empty path.
  if (format == LetterFormat::Txm) return readTxm(bytes, out, path, o);
  return readLetter(bytes, format, out, o);
}

WriteResult writeLetterFile(const QString &path, const LetterDoc &doc, const WriteOptions &options) {
  return writeLetterFile(path, formatForFileName(path), doc, options);
}

WriteResult writeLetterFile(const QString &path, LetterFormat format, const LetterDoc &doc,
                            const WriteOptions &options) {
  const QByteArray bytes = writeLetter(doc, format, options);
  QString why;
  bool created = false;
  if (!WriteFileAtomically(path, bytes, &why, /*allowInPlace=*/false, &created)) {
    // Only a container that cannot be created at all says so; every other failure is a save.
    const QString msg = format == LetterFormat::Txm && !created ? QStringLiteral("Can't open file: ")
                                                                : QStringLiteral("Can't save file: ");
    return {false, msg + path, why};
  }
  return {true, {}, {}};
}

} // namespace letter
