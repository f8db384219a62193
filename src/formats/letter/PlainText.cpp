/*
 * Turns text bytes into a document and back, and decodes code-page bytes for the RTF reader.
 * Reading tries UTF-8 first and falls back to Windows-1252 when the bytes are not valid UTF-8. The
 * encoding and the line-end style found are kept in the document, and writing uses both to give
 * the file its earlier form.
 */
#include "formats/letter/LetterDoc.h"
#include "formats/letter/Rtf.h"
#include "formats/cp1252/Cp1252.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>

namespace letter {
namespace detail {

QString decodeCodePage(const QByteArray &bytes, int codePage) {
  if (codePage == 1252 || codePage <= 0 || codePage == 437 || codePage == 850)
    return quorix::cp1252::decode(bytes);
  if (codePage == 65001) return QString::fromUtf8(bytes);
  const char *name = nullptr;
  // Declared outside the switch because name may point into it until the decoder is built: 1251
  // gives "windows-1251".
  QByteArray buf;
  switch (codePage) {
  case 932: name = "Shift_JIS"; break;
  case 936: name = "GBK"; break;
  case 949: name = "EUC-KR"; break;
  case 950: name = "Big5"; break;
  case 10000: name = "macintosh"; break;
  default: buf = "windows-" + QByteArray::number(codePage); name = buf.constData(); break;
  }
  QStringDecoder dec(name);
  if (!dec.isValid()) return quorix::cp1252::decode(bytes);
  return dec.decode(bytes);
}

} // namespace detail

QString decodePlainText(const QByteArray &bytes, TextEncoding *encoding, bool *crlf) {
  QString text;
  TextEncoding enc = TextEncoding::Utf8;
  QByteArrayView body(bytes);
  if (body.startsWith("\xEF\xBB\xBF")) {
    enc = TextEncoding::Utf8Bom;
    body = body.sliced(3);
  }
  // Stateless makes a sequence cut off at the end of the input an error, instead of a state held
  // for a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  text = utf8.decode(body);
  if (utf8.hasError()) {
    enc = TextEncoding::Windows1252;
    text = quorix::cp1252::decode(bytes);
  }
  // Must come before the line ends are unified below. One CR LF is enough to set it, so a file
  // with mixed line ends is written back with CR LF throughout.
  if (crlf) *crlf = text.contains(QLatin1String("\r\n"));
  if (encoding) *encoding = enc;
  // Line ends: CR LF, LF and a lone CR each end a paragraph.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

ReadResult readPlainText(const QByteArray &bytes, LetterDoc &out) {
  out.clear();
  bool crlf = false;
  TextEncoding enc;
  QString text = decodePlainText(bytes, &enc, &crlf);
  text.replace(QChar(0), QChar(0xFFFD));
  out.textEncoding = enc;
  out.crlf = crlf;
  out.doc->setPlainText(text);
  return {true, {}};
}

QByteArray writePlainText(const LetterDoc &doc) {
  QString text = doc.doc->toPlainText(); // paragraphs joined by "\n"; images dropped below
  text.remove(QChar::ObjectReplacementCharacter);
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QChar::Nbsp, QLatin1Char(' '));
  // Comes after the line separators have become LF, so that those breaks get their CR as well.
  if (doc.crlf) text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  switch (doc.textEncoding) {
  case TextEncoding::Utf8: return text.toUtf8();
  case TextEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  case TextEncoding::Windows1252: {
    // Written back in 1252 when every character fits; otherwise as UTF-8 with a byte-order
    // mark, so that no character the user typed is lost.
    QByteArray b;
    b.reserve(text.size());
    for (QChar c : std::as_const(text)) {
      const int v = quorix::cp1252::fromUnicode(c.unicode(), quorix::cp1252::Undefined::RoundTrip);
      if (v < 0) return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
      b.append(char(v));
    }
    return b;
  }
  }
  return text.toUtf8();
}

} // namespace letter
