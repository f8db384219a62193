#pragma once

// The kept dependency graph of a workbook's formulas: for each formula cell the areas it
// reads, and the way back, from a cell to the formulas that read it. Single cells are found
// through a hash, areas through buckets of 8 rows by 8 columns (very large areas and areas
// over several sheets are kept in a short list that every lookup checks).

#include "formats/formula/Recalc.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quorix::wb {

class Dependencies {
public:
    using Key = std::uint64_t;
    static Key key(int sheet, int row, int col)
    {
        return Key(std::uint32_t(sheet)) << 32 | Key(std::uint32_t(row) << 8 | std::uint32_t(col));
    }
    static int keySheet(Key k) { return int(k >> 32); }
    static int keyRow(Key k) { return int((k >> 8) & 0xFFFFFF); }
    static int keyCol(Key k) { return int(k & 0xFF); }

    void clear();
    void reserve(std::size_t formulas);
    // Puts the formula at cell with what it reads, replacing what it read before; its node.
    // `evaluable`: whether recalculation computes it (else it keeps its result).
    int set(Key cell, std::vector<formula::SheetArea> reads, bool isVolatile, bool evaluable = true);
    void remove(Key cell);
    int nodeOf(Key cell) const; // -1 when the cell holds no formula
    Key cellOf(int node) const { return m_nodes[std::size_t(node)].cell; }
    int nodeCount() const { return int(m_nodes.size()); } // ids below this; some may be free
    bool alive(int node) const { return m_nodes[std::size_t(node)].alive; }
    bool evaluable(int node) const { return m_nodes[std::size_t(node)].evaluable; }
    const std::vector<int> &volatileNodes() const { return m_volatile; }
    // Changes with every set, remove and clear.
    std::uint64_t version() const { return m_version; }
    // Appends the formulas that read the cell (each once; unordered).
    void readersOf(Key cell, std::vector<int> &out) const;

private:
    struct Node {
        Key cell = 0;
        std::vector<formula::SheetArea> reads;
        bool alive = false;
        bool isVolatile = false;
        bool evaluable = true;
    };
    // The formulas reading one cell: nearly always one, kept without a list of its own.
    struct Readers {
        int first = -1;
        std::vector<int> more;
        bool empty() const { return first < 0; }
    };
    struct AreaEntry {
        formula::SheetArea area;
        int node = -1;
    };
    static bool single(const formula::SheetArea &a)
    {
        return a.sheet1 == a.sheet2 && a.row1 == a.row2 && a.col1 == a.col2;
    }
    static bool big(const formula::SheetArea &a);
    template <typename Fn>
    static void forBuckets(const formula::SheetArea &a, Fn fn);
    void unlink(int node);

    std::uint64_t m_version = 0;
    std::vector<Node> m_nodes;
    std::vector<int> m_freeNodes;
    std::unordered_map<Key, int> m_nodeOf;
    std::unordered_map<Key, Readers> m_singles; // cell -> readers
    std::vector<AreaEntry> m_areas;
    std::vector<int> m_freeAreas;
    std::unordered_map<Key, std::vector<int>> m_buckets; // bucket -> area entries
    std::vector<int> m_bigAreas;
    std::vector<int> m_volatile;
};

} // namespace quorix::wb
