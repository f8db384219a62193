// The one Windows-1252 codec, and the way each of its users writes the five bytes the code
// page leaves undefined.

#include "formats/biff/Biff.h"
#include "formats/biff/Codepage.h"
#include "formats/cp1252/Cp1252.h"
#include "formats/letter/LetterDoc.h"
#include "formula/TestBook.h"

#include <QTest>

using namespace quorix;
using cp1252::Undefined;

namespace {
const QByteArray kUndefined("\x81\x8D\x8F\x90\x9D", 5);
const QString kUndefinedText = QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D");
} // namespace

class TestCp1252 : public QObject {
    Q_OBJECT
private slots:
    void decodesEveryByte();
    void encodes_data();
    void encodes();
    void eachUserKeepsItsMode();
};

void TestCp1252::decodesEveryByte()
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString s = cp1252::decode(all);
    QCOMPARE(s.size(), 256);
    for (int i = 0; i < 256; ++i) {
        const char16_t u = s.at(i).unicode();
        if (i < 0x80 || i >= 0xA0 || cp1252::isUndefinedByte(uchar(i)))
            QCOMPARE(int(u), i);
        else
            QVERIFY2(u > 0xFF, qPrintable(QString::number(i, 16))); // a real character, no C1 control
        // Every byte comes back from its character when the undefined ones are kept.
        QCOMPARE(cp1252::fromUnicode(u, Undefined::RoundTrip), i);
        QCOMPARE(cp1252::fromUnicode(u, Undefined::Refuse), cp1252::isUndefinedByte(uchar(i)) ? -1 : i);
    }
    QCOMPARE(cp1252::decode("\x80\x8A\x93\x99\x9F"), QString::fromUtf16(u"€Š“™Ÿ"));
    QCOMPARE(cp1252::decode(kUndefined), kUndefinedText);
    QCOMPARE(cp1252::decode(QByteArray()), QString());
}

void TestCp1252::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepUndefined");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("lossless");
    QTest::newRow("latin-1 and 0x80 block") << QString::fromUtf16(u"Grüße € “q” —") << false
                                            << QByteArray("Gr\xFC\xDF" "e \x80 \x93q\x94 \x97") << true;
    QTest::newRow("undefined kept") << kUndefinedText << true << kUndefined << true;
    QTest::newRow("undefined refused") << kUndefinedText << false << QByteArray("?????") << false;
    // C1 controls 1252 puts other characters on never have a byte, in either mode.
    QTest::newRow("C1 of a defined byte") << QString::fromUtf16(u"\u0080\u009F") << true << QByteArray("??") << false;
    QTest::newRow("outside the code page") << QString::fromUtf16(u"Ω中x") << true << QByteArray("??x") << false;
    QTest::newRow("empty") << QString() << false << QByteArray() << true;
}

void TestCp1252::encodes()
{
    QFETCH(QString, text);
    QFETCH(bool, keepUndefined);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, lossless);
    const Undefined mode = keepUndefined ? Undefined::RoundTrip : Undefined::Refuse;
    bool ok = !lossless;
    QCOMPARE(cp1252::encode(text, mode, &ok), bytes);
    QCOMPARE(ok, lossless);
    QChar bad;
    QCOMPARE(cp1252::canEncode(text, mode, &bad), lossless);
    if (!lossless)
        QCOMPARE(cp1252::fromUnicode(bad.unicode(), mode), -1);
}

// Settings file (tst_profile) and plain-text letters write the undefined bytes back as they
// were read; workbook cells and formula texts refuse them as characters Excel 5/7 lacks.
void TestCp1252::eachUserKeepsItsMode()
{
    // Plain-text letter: read as 1252 (not UTF-8) and written back byte for byte.
    const QByteArray letterBytes = "Ab\xFC " + kUndefined + "\r\n";
    letter::LetterDoc doc;
    QVERIFY(letter::readPlainText(letterBytes, doc).ok);
    QCOMPARE(doc.textEncoding, letter::TextEncoding::Windows1252);
    QVERIFY(doc.doc->toPlainText().contains(kUndefinedText));
    QCOMPARE(letter::writePlainText(doc), letterBytes);

    // Workbook: the reader's 1252 gives the controls, the writer refuses them.
    QCOMPARE(biff::Codepage(1252).decode(kUndefined), kUndefinedText);
    wb::Workbook book;
    book.setText(0, 0, 0, kUndefinedText.left(1));
    QByteArray file;
    const biff::WriteResult wr = biff::writeWorkbook(book, &file);
    QVERIFY(!wr.ok);
    QVERIFY2(wr.error.contains(QLatin1String("U+0081")), qPrintable(wr.error));

    // Formula: a text token with a control is written as "?" and flagged; CHAR and CODE
    // follow the same table.
    TestBook tb;
    const qf::EncodeResult enc =
        qf::encodeBiff5(qf::parseFormula(QStringLiteral("=\"") + kUndefinedText.left(1) + QStringLiteral("\"")).expr,
                        0, 0, tb);
    QVERIFY(enc.ok());
    QVERIFY(enc.lossyText);
    QCOMPARE(enc.rpn, QByteArray("\x17\x01?", 3));
    QCOMPARE(tb.evalAt(0, 0, 0, qf::parseFormula(QStringLiteral("=CHAR(129)")).expr),
             qf::Value::text(kUndefinedText.left(1)));
    QCOMPARE(tb.evalAt(0, 0, 0, qf::parseFormula(QStringLiteral("=CODE(CHAR(128))")).expr),
             qf::Value::number(128));
    QCOMPARE(tb.evalAt(0, 0, 0, qf::parseFormula(QStringLiteral("=CODE(CHAR(129))")).expr),
             qf::Value::number('?'));
}

QTEST_MAIN(TestCp1252)
#include "tst_cp1252.moc"
