#pragma once

#include "formats/workbook/Address.h"
#include "formats/workbook/Format.h"
#include "formats/formula/Formula.h"
#include "formats/formula/Recalc.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <type_traits>
#include <vector>
#include <map>
#include <memory>
#include <optional>

namespace quorix::wb {

class Dependencies;

using Value = quorix::formula::Value;
using ErrorCode = quorix::formula::ErrorCode;
using quorix::formula::Expr;

// A formula cell's expression. Tokens the formula module cannot decode stay in it as they
// were read and are written back unchanged.
struct Formula {
    Expr expr;
};

struct Cell {
    Value value;                       // the content, or a formula's last result
    std::shared_ptr<const Formula> formula;
    int format = 0;                    // index into the workbook's FormatTable
    bool isFormula() const { return formula != nullptr; }
    bool isBlank() const { return !formula && value.isEmpty(); }
};

struct SheetProtection {
    bool enabled = false;      // PROTECT: locked cells take no input
    std::uint16_t passwordHash = 0;
    bool objects = false;      // OBJPROTECT
    bool scenarios = false;    // SCENPROTECT
    bool operator==(const SheetProtection &) const = default;
};

struct PrintSettings {
    bool fitToPage = false;    // scale to fitWide x fitTall pages rather than by scale
    int fitWide = 1, fitTall = 1;
    int scale = 100;
    int paperSize = 0;         // 0 = printer default
    bool landscape = false;
    bool noColor = false;
    bool hCenter = false, vCenter = false;
    double leftMargin = 0.75, rightMargin = 0.75, topMargin = 1.0, bottomMargin = 1.0; // inches
    double headerMargin = 0.5, footerMargin = 0.5;
    QString header, footer;
    bool gridlines = false;    // PRINTGRIDLINES
    bool headings = false;     // PRINTHEADERS (row and column headings)
    bool operator==(const PrintSettings &) const = default;
};

struct ViewSettings {
    int zoom = 100;            // percent
    bool gridlines = true;
    bool headings = true;
    bool showFormulas = false;
    bool showZeros = true;
    CellRef activeCell;
    QVector<Range> selection = {Range(0, 0, 0, 0)};
    int topRow = 0, leftCol = 0;
    int frozenRows = 0, frozenCols = 0; // rows above and columns left of frozen panes
    bool operator==(const ViewSettings &) const = default;
};

enum class ObjectType : std::uint8_t { Line = 1, Rectangle = 2, Oval = 3, Arc = 4, Polygon = 9 };

// A drawing object, anchored on cells with offsets in 1/1024 of the column width and 1/256 of
// the row height, as the file stores them.
struct DrawingObject {
    ObjectType type = ObjectType::Rectangle;
    int id = 0;
    int col1 = 0, dx1 = 0, row1 = 0, dy1 = 0, col2 = 0, dx2 = 0, row2 = 0, dy2 = 0;
    ColorIndex lineColor = 8;
    int lineStyle = 0;         // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
    int lineWeight = 0;        // 0 hairline, 1 single, 2 double, 3 triple
    bool lineAuto = true;
    ColorIndex fillFg = 9, fillBg = 9;
    int fillPattern = 1;       // 0 none, 1 solid ...
    bool fillAuto = true;
    int lineDirection = 0;     // lines: 0 top-left to bottom-right, 1 top-right to bottom-left, ...
    QVector<std::pair<int, int>> points; // polygon vertices scaled to 0..16383 of the bounds
    QString name;
    bool printable = true;     // printed with the sheet
    bool locked = true;        // cannot be moved or changed while the sheet's objects are protected
    bool operator==(const DrawingObject &) const = default;
};

// An array formula: one expression over a range of cells, entered at once. Each cell of the
// range holds the expression too (for display) and its own last result.
struct ArrayFormula {
    Range range;
    Expr expr;
};

// A sheet's cells, kept row by row: each row holds its cells in a vector sorted by column,
// so that a cell costs its own bytes and nothing more (no node, no hash slot). It reads like
// an ordered map from key (row << 8 | column) to cell: iteration goes row by row, then
// column by column. Inserting or erasing a cell may move the other cells of its row:
// pointers and references to cells last only until the next insert or erase.
class CellMap {
public:
    struct Entry {
        std::uint32_t first;  // the key
        Cell second;
    };
    using value_type = Entry;
    using size_type = std::size_t;

    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const Entry *, Entry *>;
        using reference = std::conditional_t<Const, const Entry &, Entry &>;
        using Map = std::conditional_t<Const, const CellMap, CellMap>;
        Iter() = default;
        Iter(Map *m, int row, int pos) : m_map(m), m_row(row), m_pos(pos) {}
        operator Iter<true>() const { return Iter<true>(m_map, m_row, m_pos); }
        reference operator*() const { return m_map->m_rows[std::size_t(m_row)][std::size_t(m_pos)]; }
        pointer operator->() const { return &**this; }
        Iter &operator++()
        {
            ++m_pos;
            const int rows = int(m_map->m_rows.size());
            while (m_row < rows && m_pos >= int(m_map->m_rows[std::size_t(m_row)].size())) {
                ++m_row;
                m_pos = 0;
            }
            return *this;
        }
        Iter operator++(int) { Iter t = *this; ++*this; return t; }
        Iter &operator--()
        {
            if (m_pos > 0 && m_row < int(m_map->m_rows.size())) {
                --m_pos;
                return *this;
            }
            do
                --m_row;
            while (m_row > 0 && m_map->m_rows[std::size_t(m_row)].empty());
            m_pos = int(m_map->m_rows[std::size_t(m_row)].size()) - 1;
            return *this;
        }
        Iter operator--(int) { Iter t = *this; --*this; return t; }
        bool operator==(const Iter &o) const { return m_row == o.m_row && m_pos == o.m_pos; }
        int row() const { return m_row; }
        int pos() const { return m_pos; }

    private:
        Map *m_map = nullptr;
        int m_row = 0, m_pos = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    iterator begin() { return firstFrom(0); }
    iterator end() { return iterator(this, int(m_rows.size()), 0); }
    const_iterator begin() const { return const_cast<CellMap *>(this)->begin(); }
    const_iterator end() const { return const_cast<CellMap *>(this)->end(); }
    auto rbegin() { return std::reverse_iterator<iterator>(end()); }
    auto rend() { return std::reverse_iterator<iterator>(begin()); }
    auto rbegin() const { return std::reverse_iterator<const_iterator>(end()); }
    auto rend() const { return std::reverse_iterator<const_iterator>(begin()); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_rows.clear(); m_size = 0; }
    void swap(CellMap &o) noexcept { m_rows.swap(o.m_rows); std::swap(m_size, o.m_size); }

    // The cell at (r, c), or null.
    Cell *get(int r, int c);
    const Cell *get(int r, int c) const { return const_cast<CellMap *>(this)->get(r, c); }
    // The cells of one row, sorted by column (empty for a row without cells).
    const std::vector<Entry> &row(int r) const;
    // The last row holding a cell, -1 when there is none.
    int lastRow() const;

    iterator find(std::uint32_t k);
    const_iterator find(std::uint32_t k) const { return const_cast<CellMap *>(this)->find(k); }
    iterator lower_bound(std::uint32_t k);
    const_iterator lower_bound(std::uint32_t k) const { return const_cast<CellMap *>(this)->lower_bound(k); }
    iterator upper_bound(std::uint32_t k) { return k >= 0xFFFFFFFFu ? end() : lower_bound(k + 1); }
    const_iterator upper_bound(std::uint32_t k) const { return const_cast<CellMap *>(this)->upper_bound(k); }
    std::pair<iterator, bool> emplace(std::uint32_t k, Cell c);
    iterator emplace_hint(const_iterator, std::uint32_t k, Cell c) { return emplace(k, std::move(c)).first; }
    Cell &operator[](std::uint32_t k) { return emplace(k, Cell()).first->second; }
    Cell &at(std::uint32_t k);
    const Cell &at(std::uint32_t k) const { return const_cast<CellMap *>(this)->at(k); }
    std::size_t erase(std::uint32_t k);
    iterator erase(iterator it);

private:
    iterator firstFrom(int row);
    std::vector<std::vector<Entry>> m_rows;
    std::size_t m_size = 0;
};

class Sheet {
public:
    explicit Sheet(QString name = QString()) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }
    void setName(const QString &n) { ++m_generation; m_name = n; }
    bool hidden = false; // a hidden sheet tab

    // Cells, sparse, ordered by row then column.
    using CellMap = wb::CellMap;
    static std::uint32_t key(int r, int c) { return std::uint32_t(r) << 8 | std::uint32_t(c); }
    static int keyRow(std::uint32_t k) { return int(k >> 8); }
    static int keyCol(std::uint32_t k) { return int(k & 0xFF); }
    const CellMap &cells() const { return m_cells; }
    CellMap &cells() { ++m_generation; return m_cells; }
    const Cell *cell(int r, int c) const;
    Cell *cell(int r, int c);
    Cell &ensureCell(int r, int c); // a new cell takes the row or column format
    void eraseCell(int r, int c) { ++m_generation; m_cells.erase(key(r, c)); }
    // Counts the calls that could change cells (the non-const cell(), ensureCell, eraseCell
    // and cells()) and renames, so that the workbook notices formulas put on a sheet
    // directly. Reading through a const Sheet counts nothing.
    std::uint64_t generation() const { return m_generation; }

    // The format index a cell shows: its own, else its row's, else its column's, else 0.
    int formatIndex(int r, int c) const;
    int rowFormat(int r) const { return m_rowFormats.value(r, -1); }
    int colFormat(int c) const { return m_colFormats.value(c, -1); }
    const QMap<int, int> &rowFormats() const { return m_rowFormats; }
    const QMap<int, int> &colFormats() const { return m_colFormats; }
    void setRowFormat(int r, int f) { if (f < 0) m_rowFormats.remove(r); else m_rowFormats[r] = f; }
    void setColFormat(int c, int f) { if (f < 0) m_colFormats.remove(c); else m_colFormats[c] = f; }

    // Column widths in 1/256 of the width of a "0" of the default font; row heights in twips.
    int defaultColWidthChars = 8;
    int defaultRowHeight = 255;
    int colWidth(int c) const;
    void setColWidth(int c, int width) { m_colWidths[c] = width; }
    const QMap<int, int> &colWidths() const { return m_colWidths; }
    int rowHeight(int r) const { return m_rowHeights.value(r, defaultRowHeight); }
    void setRowHeight(int r, int twips) { m_rowHeights[r] = twips; }
    const QMap<int, int> &rowHeights() const { return m_rowHeights; }
    QMap<int, bool> hiddenCols, hiddenRows;

    // Used area: the smallest range holding every cell; nothing for an empty sheet.
    std::optional<Range> usedRange() const;
    int lastRow() const; // -1 when empty
    int lastCol() const;
    int lastColInRow(int r) const;

    SheetProtection protection;
    PrintSettings print;
    ViewSettings view;
    std::optional<Range> printArea;
    std::optional<Range> printTitleRows; // whole rows
    std::optional<Range> printTitleCols; // whole columns
    QVector<DrawingObject> objects;
    QVector<ArrayFormula> arrayFormulas;
    const ArrayFormula *arrayAt(int r, int c) const;
    // Drops array formulas some of whose cells no longer hold a formula.
    void pruneArrayFormulas();

    // Row and column operations used by the workbook's structure edits.
    QMap<int, int> &rowFormatsRef() { return m_rowFormats; }
    QMap<int, int> &colFormatsRef() { return m_colFormats; }
    QMap<int, int> &colWidthsRef() { return m_colWidths; }
    QMap<int, int> &rowHeightsRef() { return m_rowHeights; }

private:
    QString m_name;
    CellMap m_cells;
    std::uint64_t m_generation = 0;
    QMap<int, int> m_rowFormats, m_colFormats, m_colWidths, m_rowHeights;
};

// A defined name. A simple reference (one sheet, one range) is held as such; anything else
// (constants, several areas, references to other files) is held as an expression.
struct DefinedName {
    QString name;
    int scopeSheet = -1;       // -1 for the workbook, else the sheet it is local to
    int sheet = -1;            // the sheet the range lies on
    std::optional<Range> range;
    Expr expr;                 // when range is empty: the name's formula
    bool hidden = false;
    // The NAME record's other option bits (a function or command name, a macro, ...), kept to
    // be written back: names of add-in functions that formulas call must stay such.
    int optionBits = 0;
    // A built-in name other writers leave (Sheet_Title, a print area given as an error, ...),
    // kept to be written back: its code, else -1. Lookups by name never find these.
    int builtin = -1;
};

enum class ChangeKind { Content, Format, Structure, Names, Settings, Everything };
using ChangeCallback = std::function<void(ChangeKind kind, int sheet, const Range &range)>;

// Optional parts of a font: what is set is changed, the rest of each cell's font kept.
struct FontChange {
    std::optional<QString> name{};
    std::optional<int> heightTwips{};
    std::optional<bool> bold{}, italic{}, strikeout{}, outline{}, shadow{};
    std::optional<int> underline{};
    std::optional<ColorRef> color{};       // an RGB colour; stored through the palette
    std::optional<ColorIndex> colorIndex{};
};

struct AlignmentChange {
    std::optional<HAlign> horizontal{};
    std::optional<VAlign> vertical{};
    std::optional<bool> wrap{};
    std::optional<int> orientation{};
};

// Border of a range: the outline goes round the whole range, left/right/top/bottom go on every
// cell's sides (inside lines included). A style of -1 leaves that side unchanged.
struct BorderChange {
    int outline = -1, left = -1, right = -1, top = -1, bottom = -1;
    std::optional<ColorIndex> outlineColor, leftColor, rightColor, topColor, bottomColor;
};

enum class ClearWhat { All, Formats, Contents };
enum class ShiftKind { Block = 1, ShiftRight = 2 /* delete: shift left */, Rows = 3, Columns = 4 };
// Block insert shifts the cells below down (delete: up); ShiftRight the cells to the right.

// What sorting puts where for mixed kinds: numbers, then texts (without regard to case), then
// Booleans, then errors; blanks always last, also when descending.

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // An empty workbook with one sheet "Sheet1".
    void reset();

    // Sheets.
    int sheetCount() const { return int(m_sheets.size()); }
    Sheet &sheet(int i) { return *m_sheets[i]; }
    const Sheet &sheet(int i) const { return *m_sheets[i]; }
    int sheetIndex(const QString &name) const; // without regard to case; -1
    Sheet &addSheet(const QString &name);      // appended
    Sheet &insertSheet(int index, const QString &name);
    bool removeSheet(int index);               // never the last one
    QString nextSheetName() const;             // "SheetN" not yet used
    int activeSheet = 0;

    FormatTable &formats() { return m_formats; }
    const FormatTable &formats() const { return m_formats; }
    Palette &palette() { return m_palette; }
    const Palette &palette() const { return m_palette; }
    // The palette index that stands for an RGB colour: an entry holding it, else an entry no
    // format, font or object uses, set to that colour; else the nearest entry.
    ColorIndex colorIndexFor(ColorRef c);
    bool date1904 = false;
    // Workbook protection: the sheets' order and names (PROTECT in the globals) and the
    // windows (WINDOWPROTECT), with the password hash as read.
    bool protectStructure = false;
    bool protectWindows = false;
    std::uint16_t passwordHash = 0;

    // Defined names; lookups ignore case.
    const QVector<DefinedName> &names() const { return m_names; }
    QVector<DefinedName> &namesRef() { m_graphValid = false; return m_names; }
    const DefinedName *findName(const QString &name, int scopeSheet = -1) const;
    // Where a defined name, an address ("D8"), a range ("A1:H40", "C:C") or a reference with a
    // sheet ("Sheet2!B3") lies; nothing when the text is none of these or names no range.
    struct SheetRange {
        int sheet = 0;
        Range range;
    };
    std::optional<SheetRange> resolve(const QString &text, int currentSheet) const;
    void setName(const QString &name, int sheet, const Range &range);
    bool removeName(const QString &name);
    static bool isValidName(const QString &name);

    // Cell content.
    const Cell *cell(int sheet, int r, int c) const;
    Value value(int sheet, int r, int c) const;
    void setValue(int sheet, int r, int c, const Value &v);
    void setNumber(int sheet, int r, int c, double d) { setValue(sheet, r, c, Value::number(d)); }
    void setText(int sheet, int r, int c, const QString &s) { setValue(sheet, r, c, Value::text(s)); }
    // Parses the formula text (without "="); false and *error when it does not parse.
    bool setFormula(int sheet, int r, int c, const QString &text, QString *error = nullptr);
    // An array formula over the range (text without "=" or braces). Our evaluator does not
    // compute arrays: each cell shows the formula read at its own row and column.
    bool setArrayFormula(int sheet, const Range &range, const QString &text, QString *error = nullptr);
    // Puts a parsed or decoded formula and its last result.
    void setFormulaExpr(int sheet, int r, int c, Expr expr, const Value &cached);
    // What a user types: "=..." a formula, a number as Excel reads typed entries (C locale, US
    // dates: "12%", "$5.25", "12/27/26"; a cell still in General takes the format the entry
    // implies), TRUE/FALSE, an error text, else text; the empty text clears the content.
    bool setEntry(int sheet, int r, int c, const QString &entry, QString *error = nullptr);
    QString formulaText(int sheet, int r, int c) const; // "=SUM(A1:A3)", a constant as typed, "" if empty
    QString shownText(int sheet, int r, int c) const;    // formatted as the cell's number format
    const CellFormat &format(int sheet, int r, int c) const;

    // Formats of a range. A range of whole rows, whole columns or the whole sheet is stored as
    // row or column formats (plus the cells that already exist), never cell by cell.
    void applyFormat(int sheet, const Range &range, const std::function<void(CellFormat &)> &edit);
    // False (and nothing changed) for a size the file cannot hold: 1 to 409 points.
    bool setFont(int sheet, const Range &range, const FontChange &change);
    void setNumberFormat(int sheet, const Range &range, const QString &format);
    void setAlignment(int sheet, const Range &range, const AlignmentChange &change);
    void setBorder(int sheet, const Range &range, const BorderChange &change);
    // Pattern of each cell; a colour given as -1 is kept.
    void setPattern(int sheet, const Range &range, int pattern, int fg, int bg);
    // Fill colour as a swatch sets it: pattern 0 becomes solid, background kept.
    void setFillColor(int sheet, const Range &range, ColorIndex color);
    void setProtection(int sheet, const Range &range, std::optional<bool> locked,
                       std::optional<bool> hidden);
    void setColumnWidth(int sheet, int c1, int c2, int width);
    void setRowHeight(int sheet, int r1, int r2, int twips);

    // Structure edits; formulas and names that refer to moved cells follow them, references to
    // deleted cells become #REF!.
    void clear(int sheet, const Range &range, ClearWhat what);
    // Insert refuses (false, nothing changed) when cells with content would be pushed off the
    // sheet.
    bool insertCells(int sheet, const Range &range, ShiftKind kind);
    bool deleteCells(int sheet, const Range &range, ShiftKind kind);
    // Sorts the rows of the range (byRows) or its columns by up to three keys: 1 is the
    // range's first column (or row), 2 its second...; a negative key sorts descending, 0 is no
    // key. Order of kinds: numbers, texts (without regard to case), Booleans, errors; blank
    // keys always last. Equal rows keep their order. Formulas move like a copy.
    void sort(int sheet, const Range &range, bool byRows, int key1, int key2 = 0, int key3 = 0);
    // Copy the range's first column to its other columns (right) or first row down; relative
    // references move with the copy.
    void copyRight(int sheet, const Range &range);
    void copyDown(int sheet, const Range &range);

    // Recalculation. recalc() computes every formula in dependency order; with autoRecalc an
    // entry computes only the formulas it reaches, over a kept dependency graph. Cells on a
    // circular reference are not computed: they keep their value (the file's result, 0 when
    // just typed) and the formulas that read them use it.
    void recalc();
    bool autoRecalc = true;
    struct CircularReference {
        int sheet = 0;
        int row = 0;
        int col = 0;
        bool operator==(const CircularReference &) const = default;
    };
    // The entered cell when the last entry closed a circular reference, given once: a second
    // call gives nothing until another entry closes one.
    std::optional<CircularReference> takeCircularReference();
    // "Circular reference in A1."
    static QString circularReferenceText(const CircularReference &ref);

    // Change notification: one callback for every content, format and structure change.
    void setChangedCallback(ChangeCallback cb) { m_changed = std::move(cb); }
    void notify(ChangeKind kind, int sheet, const Range &range) const;
    // Batch several edits into one notification.
    void beginUpdate();
    void endUpdate();

private:
    void copyCell(int sheet, int fromR, int fromC, int toR, int toC);
    bool moveCells(int sheet, const Range &range, ShiftKind kind, bool insert);
    void afterContentChange(int sheet, const Range &range, bool graphWasInSync);
    // The kept dependency graph: valid, and no sheet changed behind the workbook's back since
    // it was brought up to date.
    bool graphInSync() const;
    void markGraphSynced();
    void rebuildGraph();
    void updateGraphNode(int sheet, int r, int c);
    std::vector<formula::SheetArea> readsOf(int sheet, const Expr &e) const;
    // Computes the formulas given and every formula that reads them or the changed cells,
    // in dependency order; `entered` is the cell of an entry, for the circular warning.
    // `order`, when given, receives the formulas computed, in their order.
    void computeFrom(const std::vector<int> &seeds, const std::vector<std::uint64_t> &changed,
                     std::optional<std::uint64_t> entered, std::vector<int> *order = nullptr);
    void evaluateNode(int node);
    bool evaluable(int sheet, int r, int c, const Expr &e) const;

    std::vector<std::unique_ptr<Sheet>> m_sheets;
    FormatTable m_formats;
    Palette m_palette;
    QVector<DefinedName> m_names;
    ChangeCallback m_changed;
    int m_updateDepth = 0;
    mutable bool m_pending = false;
    mutable ChangeKind m_pendingKind = ChangeKind::Content;
    std::unique_ptr<Dependencies> m_deps;
    bool m_graphValid = false;
    std::vector<std::uint64_t> m_graphGen;
    std::vector<std::uint32_t> m_stamp;
    std::vector<int> m_local;
    std::uint32_t m_stampNow = 0;
    std::optional<CircularReference> m_circular;
    // The order of a full recalculation, kept while the graph stays as it was.
    std::vector<int> m_fullOrder;
    std::uint64_t m_fullOrderVersion = ~std::uint64_t(0);
};

// A name as an expression: its range as an absolute reference, else its formula.
Expr nameToExpr(const Workbook &book, const DefinedName &name);

} // namespace quorix::wb
