// RTF writer: plain RTF 1.x as word processors write it, in one pass over the document after
// a first pass that gathers the font and colour tables.

#include "formats/letter/LetterDoc.h"
#include "formats/letter/Rtf.h"
#include "formats/cp1252/Cp1252.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QImageWriter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <cmath>

namespace letter {

namespace {

// Turns a QTextDocument, its page setup and its page-fixed pictures into one RTF byte string. A
// first pass over the frames numbers the fonts and colours in use; a second walks frames, tables,
// blocks and fragments and appends the body to a shared output buffer. The header is built last
// and put in front, so a font or colour first met while writing the body still gets its table
// entry. Numbers handed out must never change, because cached control words already contain them.
// One instance serves one run, since the lists and the buffer are not reset.
class Writer {
public:
  Writer(const QTextDocument &doc, const PageSetupTw &page, const QList<FixedObject> &fixed,
         const QHash<QString, PictureData> *pictures, const WriteOptions &o)
      : doc_(doc), page_(page), fixed_(fixed), pictures_(pictures), opt_(o) {}
  QByteArray run();

private:
  // These are references and a borrowed pointer, not copies, so the caller's objects have to
  // outlive the writer. The picture map may be null.
  const QTextDocument &doc_;
  const PageSetupTw &page_;
  const QList<FixedObject> &fixed_;
  const QHash<QString, PictureData> *pictures_;
  const WriteOptions &opt_;
  QByteArray out_;
  // The hash finds a font's number by family name; the list keeps the same names in number order
  // for the font table. Both must grow together.
  QHash<QString, int> fonts_;
  QStringList fontList_;
  // Keyed by opaque RGB. The stored number is the position in colorList_ plus one, because entry 0
  // is reserved.
  QHash<QRgb, int> colors_;
  QList<QColor> colorList_;
  QString defaultFamily_;
  double defaultPt_ = 12;
  // Control words of each char/block format of the document, by format index: a letter
  // uses few formats many times.
  QHash<int, QByteArray> charCache_;
  // Keyed by twice the format index, plus one inside a table, since the same block format needs
  // \intbl there and must not have it elsewhere.
  QHash<int, QByteArray> blockCache_;
  // Character format indexes already handled by the first pass, so a format used by many fragments
  // is examined once.
  QSet<int> gathered_;

  // Writes no delimiter after the number. The caller must follow it with something that cannot
  // extend it, such as a backslash, a space, a brace or a newline; a digit of text directly after
  // it would be read as part of the value.
  void num(const char *word, qint64 v) {
    out_.append(word);
    out_.append(QByteArray::number(v));
  }
  // Returns the number of the format's first family, adding it to the table on first use. A format
  // with no family, or an empty first one, falls back to defaultFamily_, so that member must be
  // set before the first call.
  int fontIndex(const QTextCharFormat &f) {
    const QStringList fam = f.fontFamilies().toStringList();
    const QString name = fam.isEmpty() || fam.first().isEmpty() ? defaultFamily_ : fam.first();
    auto it = fonts_.constFind(name);
    if (it != fonts_.constEnd()) return *it;
    const int n = int(fontList_.size());
    fonts_.insert(name, n);
    fontList_.append(name);
    return n;
  }
  // Returns 0 for an invalid colour, otherwise a number from 1 up. Alpha is left out of the key,
  // so two colours that differ only in transparency share one entry.
  int colorIndex(const QColor &c) {
    if (!c.isValid()) return 0;
    const QRgb key = c.rgb() | 0xFF000000u;
    auto it = colors_.constFind(key);
    if (it != colors_.constEnd()) return *it;
    colorList_.append(c);
    const int n = int(colorList_.size()); // index 0 is "automatic"
    colors_.insert(key, n);
    return n;
  }
  // A brush without a style still reports a colour, so the style decides whether the format really
  // sets one. Without this test unset text would get an explicit colour.
  static bool hasColor(const QBrush &b) { return b.style() != Qt::NoBrush; }

  void gather(QTextFrame *frame);
  void gatherBlock(const QTextBlock &b);
  void writeFrame(QTextFrame *frame);
  void writeTable(QTextTable *t);
  void writeBlock(const QTextBlock &b, bool inTable, const char *end);
  void writeBlockFormat(const QTextBlockFormat &f, bool inTable);
  void writeCharFormat(const QTextCharFormat &f);
  void writeText(const QString &s);
  void writeImage(const QTextImageFormat &f);
  void writePicture(const QByteArray &data, const QByteArray &format, const QImage &image,
                    int wTw, int hTw);
  void writeFixed(const FixedObject &o);
  void writeBorder(const char *side, const ParaBorders &b);
  void hex(const QByteArray &data);
};

// Font and colour numbers are assigned here purely for the side effect; the returned values are
// dropped. Borders belong to the block format, so they are looked at for every block, outside the
// character format check.
void Writer::gatherBlock(const QTextBlock &b) {
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    const int idx = it.fragment().charFormatIndex();
    if (gathered_.contains(idx)) continue;
    gathered_.insert(idx);
    const QTextCharFormat f = it.fragment().charFormat();
    fontIndex(f);
    if (hasColor(f.foreground())) colorIndex(f.foreground().color());
    if (hasColor(f.background())) colorIndex(f.background().color());
  }
  const ParaBorders pb = bordersOf(b.blockFormat());
  if (pb.sides && pb.color.isValid()) colorIndex(pb.color);
}

// Recurses through child frames. Cell backgrounds live in the cell formats and not in the blocks,
// so a table needs its own loop before the recursion visits the text in its cells.
void Writer::gather(QTextFrame *frame) {
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    if (QTextFrame *child = it.currentFrame()) {
      if (auto *t = qobject_cast<QTextTable *>(child)) {
        for (int r = 0; r < t->rows(); ++r)
          for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (hasColor(cell.format().background())) colorIndex(cell.format().background().color());
          }
      }
      gather(child);
    } else {
      gatherBlock(it.currentBlock());
    }
  }
}

void Writer::writeText(const QString &s) {
  const QChar *p = s.constData();
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i].unicode();
    if (c < 0x80) {
      switch (c) {
      case '\\': out_.append("\\\\"); break;
      case '{': out_.append("\\{"); break;
      case '}': out_.append("\\}"); break;
      // The space after a control word ends it and is swallowed by the reader, so it adds no
      // visible blank. The symbol forms such as \~ and \- need none.
      case '\t': out_.append("\\tab "); break;
      case '\n': case '\r': out_.append("\\line "); break;
      default:
        // Control characters other than tab and line breaks are dropped.
        if (c >= 0x20) out_.append(char(c));
        break;
      }
      continue;
    }
    switch (c) {
    case 0x2028: out_.append("\\line "); continue;
    case 0x2029: out_.append("\\line "); continue;
    case 0x00A0: out_.append("\\~"); continue;
    case 0x00AD: out_.append("\\-"); continue;
    case 0x2011: out_.append("\\_"); continue;
    // This character only marks the place of an inline object; pictures are written by writeBlock.
    case QChar::ObjectReplacementCharacter: continue;
    default: break;
    }
    // The undefined bytes go out as \u, which every reader takes the same way.
    const int b = quorix::cp1252::fromUnicode(c, quorix::cp1252::Undefined::Refuse);
    // A result below 0x80 means the code page has no byte for the character, as ASCII was dealt
    // with above.
    if (b >= 0x80) {
      static const char hexd[] = "0123456789abcdef";
      out_.append("\\'");
      out_.append(hexd[b >> 4]);
      out_.append(hexd[b & 15]);
    } else {
      num("\\u", qint16(c));
      out_.append('?');
    }
  }
}

// Only switches properties on and never off. That works because writeBlock puts each fragment in
// its own group after \plain, so nothing carries over to the next fragment.
void Writer::writeCharFormat(const QTextCharFormat &f) {
  num("\\f", fontIndex(f));
  double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : defaultPt_;
  // Written as a negated test so that a NaN size falls back to the default as well as zero and
  // negative ones.
  if (!(pt > 0)) pt = defaultPt_;
  // \fs counts half points: 10.5 pt becomes \fs21.
  num("\\fs", std::lround(pt * 2));
  // RTF has bold only as on or off, so every weight from DemiBold up counts as bold.
  if (f.fontWeight() >= QFont::DemiBold) out_.append("\\b");
  if (f.fontItalic()) out_.append("\\i");
  if (f.fontStrikeOut()) out_.append("\\strike");
  if (f.fontCapitalization() == QFont::AllUppercase) out_.append("\\caps");
  else if (f.fontCapitalization() == QFont::SmallCaps) out_.append("\\scaps");
  switch (underlineKindOf(f)) {
  case UnderlineKind::None: break;
  case UnderlineKind::Single: out_.append("\\ul"); break;
  case UnderlineKind::Double: out_.append("\\uldb"); break;
  case UnderlineKind::Dotted: out_.append("\\uld"); break;
  case UnderlineKind::Dash: out_.append("\\uldash"); break;
  case UnderlineKind::DashDot: out_.append("\\uldashd"); break;
  case UnderlineKind::DashDotDot: out_.append("\\uldashdd"); break;
  case UnderlineKind::Wave: out_.append("\\ulwave"); break;
  case UnderlineKind::Thick: out_.append("\\ulth"); break;
  case UnderlineKind::Words: out_.append("\\ulw"); break;
  }
  if (hasColor(f.foreground())) num("\\cf", colorIndex(f.foreground().color()));
  if (hasColor(f.background())) num("\\highlight", colorIndex(f.background().color()));
  if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) out_.append("\\super");
  else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) out_.append("\\sub");
  // Ends the last control word. Without the space, \fs24 followed by the text "12" would read as
  // \fs2412.
  out_.append(' ');
}

// The side word comes first because the style, width, spacing and colour words after it apply to
// the side named last. All sides of a paragraph share one set of values.
void Writer::writeBorder(const char *side, const ParaBorders &b) {
  out_.append(side);
  switch (b.style) {
  case BorderStyle::None: out_.append("\\brdrnone"); break;
  case BorderStyle::Single: out_.append("\\brdrs"); break;
  case BorderStyle::Thick: out_.append("\\brdrth"); break;
  case BorderStyle::Double: out_.append("\\brdrdb"); break;
  case BorderStyle::Dotted: out_.append("\\brdrdot"); break;
  case BorderStyle::Dashed: out_.append("\\brdrdash"); break;
  case BorderStyle::Hairline: out_.append("\\brdrhair"); break;
  }
  num("\\brdrw", b.widthTw);
  num("\\brsp", b.spaceTw);
  if (b.color.isValid()) num("\\brdrcf", colorIndex(b.color));
}

// \pard and \plain clear the previous paragraph's settings, which is why values that come to zero
// can be left out below. The result is cached by writeBlock, so it must depend on nothing but the
// format and inTable.
void Writer::writeBlockFormat(const QTextBlockFormat &f, bool inTable) {
  out_.append("\\pard\\plain");
  if (inTable) out_.append("\\intbl");
  const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
  if (a & Qt::AlignHCenter) out_.append("\\qc");
  else if (a & Qt::AlignJustify) out_.append("\\qj");
  else if ((a & Qt::AlignRight) && !(a & Qt::AlignAbsolute && false)) out_.append("\\qr");
  else out_.append("\\ql");
  if (int v = pxToTwips(f.leftMargin())) num("\\li", v);
  if (int v = pxToTwips(f.rightMargin())) num("\\ri", v);
  if (int v = pxToTwips(f.textIndent())) num("\\fi", v);
  if (int v = pxToTwips(f.topMargin())) num("\\sb", v);
  if (int v = pxToTwips(f.bottomMargin())) num("\\sa", v);
  // In \sl with \slmult1, 240 means single spacing, so 150 percent gives 360 and 100 percent needs
  // no word. With \slmult0 the value is a height in twips: positive is a minimum, negative an
  // exact height, hence the minus sign for FixedHeight.
  if (f.hasProperty(QTextFormat::LineHeightType)) {
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
      if (std::lround(f.lineHeight()) != 100 && f.lineHeight() > 0) {
        num("\\sl", std::lround(f.lineHeight() * 240.0 / 100.0));
        out_.append("\\slmult1");
      }
      break;
    case QTextBlockFormat::MinimumHeight:
      num("\\sl", pxToTwips(f.lineHeight()));
      out_.append("\\slmult0");
      break;
    case QTextBlockFormat::FixedHeight:
      num("\\sl", -pxToTwips(f.lineHeight()));
      out_.append("\\slmult0");
      break;
    default: break;
    }
  }
  const QList<QTextOption::Tab> tabs = f.tabPositions();
  const QList<int> leaders = tabLeadersOf(f);
  for (qsizetype i = 0; i < tabs.size(); ++i) {
    static const char *const lead[] = {"", "\\tldot", "\\tlhyph", "\\tlul", "\\tlth", "\\tleq"};
    // The leader list may be shorter than the tab list; tabs beyond its end, and values outside 1
    // to 5, get no leader. Leader and alignment words have to come before \tx, since they describe
    // the next tab stop.
    const int l = i < leaders.size() ? leaders[i] : 0;
    if (l > 0 && l < 6) out_.append(lead[l]);
    switch (tabs[i].type) {
    case QTextOption::CenterTab: out_.append("\\tqc"); break;
    case QTextOption::RightTab: out_.append("\\tqr"); break;
    case QTextOption::DelimiterTab: out_.append("\\tqdec"); break;
    default: break;
    }
    // Qt counts from the left indent, RTF from the text's left edge.
    num("\\tx", pxToTwips(tabs[i].position) + pxToTwips(f.leftMargin()));
  }
  // Vertical lines are written as bar tabs, a second set at the same positions as the ordinary
  // stops.
  if (f.boolProperty(PropTabLines))
    for (const QTextOption::Tab &t : tabs)
      num("\\tb", pxToTwips(t.position) + pxToTwips(f.leftMargin()));
  if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) out_.append("\\pagebb");
  if (f.nonBreakableLines()) out_.append("\\keep");
  if (f.boolProperty(PropKeepNext)) out_.append("\\keepn");
  const ParaBorders b = bordersOf(f);
  if (b.sides) {
    if (b.sides & BorderTop) writeBorder("\\brdrt", b);
    if (b.sides & BorderLeft) writeBorder("\\brdrl", b);
    if (b.sides & BorderBottom) writeBorder("\\brdrb", b);
    if (b.sides & BorderRight) writeBorder("\\brdrr", b);
    if (b.sides & BorderBetween) writeBorder("\\brdrbtw", b);
    if (b.sides & BorderBar) writeBorder("\\brdrbar", b);
  }
  out_.append(' ');
}

// Appends the data as hex digits, with a line break before every 64 bytes. The first break also
// matters to writePicture: it separates the digits from the number of \pichgoal, which would
// otherwise absorb them.
void Writer::hex(const QByteArray &data) {
  static const char hexd[] = "0123456789abcdef";
  const qsizetype n = data.size();
  const qsizetype start = out_.size();
  // Makes room for the most that can be needed and trims afterwards. For 100 bytes that is 200 + 1
  // + 2 = 203, of which 202 are used: 200 digits and 2 breaks.
  out_.resize(start + n * 2 + n / 64 + 2);
  char *o = out_.data() + start;
  const uchar *p = reinterpret_cast<const uchar *>(data.constData());
  for (qsizetype i = 0; i < n; ++i) {
    if (i % 64 == 0) *o++ = '\n';
    *o++ = hexd[p[i] >> 4];
    *o++ = hexd[p[i] & 15];
  }
  out_.resize(o - out_.constData());
}

// Takes the target size in twips. PNG, JPEG, WMF and EMF data is embedded as it stands, which
// avoids recompressing it; otherwise the decoded image is encoded as PNG.
void Writer::writePicture(const QByteArray &data, const QByteArray &format, const QImage &image,
                          int wTw, int hTw) {
  QByteArray bytes = data;
  QByteArray fmt = format;
  if (bytes.isEmpty() || !(fmt == "png" || fmt == "jpeg" || fmt == "wmf" || fmt == "emf")) {
    // Anything else goes out as PNG.
    bytes.clear();
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    fmt = "png";
  }
  out_.append("{\\pict");
  if (fmt == "png") out_.append("\\pngblip");
  else if (fmt == "jpeg") out_.append("\\jpegblip");
  else if (fmt == "emf") out_.append("\\emfblip");
  else out_.append("\\wmetafile8");
  // Metafiles state their size in hundredths of a millimetre and bitmaps in pixels. With 1440
  // twips and 2540 such units to the inch, 720 twips become 1270.
  if (fmt == "wmf" || fmt == "emf") {
    num("\\picw", std::lround(wTw * 2540.0 / 1440.0));
    num("\\pich", std::lround(hTw * 2540.0 / 1440.0));
  } else {
    num("\\picw", image.width());
    num("\\pich", image.height());
  }
  num("\\picwgoal", wTw);
  num("\\pichgoal", hTw);
  hex(bytes);
  out_.append("}");
}

// Combines two sources: the document resource gives the decoded image, used for its dimensions and
// as a fallback, while the original bytes come from the picture map or, if the name is not in it,
// from properties of the format.
void Writer::writeImage(const QTextImageFormat &f) {
  const QString name = f.name();
  const QVariant res = doc_.resource(QTextDocument::ImageResource, QUrl(name));
  QImage img = res.value<QImage>();
  if (img.isNull()) {
    const QPixmap pm = res.value<QPixmap>();
    if (!pm.isNull()) img = pm.toImage();
  }
  PictureData pic;
  if (pictures_ && pictures_->contains(name)) {
    pic = pictures_->value(name);
  } else if (f.hasProperty(PropPictureData)) {
    pic.data = f.property(PropPictureData).toByteArray();
    pic.format = f.property(PropPictureFormat).toByteArray();
  }
  if (img.isNull() && pic.data.isEmpty()) return; // nothing to write
  // A missing side is derived from the other by the image's proportions. For a 400 x 200 image
  // with only the height set to 100, the width becomes 100 * 400 / 200 = 200. With neither set,
  // the width becomes 400 first and the height then follows as 200, so the order of the two lines
  // matters.
  double wPx = f.width(), hPx = f.height();
  if (!(wPx > 0) && !img.isNull()) wPx = hPx > 0 && img.height() ? hPx * img.width() / img.height() : img.width();
  if (!(hPx > 0) && !img.isNull()) hPx = img.width() ? wPx * img.height() / img.width() : img.height();
  // The floor of 15 twips keeps a tiny or unknown size from being written as zero.
  const int wTw = std::max(15, pxToTwips(wPx)), hTw = std::max(15, pxToTwips(hPx));
  writePicture(pic.data, pic.format, img, wTw, hTw);
}

// Writes a picture as a shape placed relative to the page, not to the text. Right and bottom are
// edges, not sizes: x 1000 and width 500 give \shpright1500.
void Writer::writeFixed(const FixedObject &o) {
  out_.append("{\\shp{\\*\\shpinst");
  num("\\shpleft", o.x);
  num("\\shptop", o.y);
  num("\\shpright", o.x + o.width);
  num("\\shpbottom", o.y + o.height);
  out_.append("\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0"
              "\\shpfblwtxt0\\shpz0\\shplid1025");
  out_.append("{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn posrelh}{\\sv 1}}"
              "{\\sp{\\sn posrelv}{\\sv 1}}");
  // The page number travels as an additional shape property, because the position words only say
  // where on a page the shape sits.
  num("{\\sp{\\sn fixedPage}{\\sv ", o.page);
  out_.append("}}{\\sp{\\sn pib}{\\sv ");
  writePicture(o.data, o.format, o.image, std::max(15, o.width), std::max(15, o.height));
  // Closes, from the inside out, the \sv and \sp groups of pib, then \shpinst and \shp.
  out_.append("}}}}\n");
}

// Writes the paragraph settings, then its fragments, then the terminator chosen by the caller:
// \par in running text and between paragraphs of a cell, \cell after the last one. An empty block
// still gets its settings and terminator.
void Writer::writeBlock(const QTextBlock &b, bool inTable, const char *end) {
  const int bkey = b.blockFormatIndex() * 2 + (inTable ? 1 : 0);
  auto bc = blockCache_.constFind(bkey);
  if (bc == blockCache_.constEnd()) {
    // The format writers append to out_, so the buffer is moved aside while they fill an empty one
    // for the cache. It has to be moved back before anything else is appended, or the body so far
    // would be lost.
    QByteArray saved = std::move(out_);
    out_.clear();
    writeBlockFormat(b.blockFormat(), inTable);
    bc = blockCache_.insert(bkey, out_);
    out_ = std::move(saved);
  }
  out_.append(*bc);
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    const QTextCharFormat f = frag.charFormat();
    if (f.isImageFormat()) {
      const QTextImageFormat imf = f.toImageFormat();
      // Adjacent images with the same format can share one fragment, holding one replacement
      // character for each. Three such characters give three pictures.
      const int count = int(frag.text().count(QChar::ObjectReplacementCharacter));
      for (int i = 0; i < std::max(1, count); ++i) writeImage(imf);
      continue;
    }
    out_.append('{');
    auto cc = charCache_.constFind(frag.charFormatIndex());
    if (cc == charCache_.constEnd()) {
      QByteArray saved = std::move(out_);
      out_.clear();
      writeCharFormat(f);
      cc = charCache_.insert(frag.charFormatIndex(), out_);
      out_ = std::move(saved);
    }
    out_.append(*cc);
    writeText(frag.text());
    out_.append('}');
  }
  out_.append(end);
}

// Every row is written in two parts: first a definition with the borders, shading and right edge
// of each cell, then the contents. Both loops must produce the same number of cells, or contents
// would land in the wrong column.
void Writer::writeTable(QTextTable *t) {
  const QTextTableFormat tf = t->format();
  const QList<QTextLength> widths = tf.columnWidthConstraints();
  // Percentages and default widths need a usable text width, so the page setup is passed through
  // sane() with A4 as the argument and not used raw.
  const PageSetupTw pg = page_.sane(PageSetupTw::a4());
  const int textW = pg.width - pg.marginL - pg.marginR;
  const int cols = t->columns();
  QList<int> w;
  for (int c = 0; c < cols; ++c) {
    // A column without a fixed or percentage width gets an equal share. With a text width of 9000
    // and three columns that is 3000, while a 25 percent column gets 2250.
    int tw = textW / std::max(1, cols);
    if (c < widths.size()) {
      const QTextLength &l = widths[c];
      if (l.type() == QTextLength::FixedLength) tw = pxToTwips(l.rawValue());
      else if (l.type() == QTextLength::PercentageLength) tw = int(textW * l.rawValue() / 100.0);
    }
    w.append(std::max(15, tw));
  }
  const int gap = tf.hasProperty(PropTableGap) ? tf.intProperty(PropTableGap) : 108;
  const int left = pxToTwips(tf.leftMargin());
  const bool tableBorder = tf.border() > 0;
  for (int r = 0; r < t->rows(); ++r) {
    out_.append("\\trowd");
    num("\\trgaph", gap);
    num("\\trleft", left);
    if (tf.alignment() & Qt::AlignHCenter) out_.append("\\trqc");
    else if (tf.alignment() & Qt::AlignRight) out_.append("\\trqr");
    int x = left;
    for (int c = 0; c < cols; ++c) {
      const QTextTableCell cell = t->cellAt(r, c);
      const QTextTableCellFormat cf = cell.format().toTableCellFormat();
      // An explicit cell property wins even when it is 0, so a single cell can be without borders
      // in a bordered table.
      int sides = cf.hasProperty(PropCellBorders) ? cf.intProperty(PropCellBorders)
                  : (tableBorder ? (BorderTop | BorderLeft | BorderBottom | BorderRight) : 0);
      if (sides & BorderTop) out_.append("\\clbrdrt\\brdrs\\brdrw10");
      if (sides & BorderLeft) out_.append("\\clbrdrl\\brdrs\\brdrw10");
      if (sides & BorderBottom) out_.append("\\clbrdrb\\brdrs\\brdrw10");
      if (sides & BorderRight) out_.append("\\clbrdrr\\brdrs\\brdrw10");
      if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle) out_.append("\\clvertalc");
      else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom) out_.append("\\clvertalb");
      if (hasColor(cf.background())) num("\\clcbpat", colorIndex(cf.background().color()));
      // \cellx takes the right edge of the cell, not its width, so widths are summed: from left 0,
      // widths of 3000 and 2250 give \cellx3000 and \cellx5250.
      x += w[c];
      num("\\cellx", x);
    }
    out_.append('\n');
    for (int c = 0; c < cols; ++c) {
      const QTextTableCell cell = t->cellAt(r, c);
      // cellAt returns the spanning cell for each position it covers, so comparing its own row and
      // column finds the covered ones. They get an empty cell to keep the count in step with the
      // definition, and the text is not repeated.
      if (cell.row() != r || cell.column() != c) { // covered by a spanning cell
        out_.append("\\pard\\plain\\intbl \\cell ");
        continue;
      }
      // Collected beforehand so that the last paragraph is known: it must end in \cell, because a
      // \par there would add an empty line to the cell.
      QList<QTextBlock> blocks;
      for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (it.currentFrame()) continue; // no tables inside tables
        blocks.append(it.currentBlock());
      }
      if (blocks.isEmpty()) {
        out_.append("\\pard\\plain\\intbl \\cell ");
        continue;
      }
      for (qsizetype i = 0; i < blocks.size(); ++i)
        writeBlock(blocks[i], true, i + 1 == blocks.size() ? "\\cell\n" : "\\par\n");
    }
    out_.append("\\row\n");
  }
}

// Writes blocks and tables in document order and recurses into other frames, whose contents become
// ordinary paragraphs.
void Writer::writeFrame(QTextFrame *frame) {
  auto it = frame->begin();
  // A length of 1 is just the paragraph separator, so this finds an empty first block. It is
  // skipped only when a table follows directly; any other empty opening paragraph is kept.
  if (frame == doc_.rootFrame() && !it.atEnd() && !it.currentFrame() &&
      it.currentBlock().length() <= 1) {
    // A letter that begins with a table has an empty paragraph in front of it in Qt's
    // documents; it is not part of the letter.
    auto next = it;
    ++next;
    if (!next.atEnd() && qobject_cast<QTextTable *>(next.currentFrame())) it = next;
  }
  for (; !it.atEnd(); ++it) {
    if (QTextFrame *child = it.currentFrame()) {
      if (auto *t = qobject_cast<QTextTable *>(child)) writeTable(t);
      else writeFrame(child);
    } else {
      writeBlock(it.currentBlock(), false, "\\par\n");
    }
  }
}

QByteArray Writer::run() {
  // The defaults have to be set before fontIndex and gather, which use the family as a fallback.
  defaultFamily_ = doc_.defaultFont().family();
  if (defaultFamily_.isEmpty()) defaultFamily_ = QStringLiteral("Times New Roman");
  // Qt reports -1 for a font sized in pixels; 12 pt is used then.
  defaultPt_ = doc_.defaultFont().pointSizeF() > 0 ? doc_.defaultFont().pointSizeF() : 12;
  fontIndex(QTextCharFormat()); // \f0 is the document's default font
  gather(doc_.rootFrame());

  // Body first, then the header in front of it (the tables are complete by then).
  out_.reserve(qsizetype(doc_.characterCount()) * 2 + 4096);
  // The shapes come before the first paragraph of the text. This \pard\plain ends in no \par, so
  // they add no empty line.
  if (!fixed_.isEmpty()) {
    out_.append("\\pard\\plain ");
    for (const FixedObject &o : fixed_) writeFixed(o);
  }
  writeFrame(doc_.rootFrame());
  // Closes the {\rtf1 group, which is opened further down when the header is written.
  out_.append("}");
  const QByteArray body = std::move(out_);

  out_.clear();
  out_.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl");
  for (qsizetype i = 0; i < fontList_.size(); ++i) {
    num("{\\f", i);
    out_.append("\\fnil\\fcharset0 ");
    writeText(fontList_[i]);
    out_.append(";}");
  }
  // The lone semicolon is the empty entry 0, the automatic colour. It makes the first colour in
  // the list number 1, as colorIndex assumes.
  out_.append("}\n{\\colortbl;");
  for (const QColor &c : std::as_const(colorList_)) {
    num("\\red", c.red());
    num("\\green", c.green());
    num("\\blue", c.blue());
    out_.append(';');
  }
  out_.append("}\n");
  out_.append(detail::kRtfGenerator);
  out_.append('\n');
  const PageSetupTw &p = page_;
  // Unlike the table widths, these are the values as given: sizes and margins that are zero or
  // negative are left out, which leaves the choice to the reader.
  if (opt_.withPage) {
    if (p.width > 0) num("\\paperw", p.width);
    if (p.height > 0) num("\\paperh", p.height);
    if (p.marginL > 0) num("\\margl", p.marginL);
    if (p.marginR > 0) num("\\margr", p.marginR);
    if (p.marginT > 0) num("\\margt", p.marginT);
    if (p.marginB > 0) num("\\margb", p.marginB);
    if (p.width > 0 && p.height > 0 && p.width > p.height) out_.append("\\landscape");
  }
  out_.append("\\viewkind1\n");
  out_.append(body);
  return std::move(out_);
}

} // namespace

// doc.doc must be set, since it is dereferenced here. The document's picture map goes along, so
// original picture bytes can be reused.
QByteArray writeRtf(const LetterDoc &doc, const WriteOptions &options) {
  Writer w(*doc.doc, doc.page, doc.fixed, &doc.pictures, options);
  return w.run();
}

// For a bare document without a picture map; original bytes then come only from the image format's
// properties, and other pictures are encoded from the document's resources.
QByteArray writeRtf(const QTextDocument &doc, const PageSetupTw &page,
                    const QList<FixedObject> &fixed, const WriteOptions &options) {
  Writer w(doc, page, fixed, nullptr, options);
  return w.run();
}

} // namespace letter
