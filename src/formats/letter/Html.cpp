#include "formats/letter/LetterDoc.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace letter {

namespace {
// The page travels in an "@page" rule of the document's style sheet, in points
// (20 twips each): "@page { size: 612pt 792pt; margin: 72pt 72pt 72pt 72pt; }"
// (margins top, right, bottom, left as in CSS).
int ptToTw(const QString &s) {
  bool ok = false;
  const double v = s.toDouble(&ok);
  if (!ok || !(v > 0) || v > 1e6) return 0;
  return int(std::nearbyint(v * 20.0));
}

PageSetupTw pageFromHtml(const QString &html) {
  PageSetupTw p;
  static const QRegularExpression rule(QStringLiteral("@page\\s*\\{([^}]{0,400})\\}"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto m = rule.match(html);
  if (!m.hasMatch()) return p;
  const QString body = m.captured(1);
  static const QRegularExpression size(
      QStringLiteral("size\\s*:\\s*([0-9.]+)pt\\s+([0-9.]+)pt"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression margin(
      QStringLiteral("margin\\s*:\\s*([0-9.]+)pt\\s+([0-9.]+)pt\\s+([0-9.]+)pt\\s+([0-9.]+)pt"),
      QRegularExpression::CaseInsensitiveOption);
  if (const auto s = size.match(body); s.hasMatch()) {
    p.width = ptToTw(s.captured(1));
    p.height = ptToTw(s.captured(2));
  }
  if (const auto s = margin.match(body); s.hasMatch()) {
    p.marginT = ptToTw(s.captured(1));
    p.marginR = ptToTw(s.captured(2));
    p.marginB = ptToTw(s.captured(3));
    p.marginL = ptToTw(s.captured(4));
  }
  return p.validated();
}

QString pt(int tw) { return QString::number(tw / 20.0, 'g', 10) + QStringLiteral("pt"); }
} // namespace

ReadResult readHtml(const QByteArray &bytes, LetterDoc &out, const ReadOptions &options) {
  out.clear();
  // The charset: a BOM or <meta charset> (Qt's own detection), UTF-8 otherwise; bytes that
  // are not UTF-8 are read as Windows-1252.
  QStringDecoder dec = QStringDecoder::decoderForHtml(bytes);
  QString html;
  if (dec.isValid()) html = dec.decode(bytes);
  if (!dec.isValid() || dec.hasError()) {
    QStringDecoder u(QStringDecoder::Utf8);
    html = u.decode(bytes);
    if (u.hasError()) html = decodePlainText(bytes);
  }
  if (!options.imagePath.isEmpty()) {
    QString folder = options.imagePath;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    out.doc->setBaseUrl(QUrl::fromLocalFile(folder));
  }
  out.page = pageFromHtml(html);
  out.doc->setHtml(html);
  return {true, {}};
}

// Pictures that live only in the document (read from RTF, inserted by the user) are embedded
// as data: URLs; pictures named by a loaded HTML file keep their names.
QString embedPictures(const LetterDoc &doc, QString html) {
  static const QRegularExpression src(QStringLiteral("src=\"(letterpic:[0-9]+)\""));
  QString out;
  qsizetype last = 0;
  auto it = src.globalMatch(html);
  while (it.hasNext()) {
    const auto m = it.next();
    const QString name = m.captured(1);
    const QImage img = doc.doc->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    const PictureData pic = doc.pictures.value(name);
    QByteArray bytes, mime;
    if (!pic.data.isEmpty() && (pic.format == "png" || pic.format == "jpeg")) {
      bytes = pic.data;
      mime = "image/" + pic.format;
    } else if (!img.isNull()) {
      QBuffer b(&bytes);
      b.open(QIODevice::WriteOnly);
      img.save(&b, "PNG");
      mime = "image/png";
    }
    if (bytes.isEmpty()) continue;
    out += QStringView(html).mid(last, m.capturedStart(1) - last);
    out += QStringLiteral("data:") + QString::fromLatin1(mime) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
    last = m.capturedEnd(1);
  }
  out += QStringView(html).mid(last);
  return out;
}

QByteArray writeHtml(const LetterDoc &doc, const WriteOptions &options) {
  QString html = embedPictures(doc, doc.doc->toHtml());
  const PageSetupTw &p = doc.page;
  if (options.withPage && p.width > 0 && p.height > 0) {
    QString rule = QStringLiteral("@page { size: %1 %2;").arg(pt(p.width), pt(p.height));
    if (p.marginL > 0 && p.marginT > 0 && p.marginR > 0 && p.marginB > 0)
      rule += QStringLiteral(" margin: %1 %2 %3 %4;")
                  .arg(pt(p.marginT), pt(p.marginR), pt(p.marginB), pt(p.marginL));
    rule += QStringLiteral(" }");
    const int head = html.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    const QString style = QStringLiteral("<style type=\"text/css\">\n") + rule +
                          QStringLiteral("\n</style>");
    if (head >= 0) html.insert(head, style);
    else html.prepend(style);
  }
  return html.toUtf8();
}

} // namespace letter
