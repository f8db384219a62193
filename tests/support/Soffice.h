// LibreOffice as an outside reader for the peer tests: one headless conversion run at a time,
// each run on a profile of its own, and a failure that says what soffice said.
//
// A test that includes this header and calls soffice::convert must take the CTest lock that
// keeps LibreOffice runs apart; quorix_add_test gives it to every test whose sources name
// soffice (see the top CMakeLists.txt), and SOFFICE gives it explicitly.
//
//     const soffice::Result r = soffice::convert({in}, "txt:Text (encoded):UTF8", outDir);
//     QVERIFY2(r.ok, qPrintable(r.message));
//     ... read soffice::outputPath(in, "txt", outDir) ...

#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace soffice {

struct Result {
    bool ok = false;  // soffice ended normally with status 0 and wrote every output
    QString message;  // otherwise why: exit status, missing outputs, soffice's stderr and stdout
    QByteArray out, err;
    int attempts = 0;
    explicit operator bool() const { return ok; }
};

inline QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

inline bool available()
{
    return !program().isEmpty();
}

// The file soffice writes for `file` converted to `to` ("txt:Text (encoded):UTF8" -> .txt).
inline QString outputPath(const QString &file, const QString &to, const QString &outDir)
{
    return QDir(outDir).filePath(QFileInfo(file).completeBaseName() + QLatin1Char('.') + to.section(u':', 0, 0));
}

namespace detail {

struct Attempt {
    enum class End { Finished, Crashed, TimedOut, NotStarted } end = End::NotStarted;
    int exitCode = -1;
    QByteArray out, err;
};

inline QString clip(const QByteArray &bytes)
{
    QString s = QString::fromLocal8Bit(bytes).trimmed();
    if (s.size() > 4000)
        s = s.left(4000) + QStringLiteral(" [...]");
    return s.isEmpty() ? QStringLiteral("(nothing)") : s;
}

inline Attempt runOnce(const QStringList &files, const QString &to, const QString &outDir, int timeoutMs)
{
    Attempt a;
    QTemporaryDir profile;
    if (!profile.isValid()) {
        a.err = "no temporary folder for a LibreOffice profile";
        return a;
    }
    QProcess p;
    // soffice is a launcher with a child of its own: a session of its own lets a hung run be
    // ended as a whole.
    p.setChildProcessModifier([] { ::setsid(); });
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"), to,
                     QStringLiteral("--outdir"), outDir};
    p.start(program(), args + files);
    if (!p.waitForStarted(60000)) {
        a.err = p.errorString().toLocal8Bit();
        return a;
    }
    if (!p.waitForFinished(timeoutMs)) {
        ::kill(-pid_t(p.processId()), SIGKILL);
        p.kill();
        p.waitForFinished(30000);
        a.end = Attempt::End::TimedOut;
    } else {
        a.end = p.exitStatus() == QProcess::NormalExit ? Attempt::End::Finished : Attempt::End::Crashed;
        a.exitCode = p.exitCode();
    }
    a.out = p.readAllStandardOutput();
    a.err = p.readAllStandardError();
    return a;
}

} // namespace detail

// Converts `files` (absolute paths) with one soffice run into `outDir`. A first start on a new
// profile that fails before it converts anything is tried once more on another new profile; a
// file soffice cannot load is a failure at once.
inline Result convert(const QStringList &files, const QString &to, const QString &outDir, int timeoutMs = 300000)
{
    Result r;
    if (!available()) {
        r.message = QStringLiteral("soffice is not installed");
        return r;
    }
    QDir().mkpath(outDir);
    QStringList outputs;
    for (const QString &f : files) {
        const QString o = outputPath(f, to, outDir);
        outputs << o;
        if (!files.contains(o))
            QFile::remove(o); // a stale output must not pass for this run's
    }
    QString earlier;
    for (;;) {
        ++r.attempts;
        const detail::Attempt a = detail::runOnce(files, to, outDir, timeoutMs);
        r.out = a.out;
        r.err = a.err;
        QStringList missing;
        for (const QString &o : outputs)
            if (!QFileInfo(o).isFile())
                missing << QFileInfo(o).fileName();
        QString status;
        switch (a.end) {
        case detail::Attempt::End::Finished: status = QStringLiteral("exit status %1").arg(a.exitCode); break;
        case detail::Attempt::End::Crashed: status = QStringLiteral("crashed (signal or abort)"); break;
        case detail::Attempt::End::TimedOut: status = QStringLiteral("timed out after %1 s, killed").arg(timeoutMs / 1000); break;
        case detail::Attempt::End::NotStarted: status = QStringLiteral("did not start"); break;
        }
        r.ok = a.end == detail::Attempt::End::Finished && a.exitCode == 0 && missing.isEmpty();
        if (r.ok)
            return r;
        r.message = QStringLiteral("soffice --convert-to %1 failed: %2").arg(to, status);
        if (!missing.isEmpty())
            r.message += QStringLiteral("; not written: ") + missing.join(QStringLiteral(", "));
        r.message += QStringLiteral("\nstderr: ") + detail::clip(a.err) + QStringLiteral("\nstdout: ") + detail::clip(a.out);
        if (!earlier.isEmpty())
            r.message += QStringLiteral("\n(second start on a new profile; the first: ") + earlier + u')';
        // Nothing converted and nothing refused: the start itself failed.
        const bool startFailed = missing.size() == outputs.size() && !a.out.contains("convert ") &&
                                 !a.err.contains("could not be loaded") && a.end != detail::Attempt::End::NotStarted;
        if (r.attempts > 1 || !startFailed)
            return r;
        earlier = r.message;
    }
}

} // namespace soffice
