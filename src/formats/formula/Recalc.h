#pragma once

// Calculation order for a workbook's formula cells: each formula comes after every formula
// whose cell it reads. The model lists its formula cells with the areas they read (names
// already resolved); cells caught in a circular reference are reported apart.

#include <vector>

namespace quorix::formula {

struct CellKey {
    int sheet = 0;
    int row = 0;
    int col = 0;
    bool operator==(const CellKey&) const = default;
};

struct SheetArea {
    int sheet1 = 0, sheet2 = 0;
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    bool contains(const CellKey& k) const
    {
        return k.sheet >= sheet1 && k.sheet <= sheet2 && k.row >= row1 && k.row <= row2 &&
               k.col >= col1 && k.col <= col2;
    }
};

struct FormulaNode {
    CellKey cell;
    std::vector<SheetArea> reads;
};

struct CalcOrder {
    std::vector<int> order;     // indexes into the nodes, precedents first
    std::vector<int> circular;  // nodes on or behind a cycle, in their listed order
};

CalcOrder calculationOrder(const std::vector<FormulaNode>& nodes);

}  // namespace quorix::formula
