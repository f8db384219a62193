// Start-up figures: the time from starting the program to its main menu being shown
// (offscreen), and the time to read and write the settings file.

#include "shared/Globals.h"
#include "startup/modStart.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

// Builds the settings text the child process starts with; disc goes into CDDrive in UTF-8, and the
// [user] section comes last so that the loop can append its keys there.
static QByteArray sampleIni(const QString &disc)
{
    QByteArray s = "[filespec]\nCDDrive=" + disc.toUtf8() +
                   "\nLettersSrc=\\Masters\\Letters\\\nFormsSrc=\\Masters\\Forms\\\nLettersDest=\\Letters\\\nFormsDest=\\Forms\\\n"
                   "[configuration]\nFormTimer=500\nSalesTaxPct=7.25\nLogo=NO\nAspectRatio=YES\nmode=\nUseMDIHelp=NO\n"
                   "CenterWindows=NO\nResetWindows=NO\n[user]\n";
    for (int n = 1; n <= 4; ++n)
        s += QStringLiteral("Name%1=Line %1\nFontName%1=Times New Roman\nFontSize%1= 12\nFontBold%1=False\nFontItalic%1=False\n"
                            "FontUnderline%1=False\nFontStrikeThru%1=False\nFontColor%1=0\n").arg(n).toUtf8();
    return s;
}

int main(int argc, char **argv)
{
    // QApplication chooses its platform plugin in its constructor, so the variable has to be set
    // before it; a value from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString appDir = dir.filePath(QStringLiteral("app"));
    const QString runDir = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(appDir);
    QDir().mkpath(runDir);
    // The XDG rules ask for a runtime directory that only its owner can use (0700), and the child
    // gets this one as XDG_RUNTIME_DIR.
    QFile::setPermissions(runDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // Leaving the block destroys f, which flushes and closes the settings before a child can
        // read them.
        QFile f(appDir + QStringLiteral("/QUORIX.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(sampleIni(QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/disc")));
    }

    // 1. process start to main menu shown
    std::vector<double> runs;
    // With seven runs, runs[7 / 2] is runs[3] after sorting, the true middle value.
    for (int i = 0; i < 7; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORIX_APPDIR"), appDir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runDir);
        env.insert(QStringLiteral("QUORIX_REPORT_SHOWN"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(QUORIX_BIN_DIR) + QStringLiteral("/quorix"));
        bool shown = false;
        // The wait returns false after 10 s without new output or when the process ends; shown
        // then stays false and the benchmark exits with 1.
        while (!shown && p.waitForReadyRead(10000))
            shown = p.readAll().contains("main-menu-shown");
        // Taken before the kill, so that ending the child does not count.
        const double ms = t.nsecsElapsed() / 1e6;
        p.kill();
        // Collects the ended child before p is destroyed and the next run starts.
        p.waitForFinished();
        if (!shown) {
            std::printf("start-up: the main menu was not shown\n");
            return 1;
        }
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("start to main menu shown: median %.1f ms, best %.1f ms (target 300 ms)\n", runs[runs.size() / 2], runs.front());

    // 2. settings file read and write
    AppFolder = appDir;
    const int n = 2000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        ReadINIFile();
    // Nanoseconds to microseconds per call: 2000 reads in 100 ms would give 50.
    const double readUs = t.nsecsElapsed() / 1e3 / n;
    LettersDir = Paths[4];
    FormsDir = Paths[5];
    t.restart();
    for (int i = 0; i < n; ++i)
        WriteINIFile();
    const double writeUs = t.nsecsElapsed() / 1e3 / n;
    std::printf("settings file: read %.1f us, write %.1f us\n", readUs, writeUs);
    return 0;
}
