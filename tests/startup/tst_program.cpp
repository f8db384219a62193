/*
 * Runs the built quorix executable as a child process and judges it by exit code, process state
 * and the message box log. The children share one private set of config, runtime and application
 * folders, made by initTestCase and passed on by env, while each start gets its own log. Because
 * the folders are shared, the order of the tests matters: the first needs the settings file to be
 * missing, and the second creates it.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real program, started as a user starts it.
class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void missingSettingsFileEndsWithTheReport();
    void secondStartIsRefused();

private:
    QProcessEnvironment env(const QString &log) const;
    QString readLog(const QString &log) const;
    QTemporaryDir m_dir;
};

void TestProgram::initTestCase()
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("run")));
    // The XDG rules require a runtime folder that only its owner can enter.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(m_dir.filePath(QStringLiteral("app")));
}

QProcessEnvironment TestProgram::env(const QString &log) const
{
    // Starts from the inherited environment so the child still finds its libraries; the inserts
    // then override what must be private.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the windows open without a display.
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    e.insert(QStringLiteral("QUORIX_APPDIR"), m_dir.filePath(QStringLiteral("app")));
    e.insert(QStringLiteral("QUORIX_MSGBOX_LOG"), log);
    return e;
}

QString TestProgram::readLog(const QString &log) const
{
    QFile f(log);
    // A log that cannot be opened reads as empty text, so a start that showed no message box
    // passes a check for absent text.
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void TestProgram::missingSettingsFileEndsWithTheReport()
{
    const QString log = m_dir.filePath(QStringLiteral("missing.log"));
    QProcess p;
    p.setProcessEnvironment(env(log));
    p.start(QStringLiteral(QUORIX_BIN_DIR) + QStringLiteral("/quorix"));
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    const QString text = readLog(log);
    QVERIFY2(text.contains(QStringLiteral("Procedure: ReadINIFile")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Error number: 13")));
    // The settings are read before a window is active, so the report has no location line.
    QVERIFY(!text.contains(QStringLiteral("Location:")));
}

void TestProgram::secondStartIsRefused()
{
    QFile ini(m_dir.filePath(QStringLiteral("app/QUORIX.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[filespec]\nCDDrive=%1/disc\n[configuration]\nFormTimer=500\n").arg(QStringLiteral(QUORIX_SOURCE_DIR)).toUtf8());
    ini.close();
    const QString log1 = m_dir.filePath(QStringLiteral("first.log"));
    QProcess first;
    first.setProcessEnvironment(env(log1));
    first.start(QStringLiteral(QUORIX_BIN_DIR) + QStringLiteral("/quorix"));
    QVERIFY(first.waitForStarted());
    // waitForStarted only says that the process exists; the pause gives it time to take the lock
    // before the second copy starts.
    QTest::qWait(1500);
    QCOMPARE(first.state(), QProcess::Running);

    // The second start says so even when the settings file is gone, and ends.
    QVERIFY(QFile::rename(ini.fileName(), ini.fileName() + QStringLiteral(".away")));
    const QString log2 = m_dir.filePath(QStringLiteral("second.log"));
    QProcess second;
    second.setProcessEnvironment(env(log2));
    second.start(QStringLiteral(QUORIX_BIN_DIR) + QStringLiteral("/quorix"));
    QVERIFY(second.waitForFinished(30000));
    const QString text = readLog(log2);
    QVERIFY2(text.contains(QStringLiteral("[Korvel Fairmarch Business Letters]\nKorvel Fairmarch Business Letters is already running!")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("ReadINIFile")));
    QCOMPARE(first.state(), QProcess::Running);
    // A killed process cannot clean up after itself, so this also sets up the crash that the third
    // start must survive.
    first.kill();
    first.waitForFinished();
    // The third start needs the settings file again, or it would end with the report of the first
    // test.
    QVERIFY(QFile::rename(ini.fileName() + QStringLiteral(".away"), ini.fileName()));

    // A copy that crashed leaves no lock that blocks the next start.
    const QString log3 = m_dir.filePath(QStringLiteral("third.log"));
    QProcess third;
    third.setProcessEnvironment(env(log3));
    third.start(QStringLiteral(QUORIX_BIN_DIR) + QStringLiteral("/quorix"));
    QVERIFY(third.waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(third.state(), QProcess::Running);
    QVERIFY(!readLog(log3).contains(QStringLiteral("already running")));
    third.kill();
    third.waitForFinished();
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
