#pragma once

#include <QString>

#include <optional>

namespace quorix::wb {

// Sheet geometry of an Excel 5/7 workbook. Rows and columns are counted from 0 inside the
// model, as in the file; the control's surface adds 1.
constexpr int kMaxRows = 16384;
constexpr int kMaxCols = 256;
constexpr int kLastRow = kMaxRows - 1;
constexpr int kLastCol = kMaxCols - 1;

struct CellRef {
    int row = 0;
    int col = 0;
    bool operator==(const CellRef &) const = default;
    bool valid() const { return row >= 0 && row < kMaxRows && col >= 0 && col < kMaxCols; }
};

// An inclusive rectangle of cells.
struct Range {
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;

    Range() = default;
    Range(int row1, int col1, int row2, int col2) : r1(row1), c1(col1), r2(row2), c2(col2) {}
    explicit Range(CellRef c) : r1(c.row), c1(c.col), r2(c.row), c2(c.col) {}
    static Range wholeSheet() { return {0, 0, kLastRow, kLastCol}; }
    static Range rows(int first, int last) { return {first, 0, last, kLastCol}; }
    static Range cols(int first, int last) { return {0, first, kLastRow, last}; }

    bool operator==(const Range &) const = default;
    bool valid() const {
        return r1 >= 0 && c1 >= 0 && r1 <= r2 && c1 <= c2 && r2 < kMaxRows && c2 < kMaxCols;
    }
    bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    bool contains(CellRef c) const { return contains(c.row, c.col); }
    bool isWholeColumns() const { return r1 == 0 && r2 == kLastRow; }
    bool isWholeRows() const { return c1 == 0 && c2 == kLastCol; }
    bool isSingleCell() const { return r1 == r2 && c1 == c2; }
    int rowCount() const { return r2 - r1 + 1; }
    int colCount() const { return c2 - c1 + 1; }
    CellRef topLeft() const { return {r1, c1}; }
    Range normalized() const;
};

// Column letters: 0 -> "A", 25 -> "Z", 26 -> "AA", 255 -> "IV".
QString columnName(int col);

// The canonical address texts: "D8" for one cell, "A1:H40" for a range; no "$" signs, no
// sheet name. A whole column is "C1:C16384", a whole row "A5:IV5".
QString cellAddress(CellRef c);
QString cellAddress(int row, int col);
QString rangeAddress(const Range &r);

// Parses "D8", "$D$8", "a1:h40", "A1:$H$40", also with a sheet prefix ("Sheet1!A1",
// "'My sheet'!A1:B2", whose sheet name goes to *sheet), and the column or row forms "C:C"
// and "5:7". Blanks around the text are ignored. Returns nothing for anything else.
std::optional<Range> parseRange(const QString &text, QString *sheet = nullptr);
std::optional<CellRef> parseCell(const QString &text);

} // namespace quorix::wb
