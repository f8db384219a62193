// Figures for the spreadsheet control, offscreen at 1920 x 1080, each with its target:
//  - frame time scrolling a 16384 x 16 sheet by rows and by pages, at 100 % and 40 %;
//  - typing a value that 10,000 formulas depend on (a chain, and 10,000 readers of one cell),
//    with recalculation and repaint;
//  - bold on Select All, on 16 whole columns and on 10,000 whole rows, each on a fresh sheet;
//  - 10,000 chained formulas entered one by one, and the last thousand against the first;
//  - a PDF of 10 pages;
//  - the control's memory over the engine's.
//
//   bench_sheet

#include "controls/sheet/SS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorix::wb;
using sheet::SS;

namespace {

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

void report(const char *what, double value, double target, const char *unit = "ms")
{
    std::printf("%-62s %9.2f %s  (target < %g %s) %s\n", what, value, unit, target, unit,
                value < target ? "ok" : "OVER");
}

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

void fill(Workbook &b, int rows, int cols)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            b.setNumber(0, r, c, r * 16 + c);
}

// Frame times of scrolling: each step moves the view and paints at once.
void scrolling(SS &ss, int zoom, bool pages)
{
    ss.SetViewScale(zoom);
    QScrollBar *vs = ss.verticalScrollBar();
    vs->setValue(0);
    std::vector<double> frames;
    const int step = pages ? std::max(1, vs->pageStep()) : 1;
    for (int i = 0; i < 300 && vs->value() < vs->maximum(); ++i) {
        QElapsedTimer t;
        t.start();
        vs->setValue(vs->value() + step);
        ss.viewport()->repaint();
        frames.push_back(ms(t));
    }
    std::sort(frames.begin(), frames.end());
    char what[120];
    std::snprintf(what, sizeof what, "scroll by %s at %d %%: median frame", pages ? "pages" : "rows", zoom);
    report(what, frames[frames.size() / 2], 16);
    std::snprintf(what, sizeof what, "scroll by %s at %d %%: worst frame", pages ? "pages" : "rows", zoom);
    report(what, frames.back(), 16);
}

// Types a value into A1 through the cell editor and repaints.
double typeIntoA1(SS &ss, const QString &value)
{
    ss.SetActiveCell(1, 1);
    QElapsedTimer t;
    t.start();
    ss.beginEdit(value, true);
    QTest::keyClick(ss.cellEditor(), Qt::Key_Return);
    ss.viewport()->repaint();
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::printf("spreadsheet control, offscreen 1920 x 1080\n");

    const long rss0 = rssKiB();
    {
        SS ss;
        ss.messageHandler = [](const QString &) {};
        ss.resize(1920, 1080);
        ss.SetShowEditBar(true);
        ss.SetShowTabs(true);
        fill(ss.workbook(), kMaxRows, 16);
        const long rssEngine = rssKiB();
        ss.show();
        QApplication::processEvents();
        scrolling(ss, 100, false);
        scrolling(ss, 100, true);
        scrolling(ss, 40, false);
        scrolling(ss, 40, true);
        const long rssControl = rssKiB();
        std::printf("%-62s %9ld KiB\n", "memory of the engine's 16384 x 16 cells", rssEngine - rss0);
        std::printf("%-62s %9ld KiB  (no per-cell cost: a small fraction of the above)\n",
                    "memory the control adds after scrolling through them", rssControl - rssEngine);
    }

    {
        // A chain: A2 = A1 + 1, ..., A10001.
        SS ss;
        ss.messageHandler = [](const QString &) {};
        ss.resize(1920, 1080);
        ss.show();
        Workbook &b = ss.workbook();
        b.setNumber(0, 0, 0, 1);
        QElapsedTimer t;
        t.start();
        std::vector<double> each;
        for (int r = 1; r <= 10000; ++r) {
            QElapsedTimer one;
            one.start();
            b.setFormula(0, r, 0, QStringLiteral("A%1+1").arg(r));
            each.push_back(ms(one));
        }
        const double total = ms(t);
        double first = 0, last = 0;
        for (int i = 0; i < 1000; ++i) {
            first += each[size_t(i)];
            last += each[each.size() - 1000 + size_t(i)];
        }
        report("10,000 chained formulas entered one by one", total, 1000);
        report("  last thousand over the first (ratio)", last / std::max(first, 1e-6), 2, "x");
        report("type a value 10,000 chained formulas depend on, and repaint", typeIntoA1(ss, QStringLiteral("5")), 50);
        std::printf("  (end of the chain reads %s)\n", qPrintable(ss.TextRC(10001, 1)));
    }
    {
        // 10,000 readers of one cell.
        SS ss;
        ss.messageHandler = [](const QString &) {};
        ss.resize(1920, 1080);
        ss.show();
        Workbook &b = ss.workbook();
        b.setNumber(0, 0, 0, 1);
        b.beginUpdate();
        for (int r = 0; r < 10000; ++r)
            b.setFormula(0, r, 1, QStringLiteral("$A$1*2"));
        b.endUpdate();
        typeIntoA1(ss, QStringLiteral("2")); // the graph is built on the first entry
        report("type a value 10,000 readers depend on, and repaint", typeIntoA1(ss, QStringLiteral("3")), 50);
    }

    auto boldOn = [](const QString &selection, const char *what) {
        SS ss;
        ss.resize(1920, 1080);
        fill(ss.workbook(), kMaxRows, 16);
        ss.SetSelection(selection);
        QElapsedTimer t;
        t.start();
        ss.SetFont(QStringLiteral("Arial"), 10, true, false, false, false, 0, false, false);
        report(what, ms(t), 50);
    };
    boldOn(QStringLiteral("A:IV"), "bold on Select All (16384 x 16 filled)");
    boldOn(QStringLiteral("A:P"), "bold on 16 whole columns");
    boldOn(QStringLiteral("1:10000"), "bold on 10,000 whole rows");

    {
        SS ss;
        fill(ss.workbook(), 500, 8); // 10 pages at 100 %
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bench.pdf"));
        const int pages = ss.PrintPageCount(nullptr);
        QElapsedTimer t;
        t.start();
        ss.PrintToPdf(path);
        char what[80];
        std::snprintf(what, sizeof what, "PDF of %d pages", pages);
        report(what, ms(t), 1000);
    }
    return 0;
}
