// A normalised, diffable text dump of a letter: the page, fixed pictures, then every paragraph
// with its format and its runs (adjacent runs of equal format merged), tables cell by cell.

#include "formats/letter/LetterDoc.h"

#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

namespace letter {

namespace {

// An unset colour gives an empty string, which callers take as a sign to leave the attribute out.
// HexRgb drops the alpha value.
QString colorName(const QBrush &b) {
  if (b.style() == Qt::NoBrush) return {};
  return b.color().name(QColor::HexRgb);
}

// The result is also the key by which dumpBlock() merges runs: a property not written here neither
// shows in the dump nor splits a run.
QString runAttributes(const QTextCharFormat &f, const QTextDocument &doc) {
  QStringList a;
  const QStringList fam = f.fontFamilies().toStringList();
  // Falling back to the document's default font makes a run that inherits the font dump the same
  // as one that names it. The size below works likewise.
  QString family = fam.isEmpty() || fam.first().isEmpty() ? doc.defaultFont().family() : fam.first();
  a << QStringLiteral("font=\"%1\"").arg(family);
  double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : doc.defaultFont().pointSizeF();
  a << QStringLiteral("size=%1").arg(pt);
  // DemiBold and heavier weights all dump as b, so a change from Bold to Black does not show.
  if (f.fontWeight() >= QFont::DemiBold) a << QStringLiteral("b");
  if (f.fontItalic()) a << QStringLiteral("i");
  // Indexed by the value of UnderlineKind, so the order must follow that enum. A new kind needs a
  // name here and a higher bound below.
  static const char *const ul[] = {"", "single", "double", "dotted", "dash", "dashdot",
                                   "dashdotdot", "wave", "thick", "words"};
  const int u = int(underlineKindOf(f));
  // The kind can come straight from an integer property, so the range is tested before the table
  // is indexed.
  if (u > 0 && u < 10) a << QStringLiteral("u=") + QLatin1String(ul[u]);
  if (f.fontStrikeOut()) a << QStringLiteral("s");
  if (f.fontCapitalization() == QFont::AllUppercase) a << QStringLiteral("caps");
  if (f.fontCapitalization() == QFont::SmallCaps) a << QStringLiteral("smallcaps");
  if (const QString c = colorName(f.foreground()); !c.isEmpty()) a << QStringLiteral("color=") + c;
  if (const QString c = colorName(f.background()); !c.isEmpty()) a << QStringLiteral("bg=") + c;
  if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) a << QStringLiteral("super");
  if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) a << QStringLiteral("sub");
  return a.join(QLatin1Char(' '));
}

// Keeps a run on one line of the dump and its closing quote unambiguous.
QString escaped(const QString &s) {
  QString o;
  for (QChar c : s) {
    switch (c.unicode()) {
    case '\\': o += QLatin1String("\\\\"); break;
    case '"': o += QLatin1String("\\\""); break;
    case '\t': o += QLatin1String("\\t"); break;
    // U+2028 is the line break inside a paragraph in a QTextDocument, shown as \n. A raw 0x0A
    // would come out as \x0a instead, so the two can be told apart.
    case 0x2028: o += QLatin1String("\\n"); break;
    default:
      if (c.unicode() < 0x20) o += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
      else o += c;
    }
  }
  return o;
}

// Values that equal the default are mostly left out to keep the lines short; the alignment is
// always written, with left when no other bit matches.
QString blockAttributes(const QTextBlockFormat &f) {
  QStringList a;
  const Qt::Alignment al = f.alignment() & Qt::AlignHorizontal_Mask;
  a << (al & Qt::AlignHCenter ? QStringLiteral("center")
        : al & Qt::AlignJustify ? QStringLiteral("justify")
        : al & Qt::AlignRight   ? QStringLiteral("right")
                                : QStringLiteral("left"));
  auto tw = [&](const char *n, double px) {
    // Zero is tested after rounding, so 0.02 px, which is 0.3 twips, is left out. A left margin of
    // 48 px gives li=720.
    if (int v = pxToTwips(px)) a << QStringLiteral("%1=%2").arg(QLatin1String(n)).arg(v);
  };
  tw("li", f.leftMargin());
  tw("ri", f.rightMargin());
  tw("fi", f.textIndent());
  tw("sb", f.topMargin());
  tw("sa", f.bottomMargin());
  if (f.hasProperty(QTextFormat::LineHeightType)) {
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
      // Proportional height is a percentage, not a length, so it is not converted to twips. 100 is
      // plain single spacing and is not written.
      if (std::lround(f.lineHeight()) != 100) a << QStringLiteral("line=%1%").arg(std::lround(f.lineHeight()));
      break;
    case QTextBlockFormat::MinimumHeight: a << QStringLiteral("line>=%1").arg(pxToTwips(f.lineHeight())); break;
    case QTextBlockFormat::FixedHeight: a << QStringLiteral("line=%1").arg(pxToTwips(f.lineHeight())); break;
    default: break;
    }
  }
  const QList<QTextOption::Tab> tabs = f.tabPositions();
  if (!tabs.isEmpty()) {
    const QList<int> leaders = tabLeadersOf(f);
    QStringList t;
    // Leaders are matched to tabs by index, and a list shorter than the tabs means no leader for
    // the rest. A right tab at 480 px with leader 1 gives R7200/1.
    for (qsizetype i = 0; i < tabs.size(); ++i) {
      const char *k = tabs[i].type == QTextOption::CenterTab ? "C"
                      : tabs[i].type == QTextOption::RightTab ? "R"
                      : tabs[i].type == QTextOption::DelimiterTab ? "D" : "L";
      QString s = QLatin1String(k) + QString::number(pxToTwips(tabs[i].position));
      if (i < leaders.size() && leaders[i]) s += QStringLiteral("/%1").arg(leaders[i]);
      t << s;
    }
    a << QStringLiteral("tabs=") + t.join(QLatin1Char(','));
  }
  // The policy is a set of flags, so the bit is tested rather than the whole value compared.
  if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) a << QStringLiteral("pagebreak");
  const ParaBorders b = bordersOf(f);
  // Sides 9 (left 1 plus bottom 8) with default values gives borders=LB style=1 width=15 space=0.
  // An automatic colour adds no bcolor.
  if (b.sides) {
    QString s = QStringLiteral("borders=");
    if (b.sides & BorderLeft) s += QLatin1Char('L');
    if (b.sides & BorderTop) s += QLatin1Char('T');
    if (b.sides & BorderRight) s += QLatin1Char('R');
    if (b.sides & BorderBottom) s += QLatin1Char('B');
    if (b.sides & BorderBetween) s += QLatin1Char('H');
    if (b.sides & BorderBar) s += QLatin1Char('|');
    s += QStringLiteral(" style=%1 width=%2 space=%3").arg(int(b.style)).arg(b.widthTw).arg(b.spaceTw);
    if (b.color.isValid()) s += QStringLiteral(" bcolor=") + b.color.name();
    a << s;
  }
  return a.join(QLatin1Char(' '));
}

// Writes the paragraph line, then its runs and pictures in text order. An empty paragraph gives
// only the first line.
void dumpBlock(const QTextBlock &b, const QTextDocument &doc, const LetterDoc &ld,
               const QString &indent, QString &out) {
  out += indent + QStringLiteral("p ") + blockAttributes(b.blockFormat()) + QLatin1Char('\n');
  QString runText, runAttr;
  // Writes the text collected so far with the attributes it was collected under; with no text
  // waiting it writes nothing.
  auto flush = [&] {
    if (!runText.isEmpty())
      out += indent + QStringLiteral("  \"") + escaped(runText) + QStringLiteral("\" ") + runAttr + QLatin1Char('\n');
    runText.clear();
  };
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    const QTextCharFormat f = frag.charFormat();
    if (f.isImageFormat()) {
      // Text before the picture must go out first to keep the order. Text after it starts a new
      // line even when its attributes are the same.
      flush();
      const QTextImageFormat im = f.toImageFormat();
      // A resource that cannot be found gives a null image, which dumps as pixels=0x0.
      const QImage img = doc.resource(QTextDocument::ImageResource, QUrl(im.name())).value<QImage>();
      const auto pic = ld.pictures.constFind(im.name());
      const QString fmt = pic != ld.pictures.constEnd() ? QString::fromLatin1(pic->format) : QStringLiteral("?");
      // Neighbouring pictures with equal formats can share one fragment, with one placeholder
      // character for each, so a line is written per character.
      for (int i = 0; i < std::max<qsizetype>(1, frag.text().size()); ++i)
        out += indent + QStringLiteral("  [image w=%1 h=%2 format=%3 pixels=%4x%5]\n")
                   .arg(pxToTwips(im.width())).arg(pxToTwips(im.height())).arg(fmt)
                   .arg(img.width()).arg(img.height());
      continue;
    }
    const QString attr = runAttributes(f, doc);
    // Must come before runAttr is replaced, because flush() writes the old attributes beside the
    // old text.
    if (attr != runAttr) flush();
    runAttr = attr;
    runText += frag.text();
  }
  // The last run has no following change of format to push it out.
  flush();
}

// Walks a frame's children in document order. At each step currentFrame() is null for a paragraph
// and set for a child frame, tables included.
void dumpFrame(QTextFrame *frame, const QTextDocument &doc, const LetterDoc &ld,
               const QString &indent, QString &out) {
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    if (QTextFrame *child = it.currentFrame()) {
      auto *t = qobject_cast<QTextTable *>(child);
      // A frame that is not a table leaves no mark of its own: its content appears at the same
      // indent as the text around it.
      if (!t) { dumpFrame(child, doc, ld, indent, out); continue; }
      QStringList widths;
      // Fixed widths are stored in pixels and shown in twips, so 100 px gives 1500. Percentages
      // are shown as they are.
      for (const QTextLength &l : t->format().columnWidthConstraints())
        widths << (l.type() == QTextLength::FixedLength ? QString::number(pxToTwips(l.rawValue()))
                   : l.type() == QTextLength::PercentageLength ? QString::number(l.rawValue()) + QLatin1Char('%')
                   : QStringLiteral("auto"));
      out += indent + QStringLiteral("table rows=%1 cols=%2 widths=%3\n")
                 .arg(t->rows()).arg(t->columns()).arg(widths.join(QLatin1Char(',')));
      for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c) {
          const QTextTableCell cell = t->cellAt(r, c);
          // cellAt() returns the same merged cell for each position it covers. Only its top-left
          // position is dumped: a cell at 0,0 spanning two columns is skipped at 0,1.
          if (cell.row() != r || cell.column() != c) continue;
          QString line = indent + QStringLiteral(" cell %1,%2").arg(r).arg(c);
          const QString bg = colorName(cell.format().background());
          if (!bg.isEmpty()) line += QStringLiteral(" bg=") + bg;
          // Written as the plain sum of BorderSide bits, so 15 is a full box. Testing for the
          // property keeps a stored 0 apart from no value at all.
          if (cell.format().hasProperty(PropCellBorders))
            line += QStringLiteral(" borders=%1").arg(cell.format().intProperty(PropCellBorders));
          out += line + QLatin1Char('\n');
          for (auto ci = cell.begin(); !ci.atEnd(); ++ci)
            if (!ci.currentFrame()) dumpBlock(ci.currentBlock(), doc, ld, indent + QStringLiteral("  "), out);
        }
    } else {
      dumpBlock(it.currentBlock(), doc, ld, indent, out);
    }
  }
}

} // namespace

// Page values are printed as stored, without validated() or sane(), so a 0 for a value the file
// did not give stays visible. Fixed pictures follow in list order, then the text from the root
// frame down.
QString dumpLetter(const LetterDoc &d) {
  QString out;
  const PageSetupTw &p = d.page;
  out += QStringLiteral("page width=%1 height=%2 left=%3 top=%4 right=%5 bottom=%6\n")
             .arg(p.width).arg(p.height).arg(p.marginL).arg(p.marginT).arg(p.marginR).arg(p.marginB);
  for (const FixedObject &o : d.fixed)
    out += QStringLiteral("fixed page=%1 x=%2 y=%3 w=%4 h=%5 format=%6 pixels=%7x%8\n")
               .arg(o.page).arg(o.x).arg(o.y).arg(o.width).arg(o.height)
               .arg(QString::fromLatin1(o.format)).arg(o.image.width()).arg(o.image.height());
  dumpFrame(d.doc->rootFrame(), *d.doc, d, QString(), out);
  return out;
}

} // namespace letter
