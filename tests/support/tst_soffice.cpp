// The peer tests' LibreOffice runner: what it calls a failure, what it tries once more, and
// what its failure message tells.

#include "support/Soffice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSoffice : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QByteArray m_path;

    // Puts a stand-in soffice (a shell script) first on PATH.
    void fake(const QByteArray &script)
    {
        QFile f(m_tmp.filePath("bin/soffice"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_tmp.filePath("bin")) + ':' + m_path);
    }
    QString input()
    {
        const QString in = m_tmp.filePath("in.rtf");
        QFile f(in);
        if (f.open(QIODevice::WriteOnly))
            f.write("{\\rtf1\\ansi Hello\\par}");
        return in;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(QDir().mkpath(m_tmp.filePath("bin")));
        m_path = qgetenv("PATH");
    }
    void cleanup() { qputenv("PATH", m_path); }

    void outputNames()
    {
        QCOMPARE(soffice::outputPath("/a/Offer.rtf", "txt:Text (encoded):UTF8", "/o"), QString("/o/Offer.txt"));
        QCOMPARE(soffice::outputPath("/a/b.c.fods", "csv:Text - txt - csv (StarCalc):44", "/o"), QString("/o/b.c.csv"));
    }

    void failedStartIsTriedOnceMore()
    {
        // The first start fails before converting anything; the second writes the file.
        const QString mark = m_tmp.filePath("started");
        fake("if [ ! -e '" + mark.toUtf8() + "' ]; then : > '" + mark.toUtf8() +
             "'; echo 'profile not made' >&2; exit 81; fi\n"
             "for a; do out=$last; last=$a; done\n" // out: the argument before the input
             "echo \"convert $last\"; echo text > \"$out/in.txt\"\n");
        const soffice::Result r = soffice::convert({input()}, "txt", m_tmp.filePath("out1"));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.attempts, 2);
        QVERIFY(QFile::exists(m_tmp.filePath("out1/in.txt")));
    }

    void failureSaysStatusAndStderr()
    {
        // A start that always fails: tried twice, and the message has soffice's own words.
        fake("echo 'cannot open display frobnitz' >&2; exit 3\n");
        const soffice::Result r = soffice::convert({input()}, "txt", m_tmp.filePath("out2"));
        QVERIFY(!r.ok);
        QCOMPARE(r.attempts, 2);
        QVERIFY2(r.message.contains("exit status 3"), qPrintable(r.message));
        QVERIFY(r.message.contains("cannot open display frobnitz"));
        QVERIFY(r.message.contains("not written: in.txt"));

        // Ending with status 0 but without the output is a failure too, and a conversion that
        // started is not tried again.
        fake("echo \"convert $*\"; exit 0\n");
        const soffice::Result quiet = soffice::convert({input()}, "txt", m_tmp.filePath("out3"));
        QVERIFY(!quiet.ok);
        QCOMPARE(quiet.attempts, 1);
        QVERIFY2(quiet.message.contains("exit status 0; not written: in.txt"), qPrintable(quiet.message));
    }

    void unreadableFileFailsAtOnce()
    {
        if (!soffice::available())
            QSKIP("soffice is not installed");
        const QString missing = m_tmp.filePath("missing.rtf");
        const soffice::Result r = soffice::convert({input(), missing}, "txt", m_tmp.filePath("out4"));
        QVERIFY(!r.ok);
        QCOMPARE(r.attempts, 1);
        QVERIFY2(r.message.contains("not written: missing.txt"), qPrintable(r.message));
        QVERIFY(r.message.contains("could not be loaded"));
        QVERIFY(QFile::exists(m_tmp.filePath("out4/in.txt")));
    }
};

QTEST_GUILESS_MAIN(TestSoffice)
#include "tst_soffice.moc"
