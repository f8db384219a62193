/*
 * Walks outward from one formula over everything it reads and tells whether the walk comes back to
 * the starting cell. readsOf turns one expression into areas with plain 0-based bounds, looking
 * through names; formulaReadsItself keeps these areas on a stack, tests each against the start and
 * pushes what the formulas inside it read.
 */
#include "CycleCheck.h"

#include <QSet>

#include <vector>

namespace sheet {

using namespace quorix::wb;
namespace fm = quorix::formula;

namespace {

struct Area {
    int sheet, r1, c1, r2, c2;
};

void readsOf(const Workbook &book, int sheet, const Expr &e, std::vector<Area> &out)
{
    std::vector<fm::AreaRef> refs = fm::references(e);
    QStringList names = fm::namesUsed(e);
    // A name may be defined by other names. The limit of 8 rounds ends the loop when names are
    // defined by each other.
    for (int depth = 0; depth < 8 && !names.isEmpty(); ++depth) {
        QStringList more;
        for (const QString &n : names)
            if (const DefinedName *d = book.findName(n, sheet)) {
                const Expr ne = nameToExpr(book, *d);
                for (const fm::AreaRef &a : fm::references(ne))
                    refs.push_back(a);
                more += fm::namesUsed(ne);
            }
        names = more;
    }
    // A reference without a sheet belongs to the formula's own sheet, and one to an unknown sheet
    // is dropped. The corners are sorted, so B5:A1 becomes A1:B5.
    for (const fm::AreaRef &a : refs) {
        const int s = a.sheet.isEmpty() ? sheet : book.sheetIndex(a.sheet);
        if (s < 0)
            continue;
        out.push_back({s, std::min(a.first.row, a.last.row), std::min(a.first.col, a.last.col),
                       std::max(a.first.row, a.last.row), std::max(a.first.col, a.last.col)});
    }
}

} // namespace

bool formulaReadsItself(const Workbook &book, int sheet, int row, int col)
{
    const Cell *start = book.cell(sheet, row, col);
    if (!start || !start->formula)
        return false;
    std::vector<Area> todo;
    readsOf(book, sheet, start->formula->expr, todo);
    QSet<quint64> seen;
    size_t steps = 0;
    while (!todo.empty()) {
        const Area a = todo.back();
        todo.pop_back();
        // Tested before the area is expanded, so the starting cell need not be in seen.
        if (a.sheet == sheet && row >= a.r1 && row <= a.r2 && col >= a.c1 && col <= a.c2)
            return true;
        const Sheet &sh = book.sheet(a.sheet);
        // Formula cells of the area; large areas walk the used cells only.
        const qint64 cells = qint64(a.r2 - a.r1 + 1) * (a.c2 - a.c1 + 1);
        auto visit = [&](int r, int c, const Cell &cl) {
            if (!cl.formula)
                return;
            // Without the sheet in the key, equal cells of two sheets would count as one.
            const quint64 k = quint64(a.sheet) << 32 | Sheet::key(r, c);
            if (seen.contains(k))
                return;
            seen.insert(k);
            // Relative to the sheet of the formula found, not of the starting one.
            readsOf(book, a.sheet, cl.formula->expr, todo);
        };
        if (cells <= 4096) {
            for (int r = a.r1; r <= a.r2; ++r)
                for (int c = a.c1; c <= a.c2; ++c)
                    if (const Cell *cl = sh.cell(r, c))
                        visit(r, c, *cl);
        } else {
            for (const auto &[k, cl] : sh.cells()) {
                const int r = Sheet::keyRow(k), c = Sheet::keyCol(k);
                if (r >= a.r1 && r <= a.r2 && c >= a.c1 && c <= a.c2)
                    visit(r, c, cl);
            }
        }
        if (++steps > 1000000)
            break;
    }
    return false;
}

} // namespace sheet
