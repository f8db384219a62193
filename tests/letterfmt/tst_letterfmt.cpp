// The letter file formats without outside peers: format by name, page checks, plain text,
// the TXM container's bytes and errors, RTF reading and round trips, damaged input, HTML,
// and atomic saves.

#include "formats/letter/LetterDoc.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>
#include <QtEndian>
#include <QtTest>

#include <unistd.h>

using namespace letter;
// Lets PageSetupTw travel in a QVariant, as the columns of pageChecks_data need. It has to stand
// at global scope, outside the namespaces.
Q_DECLARE_METATYPE(letter::PageSetupTw)

namespace {
QString dataDir() { return QStringLiteral(QUORIX_TEST_DATA "/letterfmt"); }
// A file that can't be opened gives empty bytes and no error, so a missing fixture shows up only
// in the checks that use the bytes.
QByteArray readAll(const QString &p) {
  QFile f(p);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}
bool writeAll(const QString &p, const QByteArray &b) {
  QFile f(p);
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}
// A refused input is only logged, and the document comes back as the reader left it. Tests about
// refusal therefore call readRtf themselves and look at ok.
LetterDoc rtf(const QByteArray &bytes) {
  LetterDoc d;
  const ReadResult r = readRtf(bytes, d);
  if (!r.ok) qWarning() << r.error;
  return d;
}
// The text with line breaks and no-break spaces as they are (toPlainText() turns them into
// "\n" and " "), paragraphs joined by "\n".
QString text(const LetterDoc &d) {
  return d.doc->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}
// Paragraphs and runs of the dump in one line, without the font names: "p left | "a" size=12 b".
QString runsOf(const LetterDoc &d) {
  QStringList out;
  static const QRegularExpression font(QStringLiteral(" font=\"[^\"]*\""));
  for (QString line : dumpLetter(d).split(QLatin1Char('\n'))) {
    line = line.trimmed().remove(font);
    // Only run lines, which start with a quote, and paragraph lines are kept. Other lines of the
    // dump are dropped, so differences there don't show in tests that use this.
    if (line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1String("p "))) out << line;
  }
  return out.join(QLatin1String(" | "));
}
// Gives the format of the first character of the first match. A cursor reports the format of the
// character before it, hence i + 1. A word that isn't found gives position 0 and the format there,
// so callers must use words that occur, and whose first occurrence is the one they mean.
QTextCharFormat formatAt(const LetterDoc &d, const QString &word) {
  const int i = int(d.doc->toPlainText().indexOf(word));
  QTextCursor c(d.doc.get());
  c.setPosition(i + 1);
  return c.charFormat();
}
} // namespace

// Qt Test runs a slot ending in _data before the slot of the same name, then runs that slot once
// per row added. The slots share no members; each builds its own documents, so they can run alone
// or in another order.
class TestLetterFormats : public QObject {
  Q_OBJECT
private slots:
  void formatByName_data();
  void formatByName();
  void pageChecks_data();
  void pageChecks();
  void saneNeverBreaksLayout();
  void plainText_data();
  void plainText();
  void plainTextNewDocumentIsUtf8();
  void txmHeaderBytes();
  void txmVersion20();
  void txmErrors_data();
  void txmErrors();
  void rtfRoundTrip_data();
  void rtfRoundTrip();
  void rtfCharactersAndCodePages();
  void rtfFormatsAndTables();
  void rtfInlineFormatSwitches_data();
  void rtfInlineFormatSwitches();
  void rtfPictures();
  void rtfTabStopsFromTextEdge_data();
  void rtfTabStopsFromTextEdge();
  void rtfTabLinesAsBarTabs();
  void rtfPageValuesChecked();
  void rtfHostileInputBounded();
  void rtfInsertedAtCursor();
  void damagedRefused_data();
  void damagedRefused();
  void htmlImagesAndPage();
  void atomicSaveKeepsOldFile();
};

// Only the end of the name counts, in either case and with or without a dot: myrtf is RTF and
// somehtml is HTML. Names that match nothing, the empty one included, are plain text.
void TestLetterFormats::formatByName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("format");
  QTest::newRow("container any case") << "LETTER.Txm" << int(LetterFormat::Txm);
  QTest::newRow("rtf") << "offer.rtf" << int(LetterFormat::Rtf);
  QTest::newRow("RTF upper") << "X.RTF" << int(LetterFormat::Rtf);
  QTest::newRow("no dot rtf") << "myrtf" << int(LetterFormat::Rtf);
  QTest::newRow("html") << "page.html" << int(LetterFormat::Html);
  QTest::newRow("HTM") << "PAGE.HTM" << int(LetterFormat::Html);
  QTest::newRow("xhtml") << "page.xhtml" << int(LetterFormat::Html);
  QTest::newRow("somehtml") << "somehtml" << int(LetterFormat::Html);
  QTest::newRow("txt") << "notes.txt" << int(LetterFormat::PlainText);
  QTest::newRow("README") << "README" << int(LetterFormat::PlainText);
  QTest::newRow("doc") << "letter.doc" << int(LetterFormat::PlainText);
  QTest::newRow("empty") << "" << int(LetterFormat::PlainText);
}

void TestLetterFormats::formatByName() {
  QFETCH(QString, name);
  QFETCH(int, format);
  QCOMPARE(int(formatForFileName(name)), format);
}

// The values stand in the order width, height, then left, top, right and bottom margin. 16383 is
// the widest page accepted, and a margin may be as long as its side but no longer. The third
// column shows that validated() sets just the bad values to 0 and keeps the rest: left 13000 on a
// width of 12240 goes, right 1440 stays.
void TestLetterFormats::pageChecks_data() {
  QTest::addColumn<PageSetupTw>("page");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<PageSetupTw>("validated");
  const PageSetupTw letterPage = PageSetupTw::letter();
  QTest::newRow("letter") << letterPage << true << letterPage;
  QTest::newRow("margin equal to side") << PageSetupTw{12240, 15840, 12240, 15840, 1, 1} << true
                                        << PageSetupTw{12240, 15840, 12240, 15840, 1, 1};
  QTest::newRow("width 16383") << PageSetupTw{16383, 15840, 1440, 1440, 1440, 1440} << true
                               << PageSetupTw{16383, 15840, 1440, 1440, 1440, 1440};
  QTest::newRow("width 16384") << PageSetupTw{16384, 15840, 1440, 1440, 1440, 1440} << false
                               << PageSetupTw{0, 15840, 1440, 1440, 1440, 1440};
  QTest::newRow("height 32768") << PageSetupTw{12240, 32768, 1440, 1440, 1440, 1440} << false
                                << PageSetupTw{12240, 0, 1440, 1440, 1440, 1440};
  QTest::newRow("zero height") << PageSetupTw{12240, 0, 1440, 1440, 1440, 1440} << false
                               << PageSetupTw{12240, 0, 1440, 1440, 1440, 1440};
  QTest::newRow("margin past side") << PageSetupTw{12240, 15840, 13000, -5, 1440, 99999} << false
                                    << PageSetupTw{12240, 15840, 0, 0, 1440, 0};
}

void TestLetterFormats::pageChecks() {
  QFETCH(PageSetupTw, page);
  QFETCH(bool, valid);
  QFETCH(PageSetupTw, validated);
  QCOMPARE(page.isValid(), valid);
  QCOMPARE(page.validated(), validated);
}

void TestLetterFormats::saneNeverBreaksLayout() {
  // Pages that are empty, negative, huge, tiny or all margin. With margins of 12240 on both sides
  // of a 12240 page the text width would be negative, which is what sane() has to repair.
  const QList<PageSetupTw> pages = {
      {}, {0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {12240, 15840, 12240, 15840, 12240, 15840}, {1, 1, 1, 1, 1, 1}};
  for (const PageSetupTw &p : pages) {
    const PageSetupTw s = p.sane(PageSetupTw::letter());
    QVERIFY(s.isValid());
    // At least 720 twips, half an inch, must be left for text in each direction. The sum also
    // relies on sane() bounding its values, as INT_MAX margins would overflow it.
    QVERIFY(s.width - s.marginL - s.marginR >= 720);
    QVERIFY(s.height - s.marginT - s.marginB >= 720);
  }
  // With nothing set, the whole page comes from the fallback, margins included.
  QCOMPARE(PageSetupTw{}.sane(PageSetupTw::letter()), PageSetupTw::letter());
}

void TestLetterFormats::plainText_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("encoding");
  // The literal is split before the e because a hex escape takes every hex digit that follows:
  // \x9Fe would be read as one escape, not as a byte and a letter.
  QTest::newRow("utf8 lf") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e\nZeile 2\n") << QStringLiteral("Grüße\nZeile 2\n")
                           << int(TextEncoding::Utf8);
  QTest::newRow("utf8 bom crlf") << QByteArray("\xEF\xBB\xBF" "A\r\nB") << QStringLiteral("A\nB")
                                 << int(TextEncoding::Utf8Bom);
  // The byte FC can't occur in UTF-8, so the text is taken as Windows-1252. 80, 93 and 94 are the
  // euro sign and curly quotes there but control characters in Latin-1, so the two code pages
  // can't be confused.
  QTest::newRow("cp1252") << QByteArray("Gr\xFC\xDF" "e \x80 \x93q\x94\r\n") << QStringLiteral("Grüße € “q”\n")
                          << int(TextEncoding::Windows1252);
  QTest::newRow("empty") << QByteArray() << QString() << int(TextEncoding::Utf8);
}

void TestLetterFormats::plainText() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QFETCH(int, encoding);
  LetterDoc d;
  QVERIFY(readPlainText(bytes, d).ok);
  QCOMPARE(d.doc->toPlainText(), text);
  // The document remembers the encoding, and the CRLF rows show that it remembers the line ending
  // too: toPlainText() has only \n, yet the bytes written below must equal the bytes read.
  QCOMPARE(int(d.textEncoding), encoding);
  QVERIFY(d.page.isEmpty()); // plain text carries no page
  QCOMPARE(writePlainText(d), bytes); // written back as it was read
}

void TestLetterFormats::plainTextNewDocumentIsUtf8() {
  LetterDoc d;
  QTextCursor(d.doc.get()).insertText(QStringLiteral("Grüße"));
  // A document that was not read from a file is written as UTF-8 without a byte order mark.
  QCOMPARE(writePlainText(d), QByteArray("Gr\xC3\xBC\xC3\x9F" "e"));
  // A 1252 letter that gains a character 1252 lacks is written as UTF-8, losing nothing.
  QVERIFY(readPlainText("Gr\xFC\xDF" "e", d).ok);
  QTextCursor c(d.doc.get());
  c.movePosition(QTextCursor::End);
  c.insertText(QStringLiteral(" Ω"));
  // Here the output does start with a byte order mark, unlike that of the new document above. The
  // text appears once, so reading into a document already in use replaces its content.
  QCOMPARE(writePlainText(d), QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e \xCE\xA9"));
}

void TestLetterFormats::txmHeaderBytes() {
  LetterDoc d = rtf("{\\rtf1 Hello {\\b world}\\par}");
  // Every value is different, so two fields swapped in the header would show.
  d.page = {12240, 20160, 1440, 1000, 900, 800}; // asymmetric: height before width in the file
  const QByteArray b = writeTxm(d);
  QByteArray expected;
  // The header is seven 32-bit little-endian numbers: the version, the margins left, top, right
  // and bottom, the height and the width. With the two zero bytes after them that makes 7 * 4 + 2
  // = 30 bytes, and the RTF starts at byte 30.
  for (qint32 v : {23, 1440, 1000, 900, 800, 20160, 12240}) {
    char c[4];
    qToLittleEndian(v, c);
    expected.append(c, 4);
  }
  // The length is given because the text would otherwise end at its first zero byte.
  expected.append("\0\0", 2);
  QCOMPARE(b.left(30), expected);
  QVERIFY(b.mid(30).startsWith("{\\rtf1"));
  LetterDoc back;
  QVERIFY(readTxm(b, back, QStringLiteral("x.txm")).ok);
  QCOMPARE(back.page, d.page);
  QCOMPARE(text(back), QStringLiteral("Hello world"));
  QVERIFY(formatAt(back, QStringLiteral("world")).fontWeight() >= QFont::Bold);
}

void TestLetterFormats::txmVersion20() {
  // Version 20 is hex 14, low byte first. The RTF follows right after these four bytes with no
  // page values between, so the page expected below is one that the reader supplies.
  QByteArray b("\x14\0\0\0", 4);
  b.append("{\\rtf1 Old letter\\par}");
  LetterDoc d;
  QVERIFY(readTxm(b, d, QStringLiteral("old.txm")).ok);
  QCOMPARE(d.page, (PageSetupTw{11906, 16837, 1440, 1440, 1440, 1440}));
  QCOMPARE(text(d), QStringLiteral("Old letter"));
}

// The message tells how far reading got: the file couldn't be opened, its header wasn't accepted,
// or the header was fine and the body wasn't. The 29-byte file is one byte short of the 30-byte
// header of version 23.
void TestLetterFormats::txmErrors_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("message");
  QTest::newRow("version 21") << "txm-version21.txm" << "Wrong file type: ";
  QTest::newRow("3 bytes") << "txm-3-bytes.txm" << "Wrong file type: ";
  QTest::newRow("29-byte v23") << "txm-29-bytes.txm" << "Wrong file type: ";
  QTest::newRow("bad body") << "txm-bad-body.txm" << "Can't load file: ";
  QTest::newRow("truncated body") << "txm-truncated-body.txm" << "Can't load file: ";
  QTest::newRow("v20 bad body") << "txm-v20-bad-body.txm" << "Can't load file: ";
  QTest::newRow("missing") << "no-such-file.txm" << "Can't open file: ";
}

void TestLetterFormats::txmErrors() {
  QFETCH(QString, file);
  QFETCH(QString, message);
  const QString path = dataDir() + QStringLiteral("/damaged/") + file;
  LetterDoc d;
  const ReadResult r = readLetterFile(path, d);
  QVERIFY(!r.ok);
  // The whole message is compared, path included, so the wording and the space before the path are
  // part of what the reader must keep.
  QCOMPARE(r.error, message + path);
  // A failed read must leave no part of the body in the document.
  QVERIFY(text(d).isEmpty());
}

void TestLetterFormats::rtfRoundTrip_data() {
  QTest::addColumn<QString>("file");
  const QStringList files = QDir(dataDir()).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
  // With no files there would be no rows, and the round trip would check nothing.
  QVERIFY(files.size() >= 2);
  for (const QString &f : files) QTest::newRow(qPrintable(f)) << f;
}

void TestLetterFormats::rtfRoundTrip() {
  // RTF -> RTF -> RTF keeps the same dump, and our output is stable byte for byte.
  QFETCH(QString, file);
  LetterDoc first;
  QVERIFY(readLetterFile(dataDir() + QLatin1Char('/') + file, first).ok);
  const QByteArray out1 = writeRtf(first);
  LetterDoc second = rtf(out1);
  // The dumps are compared and not the bytes, because the first file may come from another program
  // and our writer has its own form. From our own output on, the bytes must repeat as well.
  QCOMPARE(dumpLetter(second), dumpLetter(first));
  const QByteArray out2 = writeRtf(second);
  QCOMPARE(out2, out1);
  // The same through the container.
  LetterDoc third;
  QVERIFY(readTxm(writeTxm(second), third).ok);
  QCOMPARE(dumpLetter(third), dumpLetter(first));
}

void TestLetterFormats::rtfCharactersAndCodePages() {
  struct Case { const char *rtf; QString text; };
  const QList<Case> cases = {
      {"{\\rtf1\\ansi Caf\\'e9 \\'80}", QStringLiteral("Café €")},
      {"{\\rtf1\\ansi\\uc1 \\u8364?x}", QStringLiteral("€x")},
      {"{\\rtf1\\ansi\\uc2 \\u8364\\'80\\'80x}", QStringLiteral("€x")},
      {"{\\rtf1\\ansi\\uc0 \\u8364 x}", QStringLiteral("€x")},
      {"{\\rtf1\\ansi {\\uc3 \\u-3913??}x}", QString(QChar(0xF0B7)) + QStringLiteral("x")}, // a group ends the skip
      {"{\\rtf1\\ansi \\u-10179?\\u-8704?}", QStringLiteral("\U0001F600")},
      {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0}", QStringLiteral("Пр")},
      {"{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset161 Arial Greek;}}\\f1 \\'e1\\'e2}", QStringLiteral("αβ")},
      {"{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'93\\'fa\\'96\\'7b}", QStringLiteral("日本")},
      {"{\\rtf1 a\\tab b\\line c\\~d\\emdash\\lquote\\rquote\\{\\}\\\\}", QStringLiteral("a\tb\u2028c\u00A0d\u2014‘’{}\\")},
      {"{\\rtf1 {\\*\\unknown hidden}{\\info{\\title T}}{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} seen}", QStringLiteral("3 seen")},
      {"{\\rtf1 one\\par two\\par}", QStringLiteral("one\ntwo")},
      {"{\\rtf1 one\\par\\par}", QStringLiteral("one\n")},
  };
  for (const Case &c : cases) {
    LetterDoc d = rtf(c.rtf);
    QCOMPARE(text(d), c.text);
    // and back through our writer
    QCOMPARE(text(rtf(writeRtf(d))), c.text);
  }
}

void TestLetterFormats::rtfFormatsAndTables() {
  LetterDoc d;
  QVERIFY(readLetterFile(dataDir() + QStringLiteral("/basic.rtf"), d).ok);
  // In the order width, height, left, top, right, bottom.
  QCOMPARE(d.page, (PageSetupTw{12240, 15840, 1800, 1440, 1800, 1440}));
  QTextCharFormat f = formatAt(d, QStringLiteral("Offer"));
  QVERIFY(f.fontWeight() >= QFont::Bold);
  QCOMPARE(f.fontPointSize(), 16.0);
  QCOMPARE(f.fontFamilies().toStringList().value(0), QStringLiteral("Times New Roman"));
  QVERIFY(formatAt(d, QStringLiteral("italic")).fontItalic());
  QCOMPARE(formatAt(d, QStringLiteral("under")).underlineStyle(), QTextCharFormat::SingleUnderline);
  QCOMPARE(formatAt(d, QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
  QCOMPARE(formatAt(d, QStringLiteral("yellow")).background().color(), QColor(255, 255, 0));
  QVERIFY(formatAt(d, QStringLiteral("gone")).fontStrikeOut());
  QCOMPARE(formatAt(d, QStringLiteral("Привет")).fontFamilies().toStringList().value(0), QStringLiteral("Arial Cyr"));
  const QTextBlock b1 = d.doc->begin();
  // The mask removes the vertical alignment bits, which would upset the comparison.
  QCOMPARE(b1.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  QCOMPARE(pxToTwips(b1.blockFormat().topMargin()), 120);
  QCOMPARE(pxToTwips(b1.blockFormat().bottomMargin()), 240);
  const QTextBlockFormat b2 = b1.next().blockFormat();
  QCOMPARE(pxToTwips(b2.leftMargin()), 720);
  QCOMPARE(pxToTwips(b2.rightMargin()), 360);
  QCOMPARE(pxToTwips(b2.textIndent()), -360);
  QCOMPARE(b2.tabPositions().size(), 2);
  QCOMPARE(b2.tabPositions()[1].type, QTextOption::RightTab);
  // RTF counts tab stops from the margin and Qt from the paragraph's indent. The stop at 8000 in a
  // paragraph indented by 720 is therefore kept at 7280, and a writer has to add the indent again.
  QCOMPARE(pxToTwips(b2.tabPositions()[1].position), 8000 - 720); // Qt counts from the indent
  QCOMPARE(tabLeadersOf(b2), (QList<int>{0, 1}));
  const ParaBorders pb = bordersOf(b1.next().next().blockFormat());
  QCOMPARE(pb.sides, int(BorderTop | BorderBottom));
  QCOMPARE(pb.spaceTw, 40);
  // the table: 2 x 2, widths from \cellx, cell shading, a cell with two paragraphs
  QTextTable *t = nullptr;
  // A table is one of the child frames of the root frame, and the cast gives null for frames that
  // aren't tables. The check below it must come before t is used.
  for (QTextFrame *fr : d.doc->rootFrame()->childFrames())
    if ((t = qobject_cast<QTextTable *>(fr))) break;
  QVERIFY(t);
  QCOMPARE(t->rows(), 2);
  QCOMPARE(t->columns(), 2);
  const auto widths = t->format().columnWidthConstraints();
  // The column width is kept in pixels in the document; 2880 twips are 2 inches.
  QCOMPARE(pxToTwips(widths[0].rawValue()), 2880);
  QCOMPARE(t->cellAt(0, 1).format().background().color(), QColor(255, 255, 0));
  // The first and last cursor positions of a cell lie in its first and last paragraphs, which
  // shows that both paragraphs ended up inside the cell.
  QCOMPARE(QTextCursor(t->cellAt(0, 1).firstCursorPosition()).block().text(), QStringLiteral("B1"));
  QCOMPARE(QTextCursor(t->cellAt(0, 1).lastCursorPosition()).block().text(), QStringLiteral("B1b"));
  QCOMPARE(QTextCursor(t->cellAt(1, 1).firstCursorPosition()).block().text(), QStringLiteral("B2"));
  // after the table, and the page break
  QVERIFY(text(d).endsWith(QStringLiteral("Afterlink table\u2028next\nSecond page")));
  // The break is a property of the paragraph that starts the new page and adds no character of its
  // own. The policy is a set of flags, hence the test of one bit.
  QVERIFY(d.doc->lastBlock().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}

// Character formatting switched by control words inside a paragraph, as most word processors
// write it, takes effect at its place; a paragraph takes the paragraph properties in force at
// its \par.
void TestLetterFormats::rtfInlineFormatSwitches_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("runs");
  // One space after a control word belongs to the word and is dropped. Two spaces after \b0 leave
  // one in the text, so the run reads " after".
  QTest::newRow("bold on and off") << QByteArray("Plain \\b bold2\\b0  after")
      << "p left | \"Plain \" size=12 | \"bold2\" size=12 b | \" after\" size=12";
  QTest::newRow("italic, strike, caps off by 0")
      << QByteArray("a\\i  it\\i0  b\\strike  s\\strike0  c\\caps  k\\caps0  d")
      << "p left | \"a\" size=12 | \" it\" size=12 i | \" b\" size=12 | \" s\" size=12 s | \" c\" size=12"
         " | \" k\" size=12 caps | \" d\" size=12";
  QTest::newRow("underline off by ul0 and ulnone")
      << QByteArray("a \\ul u\\ul0  b \\uldb w\\ulnone  c")
      << "p left | \"a \" size=12 | \"u\" size=12 u=single | \" b \" size=12 | \"w\" size=12 u=double"
         " | \" c\" size=12";
  // \fs counts half points, so 36 is size 18 and 20 is size 10. \cf1 is red and \cb2 blue by the
  // colour table of the test below, and 0 takes the colour away again. The spaces between coloured
  // words are runs of their own, without colour.
  QTest::newRow("size and colours") << QByteArray("\\fs36 Big\\fs20  small \\cf1 red\\cf0  \\cb2 on\\cb0  \\highlight2 hi\\highlight0 .")
      << "p left | \"Big\" size=18 | \" small \" size=10 | \"red\" size=10 color=#ff0000 | \" \" size=10"
         " | \"on\" size=10 bg=#0000ff | \" \" size=10 | \"hi\" size=10 bg=#0000ff | \".\" size=10";
  QTest::newRow("super and sub") << QByteArray("x\\super 2\\nosupersub  H\\sub 2\\sub0 O")
      << "p left | \"x\" size=12 | \"2\" size=12 super | \" H\" size=12 | \"2\" size=12 sub | \"O\" size=12";
  // \plain also resets the size, to 12 points.
  QTest::newRow("plain resets") << QByteArray("\\b\\i\\ul\\fs36\\cf1 All\\plain  none")
      << "p left | \"All\" size=18 b i u=single color=#ff0000 | \" none\" size=12";
  // Switches between the last letter and \par leave no empty run, but they stay in force for the
  // next paragraph: "next" is 9 points, from \fs18, and not bold.
  QTest::newRow("change just before par") << QByteArray("\\f1\\fs36\\b Mills\\b0\\fs18\\par next")
      << "p left | \"Mills\" size=18 b | p left | \"next\" size=9";
  // Each byte must be turned into text under the format it was read with. Bytes held back until
  // after the switch would put all three letters into one run.
  QTest::newRow("between hex bytes") << QByteArray("\\'e4\\b\\'f6\\b0\\'fc")
      << "p left | \"ä\" size=12 | \"ö\" size=12 b | \"ü\" size=12";
  QTest::newRow("between unicode characters") << QByteArray("\\u8364?\\i\\u8211?\\i0\\'80")
      << "p left | \"€\" size=12 | \"–\" size=12 i | \"€\" size=12";
  QTest::newRow("after special characters") << QByteArray("a\\tab\\b b\\emdash\\b0 c")
      << "p left | \"a\\t\" size=12 | \"b\u2014\" size=12 b | \"c\" size=12";
  // The first "p left" is the empty paragraph that the document has before the table. Each cell
  // then has a paragraph of its own.
  QTest::newRow("inside a table cell")
      << QByteArray("\\trowd\\cellx2000\\cellx4000\\pard\\intbl A \\b B\\b0\\cell \\i C\\i0 D\\cell\\row\\pard after")
      << "p left | p left | \"A \" size=12 | \"B\" size=12 b | p left | \"C\" size=12 i | \"D\" size=12 | p left"
         " | \"after\" size=12";
  // The last alignment before \par wins, so the first paragraph is right-aligned though its text
  // follows \qc. \pard resets paragraph properties only, so "next" is still bold.
  QTest::newRow("paragraph takes the properties at par")
      << QByteArray("\\qc centred \\b b\\ql\\qr\\par \\pard\\qc next\\par \\qj\\b0 last")
      << "p right | \"centred \" size=12 | \"b\" size=12 b | p center | \"next\" size=12 b"
         " | p justify | \"last\" size=12";
}

void TestLetterFormats::rtfInlineFormatSwitches() {
  QFETCH(QByteArray, body);
  QFETCH(QString, runs);
  // The colour table starts with an empty entry, number 0, which makes red 1 and blue 2. The space
  // after \pard is needed: without it the first letters of a body such as "Plain" would become
  // part of the control word.
  const QByteArray file = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
                          "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n\\pard " +
                          body + "}";
  const LetterDoc d = rtf(file);
  QCOMPARE(runsOf(d), runs);
  // Our writer keeps its own form, and reading that back gives the same runs.
  QCOMPARE(runsOf(rtf(writeRtf(d))), runs);
}

// Where the text after each tab lands, in twips from the text's left edge: in a file that
// LibreOffice wrote from tabs-indent.fodt (a paragraph indented 1 in with stops that its PDF
// shows at 2 in and 3.5 in from the margin, then one without indent and a stop at 2 in), and in
// files of ours, old and new.
void TestLetterFormats::rtfTabStopsFromTextEdge_data() {
  QTest::addColumn<QByteArray>("rtf");
  QTest::addColumn<QList<QList<int>>>("lands");
  // One list for each paragraph and one number for each tab in it: 2880 twips are 2 inches, 5040
  // are 3.5 inches. Both files have to land on the same places. In the older one the stops count
  // from the indent, so 1440 + 1440 = 2880 and 1440 + 3600 = 5040, and the reader has to tell such
  // a file from one that counts from the margin.
  const QList<QList<int>> lo{{2880, 5040}, {2880}};
  QTest::newRow("LibreOffice") << readAll(dataDir() + QStringLiteral("/tabs-indent.rtf")) << lo;
  // Our older builds wrote the positions Qt keeps, counted from the indent.
  QTest::newRow("our older build")
      << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset0 Liberation Serif;}}\n"
                    "{\\colortbl;}\n\\viewkind1\n\\pard\\plain\\ql\\li1440\\tx1440\\tx3600 \\fs24 Alpha\\tab Beta\\tab Gamma\\par\n"
                    "\\pard\\plain\\ql\\tx2880 \\fs24 Delta\\tab Epsilon}")
      << lo;
}

void TestLetterFormats::rtfTabStopsFromTextEdge() {
  QFETCH(QByteArray, rtf);
  QFETCH(QList<QList<int>>, lands);
  // A failed check inside the lambda returns from the lambda only. The failure is recorded, but
  // the test goes on after the call.
  auto check = [&](const LetterDoc &d) {
    d.doc->setTextWidth(twipsToPx(9360));
    QTextBlock b = d.doc->begin();
    for (const QList<int> &want : lands) {
      QVERIFY(b.isValid());
      d.doc->documentLayout()->blockBoundingRect(b); // lays the block out
      QVERIFY(b.layout()->lineCount() > 0);
      const QString text = b.text();
      QList<int> got;
      for (qsizetype i = text.indexOf(QLatin1Char('\t')); i >= 0; i = text.indexOf(QLatin1Char('\t'), i + 1))
        got.append(pxToTwips(b.layout()->lineAt(0).cursorToX(int(i) + 1)));
      QCOMPARE(got, want);
      b = b.next();
    }
  };
  LetterDoc d;
  QVERIFY(readRtf(rtf, d).ok);
  check(d);
  // Saved and read again, the stops stay where they were, and a second save is the same bytes.
  const QByteArray ours = writeRtf(d);
  // Whatever the input counted from, our file counts from the margin: the stops are written as
  // 2880 and 5040 beside an indent of 1440.
  QVERIFY(ours.contains("\\li1440\\tx2880\\tx5040 "));
  LetterDoc again;
  QVERIFY(readRtf(ours, again).ok);
  check(again);
  QCOMPARE(writeRtf(again), ours);
}

// Tab lines of the paragraph frames go out as bar tabs beside the stops and come back as the
// tab-lines property without extra stops; another program's bar tab also draws tab lines.
void TestLetterFormats::rtfTabLinesAsBarTabs() {
  LetterDoc d;
  QVERIFY(readRtf("{\\rtf1\\ansi\\pard\\li720\\tx2160\\tqr\\tx5040\\tb5040 a\\tab b\\tab c\\par\n"
                  "\\pard\\tx1440 d\\tab e\\par\n\\pard\\tb3600 f}", d).ok);
  QTextBlock b = d.doc->begin();
  QVERIFY(b.blockFormat().boolProperty(PropTabLines));
  // The bar at 5040 stands where there is already a stop, so it adds none and the count stays 2.
  QCOMPARE(b.blockFormat().tabPositions().size(), 2);
  QCOMPARE(b.blockFormat().tabPositions()[1].type, QTextOption::RightTab);
  // The property has to be absent, not just false.
  QVERIFY(!b.next().blockFormat().hasProperty(PropTabLines));
  const QTextBlockFormat foreign = b.next().next().blockFormat();
  QVERIFY(foreign.boolProperty(PropTabLines));
  // This bar tab has no ordinary stop at its place, and the paragraph ends up with one stop for
  // it.
  QCOMPARE(foreign.tabPositions().size(), 1);
  const QByteArray ours = writeRtf(d);
  // The property is a single yes or no for the paragraph, so the writer puts a bar at each stop.
  // The input had one at 5040 only; the output has one at 2160 as well.
  QVERIFY2(ours.contains("\\li720\\tx2160\\tqr\\tx5040\\tb2160\\tb5040 "), ours.constData());
  LetterDoc again;
  QVERIFY(readRtf(ours, again).ok);
  QCOMPARE(dumpLetter(again), dumpLetter(d));
  QVERIFY(again.doc->begin().blockFormat().boolProperty(PropTabLines));
  QCOMPARE(writeRtf(again), ours);
}

void TestLetterFormats::rtfPictures() {
  LetterDoc d;
  QVERIFY(readLetterFile(dataDir() + QStringLiteral("/pictures.rtf"), d).ok);
  // the page-anchored shape is a fixed object, its result group is not read as well
  QCOMPARE(d.fixed.size(), 1);
  // The object keeps its page, place and size apart from the text, and the size is that of the
  // drawing and not of the image: 1500 by 1125 for a picture of 4 by 3 pixels.
  const FixedObject &o = d.fixed[0];
  QCOMPARE(o.page, 1);
  QCOMPARE(o.x, 5000);
  QCOMPARE(o.y, 600);
  QCOMPARE(o.width, 1500);
  QCOMPARE(o.height, 1125);
  QCOMPARE(o.image.size(), QSize(4, 3));
  QCOMPARE(QColor(o.image.pixel(0, 0)), QColor(255, 0, 0));
  // inline: the PNG from \shppict (not the \nonshppict copy) and a metafile as a placeholder
  const QString t = text(d);
  // Each inline picture takes one replacement character in the text. A third one would mean that
  // the second copy of the PNG was read too.
  QCOMPARE(t.count(QChar::ObjectReplacementCharacter), 2);
  QCOMPARE(d.pictures.size(), 2);
  QStringList formats;
  for (const PictureData &p : std::as_const(d.pictures)) formats << QString::fromLatin1(p.format);
  // Sorted so that the comparison doesn't depend on the order in which the pictures are kept.
  formats.sort();
  QCOMPARE(formats, (QStringList{QStringLiteral("png"), QStringLiteral("wmf")}));
  // the metafile's bytes are written back as they were, the placeholder has its size
  const QByteArray out = writeRtf(d);
  QVERIFY(out.contains("\\wmetafile8"));
  QVERIFY(out.contains("d7cdc69a000000000000000000000000000000000000"));
  QVERIFY(out.contains("\\picwgoal1440\\pichgoal720"));
  LetterDoc back = rtf(out);
  QCOMPARE(back.fixed.size(), 1);
  QCOMPARE(back.fixed[0].x, 5000);
}

void TestLetterFormats::rtfPageValuesChecked() {
  // Absurd page values never reach a layout: they are dropped as "not in the file".
  LetterDoc d = rtf("{\\rtf1\\paperw0\\paperh99999999\\margl-5\\margr1440\\margt40000\\margb1 x}");
  // In the order width, height, left, top, right, bottom: paperw 0 and paperh 99999999 give 0, and
  // so do left -5 and top 40000. Right 1440 and bottom 1 are kept although the page has no size.
  QCOMPARE(d.page, (PageSetupTw{0, 0, 0, 0, 1440, 1}));
  // The zeros left by the reader are filled from the letter page, so the result can be laid out.
  const PageSetupTw s = d.page.sane(PageSetupTw::letter());
  QVERIFY(s.isValid());
}

void TestLetterFormats::rtfHostileInputBounded() {
  // A PNG that claims to be 100000 x 100000 pixels: a placeholder, not 40 GB.
  QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000");
  LetterDoc d = rtf("{\\rtf1 {\\pict\\pngblip\\picwgoal1440\\pichgoal1440 " + png.toHex() + "}}");
  QCOMPARE(d.pictures.size(), 1);
  // a row of 1000 cells is held to the columns a table may have
  QByteArray row = "{\\rtf1\\trowd";
  // \cellx gives the right edge of each cell, so the edges must rise: 100, 200 and so on up to
  // 100000.
  for (int i = 1; i <= 1000; ++i) row += "\\cellx" + QByteArray::number(i * 100);
  row += "\\pard\\intbl";
  for (int i = 0; i < 1000; ++i) row += " c\\cell";
  row += "\\row}";
  d = rtf(row);
  QTextTable *t = qobject_cast<QTextTable *>(d.doc->rootFrame()->childFrames().value(0));
  QVERIFY(t);
  // The columns are held to 63 while the row has 1000 cells, so the text of the further cells must
  // not be put into columns that don't exist.
  QCOMPARE(t->columns(), 63);
  // a group inside a picture does not end the picture (found by the fuzzer)
  d = rtf("{\\rtf1 {\\pict\\pngblip {\\picprop x}0a0b{\\y}0c}after}");
  QCOMPARE(text(d), QString(QChar::ObjectReplacementCharacter) + QStringLiteral("after"));
  // huge numbers are clamped
  d = rtf("{\\rtf1\\fs99999999999999\\li-99999999999 x\\par}");
  // Numbers too long for an integer must not stop the reading: the text still arrives.
  QCOMPARE(text(d), QStringLiteral("x"));
  // depth within the cap reads, beyond it is refused
  LetterDoc e;
  // With the outer group this is 901 levels deep, and the next line goes to 1002. The limit lies
  // between them, and it keeps deep nesting from using up the reader's memory or stack.
  QVERIFY(readRtf("{\\rtf1 " + QByteArray(900, '{') + "x" + QByteArray(900, '}') + "}", e).ok);
  QVERIFY(!readRtf("{\\rtf1 " + QByteArray(1001, '{') + "x" + QByteArray(1001, '}') + "}", e).ok);
}

void TestLetterFormats::rtfInsertedAtCursor() {
  // Insert > Text of an RTF file: formats and pictures arrive at the cursor, the letter's
  // own text and formats stay.
  LetterDoc target = rtf("{\\rtf1 {\\i Dear} Sir,\\par}");
  QTextCursor c(target.doc.get());
  c.movePosition(QTextCursor::End);
  // Takes what can't be put in at a cursor: the fixed objects and the page values of the inserted
  // file.
  LetterDoc extra;
  const QByteArray src = readAll(dataDir() + QStringLiteral("/pictures.rtf"));
  QVERIFY(insertRtf("{\\rtf1 {\\b bold} word\\par}", c, &extra).ok);
  QVERIFY(insertRtf(src, c, &extra).ok);
  const QString t = text(target);
  // The \par that ends each piece starts no new paragraph, so the next insertion goes on in the
  // same line. That is why "Sir," and "bold", and "word" and "Logo", stand together without a
  // break.
  QVERIFY2(t.startsWith(QStringLiteral("Dear Sir,bold wordLogo above")), qPrintable(t));
  QVERIFY(formatAt(target, QStringLiteral("Dear")).fontItalic());
  QVERIFY(formatAt(target, QStringLiteral("bold")).fontWeight() >= QFont::Bold);
  QCOMPARE(extra.fixed.size(), 1);
  QCOMPARE(extra.page.marginL, 1134);
  int images = 0;
  for (QTextBlock b = target.doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) {
        // The text holds just the name of a picture. Its image must have been added to the
        // resources of the letter itself, since the document it was read into doesn't belong to
        // this one.
        QVERIFY(!target.doc->resource(QTextDocument::ImageResource,
                                      QUrl(it.fragment().charFormat().toImageFormat().name())).isNull());
        ++images;
      }
  QCOMPARE(images, 2);
  // The last argument may be null when the caller has no use for the objects and the page.
  QVERIFY(!insertRtf("not rtf", c, nullptr).ok);
}

void TestLetterFormats::damagedRefused_data() {
  QTest::addColumn<QString>("file");
  const QDir dir(dataDir() + QStringLiteral("/damaged"));
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  // The rows come from the folder, so a file added there is tested without a change here. The
  // count guards against an empty or moved folder.
  QVERIFY(files.size() >= 10);
  for (const QString &f : files) QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

void TestLetterFormats::damagedRefused() {
  QFETCH(QString, file);
  LetterDoc d;
  const ReadResult r = readLetterFile(file, d);
  QVERIFY(!r.ok);
  QVERIFY(!r.error.isEmpty());
  // The message must fit on one line.
  QVERIFY(!r.error.contains(QLatin1Char('\n')));
  // and every reader takes the same bytes without crashing
  const QByteArray bytes = readAll(file);
  // The results are ignored on purpose, since bytes that are damaged in one format can be
  // acceptable in another, such as plain text. Only getting through matters, also with a document
  // that earlier reads have used.
  for (LetterFormat f : {LetterFormat::Rtf, LetterFormat::Txm, LetterFormat::Html, LetterFormat::PlainText})
    readLetter(bytes, f, d);
}

void TestLetterFormats::htmlImagesAndPage() {
  QTemporaryDir tmp;
  QImage img(5, 7, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QVERIFY(img.save(tmp.filePath(QStringLiteral("logo.png"))));
  // The margin values go top, right, bottom, left as in CSS, and a point is 20 twips: 612pt gives
  // 12240, and the left margin of 90pt gives 1800. PageSetupTw starts with the left margin, so the
  // expected values below stand in another order.
  const QByteArray html = "<html><head><style>@page { size: 612pt 1008pt; margin: 36pt 54pt 72pt 90pt; }</style>"
                          "</head><body><p><b>Bold</b> <img src=\"logo.png\"> "
                          "<img src=\"http://127.0.0.1:9/remote.png\"></p></body></html>";
  LetterDoc d;
  ReadOptions o;
  // Relative image names are looked up in this folder.
  o.imagePath = tmp.path();
  QVERIFY(readHtml(html, d, o).ok);
  QCOMPARE(d.page, (PageSetupTw{12240, 20160, 1800, 720, 1080, 1440}));
  QVERIFY(formatAt(d, QStringLiteral("Bold")).fontWeight() >= QFont::Bold);
  const QImage local = d.doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo.png"))).value<QImage>();
  QCOMPARE(local.size(), QSize(5, 7));
  // An image on another host must not be fetched when a letter is opened, so its resource stays
  // null while the local one is loaded.
  QVERIFY(d.doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/remote.png"))).isNull());
  LetterDoc back;
  QVERIFY(readHtml(writeHtml(d), back, o).ok);
  QCOMPARE(back.page, d.page);
  QVERIFY(formatAt(back, QStringLiteral("Bold")).fontWeight() >= QFont::Bold);
  // pictures read from RTF travel inside the HTML file
  LetterDoc pics;
  QVERIFY(readLetterFile(dataDir() + QStringLiteral("/pictures.rtf"), pics).ok);
  const QByteArray withPics = writeHtml(pics);
  QVERIFY(withPics.contains("src=\"data:image/png;base64,"));
  LetterDoc pback;
  // Read without options and so without an image folder: the pictures can come only from the data
  // inside the file.
  QVERIFY(readHtml(withPics, pback).ok);
  QTextCursor c(pback.doc.get());
  int images = 0;
  for (QTextBlock b = pback.doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) {
        const QImage im = pback.doc->resource(QTextDocument::ImageResource,
            QUrl(it.fragment().charFormat().toImageFormat().name())).value<QImage>();
        // The metafile's placeholder has to be a readable image too, because the count below
        // expects both pictures.
        QVERIFY(!im.isNull());
        ++images;
      }
  QCOMPARE(images, 2);
}

void TestLetterFormats::atomicSaveKeepsOldFile() {
  QTemporaryDir tmp;
  const QString path = tmp.filePath(QStringLiteral("offer.rtf"));
  LetterDoc d = rtf("{\\rtf1 first\\par}");
  QVERIFY(writeLetterFile(path, d).ok);
  const QByteArray old = readAll(path);
  QVERIFY(old.contains("first"));
  // a read-only folder: the save fails with a message and leaves the old file
  QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  d = rtf("{\\rtf1 second\\par}");
  const WriteResult w = writeLetterFile(path, d);
  // Restored before the checks, because a failed check leaves the function at once and the
  // temporary folder could then not be removed.
  QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (::geteuid() != 0) { // root writes anywhere
    QVERIFY(!w.ok);
    QCOMPARE(w.error, QStringLiteral("Can't save file: ") + path);
    QCOMPARE(readAll(path), old);
  }
  // a missing folder
  const QString noFolder = tmp.filePath(QStringLiteral("no/such/x.txm"));
  const WriteResult w2 = writeLetterFile(noFolder, d);
  QVERIFY(!w2.ok);
  // A missing folder gives a different message from a folder that can't be written, and the cause
  // is kept apart in reason.
  QCOMPARE(w2.error, QStringLiteral("Can't open file: ") + noFolder);
  QVERIFY(!w2.reason.isEmpty());
  // the container written by the file writer is header and body in one piece
  const QString txm = tmp.filePath(QStringLiteral("x.TXM"));
  // Set before the save because the container stores the page in its header. The upper-case
  // extension of the name also has to pick this format.
  d.page = PageSetupTw::a4();
  QVERIFY(writeLetterFile(txm, d).ok);
  LetterDoc back;
  QVERIFY(readLetterFile(txm, back).ok);
  QCOMPARE(back.page, PageSetupTw::a4());
  QCOMPARE(text(back), QStringLiteral("second"));
}

// A GUI application object is needed because text layout and fonts depend on it.
QTEST_MAIN(TestLetterFormats)
#include "tst_letterfmt.moc"
