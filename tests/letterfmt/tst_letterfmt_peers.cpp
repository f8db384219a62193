// The letter formats checked against outside peers: LibreOffice reads our RTF with the same
// text and formats and writes RTF that we read with the same text, formats, tables and page;
// LibreOffice and we agree run by run on a letter that switches formats inside paragraphs;
// pdfinfo sees the page size and page count of lettertool's PDF.

#include "formats/letter/LetterDoc.h"
#include "support/Soffice.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextTable>
#include <QXmlStreamReader>
#include <QtTest>

using namespace letter;

namespace {
QString dataDir() { return QStringLiteral(QUORIX_TEST_DATA "/letterfmt"); }
QString tool() { return QStringLiteral(QUORIX_BIN_DIR "/lettertool"); }
// An unopenable file and an empty one both give an empty array, so the checks that look for text
// in it fail.
QByteArray readAll(const QString &p) {
  QFile f(p);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Format of the first character of the word's first occurrence. A cursor reports the character
// before it, so the position is one past the start: a word at index 10 is read at position 11. A
// missing word has index -1, which gives position 0 and the format at the start of the document,
// not an error.
QTextCharFormat formatAt(const LetterDoc &d, const QString &word) {
  QTextCursor c(d.doc.get());
  c.setPosition(int(d.doc->toPlainText().indexOf(word)) + 1);
  return c.charFormat();
}
// Runs of a paragraph as "text{attributes}" with bold, italic, underline, size and colour;
// adjacent characters of equal attributes form one run, empty paragraphs are left out.
using Styled = QList<std::pair<QChar, QString>>;
// 'a' and 'b' with "b size=11", then 'c' with "size=11", give "ab{b size=11} c{size=11}". A run is
// written when the attributes change, so the last one is still open after the loop and is added
// there.
QStringList joinRuns(const QList<Styled> &paras) {
  QStringList out;
  for (const Styled &p : paras) {
    QString line, run, attrs;
    for (const auto &[c, a] : p) {
      if (!run.isEmpty() && a != attrs) {
        line += run + QLatin1Char('{') + attrs + QStringLiteral("} ");
        run.clear();
      }
      run += c;
      attrs = a;
    }
    if (!run.isEmpty()) out << line + run + QLatin1Char('{') + attrs + QLatin1Char('}');
  }
  return out;
}
// Both readers spell their formats through this function, and the fixed order makes equal formats
// equal strings. Black is left out like an empty colour, so explicit black equals the automatic
// colour. A size of 11.0 prints as "11", 10.5 as "10.5".
QString attributes(bool b, bool i, bool u, double size, const QString &color) {
  QStringList a;
  if (b) a << QStringLiteral("b");
  if (i) a << QStringLiteral("i");
  if (u) a << QStringLiteral("u");
  a << QStringLiteral("size=%1").arg(size);
  if (!color.isEmpty() && color != QLatin1String("#000000")) a << QStringLiteral("color=") + color;
  return a.join(QLatin1Char(' '));
}
// Takes the blocks in document order, table cells included. Qt also splits fragments at
// differences that are not compared here, such as the font family; joinRuns() merges those again.
QStringList ourRuns(const LetterDoc &d) {
  QList<Styled> paras;
  for (QTextBlock b = d.doc->begin(); b.isValid(); b = b.next()) {
    Styled p;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      // DemiBold is 600, the limit openDocumentRuns() uses for numeric weights. A fragment without
      // a size of its own takes the document's default font size.
      const QString a = attributes(f.fontWeight() >= QFont::DemiBold, f.fontItalic(),
                                   f.underlineStyle() != QTextCharFormat::NoUnderline,
                                   f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                                             : d.doc->defaultFont().pointSizeF(),
                                   f.foreground().style() == Qt::NoBrush ? QString() : f.foreground().color().name());
      for (QChar c : it.fragment().text()) p.append({c, a});
    }
    paras.append(p);
  }
  return joinRuns(paras);
}
// The same from a flat OpenDocument text: paragraph and span styles with their parents over
// the default paragraph style.
QStringList openDocumentRuns(const QByteArray &xml) {
  struct Style { QString parent; QHash<QString, QString> props; };
  QHash<QString, Style> styles; // "family/name"
  QHash<QString, QString> defaults;
  QList<Styled> paras;
  QList<QHash<QString, QString>> spans; // effective properties of the open paragraph and spans
  // Points into styles, where an insertion may move the entries. Only the start of a style
  // inserts, and it sets this pointer anew in the same step.
  Style *current = nullptr;
  QString family;
  // Collects the parents up to the topmost, then applies them from the top down, so a style
  // overrides its parent: 16pt over a parent with 11pt and bold gives 16pt and bold. The limit of
  // 16 names ends a chain that runs in a circle. An unknown name leaves base unchanged.
  auto resolve = [&](const QString &fam, const QString &name, QHash<QString, QString> base) {
    QStringList chain;
    for (QString n = name; !n.isEmpty() && chain.size() < 16; n = styles.value(fam + QLatin1Char('/') + n).parent)
      chain.prepend(n);
    for (const QString &n : chain)
      for (auto [k, v] : styles.value(fam + QLatin1Char('/') + n).props.asKeyValueRange()) base[k] = v;
    return base;
  };
  auto add = [&](const QString &text) {
    if (spans.isEmpty() || paras.isEmpty()) return;
    const QHash<QString, QString> &p = spans.last();
    const QString w = p.value(QStringLiteral("font-weight"));
    // "bold" and "700" both count as bold, while "normal" converts to 0 and does not. The size
    // carries its unit: "11pt" without its last two characters is 11.
    const QString a = attributes(w == QLatin1String("bold") || w.toInt() >= 600,
                                 p.value(QStringLiteral("font-style")) == QLatin1String("italic"),
                                 !p.value(QStringLiteral("text-underline-style"), QStringLiteral("none")).startsWith(QLatin1String("none")),
                                 p.value(QStringLiteral("font-size")).chopped(2).toDouble(), p.value(QStringLiteral("color")));
    for (QChar c : text) paras.last().append({c, a});
  };
  QXmlStreamReader r(xml);
  while (!r.atEnd()) {
    r.readNext();
    // Elements are compared without their namespace prefix, attributes are looked up with it.
    const QString n = r.name().toString();
    if (r.isStartElement()) {
      const auto at = r.attributes();
      if (n == QLatin1String("default-style") && at.value(QStringLiteral("style:family")) == QLatin1String("paragraph")) {
        // With no style open, the family "default" sends the next text properties to defaults.
        // Default styles of other families do not get here, so their text properties are ignored.
        current = nullptr;
        family = QStringLiteral("default");
      } else if (n == QLatin1String("style")) {
        family = at.value(QStringLiteral("style:family")).toString();
        current = &styles[family + QLatin1Char('/') + at.value(QStringLiteral("style:name")).toString()];
        current->parent = at.value(QStringLiteral("style:parent-style-name")).toString();
      } else if (n == QLatin1String("text-properties")) {
        QHash<QString, QString> &props = current ? current->props : defaults;
        if (current || family == QLatin1String("default")) {
          // Variants such as style:font-size-asian have another prefix than fo and stay out.
          for (const auto &x : at) {
            const QString k = x.name().toString();
            // The automatic colour is stored as an empty value, not skipped, so that it also
            // replaces a colour inherited from a parent style.
            if (k == QLatin1String("use-window-font-color") && x.value() == QLatin1String("true")) props[QStringLiteral("color")] = QString();
            else if (x.prefix() == QLatin1String("fo") || k == QLatin1String("text-underline-style")) props[k] = x.value().toString();
          }
        }
      } else if (n == QLatin1String("p") || n == QLatin1String("h")) {
        paras.append(Styled{});
        spans = {resolve(QStringLiteral("paragraph"), at.value(QStringLiteral("text:style-name")).toString(), defaults)};
      } else if (n == QLatin1String("span") && !spans.isEmpty()) {
        // A span builds on what encloses it: bold inside italic is both.
        spans.append(resolve(QStringLiteral("text"), at.value(QStringLiteral("text:style-name")).toString(), spans.last()));
      } else if (n == QLatin1String("s")) {
        // text:c="3" gives three spaces; without the attribute toInt() gives 0, which counts as
        // one space.
        add(QString(std::max(1, at.value(QStringLiteral("text:c")).toInt()), QLatin1Char(' ')));
      } else if (n == QLatin1String("tab")) {
        add(QStringLiteral("\t"));
      } else if (n == QLatin1String("line-break")) {
        // Qt text documents hold this character for a line break inside a paragraph, so both lists
        // show the same one.
        add(QString(QChar(0x2028)));
      }
    } else if (r.isEndElement()) {
      // Without this reset, text properties outside a style, such as those of a list level, would
      // be added to the last style read.
      if (n == QLatin1String("style") || n == QLatin1String("default-style")) { current = nullptr; family.clear(); }
      else if (n == QLatin1String("span") && spans.size() > 1) spans.removeLast();
      else if (n == QLatin1String("p") || n == QLatin1String("h")) spans.clear();
    } else if (r.isCharacters()) {
      add(r.text().toString()); // only inside a paragraph
    }
  }
  return joinRuns(paras);
}
// An exitCode of -1 means that the program did not start, ran out of time or crashed.
struct Run {
  int exitCode = -1;
  QByteArray out, err;
};
Run run(const QString &program, const QStringList &args, int timeoutMs = 120000,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Run r;
  // This is false for a program that could not start as well as for a timeout. The wait after
  // kill() lets the process end before p is destroyed.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}
} // namespace

// Each test uses its own names in tmp_, so none depends on the files of another or on their order.
class TestLetterPeers : public QObject {
  Q_OBJECT
  QTemporaryDir tmp_;
private slots:
  void libreOfficeRtfReadsBack();
  void ourRtfReadByLibreOffice();
  void inlineSwitchesAgreeWithLibreOffice();
  void pdfPagesAndSize();
  void toolExitStatus();
};

// The expected values mirror lo-source.fodt and must change with it. Lengths are in twips, 1440 to
// the inch: 8.5 x 14 in is 12240 x 20160.
void TestLetterPeers::libreOfficeRtfReadsBack() {
  if (!soffice::available()) QSKIP("soffice is not installed");
  const QString out = tmp_.filePath(QStringLiteral("lo"));
  QDir().mkpath(out);
  const soffice::Result lo = soffice::convert({dataDir() + QStringLiteral("/lo-source.fodt")}, QStringLiteral("rtf"), out);
  QVERIFY2(lo.ok, qPrintable(lo.message));
  LetterDoc d;
  const ReadResult r = readLetterFile(out + QStringLiteral("/lo-source.rtf"), d);
  QVERIFY2(r.ok, qPrintable(r.error));
  // page: 8.5 x 14 in, margins 1.25 / 0.75 / 1 / 0.5 in
  QCOMPARE(d.page, (PageSetupTw{12240, 20160, 1800, 1080, 1440, 720}));
  const QString text = d.doc->toPlainText();
  QVERIFY2(text.startsWith(QStringLiteral("Quarterly Offer\nDear Mrs Müller, we offer italic, underlined, red and struck words for 30 €.")), qPrintable(text));
  QVERIFY(text.endsWith(QStringLiteral("Yours sincerely")));
  QTextCharFormat f = formatAt(d, QStringLiteral("Quarterly"));
  QVERIFY(f.fontWeight() >= QFont::Bold);
  QCOMPARE(f.fontPointSize(), 16.0);
  QCOMPARE(f.fontFamilies().toStringList().value(0), QStringLiteral("Liberation Sans"));
  QVERIFY(formatAt(d, QStringLiteral("italic")).fontItalic());
  QCOMPARE(formatAt(d, QStringLiteral("underlined")).underlineStyle(), QTextCharFormat::SingleUnderline);
  QCOMPARE(formatAt(d, QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
  QVERIFY(formatAt(d, QStringLiteral("struck")).fontStrikeOut());
  QCOMPARE(formatAt(d, QStringLiteral("Dear")).fontPointSize(), 11.0);
  QCOMPARE(d.doc->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  const QTextBlockFormat b2 = d.doc->begin().next().blockFormat();
  // Half an inch of left margin with the first line hanging back a quarter inch; 144 and 288 twips
  // are 7.2 and 14.4 points.
  QCOMPARE(pxToTwips(b2.leftMargin()), 720);
  QCOMPARE(pxToTwips(b2.textIndent()), -360);
  QCOMPARE(pxToTwips(b2.topMargin()), 144);
  QCOMPARE(pxToTwips(b2.bottomMargin()), 288);
  // A failed cast sets t back to null, so after the loop t is either the first table or null.
  QTextTable *t = nullptr;
  for (QTextFrame *fr : d.doc->rootFrame()->childFrames())
    if ((t = qobject_cast<QTextTable *>(fr))) break;
  QVERIFY(t);
  QCOMPARE(t->rows(), 2);
  QCOMPARE(t->columns(), 2);
  const auto w = t->format().columnWidthConstraints();
  // 1.5 and 2.5 inches, with 2 twips allowed for rounding between units.
  QVERIFY(qAbs(pxToTwips(w[0].rawValue()) - 2160) <= 2);
  QVERIFY(qAbs(pxToTwips(w[1].rawValue()) - 3600) <= 2);
  QCOMPARE(QTextCursor(t->cellAt(1, 1).firstCursorPosition()).block().text(), QStringLiteral("12.50"));
  QCOMPARE(d.doc->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  // and our round trip of LibreOffice's file keeps the dump
  LetterDoc again;
  QVERIFY(readRtf(writeRtf(d), again).ok);
  QCOMPARE(dumpLetter(again), dumpLetter(d));
}

// The fixture is read and written again first, so LibreOffice judges our writer and not the
// fixture itself.
void TestLetterPeers::ourRtfReadByLibreOffice() {
  if (!soffice::available()) QSKIP("soffice is not installed");
  LetterDoc d;
  QVERIFY(readLetterFile(dataDir() + QStringLiteral("/basic.rtf"), d).ok);
  const QString ours = tmp_.filePath(QStringLiteral("ours.rtf"));
  QVERIFY(writeLetterFile(ours, d).ok);
  const QString outTxt = tmp_.filePath(QStringLiteral("txt")), outHtml = tmp_.filePath(QStringLiteral("html"));
  QDir().mkpath(outTxt);
  QDir().mkpath(outHtml);
  // The filter options ask for UTF-8 and plain LF line ends, which the comparison with
  // toPlainText() needs.
  soffice::Result lo = soffice::convert({ours}, QStringLiteral("txt:Text (encoded):UTF8,LF,,,"), outTxt);
  QVERIFY2(lo.ok, qPrintable(lo.message));
  // our pictures: the page-anchored one and the inline one, at their sizes (96 dpi pixels)
  LetterDoc pics;
  QVERIFY(readLetterFile(dataDir() + QStringLiteral("/pictures.rtf"), pics).ok);
  const QString oursPics = tmp_.filePath(QStringLiteral("ourpics.rtf"));
  QVERIFY(writeLetterFile(oursPics, pics).ok);
  lo = soffice::convert({ours, oursPics}, QStringLiteral("html"), outHtml);
  QVERIFY2(lo.ok, qPrintable(lo.message));
  const QString picHtml = QString::fromUtf8(readAll(outHtml + QStringLiteral("/ourpics.html")));
  QVERIFY2(picHtml.contains(QRegularExpression(QStringLiteral("<img [^>]*width=\"100\" height=\"75\""))), qPrintable(picHtml));
  QVERIFY(picHtml.contains(QRegularExpression(QStringLiteral("<img [^>]*width=\"40\" height=\"30\""))));
  // The HTML may wrap its lines between any two words, hence the \s+.
  QVERIFY(picHtml.contains(QRegularExpression(QStringLiteral("Logo\\s+above"))));
  // text: LibreOffice's plain text equals ours, paragraph for paragraph
  QString loText = QString::fromUtf8(readAll(outTxt + QStringLiteral("/ours.txt")));
  if (loText.startsWith(QChar(0xFEFF))) loText.remove(0, 1);
  QString mine = d.doc->toPlainText();
  mine.replace(QChar(0x2028), QLatin1Char('\n'));
  // Trimming keeps line ends at the end of the export from counting as a difference.
  QCOMPARE(loText.trimmed(), mine.trimmed());
  // formats: as LibreOffice writes them in HTML
  const QString html = QString::fromUtf8(readAll(outHtml + QStringLiteral("/ours.html")));
  QVERIFY(html.contains(QStringLiteral("<b>Offer</b>")));
  QVERIFY(html.contains(QStringLiteral("font-size: 16pt")));
  QVERIFY(html.contains(QStringLiteral("<i>italic</i>")));
  QVERIFY(html.contains(QStringLiteral("<u>under</u>")));
  QVERIFY(html.contains(QStringLiteral("<strike>")));
  QVERIFY(html.contains(QStringLiteral("<sup>")));
  QVERIFY(html.contains(QStringLiteral("<sub>")));
  // Other tags may stand between the font tag and the word.
  QVERIFY(html.contains(QRegularExpression(QStringLiteral("<font color=\"#ff0000\">(<[^>]+>)*red"))));
  // Lengths are matched as text and in inches: 0.5in is 720 twips, -0.25in is -360.
  QVERIFY(html.contains(QStringLiteral("margin-left: 0.5in")));
  QVERIFY(html.contains(QStringLiteral("text-indent: -0.25in")));
  QVERIFY(html.contains(QStringLiteral("border-top: 4.50pt double")));
  QVERIFY(html.contains(QStringLiteral("page-break-before: always")));
  QVERIFY(html.contains(QStringLiteral("bgcolor=\"#ffff00\"")));
  QCOMPARE(html.count(QStringLiteral("<tr")), 2);
  QVERIFY(html.contains(QStringLiteral("Times New Roman")));
}

// A letter that switches bold, italic, underline, size and colour inside its paragraphs, as
// most word processors write RTF: LibreOffice's reading of it (as a flat OpenDocument text)
// and ours agree run by run.
void TestLetterPeers::inlineSwitchesAgreeWithLibreOffice() {
  if (!soffice::available()) QSKIP("soffice is not installed");
  const QString src = dataDir() + QStringLiteral("/inline-switches.rtf");
  const QString out = tmp_.filePath(QStringLiteral("inline"));
  QDir().mkpath(out);
  const soffice::Result conv = soffice::convert({src}, QStringLiteral("fodt"), out);
  QVERIFY2(conv.ok, qPrintable(conv.message));
  const QStringList lo = openDocumentRuns(readAll(soffice::outputPath(src, QStringLiteral("fodt"), out)));
  LetterDoc d;
  const ReadResult r = readLetterFile(src, d);
  QVERIFY2(r.ok, qPrintable(r.error));
  const QStringList ours = ourRuns(d);
  // Each entry is one paragraph with text, so a mismatch points to the paragraph where the
  // readings part.
  QCOMPARE(ours, lo);
}

void TestLetterPeers::pdfPagesAndSize() {
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) QSKIP("pdfinfo is not installed");
  // a three-page letter on an 8.5 x 14 in page
  QByteArray rtf = "{\\rtf1\\ansi\\paperw12240\\paperh20160\\margl1440\\margr1440\\margt1440\\margb1440 ";
  // \pagebb starts a new page before its paragraph, so pages 2 and 3 come from the breaks and not
  // from the amount of text.
  for (int page = 1; page <= 3; ++page) {
    rtf += page > 1 ? "\\pard\\pagebb " : "\\pard ";
    rtf += "Page " + QByteArray::number(page) + " of the letter.\\par ";
  }
  rtf += "}";
  const QString in = tmp_.filePath(QStringLiteral("three.rtf")), pdf = tmp_.filePath(QStringLiteral("three.pdf"));
  QFile f(in);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(rtf);
  // Closing writes out the buffer; the tool must find the complete file.
  f.close();
  Run r = run(tool(), {QStringLiteral("pdf"), in, pdf});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  r = run(QStringLiteral("pdfinfo"), {pdf});
  // The match includes pdfinfo's column padding. 12240 x 20160 twips, at 20 to the point, are the
  // 612 x 1008 points below.
  QVERIFY(r.out.contains("Pages:           3"));
  QVERIFY2(r.out.contains("Page size:       612 x 1008 pts"), r.out.constData());
  // An extra check where pdftotext exists: limited to page 2, it must find the second paragraph
  // there.
  if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    r = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                          QStringLiteral("2"), pdf, QStringLiteral("-")});
    QVERIFY2(r.out.contains("Page 2 of the letter."), r.out.constData());
  }
  // the A4 letter of the fixtures
  const QString pdf2 = tmp_.filePath(QStringLiteral("pictures.pdf"));
  QCOMPARE(run(tool(), {QStringLiteral("pdf"), dataDir() + QStringLiteral("/pictures.rtf"), pdf2}).exitCode, 0);
  r = run(QStringLiteral("pdfinfo"), {pdf2});
  QVERIFY2(r.out.contains("595 x 842 pts"), r.out.constData());
}

void TestLetterPeers::toolExitStatus() {
  // convert and dump through the tool; a file that cannot be read gives status 1 and one line
  const QString out = tmp_.filePath(QStringLiteral("conv.TXM"));
  QCOMPARE(run(tool(), {QStringLiteral("convert"), dataDir() + QStringLiteral("/basic.rtf"), out}).exitCode, 0);
  Run a = run(tool(), {QStringLiteral("dump"), dataDir() + QStringLiteral("/basic.rtf")});
  Run b = run(tool(), {QStringLiteral("dump"), out});
  QCOMPARE(a.exitCode, 0);
  // Equal dumps show that the conversion kept everything a dump contains.
  QCOMPARE(b.out, a.out);
  QVERIFY(a.out.startsWith("page width=12240 height=15840"));
  Run bad = run(tool(), {QStringLiteral("dump"), dataDir() + QStringLiteral("/damaged/txm-version21.txm")});
  QCOMPARE(bad.exitCode, 1);
  QVERIFY(bad.err.contains("Wrong file type: "));
  QCOMPARE(bad.err.trimmed().count('\n'), 0);
  // also where Qt finds no runtime folder and says so
  QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
  // Without this variable Qt may print a warning of its own to the error output. The check below
  // therefore asks for the tool's message at the very start and for a single line.
  bare.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  bad = run(tool(), {QStringLiteral("dump"), dataDir() + QStringLiteral("/damaged/txm-version21.txm")}, 120000, bare);
  QCOMPARE(bad.exitCode, 1);
  QVERIFY2(bad.err.startsWith("lettertool: Wrong file type: ") && bad.err.trimmed().count('\n') == 0, bad.err.constData());
  QVERIFY(run(tool(), {QStringLiteral("dump"), tmp_.filePath(QStringLiteral("missing.rtf"))}).exitCode != 0);
  QVERIFY(run(tool(), {QStringLiteral("frobnicate")}).exitCode != 0);
}

// Text documents need the application object for their fonts, and QTEST_MAIN creates it before the
// tests run.
QTEST_MAIN(TestLetterPeers)
#include "tst_letterfmt_peers.moc"
