/*
 * Holds a workbook's sheets, formats and names and keeps formula results current. Cells live in
 * row vectors sorted by column, and a sheet's generation counter rises with mutable lookups. Value
 * edits, sorts and fills ask graphInSync() first, change cells, then pass that answer to
 * afterContentChange(), which either patches the dependency graph and recomputes what is affected
 * or falls back to recalc(). Inserting or deleting cells rewrites formulas on the sheets and drops
 * the graph instead. Changes are announced through notify(), and beginUpdate() and endUpdate()
 * merge a group of them into one call.
 */
#include "formats/workbook/Workbook.h"
#include "formats/workbook/Dependencies.h"

#include "formats/numfmt/NumberFormat.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorix::wb {

namespace fm = quorix::formula;

// ------------------------------------------------------------------------------------------
// CellMap

namespace {
// CellMap::row() returns a reference, so a row outside the table needs an empty vector that
// outlives the call.
const std::vector<CellMap::Entry> kNoCells;

// The low 8 bits of a key hold the column, so entries within one row vector are ordered by column
// alone. The binary searches below rely on emplace() keeping that order.
auto colLess = [](const CellMap::Entry &e, int col) { return int(e.first & 0xFF) < col; };
} // namespace

Cell *CellMap::get(int r, int c)
{
    if (r < 0 || r >= int(m_rows.size()))
        return nullptr;
    auto &row = m_rows[std::size_t(r)];
    const auto it = std::lower_bound(row.begin(), row.end(), c, colLess);
    return it != row.end() && int(it->first & 0xFF) == c ? &it->second : nullptr;
}

const std::vector<CellMap::Entry> &CellMap::row(int r) const
{
    return r >= 0 && r < int(m_rows.size()) ? m_rows[std::size_t(r)] : kNoCells;
}

int CellMap::lastRow() const
{
    for (int r = int(m_rows.size()) - 1; r >= 0; --r)
        if (!m_rows[std::size_t(r)].empty())
            return r;
    return -1;
}

// Skips empty rows and gives the first entry at or after row r. If there is none, the row is
// capped at the table size with position 0, so a start beyond the table and a run of empty rows
// end at the same place.
CellMap::iterator CellMap::firstFrom(int r)
{
    while (r < int(m_rows.size()) && m_rows[std::size_t(r)].empty())
        ++r;
    return iterator(this, std::min(r, int(m_rows.size())), 0);
}

CellMap::iterator CellMap::find(std::uint32_t k)
{
    const int r = Sheet::keyRow(k), c = Sheet::keyCol(k);
    if (r >= int(m_rows.size()))
        return end();
    auto &row = m_rows[std::size_t(r)];
    const auto it = std::lower_bound(row.begin(), row.end(), c, colLess);
    if (it == row.end() || int(it->first & 0xFF) != c)
        return end();
    return iterator(this, r, int(it - row.begin()));
}

CellMap::iterator CellMap::lower_bound(std::uint32_t k)
{
    const int r = Sheet::keyRow(k), c = Sheet::keyCol(k);
    if (r >= int(m_rows.size()))
        return end();
    auto &row = m_rows[std::size_t(r)];
    const auto it = std::lower_bound(row.begin(), row.end(), c, colLess);
    // Nothing is left in this row at or after the column, so the answer is the first entry of a
    // later row.
    if (it == row.end())
        return firstFrom(r + 1);
    return iterator(this, r, int(it - row.begin()));
}

// Inserts if the key is free; a cell already there stays as it is and the second part of the
// result is false. The row table grows on demand. An insertion can reallocate or shift the row's
// vector, so pointers and references to cells of that row may be invalid afterwards.
std::pair<CellMap::iterator, bool> CellMap::emplace(std::uint32_t k, Cell cell)
{
    const int r = Sheet::keyRow(k), c = Sheet::keyCol(k);
    if (r >= int(m_rows.size()))
        m_rows.resize(std::size_t(r) + 1);
    auto &row = m_rows[std::size_t(r)];
    if (row.empty() || int(row.back().first & 0xFF) < c) { // the common case: cells in order
        row.push_back({k, std::move(cell)});
        ++m_size;
        return {iterator(this, r, int(row.size()) - 1), true};
    }
    const auto it = std::lower_bound(row.begin(), row.end(), c, colLess);
    if (it != row.end() && int(it->first & 0xFF) == c)
        return {iterator(this, r, int(it - row.begin())), false};
    const auto at = row.insert(it, Entry{k, std::move(cell)});
    ++m_size;
    return {iterator(this, r, int(at - row.begin())), true};
}

Cell &CellMap::at(std::uint32_t k)
{
    const auto it = find(k);
    if (it == end())
        throw std::out_of_range("no cell at that key");
    return it->second;
}

std::size_t CellMap::erase(std::uint32_t k)
{
    const auto it = find(k);
    if (it == end())
        return 0;
    erase(it);
    return 1;
}

// Removes one entry and returns the one that follows it. An emptied row gives its storage back,
// and empty rows at the end of the table are dropped, so the table can become shorter than the row
// just edited.
CellMap::iterator CellMap::erase(iterator it)
{
    auto &row = m_rows[std::size_t(it.row())];
    row.erase(row.begin() + it.pos());
    --m_size;
    if (row.empty()) {
        std::vector<Entry>().swap(row);
        while (!m_rows.empty() && m_rows.back().empty())
            m_rows.pop_back();
    }
    // The next entry has slid into the erased position, so the same position is right. If the
    // erased entry was the last of its row, or the row was trimmed away, the search goes on in
    // later rows.
    if (it.row() < int(m_rows.size()) && it.pos() < int(m_rows[std::size_t(it.row())].size()))
        return iterator(this, it.row(), it.pos());
    return firstFrom(it.row() + 1);
}

// ------------------------------------------------------------------------------------------
// Sheet

const Cell *Sheet::cell(int r, int c) const
{
    return m_cells.get(r, c);
}

// Counts as a change even if the caller just reads, because the returned pointer allows writing.
// Pure lookups should use the const overload; otherwise graphInSync() turns false and the next
// content edit pays for a full rebuild.
Cell *Sheet::cell(int r, int c)
{
    ++m_generation;
    return m_cells.get(r, c);
}

// A new cell starts with the format its position already showed, so creating it does not alter its
// look. The reference may become invalid once another cell is added to or removed from the same
// row.
Cell &Sheet::ensureCell(int r, int c)
{
    ++m_generation;
    if (Cell *cl = m_cells.get(r, c))
        return *cl;
    Cell cell;
    cell.format = formatIndex(r, c);
    return m_cells.emplace(key(r, c), std::move(cell)).first->second;
}

// The cell's own format wins, then the row's, then the column's, then entry 0. A negative row or
// column format means none is set.
int Sheet::formatIndex(int r, int c) const
{
    if (const Cell *cl = cell(r, c))
        return cl->format;
    const int rf = rowFormat(r);
    if (rf >= 0)
        return rf;
    const int cf = colFormat(c);
    return cf >= 0 ? cf : 0;
}

const ArrayFormula *Sheet::arrayAt(int r, int c) const
{
    for (const ArrayFormula &a : arrayFormulas)
        if (a.range.contains(r, c))
            return &a;
    return nullptr;
}

// An array formula is kept while each position of its range still holds a formula. One overwritten
// or erased cell drops the record, and the remaining cells carry on as single formulas. The
// lookups use the mutable overload and raise the generation, so the sync state has to be read
// before this is called.
void Sheet::pruneArrayFormulas()
{
    arrayFormulas.removeIf([this](const ArrayFormula &a) {
        for (int r = a.range.r1; r <= a.range.r2; ++r)
            for (int c = a.range.c1; c <= a.range.c2; ++c) {
                const Cell *cl = cell(r, c);
                if (!cl || !cl->formula)
                    return true;
            }
        return false;
    });
}

// Widths are in 1/256 of a character: a default of 8 characters would give 2048.
int Sheet::colWidth(int c) const
{
    return m_colWidths.value(c, defaultColWidthChars * 256);
}

// Starts from an inside-out range, so the first row found sets the bounds. Entries are sorted by
// column, so the front and back of a row give its extent without a scan. Cells that hold just a
// format count as used.
std::optional<Range> Sheet::usedRange() const
{
    if (m_cells.empty())
        return std::nullopt;
    Range r(kLastRow, kLastCol, 0, 0);
    const int last = m_cells.lastRow();
    for (int row = 0; row <= last; ++row) {
        const auto &cells = m_cells.row(row);
        if (cells.empty())
            continue;
        r.r1 = std::min(r.r1, row);
        r.r2 = row;
        r.c1 = std::min(r.c1, keyCol(cells.front().first));
        r.c2 = std::max(r.c2, keyCol(cells.back().first));
    }
    return r;
}

int Sheet::lastRow() const
{
    return m_cells.lastRow();
}

int Sheet::lastCol() const
{
    int c = -1;
    const int last = m_cells.lastRow();
    for (int row = 0; row <= last; ++row)
        if (const auto &cells = m_cells.row(row); !cells.empty())
            c = std::max(c, keyCol(cells.back().first));
    return c;
}

int Sheet::lastColInRow(int r) const
{
    const auto &row = m_cells.row(r);
    return row.empty() ? -1 : keyCol(row.back().first);
}

// ------------------------------------------------------------------------------------------
// Helpers

namespace {

// Calls fn(row, col, cell) for each existing cell inside the range, in order, without
// visiting empty positions. fn may change the cell but not add or remove cells.
template <typename Fn>
void forEachCellIn(Sheet::CellMap &cells, const Range &r, Fn fn)
{
    // Clipping to the last stored row keeps a whole-column range from looping over rows that hold
    // nothing. An empty map has last row -1, so the loop does not start.
    const int last = std::min(r.r2, cells.lastRow());
    for (int row = std::max(r.r1, 0); row <= last; ++row) {
        auto &entries = const_cast<std::vector<CellMap::Entry> &>(cells.row(row));
        auto it = std::lower_bound(entries.begin(), entries.end(), r.c1, colLess);
        for (; it != entries.end() && Sheet::keyCol(it->first) <= r.c2; ++it)
            fn(row, Sheet::keyCol(it->first), it->second);
    }
}

// The keys are gathered up front because callers erase cells as they go, which would upset a walk
// over the row vectors.
std::vector<std::uint32_t> keysIn(Sheet::CellMap &cells, const Range &r)
{
    std::vector<std::uint32_t> keys;
    forEachCellIn(cells, r, [&](int row, int col, Cell &) { keys.push_back(Sheet::key(row, col)); });
    return keys;
}

QString numberEntryText(double d)
{
    // 15 significant digits hide binary rounding: 0.1 + 0.2 reads 0.3 instead of
    // 0.30000000000000004.
    return QString::number(d, 'g', 15);
}

} // namespace

namespace {

// Gives the evaluator its view of the workbook from one host cell. The caller sets sheet, row and
// col before evaluating; names and references without a sheet resolve against that sheet. Cell
// values are returned as stored and do not trigger evaluation, so the cells a formula reads must
// have been computed before it.
class BookContext : public fm::EvalContext {
public:
    BookContext(Workbook &b) : m_book(b) {}
    int sheet = 0, row = 0, col = 0;
    int hostSheet() const override { return sheet; }
    int hostRow() const override { return row; }
    int hostCol() const override { return col; }
    int sheetIndex(const QString &name) const override
    {
        return name.isEmpty() ? sheet : m_book.sheetIndex(name);
    }
    Value cellValue(int s, int r, int c) override { return m_book.value(s, r, c); }
    void forEachCell(int s, int r1, int c1, int r2, int c2,
                     const std::function<bool(int, int, const Value &)> &visit) override
    {
        if (s < 0 || s >= m_book.sheetCount())
            return;
        const Range r = Range(r1, c1, r2, c2).normalized();
        bool go = true;
        forEachCellIn(m_book.sheet(s).cells(), r, [&](int row, int col, Cell &cl) {
            // Once visit returns false the remaining cells are still walked, but no longer passed
            // on.
            if (go && !cl.value.isEmpty())
                go = visit(row, col, cl.value);
        });
    }
    std::optional<Expr> nameExpr(const QString &name) override
    {
        const DefinedName *n = m_book.findName(name, sheet);
        if (!n)
            return std::nullopt;
        return nameToExpr(m_book, *n);
    }
    bool date1904() const override { return m_book.date1904; }

private:
    Workbook &m_book;
};

} // namespace

// ------------------------------------------------------------------------------------------
// Workbook: sheets, palette, names

Workbook::Workbook() : m_deps(std::make_unique<Dependencies>())
{
    // The graph object already exists at this point, which reset() needs because it clears it.
    reset();
}

Workbook::~Workbook() = default;

// Leaves exactly one sheet, and removeSheet() refuses to take the last one, so the workbook does
// not run out of sheets. The recalculation mode and an open update batch are not touched.
void Workbook::reset()
{
    m_sheets.clear();
    m_sheets.push_back(std::make_unique<Sheet>(QStringLiteral("Sheet1")));
    m_formats.clear();
    m_palette = Palette();
    m_names.clear();
    date1904 = false;
    protectStructure = protectWindows = false;
    passwordHash = 0;
    activeSheet = 0;
    m_graphValid = false;
    m_deps->clear();
    m_circular.reset();
    notify(ChangeKind::Everything, -1, Range());
}

int Workbook::sheetIndex(const QString &name) const
{
    for (int i = 0; i < sheetCount(); ++i)
        if (m_sheets[i]->name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Sheet &Workbook::addSheet(const QString &name)
{
    return insertSheet(sheetCount(), name);
}

Sheet &Workbook::insertSheet(int index, const QString &name)
{
    index = std::clamp(index, 0, sheetCount());
    auto it = m_sheets.insert(m_sheets.begin() + index,
                              std::make_unique<Sheet>(name.isEmpty() ? nextSheetName() : name));
    // Names store sheet positions, so those at or behind the insertion point move up by one.
    // Negative values stay as they are, because index is at least 0 here.
    for (DefinedName &n : m_names) {
        if (n.scopeSheet >= index)
            ++n.scopeSheet;
        if (n.sheet >= index)
            ++n.sheet;
    }
    // Keeps the same sheet active: inserting at 0 while sheet 0 is active makes 1 the active
    // index.
    if (activeSheet >= index && sheetCount() > 1)
        ++activeSheet;
    m_graphValid = false;
    notify(ChangeKind::Structure, -1, Range());
    return **it;
}

bool Workbook::removeSheet(int index)
{
    if (sheetCount() <= 1 || index < 0 || index >= sheetCount())
        return false;
    // The name is copied before the sheet is destroyed, because references to it are matched by
    // name.
    const QString gone = m_sheets[index]->name();
    m_sheets.erase(m_sheets.begin() + index);
    m_graphValid = false;
    // Formulas on the other sheets that pointed there now give #REF!.
    for (auto &sh : m_sheets)
        for (auto &[k, cl] : sh->cells())
            if (cl.formula)
                cl.formula = std::make_shared<Formula>(
                    Formula{fm::adjustForSheetRename(cl.formula->expr, gone, QString())});
    QVector<DefinedName> kept;
    for (DefinedName n : m_names) {
        // Names local to the removed sheet go with it. A name with a wider scope that pointed
        // there stays, but turns into a reference error, so formulas using it still find it.
        if (n.scopeSheet == index)
            continue;
        if (n.scopeSheet > index)
            --n.scopeSheet;
        if (n.sheet == index) {
            n.sheet = -1;
            n.range.reset();
            Expr e;
            e.kind = Expr::Kind::RefError;
            n.expr = e;
        } else if (n.sheet > index) {
            --n.sheet;
        }
        kept.push_back(n);
    }
    m_names = kept;
    // With sheets 0..3 and 3 active, removing 1 makes 2 active, which is the same sheet as before.
    // Removing the active sheet 3 itself clamps the index to 2.
    activeSheet = std::clamp(activeSheet > index ? activeSheet - 1 : activeSheet, 0, sheetCount() - 1);
    notify(ChangeKind::Structure, -1, Range());
    return true;
}

// Counts up from one past the sheet count until a free name turns up. With Sheet1 and Sheet3
// present it tries Sheet3, finds it taken and returns Sheet4.
QString Workbook::nextSheetName() const
{
    for (int n = sheetCount() + 1;; ++n) {
        const QString name = QStringLiteral("Sheet%1").arg(n);
        if (sheetIndex(name) < 0)
            return name;
    }
}

// Looks for an exact palette match, then overwrites an entry that nothing uses, and settles for
// the nearest colour when entries 16 to 63 are all taken. The second step changes the palette but
// does not reserve the entry: until a format or object uses the returned index, a later call may
// give the same entry another colour.
ColorIndex Workbook::colorIndexFor(ColorRef c)
{
    c &= 0xFFFFFF;
    const int exact = m_palette.exactIndex(c);
    if (exact >= 0)
        return ColorIndex(exact);
    // Palette entries in use by any format or object keep their colour.
    QSet<int> used;
    for (int i = 0; i < m_formats.size(); ++i) {
        const CellFormat &f = m_formats.at(i);
        used << f.font.color << f.pattern.fg << f.pattern.bg << f.borders.left.color
             << f.borders.right.color << f.borders.top.color << f.borders.bottom.color;
    }
    for (const auto &sh : m_sheets)
        for (const DrawingObject &o : sh->objects)
            used << o.lineColor << o.fillFg << o.fillBg;
    for (int i = 63; i >= 16; --i) { // the 8 colours repeated at 8..15 stay as they are
        if (!used.contains(i)) {
            m_palette.setColor(ColorIndex(i), c);
            return ColorIndex(i);
        }
    }
    return ColorIndex(m_palette.nearestIndex(c));
}

// A name scoped to the given sheet hides a global one of the same spelling, so the loop cannot
// stop at a global match. Built-in names are skipped. The pointer goes into m_names and may dangle
// once names are added or removed.
const DefinedName *Workbook::findName(const QString &name, int scopeSheet) const
{
    const DefinedName *global = nullptr;
    for (const DefinedName &n : m_names) {
        if (n.builtin >= 0 || n.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (n.scopeSheet == scopeSheet)
            return &n;
        if (n.scopeSheet < 0)
            global = &n;
    }
    return global;
}

// Reads the text as an address first and as a defined name second. An unknown sheet gives nothing,
// and so does a name that stands for an expression instead of a range.
std::optional<Workbook::SheetRange> Workbook::resolve(const QString &text, int currentSheet) const
{
    QString sheetName;
    if (const auto r = parseRange(text, &sheetName)) {
        const int s = sheetName.isEmpty() ? currentSheet : sheetIndex(sheetName);
        if (s < 0 || s >= sheetCount())
            return std::nullopt;
        return SheetRange{s, *r};
    }
    const DefinedName *n = findName(text.trimmed(), currentSheet);
    if (!n || !n->range || n->sheet < 0 || n->sheet >= sheetCount())
        return std::nullopt;
    return SheetRange{n->sheet, *n->range};
}

// Redefines the global name of this spelling or adds a new one; a sheet-scoped name spelled the
// same is not changed. The graph is dropped because readsOf() resolves names into cell areas, and
// formulas using this name are still linked to the old area.
void Workbook::setName(const QString &name, int sheet, const Range &range)
{
    for (DefinedName &n : m_names) {
        if (n.builtin < 0 && n.scopeSheet < 0 && n.name.compare(name, Qt::CaseInsensitive) == 0) {
            n.sheet = sheet;
            n.range = range;
            n.expr = Expr();
            m_graphValid = false;
            notify(ChangeKind::Names, sheet, range);
            return;
        }
    }
    DefinedName n;
    n.name = name;
    n.sheet = sheet;
    n.range = range;
    m_names.push_back(n);
    m_graphValid = false;
    notify(ChangeKind::Names, sheet, range);
}

bool Workbook::removeName(const QString &name)
{
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_names[i].builtin < 0 && m_names[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_names.removeAt(i);
            // Formulas that used the name are still linked to the cells it stood for, so the graph
            // has to be rebuilt.
            m_graphValid = false;
            notify(ChangeKind::Names, -1, Range());
            return true;
        }
    }
    return false;
}

// Accepts 1 to 255 characters, starting with a letter, underscore or backslash. Q1 passes the
// character checks but is refused because it reads as a cell address; Q1_total is accepted.
bool Workbook::isValidName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    const QChar first = name[0];
    if (!(first.isLetter() || first == u'_' || first == u'\\'))
        return false;
    for (QChar ch : name)
        if (!(ch.isLetterOrNumber() || ch == u'_' || ch == u'.' || ch == u'\\' || ch == u'?'))
            return false;
    // A name must not read as a cell address ("A1", "IV16384").
    return !parseCell(name).has_value();
}

// ------------------------------------------------------------------------------------------
// Change notification

void Workbook::notify(ChangeKind kind, int sheet, const Range &range) const
{
    // Inside a batch nothing is sent yet. Repeats of one kind keep that kind, while mixed kinds
    // collapse: Content, Content, Format ends up as Everything. Sheet and range are not
    // remembered, so the merged call carries -1 and a default Range.
    if (m_updateDepth > 0) {
        if (m_pending && m_pendingKind != kind)
            m_pendingKind = ChangeKind::Everything;
        else
            m_pendingKind = kind;
        m_pending = true;
        return;
    }
    if (m_changed)
        m_changed(kind, sheet, range);
}

// Batches nest. They hold back notifications, not recalculation: with autoRecalc on, setValue()
// inside a batch still recomputes at once.
void Workbook::beginUpdate()
{
    ++m_updateDepth;
}

// Sends the merged notification when the outermost batch closes; a call without a matching
// beginUpdate() does nothing. m_pending is cleared before the callback runs, so edits made from
// within the callback start from a fresh state.
void Workbook::endUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_pending) {
        m_pending = false;
        if (m_changed)
            m_changed(m_pendingKind, -1, Range());
    }
}

// ------------------------------------------------------------------------------------------
// Content

const Cell *Workbook::cell(int sheet, int r, int c) const
{
    if (sheet < 0 || sheet >= sheetCount())
        return nullptr;
    // The sheet's const lookup: the other one counts as a change and drops the kept graph.
    return std::as_const(*m_sheets[sheet]).cell(r, c);
}

Value Workbook::value(int sheet, int r, int c) const
{
    const Cell *cl = cell(sheet, r, c);
    return cl ? cl->value : Value();
}

// Last step shared by the content edits. graphWasInSync must be read before the edit, because the
// edit's own lookups raise the generation and would make a good graph look stale. With autoRecalc
// off the graph is just marked invalid. Otherwise a stale graph or a large range leads to a full
// recalc(), and a small range to a partial computation.
void Workbook::afterContentChange(int sheet, const Range &range0, bool graphWasInSync)
{
    if (sheet >= 0 && sheet < sheetCount())
        m_sheets[sheet]->pruneArrayFormulas();
    const Range range = range0.normalized();
    if (!autoRecalc) {
        m_graphValid = false; // brought up to date by the next recalc()
    } else if (!graphWasInSync || sheet < 0 || sheet >= sheetCount()
               || double(range.rowCount()) * range.colCount() > 4096) {
        // Up to 4096 cells are patched one by one below: 64 by 64 still qualifies, 65 by 64 makes
        // 4160 and ends here. The product is taken as double, so a huge range cannot overflow an
        // int.
        recalc();
    } else {
        m_circular.reset();
        std::vector<std::uint64_t> changed;
        std::vector<int> seeds;
        for (int r = range.r1; r <= range.r2; ++r)
            for (int c = range.c1; c <= range.c2; ++c) {
                // The nodes must match the new content before computeFrom() walks the graph. A
                // formula in the cell becomes a seed, and the key goes into changed as well, so
                // that readers are found even if the cell now holds a plain value or nothing.
                updateGraphNode(sheet, r, c);
                const auto k = Dependencies::key(sheet, r, c);
                changed.push_back(k);
                if (const int n = m_deps->nodeOf(k); n >= 0)
                    seeds.push_back(n);
            }
        std::optional<std::uint64_t> entered;
        // A cycle is reported against the cell just entered, so edits of larger ranges leave this
        // unset.
        if (range.isSingleCell())
            entered = Dependencies::key(sheet, range.r1, range.c1);
        computeFrom(seeds, changed, entered);
        // Pruning and evaluation have raised generations by now. Recording them lets the next edit
        // find the graph in sync.
        markGraphSynced();
    }
    notify(ChangeKind::Content, sheet, range0);
}

void Workbook::setValue(int sheet, int r, int c, const Value &v)
{
    if (sheet < 0 || sheet >= sheetCount() || !CellRef{r, c}.valid())
        return;
    const bool inSync = graphInSync();
    Sheet &sh = *m_sheets[sheet];
    // Emptying a cell keeps it along with its format, and does not create one where there was
    // none.
    if (v.isEmpty()) {
        if (Cell *cl = sh.cell(r, c)) {
            cl->value = Value();
            cl->formula.reset();
        }
    } else {
        Cell &cl = sh.ensureCell(r, c);
        cl.value = v;
        cl.formula.reset();
    }
    afterContentChange(sheet, Range(r, c, r, c), inSync);
}

// The text comes without its leading equals sign, which setEntry() strips. A parse error is
// reported through error and leaves the workbook as it was. isName lets the parser recognise the
// names visible from this sheet.
bool Workbook::setFormula(int sheet, int r, int c, const QString &text, QString *error)
{
    fm::ParseContext ctx;
    ctx.isName = [this, sheet](const QString &n) { return findName(n, sheet) != nullptr; };
    fm::ParseResult res = fm::parseFormula(text, ctx);
    if (!res.ok()) {
        if (error)
            *error = res.error;
        return false;
    }
    if (sheet < 0 || sheet >= sheetCount() || !CellRef{r, c}.valid())
        return false;
    const bool inSync = graphInSync();
    Cell &cl = m_sheets[sheet]->ensureCell(r, c);
    cl.formula = std::make_shared<Formula>(Formula{std::move(res.expr)});
    // Stands in until afterContentChange() evaluates the formula. It remains if the formula cannot
    // be evaluated, is part of a cycle, or autoRecalc is off.
    cl.value = Value::number(0);
    afterContentChange(sheet, Range(r, c, r, c), inSync);
    return true;
}

// Fills the range with one shared formula, evaluating it once per cell with that cell as host. The
// values are worked out here because evaluable() excludes array cells from later recalculation.
// Ranges of more than 65536 cells are refused.
bool Workbook::setArrayFormula(int sheet, const Range &range0, const QString &text, QString *error)
{
    const Range range = range0.normalized();
    if (sheet < 0 || sheet >= sheetCount() || !range.valid() || range.rowCount() * range.colCount() > 65536)
        return false;
    fm::ParseContext ctx;
    ctx.isName = [this, sheet](const QString &n) { return findName(n, sheet) != nullptr; };
    fm::ParseResult res = fm::parseFormula(text, ctx);
    if (!res.ok()) {
        if (error)
            *error = res.error;
        return false;
    }
    Sheet &sh = *m_sheets[sheet];
    // Two rectangles overlap unless one lies wholly above, below, left or right of the other.
    // Overlapped records are dropped; their cells outside the new range keep their formulas and
    // from then on count as single ones.
    sh.arrayFormulas.removeIf([&](const ArrayFormula &a) {
        return !(a.range.r2 < range.r1 || a.range.r1 > range.r2 || a.range.c2 < range.c1 || a.range.c1 > range.c2);
    });
    auto shared = std::make_shared<Formula>(Formula{res.expr});
    BookContext ctxEval(*this);
    ctxEval.sheet = sheet;
    for (int r = range.r1; r <= range.r2; ++r)
        for (int c = range.c1; c <= range.c2; ++c) {
            Cell &cl = sh.ensureCell(r, c);
            cl.formula = shared;
            ctxEval.row = r;
            ctxEval.col = c;
            cl.value = fm::canEvaluate(res.expr) ? fm::evaluate(res.expr, ctxEval) : Value::number(0);
        }
    sh.arrayFormulas.push_back({range, res.expr});
    m_graphValid = false;
    notify(ChangeKind::Content, sheet, range);
    return true;
}

// Stores a finished expression together with a known result and does not recalculate. The graph is
// marked invalid, so a caller that wants fresh results has to call recalc() when it is done, as
// the range copy and move do.
void Workbook::setFormulaExpr(int sheet, int r, int c, Expr expr, const Value &cached)
{
    if (sheet < 0 || sheet >= sheetCount() || !CellRef{r, c}.valid())
        return;
    Cell &cl = m_sheets[sheet]->ensureCell(r, c);
    cl.formula = std::make_shared<Formula>(Formula{std::move(expr)});
    cl.value = cached;
    m_graphValid = false;
    notify(ChangeKind::Content, sheet, Range(r, c, r, c));
}

// Reads typed text in a fixed order: formula, number, TRUE or FALSE, error text, plain text. The
// equals sign must be the very first character, and a lone one is not a formula. Numbers, booleans
// and errors are recognised in the trimmed text, so a padded "true" becomes a boolean, while plain
// text is stored with its spaces.
bool Workbook::setEntry(int sheet, int r, int c, const QString &entry, QString *error)
{
    const QString t = entry.trimmed();
    if (entry.isEmpty()) {
        setValue(sheet, r, c, Value());
        return true;
    }
    if (entry.startsWith(u'=') && entry.size() > 1)
        return setFormula(sheet, r, c, entry.mid(1), error);
    numfmt::FormatOptions opt;
    opt.date1904 = date1904;
    if (const auto typed = numfmt::parseTypedNumber(t, opt)) {
        // The batch turns value and format into one notification. The format suggested by the
        // typed number is applied over General alone, so a format chosen earlier survives.
        beginUpdate();
        setValue(sheet, r, c, Value::number(typed->value));
        if (!typed->format.isEmpty() && format(sheet, r, c).numberFormat == QLatin1String("General"))
            setNumberFormat(sheet, Range(r, c, r, c), typed->format);
        endUpdate();
        return true;
    }
    if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
        setValue(sheet, r, c, Value::boolean(true));
        return true;
    }
    if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        setValue(sheet, r, c, Value::boolean(false));
        return true;
    }
    if (const auto err = fm::errorFromText(t)) {
        setValue(sheet, r, c, Value::error(*err));
        return true;
    }
    setValue(sheet, r, c, Value::text(entry));
    return true;
}

// Gives the text for editing, so the number format is ignored. A formula comes back with the
// equals sign that setEntry() looks for, which lets the result be entered again.
QString Workbook::formulaText(int sheet, int r, int c) const
{
    const Cell *cl = cell(sheet, r, c);
    if (!cl)
        return QString();
    if (cl->formula)
        return QLatin1Char('=') + fm::formulaToText(cl->formula->expr);
    switch (cl->value.type()) {
    case Value::Type::Empty: return QString();
    case Value::Type::Number: return numberEntryText(cl->value.toNumber());
    case Value::Type::Text: return cl->value.toText();
    case Value::Type::Boolean: return cl->value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Value::Type::Error: return fm::errorText(cl->value.errorCode());
    }
    return QString();
}

// Gives the text for display. Numbers and text go through the cell's number format; booleans and
// errors do not use it.
QString Workbook::shownText(int sheet, int r, int c) const
{
    const Cell *cl = cell(sheet, r, c);
    if (!cl)
        return QString();
    const Value &v = cl->value;
    const QString &fmt = m_formats.at(cl->format).numberFormat;
    numfmt::FormatOptions opt;
    opt.date1904 = date1904;
    switch (v.type()) {
    case Value::Type::Empty: return QString();
    case Value::Type::Number: return numfmt::formatNumber(v.toNumber(), fmt, opt).text;
    case Value::Type::Text: return numfmt::formatText(v.toText(), fmt).text;
    case Value::Type::Boolean: return numfmt::formatBoolean(v.toBool()).text;
    case Value::Type::Error: return fm::errorText(v.errorCode());
    }
    return QString();
}

const CellFormat &Workbook::format(int sheet, int r, int c) const
{
    // Entry 0 is the default format, so callers get a usable reference even for a bad sheet index.
    if (sheet < 0 || sheet >= sheetCount())
        return m_formats.at(0);
    return m_formats.at(m_sheets[sheet]->formatIndex(r, c));
}

// ------------------------------------------------------------------------------------------
// Formats

void Workbook::applyFormat(int sheet, const Range &range0, const std::function<void(CellFormat &)> &edit)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    const Range range = range0.normalized();
    if (!range.valid())
        return;
    const bool inSync = graphInSync();
    Sheet &sh = *m_sheets[sheet];
    // Remembers which new index each old index became, so edit runs once per distinct format: 1000
    // cells sharing two formats call it twice. This works because edit is expected to depend on
    // the format alone, not on the cell or on how often it is called.
    QHash<int, int> memo;
    auto map = [&](int index) {
        const auto it = memo.constFind(index);
        if (it != memo.constEnd())
            return it.value();
        // Works on a copy, since other cells may share the table entry; intern() then supplies the
        // index for the edited format.
        CellFormat f = m_formats.at(index);
        edit(f);
        const int out = m_formats.intern(f);
        memo.insert(index, out);
        return out;
    };
    // For complete rows or columns the format is stored on the row or column itself, which spares
    // creating a cell at each position. A partial range takes the last branch and does create its
    // cells.
    const bool wholeRows = range.isWholeRows(), wholeCols = range.isWholeColumns();
    if (wholeRows && wholeCols) {
        for (auto &[k, cl] : sh.cells())
            cl.format = map(cl.format);
        for (auto it = sh.rowFormatsRef().begin(); it != sh.rowFormatsRef().end(); ++it)
            it.value() = map(it.value());
        // A column without a format reports a negative index; max() makes it start from format 0.
        for (int c = 0; c <= kLastCol; ++c)
            sh.setColFormat(c, map(std::max(sh.colFormat(c), 0)));
    } else if (wholeCols) {
        // A formatted row would win over the new column format where it has no cell: give
        // those crossings a cell of their own first.
        for (auto it = sh.rowFormats().cbegin(); it != sh.rowFormats().cend(); ++it)
            for (int c = range.c1; c <= range.c2; ++c)
                sh.ensureCell(it.key(), c);
        forEachCellIn(sh.cells(), range, [&](int, int, Cell &cl) { cl.format = map(cl.format); });
        for (int c = range.c1; c <= range.c2; ++c)
            sh.setColFormat(c, map(std::max(sh.colFormat(c), 0)));
    } else if (wholeRows) {
        // A row without a format shows the column formats where it has no cells. The row format
        // set further down would win over them, so the crossings get cells first, which take on
        // the column's format in ensureCell() and are then edited like the others.
        for (int r = range.r1; r <= range.r2; ++r) {
            if (sh.rowFormat(r) < 0)
                for (auto it = sh.colFormats().cbegin(); it != sh.colFormats().cend(); ++it)
                    sh.ensureCell(r, it.key());
        }
        forEachCellIn(sh.cells(), range, [&](int, int, Cell &cl) { cl.format = map(cl.format); });
        for (int r = range.r1; r <= range.r2; ++r)
            sh.setRowFormat(r, map(std::max(sh.rowFormat(r), 0)));
    } else {
        for (int r = range.r1; r <= range.r2; ++r)
            for (int c = range.c1; c <= range.c2; ++c) {
                Cell &cl = sh.ensureCell(r, c);
                cl.format = map(cl.format);
            }
    }
    if (inSync)
        markGraphSynced(); // formats leave the formulas as they were
    notify(ChangeKind::Format, sheet, range);
}

bool Workbook::setFont(int sheet, const Range &range, const FontChange &ch)
{
    // A point is 20 twips, so heights from 1 to 409 points are accepted. Others are refused before
    // anything changes.
    if (ch.heightTwips && (*ch.heightTwips < 20 || *ch.heightTwips > 409 * 20))
        return false;
    // An RGB colour wins over an index. It is resolved once, before the formats are edited,
    // because colorIndexFor() may change the palette.
    std::optional<ColorIndex> color = ch.colorIndex;
    if (ch.color)
        color = colorIndexFor(*ch.color);
    applyFormat(sheet, range, [&](CellFormat &f) {
        Font &fo = f.font;
        if (ch.name) fo.name = *ch.name;
        if (ch.heightTwips) fo.heightTwips = *ch.heightTwips;
        if (ch.bold) fo.bold = *ch.bold;
        if (ch.italic) fo.italic = *ch.italic;
        if (ch.strikeout) fo.strikeout = *ch.strikeout;
        if (ch.outline) fo.outline = *ch.outline;
        if (ch.shadow) fo.shadow = *ch.shadow;
        if (ch.underline) fo.underline = *ch.underline;
        if (color) fo.color = *color;
    });
    return true;
}

void Workbook::setNumberFormat(int sheet, const Range &range, const QString &format)
{
    applyFormat(sheet, range, [&](CellFormat &f) { f.numberFormat = format; });
}

void Workbook::setAlignment(int sheet, const Range &range, const AlignmentChange &ch)
{
    applyFormat(sheet, range, [&](CellFormat &f) {
        if (ch.horizontal) f.alignment.horizontal = *ch.horizontal;
        if (ch.vertical) f.alignment.vertical = *ch.vertical;
        if (ch.wrap) f.alignment.wrap = *ch.wrap;
        if (ch.orientation) f.alignment.orientation = *ch.orientation;
    });
}

void Workbook::setBorder(int sheet, const Range &range0, const BorderChange &ch)
{
    const Range range = range0.normalized();
    beginUpdate();
    // A negative style leaves the side alone, and its colour is then ignored too. A style without
    // a colour keeps the colour the line had.
    auto side = [](BorderLine &line, int style, std::optional<ColorIndex> color) {
        if (style < 0)
            return;
        line.style = style;
        if (color)
            line.color = *color;
    };
    // The outline over the range's edges, then every cell's own sides, which win where both
    // are given.
    if (ch.outline >= 0) {
        // Each edge is formatted as a strip one cell wide. A corner cell lies in two strips and
        // gets both sides; a single-cell range lies in all four and gets a complete box.
        const int st = ch.outline;
        const auto col = ch.outlineColor;
        applyFormat(sheet, Range(range.r1, range.c1, range.r2, range.c1),
                    [&](CellFormat &f) { side(f.borders.left, st, col); });
        applyFormat(sheet, Range(range.r1, range.c2, range.r2, range.c2),
                    [&](CellFormat &f) { side(f.borders.right, st, col); });
        applyFormat(sheet, Range(range.r1, range.c1, range.r1, range.c2),
                    [&](CellFormat &f) { side(f.borders.top, st, col); });
        applyFormat(sheet, Range(range.r2, range.c1, range.r2, range.c2),
                    [&](CellFormat &f) { side(f.borders.bottom, st, col); });
    }
    if (ch.left >= 0 || ch.right >= 0 || ch.top >= 0 || ch.bottom >= 0)
        applyFormat(sheet, range, [&](CellFormat &f) {
            side(f.borders.left, ch.left, ch.leftColor);
            side(f.borders.right, ch.right, ch.rightColor);
            side(f.borders.top, ch.top, ch.topColor);
            side(f.borders.bottom, ch.bottom, ch.bottomColor);
        });
    endUpdate();
}

void Workbook::setPattern(int sheet, const Range &range, int pattern, int fg, int bg)
{
    // A negative argument leaves that part of the fill as it was.
    applyFormat(sheet, range, [&](CellFormat &f) {
        if (pattern >= 0) f.pattern.pattern = pattern;
        if (fg >= 0) f.pattern.fg = ColorIndex(fg);
        if (bg >= 0) f.pattern.bg = ColorIndex(bg);
    });
}

void Workbook::setFillColor(int sheet, const Range &range, ColorIndex color)
{
    applyFormat(sheet, range, [&](CellFormat &f) {
        // A format with pattern 0 switches to 1. Another pattern is kept and just takes the new
        // foreground colour.
        if (f.pattern.pattern == 0)
            f.pattern.pattern = 1;
        f.pattern.fg = color;
    });
}

void Workbook::setProtection(int sheet, const Range &range, std::optional<bool> locked,
                             std::optional<bool> hidden)
{
    applyFormat(sheet, range, [&](CellFormat &f) {
        if (locked) f.locked = *locked;
        if (hidden) f.hidden = *hidden;
    });
}

void Workbook::setColumnWidth(int sheet, int c1, int c2, int width)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    // Clips the columns to the sheet and the width to 255 characters, which is 65280 in units of
    // 1/256.
    for (int c = std::max(c1, 0); c <= std::min(c2, kLastCol); ++c)
        m_sheets[sheet]->setColWidth(c, std::clamp(width, 0, 255 * 256));
    notify(ChangeKind::Format, sheet, Range(0, c1, kLastRow, c2));
}

void Workbook::setRowHeight(int sheet, int r1, int r2, int twips)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    // Heights are in twips, 20 to a point, so the upper limit of 8192 is 409.6 points.
    for (int r = std::max(r1, 0); r <= std::min(r2, kLastRow); ++r)
        m_sheets[sheet]->setRowHeight(r, std::clamp(twips, 0, 8192));
    notify(ChangeKind::Format, sheet, Range(r1, 0, r2, kLastCol));
}

// ------------------------------------------------------------------------------------------
// Structure edits

void Workbook::clear(int sheet, const Range &range0, ClearWhat what)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    const Range range = range0.normalized();
    const bool inSync = graphInSync();
    Sheet &sh = *m_sheets[sheet];
    // Walks a list of keys instead of the map itself, because erasing shifts entries and can trim
    // rows.
    for (const auto k : keysIn(sh.cells(), range)) {
        Cell &cl = sh.cells()[k];
        if (what == ClearWhat::All) {
            // With the cell gone, its position shows the format of its row or column again, which
            // need not be format 0.
            sh.cells().erase(k);
            continue;
        }
        if (what == ClearWhat::Contents) {
            cl.value = Value();
            cl.formula.reset();
        } else {
            cl.format = 0;
        }
    }
    // Row and column formats are removed when the range spans them completely. Clearing part of a
    // formatted row leaves the row's format in place.
    if (what != ClearWhat::Contents) {
        if (range.isWholeRows())
            for (int r = range.r1; r <= range.r2; ++r)
                sh.setRowFormat(r, -1);
        if (range.isWholeColumns())
            for (int c = range.c1; c <= range.c2; ++c)
                sh.setColFormat(c, -1);
    }
    if (what == ClearWhat::Formats) {
        // No formula has changed, so it is enough to record the generations raised by the loop.
        if (inSync)
            markGraphSynced();
        notify(ChangeKind::Format, sheet, range);
    } else {
        afterContentChange(sheet, range, inSync);
    }
}

namespace {

// Where a range ends up after rows or columns moved; nothing when it was deleted.
std::optional<Range> moveRange(Range r, const fm::StructureChange &ch)
{
    const bool rows = ch.kind == fm::StructureChange::InsertRows || ch.kind == fm::StructureChange::DeleteRows;
    const bool insert = ch.kind == fm::StructureChange::InsertRows || ch.kind == fm::StructureChange::InsertCols;
    // a and b are the two ends along the direction of movement and alias r, so writing them
    // changes the range that is returned. bandA and bandB are its extent across that direction.
    int &a = rows ? r.r1 : r.c1;
    int &b = rows ? r.r2 : r.c2;
    const int bandA = rows ? r.c1 : r.r1, bandB = rows ? r.c2 : r.r2;
    // A banded edit moves just the cells inside the band, so a range that sticks out of it stays
    // where it is.
    if (ch.bandLast >= 0 && (bandA < ch.bandFirst || bandB > ch.bandLast))
        return r;
    const int limit = rows ? kLastRow : kLastCol;
    // Inserting 2 rows at 5 turns 5..7 into 7..9 and 3..7 into 3..9, while 1..4 stays. An end past
    // the sheet's edge is cut back; a start past it means the range is gone.
    if (insert) {
        if (a >= ch.first)
            a += ch.count;
        if (b >= ch.first)
            b += ch.count;
        if (a > limit)
            return std::nullopt;
        b = std::min(b, limit);
        return r;
    }
    const int last = ch.first + ch.count - 1;
    auto shift = [&](int x) { return x > last ? x - ch.count : x; };
    if (a >= ch.first && b <= last)
        return std::nullopt;
    // A start inside the deleted strip lands on the first line that closes the gap, an end inside
    // it on the last line before the strip. Deleting 5..8 turns 6..10 into 5..6 and 3..6 into
    // 3..4.
    const int na = (a >= ch.first && a <= last) ? ch.first : shift(a);
    const int nb = (b >= ch.first && b <= last) ? ch.first - 1 : shift(b);
    a = na;
    b = nb;
    return r;
}

} // namespace

// Shared body of insertCells() and deleteCells(). The edit is described once as a StructureChange,
// and cells, row or column properties, formulas, names, array formulas and print ranges are then
// brought into line with it. Recalculation comes last, when the references are right again.
// Returns false with nothing changed if an insertion would push a non-blank cell off the sheet.
bool Workbook::moveCells(int sheet, const Range &range0, ShiftKind kind, bool insert)
{
    if (sheet < 0 || sheet >= sheetCount())
        return false;
    const Range range = range0.normalized();
    if (!range.valid())
        return false;
    Sheet &sh = *m_sheets[sheet];
    fm::StructureChange ch;
    ch.sheet = sh.name();
    const bool alongRows = kind == ShiftKind::Rows || kind == ShiftKind::Block;
    if (alongRows) {
        ch.kind = insert ? fm::StructureChange::InsertRows : fm::StructureChange::DeleteRows;
        ch.first = range.r1;
        ch.count = range.rowCount();
        // Block and ShiftRight move a strip, not complete lines, so the band limits the edit to
        // the range's own columns or rows. A range that already spans the sheet needs no band.
        if (kind == ShiftKind::Block && !range.isWholeRows()) {
            ch.bandFirst = range.c1;
            ch.bandLast = range.c2;
        }
    } else {
        ch.kind = insert ? fm::StructureChange::InsertCols : fm::StructureChange::DeleteCols;
        ch.first = range.c1;
        ch.count = range.colCount();
        if (kind == ShiftKind::ShiftRight && !range.isWholeColumns()) {
            ch.bandFirst = range.r1;
            ch.bandLast = range.r2;
        }
    }
    // Without a band the edit reaches across the full sheet.
    const int bandFirst = ch.bandLast >= 0 ? ch.bandFirst : 0;
    const int bandLast = ch.bandLast >= 0 ? ch.bandLast : (alongRows ? kLastCol : kLastRow);
    const int limit = alongRows ? kLastRow : kLastCol;
    const int last = ch.first + ch.count - 1;
    // Where a cell goes: -1 when it is deleted or pushed off the sheet.
    auto target = [&](int r, int c, int &nr, int &nc) {
        nr = r;
        nc = c;
        int &pos = alongRows ? nr : nc;
        const int across = alongRows ? c : r;
        if (across < bandFirst || across > bandLast || pos < ch.first)
            return true;
        // Inserting 2 rows at 5 sends row 5 to 7. Deleting rows 5 and 6 drops both and sends row 7
        // to 5.
        if (insert) {
            pos += ch.count;
            return pos <= limit;
        }
        if (pos <= last)
            return false;
        pos -= ch.count;
        return true;
    };
    // Tested for the complete sheet before the first cell moves, so a refusal leaves nothing half
    // done. Blank cells are allowed to fall off the edge.
    if (insert) {
        for (const auto &[k, cl] : sh.cells()) {
            int nr, nc;
            if (!target(Sheet::keyRow(k), Sheet::keyCol(k), nr, nc) && !cl.isBlank())
                return false;
        }
    }
    // Built as a second map, since shifting in place would run into cells that have not moved yet.
    // With a band, cells of one target row can arrive out of column order, which emplace() sorts
    // out.
    Sheet::CellMap moved;
    for (auto &[k, cl] : sh.cells()) {
        int nr, nc;
        if (target(Sheet::keyRow(k), Sheet::keyCol(k), nr, nc))
            moved.emplace(Sheet::key(nr, nc), std::move(cl));
    }
    sh.cells().swap(moved);
    // Row or column properties follow whole rows or columns.
    auto shiftMap = [&](auto &map) {
        // Rebuilds the map under shifted keys. Entries of deleted lines and those pushed past the
        // limit are left out, and inserted lines start without an entry.
        std::remove_reference_t<decltype(map)> out;
        for (auto it = map.begin(); it != map.end(); ++it) {
            int p = it.key();
            if (p >= ch.first) {
                if (insert)
                    p += ch.count;
                else if (p <= last)
                    continue;
                else
                    p -= ch.count;
            }
            if (p <= limit)
                out.insert(p, it.value());
        }
        map = out;
    };
    // Drawing objects move and stretch with whole rows or columns; one lying wholly in deleted
    // rows or columns goes with them.
    if (kind == ShiftKind::Rows || kind == ShiftKind::Columns) {
        auto shiftPos = [&](int p) {
            if (p < ch.first)
                return p;
            if (insert)
                return std::min(p + ch.count, limit);
            return p <= last ? ch.first : p - ch.count;
        };
        // Has to run before the positions are shifted: afterwards an object that lay wholly in the
        // deleted strip would have collapsed onto its first line and could not be told from one
        // that survives.
        sh.objects.removeIf([&](const DrawingObject &o) {
            const int a = alongRows ? o.row1 : o.col1, b = alongRows ? o.row2 : o.col2;
            return !insert && a >= ch.first && b <= last;
        });
        for (DrawingObject &o : sh.objects) {
            int &a = alongRows ? o.row1 : o.col1;
            int &b = alongRows ? o.row2 : o.col2;
            // Read before a is shifted. An offset into a deleted row or column no longer means
            // anything, so the object starts at the edge of the line that takes its place.
            // Deleting rows 5 and 6 turns an object on rows 5..10 into 5..8 with offset 0.
            const bool startsInside = !insert && a >= ch.first && a <= last;
            a = shiftPos(a);
            b = shiftPos(b);
            if (startsInside)
                (alongRows ? o.dy1 : o.dx1) = 0;
        }
    }
    if (kind == ShiftKind::Rows) {
        shiftMap(sh.rowFormatsRef());
        shiftMap(sh.rowHeightsRef());
        shiftMap(sh.hiddenRows);
    } else if (kind == ShiftKind::Columns) {
        shiftMap(sh.colFormatsRef());
        shiftMap(sh.colWidthsRef());
        shiftMap(sh.hiddenCols);
    }
    // Formulas everywhere follow the cells they refer to.
    for (auto &other : m_sheets)
        for (auto &[k, cl] : other->cells())
            if (cl.formula)
                cl.formula = std::make_shared<Formula>(
                    Formula{fm::adjustForStructureChange(cl.formula->expr, ch, other->name())});
    // A name stands for a range or an expression. A range matters here if it lies on the edited
    // sheet, and becomes a reference error when it is deleted. Expressions are adjusted wherever
    // the name belongs, since they may mention this sheet.
    for (DefinedName &n : m_names) {
        if (n.range) {
            if (n.sheet != sheet)
                continue;
            const auto r = moveRange(*n.range, ch);
            if (r) {
                n.range = r;
            } else {
                n.range.reset();
                Expr e;
                e.kind = Expr::Kind::RefError;
                n.expr = e;
            }
        } else if (n.expr.isValid()) {
            n.expr = fm::adjustForStructureChange(n.expr, ch, QString());
        }
    }
    for (ArrayFormula &a : sh.arrayFormulas) {
        const auto r = moveRange(a.range, ch);
        // The size test lets a plain shift through and catches edits that stretched or cut the
        // range.
        if (r && r->rowCount() == a.range.rowCount() && r->colCount() == a.range.colCount()) {
            a.range = *r;
            a.expr = fm::adjustForStructureChange(a.expr, ch, sh.name());
        } else {
            a.range = Range(-1, -1, -1, -1); // cut by the edit: its cells stay single formulas
        }
    }
    sh.arrayFormulas.removeIf([](const ArrayFormula &a) { return a.range.r1 < 0; });
    // A banded edit can leave a range in place while some of its cells have moved away. This drops
    // the records whose range now has a gap.
    sh.pruneArrayFormulas();
    // A print range that was deleted becomes unset.
    for (std::optional<Range> *r : {&sh.printArea, &sh.printTitleRows, &sh.printTitleCols})
        if (*r)
            *r = moveRange(**r, ch);
    m_graphValid = false;
    if (autoRecalc)
        recalc();
    notify(ChangeKind::Structure, sheet, range);
    return true;
}

bool Workbook::insertCells(int sheet, const Range &range, ShiftKind kind)
{
    return moveCells(sheet, range, kind, true);
}

bool Workbook::deleteCells(int sheet, const Range &range, ShiftKind kind)
{
    return moveCells(sheet, range, kind, false);
}

namespace {

// Order of the types in an ascending sort: numbers, text, booleans, errors.
int kindRank(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Number: return 0;
    case Value::Type::Text: return 1;
    case Value::Type::Boolean: return 2;
    case Value::Type::Error: return 3;
    case Value::Type::Empty: return 4;
    }
    return 4;
}

// <0, 0, >0 for two non-blank values of a sort key.
int compareValues(const Value &a, const Value &b)
{
    const int ka = kindRank(a), kb = kindRank(b);
    // Different types are ordered by rank alone, so the number 999 comes before the text "1".
    if (ka != kb)
        return ka < kb ? -1 : 1;
    switch (a.type()) {
    case Value::Type::Number:
    case Value::Type::Boolean:
        return a.toNumber() < b.toNumber() ? -1 : (a.toNumber() > b.toNumber() ? 1 : 0);
    case Value::Type::Text:
        return a.toText().compare(b.toText(), Qt::CaseInsensitive);
    case Value::Type::Error:
        return int(a.errorCode()) - int(b.errorCode());
    case Value::Type::Empty:
        return 0;
    }
    return 0;
}

} // namespace

// Sorts the lines of a range, rows if byRows and columns otherwise, by up to three keys. Keys are
// 1-based positions within the range, negative for descending: -2 with byRows means the range's
// second column, descending. Zero and positions beyond the range are ignored, and without a usable
// key the order stays as it is.
void Workbook::sort(int sheet, const Range &range0, bool byRows, int key1, int key2, int key3)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    const Range range = range0.normalized();
    if (!range.valid())
        return;
    const bool inSync = graphInSync();
    Sheet &sh = *m_sheets[sheet];
    const int lines = byRows ? range.rowCount() : range.colCount();
    const int width = byRows ? range.colCount() : range.rowCount();
    struct Key {
        int offset;
        bool descending;
    };
    std::vector<Key> keys;
    for (int k : {key1, key2, key3}) {
        if (k == 0 || std::abs(k) > width)
            continue;
        keys.push_back({std::abs(k) - 1, k < 0});
    }
    auto at = [&](int line, int offset) {
        // line counts along the direction being sorted and offset across it, so the rest of the
        // method serves both orientations.
        return byRows ? CellRef{range.r1 + line, range.c1 + offset} : CellRef{range.r1 + offset, range.c1 + line};
    };
    // After sorting, order[to] is the old line that belongs at place to. Sorting indices keeps the
    // cells still while the comparisons read them.
    std::vector<int> order(lines);
    for (int i = 0; i < lines; ++i)
        order[i] = i;
    // The stable sort keeps lines with equal keys in their previous order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const Key &k : keys) {
            const CellRef ca = at(a, k.offset), cb = at(b, k.offset);
            const Value va = sh.cell(ca.row, ca.col) ? sh.cell(ca.row, ca.col)->value : Value();
            const Value vb = sh.cell(cb.row, cb.col) ? sh.cell(cb.row, cb.col)->value : Value();
            if (va.isEmpty() != vb.isEmpty())
                return vb.isEmpty(); // blanks last either way
            if (va.isEmpty())
                continue;
            const int c = compareValues(va, vb);
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
    // Take the range's cells out, then put each line back at its new place.
    std::map<std::pair<int, int>, Cell> taken;
    for (const auto k : keysIn(sh.cells(), range)) {
        // Looked up afresh for each key, because the erase before it may have shifted entries or
        // trimmed rows.
        auto it = sh.cells().find(k);
        const int r = Sheet::keyRow(k), c = Sheet::keyCol(k);
        const int line = byRows ? r - range.r1 : c - range.c1;
        const int offset = byRows ? c - range.c1 : r - range.r1;
        taken.emplace(std::pair(line, offset), std::move(it->second));
        sh.cells().erase(it);
    }
    for (int to = 0; to < lines; ++to) {
        const int from = order[to];
        for (int off = 0; off < width; ++off) {
            auto it = taken.find({from, off});
            if (it == taken.end())
                continue;
            Cell cl = std::move(it->second);
            const CellRef dst = at(to, off);
            if (cl.formula) {
                const int d = to - from;
                cl.formula = std::make_shared<Formula>(
                    Formula{fm::adjustForCopy(cl.formula->expr, byRows ? d : 0, byRows ? 0 : d)});
            }
            sh.cells().emplace(Sheet::key(dst.row, dst.col), std::move(cl));
        }
    }
    afterContentChange(sheet, range, inSync);
}

// Copies content and format together. The sheet index is not checked here, so callers have to do
// it. An absent source erases the target, which then shows its row or column format.
void Workbook::copyCell(int sheet, int fromR, int fromC, int toR, int toC)
{
    Sheet &sh = *m_sheets[sheet];
    const Cell *src = sh.cell(fromR, fromC);
    if (!src) {
        if (sh.cell(toR, toC))
            sh.eraseCell(toR, toC);
        return;
    }
    // Taken by value, because ensureCell() may insert into the row that holds src and leave the
    // pointer dangling.
    Cell copy = *src;
    if (copy.formula)
        copy.formula = std::make_shared<Formula>(
            Formula{fm::adjustForCopy(copy.formula->expr, toR - fromR, toC - fromC)});
    sh.ensureCell(toR, toC) = std::move(copy);
}

void Workbook::copyRight(int sheet, const Range &range0)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    const Range range = range0.normalized();
    const bool inSync = graphInSync();
    // The first column is the source for each cell to its right, so the cell two columns along
    // gets references shifted by 2. A range one column wide changes no cells.
    for (int r = range.r1; r <= range.r2; ++r)
        for (int c = range.c1 + 1; c <= range.c2; ++c)
            copyCell(sheet, r, range.c1, r, c);
    afterContentChange(sheet, range, inSync);
}

void Workbook::copyDown(int sheet, const Range &range0)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    const Range range = range0.normalized();
    const bool inSync = graphInSync();
    // Starts one row below the source, which must stay as it is because the later rows are copied
    // from it too.
    for (int r = range.r1 + 1; r <= range.r2; ++r)
        for (int c = range.c1; c <= range.c2; ++c)
            copyCell(sheet, range.r1, c, r, c);
    afterContentChange(sheet, range, inSync);
}

// ------------------------------------------------------------------------------------------
// Recalculation


Expr nameToExpr(const Workbook &book, const DefinedName &n)
{
    // A name with a range on an existing sheet becomes a reference to that range. Otherwise the
    // stored expression is used, which includes the reference error left behind when the range or
    // its sheet was deleted.
    if (n.range && n.sheet >= 0 && n.sheet < book.sheetCount()) {
        fm::AreaRef a;
        a.sheet = book.sheet(n.sheet).name();
        a.first = {n.range->r1, n.range->c1, true, true};
        a.last = {n.range->r2, n.range->c2, true, true};
        a.isArea = !n.range->isSingleCell();
        return Expr::makeRef(a);
    }
    return n.expr;
}

// Lists the areas a formula reads, directly or through names, in the form the graph takes: sheet
// indices and bounds in ascending order, clamped to the sheet. References to unknown sheets are
// left out.
std::vector<fm::SheetArea> Workbook::readsOf(int sheet, const Expr &e) const
{
    std::vector<fm::AreaRef> refs = fm::references(e);
    QStringList names = fm::namesUsed(e);
    // A name can refer to further names, so each round resolves those found in the one before. The
    // limit of eight rounds keeps two names that refer to each other from looping forever; deeper
    // nesting is not followed.
    for (int depth = 0; depth < 8 && !names.isEmpty(); ++depth) {
        QStringList more;
        for (const QString &nm : names)
            if (const DefinedName *d = findName(nm, sheet)) {
                const Expr ne = nameToExpr(*this, *d);
                for (const fm::AreaRef &a : fm::references(ne))
                    refs.push_back(a);
                more += fm::namesUsed(ne);
            }
        names = more;
    }
    std::vector<fm::SheetArea> out;
    out.reserve(refs.size());
    for (const fm::AreaRef &a : refs) {
        const int s1 = a.sheet.isEmpty() ? sheet : sheetIndex(a.sheet);
        const int s2 = a.lastSheet.isEmpty() ? s1 : sheetIndex(a.lastSheet);
        if (s1 < 0 || s2 < 0)
            continue;
        fm::SheetArea area;
        area.sheet1 = std::min(s1, s2);
        area.sheet2 = std::max(s1, s2);
        area.row1 = std::clamp(std::min(a.first.row, a.last.row), 0, kLastRow);
        area.row2 = std::clamp(std::max(a.first.row, a.last.row), 0, kLastRow);
        area.col1 = std::clamp(std::min(a.first.col, a.last.col), 0, kLastCol);
        area.col2 = std::clamp(std::max(a.first.col, a.last.col), 0, kLastCol);
        out.push_back(area);
    }
    return out;
}

// Tells whether the graph still describes the cells. Code outside this class can edit cells
// directly through a Sheet, and the generation comparison is what notices that.
bool Workbook::graphInSync() const
{
    if (!m_graphValid || m_graphGen.size() != m_sheets.size())
        return false;
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i]->generation() != m_graphGen[i])
            return false;
    return true;
}

// Declares that the graph matches the cells as they are now. It does not set m_graphValid, so a
// graph that was dropped stays dropped. Calling it after a formula changed without a graph update
// would hide that change.
void Workbook::markGraphSynced()
{
    m_graphGen.resize(m_sheets.size());
    for (size_t i = 0; i < m_sheets.size(); ++i)
        m_graphGen[i] = m_sheets[i]->generation();
}

// Brings one node into line with its cell. A cell without a formula reads nothing, so its node is
// removed; its readers can still be looked up by key. The const lookup keeps the generation as it
// is.
void Workbook::updateGraphNode(int sheet, int r, int c)
{
    const Cell *cl = std::as_const(*m_sheets[sheet]).cell(r, c);
    const auto k = Dependencies::key(sheet, r, c);
    if (cl && cl->formula)
        m_deps->set(k, readsOf(sheet, cl->formula->expr), fm::isVolatile(cl->formula->expr),
                    evaluable(sheet, r, c, cl->formula->expr));
    else
        m_deps->remove(k);
}

void Workbook::rebuildGraph()
{
    m_deps->clear();
    // Counted in a pass of its own so that the graph can reserve its storage once.
    std::size_t formulas = 0;
    for (int s = 0; s < sheetCount(); ++s)
        for (const auto &[k, cl] : std::as_const(*m_sheets[s]).cells())
            formulas += cl.formula != nullptr;
    m_deps->reserve(formulas);
    for (int s = 0; s < sheetCount(); ++s)
        for (const auto &[k, cl] : std::as_const(*m_sheets[s]).cells())
            if (cl.formula) {
                const int r = Sheet::keyRow(k), c = Sheet::keyCol(k);
                m_deps->set(Dependencies::key(s, r, c), readsOf(s, cl.formula->expr),
                            fm::isVolatile(cl.formula->expr), evaluable(s, r, c, cl.formula->expr));
            }
    m_graphValid = true;
    markGraphSynced();
}

bool Workbook::evaluable(int sheet, int r, int c, const Expr &e) const
{
    if (!fm::canEvaluate(e))
        return false; // keeps the result the file gave
    const Sheet &sh = *m_sheets[sheet];
    // arrayAt() searches the records one by one, so it is skipped on sheets that have none.
    return sh.arrayFormulas.isEmpty() || !sh.arrayAt(r, c); // so do array formulas
}

// Writes the result straight into the cell, and leaves the old value if the formula is not
// evaluable. The mutable lookup raises the generation, which is why afterContentChange() and
// recalc() call markGraphSynced() after computing.
void Workbook::evaluateNode(int node)
{
    const auto k = m_deps->cellOf(node);
    const int s = Dependencies::keySheet(k), r = Dependencies::keyRow(k), c = Dependencies::keyCol(k);
    if (!m_deps->evaluable(node))
        return;
    Cell *cl = m_sheets[s]->cell(r, c);
    if (!cl || !cl->formula)
        return;
    const Expr &e = cl->formula->expr;
    BookContext ctx(*this);
    ctx.sheet = s;
    ctx.row = r;
    ctx.col = c;
    cl->value = fm::evaluate(e, ctx);
}

// Recomputes what a change reaches, in three steps: collect the affected formulas and the edges
// between them, group them into strongly connected components, then evaluate the components with
// the cells they read first. If order is given, it receives the evaluated nodes in sequence, which
// recalc() keeps for reuse.
void Workbook::computeFrom(const std::vector<int> &seeds, const std::vector<std::uint64_t> &changed,
                           std::optional<std::uint64_t> entered, std::vector<int> *order)
{
    // The formulas reached: the seeds, the readers of the changed cells, the volatile
    // formulas, and everything that reads any of them, with the edges between them.
    const size_t cap = size_t(m_deps->nodeCount());
    // m_stamp holds the number of the run that last saw a node, which saves clearing the array for
    // each edit. m_local is meaningful when the stamp matches the current run, and gives the
    // node's position in dirty.
    if (m_stamp.size() < cap) {
        m_stamp.resize(cap, 0);
        m_local.resize(cap, -1);
    }
    // When the counter wraps to 0, stamps from old runs could match again, so they are wiped and
    // counting restarts at 1.
    if (++m_stampNow == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0);
        m_stampNow = 1;
    }
    std::vector<int> dirty;
    // Adds a node to dirty the first time it is met, and returns its local index either way. That
    // check also ends the walk below when formulas form a cycle.
    auto visit = [&](int id) {
        if (m_stamp[size_t(id)] != m_stampNow) {
            m_stamp[size_t(id)] = m_stampNow;
            m_local[size_t(id)] = int(dirty.size());
            dirty.push_back(id);
        }
        return m_local[size_t(id)];
    };
    std::vector<int> found;
    for (int id : seeds)
        visit(id);
    for (const auto k : changed) {
        found.clear();
        m_deps->readersOf(k, found);
        for (int id : found)
            visit(id);
    }
    // Volatile formulas take part in each run, whatever was changed.
    for (int id : m_deps->volatileNodes())
        visit(id);
    std::vector<int> edges;      // readers of dirty[i]: edges[offset[i] .. offset[i + 1])
    std::vector<size_t> offset{0};
    // dirty grows during this loop, because visit() appends readers not met before and they get
    // their own turn later. Hence the loop goes by index; iterators could be invalidated.
    for (size_t i = 0; i < dirty.size(); ++i) {
        found.clear();
        m_deps->readersOf(m_deps->cellOf(dirty[i]), found);
        for (int id : found)
            edges.push_back(visit(id));
        // If node 0 is read by 1 and 2, and node 1 by 2, edges becomes 1, 2, 2 and offset 0, 2, 3,
        // 3.
        offset.push_back(edges.size());
    }
    const int n = int(dirty.size());
    if (n == 0)
        return;

    // Strongly connected components (Tarjan's, without recursion), which come out readers
    // first; a component of several formulas, or one reading itself, is a circular reference.
    std::vector<int> index(size_t(n), -1), low(size_t(n), 0), sccOf(size_t(n), -1);
    std::vector<char> onStack(size_t(n), 0);
    std::vector<int> stack, sccs, sccStart;
    struct Frame {
        int v;
        size_t next;
    };
    // These frames take the place of call frames, so a very long chain of formulas cannot exhaust
    // the call stack. next is the position in edges where the node's scan resumes.
    std::vector<Frame> frames;
    int counter = 0;
    for (int root = 0; root < n; ++root) {
        if (index[size_t(root)] >= 0)
            continue;
        frames.push_back({root, offset[size_t(root)]});
        index[size_t(root)] = low[size_t(root)] = counter++;
        stack.push_back(root);
        onStack[size_t(root)] = 1;
        while (!frames.empty()) {
            // The push_back on frames below can invalidate f, so v is copied and next is advanced
            // before it happens.
            Frame &f = frames.back();
            const int v = f.v;
            if (f.next < offset[size_t(v) + 1]) {
                const int w = edges[f.next++];
                if (index[size_t(w)] < 0) {
                    index[size_t(w)] = low[size_t(w)] = counter++;
                    stack.push_back(w);
                    onStack[size_t(w)] = 1;
                    frames.push_back({w, offset[size_t(w)]});
                } else if (onStack[size_t(w)]) {
                    // A node still on the stack can also reach v, which puts both in the same
                    // component. A node already assigned to a finished component is passed over.
                    low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
                }
                continue;
            }
            frames.pop_back();
            // Hands the finished node's low value to its parent, which recursion would do on
            // return.
            if (!frames.empty())
                low[size_t(frames.back().v)] = std::min(low[size_t(frames.back().v)], low[size_t(v)]);
            // v is the first node visited in its component, and the nodes above it on the stack
            // are the rest of it.
            if (low[size_t(v)] == index[size_t(v)]) {
                sccStart.push_back(int(sccs.size()));
                const int id = int(sccStart.size()) - 1;
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[size_t(w)] = 0;
                    sccOf[size_t(w)] = id;
                    sccs.push_back(w);
                } while (w != v);
            }
        }
    }
    sccStart.push_back(int(sccs.size()));
    // Runs backwards so that a cell is computed before its readers. If B1 reads A1 and C1 reads
    // B1, the components come out as C1, B1, A1 and are evaluated as A1, B1, C1.
    for (int c = int(sccStart.size()) - 2; c >= 0; --c) {
        const int b = sccStart[size_t(c)], e = sccStart[size_t(c) + 1];
        // Members of a cycle are neither evaluated nor added to order, so a later run that reuses
        // the order passes them over too. Formulas that merely read the cycle form components of
        // their own and are computed from the kept values.
        bool circular = e - b > 1;
        if (!circular) {
            const int v = sccs[size_t(b)];
            // A formula on its own is circular if it has an edge to itself.
            for (size_t j = offset[size_t(v)]; j < offset[size_t(v) + 1] && !circular; ++j)
                circular = edges[j] == v;
        }
        if (!circular) {
            evaluateNode(dirty[size_t(sccs[size_t(b)])]);
            if (order)
                order->push_back(dirty[size_t(sccs[size_t(b)])]);
            continue;
        }
        // The cells of the cycle keep their values.
        for (int j = b; j < e; ++j) {
            const auto k = m_deps->cellOf(dirty[size_t(sccs[size_t(j)])]);
            // Recorded when the cell just entered belongs to the cycle; other cycles met on the
            // way are not reported.
            if (entered && *entered == k)
                m_circular = CircularReference{Dependencies::keySheet(k), Dependencies::keyRow(k),
                                               Dependencies::keyCol(k)};
        }
    }
}

// Evaluates the workbook's formulas, rebuilding the graph first if cells were changed without it.
// Finding the order is the costly part, so it is cached along with the graph version it was
// derived from.
void Workbook::recalc()
{
    if (!graphInSync())
        rebuildGraph();
    if (m_fullOrderVersion == m_deps->version()) {
        // The graph has the same version as when the order was stored, so the order still puts
        // cells before their readers and the component search can be skipped.
        for (int id : m_fullOrder)
            evaluateNode(id);
    } else {
        // Ids up to nodeCount() may include nodes that are no longer alive, so just the live ones
        // become seeds.
        std::vector<int> all;
        all.reserve(size_t(m_deps->nodeCount()));
        for (int i = 0; i < m_deps->nodeCount(); ++i)
            if (m_deps->alive(i))
                all.push_back(i);
        m_fullOrder.clear();
        computeFrom(all, {}, std::nullopt, &m_fullOrder);
        m_fullOrderVersion = m_deps->version();
    }
    markGraphSynced();
}

// Hands over the recorded cycle and clears it, so it is announced once. A second call gives
// nothing until another cycle is recorded.
std::optional<Workbook::CircularReference> Workbook::takeCircularReference()
{
    std::optional<CircularReference> out;
    out.swap(m_circular);
    return out;
}

QString Workbook::circularReferenceText(const CircularReference &ref)
{
    return QStringLiteral("Circular reference in %1.").arg(cellAddress(ref.row, ref.col));
}

} // namespace quorix::wb
