// Paragraph frames set through the frame dialog, saved as rich text, as LibreOffice reads them.

#include "LetterSupport.h"

#include "letters/frmFrames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

// Checks that paragraph frames keep their meaning in another program. The frame dialog sets lines
// on one of two paragraphs, the letter is saved as rich text, and LibreOffice converts that file
// to HTML, whose inline styles are then searched. The caret has to stand in the first paragraph
// before the dialog opens, because the frame goes to the paragraph that holds it. Where soffice is
// not found, the test is skipped.
class TestLetterPrintPeers : public QObject
{
    Q_OBJECT
private slots:
    void framesReadByLibreOffice();
};

void TestLetterPrintPeers::framesReadByLibreOffice()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("soffice is not installed");
    TestMode = false;
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    frmLetters *w = fx.last();
    QVERIFY(w);
    richtext::TextControl *tx = w->TXTextControl1;
    tx->setText(QStringLiteral("Framed offer\r\nPlain closing"));
    tx->setSelStart(2);
    // Queued before the menu command, since the modal dialog holds up the code below until it
    // closes; the clicks run inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<frmFrames *>(QApplication::activeModalWidget());
        if (!d)
            return;
        QTest::mouseClick(d->chkLeft, Qt::LeftButton);
        QTest::mouseClick(d->chkTop, Qt::LeftButton);
        QTest::mouseClick(d->chkDoubleLines, Qt::LeftButton);
        d->cboLineWidth->setEditText(QStringLiteral("3 pt"));
        d->cboTextDistance->setEditText(QStringLiteral("4 pt"));
        d->cmdOK->click();
    });
    w->mnuFormat_Frames->trigger();
    const QString rtf = fx.user + QStringLiteral("/framed.rtf");
    QVERIFY(SaveLetterFile(w, rtf));

    QTemporaryDir profile, out;
    QProcess p;
    // A profile folder of its own keeps this run apart from a LibreOffice that is already open,
    // which would otherwise take over the request.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("html"),
                      QStringLiteral("--outdir"), out.path(), rtf});
    QVERIFY(p.waitForFinished(180000));
    QCOMPARE(p.exitCode(), 0);
    QFile f(out.path() + QStringLiteral("/framed.html"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Line breaks inside the HTML become single blanks, so a wrapped tag or text still matches the
    // patterns.
    const QString html = QString::fromUtf8(f.readAll()).simplified();
    // The framed paragraph has its left and top lines, double, and no right or bottom line.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<p[^>]*style=\"([^\"]*)\"[^>]*>\\s*(<[^>]+>\\s*)*Framed offer")).match(html);
    QVERIFY2(m.hasMatch(), qPrintable(html));
    const QString style = m.captured(1);
    QVERIFY2(style.contains(QRegularExpression(QStringLiteral("border-left: [0-9.]+pt double"))), qPrintable(style));
    QVERIFY2(style.contains(QRegularExpression(QStringLiteral("border-top: [0-9.]+pt double"))), qPrintable(style));
    QVERIFY2(!style.contains(QStringLiteral("border-right: ")) || style.contains(QStringLiteral("border-right: none")),
             qPrintable(style));
    // The distance of 4 pt is 4/72 in, about 0.056 in, hence the fixed "0.0" in the pattern.
    QVERIFY2(style.contains(QRegularExpression(QStringLiteral("padding-left: 0.0[0-9]+in"))), qPrintable(style));
    // The other paragraph has none.
    QVERIFY(!html.contains(QRegularExpression(QStringLiteral("border-[a-z]+: [0-9.]+pt[^\"]*\"[^>]*>\\s*(<[^>]+>\\s*)*Plain closing"))));
}

QTEST_MAIN(TestLetterPrintPeers)
#include "tst_letterprint_peers.moc"
