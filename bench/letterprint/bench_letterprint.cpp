// Printing figures for a 50-page letter, offscreen: one and two copies through the print job to
// a PDF printer, the preview opened until both boxes are painted, one screen step of the
// preview, and the memory taken by paging through every screen.

#include "controls/richtext/TextControl.h"
#include "letters/frmPrintPre.h"
#include "letters/modPrint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    // Sorts its own copy. The five samples collected for each figure give index 2, the third
    // smallest; an empty vector is not allowed.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the number of resident pages: 25,600 pages of 4,096 bytes are
    // 100 MB. Unlike a peak it can also fall, which the growth figures need. An unreadable file
    // gives 0.
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QByteArray letterRtf(int pages)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ";
    for (int p = 1; p <= pages; ++p) {
        // \pagebb makes the heading paragraph start a new page; page 1 goes without it. The \pard
        // after the heading switches it off again, otherwise each of the 30 body paragraphs would
        // open a page of its own.
        rtf += p > 1 ? "\\pard\\pagebb " : "\\pard ";
        rtf += "{\\b Page " + QByteArray::number(p) + "}\\par\\pard ";
        for (int line = 0; line < 30; ++line)
            rtf += "We thank you for your order and confirm the delivery of the goods named below.\\par ";
    }
    return rtf + "}";
}

void report(const char *what, double value, const char *unit, double target)
{
    // The limit itself does not pass: a value equal to the target is marked MISSED.
    std::printf("%-44s %9.1f %s   (target %s %.0f %s)%s\n", what, value, unit, "<", target, unit,
                value < target ? "" : "   MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is fixed when the QApplication is constructed, so the default has to be in
    // place by then. A value from outside is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    richtext::TextControl tx;
    tx.resize(800, 600);
    tx.show();
    tx.loadBytes(letterRtf(50), 5);
    // Lets the shown control handle its pending events before its page count is read and the first
    // job is printed.
    QApplication::processEvents();
    std::printf("letter: %d pages\n", tx.CurrentPages());

    // Each call makes a fresh printer and writes to the same out.pdf. Creating the printer and
    // setting its paper stay outside the timed span, which covers the job alone. A failed job is
    // announced, but its time still enters the samples.
    const auto printOnce = [&](int copies) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        SetPrinterPaper(&printer, &tx);
        QElapsedTimer t;
        t.start();
        if (!PrintLetterJob(&tx, &printer, 1, tx.CurrentPages(), copies))
            std::printf("print job failed\n");
        return double(t.nsecsElapsed()) / 1e6;
    };
    printOnce(1); // warm-up: fonts and glyph caches
    std::vector<double> one, two;
    // One and two copies alternate, so a slow spell of the machine affects both series rather than
    // only one.
    for (int i = 0; i < 5; ++i) {
        one.push_back(printOnce(1));
        two.push_back(printOnce(2));
    }
    report("print job, 1 copy of 50 pages, to PDF", median(one), "ms", 250);
    report("print job, 2 copies of 50 pages, to PDF", median(two), "ms", 500);

    std::vector<double> open, step;
    for (int i = 0; i < 5; ++i) {
        // Started before the form is constructed, so the figure includes its set-up. grab()
        // renders a widget at once, without waiting for the event loop, so both boxes are really
        // painted when the time is taken.
        QElapsedTimer t;
        t.start();
        frmPrintPre pre(&tx);
        pre.show();
        (void)pre.Picture1->grab();
        (void)pre.Picture2->grab();
        open.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        // A changed value makes the scroll bar emit its signal; the two grabs then force the new
        // contents to be painted within the measured step.
        pre.VScroll1->setValue(pre.VScroll1->value() + 1);
        (void)pre.Picture1->grab();
        (void)pre.Picture2->grab();
        step.push_back(double(t.nsecsElapsed()) / 1e6);
        pre.Cancel->click();
    }
    report("preview opened, both boxes painted", median(open), "ms", 300);
    report("preview, one screen step", median(step), "ms", 30);

    // Memory over paging every screen, twice (the second pass shows whether it keeps growing).
    frmPrintPre pre(&tx);
    pre.show();
    // Visits every scroll position including the maximum, painting both boxes at each, and returns
    // to 0 so that the second pass starts where the first did.
    const auto pageAll = [&] {
        for (int v = 0; v <= pre.VScroll1->maximum(); ++v) {
            pre.VScroll1->setValue(v);
            (void)pre.Picture1->grab();
            (void)pre.Picture2->grab();
        }
        pre.VScroll1->setValue(0);
    };
    // Measured with the preview already open, so the cost of opening it is not counted as growth.
    const double before = residentMB();
    pageAll();
    const double afterFirst = residentMB();
    pageAll();
    const double afterSecond = residentMB();
    report("memory growth, paging all 25 screens", afterFirst - before, "MB", 20);
    // The first pass may fill caches; the second should find them filled. Readings of 120, 135 and
    // 135.4 MB give growths of 15 and 0.4, both within their targets.
    report("memory growth, paging them again", afterSecond - afterFirst, "MB", 1);
    pre.Cancel->click();
    return 0;
}
