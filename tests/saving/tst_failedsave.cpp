// A save that cannot be written out whole (a full disk, a file-size limit) must fail and leave
// the earlier file byte for byte. Each writer runs in a child process with a tiny file-size
// limit, so that the limit cannot touch the test itself.

#include "formats/biff/Biff.h"
#include "formats/letter/LetterDoc.h"
#include "formats/workbook/Workbook.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Writer = std::function<bool(const QString &path)>;
Q_DECLARE_METATYPE(Writer)

class TestFailedSave : public QObject
{
    Q_OBJECT
private slots:
    void oldFileSurvives_data();
    void oldFileSurvives();
};

void TestFailedSave::oldFileSurvives_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QString>("name");
    QTest::newRow("settings and per-user store") << Writer([](const QString &p) {
        return WriteFileAtomically(p, QByteArray(4000, 'x'));
    }) << "QUORIX.ini";
    QTest::newRow("letter") << Writer([](const QString &p) {
        letter::LetterDoc doc;
        QTextCursor(doc.doc.get()).insertText(QString(3000, QLatin1Char('a')));
        return letter::writeLetterFile(p, letter::LetterFormat::Rtf, doc).ok;
    }) << "Offer.rtf";
    QTest::newRow("container") << Writer([](const QString &p) {
        letter::LetterDoc doc;
        QTextCursor(doc.doc.get()).insertText(QStringLiteral("Dear customer"));
        return letter::writeLetterFile(p, letter::LetterFormat::Txm, doc).ok;
    }) << "Offer.txm";
    QTest::newRow("workbook") << Writer([](const QString &p) {
        quorix::wb::Workbook book;
        book.addSheet(QStringLiteral("Sheet1"));
        book.setNumber(0, 0, 0, 42);
        return quorix::biff::writeWorkbookFile(book, p).ok;
    }) << "Invoice.xls";
}

void TestFailedSave::oldFileSurvives()
{
    QFETCH(Writer, write);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QByteArray before("the file saved before, which must not be lost");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{8, 8};
        setrlimit(RLIMIT_FSIZE, &rl);
        _exit(write(path) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1); // the save says it failed
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary file left
}

QTEST_MAIN(TestFailedSave)
#include "tst_failedsave.moc"
