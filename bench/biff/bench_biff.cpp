// Reads, recalculates and writes a workbook of 16,384 rows x 16 columns (numbers, texts and
// formulas) and prints each figure with its target: the times (the best of three runs, as
// the machine may be busy), the peak memory of a process that only reads the file, and
// formtool's CSV of it against ssconvert's, each as a whole process, in the same run.
//   bench_biff [--keep FILE]
//   bench_biff --read-only FILE   (reads FILE and prints the process's peak memory in KiB)

#include "formats/biff/Biff.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace quorix;
using namespace quorix::wb;

namespace {

// The process's peak resident memory. VmHWM belongs to the address space, which exec
// renews; ru_maxrss would still count the parent's pages that a fork shared.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void build(Workbook &b)
{
    b.autoRecalc = false;
    for (int r = 0; r < kMaxRows; ++r) {
        for (int c = 0; c < 6; ++c)
            b.setNumber(0, r, c, r * 0.5 + c);
        for (int c = 6; c < 10; ++c)
            b.setText(0, r, c, QStringLiteral("Item %1-%2").arg(r).arg(c));
        const QString row = QString::number(r + 1);
        b.setFormula(0, r, 10, "A" + row + "+B" + row);
        b.setFormula(0, r, 11, "SUM(A" + row + ":F" + row + ")");
        b.setFormula(0, r, 12, "ROUND(L" + row + "*1.075,2)");
        b.setFormula(0, r, 13, r == 0 ? QStringLiteral("M1") : "N" + QString::number(r) + "+M" + row);
        b.setFormula(0, r, 14, "IF(K" + row + ">100,\"big\",\"small\")");
        b.setFormula(0, r, 15, "MAX(A" + row + ":F" + row + ")-MIN(A" + row + ":F" + row + ")");
    }
    b.setNumberFormat(0, Range::cols(12, 13), "#,##0.00");
}

// Runs a program to the end with its output thrown away; seconds, or -1 when it failed.
double runTimed(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    if (!out)
        p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const double s = t.nsecsElapsed() / 1e9;
    if (out)
        *out = p.readAllStandardOutput();
    return s;
}

void figure(const char *what, double value, double target, const char *unit)
{
    std::printf("%-22s %9.3f %s (target <= %.3f %s)%s\n", what, value, unit, target, unit,
                value <= target ? "" : "  MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--read-only") {
        Workbook b;
        if (!biff::readWorkbookFile(args[2], b).ok)
            return 1;
        std::printf("%ld\n", peakKiB());
        return 0;
    }
    QTemporaryDir dir;
    QString path = dir.filePath("bench.xls");
    if (args.size() == 3 && args[1] == "--keep")
        path = args[2];

    Workbook src;
    build(src);
    src.recalc();
    QElapsedTimer t;
    double writeS = 1e9, readS = 1e9, firstRecalcS = 0, recalcS = 1e9;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        const biff::WriteResult wr = biff::writeWorkbookFile(src, path);
        writeS = std::min(writeS, t.nsecsElapsed() / 1e9);
        if (!wr.ok) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(wr.error));
            return 1;
        }
    }
    Workbook b;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        const biff::ReadResult rr = biff::readWorkbookFile(path, b);
        readS = std::min(readS, t.nsecsElapsed() / 1e9);
        if (!rr.ok) {
            std::fprintf(stderr, "read failed: %s\n", qPrintable(rr.error));
            return 1;
        }
    }
    t.restart();
    b.recalc(); // builds the dependency graph, which the workbook then keeps
    firstRecalcS = t.nsecsElapsed() / 1e9;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        b.recalc();
        recalcS = std::min(recalcS, t.nsecsElapsed() / 1e9);
    }
    std::printf("cells: %d x 16, file %.1f MiB\n", kMaxRows, QFile(path).size() / 1048576.0);
    figure("read:", readS * 1000, 60, "ms");
    figure("write:", writeS * 1000, 80, "ms");
    figure("first recalc (graph):", firstRecalcS * 1000, 50, "ms");
    figure("full recalculation:", recalcS * 1000, 50, "ms");

    QByteArray peak;
    if (runTimed(app.applicationFilePath(), {"--read-only", path}, &peak) < 0)
        std::printf("peak memory of the read: the reading process failed\n");
    else
        figure("peak memory of read:", peak.trimmed().toLong() / 1024.0, 48, "MiB");

    const QString formtool = QDir(app.applicationDirPath()).filePath("formtool");
    double oursS = -1;
    for (int run = 0; run < 3 && QFileInfo::exists(formtool); ++run) {
        const double s = runTimed(formtool, {"csv", path});
        if (s < 0) {
            oursS = -1;
            break;
        }
        oursS = oursS < 0 ? s : std::min(oursS, s);
    }
    if (oursS < 0)
        std::printf("formtool csv: not built or failed\n");
    else
        std::printf("%-22s %9.3f s\n", "formtool csv:", oursS);
    const QString ss = QStandardPaths::findExecutable("ssconvert");
    if (ss.isEmpty()) {
        std::printf("ssconvert not installed: no comparison\n");
        return 0;
    }
    double ssS = -1;
    for (int run = 0; run < 3; ++run) {
        const double s = runTimed(ss, {"-T", "Gnumeric_stf:stf_csv", path, dir.filePath("bench.csv")});
        if (s < 0) {
            ssS = -1;
            break;
        }
        ssS = ssS < 0 ? s : std::min(ssS, s);
    }
    if (ssS < 0) {
        std::printf("ssconvert failed: no comparison\n");
        return 0;
    }
    std::printf("%-22s %9.3f s\n", "ssconvert to CSV:", ssS);
    if (oursS > 0) {
        const double ratio = ssS / oursS;
        std::printf("%-22s %9.1f x (target >= 10 x)%s\n", "formtool faster by:", ratio,
                    ratio >= 10 ? "" : "  MISSED");
    }
    return 0;
}
