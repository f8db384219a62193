// formtool view FILE [--save OUT]: the workbook in the spreadsheet control, as a form window
// shows it; closing the window saves it to OUT when given.
// formtool pdf IN OUT: the active sheet's print area (else its used range) as a PDF, laid out
// by the page painter that printing and the preview use.

#include "controls/sheet/SS.h"

#include <QApplication>
#include <QMainWindow>
#include <QTextStream>

namespace {

int failWith(const QString &msg)
{
    QTextStream err(stderr);
    err << "formtool: " << msg << '\n';
    return 1;
}

} // namespace

int sheetCommandMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString cmd = args.value(0);
    if (cmd == QLatin1String("pdf")) {
        if (args.size() != 3)
            return failWith(QStringLiteral("usage: formtool pdf IN OUT"));
        sheet::SS ss;
        int type = 0;
        if (ss.Read(args[1], type) != sheet::kOk)
            return failWith(args[1] + QStringLiteral(": ") + ss.LastError());
        if (ss.PrintToPdf(args[2]) != sheet::kOk)
            return failWith(args[2] + QStringLiteral(": ") + ss.LastError());
        return 0;
    }
    // view
    QString file, saveTo;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--save") && i + 1 < args.size())
            saveTo = args[++i];
        else if (file.isEmpty())
            file = args[i];
        else
            return failWith(QStringLiteral("usage: formtool view FILE [--save OUT]"));
    }
    QMainWindow win;
    auto *ss = new sheet::SS(&win);
    ss->SetAppName(QStringLiteral("formtool"));
    ss->SetShowEditBar(true);
    ss->SetShowTabs(true);
    win.setCentralWidget(ss);
    if (!file.isEmpty()) {
        int type = 0;
        if (ss->Read(file, type) != sheet::kOk)
            return failWith(file + QStringLiteral(": ") + ss->LastError());
        ss->SetTableName(file);
    }
    win.setWindowTitle(file.isEmpty() ? QStringLiteral("Sheet") : file);
    win.resize(1000, 700);
    win.show();
    ss->SetFocus();
    const int rc = app.exec();
    if (!saveTo.isEmpty()) {
        ss->EndCellEdit();
        if (ss->Write(saveTo, 4) != sheet::kOk)
            return failWith(saveTo + QStringLiteral(": ") + ss->LastError());
    }
    return rc;
}
