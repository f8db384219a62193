// formtool's master-form commands:
//   formtool prepare IN OUT [--settings FILE] [--mode 1|2] [--standard]
//       opens IN as the form opener does (detection, personalisation from the settings file,
//       whose CDDrive names the source drive; the mode its marker records; then --mode),
//       saves OUT (never onto the source drive) and prints the marker, mode, print area,
//       SalesTaxAmtCell and the selected cell
//   formtool masters DIR
//       writes the sample master forms into DIR, one folder per category

#include "formats/biff/Biff.h"
#include "forms/FormSettings.h"
#include "forms/MasterRules.h"
#include "forms/SampleMasters.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QTextStream>

using namespace quorix;

namespace {

// Runs the two commands on master forms. RunFormCommand looks at the first argument and passes the
// whole list, command word included, to Prepare or Masters, whose return value becomes the exit
// code. Prepare carries one workbook and one DocInfo through SetFormMode, SetEditMode and the
// writer in that order, so a later step sees what an earlier one left in them. Errors go through
// this function to standard error with code 1, which keeps standard output for results.
int Fail(const QString &msg)
{
    QTextStream err(stderr);
    err << "formtool: " << msg << '\n';
    return 1;
}

int Prepare(const QStringList &args)
{
    QString in, out, settingsFile;
    int mode = 0;
    bool standard = false;
    // Starts at 1 because args[0] is the command word. Options and paths may come in any order;
    // the first free word is IN, the second OUT.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--settings") && i + 1 < args.size()) {
            settingsFile = args[++i];
        } else if (a == QLatin1String("--mode") && i + 1 < args.size()) {
            const QString m = args[++i];
            if (m != QLatin1String("1") && m != QLatin1String("2"))
                return Fail(QStringLiteral("--mode takes 1 or 2"));
            // Stays 0 when the option is absent, which later means that the form's own mode is
            // kept.
            mode = m.toInt();
        } else if (a == QLatin1String("--standard")) {
            standard = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return Fail(QStringLiteral("unknown option ") + a);
        } else if (in.isEmpty()) {
            in = a;
        } else if (out.isEmpty()) {
            out = a;
        } else {
            return Fail(QStringLiteral("too many arguments"));
        }
    }
    if (in.isEmpty() || out.isEmpty())
        return Fail(QStringLiteral("usage: formtool prepare IN OUT [--settings FILE] [--mode 1|2] [--standard]"));

    forms::CompanySettings settings;
    QString cdDrive;
    if (!settingsFile.isEmpty()) {
        QString err;
        if (!forms::ReadFormSettings(settingsFile, settings, &cdDrive, &err))
            return Fail(err);
    }
    // Made absolute before the drive test, since a bare name such as out.xls holds no folder to
    // compare.
    const QString inPath = QFileInfo(in).absoluteFilePath();
    const QString outPath = QFileInfo(out).absoluteFilePath();
    // Tested before anything is loaded or written. Without a settings file cdDrive is empty and
    // the rule does not apply.
    if (!cdDrive.isEmpty() && PathUtil::IsInside(outPath, cdDrive))
        return Fail(outPath + QStringLiteral(": form files cannot be written to the source drive (") + cdDrive + QStringLiteral(")"));

    wb::Workbook book;
    const biff::ReadResult rr = biff::readWorkbookFile(inPath, book);
    if (!rr.ok)
        return Fail(QStringLiteral("Unable to load ") + inPath + QStringLiteral(": ") + rr.error);

    DocInfo rec;
    rec.Path = inPath;
    forms::FormContext ctx;
    ctx.openAsSpreadsheet = standard;
    ctx.onSourceDrive = !cdDrive.isEmpty() && PathUtil::IsInside(inPath, cdDrive);
    // Must come before the marker test below: rec holds nothing but its path until this call.
    forms::SetFormMode(book, rec, settings, ctx);
    forms::ModeState state;
    state.justOpened = true;
    forms::PrepResult prep;
    // A marker ending in * selects mode 2; any other, an empty one included, selects mode 1.
    forms::SetEditMode(book, rec, rec.MasterMarker.endsWith(QLatin1Char('*')) ? 2 : 1, false, state, ctx, &prep);
    if (mode != 0)
        forms::SetEditMode(book, rec, mode, true, state, ctx, &prep);

    QTextStream err(stderr);
    biff::WriteResult wr = biff::writeWorkbookFile(book, outPath);
    // The workbook is first written as it stands. Only if that fails is it fitted, with a warning
    // for each item reported, and written once more. An empty list means there was nothing to fit,
    // so a second try would be pointless and the first error is shown.
    if (!wr.ok) {
        const QStringList fitted = biff::fitForExcel5(book);
        if (fitted.isEmpty())
            return Fail(QStringLiteral("Unable to save ") + outPath + QStringLiteral(": ") + wr.error);
        for (const QString &f : fitted)
            err << "warning: " << f << '\n';
        wr = biff::writeWorkbookFile(book, outPath);
        if (!wr.ok)
            return Fail(QStringLiteral("Unable to save ") + outPath + QStringLiteral(": ") + wr.error);
    }

    QTextStream o(stdout);
    o << "marker: " << rec.MasterMarker << '\n';
    o << "mode: " << (rec.CustomizeMode ? 2 : 1) << '\n';
    o << "print area: " << rec.PrintArea << '\n';
    o << "SalesTaxAmtCell: " << rec.SalesTaxAmtCell << '\n';
    o << "selected: " << prep.selectedAddress << '\n';
    return 0;
}

int Masters(const QStringList &args)
{
    if (args.size() != 2)
        return Fail(QStringLiteral("usage: formtool masters DIR"));
    QString err;
    // The paths are printed even when err is set, so a run that stops halfway still shows which
    // files exist.
    const QStringList written = forms::WriteSampleMasters(args[1], &err);
    QTextStream o(stdout);
    for (const QString &p : written)
        o << p << '\n';
    return err.isEmpty() ? 0 : Fail(err);
}

} // namespace

// Runs a master-form command; *handled is false for any other command.
int RunFormCommand(const QStringList &args, bool *handled)
{
    *handled = true;
    const QString cmd = args.value(0);
    if (cmd == QLatin1String("prepare"))
        return Prepare(args);
    if (cmd == QLatin1String("masters"))
        return Masters(args);
    *handled = false;
    // This 0 carries no result; the caller has to look at *handled first.
    return 0;
}
