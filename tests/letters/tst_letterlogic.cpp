// The letter rules that run without a window: format by name, the source drive, the master
// cut, the letterhead and the folder tracking.

#include "letters/LetterLogic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtTest>

// Exercises the letter rules directly on strings, folders and QTextDocument objects, without
// opening a letter window. The table-driven tests pair a _data function with the function that
// fetches its rows. The cutting and letterhead tests build a document, apply one call and then
// probe text, formats, tables and pictures by character position. Paths, LettersDir and the
// current folder belong to the whole process, so the tests that change them save them first and
// put them back at the end.
class TestLetterLogic : public QObject
{
    Q_OBJECT
private slots:
    void formatByName_data();
    void formatByName();
    void quotes_data();
    void quotes();
    void sourceDrive();
    void cut_data();
    void cut();
    void cutKeepsFormatsTablesAndPictures();
    void cutFindsMarkersFarIn();
    void letterheadLinesAndGap();
    void letterheadKeepsTheLetter();
    void trackPath();
    void prompts();
};

// The ending of the name decides, in either case and even without a dot: txm gives 3, rtf 5, htm
// or html 4, and the other names here give 1. "tm" is shorter than the shortest ending and must
// fall through to 1.
void TestLetterLogic::formatByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("container any case") << "LETTER.Txm" << 3;
    QTest::newRow("rtf") << "Offer.rtf" << 5;
    QTest::newRow("rtf without dot") << "myrtf" << 5;
    QTest::newRow("htm") << "PAGE.HTM" << 4;
    QTest::newRow("html") << "page.html" << 4;
    QTest::newRow("xhtml") << "page.xhtml" << 4;
    QTest::newRow("html without dot") << "somehtml" << 4;
    QTest::newRow("txt") << "notes.txt" << 1;
    QTest::newRow("no extension") << "README" << 1;
    QTest::newRow("doc") << "letter.doc" << 1;
    QTest::newRow("short") << "tm" << 1;
}

void TestLetterLogic::formatByName()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QCOMPARE(LetterFormatCode(name), code);
}

// Quotes come off only as a pair around the path. A lone quote is both first and last character of
// its string and must stay, while two quotes leave an empty path.
void TestLetterLogic::quotes_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("both") << "\"/a b/x.rtf\"" << "/a b/x.rtf";
    QTest::newRow("leading only") << "\"/a/x.rtf" << "\"/a/x.rtf";
    QTest::newRow("lone quote") << "\"" << "\"";
    QTest::newRow("two quotes") << "\"\"" << "";
    QTest::newRow("none") << "/a/x.rtf" << "/a/x.rtf";
}

void TestLetterLogic::quotes()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(StripPathQuotes(in), out);
}

void TestLetterLogic::sourceDrive()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir().mkpath(root + "/cd/Masters");
    QDir().mkpath(root + "/cd-backup");
    QDir().mkpath(root + "/user");
    // Gives the disc folder a second name below the user folder, so a plain comparison of path
    // text would miss it.
    QVERIFY(QFile::link(root + "/cd", root + "/user/disc"));
    const auto saved = Paths;
    Paths[1] = root + "/cd";
    QVERIFY(OnSourceDrive(root + "/cd/Masters/a.rtf"));
    QVERIFY(OnSourceDrive(root + "/cd/new.rtf"));                 // not yet written
    QVERIFY(OnSourceDrive(root + "/user/../cd/new.rtf"));         // through ".."
    QVERIFY(OnSourceDrive(root + "/user/disc/Masters/x.rtf"));    // through a link
    QVERIFY(!OnSourceDrive(root + "/cd-backup/a.rtf"));           // a name that merely begins alike
    QVERIFY(!OnSourceDrive(root + "/user/a.rtf"));
    // A trailing slash on the source path must not change the answer.
    Paths[1] = root + "/cd/";
    QVERIFY(OnSourceDrive(root + "/cd/Masters/a.rtf"));
    // An empty path is a prefix of every path, so it needs its own rule: nothing counts as being
    // on the source drive.
    Paths[1].clear();                                             // no source drive at all
    QVERIFY(!OnSourceDrive(root + "/cd/Masters/a.rtf"));
    QVERIFY(!OnSourceDrive(root + "/user/a.rtf"));
    Paths = saved;
}

// The kept text starts one character after "/~" and ends just before "~/". In the "master" row the
// dropped character is the line break after the marker, so the body begins cleanly with "Body
// line".
void TestLetterLogic::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cuts");
    QTest::addColumn<QString>("result");
    QTest::newRow("master") << "Head\n/~\nBody line\n~/\nTail" << true << "Body line\n";
    QTest::newRow("inline") << "x/~ab~/y" << true << "b";   // the first character after /~ goes
    QTest::newRow("empty body") << "/~x~/" << true << "";
    // No character lies between the markers to be dropped, so nothing is cut, whereas "/~x~/" is
    // cut to an empty text.
    QTest::newRow("adjacent") << "/~~/" << false << "/~~/";
    QTest::newRow("end only") << "abc ~/ def" << false << "abc ~/ def";
    // The first "~/" stands before "/~", and the later one does not rescue the cut.
    QTest::newRow("end before start") << "a ~/ b /~\nc ~/" << false << "a ~/ b /~\nc ~/";
    QTest::newRow("start only") << "/~\nBody" << false << "/~\nBody";
    // One tilde cannot serve both markers.
    QTest::newRow("overlapping") << "/~/" << false << "/~/";
}

// Where the row expects false, the result equals the input: a refused cut must leave the document
// as it was.
void TestLetterLogic::cut()
{
    QFETCH(QString, text);
    QFETCH(bool, cuts);
    QFETCH(QString, result);
    QTextDocument doc;
    doc.setPlainText(text);
    QCOMPARE(CutMasterBody(&doc), cuts);
    QCOMPARE(doc.toPlainText(), result);
}

void TestLetterLogic::cutKeepsFormatsTablesAndPictures()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);            // the marker's paragraph is centred
    c.insertText("/~");
    QTextBlockFormat indented;
    indented.setLeftMargin(40);
    c.insertBlock(indented);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText("Dear", bold);
    c.insertText(" Sir,", QTextCharFormat());
    c.insertBlock(QTextBlockFormat());
    QTextTable *t = c.insertTable(2, 2);
    t->cellAt(0, 0).firstCursorPosition().insertText("A1");
    t->cellAt(1, 1).firstCursorPosition().insertText("B2");
    // insertTable leaves the cursor in the first cell, so it has to move out before the picture
    // and end marker are added.
    c.movePosition(QTextCursor::End);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    doc.addResource(QTextDocument::ImageResource, QUrl("pic"), img);
    QTextImageFormat imf;
    imf.setName("pic");
    c.insertText("See ");
    c.insertImage(imf);
    c.insertText(" end");
    c.insertBlock();
    c.insertText("~/\nTail");

    QVERIFY(CutMasterBody(&doc));
    const QString text = doc.toPlainText();
    QVERIFY2(text.startsWith("Dear Sir,"), qPrintable(text));
    QVERIFY(!text.contains("/~") && !text.contains("~/") && !text.contains("Tail"));
    QVERIFY(text.contains(QChar(QChar::ObjectReplacementCharacter)));
    QTextBlock first = doc.firstBlock();
    // The first remaining paragraph must have the body's indent and not the centring of the
    // marker's paragraph that was joined away.
    QCOMPARE(first.blockFormat().leftMargin(), 40.0);
    QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft & Qt::AlignHorizontal_Mask);
    QTextCursor probe(&doc);
    // charFormat() describes the character before the cursor: position 1 reads the "D" of the bold
    // "Dear", position 6 the "S" of the plain " Sir,".
    probe.setPosition(1);
    QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Bold));
    probe.setPosition(6);
    QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Normal));
    int tables = 0;
    for (QTextFrame *f : doc.rootFrame()->childFrames())
        if (auto *tt = qobject_cast<QTextTable *>(f)) {
            ++tables;
            QCOMPARE(tt->rows(), 2);
            QCOMPARE(tt->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("B2"));
        }
    QCOMPARE(tables, 1);
}

void TestLetterLogic::cutFindsMarkersFarIn()
{
    QTextDocument doc;
    // Puts the start marker at position 40001, which a signed 16-bit position (at most 32767)
    // could not hold.
    doc.setPlainText(QString(40000, 'x') + "\n/~\nBody\n~/\n");
    QVERIFY(CutMasterBody(&doc));
    QCOMPARE(doc.toPlainText(), QStringLiteral("Body\n"));
}

static std::array<CompanyLine, 5> company()
{
    std::array<CompanyLine, 5> l;
    l[1] = {"Acme Widgets", "Times New Roman", 24, true, false, false, false, 0};
    l[2] = {"12 High Street", "Arial", 8, true, false, false, false, 255};
    l[3] = {"Springfield", "Courier New", 10, false, true, true, true, 0xFF0000};
    l[4] = {"", "Arial", 10, false, false, false, false, 0};
    return l;
}

void TestLetterLogic::letterheadLinesAndGap()
{
    QTextDocument doc;
    doc.setPlainText("Dear Sir,");
    InsertLetterheadText(&doc, company());
    const QStringList lines = doc.toPlainText().split('\n');
    // Four company lines, the empty fourth included, five gap lines and the letter's one line make
    // 10.
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.mid(0, 4), (QStringList{"Acme Widgets", "12 High Street", "Springfield", ""}));
    QCOMPARE(lines.mid(4, 5), QStringList(5, QString()));
    QCOMPARE(lines[9], QStringLiteral("Dear Sir,"));

    QTextCursor c(&doc);
    // Returns the format of the character just before `pos`, so `pos` must be at least one past
    // the start of the line being probed.
    auto at = [&](int pos) {
        c.setPosition(pos);
        return c.charFormat();
    };
    const QTextCharFormat l1 = at(1);
    QCOMPARE(l1.fontFamilies().toStringList().value(0), QStringLiteral("Times New Roman"));
    QCOMPARE(l1.fontWeight(), int(QFont::Bold));
    const QTextCharFormat l2 = at(14);
    QCOMPARE(l2.foreground().color(), QColor(255, 0, 0));      // COLORREF 255 is red
    QCOMPARE(l2.fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    const QTextCharFormat l3 = at(30);
    QCOMPARE(l3.foreground().color(), QColor(0, 0, 255));
    QVERIFY(l3.fontItalic() && l3.fontUnderline() && l3.fontStrikeOut());
    QVERIFY(l3.fontWeight() != QFont::Bold);
    // The size is what the text had; the lines' own sizes are not used.
    QVERIFY(!l1.hasProperty(QTextFormat::FontPointSize) || l1.fontPointSize() != 24);
    // The line breaks and the gap are in the letter's own format, not a company line's.
    QCOMPARE(doc.findBlockByNumber(4).charFormat().fontWeight() == QFont::Bold, false);
    QVERIFY(doc.findBlockByNumber(5).charFormat().foreground().color() != QColor(255, 0, 0));

    // Twice gives two letterheads.
    InsertLetterheadText(&doc, company());
    // Each letterhead adds nine lines: 10 + 9 = 19.
    QCOMPARE(doc.toPlainText().split('\n').size(), 19);
}

void TestLetterLogic::letterheadKeepsTheLetter()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.setBlockFormat(right);
    QTextCharFormat f;
    f.setFontPointSize(14);
    c.insertText("Date ", f);
    QTextCharFormat bold = f;
    bold.setFontWeight(QFont::Bold);
    c.insertText("today", bold);
    c.insertBlock(QTextBlockFormat());
    QTextTable *t = c.insertTable(1, 2);
    t->cellAt(0, 1).firstCursorPosition().insertText("cell");
    QImage img(2, 2, QImage::Format_RGB32);
    doc.addResource(QTextDocument::ImageResource, QUrl("p"), img);
    c.movePosition(QTextCursor::End);
    QTextImageFormat imf;
    imf.setName("p");
    c.insertImage(imf);
    const QString before = doc.toPlainText();
    // Cleared so that the check after the insertion can only see a change made by
    // InsertLetterheadText.
    doc.setModified(false);

    InsertLetterheadText(&doc, company());
    QVERIFY(doc.isModified());
    const QString after = doc.toPlainText();
    QVERIFY(after.endsWith(before));
    const int off = after.size() - before.size();
    // The letter moves down by 12 + 14 + 11 characters and nine line breaks, 46 in all; positions
    // in the old text are shifted by this amount.
    QCOMPARE(off, QStringLiteral("Acme Widgets\n12 High Street\nSpringfield\n\n\n\n\n\n\n").size());
    QTextCursor p(&doc);
    // "Date " takes five characters, so six past the offset reads the "t" of the bold "today".
    p.setPosition(off + 6);
    QCOMPARE(p.charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(p.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight & Qt::AlignHorizontal_Mask);
    // The letterhead takes the size of the text it was put before.
    p.setPosition(1);
    QCOMPARE(p.charFormat().fontPointSize(), 14.0);
    // The right alignment belongs to the letter's own first paragraph and must not spread to the
    // letterhead above it.
    QVERIFY(!(doc.firstBlock().blockFormat().alignment() & Qt::AlignRight));
    int tables = 0;
    for (QTextFrame *fr : doc.rootFrame()->childFrames())
        tables += qobject_cast<QTextTable *>(fr) ? 1 : 0;
    QCOMPARE(tables, 1);
    QVERIFY(after.contains(QChar(QChar::ObjectReplacementCharacter)));
    // One undo step takes it all away.
    doc.undo();
    QCOMPARE(doc.toPlainText(), before);
}

// "Start" moves into LettersDir, or into Paths[4] when that folder is gone. "Good" keeps the
// folder the user ended in as LettersDir and returns to the earlier one; "Bad" returns without
// keeping it. The current folder is process-wide, hence the checks on both values.
void TestLetterLogic::trackPath()
{
    QTemporaryDir tmp;
    const QString start = QDir::currentPath();
    QDir().mkpath(tmp.path() + "/letters");
    QDir().mkpath(tmp.path() + "/dest");
    QDir().mkpath(tmp.path() + "/work");
    // Canonical paths are compared because the temporary folder may be reached through a link,
    // while currentPath() reports the resolved folder.
    const QString letters = QFileInfo(tmp.path() + "/letters").canonicalFilePath();
    const QString dest = QFileInfo(tmp.path() + "/dest").canonicalFilePath();
    const QString work = QFileInfo(tmp.path() + "/work").canonicalFilePath();
    const auto saved = Paths;
    const QString savedDir = LettersDir;
    Paths[4] = dest;
    QDir::setCurrent(work);

    LettersDir = letters;
    LtrTrackPath("Start");
    QCOMPARE(QDir::currentPath(), letters);
    QDir::setCurrent(dest);
    LtrTrackPath("Good");
    QCOMPARE(LettersDir, dest);
    QCOMPARE(QDir::currentPath(), work);

    LettersDir = tmp.path() + "/gone";              // a letters folder that went away
    LtrTrackPath("Start");
    QCOMPARE(LettersDir, QString());
    QCOMPARE(QDir::currentPath(), dest);
    LtrTrackPath("Bad");
    QCOMPARE(QDir::currentPath(), work);
    QCOMPARE(LettersDir, QString());

    LtrTrackPath("Start");
    QDir::setCurrent("/");
    LtrTrackPath("Good");
    QCOMPARE(LettersDir, QString());                // the root leaves no folder
    LtrTrackPath("Other");
    QCOMPARE(QDir::currentPath(), work);

    Paths = saved;
    LettersDir = savedDir;
    // Leaves the temporary folder before the QTemporaryDir destructor removes it.
    QDir::setCurrent(start);
}

void TestLetterLogic::prompts()
{
    QCOMPARE(CloseLetterPrompt("Offer.rtf"), QStringLiteral("The text in [Offer.rtf] has changed.\n\rDo you want to save the changes?"));
    const auto saved = Paths;
    Paths[1] = "/media/cdrom";
    QCOMPARE(LetterText::SourceDriveRefusal(),
             QStringLiteral("Letter files (e.g. Masters) cannot be written to the CDROM drive (/MEDIA/CDROM)...\r\n"
                            "Use File / Save As to save to a different location / drive."));
    Paths = saved;
    // The folder keeps its closing slash and a colon does not separate; a bare file name has an
    // empty folder.
    QCOMPARE(FolderOfPath("/a/b:c/x.rtf"), QStringLiteral("/a/b:c/"));
    QCOMPARE(FolderOfPath("x.rtf"), QString());
}

QTEST_MAIN(TestLetterLogic)
#include "tst_letterlogic.moc"
