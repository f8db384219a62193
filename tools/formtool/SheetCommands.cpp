// formtool view FILE [--save OUT]: the workbook in the spreadsheet control, as a form window
// shows it; closing the window saves it to OUT when given.
// formtool pdf IN OUT: the active sheet's print area (else its used range) as a PDF, laid out
// by the page painter that printing and the preview use.

#include "controls/sheet/SS.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTextStream>

namespace {

// Hosts the spreadsheet control outside the main program, in one of two ways. The pdf command
// reads a file into a control that is never shown, prints it and returns without an event loop.
// The view command puts the control in a window, ties menu items to its member functions, loads
// the file if one is named and runs until the window closes; only then does it save. Both take
// their error text from the control's LastError and report it through this function, which gives
// exit code 1.
int failWith(const QString &msg)
{
    QTextStream err(stderr);
    err << "formtool: " << msg << '\n';
    return 1;
}

} // namespace

int sheetCommandMain(int argc, char **argv)
{
    // Has to exist before the control is built, because Qt widgets need a QApplication. The
    // program name is cut off next, so args[0] is the command.
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString cmd = args.value(0);
    if (cmd == QLatin1String("pdf")) {
        // Three words: the command itself, IN and OUT.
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
    // Owned by the window, so nothing deletes it here. Closing a QMainWindow only hides it by
    // default, and win lives until this function returns, so the control can still be saved after
    // the event loop ends.
    auto *ss = new sheet::SS(&win);
    ss->SetAppName(QStringLiteral("formtool"));
    ss->SetShowEditBar(true);
    ss->SetShowTabs(true);
    win.setCentralWidget(ss);
    // The control's own commands, to try them by hand.
    auto add = [&](QMenu *menu, const QString &text, int (sheet::SS::*member)()) {
        // The captures are copies because add's parameters are gone by the time the action fires.
        // Passing ss as context ends the connection when the control is destroyed. A cancelled
        // dialog is a normal outcome and brings up no warning.
        QObject::connect(menu->addAction(text), &QAction::triggered, ss, [ss, member, text] {
            const int rc = (ss->*member)();
            if (rc != sheet::kOk && rc != sheet::kCancelled)
                QMessageBox::warning(ss, text, ss->LastError());
        });
    };
    QMenu *edit = win.menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("Cu&t"), &sheet::SS::EditCut);
    add(edit, QStringLiteral("&Copy"), &sheet::SS::EditCopy);
    add(edit, QStringLiteral("&Paste"), &sheet::SS::EditPaste);
    add(edit, QStringLiteral("Copy &Right"), &sheet::SS::EditCopyRight);
    add(edit, QStringLiteral("Copy &Down"), &sheet::SS::EditCopyDown);
    add(edit, QStringLiteral("&Sort..."), &sheet::SS::SortDlg);
    add(edit, QStringLiteral("&Go To..."), &sheet::SS::GotoDlg);
    add(edit, QStringLiteral("Define &Name..."), &sheet::SS::DefinedNameDlg);
    add(edit, QStringLiteral("Ca&lculation..."), &sheet::SS::CalculationDlg);
    QMenu *format = win.menuBar()->addMenu(QStringLiteral("F&ormat"));
    add(format, QStringLiteral("&Font..."), &sheet::SS::FormatFontDlg);
    add(format, QStringLiteral("&Alignment..."), &sheet::SS::FormatAlignmentDlg);
    add(format, QStringLiteral("&Border..."), &sheet::SS::FormatBorderDlg);
    add(format, QStringLiteral("&Pattern..."), &sheet::SS::FormatPatternDlg);
    add(format, QStringLiteral("&Number..."), &sheet::SS::FormatNumberDlg);
    add(format, QStringLiteral("Column &Width..."), &sheet::SS::ColWidthDlg);
    add(format, QStringLiteral("Row &Height..."), &sheet::SS::RowHeightDlg);
    add(format, QStringLiteral("Color Pa&lette..."), &sheet::SS::ColorPaletteDlg);
    add(format, QStringLiteral("Pro&tection..."), &sheet::SS::ProtectionDlg);
    // Cannot go through add, which takes members without arguments. The state is read at each
    // click, so the item works as a toggle.
    QObject::connect(format->addAction(QStringLiteral("&Enable Protection")), &QAction::triggered, ss,
                     [ss] { ss->SetEnableProtection(!ss->EnableProtection()); });
    QMenu *draw = win.menuBar()->addMenu(QStringLiteral("&Draw"));
    const std::pair<const char *, int> modes[] = {{"&Line", sheet::kModeLine}, {"&Rectangle", sheet::kModeRectangle},
                                                  {"&Oval", sheet::kModeOval}, {"&Arc", sheet::kModeArc},
                                                  {"&Polygon", sheet::kModePolygon}};
    // The mode is copied into a new capture of the same name, as C++17 does not let a lambda
    // capture a structured binding directly.
    for (const auto &[text, mode] : modes)
        QObject::connect(draw->addAction(QLatin1String(text)), &QAction::triggered, ss, [ss, mode = mode] { ss->SetMode(mode); });
    add(draw, QStringLiteral("Line &Style..."), &sheet::SS::LineStyleDlg);
    add(draw, QStringLiteral("Object &Name..."), &sheet::SS::ObjNameDlg);
    add(draw, QStringLiteral("Object &Options..."), &sheet::SS::ObjOptionsDlg);
    add(draw, QStringLiteral("Bring to &Front"), &sheet::SS::ObjBringToFront);
    add(draw, QStringLiteral("Send to &Back"), &sheet::SS::ObjSendToBack);
    QMenu *fileMenu = win.menuBar()->addMenu(QStringLiteral("&File"));
    add(fileMenu, QStringLiteral("Page Set&up..."), &sheet::SS::FilePageSetupDlg);
    add(fileMenu, QStringLiteral("Print Pre&view"), &sheet::SS::FilePrintPreview);
    // The file is optional; without one the window opens on a new control titled "Sheet". A failed
    // read returns before show(), so no window appears.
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
    // Blocks until the last window is closed, which is when Qt ends the loop by default.
    const int rc = app.exec();
    if (!saveTo.isEmpty()) {
        // Comes before Write so that an entry still open in a cell is finished first. Saving asks
        // no question, and a failure replaces the loop's exit code with 1.
        ss->EndCellEdit();
        if (ss->Write(saveTo, 4) != sheet::kOk)
            return failWith(saveTo + QStringLiteral(": ") + ss->LastError());
    }
    return rc;
}
