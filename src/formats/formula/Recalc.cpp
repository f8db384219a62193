/*
 * Maps each formula's cell to its index, turns the areas a formula reads into edges from precedent
 * to reader, and then releases formulas as their outstanding precedents run out. The release runs
 * through a first-in, first-out queue seeded in listed order, so the same input gives the same
 * order. Whatever the queue never reaches is reported as circular.
 */
#include "formats/formula/Recalc.h"

#include <QHash>

#include <algorithm>
#include <deque>

namespace quorix::formula {

namespace {
// Row starts at bit 12 and sheet at bit 40, so keys stay distinct while col is below 4096 and row
// below 2^28. The lookup compares this key alone, not the cell behind it.
size_t qHashKey(const CellKey& k) { return (size_t(k.sheet) << 40) ^ (size_t(k.row) << 12) ^ size_t(k.col); }
}  // namespace

CalcOrder calculationOrder(const std::vector<FormulaNode>& nodes)
{
    const int n = int(nodes.size());
    QHash<quint64, int> at;
    at.reserve(n);
    for (int i = 0; i < n; ++i)
        at.insert(quint64(qHashKey(nodes[i].cell)), i);

    // Edges from a precedent formula to the formulas that read it.
    std::vector<std::vector<int>> readers(nodes.size());
    std::vector<int> pending(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        std::vector<int> deps;
        for (const SheetArea& a : nodes[i].reads) {
            // Multiplied as double so a huge area can't overflow int. With 100 formulas, a 10-cell
            // area costs 10 lookups, while a 65536-cell column scans the 100 nodes instead.
            const double cells = double(a.sheet2 - a.sheet1 + 1) * (a.row2 - a.row1 + 1) *
                                 (a.col2 - a.col1 + 1);
            if (cells <= double(n)) {
                for (int s = a.sheet1; s <= a.sheet2; ++s)
                    for (int r = a.row1; r <= a.row2; ++r)
                        for (int c = a.col1; c <= a.col2; ++c) {
                            auto it = at.constFind(quint64(qHashKey({s, r, c})));
                            if (it != at.constEnd())
                                deps.push_back(*it);
                        }
            } else {
                for (int j = 0; j < n; ++j)
                    if (a.contains(nodes[j].cell))
                        deps.push_back(j);
            }
        }
        std::sort(deps.begin(), deps.end());
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
        // A formula that reads its own cell gets an edge to itself, so its count can't reach zero
        // and it ends up circular.
        for (int d : deps) {
            readers[size_t(d)].push_back(i);
            ++pending[size_t(i)];
        }
    }

    CalcOrder out;
    std::deque<int> ready;
    for (int i = 0; i < n; ++i)
        if (pending[size_t(i)] == 0)
            ready.push_back(i);
    while (!ready.empty()) {
        int i = ready.front();
        ready.pop_front();
        out.order.push_back(i);
        for (int r : readers[size_t(i)])
            if (--pending[size_t(r)] == 0)
                ready.push_back(r);
    }
    for (int i = 0; i < n; ++i)
        if (pending[size_t(i)] > 0)
            out.circular.push_back(i);
    return out;
}

}  // namespace quorix::formula
