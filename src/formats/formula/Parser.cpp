/*
 * Turns formula text into an Expr tree by recursive descent, and turns such a tree back into text.
 * Each precedence level has a method that reads its operands through the next tighter level, from
 * comparison() down to primary(), which handles literals, references, names and calls. The methods
 * share one read position and one error: the first failure is kept, and every level then backs out
 * with an invalid Expr. Printing uses a precedence table that must mirror the order of the parsing
 * methods, so that printed text parses back to the same structure.
 */
#include "formats/formula/Formula.h"
#include "formats/formula/FormulaInternal.h"

#include <algorithm>
#include <cmath>

namespace quorix::formula {

namespace {

// Counted in UTF-16 units of the whole text, including the leading "=" and spaces.
constexpr int kMaxFormulaText = 8192;
// Limits the finished tree, while ParseContext::maxDepth limits the recursion during parsing. Both
// are needed, because a long chain of operators is read in a loop and nests only in its result.
constexpr int kMaxTreeDepth = 200;

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_' || c == u'\\'; }
bool isIdentChar(QChar c)
{
    // Dots and question marks may follow but not start a word. Without the dot, ERROR.TYPE would
    // end after "ERROR".
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\\' || c == u'?';
}

// "A", "IV" -> column; -1 when not a column name within the sheet.
int columnFromLetters(QStringView s)
{
    // Two letters are enough for the last column, "IV", and the limit sends longer words such as
    // "SUM" straight to the name rules.
    if (s.isEmpty() || s.size() > 2)
        return -1;
    int col = 0;
    for (QChar c : s) {
        char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        // Base 26 without a zero digit, so A counts as 1. "IV" gives 9 * 26 + 22 = 256, which the
        // step after the loop turns into the zero-based column 255.
        col = col * 26 + (u - u'A' + 1);
    }
    col -= 1;
    return col < kMaxCols ? col : -1;
}

// Serves one parse: the position and the error are not reset, so a second run() would continue
// from the old state. It keeps references to the text and the context, which must both outlive it.
class Parser {
public:
    Parser(const QString& text, const ParseContext& ctx) : s(text), ctx(ctx) {}

    ParseResult run()
    {
        ParseResult r;
        if (s.size() > kMaxFormulaText) {
            r.error = QStringLiteral("The formula is too long");
            r.errorPos = kMaxFormulaText;
            return r;
        }
        skipSpaces();
        if (pos < s.size() && (s.at(pos) == u'=' || s.at(pos) == u'+')) {
            // "+" as the first character is the old way of starting a formula; keep it as
            // a unary plus so that "+A1" reads as it was typed.
            if (s.at(pos) == u'=')
                ++pos;
        }
        skipSpaces();
        // Reached for an empty text, for spaces only and for a lone "=".
        if (pos >= s.size()) {
            fail(QStringLiteral("The formula is empty"));
        } else {
            Expr e = comparison();
            // comparison() stops at the first character it can't use, so anything left over is an
            // error. In "1 2" it returns after the 1 and the 2 is reported as unexpected.
            skipSpaces();
            if (err.isEmpty() && pos < s.size())
                fail(s.at(pos) == u')' ? QStringLiteral("Unmatched \")\"")
                                       : QStringLiteral("Unexpected \"%1\"").arg(s.at(pos)));
            // Long chains ("1+1+1+...") nest as deep as they are long; the token codec
            // takes 200 levels, so the parser takes no more.
            if (err.isEmpty() && treeDepth(e, 0) > kMaxTreeDepth)
                fail(QStringLiteral("The formula is too complex"), 0);
            if (err.isEmpty())
                r.expr = std::move(e);
        }
        if (!err.isEmpty()) {
            // A failed parse hands back an invalid expression together with the message, never
            // part of a tree.
            r.expr = Expr();
            r.error = err;
            r.errorPos = errPos;
        }
        return r;
    }

private:
    static int treeDepth(const Expr& e, int level)
    {
        // Stops one level past the limit, so a very deep tree can't exhaust the stack here. The
        // returned level is already too large, which is all the caller needs to know.
        if (level > kMaxTreeDepth)
            return level;
        // A single leaf has depth 1. A sum of 200 ones therefore has depth 200 and passes, and one
        // more term is refused.
        int d = level + 1;
        for (const Expr& a : e.args)
            d = std::max(d, treeDepth(a, level + 1));
        return d;
    }

    const QString& s;
    const ParseContext& ctx;
    int pos = 0;
    // Nesting of the Guard objects now alive, not the depth of the tree.
    int depth = 0;
    QString err;
    int errPos = -1;

    // Only the first error is stored. Outer levels may fail again while they back out, and their
    // messages would hide the real cause. Without a position the current one is reported.
    void fail(const QString& m, int at = -1)
    {
        if (err.isEmpty()) {
            err = m;
            errPos = at >= 0 ? at : pos;
        }
    }
    bool failed() const { return !err.isEmpty(); }

    void skipSpaces()
    {
        while (pos < s.size() && (s.at(pos) == u' ' || s.at(pos) == u'\n' || s.at(pos) == u'\r' ||
                                  s.at(pos) == u'\t'))
            ++pos;
    }
    // Gives a null QChar past the end, which equals none of the characters tested for, so callers
    // can look ahead without a length check.
    QChar peek(int k = 0) const { return pos + k < s.size() ? s.at(pos + k) : QChar(); }

    // Counts one level of recursion for as long as it lives. The destructor lowers the count even
    // when the limit was exceeded, because the constructor has raised it in both cases. Callers
    // must test ok and return at once.
    struct Guard {
        Parser& p;
        bool ok;
        // unary() and the bracket or call inside it each take a level, so "((1))" needs five:
        // three for unary() and two for the brackets.
        explicit Guard(Parser& p) : p(p), ok(++p.depth <= p.ctx.maxDepth)
        {
            if (!ok)
                p.fail(QStringLiteral("The formula is nested too deeply"));
        }
        ~Guard() { --p.depth; }
    };

    Expr comparison()
    {
        Expr l = concat();
        for (;;) {
            // Checked before the next operator is looked at, so an error in either operand ends
            // the loop. A tree just built on an invalid right operand is dropped here.
            if (failed())
                return {};
            skipSpaces();
            Op op;
            int len = 1;
            // The two-character operators must be tried before "<" and ">". Otherwise "A1<=2"
            // would be read as "<", and the "=" left over would be an unexpected character.
            if (peek() == u'=') {
                op = Op::Eq;
            } else if (peek() == u'<' && peek(1) == u'>') {
                op = Op::Ne;
                len = 2;
            } else if (peek() == u'<' && peek(1) == u'=') {
                op = Op::Le;
                len = 2;
            } else if (peek() == u'>' && peek(1) == u'=') {
                op = Op::Ge;
                len = 2;
            } else if (peek() == u'<') {
                op = Op::Lt;
            } else if (peek() == u'>') {
                op = Op::Gt;
            } else {
                return l;
            }
            pos += len;
            Expr r = concat();
            // The tree so far becomes the left operand, which makes operators of equal rank group
            // from the left. The looser-to-tighter methods below all build their chains this way:
            // "10-4-3" becomes (10-4)-3.
            l = Expr::makeBinary(op, std::move(l), std::move(r));
        }
    }

    Expr concat()
    {
        Expr l = additive();
        for (;;) {
            if (failed())
                return {};
            skipSpaces();
            if (peek() != u'&')
                return l;
            ++pos;
            Expr r = additive();
            l = Expr::makeBinary(Op::Concat, std::move(l), std::move(r));
        }
    }

    Expr additive()
    {
        Expr l = multiplicative();
        for (;;) {
            if (failed())
                return {};
            skipSpaces();
            if (peek() != u'+' && peek() != u'-')
                return l;
            Op op = peek() == u'+' ? Op::Add : Op::Sub;
            ++pos;
            Expr r = multiplicative();
            l = Expr::makeBinary(op, std::move(l), std::move(r));
        }
    }

    Expr multiplicative()
    {
        Expr l = power();
        for (;;) {
            if (failed())
                return {};
            skipSpaces();
            if (peek() != u'*' && peek() != u'/')
                return l;
            Op op = peek() == u'*' ? Op::Mul : Op::Div;
            ++pos;
            Expr r = power();
            l = Expr::makeBinary(op, std::move(l), std::move(r));
        }
    }

    Expr power()
    {
        // The operands come from percent(), which includes signs. So "2^-3" is accepted, "-2^2"
        // means (-2)^2 = 4 as in Excel, and "2^3^2" is (2^3)^2 = 64.
        Expr l = percent();
        for (;;) {
            if (failed())
                return {};
            skipSpaces();
            if (peek() != u'^')
                return l;
            ++pos;
            Expr r = percent();
            l = Expr::makeBinary(Op::Power, std::move(l), std::move(r));
        }
    }

    Expr percent()
    {
        // The sign is read first and the percent is wrapped around it: "-5%" becomes
        // Percent(Minus(5)). The loop allows several signs in a row, as in "5%%".
        Expr e = unary();
        for (;;) {
            if (failed())
                return {};
            skipSpaces();
            if (peek() != u'%')
                return e;
            ++pos;
            e = Expr::makeUnary(Op::Percent, std::move(e));
        }
    }

    Expr unary()
    {
        // Nearly all nesting passes through here, including a run of signs such as "---1", which
        // recurses once per sign. The guard turns too much of it into an error instead of a stack
        // overflow.
        Guard g(*this);
        if (!g.ok)
            return {};
        skipSpaces();
        if (peek() == u'-' || peek() == u'+') {
            Op op = peek() == u'-' ? Op::Minus : Op::Plus;
            ++pos;
            Expr a = unary();
            if (failed())
                return {};
            return Expr::makeUnary(op, std::move(a));
        }
        return primary();
    }

    Expr primary()
    {
        skipSpaces();
        if (pos >= s.size()) {
            fail(QStringLiteral("The formula ends too early"));
            return {};
        }
        const QChar c = s.at(pos);
        // The order of these tests matters little except for "$", which starts whole rows when a
        // digit follows and a cell or column otherwise.
        if (c.isDigit() || (c == u'.' && peek(1).isDigit()))
            return numberOrRows();
        if (c == u'"')
            return stringLiteral();
        if (c == u'#')
            return errorLiteral(QString());
        if (c == u'(') {
            Guard g(*this);
            if (!g.ok)
                return {};
            const int open = pos;
            ++pos;
            Expr inner = comparison();
            if (failed())
                return {};
            skipSpaces();
            if (peek() != u')') {
                // Points at the unexpected character if there is one, and at the opening bracket
                // when the text simply ends.
                fail(QStringLiteral("Missing \")\""), pos < s.size() ? pos : open);
                return {};
            }
            ++pos;
            // Brackets are kept as a node of their own, so formulaToText can show them as typed
            // even where precedence doesn't require them.
            Expr p;
            p.kind = Expr::Kind::Paren;
            p.args.push_back(std::move(inner));
            return p;
        }
        if (c == u'\'')
            return quotedSheet();
        if (c == u'$' && peek(1).isDigit())
            return wholeRows(QString(), pos);
        if (c == u'$' || isIdentStart(c))
            return word();
        fail(QStringLiteral("Unexpected \"%1\"").arg(c));
        return {};
    }

    Expr numberOrRows()
    {
        const int start = pos;
        // "1:3" is a range of whole rows.
        {
            // Looks ahead with its own indexes and leaves pos alone, since wholeRows() has to read
            // both row numbers again from the start.
            int p = pos;
            while (p < s.size() && s.at(p).isDigit())
                ++p;
            if (p < s.size() && s.at(p) == u':') {
                int q = p + 1;
                bool abs2 = q < s.size() && s.at(q) == u'$';
                if (abs2)
                    ++q;
                int r2s = q;
                while (q < s.size() && s.at(q).isDigit())
                    ++q;
                // A second number that runs on into a word or a bracket is not a row. The text is
                // then read as a plain number, and the colon is reported later.
                if (q > r2s && !(q < s.size() && (isIdentChar(s.at(q)) || s.at(q) == u'(')))
                    return wholeRows(QString(), start);
            }
        }
        while (pos < s.size() && s.at(pos).isDigit())
            ++pos;
        if (peek() == u'.') {
            ++pos;
            while (pos < s.size() && s.at(pos).isDigit())
                ++pos;
        }
        // The "e" is taken only if digits follow, with or without a sign. In "2e" the number ends
        // at 2 and the "e" is left for the caller to reject.
        if ((peek() == u'e' || peek() == u'E') &&
            (peek(1).isDigit() || ((peek(1) == u'+' || peek(1) == u'-') && peek(2).isDigit()))) {
            pos += 2;
            while (pos < s.size() && s.at(pos).isDigit())
                ++pos;
        }
        bool ok = false;
        double d = s.mid(start, pos - start).toDouble(&ok);
        // Also refuses numbers too large for a double, such as 1e999, so no infinity enters the
        // tree.
        if (!ok || !std::isfinite(d)) {
            fail(QStringLiteral("Invalid number"), start);
            return {};
        }
        return Expr::makeNumber(d);
    }

    Expr stringLiteral()
    {
        const int start = pos;
        ++pos;
        QString out;
        for (;;) {
            if (pos >= s.size()) {
                fail(QStringLiteral("Missing closing quotation mark"), start);
                return {};
            }
            QChar c = s.at(pos++);
            if (c == u'"') {
                // A doubled quotation mark stands for one in the text: the literal "a""b" gives
                // a"b. A single one ends it.
                if (peek() == u'"') {
                    out += u'"';
                    ++pos;
                    continue;
                }
                break;
            }
            out += c;
        }
        // Measured after doubled quotation marks have been reduced to one, so the source text may
        // be longer than 255.
        if (out.size() > 255) {
            fail(QStringLiteral("A text in a formula may have at most 255 characters"), start);
            return {};
        }
        return Expr::makeText(out);
    }

    Expr errorLiteral(const QString& sheet)
    {
        const int start = pos;
        for (const char* t : {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}) {
            QLatin1String lt(t);
            // The comparison ignores case. Near the end of the text mid() returns fewer
            // characters, which then don't match.
            if (QStringView(s).mid(pos, lt.size()).compare(lt, Qt::CaseInsensitive) == 0) {
                pos += lt.size();
                // Dereferenced without a test, so errorFromText must know every spelling in the
                // list above.
                ErrorCode code = *errorFromText(lt);
                if (!sheet.isEmpty() || code == ErrorCode::Ref) {
                    if (!sheet.isEmpty() && code != ErrorCode::Ref) {
                        fail(QStringLiteral("Invalid reference"), start);
                        return {};
                    }
                    // After a sheet name only #REF! is accepted, and it becomes a RefError that
                    // keeps the sheet. A bare #REF! is an ordinary error value.
                    if (!sheet.isEmpty()) {
                        Expr e;
                        e.kind = Expr::Kind::RefError;
                        e.ref.sheet = sheet;
                        return e;
                    }
                }
                return Expr::makeError(code);
            }
        }
        fail(QStringLiteral("Unknown error value"), start);
        return {};
    }

    Expr quotedSheet()
    {
        const int start = pos;
        ++pos;
        QString name;
        for (;;) {
            if (pos >= s.size()) {
                fail(QStringLiteral("Missing closing apostrophe"), start);
                return {};
            }
            QChar c = s.at(pos++);
            if (c == u'\'') {
                // An apostrophe inside the name is written twice: 'It''s'!A1 refers to the sheet
                // It's.
                if (peek() == u'\'') {
                    name += u'\'';
                    ++pos;
                    continue;
                }
                break;
            }
            name += c;
        }
        QString last;
        int colon = name.indexOf(u':');
        // A span of sheets has one pair of quotes around both names: 'Jan:Mar'!A1 is split into
        // Jan and Mar. The split happens after the closing quote, once the whole name is known.
        if (colon > 0) {
            last = name.mid(colon + 1);
            name = name.left(colon);
        }
        if (peek() != u'!' || name.isEmpty()) {
            fail(QStringLiteral("Expected \"!\" after the sheet name"), pos);
            return {};
        }
        ++pos;
        return afterSheet(name, last, start);
    }

    // After "Sheet!": a cell, an area, whole rows/columns or #REF!.
    Expr afterSheet(const QString& sheet, const QString& last, int start)
    {
        // Expects pos just behind the "!". start is where the sheet name began and is used only
        // for error positions.
        if (peek() == u'#')
            return errorLiteral(sheet);
        if (peek().isDigit() || (peek() == u'$' && peek(1).isDigit()))
            return wholeRows(sheet, start, last);
        Expr e = cellOrColumns(sheet, last, true);
        if (failed())
            return {};
        if (e.kind != Expr::Kind::Ref) {
            fail(QStringLiteral("Invalid reference after the sheet name"), start);
            return {};
        }
        return e;
    }

    // Reads $A$1 at pos; returns false (pos unchanged) when there is none.
    bool cellAt(int& p, CellRef& out) const
    {
        // Works on a copy of the index, and p and out are written only on success. Callers can
        // therefore try this first and fall back to another reading.
        int q = p;
        CellRef r;
        if (q < s.size() && s.at(q) == u'$') {
            r.colAbs = true;
            ++q;
        }
        int ls = q;
        while (q < s.size() && s.at(q).unicode() < 128 && s.at(q).isLetter())
            ++q;
        int col = columnFromLetters(QStringView(s).mid(ls, q - ls));
        if (col < 0)
            return false;
        if (q < s.size() && s.at(q) == u'$') {
            r.rowAbs = true;
            ++q;
        }
        int ds = q;
        while (q < s.size() && s.at(q).isDigit() && s.at(q).unicode() < 128)
            ++q;
        // Five digits cover the last row, and the limit keeps toInt() far from overflow.
        if (q == ds || q - ds > 5)
            return false;
        // A word that merely starts like a cell is not one. In "Q1_total" the underscore follows
        // the digit, so the whole word is left to word(), and a following "(" leaves it for a
        // function call.
        if (q < s.size() && (isIdentChar(s.at(q)) || s.at(q) == u'('))
            return false;
        int row = QStringView(s).mid(ds, q - ds).toInt() - 1;
        // Row numbers start at 1 in the text and at 0 in CellRef, so "A0" gives -1 and is refused.
        if (row < 0 || row >= kMaxRows)
            return false;
        r.col = col;
        r.row = row;
        out = r;
        p = q;
        return true;
    }

    // Reads $A (a column alone) at p, as in "A:C".
    bool columnAt(int& p, int& col, bool& abs) const
    {
        // p moves only on success, but col and abs may be changed either way. The colon is left to
        // the caller.
        int q = p;
        abs = false;
        if (q < s.size() && s.at(q) == u'$') {
            abs = true;
            ++q;
        }
        int ls = q;
        while (q < s.size() && s.at(q).unicode() < 128 && s.at(q).isLetter())
            ++q;
        col = columnFromLetters(QStringView(s).mid(ls, q - ls));
        if (col < 0 || (q < s.size() && (isIdentChar(s.at(q)) || s.at(q) == u'(')))
            return false;
        p = q;
        return true;
    }

    // Tries a cell or area first, then whole columns. When neither fits, mustBeRef decides between
    // an error and a quiet invalid Expr that lets word() try other readings; a broken range such
    // as "A1:" is an error in both cases.
    Expr cellOrColumns(const QString& sheet, const QString& last, bool mustBeRef)
    {
        const int start = pos;
        CellRef a;
        int p = pos;
        if (cellAt(p, a)) {
            pos = p;
            AreaRef r;
            r.sheet = sheet;
            r.lastSheet = last;
            r.first = r.last = a;
            // A1:B2 (spaces are not allowed around the colon of an area).
            if (peek() == u':') {
                int q = pos + 1;
                CellRef b;
                if (cellAt(q, b)) {
                    pos = q;
                    r.last = b;
                    r.isArea = true;
                    normalise(r);
                } else {
                    fail(QStringLiteral("Invalid range"), pos);
                    return {};
                }
            }
            return Expr::makeRef(r);
        }
        // A:C, whole columns.
        int c1, c2;
        bool abs1, abs2;
        p = pos;
        if (columnAt(p, c1, abs1) && p < s.size() && s.at(p) == u':') {
            int q = p + 1;
            if (columnAt(q, c2, abs2)) {
                pos = q;
                AreaRef r;
                r.sheet = sheet;
                r.lastSheet = last;
                // The text of "A:C" names no rows, so all rows are covered and marked absolute.
                // The columns keep their own "$" flags.
                r.first = {0, c1, true, abs1};
                r.last = {kMaxRows - 1, c2, true, abs2};
                r.isArea = true;
                normalise(r);
                return Expr::makeRef(r);
            }
        }
        if (mustBeRef)
            fail(QStringLiteral("Invalid reference"), start);
        return {};
    }

    Expr wholeRows(const QString& sheet, int start, const QString& last = QString())
    {
        // Reads one row number at pos, with an optional "$". Zero, more than five digits or a row
        // beyond the sheet makes it fail.
        auto readRow = [&](int& row, bool& abs) {
            abs = false;
            if (peek() == u'$') {
                abs = true;
                ++pos;
            }
            int ds = pos;
            while (pos < s.size() && s.at(pos).isDigit())
                ++pos;
            row = QStringView(s).mid(ds, pos - ds).toInt() - 1;
            return pos > ds && pos - ds <= 5 && row >= 0 && row < kMaxRows;
        };
        int r1, r2;
        bool a1, a2;
        if (!readRow(r1, a1) || peek() != u':') {
            fail(QStringLiteral("Invalid reference"), start);
            return {};
        }
        ++pos;
        if (!readRow(r2, a2)) {
            fail(QStringLiteral("Invalid reference"), start);
            return {};
        }
        AreaRef r;
        r.sheet = sheet;
        r.lastSheet = last;
        // The counterpart of whole columns: the area spans all columns, marked absolute, and the
        // rows keep the flags they were typed with.
        r.first = {r1, 0, a1, true};
        r.last = {r2, kMaxCols - 1, a2, true};
        r.isArea = true;
        normalise(r);
        return Expr::makeRef(r);
    }

    // Puts the top left corner first. Rows and columns are swapped separately, and each "$" flag
    // moves with its coordinate: "$B1:A$2" becomes A1:$B$2.
    static void normalise(AreaRef& r)
    {
        if (r.first.row > r.last.row) {
            std::swap(r.first.row, r.last.row);
            std::swap(r.first.rowAbs, r.last.rowAbs);
        }
        if (r.first.col > r.last.col) {
            std::swap(r.first.col, r.last.col);
            std::swap(r.first.colAbs, r.last.colAbs);
        }
    }

    Expr word()
    {
        const int start = pos;
        // A cell reference or columns first: "A1", "$B$2", "A:C".
        if (Expr ref = cellOrColumns(QString(), QString(), false); ref.isValid())
            return ref;
        // An invalid Expr can mean "not a reference" or "a broken one". Only in the first case may
        // the word still be read as something else.
        if (failed())
            return {};
        if (s.at(pos) == u'$') {
            fail(QStringLiteral("Invalid reference"), start);
            return {};
        }
        int p = pos;
        while (p < s.size() && isIdentChar(s.at(p)))
            ++p;
        QString ident = s.mid(pos, p - pos);
        // A sheet name: "Sheet1!A1", "Sheet1:Sheet3!A1".
        if (p < s.size() && (s.at(p) == u'!' || s.at(p) == u':')) {
            if (s.at(p) == u'!') {
                pos = p + 1;
                return afterSheet(ident, QString(), start);
            }
            int q = p + 1;
            while (q < s.size() && isIdentChar(s.at(q)))
                ++q;
            // Two words joined by a colon are a sheet span only if "!" follows the second.
            // Otherwise only the first word is used, and the colon is left unread.
            if (q < s.size() && s.at(q) == u'!' && q > p + 1) {
                QString last = s.mid(p + 1, q - p - 1);
                pos = q + 1;
                return afterSheet(ident, last, start);
            }
        }
        pos = p;
        // Spaces may stand before the bracket, as in "SUM (A1)". The call is tested before the
        // constants, so TRUE() is a function and TRUE alone is a boolean.
        skipSpaces();
        if (peek() == u'(')
            return functionCall(ident, start);
        if (looksLikeCell(ident)) {
            fail(QStringLiteral("Invalid reference"), start);
            return {};
        }
        if (ident.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return Expr::makeBool(true);
        if (ident.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            return Expr::makeBool(false);
        // The check is optional: without an isName callback any word that gets this far is
        // accepted as a name.
        if (ctx.isName && !ctx.isName(ident)) {
            fail(QStringLiteral("Unknown name \"%1\"").arg(ident), start);
            return {};
        }
        return Expr::makeName(ident);
    }

    // "A16385", "IW1": a cell outside the sheet, not a name.
    static bool looksLikeCell(const QString& w)
    {
        int i = 0;
        while (i < w.size() && w.at(i).unicode() < 128 && w.at(i).isLetter())
            ++i;
        // Needs one or two letters with something behind them, so "TAX2020" can be a name while
        // "IW1" can't.
        if (i == 0 || i > 2 || i == w.size())
            return false;
        for (int j = i; j < w.size(); ++j)
            if (!(w.at(j).isDigit() && w.at(j).unicode() < 128))
                return false;
        return true;
    }

    Expr functionCall(const QString& name, int start)
    {
        Guard g(*this);
        if (!g.ok)
            return {};
        // Looked up before the arguments are read, so an unknown function is reported at its name
        // and not at a later error inside the brackets.
        const FunctionInfo* f = functionByName(name);
        if (!f) {
            fail(QStringLiteral("Unknown function \"%1\"").arg(name), start);
            return {};
        }
        ++pos;  // "("
        std::vector<Expr> args;
        skipSpaces();
        // An empty pair of brackets means no arguments at all. "SUM(,)" is different: it has two
        // arguments, both Missing.
        if (peek() == u')') {
            ++pos;
        } else {
            for (;;) {
                skipSpaces();
                // A place left empty still counts and keeps its position: IF(A1,,2) has three
                // arguments, the second one Missing.
                if (peek() == u',' || peek() == u')') {
                    Expr m;
                    m.kind = Expr::Kind::Missing;
                    args.push_back(m);
                } else {
                    args.push_back(comparison());
                    if (failed())
                        return {};
                    skipSpaces();
                }
                // Checked inside the loop, so a very long list stops at the 31st argument and is
                // not collected to the end.
                if (args.size() > 30) {
                    fail(QStringLiteral("Too many arguments to %1").arg(QLatin1String(f->name)),
                         start);
                    return {};
                }
                if (peek() == u',') {
                    ++pos;
                    continue;
                }
                if (peek() == u')') {
                    ++pos;
                    break;
                }
                fail(pos >= s.size() ? QStringLiteral("Missing \")\"")
                                     : QStringLiteral("Expected \",\" or \")\""),
                     pos);
                return {};
            }
        }
        if (int(args.size()) < f->minArgs || int(args.size()) > f->maxArgs) {
            fail(QStringLiteral("Wrong number of arguments to %1").arg(QLatin1String(f->name)),
                 start);
            return {};
        }
        return Expr::makeFunc(f->index, std::move(args));
    }
};

// ---------------------------------------------------------------------------------------
// Printing

int precedence(const Expr& e)
{
    // Larger numbers bind tighter, in the same order as the parsing methods: comparison 1, then 2
    // to 5, percent 6, signs 7. Literals, references, calls and bracket nodes get 10 and are never
    // put in brackets.
    switch (e.kind) {
    case Expr::Kind::Binary:
        switch (e.op) {
        case Op::Lt: case Op::Le: case Op::Eq: case Op::Ge: case Op::Gt: case Op::Ne: return 1;
        case Op::Concat: return 2;
        case Op::Add: case Op::Sub: return 3;
        case Op::Mul: case Op::Div: return 4;
        case Op::Power: return 5;
        case Op::Range: case Op::Union: case Op::Intersect: return 9;
        default: return 9;
        }
    case Expr::Kind::Unary: return e.op == Op::Percent ? 6 : 7;
    default: return 10;
    }
}

const char* opText(Op op)
{
    switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Power: return "^";
    case Op::Concat: return "&";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Eq: return "=";
    case Op::Ge: return ">=";
    case Op::Gt: return ">";
    case Op::Ne: return "<>";
    // The parser above makes no Range, Union or Intersect nodes, since it reads "A1:B2" as one
    // reference. They are printed for trees that come from elsewhere.
    case Op::Range: return ":";
    case Op::Union: return ",";
    case Op::Intersect: return " ";
    case Op::Plus: return "+";
    case Op::Minus: return "-";
    case Op::Percent: return "%";
    }
    return "?";
}

void print(const Expr& e, QString& out, int depth);

// Adds the brackets that the structure needs when the tree has no Paren node for them. Minus over
// 2^2 has a child of precedence 5, below 7, so it prints as -(2^2); without brackets it would be
// read as (-2)^2.
void printChild(const Expr& c, int minPrec, QString& out, int depth)
{
    if (precedence(c) < minPrec) {
        out += u'(';
        print(c, out, depth + 1);
        out += u')';
    } else {
        print(c, out, depth + 1);
    }
}

void print(const Expr& e, QString& out, int depth)
{
    // Bounds the recursion for trees that were not made by the parser, whose own limit is far
    // lower.
    if (depth > 2000) {
        out += QStringLiteral("...");
        return;
    }
    switch (e.kind) {
    case Expr::Kind::Invalid: break;
    case Expr::Kind::Number: out += detail::numberToText(e.number); break;
    case Expr::Kind::Text: {
        QString t = e.text;
        // Doubles quotation marks, the reverse of what stringLiteral() does. The work is done on a
        // copy because the tree is const.
        t.replace(u'"', QStringLiteral("\"\""));
        out += u'"' + t + u'"';
        break;
    }
    case Expr::Kind::Boolean: out += e.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
    case Expr::Kind::Error: out += errorText(e.error); break;
    // Prints nothing, and the commas written by the function case keep its place.
    case Expr::Kind::Missing: break;
    case Expr::Kind::Ref: out += areaName(e.ref); break;
    case Expr::Kind::RefError:
        if (!e.ref.sheet.isEmpty()) {
            // Borrows the sheet prefix from areaName, with its quoting, and cuts off the cell
            // part. The last "!" is used because a quoted sheet name may contain one itself.
            AreaRef r = e.ref;
            QString prefix = areaName(r);
            out += prefix.left(prefix.lastIndexOf(u'!') + 1);
        }
        out += QStringLiteral("#REF!");
        break;
    case Expr::Kind::Name: out += e.text; break;
    case Expr::Kind::Unary:
        if (e.args.empty())
            break;
        if (e.op == Op::Percent) {
            printChild(e.args[0], 6, out, depth);
            out += u'%';
        } else {
            out += QLatin1String(opText(e.op));
            printChild(e.args[0], 7, out, depth);
        }
        break;
    case Expr::Kind::Binary: {
        if (e.args.size() < 2)
            break;
        int p = precedence(e);
        // Left-associative: the right operand needs parentheses at equal precedence.
        printChild(e.args[0], p, out, depth);
        out += QLatin1String(opText(e.op));
        // One level higher on the right: 1-(2-3) needs its brackets because 3 is below 4, while
        // (1-2)-3 prints as 1-2-3.
        printChild(e.args[1], p + 1, out, depth);
        break;
    }
    case Expr::Kind::Paren:
        out += u'(';
        if (!e.args.empty())
            print(e.args[0], out, depth + 1);
        out += u')';
        break;
    case Expr::Kind::Func: {
        const FunctionInfo* f = functionByIndex(e.func);
        // A number outside the function table falls back to the text stored in the node, or to a
        // made-up name such as _FUNC53.
        out += f ? detail::functionNameText(f)
                 : (e.text.isEmpty() ? QStringLiteral("_FUNC%1").arg(e.func) : e.text);
        out += u'(';
        for (size_t i = 0; i < e.args.size(); ++i) {
            if (i)
                out += u',';
            print(e.args[i], out, depth + 1);
        }
        out += u')';
        break;
    }
    case Expr::Kind::Opaque:
        // The display tree is preferred; the stored text is used only when there is none.
        if (!e.args.empty())
            print(e.args[0], out, depth + 1);
        else
            out += e.text;
        break;
    }
}

}  // namespace

ParseResult parseFormula(const QString& text, const ParseContext& ctx)
{
    // The parser only borrows text and ctx, which is fine because it doesn't outlive this call.
    Parser p(text, ctx);
    return p.run();
}

// The result has no leading "=", so a caller that wants one adds it.
QString formulaToText(const Expr& e)
{
    QString out;
    print(e, out, 0);
    return out;
}

}  // namespace quorix::formula
