#include "formats/letter/LetterDoc.h"

#include <QtEndian>

namespace letter {

namespace {
qint32 le32(const char *p) { return qFromLittleEndian<qint32>(p); }
void put32(QByteArray &b, qint32 v) {
  char c[4];
  qToLittleEndian<qint32>(v, c);
  b.append(c, 4);
}
} // namespace

ReadResult readTxm(const QByteArray &bytes, LetterDoc &out, const QString &path,
                   const ReadOptions &options) {
  out.clear();
  const QString wrongType = QStringLiteral("Wrong file type: ") + path;
  if (bytes.size() < 4) return {false, wrongType};
  const qint32 version = le32(bytes.constData());
  PageSetupTw page;
  qsizetype offset = 0;
  if (version == kTxmVersion23) {
    if (bytes.size() < kTxmHeader23) return {false, wrongType};
    const char *p = bytes.constData();
    // The page record: left, top, right, bottom margin, height, width, paper index (unused).
    page.marginL = le32(p + 4);
    page.marginT = le32(p + 8);
    page.marginR = le32(p + 12);
    page.marginB = le32(p + 16);
    page.height = le32(p + 20);
    page.width = le32(p + 24);
    offset = kTxmHeader23;
  } else if (version == kTxmVersion20) {
    page = PageSetupTw::txmVersion20();
    offset = kTxmHeader20;
  } else {
    return {false, wrongType};
  }
  LetterDoc body;
  const ReadResult r = readRtf(bytes.mid(offset), body, options);
  if (!r.ok) return {false, QStringLiteral("Can't load file: ") + path};
  out = std::move(body);
  // The header gives the page; values that no page could have are dropped, so that the
  // window's defaults stay for them.
  out.page = page.validated();
  return {true, {}};
}

QByteArray writeTxm(const LetterDoc &doc) {
  QByteArray b;
  const PageSetupTw &p = doc.page;
  put32(b, kTxmVersion23);
  put32(b, p.marginL);
  put32(b, p.marginT);
  put32(b, p.marginR);
  put32(b, p.marginB);
  put32(b, p.height);
  put32(b, p.width);
  b.append('\0').append('\0'); // paper index 0
  WriteOptions o;
  o.withPage = false; // the header carries the page
  b.append(writeRtf(doc, o));
  return b;
}

} // namespace letter
