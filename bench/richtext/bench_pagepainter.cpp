// Figures for the page painter and the editing control on a long letter: layout time, page
// count, time to draw one page onto a 300-dpi image and a PDF, and the time of one keystroke in
// page view with the status bar joined (which counts lines on every caret move).
//
//   bench_pagepainter [pages]      (default 50)

#include "controls/richtext/PagePainter.h"
#include "controls/richtext/StatusBar.h"
#include "controls/richtext/TextControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <cstdio>

using namespace richtext;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    QStringList lines;
    for (int i = 0; i < pages * 45; ++i)
        lines << QStringLiteral("Line %1 of a long letter, with enough words to fill the line.").arg(i + 1);

    TextControl c;
    StatusBar status;
    c.setStatusBar(&status);
    c.resize(1000, 800);
    QElapsedTimer t;
    t.start();
    c.setText(lines.join(QStringLiteral("\r\n")));
    const int n = c.CurrentPages();
    std::printf("set text and lay out %lld lines: %lld ms, %d pages\n", qlonglong(lines.size()),
                qlonglong(t.elapsed()), n);

    QImage img(2550, 3300, QImage::Format_RGB32);
    t.restart();
    for (int p = 1; p <= std::min(n, 10); ++p) {
        QPainter painter(&img);
        c.setPrintDevice(&painter);
        img.setDotsPerMeterX(11811);
        img.setDotsPerMeterY(11811);
        c.PrintPage(p);
    }
    std::printf("draw a page at 300 dpi: %.1f ms\n", t.elapsed() / double(std::min(n, 10)));

    QTemporaryDir dir;
    t.restart();
    {
        QPdfWriter pdf(dir.filePath(QStringLiteral("b.pdf")));
        pdf.setPageSize(QPageSize(QPageSize::Letter));
        pdf.setPageMargins({});
        QPainter painter(&pdf);
        c.setPrintDevice(&painter);
        for (int p = 1; p <= n; ++p) {
            if (p > 1)
                pdf.newPage();
            c.PrintPage(p);
        }
    }
    std::printf("print %d pages to PDF: %lld ms\n", n, qlonglong(t.elapsed()));

    c.show();
    c.setFocus();
    c.setSelStart(c.TextLength() / 2);
    t.restart();
    const int keys = 200;
    for (int i = 0; i < keys; ++i)
        QTest::keyClick(&c, Qt::Key_X);
    std::printf("keystroke in the middle of the letter: %.2f ms\n", t.elapsed() / double(keys));
    t.restart();
    for (int i = 0; i < 20; ++i)
        c.grab();
    std::printf("repaint the view: %.1f ms\n", t.elapsed() / 20.0);
    return 0;
}
