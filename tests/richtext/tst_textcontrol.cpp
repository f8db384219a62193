// The editing control's contracts that the letter code relies on, and the page painter.

#include "controls/richtext/PagePainter.h"
#include "formats/letter/LetterDoc.h"
#include "controls/richtext/ParagraphBar.h"
#include "controls/richtext/ParagraphFrames.h"
#include "controls/richtext/Ruler.h"
#include "controls/richtext/StatusBar.h"
#include "controls/richtext/TextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

using namespace richtext;

namespace {

// Collects Error events and cancels the control's own display.
struct ErrorCatcher
{
    // Holds one entry per Error signal in order of arrival, so the tests can check both the
    // wording and that a failure was reported exactly once.
    QStringList messages;
    // The connection lasts as long as the control, but the lambda writes into this object. The
    // catcher must therefore stay in place, neither moved nor destroyed, for as long as the
    // control may still report an error.
    explicit ErrorCatcher(TextControl &c)
    {
        QObject::connect(&c, &TextControl::Error, &c, [this](const QString &d, bool &cancel) {
            messages << d;
            // The flag is a reference into the emitting code. The write gets back there because
            // sender and receiver share a thread, so the slot runs inside the emit.
            cancel = true;
        });
    }
};

// QImage picks the file type from the suffix of the name, so "logo.bmp" and "p.png" exercise
// different decoders. A single flat colour lets later tests compare drawn pixels exactly.
QString writePicture(const QTemporaryDir &dir, const QString &name, QSize size, QColor color)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    const QString path = dir.filePath(name);
    img.save(path);
    return path;
}

// Enough paragraphs for n pages of US Letter at 12 pt.
QString linesFor(int lines)
{
    QStringList l;
    for (int i = 0; i < lines; ++i)
        l << QStringLiteral("Line %1 of the letter, long enough to be a line of text.").arg(i + 1);
    // There is no break after the last line, so n lines give exactly n paragraphs. A trailing
    // break would add an empty one.
    return l.join(QStringLiteral("\r\n"));
}

// The rich-text reader is built by the formats library; until it reads, its rows are skipped.
bool rtfAvailable()
{
    // The check runs the real reader on a minimal document and looks at its ok flag; the parsed
    // result is thrown away.
    letter::LetterDoc d;
    return letter::readRtf(QByteArrayLiteral("{\\rtf1\\ansi x}"), d).ok;
}

// Converts layout units of 1/96 inch to twips: 1440 / 96 = 15, so 144 units become 2160. Rounding
// absorbs the small fractions that text layout leaves, which lets tests compare whole twips.
int tw(double units) { return int(std::lround(units * 15)); }

// Counts page objects in the raw PDF bytes. Latin-1 maps each byte to one character, so binary
// streams between the objects do no harm. It relies on the page dictionaries being written
// uncompressed.
int pdfPageCount(const QByteArray &pdf)
{
    // The lookahead rejects "/Type /Pages", the node of the page tree, which would otherwise add
    // to the count.
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(pdf).count(re));
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. The class has no fields, so tests share nothing through it and build their own
// controls. What they can still share is process-wide: the default locale and the clipboard.
class TestTextControl : public QObject
{
    Q_OBJECT

private slots:
    void textPositionsWithTableAndImage();
    void setTextLineEnds_data();
    void setTextLineEnds();
    void language_data();
    void language();
    void selectionAndSelText();
    void selectionFonts();
    void mixedSelectionColours();
    void requestedFamilyKept();
    void changeFiresOnCodeEdits_data();
    void changeFiresOnCodeEdits();
    void viewAndPageMembersAreNoEdits();
    void previewBoxAtPrintZoom();
    void loadSaveByFormat_data();
    void loadSaveByFormat();
    void loadFailureReportedOnce();
    void loadSaveAttributes();
    void rtfPageAttributes();
    void htmlPageAttributes();
    void viewImagePathResolvesHtmlPictures();
    void letterRoundTripsThroughRtf();
    void saveFailureKeepsOldFile();
    void threePageLetterPrintsThreePdfPages();
    void zoomDoesNotChangeLayout();
    void absurdPageValuesAreClamped_data();
    void absurdPageValuesAreClamped();
    void fixedPicturesLandOnTheirPage();
    void inlinePicture();
    void tables();
    void typingAndOverwrite();
    void keyDownCanSwallowKeys();
    void inputMethodReplacement_data();
    void inputMethodReplacement();
    void undoRedoAndClipboard();
    void tablePastedIntoACellKeepsItsText_data();
    void tablePastedIntoACellKeepsItsText();
    void findAndReplace();
    void replacementsKeepTheReplacedFormat_data();
    void replacementsKeepTheReplacedFormat();
    void paragraphMembers();
    void tabStopsStayWhereTheTextLands();
    void frameStyleWords_data();
    void frameStyleWords();
    void barsFollowTheActiveControl();
    void rulerDragChangesIndent();
    void accessibility();
    void pageViewLooksLikePaper();
    void rtfCellBordersDrawn();
    void tabLinesAtTheTabStops();
};

// Checks the rule that index arithmetic on Text() depends on: one character of Text() for each
// cursor position, even with a table and a picture in the document. If a cell boundary were
// dropped or doubled, selections computed with indexOf() would land in the wrong place.
void TestTextControl::textPositionsWithTableAndImage()
{
    QTemporaryDir dir;
    const QString pic = writePicture(dir, QStringLiteral("p.png"), {20, 10}, Qt::red);
    TextControl c;
    // The trailing break leaves an empty second paragraph, and the caret goes there, so the table
    // follows "Head" instead of splitting it.
    c.setText(QStringLiteral("Head\r\n"));
    c.setSelStart(c.TextLength());
    QVERIFY(c.TableInsert(2, 2));
    // Leave the table and add a picture and the markers behind it.
    QTextCursor end(c.document());
    // TableInsert leaves the caret inside the new table, so a fresh cursor is moved to the end of
    // the document and handed back to the control.
    end.movePosition(QTextCursor::End);
    c.setTextCursor(end);
    QVERIFY(c.ObjectInsertAsChar(0, pic));
    c.setSelText(QStringLiteral("x/~Body~/"));

    const QString text = c.Text();
    QCOMPARE(text.size(), c.TextLength());
    // Every index of Text() is the cursor position of that character.
    for (int i = 0; i < text.size(); ++i) {
        const QChar doc = c.document()->characterAt(i);
        // Qt's text document stores U+FDD0 and U+FDD1 at frame and cell boundaries. Text() has to
        // show these and paragraph separators as one line feed each, and pass other characters
        // through unchanged.
        const QChar expected = (doc == QChar::ParagraphSeparator || doc.unicode() == 0xfdd0 || doc.unicode() == 0xfdd1)
                                   ? QLatin1Char('\n') : doc;
        QCOMPARE(text.at(i), expected);
    }
    QVERIFY(text.contains(QChar::ObjectReplacementCharacter));
    // Selects what lies between the markers. The 2 skips the "/~" itself: with the opening marker
    // at 10 the selection starts at 12, the closing marker is at 16, and the length is 16 - 10 - 2
    // = 4.
    const int start = int(text.indexOf(QStringLiteral("/~")));
    c.setSelStart(start + 2);
    c.setSelLength(int(text.indexOf(QStringLiteral("~/"))) - start - 2);
    QCOMPARE(c.SelText(), QStringLiteral("Body"));
}

void TestTextControl::setTextLineEnds_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    // The expected block count is the number of breaks plus one.
    QTest::addColumn<int>("blocks");
    // CR LF counts as a single break. Treating the two characters separately would give five
    // blocks here instead of three.
    QTest::newRow("crlf") << "a\r\nb\r\nc" << "a\nb\nc" << 3;
    QTest::newRow("lf and cr") << "a\nb\rc" << "a\nb\nc" << 3;
    // A break at the end opens an empty last paragraph, which must survive because it is a place
    // the caret can stand.
    QTest::newRow("trailing") << "a\r\n" << "a\n" << 2;
    // A text document has at least one block, even when it holds no text.
    QTest::newRow("empty") << "" << "" << 1;
    QTest::newRow("six breaks") << "x\r\n\r\n\r\n\r\n\r\n\r\ny" << "x\n\n\n\n\n\ny" << 7;
}

void TestTextControl::setTextLineEnds()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(int, blocks);
    TextControl c;
    // Fills the control first, so that the second call has to replace old content. Were the new
    // text appended, both comparisons would fail.
    c.setText(QStringLiteral("old text\r\nto go"));
    c.setText(input);
    QCOMPARE(c.Text(), text);
    QCOMPARE(c.document()->blockCount(), blocks);
}

void TestTextControl::language_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("language");
    // Both German locales give the same number, while the two English ones differ, so for English
    // the country matters as well. The C locale reads like US English.
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << 49;
    QTest::newRow("de_AT") << QLocale(QLocale::German, QLocale::Austria) << 49;
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << 1;
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << 44;
    QTest::newRow("C") << QLocale::c() << 1;
}

// Checks both ways a control gets its language: set explicitly, and taken from the application's
// default locale at construction.
void TestTextControl::language()
{
    QFETCH(QLocale, locale);
    QFETCH(int, language);
    TextControl c;
    c.setLanguageLocale(locale);
    QCOMPARE(c.Language(), language);
    // A default-constructed QLocale takes on the current default, so this has to be read before
    // setDefault() replaces it.
    const QLocale saved;
    QLocale::setDefault(locale);
    TextControl fromDefault;
    QCOMPARE(fromDefault.Language(), language);
    // The default locale is process-wide, and controls built by later tests would pick up the one
    // under test.
    QLocale::setDefault(saved);
}

void TestTextControl::selectionAndSelText()
{
    TextControl c;
    c.setText(QStringLiteral("Hello world"));
    c.setSelStart(6);
    c.setSelLength(5);
    QCOMPARE(c.SelText(), QStringLiteral("world"));
    // Replaces the five selected characters. The CR LF in the new text must end up as one line
    // feed, just as it does with setText().
    c.setSelText(QStringLiteral("there\r\nfriend"));
    QCOMPARE(c.Text(), QStringLiteral("Hello there\nfriend"));
    c.setSelStart(0);
    // A length of -1 extends the selection to the end of the text, so from position 0 it covers
    // everything.
    c.setSelLength(-1);
    QCOMPARE(c.SelLength(), c.TextLength());
    // Positions are clamped and not refused: 9999 becomes the text length, here 18, and -3 becomes
    // 0.
    c.setSelStart(9999);
    QCOMPARE(c.SelStart(), c.TextLength());
    c.setSelStart(-3);
    QCOMPARE(c.SelStart(), 0);
}

void TestTextControl::selectionFonts()
{
    TextControl c;
    c.setText(QStringLiteral("one two three"));
    // Selects "two", characters 4 to 6, so there is unformatted text on both sides to prove that
    // formatting stays within the selection.
    c.setSelStart(4);
    c.setSelLength(3);
    c.setFontBold(true);
    c.setFontItalic(true);
    c.setFontName(QStringLiteral("Arial"));
    c.setFontSize(16);
    QVERIFY(c.FontBold());
    QVERIFY(c.FontItalic());
    QCOMPARE(c.FontName(), QStringLiteral("Arial"));
    QCOMPARE(c.FontSize(), 16.0);
    // Across formatted and plain text the state is mixed.
    c.setSelStart(0);
    // Seven characters cover "one two", half of it plain and half formatted.
    c.setSelLength(7);
    QVERIFY(!c.FontBold());
    // FontBold() alone can't tell "not bold" from "partly bold", since both read false. The flag
    // state separates them with -1 for mixed. A mixed name reads as an empty string and a mixed
    // size as 0.
    QCOMPARE(c.fontFlagState(TextControl::Bold), -1);
    QCOMPARE(c.FontName(), QString());
    QCOMPARE(c.FontSize(), 0.0);
    // Outside the selection nothing changed.
    c.setSelStart(8);
    // Selects "three", which no call has formatted, so the family read here is the one a control
    // starts with.
    c.setSelLength(5);
    QCOMPARE(c.fontFlagState(TextControl::Bold), 0);
    QCOMPARE(c.FontName(), QStringLiteral("Times New Roman"));
}

void TestTextControl::mixedSelectionColours()
{
    TextControl c;
    c.setText(QStringLiteral("red blue"));
    c.setSelStart(0);
    c.setSelLength(3);
    // Colours are COLORREF values with red in the low byte: 0x0000FF is red, 0xFF0000 blue and
    // 0x00FFFF yellow.
    c.setForeColor(0x0000FF); // COLORREF red
    QCOMPARE(c.ForeColor(), qint32(0x0000FF));
    c.setSelStart(4);
    c.setSelLength(4);
    c.setForeColor(0xFF0000); // blue
    c.setTextBkColor(0x00FFFF); // yellow
    QCOMPARE(c.ForeColor(), qint32(0xFF0000));
    QCOMPARE(c.TextBkColor(), qint32(0x00FFFF));
    QTextCursor k(c.document());
    // A cursor's charFormat() describes the character before it, so position 1 reads the "r". The
    // comparison with a QColor catches swapped red and blue bytes, which the getter alone would
    // hide if both directions swapped them.
    k.setPosition(1);
    QCOMPARE(k.charFormat().foreground().color(), QColor(255, 0, 0));
    c.setSelStart(0);
    c.setSelLength(-1);
    // -1 means mixed and can't collide with a real colour, because 0 already stands for black. The
    // background is mixed too: "blue" is yellow and the rest has none.
    QCOMPARE(c.ForeColor(), -1);
    QCOMPARE(c.TextBkColor(), -1);
    // Black on a mixed selection colours all of it.
    c.setForeColor(0);
    QCOMPARE(c.ForeColor(), 0);
    // Without any colour set: black text on white.
    TextControl plain;
    plain.setText(QStringLiteral("x"));
    plain.setSelStart(0);
    plain.setSelLength(1);
    // Colours that were never set read as the visible defaults and not as -1, so a caller can tell
    // "unset" from "mixed".
    QCOMPARE(plain.ForeColor(), 0);
    QCOMPARE(plain.TextBkColor(), qint32(0xFFFFFF));
}

// The family name that was asked for has to stay in the document even on a machine without that
// font. Otherwise opening and saving a letter there would rewrite its fonts.
void TestTextControl::requestedFamilyKept()
{
    TextControl c;
    c.setText(QStringLiteral("abc"));
    c.setSelStart(0);
    c.setSelLength(3);
    c.setFontName(QStringLiteral("Times New Roman"));
    QCOMPARE(c.FontName(), QStringLiteral("Times New Roman"));
    QTextCursor k(c.document());
    k.setPosition(2);
    QCOMPARE(k.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Times New Roman"));
    // It is drawn with the metric-compatible face fontconfig offers in its place.
    const QString drawn = QFontInfo(k.charFormat().font()).family();
    // QFontInfo reports the font that was matched, whereas the character format above holds the
    // requested name. The prefix test also accepts longer names of the substitute face.
    QVERIFY2(drawn == QStringLiteral("Times New Roman") || drawn.startsWith(QStringLiteral("Liberation Serif")),
             qPrintable(drawn));
}

void TestTextControl::changeFiresOnCodeEdits_data()
{
    QTest::addColumn<int>("edit");
    // The row number is the value handed to the switch in the test, so the order of these names
    // must match the case numbers.
    const char *names[] = {"Text", "SelText", "FontBold", "ForeColor", "Alignment", "TableInsert",
                           "ObjectInsertFixed", "typing", "Undo"};
    for (int i = 0; i < int(std::size(names)); ++i)
        QTest::newRow(names[i]) << i;
}

void TestTextControl::changeFiresOnCodeEdits()
{
    QFETCH(int, edit);
    QTemporaryDir dir;
    const QString pic = writePicture(dir, QStringLiteral("logo.png"), {30, 30}, Qt::blue);
    TextControl c;
    c.setText(QStringLiteral("some text"));
    c.setSelStart(0);
    c.setSelLength(4);
    // The spy is attached after the text and selection are set up, so signals from the preparation
    // are not counted.
    QSignalSpy spy(&c, &TextControl::Change);
    switch (edit) {
    case 0: c.setText(QStringLiteral("new")); break;
    case 1: c.setSelText(QStringLiteral("any")); break;
    case 2: c.setFontBold(true); break;
    case 3: c.setForeColor(255); break;
    case 4: c.setAlignment(2); break;
    // Position 9 is the end of "some text". Moving there also drops the selection before the table
    // goes in.
    case 5: c.setSelStart(9); QVERIFY(c.TableInsert(1, 1)); break;
    // 1440 and 2040 are the position in twips and the two 100s are the scale in percent.
    case 6: QVERIFY(c.ObjectInsertFixed(0, pic, 1440, 2040, 100, 100, 0, 0, 3, 3, 0, 0, 500, 0)); break;
    case 7: c.setFocus(); QTest::keyClicks(&c, QStringLiteral("ab")); break;
    // Undo needs something to take back. The spy is cleared after that edit so that a signal from
    // the edit itself can't make the row pass.
    case 8: c.setSelText(QStringLiteral("x")); spy.clear(); c.Undo(); break;
    }
    // At least one is asked for, not exactly one, because a single row may perform several edits:
    // typing "ab" is two key presses.
    QVERIFY(spy.count() >= 1);
}

// Changing the page, the view or the print zoom must neither mark the letter as changed nor put a
// step on the undo stack. Otherwise merely looking at a letter would make it appear edited.
void TestTextControl::viewAndPageMembersAreNoEdits()
{
    TextControl c;
    c.setText(QStringLiteral("text"));
    const int undoSteps = c.document()->availableUndoSteps();
    QSignalSpy spy(&c, &TextControl::Change);
    c.setPageWidth(11906);
    c.setPageHeight(16837);
    c.setPageMarginL(1000);
    c.setPageGeometry(PageGeometry{12240, 15840, 1440, 1440, 1440, 1440});
    c.setZoomFactor(200);
    c.setViewMode(TextControl::NormalView);
    c.setControlChars(true);
    c.setTableGridLines(false);
    c.setInsertionMode(false);
    c.setLoadSaveAttribute(0, 12240);
    c.setSelStart(2);
    c.setSelLength(1);
    c.setPrintZoom(23);
    c.setScrollBars(3);
    // Painting forces pending layout work to happen now, so edits made as a side effect of drawing
    // would also be caught by the checks below.
    c.grab();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(c.document()->availableUndoSteps(), undoSteps);
}

void TestTextControl::previewBoxAtPrintZoom()
{
    // The preview draws a page into a box at PrintZoom: A4 at 23 % is 182 x 258 pixels.
    TextControl c;
    c.setPageWidth(11906);
    c.setPageHeight(16837);
    // Sixty lines are more than one page holds, which gives PrintPage(2) a page to draw.
    c.setText(linesFor(60));
    QImage box(209, 280, QImage::Format_RGB32);
    box.fill(Qt::darkGray);
    // 3780 dots per metre is about 96 dpi, so one layout unit is one pixel at 100 %.
    box.setDotsPerMeterX(3780);
    box.setDotsPerMeterY(3780);
    QPainter p(&box);
    // The control draws through this painter and doesn't open one itself, so the painter has to be
    // active for each PrintPage() call. The device is reset below once the painter has ended, and
    // PrintPage() then returns false.
    c.setPrintDevice(&p);
    c.setPrintZoom(23);
    QVERIFY(c.PrintPage(2));
    p.end();
    c.setPrintDevice(nullptr);
    QVERIFY(!c.PrintPage(1));
    // 11906 / 15 is 793.7 units, times 0.23 gives 182; 16837 / 15 is 1122.5, which gives 258. The
    // box is larger than that, so its grey must still show to the right of the sheet and beneath
    // it.
    const int w = int(11906 / 15.0 * 0.23), h = int(16837 / 15.0 * 0.23);
    // The probes stay two or three pixels away from the edges, so rounding or smoothing at the
    // border can't decide the result.
    QCOMPARE(box.pixelColor(3, 3), QColor(Qt::white));
    QCOMPARE(box.pixelColor(w - 2, h - 2), QColor(Qt::white));
    QCOMPARE(box.pixelColor(w + 3, 10), QColor(Qt::darkGray));
    QCOMPARE(box.pixelColor(10, h + 3), QColor(Qt::darkGray));
}

void TestTextControl::loadSaveByFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    // These numbers select the file format in Load and Save: 1 plain text, 4 HTML, 5 RTF and 0 the
    // control's own data.
    QTest::newRow("plain") << 1 << "letter.txt";
    QTest::newRow("html") << 4 << "letter.htm";
    QTest::newRow("rtf") << 5 << "letter.rtf";
    QTest::newRow("own data") << 0 << "letter.bin";
}

void TestTextControl::loadSaveByFormat()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    // Rows 0 and 5 both depend on the rich-text reader, so they are skipped together when it can't
    // read.
    if ((format == 0 || format == 5) && !rtfAvailable())
        QSKIP("the rich-text reader does not read yet");
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    TextControl a;
    ErrorCatcher errA(a);
    a.setText(QStringLiteral("Dear Sir,\r\nThank you for your letter of 3 May.\r\nYours faithfully"));
    QVERIFY(a.Save(path, 0, format));
    TextControl b;
    ErrorCatcher errB(b);
    QSignalSpy change(&b, &TextControl::Change);
    QVERIFY(b.Load(path, 0, format));
    QCOMPARE(b.Text(), a.Text());
    // The whole load must count as one change, however many steps it takes to fill the document. A
    // listener would otherwise react to half-loaded text.
    QCOMPARE(change.count(), 1);
    QVERIFY(errA.messages.isEmpty());
    QVERIFY(errB.messages.isEmpty());
    QVERIFY(!b.CanUndo()); // a load starts a fresh history
}

void TestTextControl::loadFailureReportedOnce()
{
    QTemporaryDir dir;
    TextControl c;
    ErrorCatcher err(c);
    c.setText(QStringLiteral("keep me"));
    // A failed load returns false, raises one Error and leaves the text as it was, so the user
    // doesn't lose the open letter to a missing file.
    QVERIFY(!c.Load(dir.filePath(QStringLiteral("missing.rtf")), 0, 5));
    QCOMPARE(err.messages.size(), 1);
    QVERIFY(err.messages.first().startsWith(QStringLiteral("Can't open file: ")));
    QCOMPARE(c.Text(), QStringLiteral("keep me"));
}

void TestTextControl::loadSaveAttributes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("plain\r\ntext");
    // Closing writes the buffered bytes to disk, so the control reads the complete file.
    f.close();
    TextControl c;
    ErrorCatcher err(c);
    // Fills the six page attributes with a recognisable value. If a load left old ones in place,
    // 999 would show up below.
    for (int i = 0; i < 6; ++i)
        c.setLoadSaveAttribute(i, 999);
    QVERIFY(c.Load(path, 0, 1));
    // Plain text carries no page: every attribute reads "not in the file".
    for (int i = 0; i < 6; ++i)
        QVERIFY(c.LoadSaveAttribute(i) <= 0);
    // An index that isn't among the page attributes reads 0.
    QCOMPARE(c.LoadSaveAttribute(37), 0);
    QCOMPARE(c.Text(), QStringLiteral("plain\ntext"));
}

// Attributes 0 to 5 are paper width, paper height, then the left, top, right and bottom margins,
// in twips. The file gives the margins different values, so two swapped ones would be noticed.
void TestTextControl::rtfPageAttributes()
{
    if (!rtfAvailable())
        QSKIP("the rich-text reader does not read yet");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.rtf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // An asymmetric page, and a zero height that must not reach the layout.
    f.write("{\\rtf1\\ansi\\paperw12240\\paperh0\\margl1000\\margt1100\\margr1200\\margb1300 Body\\par}");
    f.close();
    TextControl c;
    ErrorCatcher err(c);
    // Gives the control a known height first. The zero in the file must read as "not given", and
    // this height has to remain in force.
    c.setPageHeight(15840);
    QVERIFY(c.Load(path, 0, 5));
    QCOMPARE(c.LoadSaveAttribute(0), 12240);
    QVERIFY(c.LoadSaveAttribute(1) <= 0);
    QCOMPARE(c.LoadSaveAttribute(2), 1000);
    QCOMPARE(c.LoadSaveAttribute(3), 1100);
    QCOMPARE(c.LoadSaveAttribute(4), 1200);
    QCOMPARE(c.LoadSaveAttribute(5), 1300);
    QCOMPARE(c.PageHeight(), 15840);
    // The next save writes the attributes as they are then.
    c.setLoadSaveAttribute(1, 20160);
    // Only the height was set by hand. The width in the saved file must come from the earlier
    // load, which shows that attributes are kept between a load and the next save.
    const QString out = dir.filePath(QStringLiteral("out.rtf"));
    QVERIFY(c.Save(out, 0, 5));
    TextControl d;
    QVERIFY(d.Load(out, 0, 5));
    QCOMPARE(d.LoadSaveAttribute(0), 12240);
    QCOMPARE(d.LoadSaveAttribute(1), 20160);
    QCOMPARE(d.Text(), QStringLiteral("Body"));
}

void TestTextControl::htmlPageAttributes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    TextControl a;
    ErrorCatcher err(a);
    a.setText(QStringLiteral("Body"));
    // Six different values, so an attribute written under another one's name can't go unnoticed.
    const int values[6] = {12240, 20160, 1000, 1100, 1200, 1300};
    for (int i = 0; i < 6; ++i)
        a.setLoadSaveAttribute(i, values[i]);
    QVERIFY(a.Save(path, 0, 4));
    TextControl b;
    ErrorCatcher errB(b);
    QVERIFY(b.Load(path, 0, 4));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(b.LoadSaveAttribute(i), values[i]);
    // The control's page is the window's business: a load leaves it alone.
    QCOMPARE(b.PageHeight(), TextControl().PageHeight());
}

void TestTextControl::viewImagePathResolvesHtmlPictures()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pics")));
    const QString folder = dir.filePath(QStringLiteral("pics"));
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(folder + QStringLiteral("/logo.png")));
    const QString html = folder + QStringLiteral("/letter.htm");
    QFile f(html);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The picture is named relative to the folder and not by a full path, so the control has to
    // work out where it lies.
    f.write("<html><body><p>Head <img src=\"logo.png\"> tail</p></body></html>");
    f.close();
    TextControl c;
    ErrorCatcher err(c);
    // A folder that doesn't exist is refused and the previous path, here empty, stays in force.
    QVERIFY(!c.setViewImagePath(dir.filePath(QStringLiteral("missing"))));
    QCOMPARE(c.ViewImagePath(), QString());
    QVERIFY(c.setViewImagePath(folder));
    QVERIFY(c.Load(html, 0, 4));
    QVERIFY(c.Text().contains(QChar::ObjectReplacementCharacter));
    const int at = int(c.Text().indexOf(QChar::ObjectReplacementCharacter));
    QTextCursor k(c.document());
    // The position after the picture is needed, because charFormat() looks at the character before
    // the cursor.
    k.setPosition(at + 1);
    // The placeholder character would be in the text even if the picture had not been found.
    // Looking up the image resource and comparing its 40 by 20 pixels proves that the file was
    // really read.
    const QVariant res = c.document()->resource(QTextDocument::ImageResource, QUrl(k.charFormat().toImageFormat().name()));
    QVERIFY(res.isValid());
    QCOMPARE(qvariant_cast<QImage>(res).size(), QSize(40, 20));
}

// Sends one letter with the main kinds of formatting through a save and a load: character formats,
// indent and tab, a paragraph frame, a picture fixed to the page and one within the text. Each is
// read back through the public members, so a loss in either the writer or the reader shows.
void TestTextControl::letterRoundTripsThroughRtf()
{
    if (!rtfAvailable())
        QSKIP("the rich-text reader does not read yet");
    QTemporaryDir dir;
    const QString pic = writePicture(dir, QStringLiteral("logo.png"), {48, 24}, Qt::blue);
    TextControl a;
    ErrorCatcher err(a);
    a.setText(QStringLiteral("Dear Sir,\r\nName:\tValue\r\nFramed paragraph\r\nEnd"));
    a.setSelStart(0);
    a.setSelLength(4);
    a.setFontBold(true);
    a.setFontName(QStringLiteral("Arial"));
    // A bare caret is enough for paragraph members; they apply to the paragraph it stands in.
    a.setSelStart(int(a.Text().indexOf(QStringLiteral("Name"))));
    a.setIndentL(720);
    a.setTabs({{2880, QTextOption::LeftTab}});
    a.setSelStart(int(a.Text().indexOf(QStringLiteral("Framed"))));
    a.setFrameStyle(FrameLeft | FrameTop | FrameRight | FrameBottom | FrameDouble);
    a.setFrameLineWidth(40);
    a.setFrameDistance(100);
    // This picture is placed by page coordinates, so the caret's paragraph does not matter. The
    // picture further down goes in at the caret and becomes a character of the text.
    QVERIFY(a.ObjectInsertFixed(0, pic, 1440, 2040));
    a.setSelStart(int(a.Text().indexOf(QStringLiteral("End"))));
    QVERIFY(a.ObjectInsertAsChar(0, pic));
    const QString path = dir.filePath(QStringLiteral("round.rtf"));
    QVERIFY(a.Save(path, 0, 5));

    TextControl b;
    ErrorCatcher errB(b);
    QVERIFY(b.Load(path, 0, 5));
    QCOMPARE(b.Text(), a.Text());
    b.setSelStart(0);
    b.setSelLength(4);
    QVERIFY(b.FontBold());
    QCOMPARE(b.FontName(), QStringLiteral("Arial"));
    b.setSelStart(int(b.Text().indexOf(QStringLiteral("Name"))));
    QCOMPARE(b.IndentL(), 720);
    QCOMPARE(b.Tabs().value(0).position, 2880);
    b.setSelStart(int(b.Text().indexOf(QStringLiteral("Framed"))));
    // Masks the word to the four sides, the other part bits and the double flag, so further bits
    // in the style can't upset the comparison.
    QCOMPARE(b.FrameStyle() & (FrameParts | FrameDouble), FrameLeft | FrameTop | FrameRight | FrameBottom | FrameDouble);
    QCOMPARE(b.FrameLineWidth(), 40);
    QCOMPARE(b.FrameDistance(), 100);
    QCOMPARE(b.fixedObjects().size(), 1);
    const letter::FixedObject &f = b.fixedObjects().first();
    QCOMPARE(f.page, 1);
    QCOMPARE(f.x, 1440);
    QCOMPARE(f.y, 2040);
    // Without a scale the picture keeps its natural size, taken as 96 dpi: 48 pixels are 720 twips
    // and 24 pixels are 360.
    QCOMPARE(f.width, 48 * 15);
    QCOMPARE(f.height, 24 * 15);
    const int at = int(b.Text().indexOf(QChar::ObjectReplacementCharacter));
    b.setSelStart(at);
    // ObjectCurrent() needs the picture's single character to be selected; a caret beside it would
    // not do.
    b.setSelLength(1);
    QVERIFY(b.ObjectCurrent());
    QVERIFY(errB.messages.isEmpty());
}

// Covers a save that can't even start: it must return false, report one error and leave no file at
// the target path.
void TestTextControl::saveFailureKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/x.txt"));
    TextControl c;
    ErrorCatcher err(c);
    c.setText(QStringLiteral("x"));
    QVERIFY(!c.Save(path, 0, 1)); // the folder does not exist
    QCOMPARE(err.messages.size(), 1);
    QVERIFY(!QFile::exists(path));
}

void TestTextControl::threePageLetterPrintsThreePdfPages()
{
    TextControl c;
    c.setPageWidth(12240);
    c.setPageHeight(15840);
    // About 45 lines fit on a Letter page at 12 pt with 1-inch margins.
    int lines = 100;
    c.setText(linesFor(lines));
    // How many lines fit depends on the installed fonts, so text is added until a third page
    // begins. Steps of ten lines are far smaller than a page, so the loop can't jump from two
    // pages to four.
    while (c.CurrentPages() < 3)
        c.setText(linesFor(lines += 10));
    QCOMPARE(c.CurrentPages(), 3);

    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("letter.pdf"));
    {
        // The inner scope ends the painter and then destroys the writer, which completes the file.
        // Reading it any earlier could give an unfinished PDF.
        QPdfWriter pdf(pdfPath);
        // A twip is a twentieth of a point, so the page is 612 by 792 points.
        pdf.setPageSize(QPageSize(QSizeF(12240 / 20.0, 15840 / 20.0), QPageSize::Point));
        // The writer's own margins must not move the letter: its painter starts at them.
        pdf.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
        pdf.setResolution(300);
        QPainter p(&pdf);
        c.setPrintDevice(&p);
        for (int n = 1; n <= c.CurrentPages(); ++n) {
            // The writer begins with its first page already open. Calling newPage() before page 1
            // as well would put a blank sheet in front.
            if (n > 1)
                pdf.newPage();
            QVERIFY(c.PrintPage(n));
        }
        // Pages are numbered from 1, so both 0 and the number after the last page are refused.
        QVERIFY(!c.PrintPage(4));
        QVERIFY(!c.PrintPage(0));
    }
    QFile f(pdfPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(pdfPageCount(bytes), 3);

    // An outside reader agrees: three pages, and the first line one inch from the sheet's edges.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    QProcess p;
    // With -bbox the tool lists each word with its box in points, and the "-" sends that to
    // standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(html.count(QStringLiteral("<page ")), 3);
    static const QRegularExpression first(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Line</word>"));
    const QRegularExpressionMatch w = first.match(html);
    QVERIFY(w.hasMatch());
    // One inch is 72 points. The horizontal check allows two points for the letter's own side
    // bearing; the vertical one allows up to eight, since the word's box begins a little below the
    // top of its line.
    QVERIFY2(std::abs(w.captured(1).toDouble() - 72) < 2, qPrintable(w.captured(1)));
    QVERIFY2(w.captured(2).toDouble() > 72 && w.captured(2).toDouble() < 80, qPrintable(w.captured(2)));

    static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(bytes));
    QVERIFY(m.hasMatch());
    // The sheet in the file must be the page of the control: 12240 / 20 = 612 and 15840 / 20 =
    // 792. Rounding accepts a writer that stores decimals.
    QCOMPARE(qRound(m.captured(1).toDouble()), 612);
    QCOMPARE(qRound(m.captured(2).toDouble()), 792);
}

// Zoom may change only the scale of drawing. If it reached the layout, lines would break
// differently on screen and on paper, and the page count would vary with the view.
void TestTextControl::zoomDoesNotChangeLayout()
{
    TextControl c;
    c.resize(700, 500);
    c.setText(linesFor(80));
    c.setSelStart(0);
    c.setSelLength(40);
    // Larger type in the first paragraph gives the blocks unequal heights, so a layout that
    // changed with zoom is more likely to show.
    c.setFontSize(20);
    auto snapshot = [&] {
        QList<QRectF> rects;
        for (QTextBlock b = c.document()->begin(); b.isValid(); b = b.next())
            rects << c.document()->documentLayout()->blockBoundingRect(b);
        return rects;
    };
    const QList<QRectF> before = snapshot();
    const int pages = c.CurrentPages();
    for (int z : {50, 150, 200, 30}) {
        c.setZoomFactor(z);
        QCOMPARE(c.ZoomFactor(), z);
        QCOMPARE(snapshot(), before);
        QCOMPARE(c.CurrentPages(), pages);
    }
    // Values outside the allowed range are set to the nearest limit: 0 gives the smallest zoom and
    // 100000 the largest.
    c.setZoomFactor(0);
    QCOMPARE(c.ZoomFactor(), TextControl::kMinZoom);
    c.setZoomFactor(100000);
    QCOMPARE(c.ZoomFactor(), TextControl::kMaxZoom);
    c.setViewMode(TextControl::NormalView);
    QCOMPARE(snapshot(), before);
}

void TestTextControl::absurdPageValuesAreClamped_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("margin");
    QTest::newRow("zero") << 0 << 0 << 0;
    QTest::newRow("negative") << -100 << -1 << -50;
    // Two such margins can't be added as int without overflow, so this row depends on the values
    // being limited before any sum is formed.
    QTest::newRow("huge") << INT_MAX << INT_MAX << INT_MAX;
    // The left and right margins together make 18000 twips on a page 12240 wide, so a text area
    // can't be had by taking them as given.
    QTest::newRow("margins wider than the page") << 12240 << 15840 << 9000;
    QTest::newRow("tiny page") << 1 << 1 << 1;
}

void TestTextControl::absurdPageValuesAreClamped()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, margin);
    TextControl c;
    c.resize(400, 300);
    c.setText(linesFor(30));
    // The margins are set before the sides, so the control also goes through states in which new
    // margins meet the old page size. Each setter has to cope with such a combination.
    c.setPageMarginL(margin);
    c.setPageMarginT(margin);
    c.setPageMarginR(margin);
    c.setPageMarginB(margin);
    c.setPageWidth(width);
    c.setPageHeight(height);
    QVERIFY(c.PageWidth() >= PageGeometry::kMinSide && c.PageWidth() <= PageGeometry::kMaxSide);
    QVERIFY(c.PageHeight() >= PageGeometry::kMinSide && c.PageHeight() <= PageGeometry::kMaxSide);
    const PageGeometry g = c.pageGeometry().sanitized();
    // A usable strip of text must remain after limiting. With no width or height left, the layout
    // could not place lines or break pages.
    QVERIFY(g.width - g.marginL - g.marginR >= PageGeometry::kMinText);
    QVERIFY(g.height - g.marginT - g.marginB >= PageGeometry::kMinText);
    const int pages = c.CurrentPages();
    QVERIFY(pages >= 1 && pages <= kMaxPages);
    QImage img(200, 200, QImage::Format_RGB32);
    QPainter p(&img);
    c.setPrintDevice(&p);
    // A print zoom of 0 must still print. The grab that follows runs the same odd page through the
    // drawing on screen.
    c.setPrintZoom(0);
    QVERIFY(c.PrintPage(1));
    c.grab();
}

void TestTextControl::fixedPicturesLandOnTheirPage()
{
    QTemporaryDir dir;
    const QString pic = writePicture(dir, QStringLiteral("logo.bmp"), {96, 48}, Qt::darkGreen);
    TextControl c;
    c.setText(linesFor(150));
    QVERIFY(c.CurrentPages() >= 3);
    // Page view: x, y from the first sheet's corner; a y past a sheet goes to the next one.
    QVERIFY(c.ObjectInsertFixed(0, pic, 1440, 2040));
    // 1000 twips past the first sheet's height, so it should be stored as page 2 with y = 1000,
    // not as an offset beyond page 1.
    QVERIFY(c.ObjectInsertFixed(0, pic, 2000, c.PageHeight() + 1000));
    // Normal view: from the text's corner.
    c.setViewMode(TextControl::NormalView);
    // In normal view the origin is the corner of the text, so 0, 0 is stored as the left and top
    // margins. At 50 percent the 96 pixels become 48, which is 720 twips.
    QVERIFY(c.ObjectInsertFixed(0, pic, 0, 0, 50, 50));
    const QList<letter::FixedObject> &f = c.fixedObjects();
    QCOMPARE(f.size(), 3);
    QCOMPARE(f[0].page, 1);
    QCOMPARE(f[0].x, 1440);
    QCOMPARE(f[0].y, 2040);
    QCOMPARE(f[0].width, 96 * 15); // pixels at 96 dpi
    QCOMPARE(f[0].height, 48 * 15);
    QCOMPARE(f[1].page, 2);
    QCOMPARE(f[1].y, 1000);
    QCOMPARE(f[2].page, 1);
    QCOMPARE(f[2].x, c.PageMarginL());
    QCOMPARE(f[2].y, c.PageMarginT());
    QCOMPARE(f[2].width, 48 * 15);
    // A file that is no picture, or none at all, inserts nothing and is reported once each.
    ErrorCatcher err(c);
    QFile junk(dir.filePath(QStringLiteral("junk.bmp")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The file starts with the two letters of a bitmap but has no valid header, so a check of the
    // suffix or the first bytes alone would be fooled.
    junk.write("BMnot really");
    junk.close();
    QVERIFY(!c.ObjectInsertFixed(0, junk.fileName(), 0, 0));
    QVERIFY(!c.ObjectInsertFixed(0, dir.filePath(QStringLiteral("none.bmp")), 0, 0));
    QVERIFY(c.lastError().contains(QStringLiteral("none.bmp")));
    QCOMPARE(err.messages.size(), 2);
    // A refused insert must not leave an empty entry in the list of fixed pictures.
    QCOMPARE(c.fixedObjects().size(), 3);
    // The printer draws the picture on its page.
    QImage page(int(c.PageWidth() / 15), int(c.PageHeight() / 15), QImage::Format_RGB32);
    page.fill(Qt::black);
    QPainter p(&page);
    c.setPrintDevice(&p);
    c.setPrintZoom(100);
    QVERIFY(c.PrintPage(1));
    p.end();
    // Ten pixels inside the picture: it starts at 1440 / 15 = 96 and 2040 / 15 = 136, so the probe
    // is at 106, 146.
    QCOMPARE(page.pixelColor(1440 / 15 + 10, 2040 / 15 + 10), QColor(Qt::darkGreen));
    QCOMPARE(page.pixelColor(5, 5), QColor(Qt::white));

    // Pictures come and go with Undo and Redo, in turn with the text.
    c.setSelStart(0);
    // The history is now three inserted pictures, a text edit and a removal. The first Undo must
    // bring back the picture at its old place in the list, the second take out the text and the
    // third the last inserted picture. This works only if pictures and text share one order.
    c.setSelText(QStringLiteral("typed "));
    c.removeFixedObject(0);
    QCOMPARE(c.fixedObjects().size(), 2);
    QSignalSpy change(&c, &TextControl::Change);
    c.Undo();
    QCOMPARE(c.fixedObjects().size(), 3);
    QCOMPARE(c.fixedObjects().at(0).y, 2040);
    QVERIFY(change.count() >= 1);
    c.Undo();
    QVERIFY(!c.Text().startsWith(QStringLiteral("typed")));
    c.Undo();
    QCOMPARE(c.fixedObjects().size(), 2);
    // Three redos replay picture, text and removal in that order, so the count goes up to three
    // and ends at two again.
    c.Redo();
    c.Redo();
    c.Redo();
    QCOMPARE(c.fixedObjects().size(), 2);
    QVERIFY(c.Text().startsWith(QStringLiteral("typed")));
}

void TestTextControl::inlinePicture()
{
    QTemporaryDir dir;
    const QString pic = writePicture(dir, QStringLiteral("p.png"), {10, 10}, Qt::red);
    TextControl c;
    c.setText(QStringLiteral("ab"));
    // Inserts at position 1, between the two letters, at 200 percent.
    QVERIFY(c.ObjectInsertAsChar(0, pic, 1, 200, 200));
    QCOMPARE(c.Text(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("b"));
    c.setSelStart(1);
    c.setSelLength(1);
    QVERIFY(c.ObjectCurrent());
    c.setSelLength(0);
    QVERIFY(!c.ObjectCurrent());
    QTextCursor k(c.document());
    k.setPosition(2);
    // The picture is 10 pixels wide and scaled by two, hence 20. The size is kept in the image
    // format, and the unscaled picture in the document's resources.
    QCOMPARE(k.charFormat().toImageFormat().width(), 20.0);
    QVERIFY(!c.document()->resource(QTextDocument::ImageResource, QUrl(k.charFormat().toImageFormat().name())).isNull());
    // A click on the picture selects it.
    c.resize(600, 400);
    c.show();
    c.setSelStart(0);
    // The caret rectangles before and after the picture enclose it, so their midpoint hits it
    // whatever the margins and fonts are.
    const QRect left = c.cursorRectOf(1), right = c.cursorRectOf(2);
    QTest::mouseClick(c.viewport(), Qt::LeftButton, {}, QPoint((left.left() + right.left()) / 2, left.center().y()));
    QCOMPARE(c.SelStart(), 1);
    QCOMPARE(c.SelLength(), 1);
    QVERIFY(c.ObjectCurrent());
    // A click to the left of the picture must let go of it, or the next key pressed would replace
    // it.
    QTest::mouseClick(c.viewport(), Qt::LeftButton, {}, QPoint(left.left() - 30, left.center().y()));
    QVERIFY(!c.ObjectCurrent());
}

void TestTextControl::tables()
{
    TextControl c;
    c.setText(QStringLiteral("x"));
    QVERIFY(c.TableCanInsert());
    // Row and column counts outside the limits are refused outright and not clamped: none, far too
    // many rows, and 13 columns.
    QVERIFY(!c.TableInsert(0, 2));
    QVERIFY(!c.TableInsert(100000, 2));
    QVERIFY(!c.TableInsert(2, 13));
    QVERIFY(!c.TableInsert(2, 0));
    // 2.5 becomes 2 here; rounding halves upwards would give 3.
    QVERIFY(c.TableInsert(2.5, 3)); // rows round half to even
    QTextTable *t = c.textCursor().currentTable();
    QVERIFY(t);
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 3);
    QVERIFY(!c.TableCanInsert());
    QVERIFY(!c.TableInsert(2, 2)); // no nested tables
    // One child frame under the root shows that the refused insert left nothing behind.
    QCOMPARE(c.document()->rootFrame()->childFrames().size(), 1);
    // The status line counts a table row as one line: two rows, then "x" behind the caret.
    QTextCursor after(c.document());
    after.movePosition(QTextCursor::End);
    c.setTextCursor(after);
    // Lines and columns are counted from 1. The caret stands behind a single character, so it is
    // in column 2.
    QCOMPARE(c.caretLine(), 3);
    QCOMPARE(c.caretColumn(), 2);
}

void TestTextControl::typingAndOverwrite()
{
    TextControl c;
    c.show();
    c.setFocus();
    QTest::keyClicks(&c, QStringLiteral("Helo"));
    // Moves the caret before the "o", so the typed letter has to be inserted in the middle and not
    // appended.
    QTest::keyClick(&c, Qt::Key_Left);
    QTest::keyClicks(&c, QStringLiteral("l"));
    QCOMPARE(c.Text(), QStringLiteral("Hello"));
    QTest::keyClick(&c, Qt::Key_Home);
    // The control leaves the Insert key to its owner.
    QTest::keyClick(&c, Qt::Key_Insert);
    QVERIFY(c.InsertionMode());
    // Overwrite mode makes the "J" take the place of the "H" at the caret; in insertion mode the
    // result would be "JHello".
    c.setInsertionMode(false);
    QTest::keyClicks(&c, QStringLiteral("J"));
    QCOMPARE(c.Text(), QStringLiteral("Jello"));
    c.setInsertionMode(true);
    QTest::keyClick(&c, Qt::Key_End);
    QTest::keyClick(&c, Qt::Key_Return);
    QTest::keyClicks(&c, QStringLiteral("x"));
    // The first Backspace deletes the "x". The second one, at the start of the paragraph, removes
    // the break and joins the two again.
    QTest::keyClick(&c, Qt::Key_Backspace);
    QTest::keyClick(&c, Qt::Key_Backspace);
    QCOMPARE(c.Text(), QStringLiteral("Jello"));
    QTest::keyClick(&c, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(c.SelText(), QStringLiteral("Jello"));
    // The formatting keys work on the selection left by Shift+Home and act as switches: Ctrl+B a
    // second time takes bold off again. The final comparison shows that none of them typed a
    // character.
    QTest::keyClick(&c, Qt::Key_B, Qt::ControlModifier);
    QVERIFY(c.FontBold());
    QTest::keyClick(&c, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&c, Qt::Key_U, Qt::ControlModifier);
    QVERIFY(c.FontItalic() && c.FontUnderline());
    QTest::keyClick(&c, Qt::Key_B, Qt::ControlModifier);
    QVERIFY(!c.FontBold());
    QCOMPARE(c.Text(), QStringLiteral("Jello"));
}

void TestTextControl::keyDownCanSwallowKeys()
{
    TextControl c;
    c.show();
    c.setFocus();
    QList<QPair<int, int>> seen;
    // The key code is passed by reference. A handler that sets it to 0 swallows the key, so the
    // control neither types nor acts on it.
    connect(&c, &TextControl::KeyDown, &c, [&](int &code, int shift) {
        seen.append({code, shift});
        if (code == 45 && shift == 0) {
            c.setInsertionMode(!c.InsertionMode());
            code = 0;
        }
        // The code names the key and not the typed character, so a lower-case "q" also arrives as
        // 'Q'.
        if (code == 'Q')
            code = 0;
    });
    QTest::keyClick(&c, Qt::Key_Insert);
    QVERIFY(!c.InsertionMode());
    // With Shift held the handler's condition doesn't match, so the mode must stay as the first
    // press left it. The event is still recorded, with 1 as the shift state.
    QTest::keyClick(&c, Qt::Key_Insert, Qt::ShiftModifier);
    QVERIFY(!c.InsertionMode());
    QTest::keyClicks(&c, QStringLiteral("aqb"));
    QCOMPARE(c.Text(), QStringLiteral("ab"));
    QCOMPARE(seen.first(), qMakePair(45, 0));
    QVERIFY(seen.contains(qMakePair(45, 1)));

    QSignalSpy down(&c, &TextControl::MouseDown);
    QSignalSpy click(&c, &TextControl::Click);
    QTest::mouseClick(c.viewport(), Qt::RightButton, {}, QPoint(30, 30));
    QCOMPARE(down.count(), 1);
    // The right button is reported as 2.
    QCOMPARE(down.first().at(0).toInt(), 2);
    QCOMPARE(click.count(), 1);
}

void TestTextControl::inputMethodReplacement_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    // The start counts from the caret, which stands behind "hello". So -5 with length 5 covers
    // that word, and "X" takes its place.
    QTest::newRow("word before the caret") << -5 << 5 << QStringLiteral("X world\nnext");
    // This range lies wholly before the text. Nothing may be removed, and the committed text goes
    // in at the caret.
    QTest::newRow("before the text") << -1000 << 50 << QStringLiteral("helloX world\nnext");
    // Six characters remain in the paragraph after the caret, so a length of 20 would run across
    // the break. Nothing is removed, which keeps the two paragraphs apart.
    QTest::newRow("into the next paragraph") << 0 << 20 << QStringLiteral("helloX world\nnext");
    QTest::newRow("past the end") << 1000 << 5 << QStringLiteral("helloX world\nnext");
}

void TestTextControl::inputMethodReplacement()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, expected);
    TextControl c;
    c.setText(QStringLiteral("hello world\r\nnext"));
    c.setSelStart(5);
    QInputMethodEvent ev(QString(), {});
    // The range tells the control which text the commit replaces. It comes from outside, so it has
    // to be checked against the paragraph before it is used.
    ev.setCommitString(QStringLiteral("X"), start, length);
    QApplication::sendEvent(&c, &ev);
    QCOMPARE(c.Text(), expected);
}

void TestTextControl::undoRedoAndClipboard()
{
    TextControl c;
    c.setText(QStringLiteral("alpha beta"));
    c.setSelStart(0);
    c.setSelLength(5);
    c.setFontBold(true);
    // Clip(2) copies and Clip(3) pastes; 1 and 4 both take the selection out of the text.
    c.Clip(2);
    c.setSelStart(10);
    c.Clip(3);
    QCOMPARE(c.Text(), QStringLiteral("alpha betaalpha"));
    c.setSelStart(10);
    c.setSelLength(5);
    QVERIFY(c.FontBold()); // pasted with its formatting
    // One Undo must take back the whole paste, text and formatting together.
    c.Undo();
    QCOMPARE(c.Text(), QStringLiteral("alpha beta"));
    c.Redo();
    QCOMPARE(c.Text(), QStringLiteral("alpha betaalpha"));
    c.setSelStart(0);
    c.setSelLength(6);
    c.Clip(1);
    QCOMPARE(c.Text(), QStringLiteral("betaalpha"));
    c.setSelStart(0);
    c.setSelLength(4);
    c.Clip(4);
    QCOMPARE(c.Text(), QStringLiteral("alpha"));
}

void TestTextControl::tablePastedIntoACellKeepsItsText_data()
{
    QTest::addColumn<QString>("format");
    // An empty format means a copy made by the control itself, "text/html" a table put on the
    // clipboard as HTML, and "file" is a marker that sends the table through a saved RTF file
    // instead.
    QTest::newRow("our own copy") << QString();
    QTest::newRow("HTML") << QStringLiteral("text/html");
    QTest::newRow("rich text from a file") << QStringLiteral("file");
}

void TestTextControl::tablePastedIntoACellKeepsItsText()
{
    // Tables do not nest: a table pasted into a cell comes in as its text, which a save keeps.
    QFETCH(QString, format);
    if (format != QStringLiteral("text/html") && !rtfAvailable())
        QSKIP("no rich-text reader");
    QTemporaryDir dir;
    TextControl c;
    c.setText(QStringLiteral("a\r\nb"));
    // Position 2 is the start of "b", so the table comes to stand between the two paragraphs.
    c.setSelStart(2);
    QVERIFY(c.TableInsert(2, 2));
    c.setSelText(QStringLiteral("X1"));
    if (format.isEmpty()) {
        c.selectAll();
        c.copy();
    } else if (format == QStringLiteral("file")) {
        QVERIFY(c.Save(dir.filePath(QStringLiteral("table.rtf")), 0, 5));
    } else {
        auto *m = new QMimeData;
        m->setHtml(QStringLiteral("<table border=1><tr><td>H1</td><td>H2</td></tr></table>"));
        // The clipboard takes over ownership of the object, so it must not be deleted here.
        QGuiApplication::clipboard()->setMimeData(m);
    }
    c.setSelStart(5); // behind "X1" in the first cell
    // The fixed position above counts the cell's boundary character. Should that arithmetic ever
    // stop holding, this check fails and the test doesn't silently paste outside the table.
    QVERIFY(c.textCursor().currentTable());
    if (format == QStringLiteral("file"))
        QVERIFY(c.RTFImport(dir.filePath(QStringLiteral("table.rtf"))));
    else
        c.paste();
    // Looks at each frame under the root; a frame within one of them would be a nested table.
    for (QTextFrame *f : c.document()->rootFrame()->childFrames())
        QVERIFY(f->childFrames().isEmpty());
    if (format == QStringLiteral("text/html"))
        QVERIFY(c.Text().contains(QStringLiteral("H1")) && c.Text().contains(QStringLiteral("H2")));
    else
        QCOMPARE(c.Text().count(QStringLiteral("X1")), 2);
    if (!rtfAvailable())
        return;
    bool ok = false;
    // A nested table might look right on screen and still get lost in the file. Loading the saved
    // bytes into a second control and comparing the texts rules that out.
    const QByteArray rtf = c.saveBytes(5, &ok);
    QVERIFY(ok);
    TextControl back;
    QVERIFY(back.loadBytes(rtf, 5));
    QCOMPARE(back.Text(), c.Text());
}

void TestTextControl::findAndReplace()
{
    TextControl c;
    c.setText(QStringLiteral("Teh cat and teh dog. Tehran."));
    // The second argument asks for matching case, so "Teh" at 0 is passed over and the word at 12
    // is found.
    QVERIFY(c.findText(QStringLiteral("teh"), true, false));
    QCOMPARE(c.SelStart(), 12);
    QVERIFY(c.findText(QStringLiteral("teh"), true, false)); // wraps to the same one
    QCOMPARE(c.SelStart(), 12);
    // Here case is ignored but whole words are required, so "Teh" and "teh" are replaced and
    // "Tehran" is left alone. The replacement goes in as given, without copying the capital.
    QCOMPARE(c.replaceAll(QStringLiteral("teh"), QStringLiteral("the"), false, true), 2);
    QCOMPARE(c.Text(), QStringLiteral("the cat and the dog. Tehran."));
    // Both replacements form one undo step.
    c.Undo();
    QCOMPARE(c.Text(), QStringLiteral("Teh cat and teh dog. Tehran."));
    QVERIFY(!c.findText(QStringLiteral("zebra"), false, false));
    // An empty replacement deletes.
    QCOMPARE(c.replaceAll(QStringLiteral("teh "), QString(), false, false), 2);
    QCOMPARE(c.Text(), QStringLiteral("cat and dog. Tehran."));
}

void TestTextControl::replacementsKeepTheReplacedFormat_data()
{
    QTest::addColumn<int>("how");
    // The number is the case used by the switch below.
    QTest::newRow("SelText") << 0;
    QTest::newRow("replaceNext") << 1;
    QTest::newRow("replaceAll") << 2;
    QTest::newRow("typing") << 3;
}

void TestTextControl::replacementsKeepTheReplacedFormat()
{
    // A corrected word keeps the word's own format, not that of the space before it.
    QFETCH(int, how);
    TextControl c;
    c.setText(QStringLiteral("plain Wrod plain"));
    c.setSelStart(6);
    c.setSelLength(4);
    c.setFontBold(true);
    // States the selection once more after the format change, because replacing, typing and
    // SelText all act on the selected word.
    c.setSelLength(4);
    switch (how) {
    case 0: c.setSelText(QStringLiteral("Word")); break;
    case 1: c.replaceNext(QStringLiteral("Wrod"), QStringLiteral("Word"), true, false); break;
    case 2: QCOMPARE(c.replaceAll(QStringLiteral("Wrod"), QStringLiteral("Word"), true, false), 1); break;
    // The first letter replaces the selection and the others follow it, so the format has to carry
    // on from the replaced word through all four.
    case 3: c.show(); c.setFocus(); QTest::keyClicks(&c, QStringLiteral("Word")); break;
    }
    QCOMPARE(c.Text(), QStringLiteral("plain Word plain"));
    c.setSelStart(6);
    c.setSelLength(4);
    QVERIFY(c.FontBold());
    c.setSelStart(0);
    c.setSelLength(5);
    // The word before must remain plain, which shows that the bold did not spread backwards.
    QCOMPARE(c.fontFlagState(TextControl::Bold), 0);
}

void TestTextControl::paragraphMembers()
{
    TextControl c;
    c.setText(QStringLiteral("one\r\ntwo\r\nthree"));
    c.setSelStart(0);
    // Five characters reach from "one" across the break to the "t" of "two". A paragraph touched
    // only in part is still formatted as a whole.
    c.setSelLength(5); // one and two
    c.setAlignment(2);
    c.setIndentL(720);
    c.setIndentFL(-360);
    c.setSpaceAfter(120);
    // The stops are given out of order, and 360 lies left of the 720 indent. What must remain is
    // 1080 and then 1440.
    c.setTabs({{1440, QTextOption::LeftTab}, {1080, QTextOption::RightTab}, {360, QTextOption::LeftTab}});
    QCOMPARE(c.Alignment(), 2);
    QCOMPARE(c.IndentL(), 720);
    QCOMPARE(c.IndentFL(), -360);
    QCOMPARE(c.SpaceAfter(), 120);
    QCOMPARE(c.Tabs().size(), 2);
    QCOMPARE(c.Tabs().first().position, 1080); // kept in order; none left of the indent

    c.setSelStart(0);
    c.setSelLength(-1);
    QCOMPARE(c.Alignment(), -1);
    QCOMPARE(c.IndentL(), -1);
    // A first-line indent may be negative, as the -360 above shows, so -1 can't mean "mixed" here
    // and INT_MIN is used instead.
    QCOMPARE(c.IndentFL(), INT_MIN);
    c.setFrameStyle(FrameLeft | FrameTop | FrameSingle);
    c.setFrameLineWidth(40);
    QCOMPARE(c.FrameStyle() & FrameParts, FrameLeft | FrameTop);
    QCOMPARE(c.FrameLineWidth(), 40);
    c.setSelStart(0);
    c.setSelLength(0);
    // The low byte switches sides on and the high byte switches them off. Left and top become
    // right and top, and this affects just the paragraph with the caret.
    c.setFrameStyle((FrameLeft << 8) | FrameRight);
    QCOMPARE(c.FrameStyle() & FrameParts, FrameRight | FrameTop);
    c.setSelStart(0);
    c.setSelLength(-1);
    // Over several paragraphs the sides read are those they have in common. The first has right
    // and top and the others left and top, so top remains.
    QCOMPARE(c.FrameStyle() & FrameParts, FrameTop);
    c.setSelStart(0);
    c.setFrameDistance(100);
    c.setSelLength(-1);
    // Only the first paragraph was given this distance, so the whole text reads as mixed.
    QCOMPARE(c.FrameDistance(), -1);
    c.grab(); // frames are painted without trouble
}

void TestTextControl::tabStopsStayWhereTheTextLands()
{
    // A tab stop is where the text lands, counted from the text area's edge, and stays there
    // when the indent moves.
    TextControl c;
    c.setText(QStringLiteral("a\tb"));
    c.setIndentL(720);
    c.setTabs({{2160, QTextOption::LeftTab}});
    // Position 2 is just before the "b", the point where the tab has put the text.
    auto xOfB = [&] {
        const QTextBlock b = c.document()->begin();
        return tw(b.layout()->lineAt(0).cursorToX(2));
    };
    QCOMPARE(xOfB(), 2160);
    c.setIndentL(1440);
    // A larger indent must not carry the stop along. Were it stored relative to the indent, it
    // would move from 2160 to 2880 here.
    QCOMPARE(c.Tabs().value(0).position, 2160);
    QCOMPARE(xOfB(), 2160);
    c.setIndentL(2880); // past the stop: it goes
    QVERIFY(c.Tabs().isEmpty());
}

void TestTextControl::frameStyleWords_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("result");
    QTest::newRow("left on") << 0 << 0x01 << 0x01;
    // The word 0x0201 switches 0x01 on through its low byte and 0x02 off through its high byte.
    QTest::newRow("left on right off") << 0x02 << (0x0200 | 0x01) << 0x01;
    QTest::newRow("nothing clicked") << 0x0F << 0 << 0x0F;
    // 0x20 and 0x40 exclude each other, so setting one has to clear the other without the caller
    // asking for it.
    QTest::newRow("double replaces single") << (0x01 | 0x20) << 0x40 << (0x01 | 0x40);
    QTest::newRow("single replaces double") << (0x01 | 0x40) << 0x20 << (0x01 | 0x20);
    QTest::newRow("connected") << 0x04 << 0x80 << 0x84;
    // Shifted down, 0x1F00 clears the bits 0x1F. From 0x9F that leaves 0x80, which isn't one of
    // the parts.
    QTest::newRow("all parts off") << 0x9F << 0x1F00 << 0x80;
}

void TestTextControl::frameStyleWords()
{
    QFETCH(int, current);
    QFETCH(int, word);
    QFETCH(int, result);
    QCOMPARE(applyFrameStyleWord(current, word), result);
}

void TestTextControl::barsFollowTheActiveControl()
{
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    ParagraphBar bar;
    StatusBar status;
    auto *a = new TextControl;
    auto *b = new TextControl;
    // The layout makes both controls children of the window, which owns them. The bars are locals
    // declared after the window, so at the end they are destroyed before it and the remaining
    // control.
    lay->addWidget(a);
    lay->addWidget(b);
    a->setButtonBar(&bar);
    a->setStatusBar(&status);
    b->setButtonBar(&bar);
    b->setStatusBar(&status);
    QCOMPARE(bar.textControl(), b); // joined last
    a->setText(QStringLiteral("bold here"));
    a->setSelStart(0);
    a->setSelLength(4);
    a->setFontBold(true);
    // Hands the shared bars over to the first control. From then on they show its state, and a
    // click on a button must change that control and no other.
    a->activateBars();
    QCOMPARE(bar.textControl(), a);
    QVERIFY(bar.button(QStringLiteral("Bold"))->isChecked());
    bar.button(QStringLiteral("Center"))->click();
    QCOMPARE(a->Alignment(), 2);
    QCOMPARE(b->Alignment(), 0);
    a->setZoomFactor(75);
    QCOMPARE(status.texts().at(0), QStringLiteral("Page 1 of 1"));
    QCOMPARE(status.texts().at(3), QStringLiteral("INS"));
    QCOMPARE(status.texts().at(4), QStringLiteral("75%"));
    a->setSelStart(7);
    // The column is counted from 1, so caret position 7 shows as 8.
    QCOMPARE(status.texts().at(2), QStringLiteral("Col 8"));
    a->setInsertionMode(false);
    QCOMPARE(status.texts().at(3), QStringLiteral("OVR"));
    delete a; // the shared bars outlive their controls
    // With their control gone the bars must have dropped their pointer to it, or these refreshes
    // would read freed memory.
    status.refresh();
    bar.refresh();
    b->activateBars();
    QCOMPARE(status.textControl(), b);
}

void TestTextControl::rulerDragChangesIndent()
{
    QWidget w;
    auto *lay = new QVBoxLayout(&w);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *ruler = new Ruler;
    auto *c = new TextControl;
    lay->addWidget(ruler);
    lay->addWidget(c);
    c->setRuler(ruler);
    // A fixed locale keeps the outcome independent of the machine the test runs on.
    c->setLanguageLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    w.resize(1000, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    c->setText(QStringLiteral("A paragraph to indent."));
    const double x0 = ruler->markerX(Ruler::BothIndents);
    // 1440 twips are 96 layout units; multiplied by the view's scale they give one inch in screen
    // pixels.
    const double inch = 1440 * c->viewScale() / 15;
    // Three pixels above the lower edge is where the marker for both indents can be grabbed. The
    // drag needs all three events, with the button held in between.
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(int(x0), ruler->height() - 3));
    QTest::mouseMove(ruler, QPoint(int(x0 + inch), ruler->height() - 3));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(int(x0 + inch), ruler->height() - 3));
    // The pixel positions were cut to whole numbers, so an exact 1440 comes out because the ruler
    // snaps the value.
    QCOMPARE(c->IndentL(), 1440);
    // A click on the scale sets a tab stop, snapped to a sixteenth of an inch.
    const double tx = ruler->markerX(Ruler::BothIndents) + inch;
    // The marker now stands at 1440, so one inch further is 2880. Its position has to be read anew
    // after the drag.
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(int(tx), 14));
    QCOMPARE(c->Tabs().size(), 1);
    QCOMPARE(c->Tabs().first().position, 2880);
}

void TestTextControl::accessibility()
{
    TextControl c;
    c.show();
    c.setText(QStringLiteral("Dear Madam"));
    // Qt keeps and frees the interface itself, so it must not be deleted here.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&c);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 10);
    // The end offset is exclusive, so 5 to 10 covers the five letters of the second word.
    QCOMPARE(text->text(5, 10), QStringLiteral("Madam"));
    // The first argument is the index of the selection, followed by its start and end. The change
    // must reach the control itself, as must the caret move and the replacement below.
    text->setSelection(0, 0, 4);
    QCOMPARE(c.SelText(), QStringLiteral("Dear"));
    int s = -1, e = -1;
    text->selection(0, &s, &e);
    QCOMPARE(s, 0);
    QCOMPARE(e, 4);
    text->setCursorPosition(5);
    QCOMPARE(text->cursorPosition(), 5);
    QAccessibleEditableTextInterface *edit = iface->editableTextInterface();
    QVERIFY(edit);
    edit->replaceText(5, 10, QStringLiteral("Sir"));
    QCOMPARE(c.Text(), QStringLiteral("Dear Sir"));
    QVERIFY(!text->characterRect(1).isEmpty());
}

void TestTextControl::pageViewLooksLikePaper()
{
    TextControl c;
    c.resize(1000, 760);
    c.setText(QStringLiteral("Korvel Fairmarch Ltd\r\n12 High Street\r\n\r\nDear Mrs Smith,\r\n\r\n")
              + linesFor(12) + QStringLiteral("\r\n\r\nYours sincerely"));
    c.setSelStart(0);
    c.setSelLength(20);
    c.setFontBold(true);
    c.setFontSize(16);
    // Removes the selection, whose highlight would otherwise be in the picture and disturb the
    // pixel checks.
    c.setSelStart(0);
    c.setSelLength(0);
    // When this variable names a folder, the rendered views are also saved there for looking at.
    // Without it no files are written.
    const QByteArray shots = qgetenv("QUORIX_RICHTEXT_SHOTS");
    for (int zoom : {100, 150}) {
        c.setZoomFactor(zoom);
        const QImage img = c.grab().toImage();
        if (!shots.isEmpty())
            img.save(QString::fromLocal8Bit(shots) + QStringLiteral("/pageview-%1.png").arg(zoom));
        // The desk around the sheet is grey, the sheet white, and there is text on it.
        const QRect vp = c.viewport()->geometry();
        // The grabbed picture covers the whole widget, so the viewport's offset has to be added to
        // reach a point in the drawing area.
        QCOMPARE(img.pixelColor(vp.left() + 3, vp.top() + 3), QColor(0x80, 0x80, 0x80));
        const double s = c.viewScale();
        // Forty layout units left of the text edge lies within the page margin, so it must be
        // blank paper at either zoom.
        const QPoint inMargin(int(c.textOriginX() - 40 * s) + vp.left(), vp.top() + int(40 * s));
        QCOMPARE(img.pixelColor(inMargin), QColor(Qt::white));
        // Samples every second pixel in both directions. The threshold leaves out the grey desk,
        // and more than 200 hits can come only from something drawn in dark, such as the text.
        int dark = 0;
        for (int y = vp.top(); y < vp.bottom(); y += 2)
            for (int x = vp.left(); x < vp.right(); x += 2)
                if (qGray(img.pixel(x, y)) < 60)
                    ++dark;
        QVERIFY(dark > 200);
    }
}

// Supplies main() with the application object that widgets need. The two tests defined below it
// still run, because Qt Test finds them through the class declaration.
QTEST_MAIN(TestTextControl)
// Cell borders of a table read from RTF are drawn by the page painter, on screen and on paper:
// a boxed first cell, a second cell with a bottom line, a third with none (cells left empty so
// that only lines are dark).
void TestTextControl::rtfCellBordersDrawn()
{
    // In RTF the border words apply to the cell closed by the next \cellx, whose number is that
    // cell's right edge. The cells therefore end at 2880, 5760 and 8640 twips.
    letter::LetterDoc d;
    QVERIFY(letter::readRtf("{\\rtf1\\ansi\\trowd\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                            "\\cellx2880\\clbrdrb\\brdrs\\cellx5760\\cellx8640 \\pard\\intbl\\cell\\cell\\cell\\row}", d).ok);
    const PageGeometry g; // Letter, 1-inch margins
    // One resolution as on a screen and one as on a printer, since line widths and positions are
    // rounded differently.
    for (const int dpi : {96, 300}) {
        QImage img(8.5 * dpi, 11 * dpi, QImage::Format_RGB32);
        img.setDotsPerMeterX(std::lround(dpi / 0.0254));
        img.setDotsPerMeterY(std::lround(dpi / 0.0254));
        {
            // The painter ends with this scope, before any pixel is read.
            QPainter p(&img);
            QVERIFY(printPage(&p, &img, d.doc.get(), g, 1, 100, {}));
        }
        // Converts twips to pixels of this image: 1440 gives 96 at 96 dpi and 300 at 300 dpi.
        const auto px = [&](int twips) { return int(std::lround(twips * dpi / 1440.0)); };
        // Dark runs down a column and along a row, within the first inch below the top margin.
        const auto runs = [&](int x0, int y0, int dx, int dy, int n) {
            int count = 0;
            bool dark = false;
            for (int i = 0; i < n; ++i) {
                const bool now = qGray(img.pixel(x0 + i * dx, y0 + i * dy)) < 160;
                // Counts changes from light to dark, so a line counts once however many pixels
                // thick it is.
                count += now && !dark;
                dark = now;
            }
            return count;
        };
        // Starts 100 twips above the top margin, so a border lying right on the margin is entered
        // from white and counted.
        const int top = px(1440) - px(100), h = px(1440);
        // The columns scanned are the middles of the three cells, at 1440, 4320 and 7200 twips
        // from the text edge, clear of the side borders. They should meet two lines, one and none.
        QVERIFY2(runs(px(1440 + 1440), top, 0, 1, h) == 2, qPrintable(QString::number(dpi)));
        QVERIFY2(runs(px(1440 + 4320), top, 0, 1, h) == 1, qPrintable(QString::number(dpi)));
        QVERIFY2(runs(px(1440 + 7200), top, 0, 1, h) == 0, qPrintable(QString::number(dpi)));
        auto *table = qobject_cast<QTextTable *>(d.doc->rootFrame()->childFrames().value(0));
        QVERIFY(table);
        const QTextBlock cell = table->cellAt(0, 0).firstCursorPosition().block();
        // The block's rectangle is in units of 1/96 inch from the top of the text, so it is scaled
        // to the image and moved down by the margin. Its centre lies between the top and bottom
        // borders.
        const int rowMid = px(1440) + int(d.doc->documentLayout()->blockBoundingRect(cell).center().y() * dpi / 96);
        // Runs from 200 twips left of the table to beyond its right edge at 8640. The two lines
        // met are the sides of the first cell; the others have no vertical borders.
        QVERIFY2(runs(px(1440) - px(200), rowMid, 1, 0, px(9000)) == 2, qPrintable(QString::number(dpi)));
    }
}

// The tab lines of an indented paragraph stand where its tab stops are, on the ruler's scale.
void TestTextControl::tabLinesAtTheTabStops()
{
    // The \tx words set ordinary stops at 2160 and 4320, and the \tb words ask for a vertical line
    // at the same places.
    letter::LetterDoc d;
    QVERIFY(letter::readRtf("{\\rtf1\\ansi\\pard\\li720\\tx2160\\tx4320\\tb2160\\tb4320 x\\par}", d).ok);
    // A Letter page at 96 dpi, so one pixel is 15 twips.
    QImage img(816, 1056, QImage::Format_RGB32);
    {
        QPainter p(&img);
        QVERIFY(printPage(&p, &img, d.doc.get(), PageGeometry(), 1, 100, {}));
    }
    // Dark pixels down the column x (sheet pixels of 1/96 inch) over the paragraph's line.
    const auto darkIn = [&](int x) {
        int n = 0;
        // The first line starts at the one-inch margin, which is row 96. The 24 rows looked at
        // cover its height.
        for (int y = 96; y < 120; ++y)
            n += qGray(img.pixel(x, y)) < 160;
        return n;
    };
    for (const int stop : {2160, 4320}) {
        // Stops are measured from the text edge, so the page margin is added: (1440 + 2160) / 15 =
        // 240 and (1440 + 4320) / 15 = 384.
        const int x = (1440 + stop) / 15;
        QVERIFY2(darkIn(x) > 10, qPrintable(QString::number(stop)));
        // 48 pixels are the 720 twips of the indent.
        QCOMPARE(darkIn(x - 48), 0); // not one indent further left
    }
}

#include "tst_textcontrol.moc"
