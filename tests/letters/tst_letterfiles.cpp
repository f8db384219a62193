// Letters in rich text and in the program's container: a master opened from the masters
// browser, Save As read back by LibreOffice, the container's page record, damaged files.

#include "LetterSupport.h"
#include "support/Soffice.h"

#include "letters/LetterLogic.h"
#include "workspace/frmOutline.h"
#include "workspace/modOutline.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

// Puts letters through real files on disk and checks the text, page geometry and Modified flag
// that the letter window ends up with. Each test builds its own LettersFixture, which supplies the
// folder, the queued dialog answers and the recorded message boxes. The usual path is to write or
// save a file, open it with FileOpenProc, take the new window from fx.last() and read its text
// control. The container tests build their input bytes with txm(). Paths, Docs, NewLetterViewMode
// and the default locale are shared program state, so they must be set before the call that reads
// them.
class TestLetterFiles : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestMode = false; }
    void masterFromBrowser();
    void rtfSaveAsReadByLibreOffice();
    void containerKeepsThePage();
    void containerVersion20();
    void notWhatTheNameSays();
};

void TestLetterFiles::masterFromBrowser()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    // The sample disc's masters, as the program ships them.
    Paths[1] = SampleDisc();
    Paths[2] = SampleDisc() + "/Masters/Letters/";
    frmMDI *ws = Workspace();
    int management = 0;
    for (int i = 1; i < ws->MasterLettersCategory.size(); ++i)
        if (ws->MasterLettersCategory[i] && ws->MasterLettersCategory[i]->text() == "Management")
            management = i;
    // The loop starts at 1, so a management of 0 can only mean that no category has this text.
    QVERIFY(management > 0);
    ws->MasterLettersCategory[management]->trigger();
    auto *b = qobject_cast<frmOutline *>(MastersBrowser());
    QVERIFY(b);
    const auto rows = b->Outline1->findItems("Meeting Notice - Example 1", Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(rows.size(), 1);
    // Emitting the signal picks the row without needing its branch to be expanded or scrolled into
    // view.
    emit b->Outline1->itemClicked(rows.first(), 0);
    b->cmdOpen->click();
    b->close();
    frmLetters *w = fx.last();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Meeting Notice-1.rtf"));
    const QString text = w->TXTextControl1->Text();
    QVERIFY2(!text.contains("/~") && !text.contains("~/") && !text.contains("End of master"), qPrintable(text));
    QVERIFY(text.contains("Dear [Name]:"));
    QVERIFY(text.trimmed().endsWith("[Your Title]"));
    // Removing the markers edits the text, yet a freshly opened master must not count as changed.
    QVERIFY(!Docs[w->slot()].Modified);
    QVERIFY(fx.sb.boxes.isEmpty());
}

void TestLetterFiles::rtfSaveAsReadByLibreOffice()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    frmLetters *w = fx.last();
    TypeInto(w, "Dear Sir,");
    QTest::keyClick(w->TXTextControl1, Qt::Key_Return);
    TypeInto(w, "Teh quikc fox ");
    w->TXTextControl1->setSelStart(0);
    w->TXTextControl1->setSelLength(4);
    w->TXTextControl1->setFontBold(true);
    // Stands in for the spelling prompt and accepts the first suggestion; value(0) yields an empty
    // string when there is none.
    SetSpellPromptForTesting([](const spell::PromptInfo &i) {
        return spell::Decision{spell::Decision::Change, i.suggestions.value(0)};
    });
    LtrSpellCheck(w);
    w->mnuInsert_StandardHeader->trigger();
    // Taken after the spelling changes and the inserted header, so both later comparisons cover
    // them.
    const QString expected = w->TXTextControl1->Text();
    fx.answerDialogs({fx.user + "/Offer.rtf"});
    FileSaveAsProc(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Offer.rtf"));
    const QByteArray rtf = LettersFixture::read(fx.user + "/Offer.rtf");
    QVERIFY(rtf.startsWith("{\\rtf1"));
    // 12240 twips is the 8.5 inch width of US Letter and 11906 is A4, so the check holds whichever
    // paper a new letter gets.
    QVERIFY(rtf.contains("\\paperw12240") || rtf.contains("\\paperw11906"));

    // Our program reads it back the same.
    w->close();
    FileOpenProc(fx.user + "/Offer.rtf");
    QCOMPARE(fx.last()->TXTextControl1->Text(), expected);

    if (!soffice::available())
        QSKIP("LibreOffice is not installed");
    const soffice::Result lo = soffice::convert({fx.user + "/Offer.rtf"}, "txt:Text (encoded):UTF8", fx.user + "/lo");
    QVERIFY2(lo.ok, qPrintable(lo.message));
    QString text = QString::fromUtf8(LettersFixture::read(fx.user + "/lo/Offer.txt"));
    text.remove(QChar(0xFEFF)).replace("\r\n", "\n");
    QStringList got = text.split('\n');
    QStringList want = expected.split('\n');
    // Trailing empty lines are dropped on both sides, so a different number of final line breaks
    // does not fail the comparison.
    while (!got.isEmpty() && got.last().isEmpty())
        got.removeLast();
    while (!want.isEmpty() && want.last().isEmpty())
        want.removeLast();
    QCOMPARE(got, want);
    // Needed besides the comparison, which would also pass if the misspellings had stayed in both
    // texts.
    QVERIFY(want.contains("The quick fox "));
}

// Builds a container: a little-endian 32-bit version, for version 23 the page values and two zero
// bytes, then the body. Six page values make a header of 4 + 24 + 2 = 30 bytes; with another
// version `page` is ignored and the body starts at byte 4.
static QByteArray txm(int version, const QList<qint32> &page, const QByteArray &body)
{
    QByteArray b;
    auto put32 = [&](qint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    put32(version);
    if (version == 23) {
        for (qint32 v : page)
            put32(v);
        b.append(2, '\0');
    }
    return b + body;
}

void TestLetterFiles::containerKeepsThePage()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    // Margins L T R B, then height before width: an asymmetric page that must not come back swapped.
    const QString path = fx.user + "/Page.TXM";
    LettersFixture::write(path, txm(23, {1000, 1100, 1200, 1300, 20160, 12240}, "{\\rtf1\\ansi Hello container\\par}"));
    FileOpenProc(path);
    frmLetters *w = fx.last();
    QVERIFY2(w, qPrintable(fx.prompts().join("|")));
    richtext::TextControl *tx = w->TXTextControl1;
    QCOMPARE(tx->PageWidth(), 12240);
    QCOMPARE(tx->PageHeight(), 20160);
    QCOMPARE((QList<int>{tx->PageMarginL(), tx->PageMarginT(), tx->PageMarginR(), tx->PageMarginB()}), (QList<int>{1000, 1100, 1200, 1300}));
    QVERIFY(tx->Text().startsWith("Hello container"));
    TypeInto(w, "Changed ");
    FileSaveProc(w);
    const QByteArray saved = LettersFixture::read(path);
    QCOMPARE(qFromLittleEndian<qint32>(saved.constData()), 23);
    // The height follows the version and four margins, 4 + 4 * 4 = 20, and the width comes 4 bytes
    // later.
    QCOMPARE(qFromLittleEndian<qint32>(saved.constData() + 20), 20160);
    QCOMPARE(qFromLittleEndian<qint32>(saved.constData() + 24), 12240);
    QCOMPARE(qFromLittleEndian<qint16>(saved.constData() + 28), qint16(0));
    QVERIFY(saved.mid(30).startsWith("{\\rtf1"));
    w->close();
    // With no window left, fx.last() below can only return the reopened letter.
    QVERIFY(fx.letters().isEmpty());
    FileOpenProc(path);
    tx = fx.last()->TXTextControl1;
    QCOMPARE(tx->PageWidth(), 12240);
    QCOMPARE(tx->PageHeight(), 20160);
    QCOMPARE(tx->PageMarginB(), 1300);
    QVERIFY(tx->Text().startsWith("Changed Hello container"));
}

// A version 20 container has no page record. Under a US locale the page must still be A4 with 1440
// twip margins, and the view mode must be 1 although NewLetterViewMode is 0.
void TestLetterFiles::containerVersion20()
{
    const QLocale saved;
    QLocale::setDefault(QLocale("en_US"));
    LettersFixture fx;
    QVERIFY(fx.ok);
    NewLetterViewMode = 0;
    const QString path = fx.user + "/old.txm";
    LettersFixture::write(path, txm(20, {}, "{\\rtf1\\ansi Old letter\\par}"));
    FileOpenProc(path);
    // Restored before the first check after opening, because a failed check returns from the
    // function at once.
    QLocale::setDefault(saved);
    frmLetters *w = fx.last();
    QVERIFY2(w, qPrintable(fx.prompts().join("|")));
    richtext::TextControl *tx = w->TXTextControl1;
    QCOMPARE(tx->PageWidth(), 11906);
    QCOMPARE(tx->PageHeight(), 16837);
    QCOMPARE((QList<int>{tx->PageMarginL(), tx->PageMarginT(), tx->PageMarginR(), tx->PageMarginB()}), (QList<int>{1440, 1440, 1440, 1440}));
    QCOMPARE(tx->ViewMode(), 1);
}

void TestLetterFiles::notWhatTheNameSays()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::green);
    QVERIFY(img.save(fx.user + "/picture.rtf", "PNG"));
    LettersFixture::write(fx.user + "/cut.rtf", "{\\rtf1\\ansi {\\b unclosed");
    FileOpenProc(fx.user + "/picture.rtf");
    QCOMPARE(fx.letters().size(), 0);
    QCOMPARE(fx.sb.boxes.size(), 1);
    QVERIFY(!fx.sb.boxes[0].prompt.isEmpty());
    // A refused file must not leave a document slot occupied.
    QCOMPARE(CountOpenDocuments(), 0);
    // A file cut short opens as far as it goes or is refused, never half-loaded and changed.
    fx.sb.boxes.clear();
    FileOpenProc(fx.user + "/cut.rtf");
    if (frmLetters *w = fx.last())
        QVERIFY(!Docs[w->slot()].Modified);
    else
        QCOMPARE(fx.sb.boxes.size(), 1);
}

QTEST_MAIN(TestLetterFiles)
#include "tst_letterfiles.moc"
