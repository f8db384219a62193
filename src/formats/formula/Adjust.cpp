/*
 * Walks formula trees to collect their references and names, and rebuilds trees whose references
 * move after a copy, a change of rows or columns, or a sheet rename. The three rebuilding
 * operations share mapRefs, which copies the tree and hands references to a callback that may edit
 * them or declare them lost. Kept token bytes are rewritten once their subtree is done, so bytes
 * and tree stay in step.
 */
#include "formats/formula/Formula.h"
#include "formats/formula/FormulaInternal.h"

namespace quorix::formula {

namespace {

template <typename F>
void visit(const Expr& e, F&& f, int depth = 0)
{
    if (depth > 10000)
        return;
    f(e);
    for (const Expr& a : e.args)
        visit(a, f, depth + 1);
}

// Rewrites every reference node; `fn` returns false when the reference is lost (#REF!).
template <typename F>
Expr mapRefs(const Expr& e, F&& fn, int depth = 0)
{
    Expr out = e;
    if (depth > 10000)
        return out;
    if (out.kind == Expr::Kind::Ref) {
        AreaRef r = out.ref;
        if (!fn(r)) {
            Expr err;
            err.kind = Expr::Kind::RefError;
            err.ref.sheet = r.sheet;
            err.ref.lastSheet = r.lastSheet;
            // The shape is taken from the untouched reference, since the callback may already have
            // altered r before giving up.
            err.ref.isArea = out.ref.isArea || !(out.ref.first == out.ref.last);
            return err;
        }
        out.ref = r;
        return out;
    }
    for (Expr& a : out.args)
        a = mapRefs(a, fn, depth + 1);
    if (out.kind == Expr::Kind::Opaque)
        detail::rewriteOpaqueRefs(out);  // its tokens follow its references
    return out;
}

bool sameSheet(const QString& refSheet, const QString& hostSheet, const QString& changed)
{
    const QString& s = refSheet.isEmpty() ? hostSheet : refSheet;
    return s.compare(changed, Qt::CaseInsensitive) == 0;
}

}  // namespace

std::vector<AreaRef> references(const Expr& e)
{
    std::vector<AreaRef> out;
    visit(e, [&](const Expr& n) {
        if (n.kind == Expr::Kind::Ref)
            out.push_back(n.ref);
    });
    return out;
}

QStringList namesUsed(const Expr& e)
{
    QStringList out;
    visit(e, [&](const Expr& n) {
        if (n.kind == Expr::Kind::Name && !out.contains(n.text, Qt::CaseInsensitive))
            out << n.text;
    });
    return out;
}

Expr adjustForCopy(const Expr& e, int dRows, int dCols)
{
    return mapRefs(e, [&](AreaRef& r) {
        // Relative parts move and absolute parts stay. A relative row 2 copied by -3 rows becomes
        // -1, which loses the whole reference.
        for (CellRef* c : {&r.first, &r.last}) {
            if (!c->rowAbs)
                c->row += dRows;
            if (!c->colAbs)
                c->col += dCols;
            if (c->row < 0 || c->row >= kMaxRows || c->col < 0 || c->col >= kMaxCols)
                return false;
        }
        return true;
    });
}

Expr adjustForStructureChange(const Expr& e, const StructureChange& ch, const QString& hostSheet)
{
    const bool rows = ch.kind == StructureChange::InsertRows || ch.kind == StructureChange::DeleteRows;
    const bool insert = ch.kind == StructureChange::InsertRows || ch.kind == StructureChange::InsertCols;
    const int limit = rows ? kMaxRows : kMaxCols;
    const int n = ch.count;
    if (n <= 0)
        return e;
    return mapRefs(e, [&](AreaRef& r) {
        if (!sameSheet(r.sheet, hostSheet, ch.sheet))
            return true;
        // A block shift moves only references wholly inside its band.
        if (ch.bandLast >= 0) {
            // The band is measured across the direction of the shift: columns when rows move, rows
            // when columns move.
            const int a = rows ? r.first.col : r.first.row;
            const int b = rows ? r.last.col : r.last.row;
            if (a < ch.bandFirst || b > ch.bandLast)
                return true;
        }
        int& lo = rows ? r.first.row : r.first.col;
        int& hi = rows ? r.last.row : r.last.col;
        // Each end moves on its own, so an insertion inside a range widens it: rows 2..5 with two
        // rows inserted at 4 become 2..7.
        if (insert) {
            if (lo >= ch.first)
                lo += n;
            if (hi >= ch.first)
                hi += n;
            return lo < limit && hi < limit;
        }
        const int delLast = ch.first + n - 1;
        if (lo >= ch.first && hi <= delLast)
            return false;  // every cell of it is gone
        // An end inside the deleted span closes up to its edge. Deleting rows 4..5 turns 2..8 into
        // 2..6 and 2..5 into 2..3.
        const int newLo = lo < ch.first ? lo : (lo > delLast ? lo - n : ch.first);
        const int newHi = hi < ch.first ? hi : (hi > delLast ? hi - n : ch.first - 1);
        if (newHi < newLo)
            return false;
        lo = newLo;
        hi = newHi;
        return true;
    });
}

Expr adjustForSheetRename(const Expr& e, const QString& oldName, const QString& newName)
{
    Expr out = mapRefs(e, [&](AreaRef& r) {
        bool hit = false;
        if (r.sheet.compare(oldName, Qt::CaseInsensitive) == 0) {
            r.sheet = newName;
            hit = true;
        }
        if (!r.lastSheet.isEmpty() && r.lastSheet.compare(oldName, Qt::CaseInsensitive) == 0) {
            r.lastSheet = newName;
            hit = true;
        }
        // An empty new name means the sheet is gone, so the reference is lost, and the error node
        // must not carry either sheet name.
        if (hit && newName.isEmpty()) {
            r.sheet.clear();
            r.lastSheet.clear();
            return false;
        }
        return true;
    });
    return out;
}

}  // namespace quorix::formula
