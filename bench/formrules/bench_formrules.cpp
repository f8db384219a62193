// Formatting a large selection of a sheet of 20,000 filled cells: fill colour, text colour, a
// border preset and Bold on Select All and on the columns A:Z, and a Find Next that fails.
// Target for each: under 50 ms, and no cell made for an empty cell.

#include "forms/rules/CommandRules.h"
#include "forms/rules/FindRules.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

using namespace quorix;
using namespace quorix::forms;

namespace {

void fill(wb::Workbook &b)
{
    // 20,000 cells in 26 columns, every third one a text
    for (int i = 0; i < 20000; ++i) {
        const int r = i / 26, c = i % 26;
        if (i % 3 == 0)
            b.setText(0, r, c, QStringLiteral("item %1").arg(i));
        else
            b.setNumber(0, r, c, i * 1.25);
    }
}

bool report(const char *what, const std::function<void(wb::Workbook &)> &op, size_t edgeCells = 0)
{
    wb::Workbook b;
    fill(b);
    const size_t before = b.sheet(0).cells().size();
    QElapsedTimer t;
    t.start();
    op(b);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const size_t after = b.sheet(0).cells().size();
    // A cell is needed only where a formatted row crosses a formatted column (the row format
    // would otherwise hide the column's) and where an outline's edge runs along part of a row;
    // none is made for the empty cells of the selection.
    const size_t allowed = size_t(b.sheet(0).rowFormats().size()) * size_t(b.sheet(0).colFormats().size())
        + edgeCells;
    const bool ok = ms < 50.0 && after - before <= allowed;
    std::printf("%-30s %8.2f ms  (target < 50 ms)  cells made %zu (allowed %zu)  %s\n", what, ms,
                after - before, allowed, ok ? "ok" : "OVER");
    return ok;
}

} // namespace

int main()
{
    const wb::Range all = wb::Range::wholeSheet(), az = wb::Range::cols(0, 25);
    bool ok = true;
    for (const auto &[name, range] : {std::pair{"Select All", all}, std::pair{"columns A:Z", az}}) {
        std::printf("-- %s\n", name);
        ok &= report("fill colour", [&](wb::Workbook &b) {
            ApplyPaletteColorToCells(b, 0, range, PaletteTarget::Fill, 15);
        });
        ok &= report("text colour", [&](wb::Workbook &b) {
            ApplyPaletteColorToCells(b, 0, range, PaletteTarget::Text, 3);
        });
        ok &= report("border preset 9 (all sides)", [&](wb::Workbook &b) {
            ApplyBorderPreset(b, 0, range, 9);
        });
        // The outline's bottom edge along row 16384 of A:Z lies on 26 cells of their own.
        ok &= report("border preset 11 (outline)", [&](wb::Workbook &b) {
            ApplyBorderPreset(b, 0, range, 11);
        }, range.isWholeRows() ? 0 : size_t(range.colCount()));
        ok &= report("bold", [&](wb::Workbook &b) {
            wb::FontChange change;
            change.bold = true;
            b.setFont(0, range, change);
        });
    }
    std::printf("-- Find\n");
    for (bool byColumns : {false, true}) {
        ok &= report(byColumns ? "failing Find Next by columns" : "failing Find Next by rows",
                     [&](wb::Workbook &b) {
                         FindOptions o;
                         o.what = QStringLiteral("not there");
                         o.byColumns = byColumns;
                         FindNext(b, 0, {0, 0}, o);
                     });
        ok &= report(byColumns ? "failing number Find by columns" : "failing number Find by rows",
                     [&](wb::Workbook &b) {
                         FindOptions o;
                         o.what = QStringLiteral("-1");
                         o.numbers = true;
                         o.byColumns = byColumns;
                         FindNext(b, 0, {0, 0}, o);
                     });
    }
    return ok ? 0 : 1;
}
