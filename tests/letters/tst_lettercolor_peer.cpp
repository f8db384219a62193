// Red chosen through Format > Text Color, saved as rich text, as LibreOffice reads it.

#include "LetterSupport.h"

#include "support/Soffice.h"

#include <QtTest>

// Follows one colour from the menu through the control and the saved file to another program,
// where a swap of red and blue on the way would show.
class TestLetterColorPeer : public QObject
{
    Q_OBJECT
private slots:
    void redThroughTextColor();
};

void TestLetterColorPeer::redThroughTextColor()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    frmLetters *w = fx.last();
    QVERIFY(w);
    richtext::TextControl *tx = w->TXTextControl1;
    // "plain " is six characters long, so the selection from 6 with length 3 is exactly RED.
    tx->setText(QStringLiteral("plain RED plain"));
    tx->setSelStart(6);
    tx->setSelLength(3);
    // Stands in for the user in the colour dialog; false for another kind of dialog acts as
    // Cancel.
    CommonDialog::SetHook([](CommonDialog &d, CommonDialog::Kind k) {
        if (k != CommonDialog::Kind::Color)
            return false;
        d.Color = 0x0000FF; // COLORREF: red in the low byte
        return true;
    });
    w->mnuFormat_TColor->trigger();
    CommonDialog::SetHook({});
    QCOMPARE(tx->ForeColor(), 0x0000FF);
    const QString rtf = fx.user + QStringLiteral("/red.rtf");
    QVERIFY(SaveLetterFile(w, rtf));
    const QByteArray bytes = LettersFixture::read(rtf);
    QVERIFY2(bytes.contains("\\red255\\green0\\blue0"), bytes.constData());
    // With the bytes of the colour taken in the wrong order, red would be saved as this blue.
    QVERIFY(!bytes.contains("\\red0\\green0\\blue255"));

    // Skipping only here keeps the checks of our own file active without LibreOffice.
    if (!soffice::available())
        QSKIP("LibreOffice is not installed");
    const QString out = fx.root.path() + QStringLiteral("/lo");
    QDir().mkpath(out);
    const soffice::Result lo = soffice::convert({rtf}, QStringLiteral("html"), out);
    QVERIFY2(lo.ok, qPrintable(lo.message));
    const QString html = QString::fromUtf8(LettersFixture::read(soffice::outputPath(rtf, QStringLiteral("html"), out)));
    // The word is red, and only the word.
    const QRegularExpression red(QStringLiteral("color(=\"|:\\s*)#ff0000[^>]*>(<[^>]+>)*\\s*RED<"),
                                 QRegularExpression::CaseInsensitiveOption);
    // The pattern accepts the colour as an attribute or as a style, with further tags before the
    // word.
    QVERIFY2(red.match(html).hasMatch(), qPrintable(html));
    QCOMPARE(html.count(QRegularExpression(QStringLiteral("#ff0000"), QRegularExpression::CaseInsensitiveOption)), 1);
}

QTEST_MAIN(TestLetterColorPeer)
#include "tst_lettercolor_peer.moc"
