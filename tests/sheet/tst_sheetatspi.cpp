// Assistive technology reads the sheet as a table: formtool view under Xvfb, read over the
// AT-SPI bus by pyatspi.

#include "controls/sheet/SS.h"
#include "SheetFixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Saves a protected form with one added value to a file, opens it in formtool on a session bus of
// its own, and searches the text that comes back for the table, three cells and a column heading.
// The sheet is written in this process and read in another, so the file is the only link between
// them.
class TestSheetAtspi : public QObject
{
    Q_OBJECT

private slots:
    void cellsReadAsATable();
};

void TestSheetAtspi::cellsReadAsATable()
{
    for (const char *tool : {"Xvfb", "dbus-run-session"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP("Xvfb or dbus is not installed");
    if (!QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher"))
        || QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        QSKIP("at-spi2-core or python3-pyatspi is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.xls"));
    {
        sheet::SS ss;
        sheetfix::protectedForm(ss.workbook());
        ss.SetTextRC(2, 2, QStringLiteral("12.5"));
        QCOMPARE(ss.Write(path, 4), 0);
    }
    QProcess p;
    // Stderr is merged in so that a failed check prints everything the session said.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The first -- ends dbus-run-session's own options. The cell pairs count from 0, unlike
    // SetTextRC: 1,1 is the cell written above as 2,2 and must read 12.5.
    p.start(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral(QUORIX_SOURCE_DIR "/tests/sheet/atspi_session.sh"),
             QStringLiteral(QUORIX_BIN_DIR "/formtool"), QStringLiteral("view"), path, QStringLiteral("--"),
             QStringLiteral("formtool"), QStringLiteral("0,0"), QStringLiteral("1,1"), QStringLiteral("1,2")});
    QVERIFY(p.waitForFinished(90000));
    const QString out = QString::fromUtf8(p.readAll());
    QVERIFY2(p.exitCode() == 0, qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("table Sheet rows>=")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("cell 0,0 table cell 'Order form'")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("cell 1,1 table cell '12.5'")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("cell 1,2 table cell ''")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("column 2 C")), qPrintable(out));
}

QTEST_MAIN(TestSheetAtspi)
#include "tst_sheetatspi.moc"
