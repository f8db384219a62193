// Form window figures (offscreen): the largest sample master opened to a ready window, a mode
// switch of a master whose print area is A1:Z2000 and one whose print area is the whole sheet
// (with the peak memory), and a poller tick that changes nothing.

#include "formats/biff/Biff.h"
#include "forms/FormsPoller.h"
#include "forms/frmForms.h"
#include "forms/modForms.h"
#include "platform/MsgBox.h"
#include "shared/Globals.h"
#include "startup/modMain.h"
#include "startup/modStart.h"
#include "workspace/modMDI.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace quorix;

namespace {

// QUORIX_SOURCE_DIR must expand to a quoted string, because the compiler joins it with "/disc" as
// adjacent literals. The masters are thus read from the source tree, wherever the program is
// started.
const QString kDisc = QStringLiteral(QUORIX_SOURCE_DIR "/disc");

// Takes the samples by value, so the caller's vector keeps its order. Needs at least one sample.
// Nine samples give index 4 and three give index 1, the true middle; an even count would give the
// upper of the two middle values.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double PeakMiB()
{
    // Linux gives ru_maxrss in KiB, hence the single division. It is a high-water mark that never
    // falls, so each figure also covers everything the process did earlier.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void CloseAll(frmMDI *w)
{
    // Windows of other kinds fail the cast and stay open. The form is unloaded without its
    // question before it is deleted, and the events processed afterwards let the workspace settle
    // before the next measurement.
    for (QWidget *d : w->documentWindows())
        if (auto *f = qobject_cast<frmForms *>(d)) {
            f->unloadWithoutAsking();
            delete f;
        }
    QCoreApplication::processEvents();
}

// A master whose print area is A1 to the given last cell, every cell empty and locked but a
// few input cells; the marker in A1.
QString BigMaster(const QString &path, int lastRow, int lastCol)
{
    // lastRow and lastCol count from 1 while the workbook counts from 0, hence the "- 1" in the
    // print area: 2000 and 26 become Range(0, 0, 1999, 25), which is A1:Z2000.
    wb::Workbook b;
    b.reset();
    b.setText(0, 0, 0, QStringLiteral("ZENTAL"));
    b.setName(QStringLiteral("Product"), 0, wb::Range(0, 0, 0, 0));
    // For both cases the limit is 40, so the labels land in rows 2, 5, ... 38 counted from 0,
    // which makes 13 of them.
    for (int r = 2; r < std::min(lastRow, 40); r += 3)
        b.setText(0, r, 0, QStringLiteral("Label %1").arg(r));
    // Unlocks column B from row index 2 to 40, beside the labels. This has an effect for the user
    // only because the sheet's protection is switched on below.
    b.setProtection(0, wb::Range(2, 1, std::min(lastRow - 1, 40), 1), false, std::nullopt);
    b.sheet(0).printArea = wb::Range(0, 0, lastRow - 1, lastCol - 1);
    b.sheet(0).protection.enabled = true;
    biff::writeWorkbookFile(b, path);
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, whose constructor chooses the platform plugin. A value
    // already set in the environment wins, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The settings, application and runtime folders are all redirected into the temporary
    // directory before Main() runs, so the user's own configuration neither influences the figures
    // nor gets changed.
    const QString appDir = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(appDir);
    qputenv("QUORIX_APPDIR", appDir.toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString runDir = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(runDir);
    // A runtime directory must be accessible to its owner alone; Qt complains about wider
    // permissions.
    QFile::setPermissions(runDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runDir.toUtf8());
    {
        // The enclosing block destroys the QFile at its end, which flushes and closes the ini
        // before Main() is called.
        QFile f(appDir + QStringLiteral("/QUORIX.ini"));
        f.open(QIODevice::WriteOnly);
        f.write("[filespec]\nCDDrive=" + kDisc.toUtf8() +
                "\nLettersSrc=\\Masters\\Letters\\\nFormsSrc=\\Masters\\Forms\\\nLettersDest=\\Letters\\\nFormsDest=\\Forms\\\n"
                "[configuration]\nFormTimer=0\nSalesTaxPct=7.25\nLogo=NO\nmode=\nUseMDIHelp=NO\n[user]\n"
                "Name1=Fairmarch Supplies\nFontName1=Times New Roman\nFontSize1= 16\nFontBold1=True\n");
    }
    // Answers each message with its default button and echoes the text to stderr; a modal box
    // would otherwise stop an unattended run. It is installed before Main() so that messages
    // during start-up are covered too.
    SetMsgBoxHook([](const MsgBoxCall &c) {
        std::fprintf(stderr, "message: %s\n", qPrintable(c.prompt));
        return DefaultAnswer(c.buttons);
    });
    Main();
    AppMode = 2;
    ShowWorkspace();
    frmMDI *w = Workspace();
    if (!w)
        return 1;

    // 1. The largest sample master, from the opener's call to the ready window.
    QString largest;
    // Starting at -1 lets even an empty file be chosen. The strict comparison keeps the first file
    // found when two have the same size.
    qint64 size = -1;
    QDirIterator it(kDisc + QStringLiteral("/Masters/Forms"), {QStringLiteral("*.xls")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (QFileInfo(p).size() > size) {
            size = QFileInfo(p).size();
            largest = p;
        }
    }
    // Every form is closed again before the next open, so the nine runs start alike, and the
    // median keeps a slow first open from setting the figure.
    std::vector<double> opens;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer t;
        t.start();
        FormOpenProc(largest);
        // Inside the timed span on purpose: the events queued by the opening are part of what
        // makes the window ready.
        QCoreApplication::processEvents();
        opens.push_back(t.nsecsElapsed() / 1e6);
        if (!ActiveForm())
            return 2;
        CloseAll(w);
    }
    std::printf("open %s to a ready window: %.1f ms (target 150 ms)\n", qPrintable(QFileInfo(largest).fileName()), Median(opens));

    // 2. Mode switches.
    struct Case {
        const char *label;
        int rows, cols;
        const char *target;
    };
    // The small case has to come first. Peak memory never falls, so in the other order the
    // A1:Z2000 line would show the peak of the whole-sheet case.
    const Case cases[] = {{"A1:Z2000", 2000, 26, "0.3 s"}, {"A1:IV16384", 16384, 256, "5 s, peak memory under 1 GB"}};
    for (const Case &c : cases) {
        const QString path = BigMaster(dir.filePath(QStringLiteral("big-%1.xls").arg(c.rows)), c.rows, c.cols);
        FormOpenProc(path);
        if (!ActiveForm())
            return 3;
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            // Asks for modes 2, 1, 2 in turn, so that no run repeats the mode requested just
            // before it.
            SetEditMode(w, i % 2 == 0 ? 2 : 1, true);
            runs.push_back(t.nsecsElapsed() / 1e9);
        }
        std::printf("mode switch, print area %s: %.3f s, peak memory %.0f MiB (target %s)\n", c.label, Median(runs), PeakMiB(),
                    c.target);
        CloseAll(w);
    }

    // 3. A poller tick on which nothing differs.
    FormOpenProc(largest);
    // Two untimed ticks take up whatever the poller still has to update after the opening, leaving
    // only idle ticks for the loop below.
    frmForms_Timer1_Timer(w);
    frmForms_Timer1_Timer(w);
    const int n = 20000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        frmForms_Timer1_Timer(w);
    // Average per tick in milliseconds: 2 s for the 20,000 calls would be 2000 / 20000 = 0.1 ms,
    // exactly the target.
    std::printf("poller tick that changes nothing: %.4f ms (target 0.1 ms)\n", t.nsecsElapsed() / 1e6 / n);
    CloseAll(w);
    w->close();
    // _Exit does not flush the stdio buffers, so without this line figures sent to a pipe or a
    // file could be lost.
    std::fflush(stdout);
    std::_Exit(0);
}
