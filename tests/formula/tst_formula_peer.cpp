// Our evaluator against LibreOffice: every formula of the fixture table is computed by
// both, on the same sheet, and the values must agree. One soffice run for the whole table.

#include "TestBook.h"
#include "support/Soffice.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace quorix::formula;

namespace {

// The kind decides which field counts: num holds the value for Num and the truth for Bool
// (anything but 0 is true), text holds UTF-8 for Text and for Formula, where it starts with "=".
// The field that does not count is 0 or null and must not be read; text goes straight into
// fromUtf8.
struct Input {
    const char* cell;
    enum { Num, Text, Bool, Formula } kind;
    double num;
    const char* text;
};

// The sheet the fixtures run on; the fixture file's header describes it.
const Input kInputs[] = {
    {"A1", Input::Num, 5, nullptr},        {"A2", Input::Num, 7, nullptr},
    {"A3", Input::Text, 0, "3"},           {"A5", Input::Num, 8, nullptr},
    {"A6", Input::Num, -2.5, nullptr},     {"B1", Input::Text, 0, "abc"},
    {"B2", Input::Num, 2.5, nullptr},      {"B3", Input::Num, 0.1, nullptr},
    {"B4", Input::Text, 0, "ABC"},         {"B5", Input::Num, 1000, nullptr},
    {"B6", Input::Num, 46383, nullptr},    {"C1", Input::Num, 1, nullptr},
    {"C2", Input::Num, 2, nullptr},        {"C3", Input::Num, 3, nullptr},
    {"C4", Input::Num, 4, nullptr},        {"C5", Input::Num, 5, nullptr},
    {"C6", Input::Num, 6, nullptr},        {"D1", Input::Text, 0, "apple"},
    {"D2", Input::Text, 0, "banana"},      {"D3", Input::Text, 0, "cherry"},
    {"D4", Input::Num, 10, nullptr},       {"C7", Input::Formula, 0, "=1/0"},
    {"E1", Input::Bool, 1, nullptr},
};
// Counted from 0, so A to G are left for the inputs. Formula r of the fixture list sits in this
// column on row r + 1 on both sides, and that shared position is the only link between our value
// and LibreOffice's.
constexpr int kFormulaCol = 7;  // H

// Quotes are escaped along with &, < and >, because formulas go into attributes set in double
// quotes: =A1<"b" becomes =A1&lt;&quot;b&quot;.
QString xml(const QString& s) { return s.toHtmlEscaped(); }

// The order of the returned list matters, since the index becomes the sheet row. A file that can't
// be opened gives an empty list, which the caller's size check catches.
QStringList readFixtures()
{
    QFile f(QStringLiteral(QUORIX_TEST_DATA "/formula/peer-formulas.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(u'#'))
            out << t;
    }
    return out;
}

// One CSV record per line (our fixtures hold no line breaks), RFC 4180 quoting.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    // A line break at the end of the text leaves one last row holding a single empty field. Rows
    // are looked up by formula index and checked for width, so it does no harm.
    for (const QString& line : text.split(u'\n')) {
        QStringList fields;
        QString cur;
        bool quoted = false;
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (quoted) {
                // Inside quotes a doubled quote is one literal quote, and the second one is
                // skipped so that it doesn't close the field: "a""b" gives a"b. This test must
                // come before the one for a closing quote.
                if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                    cur += u'"';
                    ++i;
                } else if (c == u'"') {
                    quoted = false;
                } else {
                    cur += c;
                }
            } else if (c == u'"') {
                quoted = true;
            } else if (c == u',') {
                fields << cur;
                cur.clear();
            } else if (c != u'\r') {
                cur += c;
            }
        }
        // The last field has no comma after it and is added here: a,b gives two fields, and an
        // empty line gives one empty field.
        fields << cur;
        rows << fields;
    }
    return rows;
}

// A null input still gives an element, because cells are placed by counting them. Leaving one out
// would move the rest of the row to the left.
QString cellXml(const Input* in)
{
    if (!in)
        return QStringLiteral("<table:table-cell/>");
    switch (in->kind) {
    // Seventeen significant digits bring a double back unchanged, so both sides compute from the
    // same bits. 0.1 is written as 0.10000000000000001.
    case Input::Num:
        return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"/>")
            .arg(QString::number(in->num, 'g', 17));
    case Input::Text:
        return QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
            .arg(xml(QString::fromUtf8(in->text)));
    case Input::Bool:
        return QStringLiteral("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"%1\"/>")
            .arg(in->num != 0 ? QStringLiteral("true") : QStringLiteral("false"));
    // The msoxl prefix, declared on the document's root element, has the formula read in Excel's
    // syntax. The text keeps its own equals sign: msoxl:=1/0.
    case Input::Formula:
        return QStringLiteral("<table:table-cell table:formula=\"msoxl:%1\"/>").arg(xml(QString::fromUtf8(in->text)));
    }
    return {};
}

// Builds the same two sheets that the test puts into its TestBook. A change to the inputs of one
// side has to be made on the other as well, or the values differ for no fault of the evaluator.
QByteArray buildFods(const QStringList& formulas)
{
    QString rows;
    // At least seven rows are written because the inputs reach down to C7, even if there were
    // fewer formulas than that.
    const int n = std::max<int>(int(formulas.size()), 7);
    for (int r = 0; r < n; ++r) {
        rows += QStringLiteral("<table:table-row>");
        for (int c = 0; c <= kFormulaCol; ++c) {
            if (c == kFormulaCol) {
                rows += r < formulas.size()
                            ? QStringLiteral("<table:table-cell table:formula=\"msoxl:%1\"/>").arg(xml(formulas[r]))
                            : QStringLiteral("<table:table-cell/>");
                continue;
            }
            const Input* found = nullptr;
            // Row and column are turned into a name to find the input: r = 6 and c = 2 give C7.
            // Cells not in the table stay null and are written empty.
            const QString name = columnName(c) + QString::number(r + 1);
            for (const Input& in : kInputs)
                if (name == QLatin1String(in.cell))
                    found = &in;
            rows += cellXml(found);
        }
        rows += QStringLiteral("</table:table-row>\n");
    }
    // The rows go in with a single arg() call, so a percent sign followed by a digit inside a
    // formula is left as it is. The second sheet's 100 and 200 match the values set on sheet 1 of
    // the book.
    const QString doc = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:msoxl=\"http://schemas.microsoft.com/office/excel/formula\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
        "<office:body><office:spreadsheet>\n"
        // Excel's rules: text compares without case, criteria take wildcards.
        "<table:calculation-settings table:case-sensitive=\"false\" table:use-wildcards=\"true\" "
        "table:search-criteria-must-apply-to-whole-cell=\"true\"/>\n"
        "<table:table table:name=\"Sheet1\">\n%1</table:table>\n"
        "<table:table table:name=\"Sheet 2\"><table:table-row>"
        "<table:table-cell office:value-type=\"float\" office:value=\"100\"/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"200\"/>"
        "</table:table-row></table:table>\n"
        "</office:spreadsheet></office:body></office:document>\n").arg(rows);
    return doc.toUtf8();
}

// LibreOffice's own codes for errors Excel calls #NUM! or #VALUE!.
bool sameError(ErrorCode ours, const QString& peer)
{
    // An identical error text agrees at once. The codes below are accepted only for the errors
    // named with them, so another Err: code counts as a mismatch.
    if (peer == errorText(ours))
        return true;
    if (peer == QLatin1String("Err:502"))  // invalid argument
        return ours == ErrorCode::Num || ours == ErrorCode::Value;
    if (peer == QLatin1String("Err:504"))  // wrong parameter
        return ours == ErrorCode::Value;
    return false;
}

// Returns an empty string when the values agree, otherwise our value as text for the failure
// message. Our type picks the comparison, and the peer's text is then read as that type.
QString agree(const Value& ours, const QString& peer)
{
    switch (ours.type()) {
    case Value::Type::Empty: return peer.isEmpty() ? QString() : QStringLiteral("ours empty");
    case Value::Type::Number: {
        bool ok = false;
        // The formatted forms below are tried only if this plain conversion fails. 12.5% is then
        // read as 0.125.
        double p = peer.toDouble(&ok);
        // LibreOffice gives some results a format of their own: percent, date, time.
        static const QRegularExpression percent(QStringLiteral("^(-?[0-9.]+)%$"));
        static const QRegularExpression date(QStringLiteral("^([0-9]{2})/([0-9]{2})/([0-9]{4})$"));
        static const QRegularExpression time(QStringLiteral("^([0-9]{2}):([0-9]{2}):([0-9]{2}) (AM|PM)$"));
        if (auto m = percent.match(peer); !ok && m.hasMatch())
            p = m.captured(1).toDouble(&ok) / 100;
        // The date is month first and becomes a count of days from 30 December 1899: 01/31/1900
        // gives 32. Text such as 02/30/2020 fits the pattern but is no valid date, so ok stays
        // false.
        if (auto m = date.match(peer); !ok && m.hasMatch()) {
            const QDate d(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
            p = double(QDate(1899, 12, 30).daysTo(d));
            ok = d.isValid();
        }
        if (auto m = time.match(peer); !ok && m.hasMatch()) {
            // The remainder turns hour 12 into 0 before the afternoon's 12 is added: 12 AM is 0,
            // 12 PM is 12, and 06:00:00 PM is 18 hours, or 0.75 of a day.
            const int h = m.captured(1).toInt() % 12 + (m.captured(4) == QLatin1String("PM") ? 12 : 0);
            p = (h * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt()) / 86400.0;
            ok = true;
        }
        if (!ok)
            return QStringLiteral("ours %1").arg(QString::number(ours.toNumber(), 'g', 17));
        const double o = ours.toNumber();
        // The tolerance is absolute up to 1 and relative above it: 1e-13 for a peer value of 0.5,
        // 1e-10 for 1000. A NaN on our side fails the comparison and is reported.
        if (std::fabs(o - p) <= 1e-13 * std::max(1.0, std::fabs(p)))
            return {};
        return QStringLiteral("ours %1").arg(QString::number(o, 'g', 17));
    }
    case Value::Type::Text:
        return peer == ours.toText() ? QString() : QStringLiteral("ours \"%1\"").arg(ours.toText());
    case Value::Type::Boolean: {
        const QString b = ours.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return peer == b ? QString() : QStringLiteral("ours %1").arg(b);
    }
    case Value::Type::Error:
        return sameError(ours.errorCode(), peer) ? QString()
                                                 : QStringLiteral("ours %1").arg(errorText(ours.errorCode()));
    }
    // Not empty, so a type without a case above would count as a mismatch.
    return QStringLiteral("?");
}

}  // namespace

class TestFormulaPeer : public QObject {
    Q_OBJECT

private slots:
    void valuesEqualLibreOffice();
};

void TestFormulaPeer::valuesEqualLibreOffice()
{
    const QStringList formulas = readFixtures();
    // Without this a missing or emptied fixture file would give no formulas, no mismatches and a
    // pass.
    QVERIFY(formulas.size() > 100);

    // Our side.
    TestBook book;
    for (const Input& in : kInputs) {
        switch (in.kind) {
        case Input::Num: book.set(0, QLatin1String(in.cell), Value::number(in.num)); break;
        case Input::Text: book.set(0, QLatin1String(in.cell), Value::text(QString::fromUtf8(in.text))); break;
        case Input::Bool: book.set(0, QLatin1String(in.cell), Value::boolean(in.num != 0)); break;
        case Input::Formula: QVERIFY(book.setFormula(0, QLatin1String(in.cell), QString::fromUtf8(in.text))); break;
        }
    }
    book.set(1, QStringLiteral("A1"), Value::number(100));
    book.set(1, QStringLiteral("A2"), Value::number(200));
    for (int r = 0; r < formulas.size(); ++r) {
        const QString cell = columnName(kFormulaCol) + QString::number(r + 1);
        QVERIFY2(book.setFormula(0, cell, formulas[r]), qPrintable(formulas[r]));
        ParseResult p = parseFormula(formulas[r]);
        // The book accepting a formula is not enough: its parsed expression must also pass
        // canEvaluate. The message names the formula that stopped the test.
        QVERIFY2(canEvaluate(p.expr), qPrintable(formulas[r]));
    }
    // Comes after all inputs and formulas are set, since book.values is read below. It also comes
    // before the check for soffice, so a machine without LibreOffice still tests parsing and
    // recalculation and skips just the comparison.
    QCOMPARE(book.recalc(), 0);

    // LibreOffice's side.
    if (!soffice::available())
        QSKIP("soffice is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fods = dir.filePath(QStringLiteral("peer.fods"));
    {
        // The inner scope destroys the QFile, which flushes and closes it before soffice opens the
        // same path.
        QFile f(fods);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(buildFods(formulas));
    }
    // UTF-8, values rather than their shown text
    const QString csv = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false");
    // The filter options name comma (44) and double quote (34) as separator and text delimiter,
    // the two characters parseCsv works with.
    const soffice::Result lo = soffice::convert({fods}, csv, dir.path());
    QVERIFY2(lo.ok, qPrintable(lo.message));
    QFile csvFile(soffice::outputPath(fods, csv, dir.path()));
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(csvFile.readAll()));

    QStringList mismatches;
    for (int r = 0; r < formulas.size(); ++r) {
        // A missing or short row gives an empty string instead of an index out of range. That is a
        // mismatch unless our value is empty too.
        const QString peer = r < rows.size() && rows[r].size() > kFormulaCol ? rows[r][kFormulaCol] : QString();
        const Value ours = book.values.value(TestBook::key(0, r, kFormulaCol));
        const QString why = agree(ours, peer);
        if (!why.isEmpty())
            mismatches << QStringLiteral("%1: LibreOffice \"%2\", %3").arg(formulas[r], peer, why);
    }
    // Mismatches are collected and reported together, so one slow soffice run shows every formula
    // that differs.
    if (!mismatches.isEmpty())
        QFAIL(qPrintable(u'\n' + mismatches.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestFormulaPeer)
#include "tst_formula_peer.moc"
