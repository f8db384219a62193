// Replace All in a long letter: 10,000 matches spread over a letter of about 100 Letter pages,
// replaced by a longer word through the editing control (one undo step), as the Replace dialog
// does it. Target: under 1 s.

#include "controls/richtext/TextControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Two matches in each line; 5,000 lines fill about 100 pages.
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("Line %1: our offer stands, and the offer is good for thirty days.").arg(i);
    const QString text = lines.join(QStringLiteral("\r\n"));

    std::vector<double> runs;
    int pages = 0, replaced = 0;
    for (int run = 0; run < 3; ++run) {
        richtext::TextControl c;
        c.resize(900, 700);
        c.setPageWidth(12240);
        c.setPageHeight(15840);
        c.setText(text);
        pages = c.CurrentPages();
        QElapsedTimer t;
        t.start();
        replaced = c.replaceAll(QStringLiteral("offer"), QStringLiteral("proposal"), false, true);
        pages = std::max(pages, c.CurrentPages());
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("replace all: %d matches in a %d-page letter: %.0f ms (median of 3; target under 1000 ms)\n",
                replaced, pages, runs[1]);
    return 0;
}
