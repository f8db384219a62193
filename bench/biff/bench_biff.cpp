// Reads, recalculates and writes a workbook of 16,384 rows x 16 columns (numbers, texts and
// formulas) and prints the times and the peak memory; with Gnumeric installed, times
// ssconvert's conversion of the same file to CSV and prints the ratio.
//   bench_biff [--keep FILE]

#include "formats/biff/Biff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace quorix;
using namespace quorix::wb;

namespace {

double peakMiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString path = dir.filePath("bench.xls");
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--keep")
        path = args[2];

    Workbook src;
    build(src);
    src.recalc();
    QElapsedTimer t;
    t.start();
    const biff::WriteResult wr = biff::writeWorkbookFile(src, path);
    const double writeS = t.nsecsElapsed() / 1e9;
    if (!wr.ok) {
        std::fprintf(stderr, "write failed: %s\n", qPrintable(wr.error));
        return 1;
    }
    Workbook b;
    t.restart();
    const biff::ReadResult rr = biff::readWorkbookFile(path, b);
    const double readS = t.nsecsElapsed() / 1e9;
    if (!rr.ok) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(rr.error));
        return 1;
    }
    t.restart();
    b.recalc();
    const double recalcS = t.nsecsElapsed() / 1e9;
    std::printf("cells: %d x 16, file %.1f MiB\n", kMaxRows, QFile(path).size() / 1048576.0);
    std::printf("read:    %.3f s (target < 0.5 s)\n", readS);
    std::printf("recalc:  %.3f s\n", recalcS);
    std::printf("write:   %.3f s (target < 0.5 s)\n", writeS);
    std::printf("peak memory: %.0f MiB\n", peakMiB());
    const QString ss = QStandardPaths::findExecutable("ssconvert");
    if (!ss.isEmpty()) {
        QProcess p;
        t.restart();
        p.start(ss, {path, dir.filePath("bench.csv")});
        p.waitForFinished(600000);
        const double ssS = t.nsecsElapsed() / 1e9;
        std::printf("ssconvert to CSV: %.3f s; ours (read) is %.1fx faster (target 5x)\n", ssS, ssS / readS);
    } else {
        std::printf("ssconvert not installed: no comparison\n");
    }
    return 0;
}
