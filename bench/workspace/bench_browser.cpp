// Masters browser: time to scan a category of 10,000 masters in 100 subfolders and fill the
// tree, and whether the busy cursor and the meter show while it runs.
//   bench_browser [-platform offscreen]

#include "controls/elastic/ElasticPanel.h"
#include "platform/UserStore.h"
#include "shared/Globals.h"
#include "workspace/frmOutline.h"
#include "workspace/modOutline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
    UserStore::ResetCache();

    // Management: 100 subfolders, each 10 titles with examples 1 to 10.
    const QString masters = tmp.path() + QStringLiteral("/Masters/Letters/");
    const QString category = masters + QStringLiteral("Management/");
    QElapsedTimer make;
    make.start();
    for (int s = 0; s < 100; ++s) {
        const QString sub = category + QStringLiteral("Group %1").arg(s, 3, 10, QLatin1Char('0'));
        QDir().mkpath(sub);
        for (int t = 0; t < 10; ++t)
            for (int n = 1; n <= 10; ++n) {
                QFile f(sub + QStringLiteral("/Title %1-%2.rtf").arg(t).arg(n));
                f.open(QIODevice::WriteOnly);
                f.write("{\\rtf1 /~x~/}");
            }
    }
    std::printf("made 10000 masters in %.0f ms\n", double(make.elapsed()));

    Paths[1] = QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/disc");
    Paths[2] = masters;
    AppMode = 1;
    ElasticEnabled = true;
    LettersCategory = 5;

    // Scan alone (files listed, sorted and turned into rows).
    QElapsedTimer scanTimer;
    scanTimer.start();
    const MasterScan scan = ScanCategory(masters, QStringLiteral("Management"), QStringLiteral("rtf"));
    const double scanMs = scanTimer.nsecsElapsed() / 1e6;

    // The browser's whole load: scan and tree.
    auto *w = new frmOutline;
    // The rows repaint the meter and the tree as they go (no event loop runs): watch the meter's
    // value and the cursor at each change.
    int valueChanges = 0;
    bool busyDuringRows = true;
    QObject::connect(w->CSMeter1, &QProgressBar::valueChanged, [&](int v) {
        if (v <= 0)
            return; // the load resetting the meter
        ++valueChanges;
        if (!QApplication::overrideCursor() || QApplication::overrideCursor()->shape() != Qt::WaitCursor)
            busyDuringRows = false;
    });
    QElapsedTimer loadTimer;
    loadTimer.start();
    BrowserLoad(w);
    const double loadMs = loadTimer.nsecsElapsed() / 1e6;

    int rows = w->OutlineItemCount;
    std::printf("scan only:            %8.1f ms (%lld rows)\n", scanMs, static_cast<long long>(scan.rows.size()));
    std::printf("scan and fill tree:   %8.1f ms (%d rows, target < 500 ms)\n", loadMs, rows);
    std::printf("meter: %d value changes, final %d of %d; busy cursor during rows: %s\n", valueChanges,
                w->CSMeter1->value(), w->CSMeter1->maximum(), busyDuringRows ? "yes" : "no");
    std::printf("after load: cursor restored: %s, tree shown: %s\n",
                QApplication::overrideCursor() ? "no" : "yes", w->vsElastic1->isVisible() ? "yes" : "no");
    w->close();
    return 0;
}
