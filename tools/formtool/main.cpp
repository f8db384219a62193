// formtool: reads Excel 5/7 workbooks through the program's engine.
//   formtool dump FILE        everything the engine read, one line per item
//   formtool csv FILE         the first sheet's shown values as CSV
//   formtool convert IN OUT   read and write back through the engine
//   formtool records FILE     the records of the workbook stream, one per line (type, length, bytes)
//   formtool prepare ..., formtool masters DIR: see FormCommands.cpp
//   formtool view FILE [--save OUT]   the workbook in the spreadsheet control (SheetCommands.cpp)
//   formtool pdf IN OUT       the print area of the active sheet as a PDF, as printing lays it out

#include "formats/biff/Biff.h"
#include "formats/biff/Compound.h"
#include "formats/biff/Records.h"
#include "formats/workbook/Workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using namespace quorix;
using namespace quorix::wb;

namespace {

// Picks the command from the arguments and prints what the engine makes of a workbook. main tries
// the window and PDF commands first, then the form commands, and handles the rest itself. For
// dump, csv and convert it loads a Workbook, which dump and csv only read and convert writes out
// again; records skips that model and walks the raw stream. The small text functions, starting
// with this one, turn values, colours and formats into single-line pieces for dump, so line breaks
// and quotes inside a text are escaped.
QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar ch : s) {
        if (ch == u'"' || ch == u'\\')
            out += u'\\';
        if (ch == u'\n')
            out += QStringLiteral("\\n");
        else if (ch == u'\r')
            out += QStringLiteral("\\r");
        else if (ch == u'\t')
            out += QStringLiteral("\\t");
        else
            out += ch;
    }
    return out + u'"';
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3, where 17 digits
// would give 0.30000000000000004. The decimal sign is a point whatever the system's locale.
QString num(double d)
{
    return QString::number(d, 'g', 15);
}

// Gives the index and the colour it stands for in this workbook's palette, as six hex digits:
// index 10 holding 0xff becomes 10:0000ff. The automatic colour is caught first and never looked
// up.
QString colorText(const Workbook &b, ColorIndex c)
{
    if (c == kColorAuto)
        return QStringLiteral("auto");
    return QStringLiteral("%1:%2").arg(c).arg(b.palette().color(c), 6, 16, QLatin1Char('0'));
}

// Judges by the value alone, so a formula cell is named after its result; dump prints the formula
// separately.
QString typeName(const Cell &c)
{
    switch (c.value.type()) {
    case Value::Type::Empty: return QStringLiteral("blank");
    case Value::Type::Number: return QStringLiteral("number");
    case Value::Type::Text: return QStringLiteral("text");
    case Value::Type::Boolean: return QStringLiteral("boolean");
    case Value::Type::Error: return QStringLiteral("error");
    }
    return QString();
}

// Only text is quoted, which keeps the text "TRUE" apart from the boolean TRUE and the text "5"
// apart from the number 5.
QString valueText(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Empty: return QString();
    case Value::Type::Number: return num(v.toNumber());
    case Value::Type::Text: return quoted(v.toText());
    case Value::Type::Boolean: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Value::Type::Error: return formula::errorText(v.errorCode());
    }
    return QString();
}

QString fontText(const Workbook &b, const Font &f)
{
    // A point is 20 twips, so 200 gives 10. Dividing by 20.0 rather than 20 keeps half points: 210
    // gives 10.5.
    QStringList parts{quoted(f.name), num(f.heightTwips / 20.0)};
    if (f.bold) parts << QStringLiteral("bold");
    if (f.italic) parts << QStringLiteral("italic");
    // Printed as a number because it holds a kind of underline, not just on or off.
    if (f.underline) parts << QStringLiteral("underline=%1").arg(f.underline);
    if (f.strikeout) parts << QStringLiteral("strikeout");
    if (f.outline) parts << QStringLiteral("outline");
    if (f.shadow) parts << QStringLiteral("shadow");
    parts << QStringLiteral("color=") + colorText(b, f.color);
    return parts.join(u' ');
}

QString formatText(const Workbook &b, const CellFormat &f)
{
    QStringList p;
    p << QStringLiteral("numfmt=") + quoted(f.numberFormat);
    p << QStringLiteral("font=") + fontText(b, f.font);
    // The wrap part brings its own comma and vanishes when off: values 2 and 1 with wrap and no
    // rotation give align=2,1,wrap,orient=0.
    p << QStringLiteral("align=%1,%2%3,orient=%4").arg(int(f.alignment.horizontal)).arg(int(f.alignment.vertical))
             .arg(f.alignment.wrap ? QStringLiteral(",wrap") : QString()).arg(f.alignment.orientation);
    const Borders &bd = f.borders;
    // Style 0 means no line, so its colour is left out; style 1 in the automatic colour gives
    // 1/auto.
    auto side = [&](const BorderLine &l) {
        return l.style ? QStringLiteral("%1/%2").arg(l.style).arg(colorText(b, l.color)) : QStringLiteral("0");
    };
    p << QStringLiteral("borders=%1,%2,%3,%4").arg(side(bd.left), side(bd.right), side(bd.top), side(bd.bottom));
    if (f.pattern.pattern)
        p << QStringLiteral("pattern=%1 fg=%2 bg=%3").arg(f.pattern.pattern).arg(colorText(b, f.pattern.fg), colorText(b, f.pattern.bg));
    p << QStringLiteral("locked=%1 hidden=%2").arg(int(f.locked)).arg(int(f.hidden));
    return p.join(u' ');
}

// The dash keeps the field in its place on the line when no range is set.
QString optRange(const std::optional<Range> &r)
{
    return r ? rangeAddress(*r) : QStringLiteral("-");
}

void dump(const Workbook &b, QTextStream &out)
{
    out << "workbook sheets=" << b.sheetCount() << " active=" << b.activeSheet
        << " date1904=" << int(b.date1904) << '\n';
    // Lists only colours that differ from the standard palette. Entry 0 prints as 8, since BIFF
    // numbers its changeable colours from 8.
    for (int i = 0; i < Palette::kSize; ++i) {
        const ColorRef c = b.palette().entries()[i];
        if (c != Palette::standard().entries()[i])
            out << "palette " << (i + 8) << ' ' << QStringLiteral("%1").arg(c, 6, 16, QLatin1Char('0')) << '\n';
    }
    for (const DefinedName &n : b.names()) {
        out << "name " << quoted(n.name) << " scope=" << n.scopeSheet;
        // A name that is a plain area has a range, and only then is its sheet looked up; otherwise
        // its expression is turned back into formula text.
        if (n.range)
            out << " sheet=" << quoted(b.sheet(n.sheet).name()) << " area=" << rangeAddress(*n.range);
        else
            out << " formula=" << quoted(formula::formulaToText(n.expr));
        out << '\n';
    }
    for (int s = 0; s < b.sheetCount(); ++s) {
        const Sheet &sh = b.sheet(s);
        out << "sheet " << s << ' ' << quoted(sh.name()) << '\n';
        const SheetProtection &pr = sh.protection;
        out << "  protection enabled=" << int(pr.enabled)
            << " password=" << QStringLiteral("%1").arg(pr.passwordHash, 4, 16, QLatin1Char('0'))
            << " objects=" << int(pr.objects) << " scenarios=" << int(pr.scenarios) << '\n';
        const PrintSettings &p = sh.print;
        out << "  print area=" << optRange(sh.printArea) << " titlerows=" << optRange(sh.printTitleRows)
            << " titlecols=" << optRange(sh.printTitleCols) << " fittopage=" << int(p.fitToPage)
            << " wide=" << p.fitWide << " tall=" << p.fitTall << " scale=" << p.scale
            << " hcenter=" << int(p.hCenter) << " vcenter=" << int(p.vCenter)
            << " landscape=" << int(p.landscape) << " nocolor=" << int(p.noColor)
            << " margins=" << num(p.leftMargin) << ',' << num(p.rightMargin) << ',' << num(p.topMargin)
            << ',' << num(p.bottomMargin) << " gridlines=" << int(p.gridlines)
            << " headings=" << int(p.headings) << " header=" << quoted(p.header)
            << " footer=" << quoted(p.footer) << '\n';
        const ViewSettings &v = sh.view;
        // A selection may consist of several areas, which are joined by commas, as in A1:B2,D4.
        QStringList sel;
        for (const Range &r : v.selection)
            sel << rangeAddress(r);
        out << "  view zoom=" << v.zoom << " gridlines=" << int(v.gridlines) << " headings=" << int(v.headings)
            << " active=" << cellAddress(v.activeCell) << " selection=" << sel.join(u',')
            << " frozen=" << v.frozenRows << ',' << v.frozenCols << '\n';
        out << "  columns default=" << sh.defaultColWidthChars;
        for (auto it = sh.colWidths().cbegin(); it != sh.colWidths().cend(); ++it)
            out << ' ' << columnName(it.key()) << '=' << it.value();
        out << '\n';
        if (!sh.rowHeights().isEmpty()) {
            out << "  rows default=" << sh.defaultRowHeight;
            // Keys count from 0, so 1 is added to give the row number a user sees: key 0 prints as
            // 1.
            for (auto it = sh.rowHeights().cbegin(); it != sh.rowHeights().cend(); ++it)
                out << ' ' << (it.key() + 1) << '=' << it.value();
            out << '\n';
        }
        // The maps for columns and rows, like the cells below, hold an index into the workbook's
        // one format table, not a format of their own.
        for (auto it = sh.colFormats().cbegin(); it != sh.colFormats().cend(); ++it)
            out << "  colformat " << columnName(it.key()) << ' ' << formatText(b, b.formats().at(it.value())) << '\n';
        for (auto it = sh.rowFormats().cbegin(); it != sh.rowFormats().cend(); ++it)
            out << "  rowformat " << (it.key() + 1) << ' ' << formatText(b, b.formats().at(it.value())) << '\n';
        for (const auto &[k, c] : sh.cells()) {
            // The key packs row and column together, and these two functions take it apart.
            const int r = Sheet::keyRow(k), col = Sheet::keyCol(k);
            out << "  cell " << cellAddress(r, col) << ' ' << typeName(c);
            if (!c.value.isEmpty())
                out << " value=" << valueText(c.value);
            if (c.formula)
                out << " formula=" << quoted(b.formulaText(s, r, col));
            // The shown text is the value after its number format: 0.5 under 0% has value=0.5 but
            // shown="50%". A blank cell prints no value, yet still gets this part because it can
            // carry a format.
            out << " shown=" << quoted(b.shownText(s, r, col)) << ' ' << formatText(b, b.formats().at(c.format)) << '\n';
        }
        for (const DrawingObject &o : sh.objects)
            out << "  object type=" << int(o.type) << " from=" << cellAddress(o.row1, o.col1) << " to="
                << cellAddress(o.row2, o.col2) << " line=" << colorText(b, o.lineColor) << '/' << o.lineStyle
                << '/' << o.lineWeight << " fill=" << o.fillPattern << '/' << colorText(b, o.fillFg)
                << (o.printable ? "" : " noprint") << (o.locked ? "" : " unlocked") << '\n';
    }
}

// Appends one field to the line. A comma, quote or line break would be taken for structure by a
// CSV reader, so a field holding one is wrapped in quotes and its inner quotes are doubled: a"b
// becomes "a""b". Other text goes in unchanged.
void appendCsvField(QString &line, const QString &s)
{
    bool quote = false;
    for (QChar ch : s)
        quote = quote || ch == u',' || ch == u'"' || ch == u'\n' || ch == u'\r';
    if (!quote) {
        line += s;
        return;
    }
    line += u'"';
    for (QChar ch : s) {
        if (ch == u'"')
            line += u'"';
        line += ch;
    }
    line += u'"';
}

// The first sheet's shown values, row by row up to the used range's last row and column.
QByteArray csv(const Workbook &b)
{
    QByteArray out;
    const Sheet &sh = b.sheet(0);
    const auto used = sh.usedRange();
    // An empty sheet gives no bytes at all, not a blank line.
    if (!used)
        return out;
    QString line;
    // Counts from row 0 rather than from the first used row, so leading empty rows keep their
    // lines and the fields keep their column positions.
    for (int r = 0; r <= used->r2; ++r) {
        line.clear();
        int col = 0;
        for (const auto &entry : sh.cells().row(r)) {
            const int c = Sheet::keyCol(entry.first);
            // col is the column whose field is open, and each comma moves on by one. With cells in
            // B and D, one comma leads to B and two more to D, giving ,b,,d. This relies on the
            // row's cells arriving in column order.
            for (; col < c; ++col)
                line += u',';
            appendCsvField(line, b.shownText(0, r, c));
        }
        // Fills up to the last used column so that rows have the same number of fields. If that is
        // D (c2 = 3), a row with only A gives a,,, and an empty row gives three commas.
        for (; col < used->c2; ++col)
            line += u',';
        line += u'\n';
        out += line.toUtf8();
    }
    return out;
}

// Prints nothing on failure and returns 1; main words the message.
int records(const QString &path, QTextStream &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    QList<biff::CompoundStream> streams;
    QStringList names;
    QString err;
    // Either stream name will do, since Excel 5/7 files use Book and later ones Workbook. Only the
    // first stream found is listed.
    if (!biff::readCompoundStreams(f.readAll(), {QStringLiteral("Book"), QStringLiteral("Workbook")}, &streams, &names, &err)
        || streams.isEmpty())
        return 1;
    const QByteArray &s = streams[0].data;
    out << "stream " << streams[0].name << " size=" << s.size() << '\n';
    biff::Bytes b(s);
    // A record is a two-byte type, a two-byte length and then the data. The condition makes sure
    // that the four header bytes are there before they are read.
    for (qsizetype i = 0; i + 4 <= s.size();) {
        const int type = b.u16(i), len = b.u16(i + 2);
        if (type == 0 && len == 0)
            break; // padding
        // At most 48 data bytes are shown, with dots when there are more. If the length runs past
        // the end of the stream, mid() returns just the bytes that exist.
        out << QStringLiteral("%1 %2 %3 ").arg(i, 6).arg(type, 4, 16, QLatin1Char('0')).arg(len, 4)
            << s.mid(i + 4, std::min(len, 48)).toHex(' ') << (len > 48 ? " ..." : "") << '\n';
        // The length does not count the header: a record at 0 with length 8 is followed by one at
        // 12.
        i += 4 + len;
    }
    return 0;
}

int failWith(const QString &msg)
{
    QTextStream err(stderr);
    // Line breaks become spaces so that a message stays on one line. The copy is needed because
    // replace() changes the string it is called on.
    err << "formtool: " << QString(msg).replace(u'\n', u' ') << '\n';
    return 1;
}

// Qt's own warnings never reach standard error: there a failure is the tool's one line. Only
// a fatal one is said, on one line.
void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Qt ends the process once the handler returns from a fatal message, so this is the last
    // chance to say why.
    if (type == QtFatalMsg)
        failWith(message);
}

} // namespace

// Declared here by hand, without a header. If the parameters change in the definition, they must
// change here too or the program will not link.
int RunFormCommand(const QStringList &args, bool *handled);
int sheetCommandMain(int argc, char **argv); // SheetCommands.cpp

int main(int argc, char **argv)
{
    // Decided from the raw arguments, before any application object exists: a process may have
    // only one, and these commands create a QApplication of their own.
    if (argc >= 2 && (qstrcmp(argv[1], "view") == 0 || qstrcmp(argv[1], "pdf") == 0))
        return sheetCommandMain(argc, argv);
    // Installed before the application object so that warnings raised while it starts are covered
    // too.
    qInstallMessageHandler(qtMessage);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    {
        bool handled = false;
        // Comes before the argument checks below because the form commands take other counts and
        // options. With no arguments nothing is handled and the usage line follows.
        const int rc = RunFormCommand(args, &handled);
        if (handled)
            return rc;
    }
    const QString usage = QStringLiteral("usage: formtool dump FILE | csv FILE | records FILE | convert IN OUT");
    if (args.size() < 2)
        return failWith(usage);
    const QString cmd = args[0];
    // convert needs exactly three words and the others exactly two. The comparison rejects convert
    // with two and dump with three; dump with four makes both sides false, so the last test
    // catches it.
    if ((cmd == QLatin1String("convert")) != (args.size() == 3) || args.size() > 3)
        return failWith(usage);
    // Handled before the workbook is loaded, so the records can be listed even if the engine
    // cannot read the file.
    if (cmd == QLatin1String("records")) {
        QTextStream out(stdout);
        return records(args[1], out) == 0 ? 0 : failWith(args[1] + QStringLiteral(": not a workbook"));
    }
    Workbook book;
    // The CSV shows values only: formula cells as the results the file holds.
    biff::ReadOptions options;
    // Off for csv alone. convert needs it on so that formulas are written back as formulas and not
    // as their results.
    options.formulas = cmd != QLatin1String("csv");
    const biff::ReadResult rr = biff::readWorkbookFile(args[1], book, options);
    if (!rr.ok)
        return failWith(args[1] + QStringLiteral(": ") + rr.error);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    if (cmd == QLatin1String("dump")) {
        dump(book, out);
        for (const QString &w : rr.warnings)
            out << "warning " << quoted(w) << '\n';
    } else if (cmd == QLatin1String("csv")) {
        // The stream has its own buffer while fwrite goes straight to stdout, so the buffer is
        // emptied first to keep the output in order. The bytes are already UTF-8 and need no
        // further encoding.
        out.flush();
        const QByteArray text = csv(book);
        if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()))
            return failWith(QStringLiteral("cannot write the output"));
    } else if (cmd == QLatin1String("convert")) {
        const biff::WriteResult wr = biff::writeWorkbookFile(book, args[2]);
        if (!wr.ok)
            return failWith(args[2] + QStringLiteral(": ") + wr.error);
    } else {
        return failWith(usage);
    }
    return 0;
}
