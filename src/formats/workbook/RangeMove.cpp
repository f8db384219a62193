/*
 * Copies or moves a rectangle of cells within one sheet. Both entry points check the target, take
 * a snapshot of the source, clear cells and write the snapshot back through the workbook's setters
 * inside one update batch, then recalculate if autoRecalc is on. The snapshot is taken before
 * clearing, so source and target may overlap. They differ in how references are treated: a copy
 * shifts the formulas it writes, while a move also rewrites outside formulas and defined names
 * that point into the block.
 */
#include "formats/workbook/RangeMove.h"

#include <vector>

namespace quorix::wb {

namespace fm = quorix::formula;

namespace {

struct Snapshot {
    // Offset from the block's top-left corner, so place() can write the cell relative to a new
    // corner.
    int dr, dc;
    Value value;
    std::shared_ptr<const Formula> formula;
    CellFormat format;
};

std::vector<Snapshot> snapshot(const Workbook &book, int sheet, const Range &src)
{
    std::vector<Snapshot> out;
    const Sheet &sh = book.sheet(sheet);
    for (int r = src.r1; r <= src.r2; ++r)
        for (int c = src.c1; c <= src.c2; ++c) {
            const Cell *cl = sh.cell(r, c);
            const CellFormat &f = book.format(sheet, r, c);
            // A position without a cell is still recorded if its row or column gives it a format,
            // so the look travels with the block.
            if (!cl && f == book.formats().at(0))
                continue;
            Snapshot s{r - src.r1, c - src.c1, cl ? cl->value : Value(), cl ? cl->formula : nullptr, f};
            out.push_back(std::move(s));
        }
    return out;
}

bool fits(const Range &src, CellRef to)
{
    // Counts include both ends, hence the - 1: three rows placed at row 10 end at row 12.
    return to.valid() && to.row + src.rowCount() - 1 <= kLastRow && to.col + src.colCount() - 1 <= kLastCol;
}

void place(Workbook &book, int sheet, const std::vector<Snapshot> &cells, CellRef to,
           const std::function<Expr(const Expr &)> &adjust)
{
    for (const Snapshot &s : cells) {
        const int r = to.row + s.dr, c = to.col + s.dc;
        if (s.formula)
            book.setFormulaExpr(sheet, r, c, adjust(s.formula->expr), s.value);
        else if (!s.value.isEmpty())
            book.setValue(sheet, r, c, s.value);
        const CellFormat f = s.format;
        // Replaces the format outright, including what a newly created cell took over from its row
        // or column.
        book.applyFormat(sheet, Range(r, c, r, c), [&](CellFormat &cur) { cur = f; });
    }
}

} // namespace

Expr moveReferences(const Expr &e, const QString &hostSheet, const QString &blockSheet,
                    const Range &block, int dRows, int dCols, bool *changed)
{
    Expr out = e;
    std::function<void(Expr &)> walk = [&](Expr &x) {
        if (x.kind == Expr::Kind::Opaque)
            return; // its tokens are written back as read
        if (x.kind == Expr::Kind::Ref) {
            const QString s = x.ref.sheet.isEmpty() ? hostSheet : x.ref.sheet;
            // A reference spanning several sheets is left alone, as is one that lies partly
            // outside the block. With block rows 2 to 4 moved down by 10, a reference to rows 2..3
            // becomes 12..13, but one to rows 3..6 stays.
            if (x.ref.lastSheet.isEmpty() && s.compare(blockSheet, Qt::CaseInsensitive) == 0) {
                const Range r = Range(x.ref.first.row, x.ref.first.col, x.ref.last.row, x.ref.last.col).normalized();
                if (r.r1 >= block.r1 && r.r2 <= block.r2 && r.c1 >= block.c1 && r.c2 <= block.c2) {
                    x.ref.first.row += dRows;
                    x.ref.last.row += dRows;
                    x.ref.first.col += dCols;
                    x.ref.last.col += dCols;
                    if (changed)
                        *changed = true;
                }
            }
        }
        for (Expr &a : x.args)
            walk(a);
    };
    walk(out);
    return out;
}

bool copyRange(Workbook &book, int sheet, const Range &source, CellRef to)
{
    const Range src = source.normalized();
    if (sheet < 0 || sheet >= book.sheetCount() || !src.valid() || !fits(src, to))
        return false;
    const int dr = to.row - src.r1, dc = to.col - src.c1;
    const std::vector<Snapshot> cells = snapshot(book, sheet, src);
    book.beginUpdate();
    book.clear(sheet, Range(to.row, to.col, to.row + src.rowCount() - 1, to.col + src.colCount() - 1), ClearWhat::All);
    place(book, sheet, cells, to, [&](const Expr &e) { return fm::adjustForCopy(e, dr, dc); });
    book.endUpdate();
    if (book.autoRecalc)
        book.recalc();
    return true;
}

bool moveRange(Workbook &book, int sheet, const Range &source, CellRef to)
{
    const Range src = source.normalized();
    if (sheet < 0 || sheet >= book.sheetCount() || !src.valid() || !fits(src, to))
        return false;
    const int dr = to.row - src.r1, dc = to.col - src.c1;
    if (dr == 0 && dc == 0)
        return true;
    const QString sheetName = book.sheet(sheet).name();
    const Range dest(to.row, to.col, to.row + src.rowCount() - 1, to.col + src.colCount() - 1);
    const std::vector<Snapshot> cells = snapshot(book, sheet, src);
    book.beginUpdate();
    // Formulas outside the block that read into it follow it. (References into the cells the
    // block lands on keep pointing there.)
    struct Rewrite {
        int sheet, r, c;
        Expr expr;
        Value value;
    };
    // Collected here and written after the scan, so the cell maps are not touched while they are
    // being iterated.
    std::vector<Rewrite> rewrites;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const Sheet &sh = book.sheet(s);
        for (const auto &[k, cl] : sh.cells()) {
            if (!cl.formula)
                continue;
            const int r = Sheet::keyRow(k), c = Sheet::keyCol(k);
            // Formulas inside the block are rewritten by place() when they reach their new
            // position.
            if (s == sheet && src.contains(r, c))
                continue;
            bool changed = false;
            Expr e = moveReferences(cl.formula->expr, sh.name(), sheetName, src, dr, dc, &changed);
            if (changed)
                rewrites.push_back({s, r, c, std::move(e), cl.value});
        }
    }
    for (Rewrite &w : rewrites)
        book.setFormulaExpr(w.sheet, w.r, w.c, std::move(w.expr), w.value);
    // Names.
    for (DefinedName &n : book.namesRef())
        if (n.range && n.sheet == sheet) {
            const Range r = n.range->normalized();
            if (r.r1 >= src.r1 && r.r2 <= src.r2 && r.c1 >= src.c1 && r.c2 <= src.c2)
                n.range = Range(r.r1 + dr, r.c1 + dc, r.r2 + dr, r.c2 + dc);
        }
    // Both areas must be empty before place() runs; where they overlap, clearing later would wipe
    // moved cells.
    book.clear(sheet, src, ClearWhat::All);
    book.clear(sheet, dest, ClearWhat::All);
    place(book, sheet, cells, to, [&](const Expr &e) {
        return moveReferences(e, sheetName, sheetName, src, dr, dc);
    });
    book.endUpdate();
    if (book.autoRecalc)
        book.recalc();
    // Sent after the batch has closed, so listeners learn the target range, which the merged
    // notification from endUpdate() does not carry.
    book.notify(ChangeKind::Structure, sheet, dest);
    return true;
}

} // namespace quorix::wb
