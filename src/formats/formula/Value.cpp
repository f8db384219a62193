/*
 * Builds, compares and converts formula values and expressions, and turns errors, references and
 * numbers into text and back. The factories start from a default object and set the type tag plus
 * the fields that go with it; the comparisons check the tag first and then look at the fields that
 * matter for it. References are written from the column name up through cell and area, but read
 * back through the full formula parser. The number conversions near the end work to 15 significant
 * digits when writing and rounding.
 */
#include "formats/formula/Formula.h"
#include "formats/formula/FormulaInternal.h"
#include "formats/numfmt/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorix::formula {

namespace {
struct ErrorName {
    ErrorCode code;
    const char* text;
};
// One table serves all three lookups below, so an error added here gains its text, its parsing and
// its numeric code together.
constexpr ErrorName kErrors[] = {
    {ErrorCode::Null, "#NULL!"}, {ErrorCode::Div0, "#DIV/0!"}, {ErrorCode::Value, "#VALUE!"},
    {ErrorCode::Ref, "#REF!"},   {ErrorCode::Name, "#NAME?"},  {ErrorCode::Num, "#NUM!"},
    {ErrorCode::NA, "#N/A"},
};
}  // namespace

QString errorText(ErrorCode code)
{
    for (const auto& e : kErrors)
        if (e.code == code)
            return QString::fromLatin1(e.text);
    // A code with no table entry still shows as an error rather than as blank text.
    return QStringLiteral("#N/A");
}

// The whole text must match apart from case: "#div/0!" is found, but surrounding spaces or further
// text give no result.
std::optional<ErrorCode> errorFromText(const QString& text)
{
    for (const auto& e : kErrors)
        if (text.compare(QLatin1String(e.text), Qt::CaseInsensitive) == 0)
            return e.code;
    return std::nullopt;
}

// Comparing against the table instead of casting the int means an unlisted code gives nullopt, not
// an ErrorCode without a name.
std::optional<ErrorCode> errorFromCode(int code)
{
    for (const auto& e : kErrors)
        if (int(e.code) == code)
            return e.code;
    return std::nullopt;
}

Value Value::number(double d)
{
    Value v;
    v.m_type = Type::Number;
    v.m_number = d;
    return v;
}

Value Value::text(const QString& s)
{
    Value v;
    v.m_type = Type::Text;
    v.m_text = s;
    return v;
}

Value Value::boolean(bool b)
{
    Value v;
    v.m_type = Type::Boolean;
    // Booleans share m_number with numbers, stored as exactly 1 or 0; displayText and operator==
    // rely on that.
    v.m_number = b ? 1 : 0;
    return v;
}

Value Value::error(ErrorCode e)
{
    Value v;
    v.m_type = Type::Error;
    v.m_error = e;
    return v;
}

QString Value::displayText() const
{
    switch (m_type) {
    case Type::Empty: return {};
    case Type::Number: return generalNumberText(m_number);
    case Type::Text: return m_text;
    case Type::Boolean: return m_number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Type::Error: return errorText(m_error);
    }
    return {};
}

// The type check comes first because numbers and booleans share a field: number 1 and TRUE are
// unequal. Text compares case-sensitively here, and a NaN number is unequal even to itself.
bool Value::operator==(const Value& o) const
{
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case Type::Empty: return true;
    case Type::Number:
    case Type::Boolean: return m_number == o.m_number;
    case Type::Text: return m_text == o.m_text;
    case Type::Error: return m_error == o.m_error;
    }
    return false;
}

QString generalNumberText(double d) { return numfmt::generalText(d); }

// ---------------------------------------------------------------------------------------

QString columnName(int col)
{
    QString s;
    int c = col;
    if (c < 0)
        return QStringLiteral("?");
    do {
        // Letters have no zero digit, hence the minus one after each division. Column 25 gives
        // "Z"; column 26 gives "A", then 26 / 26 - 1 = 0 gives another "A", making "AA".
        s.prepend(QChar(u'A' + c % 26));
        c = c / 26 - 1;
    } while (c >= 0);
    return s;
}

// Rows and columns are zero-based inside and one-based in text: row 4, col 27 with colAbs set
// reads "$AB5".
QString cellName(const CellRef& r)
{
    QString s;
    if (r.colAbs)
        s += u'$';
    s += columnName(r.col);
    if (r.rowAbs)
        s += u'$';
    s += QString::number(r.row + 1);
    return s;
}

namespace detail {

bool sheetNameNeedsQuotes(const QString& name)
{
    if (name.isEmpty())
        return true;
    // A leading digit forces quotes, so a sheet called "2024" can't be mistaken for a number or a
    // row.
    const QChar c0 = name.at(0);
    if (!(c0.isLetter() || c0 == u'_'))
        return true;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'.'))
            return true;
    // A name that reads as a cell reference ("A1", "IV16384") or as R1C1 must be quoted.
    int i = 0;
    while (i < name.size() && name.at(i).isLetter() && name.at(i).unicode() < 128)
        ++i;
    // One to three ASCII letters followed by nothing but digits count as a cell reference, whether
    // or not that column exists. "Q1" is quoted; "Sales2024" has five letters and is not.
    if (i > 0 && i <= 3 && i < name.size()) {
        bool digits = true;
        for (int j = i; j < name.size(); ++j)
            digits = digits && name.at(j).isDigit();
        if (digits)
            return true;
    }
    return false;
}

}  // namespace detail

static QString sheetPrefix(const AreaRef& r)
{
    if (r.sheet.isEmpty())
        return {};
    QString n = r.sheet;
    // A span of sheets is joined before quoting, so one pair of quotes surrounds both names, as in
    // 'My Data:Sheet3'!. If either name needs quotes, the whole span gets them.
    if (!r.lastSheet.isEmpty() && r.lastSheet != r.sheet)
        n += u':' + r.lastSheet;
    bool quote = detail::sheetNameNeedsQuotes(r.sheet) ||
                 (!r.lastSheet.isEmpty() && detail::sheetNameNeedsQuotes(r.lastSheet));
    if (quote) {
        QString q = n;
        // An apostrophe inside a quoted name is doubled, otherwise it would end the name early.
        q.replace(u'\'', QStringLiteral("''"));
        return u'\'' + q + QStringLiteral("'!");
    }
    return n + u'!';
}

// The short forms need absolute bounds on the hidden axis; with relative ones the full corners are
// written, so that the difference isn't lost. An area covering the whole sheet meets both tests
// and is written as columns, since that test comes first.
QString areaName(const AreaRef& r)
{
    // Whole columns and whole rows read as "A:C" and "2:5".
    if (r.first.row == 0 && r.last.row == kMaxRows - 1 && r.first.rowAbs && r.last.rowAbs) {
        auto col = [](const CellRef& c) { return (c.colAbs ? QStringLiteral("$") : QString()) + columnName(c.col); };
        return sheetPrefix(r) + col(r.first) + u':' + col(r.last);
    }
    if (r.first.col == 0 && r.last.col == kMaxCols - 1 && r.first.colAbs && r.last.colAbs) {
        auto row = [](const CellRef& c) {
            return (c.rowAbs ? QStringLiteral("$") : QString()) + QString::number(c.row + 1);
        };
        return sheetPrefix(r) + row(r.first) + u':' + row(r.last);
    }
    QString s = sheetPrefix(r) + cellName(r.first);
    // isArea keeps a one-cell area distinct from a single cell, so "A1:A1" does not shrink to
    // "A1".
    if (r.isArea || !(r.first == r.last))
        s += u':' + cellName(r.last);
    return s;
}

// The text is parsed as a formula and accepted only if its root is a plain reference. "A1+1" has a
// binary root and gives nullopt, as do syntax errors and roots of kind RefError. The isName
// callback denies every word, so no defined name is recognised.
std::optional<AreaRef> parseReference(const QString& text)
{
    ParseContext ctx;
    ctx.isName = [](const QString&) { return false; };
    ParseResult pr = parseFormula(u'=' + text.trimmed(), ctx);
    if (!pr.ok() || pr.expr.kind != Expr::Kind::Ref)
        return std::nullopt;
    return pr.expr.ref;
}

// ---------------------------------------------------------------------------------------

Expr Expr::makeNumber(double d)
{
    Expr e;
    e.kind = Kind::Number;
    e.number = d;
    return e;
}
Expr Expr::makeText(const QString& s)
{
    Expr e;
    e.kind = Kind::Text;
    e.text = s;
    return e;
}
Expr Expr::makeBool(bool b)
{
    Expr e;
    e.kind = Kind::Boolean;
    e.boolean = b;
    return e;
}
Expr Expr::makeError(ErrorCode c)
{
    Expr e;
    e.kind = Kind::Error;
    e.error = c;
    return e;
}
Expr Expr::makeRef(const AreaRef& r)
{
    Expr e;
    e.kind = Kind::Ref;
    e.ref = r;
    return e;
}
Expr Expr::makeName(const QString& n)
{
    Expr e;
    e.kind = Kind::Name;
    e.text = n;
    return e;
}
Expr Expr::makeUnary(Op op, Expr a)
{
    Expr e;
    e.kind = Kind::Unary;
    e.op = op;
    e.args.push_back(std::move(a));
    return e;
}
Expr Expr::makeBinary(Op op, Expr a, Expr b)
{
    Expr e;
    e.kind = Kind::Binary;
    e.op = op;
    e.args.reserve(2);
    e.args.push_back(std::move(a));
    e.args.push_back(std::move(b));
    return e;
}
Expr Expr::makeFunc(int index, std::vector<Expr> args)
{
    Expr e;
    e.kind = Kind::Func;
    e.func = index;
    // An index without a function entry leaves the text empty; the node still carries the index,
    // which is what sameExpr compares.
    if (const FunctionInfo* f = functionByIndex(index))
        e.text = detail::functionNameText(f);
    e.args = std::move(args);
    return e;
}
// The rpn bytes are the node's identity for sameExpr; the display text plays no part in the
// comparison.
Expr Expr::makeOpaque(const QByteArray& rpn, const QString& display)
{
    Expr e;
    e.kind = Kind::Opaque;
    e.rpn = rpn;
    e.text = display;
    return e;
}

// Compares structure, not meaning: A1+B1 and B1+A1 differ because arguments are matched in order.
// Numbers must be exactly equal, while names ignore case.
bool sameExpr(const Expr& a, const Expr& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Expr::Kind::Invalid:
    case Expr::Kind::Missing: return true;
    case Expr::Kind::Number: return a.number == b.number;
    case Expr::Kind::Text: return a.text == b.text;
    case Expr::Kind::Boolean: return a.boolean == b.boolean;
    case Expr::Kind::Error: return a.error == b.error;
    case Expr::Kind::Ref: return a.ref == b.ref;
    case Expr::Kind::RefError:
        // Row and column are left out, so two broken references on the same sheet match whatever
        // coordinates they still hold.
        return a.ref.sheet == b.ref.sheet && a.ref.isArea == b.ref.isArea;
    case Expr::Kind::Name: return a.text.compare(b.text, Qt::CaseInsensitive) == 0;
    case Expr::Kind::Opaque: return a.rpn == b.rpn;
    case Expr::Kind::Unary:
    case Expr::Kind::Binary:
    case Expr::Kind::Paren:
    case Expr::Kind::Func:
        // Paren and Func nodes don't use op, so a difference there must not make them unequal.
        if (a.op != b.op && a.kind != Expr::Kind::Paren && a.kind != Expr::Kind::Func)
            return false;
        if (a.kind == Expr::Kind::Func && a.func != b.func)
            return false;
        if (a.args.size() != b.args.size())
            return false;
        for (size_t i = 0; i < a.args.size(); ++i)
            if (!sameExpr(a.args[i], b.args[i]))
                return false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------

namespace detail {

// Strips sign, currency and percent from the outside in, then checks the rest strictly before
// converting. "(1,234.5)" sets neg, drops the parentheses and the comma, and returns -1234.5.
// Anything unrecognised gives nullopt, not zero.
std::optional<double> textToNumber(const QString& in)
{
    QString s = in.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool neg = false;
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        neg = true;
        s = s.mid(1, s.size() - 2).trimmed();
    }
    if (s.startsWith(u'-')) {
        // Toggled rather than set, because parentheses may already have negated: "(-5)" comes out
        // as 5.
        neg = !neg;
        s = s.mid(1).trimmed();
    } else if (s.startsWith(u'+')) {
        s = s.mid(1).trimmed();
    }
    if (s.startsWith(u'$'))
        s = s.mid(1).trimmed();
    // Allows the sign after the currency mark, as in "$-5". If a minus was already taken, the
    // second one stays and the syntax check rejects it.
    if (s.startsWith(u'-') && !neg) {
        neg = true;
        s = s.mid(1).trimmed();
    }
    double scale = 1;
    if (s.endsWith(u'%')) {
        scale = 0.01;
        s.chop(1);
        s = s.trimmed();
    }
    if (s.isEmpty())
        return std::nullopt;
    // Thousands separators: only between digit groups of three, before any point.
    QString digits;
    int point = s.indexOf(u'.');
    int ePos = -1;
    for (int i = 0; i < s.size(); ++i)
        if (s.at(i) == u'e' || s.at(i) == u'E') {
            ePos = i;
            break;
        }
    // Grouping applies to the integer part alone. In "1.5,000" the comma lies after the point, is
    // left in place and fails the syntax check.
    int intEnd = point >= 0 ? point : (ePos >= 0 ? ePos : s.size());
    if (s.left(intEnd).contains(u',')) {
        const QStringList groups = s.left(intEnd).split(u',');
        for (int g = 0; g < groups.size(); ++g) {
            const QString& part = groups.at(g);
            // The first group may have one to three characters and later ones exactly three, so
            // "1234,567" and "12,34" are refused. Non-digits within a group are caught further
            // down.
            if (g == 0 ? (part.isEmpty() || part.size() > 3) : part.size() != 3)
                return std::nullopt;
        }
        digits = s.left(intEnd).remove(u',') + s.mid(intEnd);
    } else {
        digits = s;
    }
    // Only plain decimal syntax: digits, one point, an exponent.
    int i = 0;
    int n = digits.size();
    int mant = 0;
    while (i < n && digits.at(i).isDigit() && digits.at(i).unicode() < 128) {
        ++i;
        ++mant;
    }
    if (i < n && digits.at(i) == u'.') {
        ++i;
        while (i < n && digits.at(i).isDigit() && digits.at(i).unicode() < 128) {
            ++i;
            ++mant;
        }
    }
    if (mant == 0)
        return std::nullopt;
    if (i < n && (digits.at(i) == u'e' || digits.at(i) == u'E')) {
        ++i;
        if (i < n && (digits.at(i) == u'+' || digits.at(i) == u'-'))
            ++i;
        int ed = 0;
        while (i < n && digits.at(i).isDigit() && digits.at(i).unicode() < 128) {
            ++i;
            ++ed;
        }
        if (ed == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    double d = digits.toDouble(&ok);
    // A well-formed number can still be out of range: "1e999" ends here.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    d *= scale;
    return neg ? -d : d;
}

QString numberToText(double d)
{
    // Also catches negative zero, which would otherwise print as "-0".
    if (d == 0)
        return QStringLiteral("0");
    char buf[400];
    const double a = std::fabs(d);
    // NaN and infinity fail this range test too and take the %G branch.
    if (a >= 1e-9 && a < 1e15) {
        // Plain decimals with 15 significant digits: 0.00000015, 123456789012345.
        const int mag = int(std::floor(std::log10(a)));
        // 1234.5 has mag 3, so 11 decimals give "1234.50000000000", trimmed to "1234.5". The lower
        // clamp matters just below 1e15, where log10 can round up to 15 and make the count
        // negative.
        const int decimals = std::clamp(14 - mag, 0, 30);
        std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
        QString s = QString::fromLatin1(buf);
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
        // Rounding may have carried into a 16th digit (999999999999999.9).
        if (QStringView(s).count(u'.') == 0 && s.size() - (d < 0 ? 1 : 0) > 15)
            std::snprintf(buf, sizeof buf, "%.15G", d);
        else
            return s;
    } else {
        std::snprintf(buf, sizeof buf, "%.15G", d);
    }
    QString s = QString::fromLatin1(buf);
    int e = s.indexOf(u'E');
    if (e >= 0) {
        // "1.5E+20": drop zeros of the mantissa, keep two exponent digits.
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        if (mant.contains(u'.')) {
            while (mant.endsWith(u'0'))
                mant.chop(1);
            if (mant.endsWith(u'.'))
                mant.chop(1);
        }
        QChar sign = exp.at(0);
        QString ed = exp.mid(1);
        // Some C libraries pad the exponent to three digits; "1E+020" becomes "1E+20", while
        // "1E+100" keeps all three.
        while (ed.size() > 2 && ed.startsWith(u'0'))
            ed.remove(0, 1);
        s = mant + u'E' + sign + ed;
    } else if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

// Mode 0 rounds to nearest, positive modes round away from zero, negative ones towards it.
// Negative digits round left of the point: 1234 with digits -2 becomes 12.34, then 12, then 1200.
double roundDigits(double x, int digits, int mode)
{
    if (!std::isfinite(x))
        return x;
    if (digits > 15)
        digits = 15;
    // Beyond this, 10 to the power of digits would overflow to infinity. The check also precedes
    // std::abs, which can't represent the negation of the smallest int.
    if (digits < -308)
        return 0;
    const double p = std::pow(10.0, std::abs(digits));
    // p is a positive power in both directions, since fractions such as 0.01 have no exact binary
    // form.
    double scaled = digits >= 0 ? x * p : x / p;
    // If scaling overflows, x is already far too large to have decimals to round, so it is
    // returned as is.
    if (!std::isfinite(scaled))
        return x;
    // Take the 15 significant digits Excel works with, so 2.675 * 100 = 267.49999999999997
    // counts as 267.5.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, scaled, std::chars_format::general, 15);
    double clean = scaled;
    std::from_chars(buf, res.ptr, clean);
    double r;
    if (mode == 0)
        r = std::round(clean);  // halves away from zero
    else if (mode > 0)
        r = clean < 0 ? -std::ceil(-clean) : std::ceil(clean);
    else
        r = std::trunc(clean);
    double out = digits >= 0 ? r / p : r * p;
    return out == 0 ? 0.0 : out;  // no negative zero
}

}  // namespace detail

}  // namespace quorix::formula
