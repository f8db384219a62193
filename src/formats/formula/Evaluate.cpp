/*
 * Computes the value of a parsed formula by walking its expression tree once, recursively.
 * Evaluation yields operands that are either plain values or still references to cells, so range
 * functions can see the cells while scalar code reduces a reference to one value as late as
 * possible. Cells, names, the clock and the host position all come from the context, so nothing is
 * cached between evaluations. Errors travel as ordinary values: a helper returns or stores the
 * first one met and its caller passes it on. Two further tree walks tell beforehand whether a
 * formula can be computed here and whether it is volatile.
 */
#include "formats/formula/Formula.h"
#include "formats/formula/FormulaInternal.h"
#include "formats/cp1252/Cp1252.h"
#include "formats/numfmt/NumberFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorix::formula {

// ---------------------------------------------------------------------------------------
// EvalContext and NameTable defaults

int EvalContext::sheetIndex(const QString& name) const { return name.isEmpty() ? hostSheet() : -1; }

// Visits the non-blank cells row by row and stops as soon as the visitor returns false. Callers
// depend on blanks being skipped: COUNTA counts each visited cell, and COUNTIF and COUNTBLANK work
// out the blanks as rectangle size minus visits.
void EvalContext::forEachCell(int sheet, int row1, int col1, int row2, int col2,
                              const std::function<bool(int, int, const Value&)>& visit)
{
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) {
            Value v = cellValue(sheet, r, c);
            if (!v.isEmpty() && !visit(r, c, v))
                return;
        }
}

// No value means that the name is undefined, which the evaluator turns into #NAME?.
std::optional<Expr> EvalContext::nameExpr(const QString&) { return std::nullopt; }

int NameTable::nameIndex(const QString&) const { return 0; }
QString NameTable::nameAt(int) const { return {}; }
int NameTable::sheetIndex(const QString&) const { return -1; }
QString NameTable::sheetName(int) const { return {}; }
int NameTable::externSheetIndex(int, int) const { return 0; }

namespace {

// Function numbers the evaluator computes.
constexpr int kEvaluated[] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,
    17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  29,  30,  31,  32,  33,  34,
    35,  36,  37,  38,  39,  46,  48,  56,  57,  59,  63,  64,  65,  66,  67,  68,  69,
    70,  71,  72,  73,  74,  76,  77,  82,  86,  97,  98,  99,  100, 101, 102, 105, 109,
    111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 124, 126, 127, 128, 129, 130,
    131, 140, 141, 162, 169, 183, 184, 190, 193, 194, 197, 198, 212, 213, 221, 227, 228, 229, 230,
    231, 279, 285, 288, 298, 321, 336, 337, 342, 343, 345, 346, 347,
    // lookup, ranking, dates and finance
    28,  58,  60,  75,  78,  142, 143, 144, 148, 167, 168, 216, 219, 220, 269, 276, 299,
    318, 319, 320, 325, 326,
};

}  // namespace

namespace detail {
// A linear search, because the table is not in ascending order. A number listed here also needs a
// case in Evaluator::call, since one without a case falls through to #NAME?.
bool evaluatorKnows(int index)
{
    return std::find(std::begin(kEvaluated), std::end(kEvaluated), index) != std::end(kEvaluated);
}
}  // namespace detail

namespace {

using detail::numberToText;
using detail::textToNumber;

// Bounds how deeply names may expand into other names. A name that refers to itself, directly or
// through others, therefore ends in #NAME? instead of recursing until the stack is gone.
constexpr int kMaxNameDepth = 32;
// Longest text a joining or repeating step may give. Exactly 32767 characters still pass; one more
// gives #VALUE!.
constexpr int kMaxTextLength = 32767;

// A computed operand: a value, or a reference to cells (sheet range, rectangle).
struct Operand {
    // Tells which fields count: when true the sheets and the rectangle are meaningful and v stays
    // unused, when false only v and missing are.
    bool isRef = false;
    Value v;
    // Inclusive range of sheet indices; refOperand puts the smaller one first, so loops can run
    // upwards.
    int sheet1 = 0, sheet2 = 0;
    // Zero-based, inclusive corners. Code that computes a size as r2 - r1 + 1 relies on r1 <= r2
    // and c1 <= c2.
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool missing = false;  // an omitted argument

    static Operand val(Value x)
    {
        Operand o;
        o.v = std::move(x);
        return o;
    }
    // True for a reference to exactly one cell on one sheet. A plain value is not single, although
    // it also holds one item.
    bool single() const { return isRef && sheet1 == sheet2 && r1 == r2 && c1 == c2; }
};

// Equality with a relative tolerance of 2^-48, about 3.6e-15. For 0.1+0.2 against 0.3 the gap is
// about 5.6e-17 and the tolerance about 1.1e-15, so they count as equal.
bool approxEqual(double a, double b)
{
    // The exact test is needed for two zeros, where the tolerance is 0 and the strict comparison
    // below fails, and for equal infinities, whose difference is NaN. Since the tolerance scales
    // with the operands, no nonzero number equals zero.
    if (a == b)
        return true;
    const double d = std::fabs(a - b);
    return d < std::max(std::fabs(a), std::fabs(b)) * (1.0 / (1ull << 48));
}

// Adds, but turns the rounding residue of a near-total cancellation into a true zero. With a =
// 0.1+0.2 and b = -0.3 plain addition leaves about 5.6e-17, while this returns 0. Operands of the
// same sign cannot cancel, so they are added as they are.
double approxAdd(double a, double b)
{
    double r = a + b;
    if (((a < 0 && b > 0) || (a > 0 && b < 0)) && approxEqual(a, -b))
        return 0.0;
    return r;
}

// A number as an int argument (a count, an index): truncated, and kept in range.
int clampInt(double d)
{
    // NaN needs its own answer, because it passes through clamp unchanged and converting it to int
    // is undefined. The clamp comes before the cast for the same reason: 1e20 becomes 1000000000,
    // and -2.7 becomes -2.
    if (std::isnan(d))
        return 0;
    return int(std::trunc(std::clamp(d, -1.0e9, 1.0e9)));
}

// The last gate for computed numbers: an infinity or NaN from overflow or an invalid operation
// becomes #NUM!, so the arithmetic before it need not test for these. Negative zero is replaced by
// plain zero.
Value checkNumber(double d)
{
    if (!std::isfinite(d))
        return Value::error(ErrorCode::Num);
    return Value::number(d == 0 ? 0.0 : d);
}

// Evaluates one formula. It keeps a reference to the context, which must outlive it, and the
// current depth of name expansion; all other state lives in the operands passed between the
// methods.
class Evaluator {
public:
    explicit Evaluator(EvalContext& c) : ctx(c) {}

    // Reduces the final operand to one value. A blank result becomes 0, so a formula that only
    // refers to an empty cell gives 0 rather than a blank.
    Value top(const Expr& e)
    {
        Operand o = eval(e);
        Value v = deref(o);
        if (v.isEmpty())
            return Value::number(0);
        return v;
    }

private:
    EvalContext& ctx;
    // How many names are being expanded at this moment, not how many have been met: eval raises it
    // before entering a definition and lowers it afterwards.
    int nameDepth = 0;

    // ---- references ----------------------------------------------------------------

    Operand refOperand(const AreaRef& r)
    {
        // Names resolve to indices through the context, and a negative index stands for an unknown
        // sheet, which makes the whole reference #REF!. An empty lastSheet means that the
        // reference stays on one sheet.
        int s1 = ctx.sheetIndex(r.sheet);
        int s2 = r.lastSheet.isEmpty() ? s1 : ctx.sheetIndex(r.lastSheet);
        if (s1 < 0 || s2 < 0)
            return Operand::val(Value::error(ErrorCode::Ref));
        Operand o;
        o.isRef = true;
        // Sheets and corners are put in ascending order here, so B3:A1 gives the same operand as
        // A1:B3 and later code need not check the order. Corners outside the grid are pulled back
        // to its edge.
        o.sheet1 = std::min(s1, s2);
        o.sheet2 = std::max(s1, s2);
        o.r1 = std::clamp(std::min(r.first.row, r.last.row), 0, kMaxRows - 1);
        o.r2 = std::clamp(std::max(r.first.row, r.last.row), 0, kMaxRows - 1);
        o.c1 = std::clamp(std::min(r.first.col, r.last.col), 0, kMaxCols - 1);
        o.c2 = std::clamp(std::max(r.first.col, r.last.col), 0, kMaxCols - 1);
        return o;
    }

    // A reference read as one value, as a cell formula reads it.
    Value deref(const Operand& o)
    {
        // Values, and omitted arguments with their blank value, pass straight through. For a
        // reference the outcome depends on its shape: a formula in row 5 that reads A1:A10 as one
        // value gets A5, the same formula in row 20 gets #VALUE!, and so does one that reads a
        // block of several rows and columns.
        if (!o.isRef)
            return o.v;
        // A range over several sheets has no cell that belongs to the host's position, so it
        // cannot be read as one value.
        if (o.sheet1 != o.sheet2)
            return Value::error(ErrorCode::Value);
        if (o.r1 == o.r2 && o.c1 == o.c2)
            return ctx.cellValue(o.sheet1, o.r1, o.c1);
        // Implicit intersection with the host cell's row or column.
        // (also into another sheet: the host's row or column there)
        if (o.c1 == o.c2 && ctx.hostRow() >= o.r1 && ctx.hostRow() <= o.r2)
            return ctx.cellValue(o.sheet1, ctx.hostRow(), o.c1);
        if (o.r1 == o.r2 && ctx.hostCol() >= o.c1 && ctx.hostCol() <= o.c2)
            return ctx.cellValue(o.sheet1, o.r1, ctx.hostCol());
        return Value::error(ErrorCode::Value);
    }

    // Walks the stored cells of a reference sheet by sheet; the operand must be a reference. The
    // visitor returns false to stop.
    void forEach(const Operand& o, const std::function<bool(int, int, const Value&)>& f)
    {
        // forEachCell reports nothing back when it is stopped, so the visitor's last answer is
        // kept here. Without it a stop on one sheet would still go on to the next sheet of the
        // range.
        bool go = true;
        for (int s = o.sheet1; s <= o.sheet2 && go; ++s)
            ctx.forEachCell(s, o.r1, o.c1, o.r2, o.c2, [&](int r, int c, const Value& v) {
                go = f(r, c, v);
                return go;
            });
    }

    // ---- evaluation ----------------------------------------------------------------

    Operand eval(const Expr& e)
    {
        // References come back as references, not as cell contents. That is what lets ROW, OFFSET
        // or SUM work on the cells themselves, while value() does the reading for code that needs
        // one scalar.
        switch (e.kind) {
        case Expr::Kind::Invalid:
        case Expr::Kind::Opaque: return Operand::val(Value::error(ErrorCode::Name));
        case Expr::Kind::Number: return Operand::val(Value::number(e.number));
        case Expr::Kind::Text: return Operand::val(Value::text(e.text));
        case Expr::Kind::Boolean: return Operand::val(Value::boolean(e.boolean));
        case Expr::Kind::Error: return Operand::val(Value::error(e.error));
        // The omission is flagged rather than replaced by a default, because callers differ: SUM
        // takes a zero, COUNT counts it, AND and OR skip it.
        case Expr::Kind::Missing: {
            Operand o;
            o.missing = true;
            return o;
        }
        case Expr::Kind::Ref: return refOperand(e.ref);
        case Expr::Kind::RefError: return Operand::val(Value::error(ErrorCode::Ref));
        case Expr::Kind::Name: {
            if (nameDepth >= kMaxNameDepth)
                return Operand::val(Value::error(ErrorCode::Name));
            // The definition is a local copy for the length of the recursive call. The operand
            // that comes back holds its own value or coordinates, so it stays valid after the
            // definition is gone.
            std::optional<Expr> def = ctx.nameExpr(e.text);
            if (!def || !def->isValid())
                return Operand::val(Value::error(ErrorCode::Name));
            // Raised only around the expansion, so names side by side do not add up: in X+X each X
            // is expanded at depth 1. Only a name inside another name's definition goes deeper.
            ++nameDepth;
            Operand o = eval(*def);
            --nameDepth;
            return o;
        }
        case Expr::Kind::Paren:
            // Parentheses return the inner operand untouched, so (A1:A3) is still a reference for
            // the function around it.
            return e.args.empty() ? Operand::val(Value::error(ErrorCode::Value)) : eval(e.args[0]);
        case Expr::Kind::Unary: return Operand::val(unary(e));
        case Expr::Kind::Binary: return binary(e);
        case Expr::Kind::Func: return call(e);
        }
        return Operand::val(Value::error(ErrorCode::Value));
    }

    // Evaluates and reduces to one value. An omitted argument reads as a blank, which the
    // conversions below then take as 0, an empty text or FALSE.
    Value value(const Expr& e)
    {
        Operand o = eval(e);
        if (o.missing)
            return Value();
        return deref(o);
    }

    // Converts to a number or an error, so callers must test isError() before they use the result.
    // Text goes through textToNumber, and text that does not parse gives #VALUE!. Errors pass
    // through with their own code.
    static Value toNumber(const Value& v)
    {
        switch (v.type()) {
        case Value::Type::Empty: return Value::number(0);
        case Value::Type::Number: return v;
        case Value::Type::Boolean: return Value::number(v.toBool() ? 1 : 0);
        case Value::Type::Text: {
            if (auto d = textToNumber(v.toText()))
                return Value::number(*d);
            return Value::error(ErrorCode::Value);
        }
        case Value::Type::Error: return v;
        }
        return Value::error(ErrorCode::Value);
    }

    // Converts to text, with errors passed through. Booleans use their formula spelling, so TRUE&1
    // gives "TRUE1".
    static Value toText(const Value& v)
    {
        switch (v.type()) {
        case Value::Type::Empty: return Value::text(QString());
        case Value::Type::Number: return Value::text(numberToText(v.toNumber()));
        case Value::Type::Boolean: return Value::text(v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        case Value::Type::Text: return v;
        case Value::Type::Error: return v;
        }
        return v;
    }

    // Any nonzero number is true. Text counts only when it spells TRUE or FALSE, in any case; even
    // "1" gives #VALUE!.
    static Value toBool(const Value& v)
    {
        switch (v.type()) {
        case Value::Type::Empty: return Value::boolean(false);
        case Value::Type::Number: return Value::boolean(v.toNumber() != 0);
        case Value::Type::Boolean: return v;
        case Value::Type::Text:
            if (v.toText().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
                return Value::boolean(true);
            if (v.toText().compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
                return Value::boolean(false);
            return Value::error(ErrorCode::Value);
        case Value::Type::Error: return v;
        }
        return v;
    }

    Value num(const Expr& e) { return toNumber(value(e)); }
    Value text(const Expr& e) { return toText(value(e)); }

    Value unary(const Expr& e)
    {
        if (e.args.empty())
            return Value::error(ErrorCode::Value);
        Value v = value(e.args[0]);
        // Unary plus does not convert: +"abc" stays the text "abc", and an error stays that error.
        // Only a blank changes, to 0.
        if (e.op == Op::Plus)
            return v.isEmpty() ? Value::number(0) : v;
        Value n = toNumber(v);
        if (n.isError())
            return n;
        // Zero is handled apart because negating it would produce a negative zero.
        if (e.op == Op::Minus)
            return Value::number(n.toNumber() == 0 ? 0.0 : -n.toNumber());
        // What is left after plus and minus is treated as percent, so 50% gives 0.5.
        return checkNumber(n.toNumber() / 100.0);
    }

    // Excel's ordering for comparisons: numbers < text < booleans; text without case.
    static int compareValues(const Value& a0, const Value& b0)
    {
        // Returns -1, 0 or 1. Errors must be filtered out beforehand, since they have no rank of
        // their own here and would be compared like numbers.
        Value a = a0, b = b0;
        auto blankAs = [](const Value& other) {
            switch (other.type()) {
            case Value::Type::Text: return Value::text(QString());
            case Value::Type::Boolean: return Value::boolean(false);
            default: return Value::number(0);
            }
        };
        // A blank takes the neutral value of the other side's type, so a blank cell equals 0, an
        // empty text and FALSE alike. When both are blank the first becomes 0, the second then
        // follows it, and they are equal.
        if (a.isEmpty())
            a = blankAs(b);
        if (b.isEmpty())
            b = blankAs(a);
        auto rank = [](const Value& v) {
            switch (v.type()) {
            case Value::Type::Number: return 0;
            case Value::Type::Text: return 1;
            case Value::Type::Boolean: return 2;
            default: return 0;
            }
        };
        // Different types are decided by rank alone, without looking at the contents: the number
        // 1000 is less than the text "1", and any text is less than FALSE.
        if (rank(a) != rank(b))
            return rank(a) < rank(b) ? -1 : 1;
        if (a.isText()) {
            int c = a.toText().compare(b.toText(), Qt::CaseInsensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        // Numbers and booleans are both compared through their numeric form, with the tolerance,
        // so =0.1+0.2=0.3 is TRUE.
        double x = a.toNumber(), y = b.toNumber();
        if (approxEqual(x, y))
            return 0;
        return x < y ? -1 : 1;
    }

    Operand binary(const Expr& e)
    {
        if (e.args.size() < 2)
            return Operand::val(Value::error(ErrorCode::Value));
        // The reference operators must branch off before the operands are read with value(), which
        // would reduce them to cell contents and lose their coordinates.
        if (e.op == Op::Range || e.op == Op::Union || e.op == Op::Intersect)
            return rangeOp(e);
        // Both sides are evaluated first, but the left one is checked first below, so its error
        // wins: #N/A+#REF! gives #N/A.
        Value a = value(e.args[0]);
        Value b = value(e.args[1]);
        switch (e.op) {
        case Op::Concat: {
            Value ta = toText(a);
            if (ta.isError())
                return Operand::val(ta);
            Value tb = toText(b);
            if (tb.isError())
                return Operand::val(tb);
            QString s = ta.toText() + tb.toText();
            if (s.size() > kMaxTextLength)
                return Operand::val(Value::error(ErrorCode::Value));
            return Operand::val(Value::text(s));
        }
        case Op::Lt: case Op::Le: case Op::Eq: case Op::Ge: case Op::Gt: case Op::Ne: {
            // Comparisons convert nothing, so only real errors stop them. A number compared with
            // text is settled by the type ranks and is not an error.
            if (a.isError())
                return Operand::val(a);
            if (b.isError())
                return Operand::val(b);
            int c = compareValues(a, b);
            bool r = false;
            switch (e.op) {
            case Op::Lt: r = c < 0; break;
            case Op::Le: r = c <= 0; break;
            case Op::Eq: r = c == 0; break;
            case Op::Ge: r = c >= 0; break;
            case Op::Gt: r = c > 0; break;
            case Op::Ne: r = c != 0; break;
            default: break;
            }
            return Operand::val(Value::boolean(r));
        }
        default: break;
        }
        // Arithmetic converts both sides, so "3"+1 gives 4, and "x"+#N/A gives #VALUE! because the
        // left conversion fails first.
        Value na = toNumber(a);
        if (na.isError())
            return Operand::val(na);
        Value nb = toNumber(b);
        if (nb.isError())
            return Operand::val(nb);
        const double x = na.toNumber(), y = nb.toNumber();
        switch (e.op) {
        // Addition and subtraction go through approxAdd so that a difference which ought to be
        // zero is exactly zero, for instance when it is later used as a divisor.
        case Op::Add: return Operand::val(checkNumber(approxAdd(x, y)));
        case Op::Sub: return Operand::val(checkNumber(approxAdd(x, -y)));
        case Op::Mul: return Operand::val(checkNumber(x * y));
        case Op::Div:
            if (y == 0)
                return Operand::val(Value::error(ErrorCode::Div0));
            return Operand::val(checkNumber(x / y));
        case Op::Power:
            // std::pow gives 1 for 0^0 and an infinity for 0 to a negative power, so both are
            // caught beforehand to report #NUM! and #DIV/0!. Other invalid cases, such as a
            // negative base with a fractional exponent, come back as NaN and become #NUM! in
            // checkNumber.
            if (x == 0 && y == 0)
                return Operand::val(Value::error(ErrorCode::Num));
            if (x == 0 && y < 0)
                return Operand::val(Value::error(ErrorCode::Div0));
            return Operand::val(checkNumber(std::pow(x, y)));
        default: break;
        }
        return Operand::val(Value::error(ErrorCode::Value));
    }

    Operand rangeOp(const Expr& e)
    {
        // The operands are evaluated but not read, since only their coordinates matter. Both must
        // be references over the same sheets, as the result keeps the sheets of the first one.
        Operand a = eval(e.args[0]);
        Operand b = eval(e.args[1]);
        if (!a.isRef || !b.isRef || a.sheet1 != b.sheet1 || a.sheet2 != b.sheet2)
            return Operand::val(Value::error(e.op == Op::Intersect ? ErrorCode::Null : ErrorCode::Value));
        Operand o = a;
        // The range operator gives the smallest rectangle around both operands: A1:B2 joined with
        // C5 becomes A1:C5.
        if (e.op == Op::Range) {
            o.r1 = std::min(a.r1, b.r1);
            o.c1 = std::min(a.c1, b.c1);
            o.r2 = std::max(a.r2, b.r2);
            o.c2 = std::max(a.c2, b.c2);
            return o;
        }
        if (e.op == Op::Intersect) {
            // The overlap runs from the larger start to the smaller end: A1:C3 and B2:D5 share
            // B2:C3. If a start ends up past its end there is no common cell, hence #NULL!.
            o.r1 = std::max(a.r1, b.r1);
            o.c1 = std::max(a.c1, b.c1);
            o.r2 = std::min(a.r2, b.r2);
            o.c2 = std::min(a.c2, b.c2);
            if (o.r1 > o.r2 || o.c1 > o.c2)
                return Operand::val(Value::error(ErrorCode::Null));
            return o;
        }
        // A union ends here, because an operand holds a single rectangle and cannot represent two
        // separate areas.
        return Operand::val(Value::error(ErrorCode::Value));
    }

    // ---- functions -----------------------------------------------------------------

    // Walks the numbers of SUM-like arguments: references give their numbers only (text,
    // booleans and blanks are skipped); direct values are coerced ("3" counts, "x" is
    // #VALUE!). Stops at the first error, which it returns.
    std::optional<Value> numbers(const Expr& call, const std::function<void(double)>& f,
                                 size_t from = 0)
    {
        // No value returned means success. The callback may already have run for the numbers
        // before an error, so a caller has to drop what it collected when an error comes back. NPV
        // starts at 1 to leave its rate out of the series.
        for (size_t i = from; i < call.args.size(); ++i) {
            Operand o = eval(call.args[i]);
            if (o.missing) {
                f(0);  // an omitted argument is a zero
                continue;
            }
            if (o.isRef) {
                // The visitor can only say stop, so the error itself is carried out through this
                // variable.
                std::optional<Value> err;
                forEach(o, [&](int, int, const Value& v) {
                    if (v.isError()) {
                        err = v;
                        return false;
                    }
                    if (v.isNumber())
                        f(v.toNumber());
                    return true;
                });
                if (err)
                    return err;
                continue;
            }
            // A direct boolean is converted while one in a cell is skipped: SUM(TRUE,"3") gives 4,
            // but the same two values read from cells add nothing.
            Value n = toNumber(o.v);
            if (n.isError())
                return n;
            f(n.toNumber());
        }
        return std::nullopt;
    }

    // Shared body of the functions that reduce a list of numbers, chosen by which; the numbers
    // passed in call() must match the cases here. The list is collected first because the
    // deviations need two passes and the median needs sorting.
    Value statistic(const Expr& call, int which)
    {
        std::vector<double> xs;
        if (auto err = numbers(call, [&](double d) { xs.push_back(d); }))
            return *err;
        const size_t n = xs.size();
        switch (which) {
        case 0: {  // sum
            // Summing with approxAdd lets a list such as 0.1, 0.2, -0.3 end at exactly 0.
            double s = 0;
            for (double d : xs)
                s = approxAdd(s, d);
            return checkNumber(s);
        }
        case 1: {  // average
            // Without any numbers there is nothing to divide by, so the average is #DIV/0!. Sum,
            // minimum, maximum and product give 0 for an empty list instead.
            if (n == 0)
                return Value::error(ErrorCode::Div0);
            double s = 0;
            for (double d : xs)
                s += d;
            return checkNumber(s / double(n));
        }
        case 2: return Value::number(n ? *std::min_element(xs.begin(), xs.end()) : 0.0);
        case 3: return Value::number(n ? *std::max_element(xs.begin(), xs.end()) : 0.0);
        case 4: {  // product
            // The running product starts at 1, so an empty list would give 1 without this test.
            if (n == 0)
                return Value::number(0);
            double p = 1;
            for (double d : xs)
                p *= d;
            return checkNumber(p);
        }
        case 5: case 6: case 7: case 8: {  // stdev, var, stdevp, varp
            // The sample forms divide by n - 1 and need two numbers; the population forms divide
            // by n and need one. For 2 and 4 the mean is 3 and the squares add up to 2, so the
            // sample variance is 2 and the population variance 1.
            const bool sample = which == 5 || which == 6;
            if (n < (sample ? 2u : 1u))
                return Value::error(ErrorCode::Div0);
            double mean = 0;
            for (double d : xs)
                mean += d;
            mean /= double(n);
            double ss = 0;
            for (double d : xs)
                ss += (d - mean) * (d - mean);
            double var = ss / double(sample ? n - 1 : n);
            return checkNumber(which == 5 || which == 7 ? std::sqrt(var) : var);
        }
        case 9: {  // median
            if (n == 0)
                return Value::error(ErrorCode::Num);
            std::sort(xs.begin(), xs.end());
            // An odd count has one middle element; an even count averages the two around the
            // middle. For 1, 2, 3, 4 these are xs[1] and xs[2], which gives 2.5.
            return Value::number(n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2);
        }
        case 10: {  // sumsq
            double s = 0;
            for (double d : xs)
                s += d * d;
            return checkNumber(s);
        }
        }
        return Value::error(ErrorCode::Value);
    }

    // Counts without ever failing: an error is not counted in the numeric form and is counted like
    // anything else when all is set. Since forEach skips blank cells, each visited cell counts for
    // all.
    Value count(const Expr& call, bool all)
    {
        double n = 0;
        for (const Expr& a : call.args) {
            Operand o = eval(a);
            if (o.isRef) {
                forEach(o, [&](int, int, const Value& v) {
                    if (all || v.isNumber())
                        n += 1;
                    return true;
                });
                continue;
            }
            if (o.missing) {
                n += 1;  // an omitted argument counts as the number zero
                continue;
            }
            // Direct arguments are judged more loosely than cells: COUNT("3",TRUE) gives 2, while
            // a cell holding the text 3 or the value TRUE does not count.
            if (all) {
                n += 1;
            } else if (o.v.isNumber() || o.v.isBoolean() ||
                       (o.v.isText() && textToNumber(o.v.toText()))) {
                n += 1;
            }
        }
        return Value::number(n);
    }

    Value logical(const Expr& call, bool isAnd)
    {
        // any records whether a usable value was seen at all; if not, the result is #VALUE!. acc
        // starts at the value that does not influence the outcome, TRUE for AND and FALSE for OR.
        bool any = false;
        bool acc = isAnd;
        // The loop does not stop once the outcome is settled, so a later error still shows:
        // OR(TRUE,#N/A) gives #N/A.
        for (const Expr& a : call.args) {
            Operand o = eval(a);
            if (o.missing)
                continue;
            if (o.isRef) {
                std::optional<Value> err;
                forEach(o, [&](int, int, const Value& v) {
                    if (v.isError()) {
                        err = v;
                        return false;
                    }
                    // Text in cells is ignored, whereas a direct text argument goes through toBool
                    // below and gives #VALUE! unless it spells TRUE or FALSE.
                    if (v.isNumber() || v.isBoolean()) {
                        any = true;
                        acc = isAnd ? (acc && v.toBool()) : (acc || v.toBool());
                    }
                    return true;
                });
                if (err)
                    return *err;
                continue;
            }
            Value b = toBool(o.v);
            if (b.isError())
                return b;
            any = true;
            acc = isAnd ? (acc && b.toBool()) : (acc || b.toBool());
        }
        if (!any)
            return Value::error(ErrorCode::Value);
        return Value::boolean(acc);
    }

    // Argument i as a number, or `dflt` when absent.
    bool argNum(const Expr& call, size_t i, double& out, Value& err, double dflt = 0,
                bool* given = nullptr)
    {
        // The default applies only when the argument is absent or left empty between commas. A
        // reference to a blank cell counts as given and reads as 0: LEFT("abc",A1) with A1 blank
        // takes no characters, not the default one.
        if (i >= call.args.size() || call.args[i].kind == Expr::Kind::Missing) {
            out = dflt;
            if (given)
                *given = false;
            return true;
        }
        if (given)
            *given = true;
        Value v = num(call.args[i]);
        // On failure the error goes to err and out keeps its old content, so callers must test the
        // result before they use out.
        if (v.isError()) {
            err = v;
            return false;
        }
        out = v.toNumber();
        return true;
    }

    // Text counterpart of argNum, with an empty text for an absent or omitted argument. A false
    // result means that err holds the error.
    bool argText(const Expr& call, size_t i, QString& out, Value& err)
    {
        if (i >= call.args.size()) {
            out.clear();
            return true;
        }
        Value v = text(call.args[i]);
        if (v.isError()) {
            err = v;
            return false;
        }
        out = v.toText();
        return true;
    }

    double serialNow(bool dateOnly)
    {
        // The clock is read once, so that date and time belong to the same moment even around
        // midnight.
        const QDateTime now = ctx.now();
        double serial = numfmt::dateToSerial(now.date(), ctx.date1904());
        // The time is the elapsed fraction of the day: noon is 43200000 of 86400000 milliseconds,
        // which adds 0.5.
        if (!dateOnly)
            serial += now.time().msecsSinceStartOfDay() / 86400000.0;
        return serial;
    }

    Value makeDate(double y, double m, double d)
    {
        // Builds a serial from parts that may lie outside their usual ranges. The month is first
        // brought into 1 to 12 with a carry into the year, then the days are added as an offset to
        // the first of that month. That is why day 0 means the last day of the month before.
        if (!std::isfinite(y) || !std::isfinite(m) || !std::isfinite(d))
            return Value::error(ErrorCode::Num);
        long long year = (long long)std::trunc(std::clamp(y, -1e9, 1e9));
        // Small years count from 1900, so 108 means 2008. The limit below which this applies
        // depends on the date system in use.
        if (year >= 0 && year < 1900 && !ctx.date1904())
            year += 1900;
        else if (year >= 0 && year < 1904 && ctx.date1904())
            year += 1900;
        long long month = (long long)std::trunc(std::clamp(m, -1e9, 1e9));
        long long day = (long long)std::trunc(std::clamp(d, -1e9, 1e9));
        // Limits the parts before the carry, so that the sums below stay small and the year later
        // fits QDate.
        if (year < 0 || year > 9999 || std::abs(month) > 120000 || std::abs(day) > 10000000)
            return Value::error(ErrorCode::Num);
        // Carries whole years out of the month, with a branch for months below 1 because integer
        // division rounds towards zero. Month 14 adds one year and month 0 takes one away.
        year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
        // The second modulo keeps the result positive, since % follows the sign of its left
        // operand in C++. Month 14 becomes 2, and month 0 becomes 12, which goes with the year
        // taken away above.
        long long mm = ((month - 1) % 12 + 12) % 12 + 1;
        if (year < 0 || year > 9999)
            return Value::error(ErrorCode::Num);
        QDate first(int(year), int(mm), 1);
        double serial = numfmt::dateToSerial(first, ctx.date1904()) + double(day - 1);
        // The fictitious 1900-02-29 sits between 59 and 61: DATE(1900,2,29) is 60 and
        // days before March 1900 count one less.
        if (!ctx.date1904() && year == 1900 && mm <= 2 && serial >= 60)
            serial = numfmt::dateToSerial(first, false) + double(day - 1);
        if (serial < 0 || serial > 2958465)
            return Value::error(ErrorCode::Num);
        return Value::number(serial);
    }

    std::optional<QDate> dateArg(const Expr& call, size_t i, Value& err)
    {
        // Reads an argument as a serial and gives its calendar date; without a date, the reason is
        // in err. The time of day is dropped by rounding down, and the upper limit has a fraction
        // so that a time on the last permitted day is still accepted.
        double s;
        if (!argNum(call, i, s, err))
            return std::nullopt;
        if (s < 0 || s > 2958465.99999) {
            err = Value::error(ErrorCode::Num);
            return std::nullopt;
        }
        return numfmt::serialToDate(std::floor(s), ctx.date1904());
    }

    static bool wildcardMatch(const QString& pattern, const QString& text)
    {
        // Translates the pattern into a regular expression: * stands for any run, ? for one
        // character, and ~ makes the next character literal, so "~*" matches a real asterisk. A ~
        // at the very end stands for itself. Other characters are escaped, so a dot or bracket in
        // the pattern has no special meaning.
        QString rx;
        for (int i = 0; i < pattern.size(); ++i) {
            QChar c = pattern.at(i);
            if (c == u'~' && i + 1 < pattern.size()) {
                rx += QRegularExpression::escape(QString(pattern.at(++i)));
            } else if (c == u'*') {
                rx += QStringLiteral(".*");
            } else if (c == u'?') {
                rx += u'.';
            } else {
                rx += QRegularExpression::escape(QString(c));
            }
        }
        // Anchoring makes the pattern cover the whole text: "a*" matches "Apple" but not "banana".
        // The dot option lets * and ? match line breaks inside a cell as well.
        QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
        return re.match(text).hasMatch();
    }

    // A SUMIF/COUNTIF criterion: "<>0", ">=5", "apple", "a*", 5.
    struct Criterion {
        // Equality is the default because a criterion without an operator, such as "apple" or 5,
        // asks for equal cells.
        enum { Eq, Ne, Lt, Le, Gt, Ge } op = Eq;
        Value operand;
    };

    static Criterion parseCriterion(const Value& v)
    {
        Criterion c;
        // A criterion that is not text has no operator to parse and means equality. A blank
        // criterion cell is taken as the number 0.
        if (!v.isText()) {
            c.operand = v.isEmpty() ? Value::number(0) : v;
            return c;
        }
        QString s = v.toText();
        struct P { const char* t; decltype(c.op) op; };
        // The two-character operators must come first, because the first match wins and "<" is
        // also a prefix of "<=" and "<>". In the other order "<=5" would be read as less than the
        // text "=5".
        static const P ps[] = {{"<>", Criterion::Ne}, {"<=", Criterion::Le}, {">=", Criterion::Ge},
                               {"<", Criterion::Lt},  {">", Criterion::Gt},  {"=", Criterion::Eq}};
        for (const P& p : ps)
            if (s.startsWith(QLatin1String(p.t))) {
                c.op = p.op;
                s = s.mid(int(qstrlen(p.t)));
                break;
            }
        // What follows the operator is typed as number, boolean or text, in that order, so ">=5"
        // compares with the number 5 and not with the text "5".
        if (auto d = textToNumber(s))
            c.operand = Value::number(*d);
        else if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            c.operand = Value::boolean(true);
        else if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            c.operand = Value::boolean(false);
        else
            c.operand = Value::text(s);
        return c;
    }

    // Tests one cell value, which may be blank, against a criterion. It is called for single cells
    // and once with a blank value to learn how blank cells behave.
    static bool matches(const Criterion& c, const Value& v)
    {
        if (v.isError())
            return c.op == Criterion::Ne;  // an error is unequal to anything
        const Value& k = c.operand;
        if (c.op == Criterion::Eq || c.op == Criterion::Ne) {
            bool eq;
            if (k.isText()) {
                // An empty text criterion selects blank cells and cells with an empty text; it
                // must not go to the wildcard match, which accepts only text cells.
                if (k.toText().isEmpty())
                    eq = v.isEmpty() || (v.isText() && v.toText().isEmpty());
                else
                    eq = v.isText() && wildcardMatch(k.toText(), v.toText());
            } else if (v.isEmpty()) {
                // A blank is not equal to any number or boolean: the criterion 0 leaves blank
                // cells out, and "<>0" takes them in.
                eq = false;
            } else {
                // Types must agree before the values are compared, so TRUE does not match 1 and a
                // cell with the text 5 does not match the number 5.
                eq = v.type() == k.type() && approxEqual(v.toNumber(), k.toNumber());
            }
            return c.op == Criterion::Eq ? eq : !eq;
        }
        // Ordering criteria compare like with like only.
        if (v.isEmpty() || (k.isText() != v.isText()) || (k.isBoolean() != v.isBoolean()))
            return false;
        // Both sides now have the same type, so the type ranks play no part. Text is ordered as
        // plain text; wildcards apply to equality only.
        int r = compareValues(v, k);
        switch (c.op) {
        case Criterion::Lt: return r < 0;
        case Criterion::Le: return r <= 0;
        case Criterion::Gt: return r > 0;
        case Criterion::Ge: return r >= 0;
        default: return false;
        }
    }

    Value conditional(const Expr& call, bool sum)
    {
        // The range stays a reference because its coordinates are needed. The first two arguments
        // are read without a count check, so the call must have at least both.
        Operand range = eval(call.args[0]);
        if (!range.isRef)
            return Value::error(ErrorCode::Value);
        Value crit = value(call.args[1]);
        if (crit.isError())
            return crit;
        Criterion c = parseCriterion(crit);
        Operand target = range;
        if (sum && call.args.size() > 2 && call.args[2].kind != Expr::Kind::Missing) {
            // Only the top-left corner of the sum range matters: SUMIF(A1:A5,">0",C1) sums over
            // C1:C5. At the edge of the grid the range is cut off.
            target = eval(call.args[2]);
            if (!target.isRef)
                return Value::error(ErrorCode::Value);
            // The sum range takes the criteria range's shape from its top-left cell.
            target.r2 = std::min(kMaxRows - 1, target.r1 + (range.r2 - range.r1));
            target.c2 = std::min(kMaxCols - 1, target.c1 + (range.c2 - range.c1));
        }
        double acc = 0;
        // Blank cells all get the same answer, so it is worked out once and blanks need not be
        // visited.
        const bool blankMatches = matches(c, Value());
        if (!sum) {
            // Stored cells are tested; blank cells all match or none do.
            double stored = 0;
            forEach(range, [&](int, int, const Value& v) {
                stored += 1;
                if (matches(c, v))
                    acc += 1;
                return true;
            });
            // Blank cells are those that were not visited. For ten cells of which four are stored,
            // with the criterion "<>0" and one stored zero, three stored cells match and six
            // blanks join them, giving 9. The first factor is a double so that large ranges do not
            // overflow an int.
            if (blankMatches)
                acc += double(range.r2 - range.r1 + 1) * (range.c2 - range.c1 + 1) *
                           (range.sheet2 - range.sheet1 + 1) - stored;
            return checkNumber(acc);
        }
        // Only stored cells of the sum range add anything: walk those, and test the
        // criteria cell beside each.
        std::optional<Value> err;
        // The sum is taken over one sheet only.
        Operand t = target;
        t.sheet2 = t.sheet1;
        forEach(t, [&](int r, int col, const Value& v) {
            // The criteria cell has the same offset from its range's corner as the sum cell has
            // from its own.
            const int cr = range.r1 + (r - target.r1), cc = range.c1 + (col - target.c1);
            if (cr >= kMaxRows || cc >= kMaxCols)
                return true;
            const Value k = ctx.cellValue(range.sheet1, cr, cc);
            if (k.isEmpty() ? !blankMatches : !matches(c, k))
                return true;
            // Tested after the criterion, so an error in the sum range matters only where its row
            // or column is selected.
            if (v.isError()) {
                err = v;
                return false;
            }
            if (v.isNumber())
                acc += v.toNumber();
            return true;
        });
        if (err)
            return *err;
        return checkNumber(acc);
    }

    // Approximate (sorted) or exact lookup in a row or column of `n` cells.
    int lookupIndex(const Value& key, int n, const std::function<Value(int)>& at, int mode)
    {
        // Exact search returns the first match. A text key works as a wildcard pattern against
        // text cells; otherwise type and value must agree, and a blank cell does not match. The
        // index is zero-based, with -1 for no match.
        if (mode == 0) {
            for (int i = 0; i < n; ++i) {
                Value v = at(i);
                if (key.isText() && v.isText()) {
                    if (wildcardMatch(key.toText(), v.toText()))
                        return i;
                } else if (!v.isEmpty() && v.type() == key.type() && compareValues(v, key) == 0) {
                    return i;
                }
            }
            return -1;
        }
        // Sorted ascending (mode 1) or descending (mode -1): the last cell not past the key.
        int found = -1;
        // Scans forward, remembers the last cell that is not past the key and stops at the first
        // one that is. With 10, 20, 20, 30 and key 25 the result is index 2, the last duplicate;
        // with key 5 the first cell ends the scan and leaves -1. The data must be sorted for this
        // to be meaningful.
        for (int i = 0; i < n; ++i) {
            Value v = at(i);
            if (v.isEmpty() || v.isError())
                continue;
            // Cells of another type are passed over instead of ending the scan, so a text heading
            // above a column of numbers does no harm.
            if ((v.isText() != key.isText()) || (v.isBoolean() != key.isBoolean()))
                continue;
            int c = compareValues(v, key);
            if (mode > 0) {
                if (c <= 0)
                    found = i;
                else
                    break;
            } else {
                if (c >= 0)
                    found = i;
                else
                    break;
            }
        }
        return found;
    }

    Value lookup(const Expr& call, bool vertical)
    {
        Value key = value(call.args[0]);
        if (key.isError())
            return key;
        // Without this a blank key would match nothing, since the exact search compares types and
        // skips blank cells.
        if (key.isEmpty())
            key = Value::number(0);
        Operand table = eval(call.args[1]);
        if (!table.isRef)
            return table.v.isError() ? table.v : Value::error(ErrorCode::Value);
        Value err;
        double idx;
        if (!argNum(call, 2, idx, err))
            return err;
        // Sorted lookup is the default, both when the fourth argument is absent and when it is
        // left empty. Only a value that converts to FALSE asks for an exact match.
        bool approx = true;
        if (call.args.size() > 3 && call.args[3].kind != Expr::Kind::Missing) {
            Value b = toBool(value(call.args[3]));
            if (b.isError())
                return b;
            approx = b.toBool();
        }
        int k = clampInt(idx);
        int width = vertical ? table.c2 - table.c1 + 1 : table.r2 - table.r1 + 1;
        // The position is checked before the search, so a bad position is reported even when the
        // key does not occur: below 1 gives #VALUE!, beyond the table #REF!.
        if (k < 1)
            return Value::error(ErrorCode::Value);
        if (k > width)
            return Value::error(ErrorCode::Ref);
        int n = vertical ? table.r2 - table.r1 + 1 : table.c2 - table.c1 + 1;
        const int s = table.sheet1;
        // Reads the i-th key from the first column of the table, or from its first row for a
        // horizontal lookup.
        auto at = [&](int i) {
            return vertical ? ctx.cellValue(s, table.r1 + i, table.c1)
                            : ctx.cellValue(s, table.r1, table.c1 + i);
        };
        int i = lookupIndex(key, n, at, approx ? 1 : 0);
        if (i < 0)
            return Value::error(ErrorCode::NA);
        // The position counts from 1 at the key column itself, hence the minus one: position 3 in
        // B2:D9 is column D.
        Value v = vertical ? ctx.cellValue(s, table.r1 + i, table.c1 + k - 1)
                           : ctx.cellValue(s, table.r1 + k - 1, table.c1 + i);
        return v;
    }

    Value match(const Expr& call)
    {
        Value key = value(call.args[0]);
        if (key.isError())
            return key;
        Operand range = eval(call.args[1]);
        if (!range.isRef)
            return Value::error(ErrorCode::NA);
        Value err;
        double mode = 1;
        if (!argNum(call, 2, mode, err, 1))
            return err;
        // Only a single row or column can be searched; a block has no single position to return.
        if (range.r1 != range.r2 && range.c1 != range.c2)
            return Value::error(ErrorCode::NA);
        const bool vertical = range.c1 == range.c2;
        int n = vertical ? range.r2 - range.r1 + 1 : range.c2 - range.c1 + 1;
        auto at = [&](int i) {
            return vertical ? ctx.cellValue(range.sheet1, range.r1 + i, range.c1)
                            : ctx.cellValue(range.sheet1, range.r1, range.c1 + i);
        };
        // Only the sign of the mode matters: positive means ascending, negative descending, and 0
        // an exact search.
        int i = lookupIndex(key, n, at, mode > 0 ? 1 : (mode < 0 ? -1 : 0));
        if (i < 0)
            return Value::error(ErrorCode::NA);
        return Value::number(i + 1);
    }

    // Returns a reference, not a value, so the result can serve as a range inside SUM or as one
    // end of the range operator.
    Operand index(const Expr& call)
    {
        Operand area = eval(call.args[0]);
        if (!area.isRef)
            return Operand::val(area.v.isError() ? area.v : Value::error(ErrorCode::Value));
        Value err;
        double r, c = 0;
        if (!argNum(call, 1, r, err) || !argNum(call, 2, c, err))
            return Operand::val(err);
        int ri = clampInt(r), ci = clampInt(c);
        const int rows = area.r2 - area.r1 + 1, cols = area.c2 - area.c1 + 1;
        // A single row or column takes the one index along it.
        if (call.args.size() < 3 || call.args[2].kind == Expr::Kind::Missing) {
            // In a single row the one index given counts columns: INDEX(A1:E1,3) is C1. In a
            // single column the row index already fits and the column is fixed to 1.
            if (rows == 1 && cols > 1) {
                ci = ri;
                ri = 1;
            } else if (cols == 1) {
                ci = 1;
            }
        }
        if (ri < 0 || ci < 0 || ri > rows || ci > cols)
            return Operand::val(Value::error(ErrorCode::Ref));
        Operand o = area;
        // An index of 0 leaves that direction at full extent. INDEX(A1:C3,0,2) is B1:B3, and
        // INDEX(A1:C3,2) without a column is all of row 2.
        if (ri > 0)
            o.r1 = o.r2 = area.r1 + ri - 1;
        if (ci > 0)
            o.c1 = o.c2 = area.c1 + ci - 1;
        return o;
    }

    // LOOKUP(value, vector, [result]): the last entry not above the value, sorted.
    Value lookupVector(const Expr& call)
    {
        Value key = value(call.args[0]);
        if (key.isError())
            return key;
        Operand vec = eval(call.args[1]);
        if (!vec.isRef)
            return vec.v.isError() ? vec.v : Value::error(ErrorCode::NA);
        const int rows = vec.r2 - vec.r1 + 1, cols = vec.c2 - vec.c1 + 1;
        Operand res = vec;
        // The search runs down a column, or along the longer side of a block; a square block is
        // searched down its first column.
        bool vertical = cols == 1 || (rows >= cols && rows > 1);
        if (call.args.size() > 2) {
            res = eval(call.args[2]);
            if (!res.isRef)
                return res.v.isError() ? res.v : Value::error(ErrorCode::NA);
            if (rows > 1 && cols > 1)
                vertical = rows >= cols;
        } else if (rows > 1 && cols > 1) {
            // The array form: search the first column (or row), answer from the last.
            if (vertical) {
                // The last column is handed to the result before the search area is narrowed to
                // the first; in the other order it would be lost. For A1:C5 the search runs over
                // A1:A5 and the answer comes from C1:C5.
                res.c1 = res.c2 = vec.c2;
                vec.c2 = vec.c1;
            } else {
                res.r1 = res.r2 = vec.r2;
                vec.r2 = vec.r1;
            }
        }
        const int len = vertical ? vec.r2 - vec.r1 + 1 : vec.c2 - vec.c1 + 1;
        auto at = [&](int i) {
            return vertical ? ctx.cellValue(vec.sheet1, vec.r1 + i, vec.c1)
                            : ctx.cellValue(vec.sheet1, vec.r1, vec.c1 + i);
        };
        const int i = lookupIndex(key, len, at, 1);
        if (i < 0)
            return Value::error(ErrorCode::NA);
        // The result area is walked in its own direction, which may differ from the search: a key
        // found third in a column can return the third cell of a row.
        const bool resVertical = res.c1 == res.c2 && res.r2 > res.r1 ? true : (res.r1 == res.r2 ? false : vertical);
        const int rr = resVertical ? res.r1 + i : res.r1, rc = resVertical ? res.c1 : res.c1 + i;
        // The offset comes from the search area and can lead past the end of the result area, so
        // the cell is checked against the grid before it is read.
        if (rr >= kMaxRows || rc >= kMaxCols)
            return Value::error(ErrorCode::Ref);
        return ctx.cellValue(res.sheet1, rr, rc);
    }

    Operand offset(const Expr& call)
    {
        Operand base = eval(call.args[0]);
        if (!base.isRef)
            return Operand::val(base.v.isError() ? base.v : Value::error(ErrorCode::Value));
        Value err;
        double dr, dc, h, w;
        // The height and width of the base serve as defaults, so OFFSET(A1:B2,1,0) moves the area
        // without resizing it.
        if (!argNum(call, 1, dr, err) || !argNum(call, 2, dc, err) ||
            !argNum(call, 3, h, err, base.r2 - base.r1 + 1) || !argNum(call, 4, w, err, base.c2 - base.c1 + 1))
            return Operand::val(err);
        const int hi = clampInt(h), wi = clampInt(w);
        if (hi < 1 || wi < 1)
            return Operand::val(Value::error(ErrorCode::Ref));
        Operand o = base;
        // Works on zero-based corners: OFFSET(B2,1,2,3,1) starts at row 2 and column 3, ends at
        // row 4, and so gives D3:D5. The result is checked against the grid before it is narrowed
        // to int; an area that sticks out is #REF! and is not cut down.
        const long long r1 = (long long)base.r1 + clampInt(dr), c1 = (long long)base.c1 + clampInt(dc);
        const long long r2 = r1 + hi - 1, c2 = c1 + wi - 1;
        if (r1 < 0 || c1 < 0 || r2 >= kMaxRows || c2 >= kMaxCols)
            return Operand::val(Value::error(ErrorCode::Ref));
        o.r1 = int(r1);
        o.c1 = int(c1);
        o.r2 = int(r2);
        o.c2 = int(c2);
        return o;
    }

    Operand indirect(const Expr& call)
    {
        Value t = text(call.args[0]);
        if (t.isError())
            return Operand::val(t);
        if (call.args.size() > 1 && call.args[1].kind != Expr::Kind::Missing) {
            Value a1 = toBool(value(call.args[1]));
            if (a1.isError())
                return Operand::val(a1);
            if (!a1.toBool())
                return Operand::val(Value::error(ErrorCode::Ref));  // R1C1 texts are not read
        }
        // A text that reads as a cell reference takes precedence over a defined name of the same
        // spelling.
        if (auto r = parseReference(t.toText()))
            return refOperand(*r);
        if (nameDepth < kMaxNameDepth) {
            // The definition is used only if it is itself a plain reference. A name that stands
            // for a constant or a computed range gives #REF!.
            if (auto def = ctx.nameExpr(t.toText().trimmed()); def && def->kind == Expr::Kind::Ref) {
                return refOperand(def->ref);
            }
        }
        return Operand::val(Value::error(ErrorCode::Ref));
    }

    Value sumproduct(const Expr& call)
    {
        std::vector<Operand> ops;
        for (const Expr& a : call.args) {
            Operand o = eval(a);
            if (!o.isRef) {
                if (o.v.isError())
                    return o.v;
                o.isRef = false;
            }
            ops.push_back(o);
        }
        // The first argument sets the shape and at least one argument is required. A plain value
        // counts as one cell, so SUMPRODUCT(A1:A3,2) fails the shape test below with #VALUE!.
        int rows = ops[0].isRef ? ops[0].r2 - ops[0].r1 + 1 : 1;
        int cols = ops[0].isRef ? ops[0].c2 - ops[0].c1 + 1 : 1;
        for (const Operand& o : ops) {
            int r = o.isRef ? o.r2 - o.r1 + 1 : 1, c = o.isRef ? o.c2 - o.c1 + 1 : 1;
            if (r != rows || c != cols)
                return Value::error(ErrorCode::Value);
        }
        // Every position is read, blank ones included, so the size is limited to four million
        // positions to keep the walk finite in practice.
        if (double(rows) * cols > 4.0e6)
            return Value::error(ErrorCode::Num);
        double sum = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // Multiplies the values at one position and adds the products: 2, 3 against 4, 5
                // gives 8 + 15 = 23. Text, booleans and blanks count as 0 and cancel their
                // position, while an error ends the whole calculation.
                double p = 1;
                for (const Operand& o : ops) {
                    Value v = o.isRef ? ctx.cellValue(o.sheet1, o.r1 + r, o.c1 + c) : o.v;
                    if (v.isError())
                        return v;
                    p *= v.isNumber() ? v.toNumber() : 0;
                }
                sum += p;
            }
        return checkNumber(sum);
    }

    Value textFormat(double v, const QString& fmt)
    {
        // The date system has to be passed on because date formats turn the same serial into
        // different days in the two systems.
        numfmt::FormatOptions opt;
        opt.date1904 = ctx.date1904();
        numfmt::FormatResult r = numfmt::formatNumber(v, fmt, opt);
        return Value::text(r.text);
    }

    // Dispatches on the function number. Branches that return another argument pass its operand
    // on, so a reference survives. Many cases index the arguments directly and so depend on the
    // call having the arguments they require.
    Operand call(const Expr& e)
    {
        const auto& a = e.args;
        const size_t n = a.size();
        // Shared scratch for the cases below: the argument readers leave a failure in err, and x,
        // y and z hold the first numeric arguments. V wraps a finished value, while N also sends a
        // number through checkNumber.
        Value err;
        double x = 0, y = 0, z = 0;
        auto V = [](Value v) { return Operand::val(std::move(v)); };
        auto N = [](double d) { return Operand::val(checkNumber(d)); };
        auto one = [&](double& out) { return argNum(e, 0, out, err); };
        auto two = [&]() { return argNum(e, 0, x, err) && argNum(e, 1, y, err); };

        switch (e.func) {
        case 0: return V(count(e, false));
        case 169: return V(count(e, true));
        case 1: {  // IF
            // Only the chosen branch is evaluated, so an error in the other one does not show and
            // its cells are not read.
            Value c = toBool(value(a[0]));
            if (c.isError())
                return V(c);
            if (c.toBool()) {
                // A branch left empty gives 0, as in IF(A1,,5), whereas a missing third argument
                // gives FALSE.
                if (a[1].kind == Expr::Kind::Missing)
                    return V(Value::number(0));
                return eval(a[1]);
            }
            if (n < 3)
                return V(Value::boolean(false));
            if (a[2].kind == Expr::Kind::Missing)
                return V(Value::number(0));
            return eval(a[2]);
        }
        // These three tests take an error as their answer instead of passing it on: 2 looks for
        // #N/A, 3 for any error, and 126 for any error except #N/A.
        case 2: return V(Value::boolean(value(a[0]).isError() && value(a[0]).errorCode() == ErrorCode::NA));
        case 3: return V(Value::boolean(value(a[0]).isError()));
        case 126: {
            Value v = value(a[0]);
            return V(Value::boolean(v.isError() && v.errorCode() != ErrorCode::NA));
        }
        // The second number selects the case inside statistic() and is unrelated to the function
        // number.
        case 4: return V(statistic(e, 0));
        case 5: return V(statistic(e, 1));
        case 6: return V(statistic(e, 2));
        case 7: return V(statistic(e, 3));
        case 183: return V(statistic(e, 4));
        case 12: return V(statistic(e, 5));
        case 46: return V(statistic(e, 6));
        case 193: return V(statistic(e, 7));
        case 194: return V(statistic(e, 8));
        case 227: return V(statistic(e, 9));
        case 321: return V(statistic(e, 10));
        case 8: case 9: {  // ROW, COLUMN
            // Without an argument the position of the formula's own cell is meant. With a
            // reference the cell is not read; its top-left corner is used, moved from zero-based
            // to one-based.
            if (n == 0 || a[0].kind == Expr::Kind::Missing)
                return N(e.func == 8 ? ctx.hostRow() + 1 : ctx.hostCol() + 1);
            Operand o = eval(a[0]);
            if (!o.isRef)
                return V(o.v.isError() ? o.v : Value::error(ErrorCode::Value));
            return N(e.func == 8 ? o.r1 + 1 : o.c1 + 1);
        }
        case 76: case 77: {  // ROWS, COLUMNS
            Operand o = eval(a[0]);
            if (!o.isRef)
                return o.v.isError() ? V(o.v) : N(1);
            return N(e.func == 76 ? o.r2 - o.r1 + 1 : o.c2 - o.c1 + 1);
        }
        case 10: return V(Value::error(ErrorCode::NA));
        case 11: {  // NPV
            double rate;
            if (!argNum(e, 0, rate, err))
                return V(err);
            double sum = 0;
            // The first payment is already discounted by one period: NPV(0.1,110,121) is 110/1.1 +
            // 121/1.21 = 200. The period advances per number found, so a blank cell in the range
            // does not use up a period.
            int k = 1;
            if (auto er = numbers(e, [&](double d) { sum += d / std::pow(1 + rate, k++); }, 1))
                return V(*er);
            return N(sum);
        }
        case 13: case 14: {  // DOLLAR, FIXED
            double dec = 2;
            if (!argNum(e, 0, x, err) || !argNum(e, 1, dec, err, 2))
                return V(err);
            int d = clampInt(std::clamp(dec, -127.0, 127.0));
            if (d > 127)
                return V(Value::error(ErrorCode::Value));
            bool noCommas = false;
            if (e.func == 14 && n > 2) {
                Value b = toBool(value(a[2]));
                if (b.isError())
                    return V(b);
                noCommas = b.toBool();
            }
            // The number is rounded first because a format cannot round to the left of the decimal
            // point. With -2 decimals, 1234.567 becomes 1200 and is then shown without a fraction.
            double r = detail::roundDigits(x, d, 0);
            QString digits = d > 0 ? u'.' + QString(std::min(d, 127), u'0') : QString();
            QString body = (noCommas ? QStringLiteral("0") : QStringLiteral("#,##0")) + digits;
            // The second section shows negative amounts in parentheses: two decimals give
            // "$#,##0.00;($#,##0.00)".
            if (e.func == 13)
                return V(textFormat(r, u'$' + body + QStringLiteral(";($") + body + u')'));
            return V(textFormat(r, body));
        }
        case 15: if (!one(x)) return V(err); return N(std::sin(x));
        case 16: if (!one(x)) return V(err); return N(std::cos(x));
        case 17: if (!one(x)) return V(err); return N(std::tan(x));
        case 18: if (!one(x)) return V(err); return N(std::atan(x));
        case 98: if (!one(x)) return V(err); if (x < -1 || x > 1) return V(Value::error(ErrorCode::Num)); return N(std::asin(x));
        case 99: if (!one(x)) return V(err); if (x < -1 || x > 1) return V(Value::error(ErrorCode::Num)); return N(std::acos(x));
        case 97:  // ATAN2(x, y)
            if (!two()) return V(err);
            if (x == 0 && y == 0) return V(Value::error(ErrorCode::Div0));
            // The formula function takes x first and std::atan2 takes y first, hence the swap: x =
            // 0 and y = 1 gives a quarter turn.
            return N(std::atan2(y, x));
        case 229: if (!one(x)) return V(err); return N(std::sinh(x));
        case 230: if (!one(x)) return V(err); return N(std::cosh(x));
        case 231: if (!one(x)) return V(err); return N(std::tanh(x));
        case 19: return N(M_PI);
        case 20: if (!one(x)) return V(err); if (x < 0) return V(Value::error(ErrorCode::Num)); return N(std::sqrt(x));
        case 21: if (!one(x)) return V(err); return N(std::exp(x));
        case 22: if (!one(x)) return V(err); if (x <= 0) return V(Value::error(ErrorCode::Num)); return N(std::log(x));
        case 23: if (!one(x)) return V(err); if (x <= 0) return V(Value::error(ErrorCode::Num)); return N(std::log10(x));
        case 109: {
            double base;
            if (!one(x) || !argNum(e, 1, base, err, 10)) return V(err);
            if (x <= 0 || base <= 0) return V(Value::error(ErrorCode::Num));
            // The logarithm of 1 is 0 and would be the divisor in the next line.
            if (base == 1) return V(Value::error(ErrorCode::Div0));
            return N(std::log(x) / std::log(base));
        }
        case 24: if (!one(x)) return V(err); return N(std::fabs(x));
        // Rounds down, not towards zero: -2.5 becomes -3, where TRUNC gives -2.
        case 25: if (!one(x)) return V(err); return N(std::floor(x));
        case 26: if (!one(x)) return V(err); return N(x > 0 ? 1 : (x < 0 ? -1 : 0));
        case 27: case 212: case 213: {
            if (!two()) return V(err);
            int d = clampInt(std::clamp(y, -400.0, 400.0));
            // The last argument picks the direction: 0 to the nearest, 1 away from zero, -1
            // towards zero. TRUNC uses the same -1.
            return N(detail::roundDigits(x, d, e.func == 27 ? 0 : (e.func == 212 ? 1 : -1)));
        }
        case 197: {  // TRUNC
            if (!argNum(e, 0, x, err) || !argNum(e, 1, y, err, 0)) return V(err);
            int d = clampInt(std::clamp(y, -400.0, 400.0));
            return N(detail::roundDigits(x, d, -1));
        }
        case 39: {  // MOD
            if (!two()) return V(err);
            if (y == 0) return V(Value::error(ErrorCode::Div0));
            // Rounding the quotient down gives the result the sign of the divisor: for -3 and 2
            // the quotient is -2 and the rest 1; for 3 and -2 the rest is -1.
            double q = std::floor(x / y);
            double r = x - y * q;
            // If rounding leaves a rest that is practically a whole divisor, the division really
            // came out even, so the rest is 0.
            if (r != 0 && std::fabs(r - y) < std::fabs(y) * 1e-15) r = 0;
            return N(r);
        }
        case 337: {
            if (!two()) return V(err);
            if (x == 0 && y == 0) return V(Value::error(ErrorCode::Num));
            if (x == 0 && y < 0) return V(Value::error(ErrorCode::Div0));
            return N(std::pow(x, y));
        }
        case 342: if (!one(x)) return V(err); return N(x * M_PI / 180.0);
        case 343: if (!one(x)) return V(err); return N(x * 180.0 / M_PI);
        case 184: {  // FACT
            if (!one(x)) return V(err);
            if (x < 0) return V(Value::error(ErrorCode::Num));
            double f = 1;
            // The argument is truncated, so 5.9 gives 120. Factorials above 170 overflow a double
            // to infinity, which N reports as #NUM!; the limit of 200 just keeps the loop short
            // for huge arguments.
            for (int i = 2; i <= clampInt(x) && i < 200; ++i) f *= i;
            return N(f);
        }
        case 279: case 298: {  // EVEN, ODD
            if (!one(x)) return V(err);
            // Works on the absolute value and puts the sign back at the end, so both functions
            // round away from zero: EVEN(-3) is -4 and ODD(-2) is -3. ODD(0) is 1.
            double m = std::ceil(std::fabs(x));
            if (e.func == 279) { if (std::fmod(m, 2) != 0) m += 1; }
            else { if (std::fmod(m, 2) == 0) m += 1; }
            return N(x < 0 ? -m : m);
        }
        case 285: case 288: {  // FLOOR, CEILING
            if (!two()) return V(err);
            if (x == 0) return N(0);
            if (y == 0) return e.func == 285 ? V(Value::error(ErrorCode::Div0)) : N(0);
            if ((x > 0 && y < 0) || (x < 0 && y > 0)) return V(Value::error(ErrorCode::Num));
            // The quotient is snapped to a whole number when it is within the tolerance. 0.3/0.1
            // comes out as slightly less than 3, and without this FLOOR(0.3,0.1) would give 0.2
            // instead of 0.3. With two negative arguments the quotient is positive, so
            // FLOOR(-2.5,-2) gives -2.
            double q = x / y;
            double cq = detail::roundDigits(q, 0, 0);
            if (!approxEqual(q, cq))
                cq = e.func == 285 ? std::floor(q) : std::ceil(q);
            return N(cq * y);
        }
        case 34: return V(Value::boolean(true));
        case 35: return V(Value::boolean(false));
        case 36: return V(logical(e, true));
        case 37: return V(logical(e, false));
        case 38: {
            Value b = toBool(value(a[0]));
            return V(b.isError() ? b : Value::boolean(!b.toBool()));
        }
        case 100: {  // CHOOSE
            if (!argNum(e, 0, x, err)) return V(err);
            // Argument 0 is the index itself, so the index addresses the choices directly: in
            // CHOOSE(2,"a","b") the third argument, "b", is returned. Only the chosen argument is
            // evaluated.
            int k = clampInt(x);
            if (k < 1 || k >= int(n)) return V(Value::error(ErrorCode::Value));
            if (a[k].kind == Expr::Kind::Missing) return V(Value::number(0));
            return eval(a[k]);
        }
        // ---- text ----
        case 32: {
            QString s;
            if (!argText(e, 0, s, err)) return V(err);
            // The length counts UTF-16 code units, so a character outside the basic plane counts
            // as two.
            return N(s.size());
        }
        case 115: case 116: {  // LEFT, RIGHT
            QString s;
            double k = 1;
            if (!argText(e, 0, s, err) || !argNum(e, 1, k, err, 1)) return V(err);
            if (k < 0) return V(Value::error(ErrorCode::Value));
            // The smaller value is taken as a double before the cast, so a huge count does not
            // overflow an int; it just returns the whole text.
            int m = int(std::min<double>(k, s.size()));
            return V(Value::text(e.func == 115 ? s.left(m) : s.right(m)));
        }
        case 31: {  // MID
            QString s;
            if (!argText(e, 0, s, err) || !argNum(e, 1, x, err) || !argNum(e, 2, y, err)) return V(err);
            if (x < 1 || y < 0) return V(Value::error(ErrorCode::Value));
            if (x > s.size()) return V(Value::text(QString()));
            // Positions count from 1 and fractions are cut off: MID("abcdef",2.9,3) gives "bcd".
            return V(Value::text(s.mid(int(x) - 1, int(std::min<double>(y, s.size())))));
        }
        case 112: case 113: case 114: case 118: case 162: {
            QString s;
            if (!argText(e, 0, s, err)) return V(err);
            // Character by character, so that the length stays ("ß" stays "ß").
            if (e.func == 112 || e.func == 113) {
                for (QChar& c : s)
                    c = e.func == 112 ? c.toLower() : c.toUpper();
                return V(Value::text(s));
            }
            if (e.func == 114) {
                // A letter is raised when the character before it is not a letter, so digits and
                // apostrophes also start a new word: "it's" becomes "It'S".
                bool prevLetter = false;
                for (QChar& c : s) {
                    c = prevLetter ? c.toLower() : c.toUpper();
                    prevLetter = c.isLetter();
                }
                return V(Value::text(s));
            }
            if (e.func == 162) {
                QString o;
                for (QChar c : s) if (c.unicode() >= 32) o += c;
                return V(Value::text(o));
            }
            // TRIM: no spaces at the ends, single spaces inside.
            QString o;
            // A space is only noted here and written once another character follows, which drops
            // trailing spaces and joins runs; the test for an empty output drops leading ones. "
            // a  b " becomes "a b". Tabs and no-break spaces are kept.
            bool space = false;
            for (QChar c : s) {
                if (c == u' ') { space = true; continue; }
                if (space && !o.isEmpty()) o += u' ';
                space = false;
                o += c;
            }
            return V(Value::text(o));
        }
        case 33: {  // VALUE
            Value v = value(a[0]);
            if (v.isError()) return V(v);
            if (v.isNumber()) return V(v);
            if (v.isEmpty()) return N(0);
            // Unlike the general conversion, which takes TRUE as 1, this function refuses
            // booleans.
            if (v.isBoolean()) return V(Value::error(ErrorCode::Value));
            if (auto d = textToNumber(v.toText())) return N(*d);
            return V(Value::error(ErrorCode::Value));
        }
        case 336: {  // CONCATENATE
            QString s;
            for (size_t i = 0; i < n; ++i) {
                QString part;
                if (!argText(e, i, part, err)) return V(err);
                s += part;
                if (s.size() > kMaxTextLength) return V(Value::error(ErrorCode::Value));
            }
            return V(Value::text(s));
        }
        case 30: {  // REPT
            QString s;
            if (!argText(e, 0, s, err) || !argNum(e, 1, x, err)) return V(err);
            // The final length is checked as a double before the text is built, so a huge count is
            // refused without allocating anything. Fractions are cut off: REPT("ab",2.9) gives
            // "abab".
            if (x < 0 || double(s.size()) * std::trunc(x) > kMaxTextLength) return V(Value::error(ErrorCode::Value));
            return V(Value::text(s.repeated(clampInt(x))));
        }
        case 117: {
            QString s, t;
            if (!argText(e, 0, s, err) || !argText(e, 1, t, err)) return V(err);
            // Compares with case, in contrast to the = operator, which ignores it.
            return V(Value::boolean(s == t));
        }
        case 124: case 82: {  // FIND, SEARCH
            QString what, within;
            double start = 1;
            if (!argText(e, 0, what, err) || !argText(e, 1, within, err) || !argNum(e, 2, start, err, 1)) return V(err);
            // A start one past the end is permitted; an empty search text is found there.
            if (start < 1 || start > within.size() + 1) return V(Value::error(ErrorCode::Value));
            int from = int(start) - 1;
            if (e.func == 124) {
                int p = within.indexOf(what, from, Qt::CaseSensitive);
                return p < 0 ? V(Value::error(ErrorCode::Value)) : N(p + 1);
            }
            if (what.isEmpty()) return N(from + 1);
            // wildcardMatch covers a whole text, so each start is tried with growing lengths until
            // one piece fits. The leftmost start wins: "n?" in "Banana" fits "na" at the third
            // character and returns 3.
            for (int p = from; p < within.size(); ++p)
                for (int len = 1; p + len <= within.size(); ++len)
                    if (wildcardMatch(what, within.mid(p, len))) return N(p + 1);
            return V(Value::error(ErrorCode::Value));
        }
        case 120: {  // SUBSTITUTE
            QString s, from, to;
            double inst = 0;
            bool given = false;
            if (!argText(e, 0, s, err) || !argText(e, 1, from, err) || !argText(e, 2, to, err) ||
                !argNum(e, 3, inst, err, 0, &given)) return V(err);
            if (from.isEmpty()) return V(Value::text(s));
            // given separates an omitted instance, which replaces each occurrence, from an
            // explicit 0, which is #VALUE!.
            if (given) {
                int k = clampInt(inst);
                if (k < 1) return V(Value::error(ErrorCode::Value));
                // Starting at -1 makes the first search begin at position 0. Replacing the second
                // "-" in "a-b-c" finds positions 1 and 3 and gives "a-b+c" when "+" is inserted.
                // With fewer occurrences than asked for the text stays as it is.
                int p = -1;
                for (int i = 0; i < k; ++i) {
                    p = s.indexOf(from, p + 1);
                    if (p < 0) return V(Value::text(s));
                }
                s.replace(p, from.size(), to);
                return V(Value::text(s));
            }
            s.replace(from, to);
            if (s.size() > kMaxTextLength) return V(Value::error(ErrorCode::Value));
            return V(Value::text(s));
        }
        case 119: {  // REPLACE
            QString s, to;
            if (!argText(e, 0, s, err) || !argNum(e, 1, x, err) || !argNum(e, 2, y, err) || !argText(e, 3, to, err)) return V(err);
            if (x < 1 || y < 0) return V(Value::error(ErrorCode::Value));
            // A start beyond the end is moved to the end, so the new text is appended:
            // REPLACE("abc",10,1,"x") gives "abcx". The length is limited to what remains after
            // the start.
            int p = int(std::min<double>(x - 1, s.size()));
            s.replace(p, int(std::min<double>(y, s.size() - p)), to);
            return V(Value::text(s));
        }
        case 111: {  // CHAR
            if (!one(x)) return V(err);
            int c = clampInt(x);
            if (c < 1 || c > 255) return V(Value::error(ErrorCode::Value));
            return V(Value::text(QString(cp1252::toUnicode(static_cast<unsigned char>(c)))));
        }
        case 121: {  // CODE
            QString s;
            if (!argText(e, 0, s, err)) return V(err);
            if (s.isEmpty()) return V(Value::error(ErrorCode::Value));
            // The cast to unsigned char keeps codes above 127 positive where char is signed. Only
            // the first character is encoded.
            return N(static_cast<unsigned char>(cp1252::encode(QStringView(s).left(1), cp1252::Undefined::Refuse).at(0)));
        }
        case 130: {  // T
            Value v = value(a[0]);
            if (v.isError()) return V(v);
            return V(v.isText() ? v : Value::text(QString()));
        }
        case 131: {  // N
            Value v = value(a[0]);
            if (v.isError()) return V(v);
            if (v.isNumber() || v.isBoolean()) return N(v.toNumber());
            return N(0);
        }
        case 48: {  // TEXT
            Value v = value(a[0]);
            if (v.isError()) return V(v);
            QString fmt;
            if (!argText(e, 1, fmt, err)) return V(err);
            // Text that reads as a number is formatted as that number. Other text is not an error
            // here but goes through the format's handling of text.
            Value nv = toNumber(v);
            if (nv.isError()) {
                if (v.isText()) return V(Value::text(numfmt::formatText(v.toText(), fmt).text));
                return V(nv);
            }
            return V(textFormat(nv.toNumber(), fmt));
        }
        // ---- information ----
        case 127: return V(Value::boolean(value(a[0]).isText()));
        case 190: return V(Value::boolean(!value(a[0]).isText()));
        case 128: return V(Value::boolean(value(a[0]).isNumber()));
        case 198: return V(Value::boolean(value(a[0]).isBoolean()));
        case 129: {
            Operand o = eval(a[0]);
            // True only for a reference to one empty cell. A cell with an empty text is not blank,
            // and a range is not either, even if it would reduce to an empty cell.
            return V(Value::boolean(o.isRef && deref(o).isEmpty() && o.single()));
        }
        case 105: return V(Value::boolean(eval(a[0]).isRef));
        case 86: {  // TYPE
            Operand o = eval(a[0]);
            if (o.isRef && !o.single()) return N(16);
            Value v = deref(o);
            switch (v.type()) {
            case Value::Type::Empty: case Value::Type::Number: return N(1);
            case Value::Type::Text: return N(2);
            case Value::Type::Boolean: return N(4);
            case Value::Type::Error: return N(16);
            }
            return N(1);
        }
        // ---- dates and times ----
        case 221: return N(serialNow(true));
        case 74: return N(serialNow(false));
        // The divisor is one more than the largest value of rand(), so the result stays below 1.
        // The sum is made in double because RAND_MAX + 1 can overflow an int.
        case 63: return N(double(std::rand()) / (double(RAND_MAX) + 1.0));
        case 65: if (!argNum(e, 0, x, err) || !argNum(e, 1, y, err) || !argNum(e, 2, z, err)) return V(err);
            return V(makeDate(x, y, z));
        case 66: {  // TIME
            if (!argNum(e, 0, x, err) || !argNum(e, 1, y, err) || !argNum(e, 2, z, err)) return V(err);
            // Each part is truncated, then all are added up as seconds, so parts may run over or
            // be negative: TIME(1,-30,0) is half an hour. Whole days are dropped afterwards, so
            // TIME(25,0,0) is 1/24.
            double secs = std::trunc(x) * 3600 + std::trunc(y) * 60 + std::trunc(z);
            if (secs < 0) return V(Value::error(ErrorCode::Num));
            double f = std::fmod(secs, 86400.0) / 86400.0;
            return N(f);
        }
        case 67: case 68: case 69: {
            // dateArg checks the range and supplies the calendar date. The argument is then read
            // again as a raw serial, because the two special serials below must be recognised by
            // number; no real calendar date stands for them.
            auto d = dateArg(e, 0, err);
            if (!d) return V(err);
            double serial;
            argNum(e, 0, serial, err);
            // The 1900 system's serial 0 shows as 1900-01-00 and 60 as 1900-02-29.
            if (!ctx.date1904() && std::floor(serial) == 0)
                return N(e.func == 67 ? 0 : (e.func == 68 ? 1 : 1900));
            if (!ctx.date1904() && std::floor(serial) == 60)
                return N(e.func == 67 ? 29 : (e.func == 68 ? 2 : 1900));
            return N(e.func == 67 ? d->day() : (e.func == 68 ? d->month() : d->year()));
        }
        case 70: {  // WEEKDAY
            double type = 1, serial;
            if (!argNum(e, 0, serial, err) || !argNum(e, 1, type, err, 1)) return V(err);
            if (serial < 0) return V(Value::error(ErrorCode::Num));
            // Serial 0 (1900 system) was a Saturday; Excel counts the fictitious leap day.
            long long s = (long long)std::floor(std::min(serial, 1e9)) + (ctx.date1904() ? 1462 : 0);
            // Serial 1 gives (1 + 6) % 7 + 1 = 1, a Sunday, and serial 0 gives 7, a Saturday.
            // Serials of the 1904 system were shifted by 1462 days above, so one formula serves
            // both.
            int wd = int(((s + 6) % 7 + 7) % 7) + 1;  // 1 = Sunday
            int t = clampInt(type);
            if (t == 1) return N(wd);
            // Renumbers the week to start on Monday: Sunday (1) becomes 7 and Monday (2) becomes
            // 1. Type 3 is the same order counted from 0.
            if (t == 2) return N((wd + 5) % 7 + 1);
            if (t == 3) return N((wd + 5) % 7);
            return V(Value::error(ErrorCode::Num));
        }
        case 140: case 141: {  // DATEVALUE, TIMEVALUE
            QString t;
            if (!argText(e, 0, t, err)) return V(err);
            numfmt::FormatOptions opt;
            opt.date1904 = ctx.date1904();
            auto typed = numfmt::parseTypedNumber(t, opt);
            if (!typed || !numfmt::isDateFormat(typed->format)) return V(Value::error(ErrorCode::Value));
            // Both functions parse the same text and share out the result: a value of 43831.5
            // gives 43831 as the date and 0.5 as the time.
            const double whole = std::floor(typed->value);
            return N(e.func == 140 ? whole : typed->value - whole);
        }
        case 71: case 72: case 73: {
            if (!one(x)) return V(err);
            if (x < 0) return V(Value::error(ErrorCode::Num));
            double frac = x - std::floor(x);
            // Rounds to the nearest second before splitting, so hour, minute and second agree with
            // each other. A fraction of 0.999999 rounds to 86400 seconds, and the modulo turns
            // that into 0:00:00.
            long long secs = (long long)std::llround(frac * 86400.0) % 86400;
            return N(e.func == 71 ? secs / 3600 : (e.func == 72 ? (secs / 60) % 60 : secs % 60));
        }
        // ---- finance ----
        case 56: case 57: case 59: {  // PV, FV, PMT
            // p3 and p4 change meaning with the function: pv and fv for PMT, pmt and fv for PV,
            // pmt and pv for FV. All three solve the same balance, pv*f + pmt*(1 + rate*t)*(f -
            // 1)/rate + fv = 0, where f is the growth over all periods. Money paid out is
            // negative.
            double rate, nper, p3, p4 = 0, type = 0;
            if (!argNum(e, 0, rate, err) || !argNum(e, 1, nper, err) || !argNum(e, 2, p3, err) ||
                !argNum(e, 3, p4, err, 0) || !argNum(e, 4, type, err, 0)) return V(err);
            const double t = type != 0 ? 1 : 0;
            if (e.func == 59) {  // PMT(rate, nper, pv, fv, type)
                if (nper == 0) return V(Value::error(ErrorCode::Num));
                // At rate 0 the general formula divides by f - 1 = 0, so the amounts are simply
                // spread evenly: PMT(0,10,1000) is -100.
                if (rate == 0) return N(-(p3 + p4) / nper);
                double f = std::pow(1 + rate, nper);
                return N(-(p3 * f + p4) * rate / ((1 + rate * t) * (f - 1)));
            }
            if (e.func == 56) {  // PV(rate, nper, pmt, fv, type)
                if (rate == 0) return N(-(p3 * nper + p4));
                double f = std::pow(1 + rate, nper);
                return N(-(p4 + p3 * (1 + rate * t) * (f - 1) / rate) / f);
            }
            // FV(rate, nper, pmt, pv, type)
            if (rate == 0) return N(-(p4 + p3 * nper));
            // FV(0.1,2,-100) has f = 1.21, so the payments grow by (1.21 - 1)/0.1 = 2.1 and the
            // result is 210.
            double f = std::pow(1 + rate, nper);
            return N(-(p4 * f + p3 * (1 + rate * t) * (f - 1) / rate));
        }
        // ---- lookup and reference ----
        case 29: return index(e);
        case 64: return V(match(e));
        case 101: return V(lookup(e, false));
        case 102: return V(lookup(e, true));
        case 228: return V(sumproduct(e));
        case 28: return V(lookupVector(e));
        case 325: case 326: case 216: case 269: case 318: case 319: case 320: {
            // Functions over the numbers of a range.
            std::vector<double> xs;
            const size_t until = (e.func == 325 || e.func == 326) ? 1 : (e.func == 216 ? 2 : n);
            {
                // A copy of the call with only the arguments that hold the data, so that numbers()
                // does not take the k of LARGE and SMALL or the number and order of RANK as data.
                Expr only = e;
                if (e.func == 216) {
                    only.args.assign(e.args.begin() + 1, e.args.begin() + 2);
                } else {
                    only.args.assign(e.args.begin(), e.args.begin() + std::min(until, n));
                }
                if (auto er = numbers(only, [&](double d) { xs.push_back(d); })) return V(*er);
            }
            const double cnt = double(xs.size());
            if (e.func == 325 || e.func == 326) {
                double k;
                if (!argNum(e, 1, k, err)) return V(err);
                // A fractional k is rounded up, so 1.5 asks for the second value. The list is then
                // sorted upwards, and function 325 counts from its end while 326 counts from its
                // start.
                const int ki = clampInt(std::ceil(k));
                if (ki < 1 || ki > int(xs.size())) return V(Value::error(ErrorCode::Num));
                std::sort(xs.begin(), xs.end());
                return N(e.func == 326 ? xs[size_t(ki - 1)] : xs[xs.size() - size_t(ki)]);
            }
            if (e.func == 216) {  // RANK(number, ref, order)
                double order = 0;
                if (!argNum(e, 0, x, err) || !argNum(e, 2, order, err, 0)) return V(err);
                // The rank is one more than the count of better values, so ties share a rank and
                // leave a gap: in 90, 80, 80, 70 both 80s are second and 70 is fourth. Values
                // equal within the tolerance count as ties, not as better.
                int above = 0;
                bool found = false;
                for (double d : xs) {
                    if (approxEqual(d, x)) found = true;
                    else if (order == 0 ? d > x : d < x) ++above;
                }
                if (!found) return V(Value::error(ErrorCode::NA));
                return N(above + 1);
            }
            if (xs.empty()) return V(Value::error(e.func == 318 ? ErrorCode::Num : (e.func == 269 ? ErrorCode::Num : ErrorCode::Num)));
            double mean = 0;
            for (double d : xs) mean += d;
            mean /= cnt;
            // For 2 and 8, with mean 5, the results are: 269 the mean distance, 3; 318 the sum of
            // squared distances, 18; 319 the geometric mean, 4; 320 the harmonic mean, 3.2. The
            // geometric mean adds logarithms, since a long product could overflow. The last two
            // need positive numbers, or else give #NUM!.
            double acc = 0;
            switch (e.func) {
            case 269: for (double d : xs) acc += std::fabs(d - mean); return N(acc / cnt);
            case 318: for (double d : xs) acc += (d - mean) * (d - mean); return N(acc);
            case 319:
                for (double d : xs) { if (d <= 0) return V(Value::error(ErrorCode::Num)); acc += std::log(d); }
                return N(std::exp(acc / cnt));
            default:
                for (double d : xs) { if (d <= 0) return V(Value::error(ErrorCode::Num)); acc += 1 / d; }
                return N(cnt / acc);
            }
        }
        case 276: case 299: {  // COMBIN, PERMUT
            if (!two()) return V(err);
            const double nn = std::trunc(x), kk = std::trunc(y);
            if (nn < 0 || kk < 0 || kk > nn) return V(Value::error(ErrorCode::Num));
            // Dividing in every step keeps the intermediate values small: COMBIN(5,2) goes 5/1 =
            // 5, then 5*4/2 = 10. PERMUT leaves the division out and gives 20. With y = 0 the loop
            // does not run and the result is 1.
            double r = 1;
            for (double i = 0; i < kk; ++i) {
                r *= (nn - i);
                if (e.func == 276) r /= (i + 1);
                // Once the product overflows it cannot recover, so the loop ends here instead of
                // running through the remaining steps.
                if (!std::isfinite(r)) return V(Value::error(ErrorCode::Num));
            }
            return N(std::round(r));
        }
        case 142: {  // SLN
            if (!argNum(e, 0, x, err) || !argNum(e, 1, y, err) || !argNum(e, 2, z, err)) return V(err);
            if (z == 0) return V(Value::error(ErrorCode::Div0));
            return N((x - y) / z);
        }
        case 143: {  // SYD
            double per;
            if (!argNum(e, 0, x, err) || !argNum(e, 1, y, err) || !argNum(e, 2, z, err) || !argNum(e, 3, per, err)) return V(err);
            if (z <= 0 || per < 1 || per > z) return V(Value::error(ErrorCode::Num));
            // The share falls by one part per period: 900 to write off over 3 periods gives
            // 900*3*2/12 = 450 in the first and 150 in the last.
            return N((x - y) * (z - per + 1) * 2 / (z * (z + 1)));
        }
        case 144: {  // DDB
            double per, factor = 2;
            if (!argNum(e, 0, x, err) || !argNum(e, 1, y, err) || !argNum(e, 2, z, err) || !argNum(e, 3, per, err) ||
                !argNum(e, 4, factor, err, 2)) return V(err);
            if (x < 0 || y < 0 || z <= 0 || per <= 0 || per > z || factor <= 0) return V(Value::error(ErrorCode::Num));
            const double rate = std::min(factor / z, 1.0);
            double value = x, dep = 0;
            // Each period's amount depends on the remaining value, so all earlier periods are
            // replayed. The amount is cut so that the value does not drop below y. With 1000, 100
            // and 5 periods the rate is 0.4, and the amounts are 400, 240, 144 and 86.4; the fifth
            // is limited to 29.6.
            for (int p = 1; p <= clampInt(std::ceil(per)); ++p) {
                dep = std::max(0.0, std::min(value * rate, value - y));
                value -= dep;
            }
            return N(dep);
        }
        case 58: {  // NPER(rate, pmt, pv, fv, type)
            double rate, pmt, pv, fv = 0, type = 0;
            if (!argNum(e, 0, rate, err) || !argNum(e, 1, pmt, err) || !argNum(e, 2, pv, err) ||
                !argNum(e, 3, fv, err, 0) || !argNum(e, 4, type, err, 0)) return V(err);
            if (rate == 0) {
                if (pmt == 0) return V(Value::error(ErrorCode::Num));
                return N(-(pv + fv) / pmt);
            }
            const double t = type != 0 ? 1 : 0;
            // The balance used by PV, FV and PMT, solved for the growth factor: a/b equals (1 +
            // rate)^n, and the logarithm gives n. For rate 0.1, payment -110 and present value 100
            // this is -110/-100 = 1.1, so n is 1.
            const double a = pmt * (1 + rate * t) - fv * rate, b = pmt * (1 + rate * t) + pv * rate;
            // Both logarithms need positive arguments, so the ratio must be above 0 and the rate
            // above -1.
            if (b == 0 || a / b <= 0 || rate <= -1) return V(Value::error(ErrorCode::Num));
            return N(std::log(a / b) / std::log(1 + rate));
        }
        case 60: {  // RATE(nper, pmt, pv, fv, type, guess)
            double nper, pmt, pv, fv = 0, type = 0, guess = 0.1;
            if (!argNum(e, 0, nper, err) || !argNum(e, 1, pmt, err) || !argNum(e, 2, pv, err) ||
                !argNum(e, 3, fv, err, 0) || !argNum(e, 4, type, err, 0) || !argNum(e, 5, guess, err, 0.1)) return V(err);
            if (nper <= 0) return V(Value::error(ErrorCode::Num));
            const double t = type != 0 ? 1 : 0;
            auto f = [&](double r) {
                // Close to rate 0 the fraction (g - 1)/r becomes 0/0, so its limit, the number of
                // periods, is used instead.
                if (std::fabs(r) < 1e-12) return pv + pmt * nper + fv;
                const double g = std::pow(1 + r, nper);
                return pv * g + pmt * (1 + r * t) * (g - 1) / r + fv;
            };
            // Newton's method on the balance, since it cannot be solved for the rate directly. It
            // starts from the guess, and poor convergence within 100 steps gives #NUM!, so a
            // different guess can make a difference.
            double r = guess;
            for (int i = 0; i < 100; ++i) {
                const double h = std::max(1e-7, std::fabs(r) * 1e-7);
                const double fr = f(r);
                // The slope is estimated from two points on either side of r, with a step that
                // grows with the size of r.
                const double d = (f(r + h) - f(r - h)) / (2 * h);
                if (!std::isfinite(fr) || !std::isfinite(d) || d == 0) break;
                const double next = r - fr / d;
                if (std::fabs(next - r) < 1e-12) return N(next);
                r = next;
                // At -100 % or below the growth factor loses its meaning, so the search is given
                // up.
                if (r <= -1) break;
            }
            return V(Value::error(ErrorCode::Num));
        }
        case 167: case 168: {  // IPMT, PPMT(rate, per, nper, pv, fv, type)
            double rate, per, nper, pv, fv = 0, type = 0;
            if (!argNum(e, 0, rate, err) || !argNum(e, 1, per, err) || !argNum(e, 2, nper, err) ||
                !argNum(e, 3, pv, err) || !argNum(e, 4, fv, err, 0) || !argNum(e, 5, type, err, 0)) return V(err);
            if (per < 1 || per > nper || nper <= 0) return V(Value::error(ErrorCode::Num));
            const double t = type != 0 ? 1 : 0;
            // Returns the future value with the sign used by FV, which is minus the balance still
            // owed after np payments. Interest for a period is this balance times the rate.
            auto fvOf = [&](double r, double np, double pm, double p, double ty) {
                if (r == 0) return -(p + pm * np);
                const double g = std::pow(1 + r, np);
                return -(p * g + pm * (1 + r * ty) * (g - 1) / r);
            };
            double pmt;
            if (rate == 0) {
                pmt = -(pv + fv) / nper;
            } else {
                const double g = std::pow(1 + rate, nper);
                pmt = -(pv * g + fv) * rate / ((1 + rate * t) * (g - 1));
            }
            double ipmt;
            // With payment at the start of the period (t = 1) the first payment carries no
            // interest, and later ones are based on the balance after the payment that opened the
            // previous period. Otherwise the interest follows from the balance after per - 1
            // payments.
            if (per == 1)
                ipmt = t != 0 ? 0 : -pv;
            else if (t != 0)
                ipmt = fvOf(rate, per - 2, pmt, pv, 1) - pmt;
            else
                ipmt = fvOf(rate, per - 1, pmt, pv, 0);
            ipmt *= rate;
            // The principal is what interest leaves of the payment, so both functions add up to
            // pmt. Borrowing 100 at 10 % over 2 periods gives a payment of -57.62: -10 interest
            // and -47.62 principal in the first period.
            return N(e.func == 167 ? ipmt : pmt - ipmt);
        }
        case 220: {  // DAYS360(start, end, european)
            Value er2;
            auto d1 = dateArg(e, 0, err);
            // The second date is read only if the first is valid and reports into its own
            // variable, so the first date's error wins.
            auto d2 = d1 ? dateArg(e, 1, er2) : std::nullopt;
            if (!d1) return V(err);
            if (!d2) return V(er2);
            bool european = false;
            if (n > 2) {
                Value b = toBool(value(a[2]));
                if (b.isError()) return V(b);
                european = b.toBool();
            }
            int dd1 = d1->day(), dd2 = d2->day();
            int m1 = d1->month(), m2 = d2->month(), y1 = d1->year(), y2 = d2->year();
            if (european) {
                dd1 = std::min(dd1, 30);
                dd2 = std::min(dd2, 30);
            } else {
                const bool lastFeb1 = m1 == 2 && dd1 == d1->daysInMonth();
                // The start day must be adjusted first, because the end day is cut to 30 only when
                // the start already stands at 30. From January 31 to March 31 is 60 days, but from
                // January 15 to March 31 is 76.
                if (dd1 == 31 || lastFeb1) dd1 = 30;
                if (dd2 == 31 && dd1 >= 30) dd2 = 30;
            }
            return N((y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (dd2 - dd1));
        }
        case 75: {  // AREAS
            Operand o = eval(a[0]);
            if (!o.isRef) return V(o.v.isError() ? o.v : Value::error(ErrorCode::Value));
            // A reference operand is always a single rectangle, so the number of areas is 1.
            return N(1);
        }
        case 78: return offset(e);
        case 148: return indirect(e);
        case 219: {  // ADDRESS(row, col, abs, a1, sheet)
            double absKind = 1;
            if (!two() || !argNum(e, 2, absKind, err, 1)) return V(err);
            bool a1 = true;
            if (n > 3 && a[3].kind != Expr::Kind::Missing) {
                Value b = toBool(value(a[3]));
                if (b.isError()) return V(b);
                a1 = b.toBool();
            }
            QString sheet;
            if (n > 4 && !argText(e, 4, sheet, err)) return V(err);
            const int row = clampInt(x), col = clampInt(y), k = clampInt(absKind);
            // Row and column count from 1 here and must lie in the grid; both are turned to
            // zero-based for cellName below.
            if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols || k < 1 || k > 4)
                return V(Value::error(ErrorCode::Value));
            // Kind 1 fixes both parts, 2 only the row, 3 only the column, and 4 neither.
            const bool rowAbs = k == 1 || k == 2, colAbs = k == 1 || k == 3;
            QString text;
            if (a1) {
                text = cellName({row - 1, col - 1, rowAbs, colAbs});
            } else {
                // In this notation relative numbers stand in brackets: row 3 and column 2 with
                // kind 4 give "R[3]C[2]", and with kind 1 "R3C2".
                text = (rowAbs ? QStringLiteral("R%1").arg(row) : QStringLiteral("R[%1]").arg(row)) +
                       (colAbs ? QStringLiteral("C%1").arg(col) : QStringLiteral("C[%1]").arg(col));
            }
            if (!sheet.isEmpty()) {
                // A dummy area on the sheet is named so that areaName writes the sheet part, and
                // just the part up to the exclamation mark is kept. The last mark is the one
                // searched for because a sheet name may contain one itself.
                AreaRef r;
                r.sheet = sheet;
                const QString withSheet = areaName(r);
                text = withSheet.left(withSheet.lastIndexOf(u'!') + 1) + text;
            }
            return V(Value::text(text));
        }
        case 345: return V(conditional(e, true));
        case 346: return V(conditional(e, false));
        case 347: {  // COUNTBLANK
            Operand o = eval(a[0]);
            if (!o.isRef) return V(Value::error(ErrorCode::Value));
            // Blank cells are not visited, so they are found by subtraction. A cell with an empty
            // text is stored but counts as blank, so it is left out of the filled ones.
            double total = double(o.r2 - o.r1 + 1) * (o.c2 - o.c1 + 1) * (o.sheet2 - o.sheet1 + 1);
            double filled = 0;
            forEach(o, [&](int, int, const Value& v) {
                if (!(v.isText() && v.toText().isEmpty())) filled += 1;
                return true;
            });
            return N(total - filled);
        }
        default: break;
        }
        // Reached by function numbers that have no case above.
        return V(Value::error(ErrorCode::Name));
    }
};

}  // namespace

// Entry point for one formula. Each call builds a new evaluator, so the name depth starts at zero.
Value evaluate(const Expr& e, EvalContext& ctx)
{
    if (!e.isValid())
        return Value::error(ErrorCode::Value);
    Evaluator ev(ctx);
    return ev.top(e);
}

// Checks the whole tree, since one function that cannot be computed spoils the formula even in a
// branch that might not be taken. Names are accepted without looking at their definitions, which
// this function has no context to fetch.
bool canEvaluate(const Expr& e)
{
    if (e.kind == Expr::Kind::Opaque || e.kind == Expr::Kind::Invalid)
        return false;
    if (e.kind == Expr::Kind::Func) {
        const FunctionInfo* f = functionByIndex(e.func);
        if (!f || !f->evaluated)
            return false;
    }
    for (const Expr& a : e.args)
        if (!canEvaluate(a))
            return false;
    return true;
}

// One volatile node anywhere in the tree makes the formula volatile. The mark comes either from
// the node itself or from the function's table entry. Names are not followed, so what their
// definitions contain does not show here.
bool isVolatile(const Expr& e)
{
    if (e.volatileFunc)
        return true;
    if (e.kind == Expr::Kind::Func) {
        const FunctionInfo* f = functionByIndex(e.func);
        if (f && f->isVolatile)
            return true;
    }
    for (const Expr& a : e.args)
        if (isVolatile(a))
            return true;
    return false;
}

}  // namespace quorix::formula
