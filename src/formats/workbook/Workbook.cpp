#include "formats/workbook/Workbook.h"

#include "formats/numfmt/NumberFormat.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace quorix::wb {

namespace fm = quorix::formula;

// ------------------------------------------------------------------------------------------
// Sheet

const Cell *Sheet::cell(int r, int c) const
{
    const auto it = m_cells.find(key(r, c));
    return it == m_cells.end() ? nullptr : &it->second;
}

Cell *Sheet::cell(int r, int c)
{
    const auto it = m_cells.find(key(r, c));
    return it == m_cells.end() ? nullptr : &it->second;
}

Cell &Sheet::ensureCell(int r, int c)
{
    const auto k = key(r, c);
    auto it = m_cells.lower_bound(k);
    if (it != m_cells.end() && it->first == k)
        return it->second;
    Cell cell;
    cell.format = formatIndex(r, c);
    return m_cells.emplace_hint(it, k, std::move(cell))->second;
}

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

int Sheet::colWidth(int c) const
{
    return m_colWidths.value(c, defaultColWidthChars * 256);
}

std::optional<Range> Sheet::usedRange() const
{
    if (m_cells.empty())
        return std::nullopt;
    Range r(kLastRow, kLastCol, 0, 0);
    for (const auto &[k, cl] : m_cells) {
        const int row = keyRow(k), col = keyCol(k);
        r.r1 = std::min(r.r1, row);
        r.r2 = std::max(r.r2, row);
        r.c1 = std::min(r.c1, col);
        r.c2 = std::max(r.c2, col);
    }
    return r;
}

int Sheet::lastRow() const
{
    return m_cells.empty() ? -1 : keyRow(m_cells.rbegin()->first);
}

int Sheet::lastCol() const
{
    int c = -1;
    for (const auto &[k, cl] : m_cells)
        c = std::max(c, keyCol(k));
    return c;
}

int Sheet::lastColInRow(int r) const
{
    auto it = m_cells.upper_bound(key(r, kLastCol));
    if (it == m_cells.begin())
        return -1;
    --it;
    return keyRow(it->first) == r ? keyCol(it->first) : -1;
}

// ------------------------------------------------------------------------------------------
// Helpers

namespace {

// Calls fn(row, col, cell) for each existing cell inside the range, in order, without
// visiting empty positions. fn may change the cell but not add or remove cells.
template <typename Fn>
void forEachCellIn(Sheet::CellMap &cells, const Range &r, Fn fn)
{
    if (r.isWholeRows()) {
        auto it = cells.lower_bound(Sheet::key(r.r1, 0));
        const auto end = cells.upper_bound(Sheet::key(r.r2, kLastCol));
        for (; it != end; ++it)
            fn(Sheet::keyRow(it->first), Sheet::keyCol(it->first), it->second);
        return;
    }
    // Jump from row to row with lower_bound so that a tall range costs the cells it holds.
    auto it = cells.lower_bound(Sheet::key(r.r1, r.c1));
    while (it != cells.end()) {
        const int row = Sheet::keyRow(it->first), col = Sheet::keyCol(it->first);
        if (row > r.r2)
            break;
        if (col < r.c1) {
            it = cells.lower_bound(Sheet::key(row, r.c1));
            continue;
        }
        if (col > r.c2) {
            if (row == kLastRow)
                break;
            it = cells.lower_bound(Sheet::key(row + 1, r.c1));
            continue;
        }
        fn(row, col, it->second);
        ++it;
    }
}

std::vector<std::uint32_t> keysIn(Sheet::CellMap &cells, const Range &r)
{
    std::vector<std::uint32_t> keys;
    forEachCellIn(cells, r, [&](int row, int col, Cell &) { keys.push_back(Sheet::key(row, col)); });
    return keys;
}

QString numberEntryText(double d)
{
    return QString::number(d, 'g', 15);
}

} // namespace

namespace {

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

Workbook::Workbook()
{
    reset();
}

Workbook::~Workbook() = default;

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
    for (DefinedName &n : m_names) {
        if (n.scopeSheet >= index)
            ++n.scopeSheet;
        if (n.sheet >= index)
            ++n.sheet;
    }
    if (activeSheet >= index && sheetCount() > 1)
        ++activeSheet;
    notify(ChangeKind::Structure, -1, Range());
    return **it;
}

bool Workbook::removeSheet(int index)
{
    if (sheetCount() <= 1 || index < 0 || index >= sheetCount())
        return false;
    const QString gone = m_sheets[index]->name();
    m_sheets.erase(m_sheets.begin() + index);
    // Formulas on the other sheets that pointed there now give #REF!.
    for (auto &sh : m_sheets)
        for (auto &[k, cl] : sh->cells())
            if (cl.formula)
                cl.formula = std::make_shared<Formula>(
                    Formula{fm::adjustForSheetRename(cl.formula->expr, gone, QString())});
    QVector<DefinedName> kept;
    for (DefinedName n : m_names) {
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
    activeSheet = std::clamp(activeSheet > index ? activeSheet - 1 : activeSheet, 0, sheetCount() - 1);
    notify(ChangeKind::Structure, -1, Range());
    return true;
}

QString Workbook::nextSheetName() const
{
    for (int n = sheetCount() + 1;; ++n) {
        const QString name = QStringLiteral("Sheet%1").arg(n);
        if (sheetIndex(name) < 0)
            return name;
    }
}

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

void Workbook::setName(const QString &name, int sheet, const Range &range)
{
    for (DefinedName &n : m_names) {
        if (n.builtin < 0 && n.scopeSheet < 0 && n.name.compare(name, Qt::CaseInsensitive) == 0) {
            n.sheet = sheet;
            n.range = range;
            n.expr = Expr();
            notify(ChangeKind::Names, sheet, range);
            return;
        }
    }
    DefinedName n;
    n.name = name;
    n.sheet = sheet;
    n.range = range;
    m_names.push_back(n);
    notify(ChangeKind::Names, sheet, range);
}

bool Workbook::removeName(const QString &name)
{
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_names[i].builtin < 0 && m_names[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_names.removeAt(i);
            notify(ChangeKind::Names, -1, Range());
            return true;
        }
    }
    return false;
}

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

void Workbook::beginUpdate()
{
    ++m_updateDepth;
}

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
    return m_sheets[sheet]->cell(r, c);
}

Value Workbook::value(int sheet, int r, int c) const
{
    const Cell *cl = cell(sheet, r, c);
    return cl ? cl->value : Value();
}

void Workbook::afterContentChange(int sheet, const Range &range)
{
    if (sheet >= 0 && sheet < sheetCount())
        m_sheets[sheet]->pruneArrayFormulas();
    if (autoRecalc)
        recalc();
    notify(ChangeKind::Content, sheet, range);
}

void Workbook::setValue(int sheet, int r, int c, const Value &v)
{
    if (sheet < 0 || sheet >= sheetCount() || !CellRef{r, c}.valid())
        return;
    Sheet &sh = *m_sheets[sheet];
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
    afterContentChange(sheet, Range(r, c, r, c));
}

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
    Cell &cl = m_sheets[sheet]->ensureCell(r, c);
    cl.formula = std::make_shared<Formula>(Formula{std::move(res.expr)});
    cl.value = Value::number(0);
    afterContentChange(sheet, Range(r, c, r, c));
    return true;
}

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
    notify(ChangeKind::Content, sheet, range);
    return true;
}

void Workbook::setFormulaExpr(int sheet, int r, int c, Expr expr, const Value &cached)
{
    if (sheet < 0 || sheet >= sheetCount() || !CellRef{r, c}.valid())
        return;
    Cell &cl = m_sheets[sheet]->ensureCell(r, c);
    cl.formula = std::make_shared<Formula>(Formula{std::move(expr)});
    cl.value = cached;
    notify(ChangeKind::Content, sheet, Range(r, c, r, c));
}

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
    Sheet &sh = *m_sheets[sheet];
    QHash<int, int> memo;
    auto map = [&](int index) {
        const auto it = memo.constFind(index);
        if (it != memo.constEnd())
            return it.value();
        CellFormat f = m_formats.at(index);
        edit(f);
        const int out = m_formats.intern(f);
        memo.insert(index, out);
        return out;
    };
    const bool wholeRows = range.isWholeRows(), wholeCols = range.isWholeColumns();
    if (wholeRows && wholeCols) {
        for (auto &[k, cl] : sh.cells())
            cl.format = map(cl.format);
        for (auto it = sh.rowFormatsRef().begin(); it != sh.rowFormatsRef().end(); ++it)
            it.value() = map(it.value());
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
    notify(ChangeKind::Format, sheet, range);
}

bool Workbook::setFont(int sheet, const Range &range, const FontChange &ch)
{
    if (ch.heightTwips && (*ch.heightTwips < 20 || *ch.heightTwips > 409 * 20))
        return false;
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
    applyFormat(sheet, range, [&](CellFormat &f) {
        if (pattern >= 0) f.pattern.pattern = pattern;
        if (fg >= 0) f.pattern.fg = ColorIndex(fg);
        if (bg >= 0) f.pattern.bg = ColorIndex(bg);
    });
}

void Workbook::setFillColor(int sheet, const Range &range, ColorIndex color)
{
    applyFormat(sheet, range, [&](CellFormat &f) {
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
    for (int c = std::max(c1, 0); c <= std::min(c2, kLastCol); ++c)
        m_sheets[sheet]->setColWidth(c, std::clamp(width, 0, 255 * 256));
    notify(ChangeKind::Format, sheet, Range(0, c1, kLastRow, c2));
}

void Workbook::setRowHeight(int sheet, int r1, int r2, int twips)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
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
    Sheet &sh = *m_sheets[sheet];
    for (const auto k : keysIn(sh.cells(), range)) {
        Cell &cl = sh.cells()[k];
        if (what == ClearWhat::All) {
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
    if (what != ClearWhat::Contents) {
        if (range.isWholeRows())
            for (int r = range.r1; r <= range.r2; ++r)
                sh.setRowFormat(r, -1);
        if (range.isWholeColumns())
            for (int c = range.c1; c <= range.c2; ++c)
                sh.setColFormat(c, -1);
    }
    if (what == ClearWhat::Formats)
        notify(ChangeKind::Format, sheet, range);
    else
        afterContentChange(sheet, range);
}

namespace {

// Where a range ends up after rows or columns moved; nothing when it was deleted.
std::optional<Range> moveRange(Range r, const fm::StructureChange &ch)
{
    const bool rows = ch.kind == fm::StructureChange::InsertRows || ch.kind == fm::StructureChange::DeleteRows;
    const bool insert = ch.kind == fm::StructureChange::InsertRows || ch.kind == fm::StructureChange::InsertCols;
    int &a = rows ? r.r1 : r.c1;
    int &b = rows ? r.r2 : r.c2;
    const int bandA = rows ? r.c1 : r.r1, bandB = rows ? r.c2 : r.r2;
    if (ch.bandLast >= 0 && (bandA < ch.bandFirst || bandB > ch.bandLast))
        return r;
    const int limit = rows ? kLastRow : kLastCol;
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
    const int na = (a >= ch.first && a <= last) ? ch.first : shift(a);
    const int nb = (b >= ch.first && b <= last) ? ch.first - 1 : shift(b);
    a = na;
    b = nb;
    return r;
}

} // namespace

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
        if (insert) {
            pos += ch.count;
            return pos <= limit;
        }
        if (pos <= last)
            return false;
        pos -= ch.count;
        return true;
    };
    if (insert) {
        for (const auto &[k, cl] : sh.cells()) {
            int nr, nc;
            if (!target(Sheet::keyRow(k), Sheet::keyCol(k), nr, nc) && !cl.isBlank())
                return false;
        }
    }
    Sheet::CellMap moved;
    for (auto &[k, cl] : sh.cells()) {
        int nr, nc;
        if (target(Sheet::keyRow(k), Sheet::keyCol(k), nr, nc))
            moved.emplace(Sheet::key(nr, nc), std::move(cl));
    }
    sh.cells().swap(moved);
    // Row or column properties follow whole rows or columns.
    auto shiftMap = [&](auto &map) {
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
        sh.objects.removeIf([&](const DrawingObject &o) {
            const int a = alongRows ? o.row1 : o.col1, b = alongRows ? o.row2 : o.col2;
            return !insert && a >= ch.first && b <= last;
        });
        for (DrawingObject &o : sh.objects) {
            int &a = alongRows ? o.row1 : o.col1;
            int &b = alongRows ? o.row2 : o.col2;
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
        if (r && r->rowCount() == a.range.rowCount() && r->colCount() == a.range.colCount()) {
            a.range = *r;
            a.expr = fm::adjustForStructureChange(a.expr, ch, sh.name());
        } else {
            a.range = Range(-1, -1, -1, -1); // cut by the edit: its cells stay single formulas
        }
    }
    sh.arrayFormulas.removeIf([](const ArrayFormula &a) { return a.range.r1 < 0; });
    sh.pruneArrayFormulas();
    for (std::optional<Range> *r : {&sh.printArea, &sh.printTitleRows, &sh.printTitleCols})
        if (*r)
            *r = moveRange(**r, ch);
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

void Workbook::sort(int sheet, const Range &range0, bool byRows, int key1, int key2, int key3)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    const Range range = range0.normalized();
    if (!range.valid())
        return;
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
        return byRows ? CellRef{range.r1 + line, range.c1 + offset} : CellRef{range.r1 + offset, range.c1 + line};
    };
    std::vector<int> order(lines);
    for (int i = 0; i < lines; ++i)
        order[i] = i;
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
    afterContentChange(sheet, range);
}

void Workbook::copyCell(int sheet, int fromR, int fromC, int toR, int toC)
{
    Sheet &sh = *m_sheets[sheet];
    const Cell *src = sh.cell(fromR, fromC);
    if (!src) {
        if (sh.cell(toR, toC))
            sh.eraseCell(toR, toC);
        return;
    }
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
    for (int r = range.r1; r <= range.r2; ++r)
        for (int c = range.c1 + 1; c <= range.c2; ++c)
            copyCell(sheet, r, range.c1, r, c);
    afterContentChange(sheet, range);
}

void Workbook::copyDown(int sheet, const Range &range0)
{
    if (sheet < 0 || sheet >= sheetCount())
        return;
    const Range range = range0.normalized();
    for (int r = range.r1 + 1; r <= range.r2; ++r)
        for (int c = range.c1; c <= range.c2; ++c)
            copyCell(sheet, range.r1, c, r, c);
    afterContentChange(sheet, range);
}

// ------------------------------------------------------------------------------------------
// Recalculation


Expr nameToExpr(const Workbook &book, const DefinedName &n)
{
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

void Workbook::recalc()
{
    // Every formula cell is a node; an edge runs from a formula to the formulas it reads.
    struct Node {
        int sheet;
        std::uint32_t key;
    };
    std::vector<Node> nodes;
    QHash<quint64, int> nodeIndex;
    std::vector<std::vector<std::uint32_t>> formulaKeys(m_sheets.size());
    for (int s = 0; s < sheetCount(); ++s)
        for (const auto &[k, cl] : m_sheets[s]->cells())
            if (cl.formula) {
                nodeIndex.insert(quint64(s) << 32 | k, int(nodes.size()));
                nodes.push_back({s, k});
                formulaKeys[s].push_back(k);
            }
    if (nodes.empty())
        return;
    auto depsOf = [&](int i) {
        std::vector<int> out;
        const Node &n = nodes[i];
        const Expr &e = m_sheets[n.sheet]->cells().at(n.key).formula->expr;
        std::vector<fm::AreaRef> refs = fm::references(e);
        QStringList names = fm::namesUsed(e);
        for (int depth = 0; depth < 8 && !names.isEmpty(); ++depth) {
            QStringList more;
            for (const QString &nm : names)
                if (const DefinedName *d = findName(nm, n.sheet)) {
                    const Expr ne = nameToExpr(*this, *d);
                    for (const fm::AreaRef &a : fm::references(ne))
                        refs.push_back(a);
                    more += fm::namesUsed(ne);
                }
            names = more;
        }
        for (const fm::AreaRef &a : refs) {
            const int s = a.sheet.isEmpty() ? n.sheet : sheetIndex(a.sheet);
            if (s < 0)
                continue;
            const auto &fk = formulaKeys[s];
            const int r1 = std::min(a.first.row, a.last.row), r2 = std::max(a.first.row, a.last.row);
            const int c1 = std::min(a.first.col, a.last.col), c2 = std::max(a.first.col, a.last.col);
            auto it = std::lower_bound(fk.begin(), fk.end(), Sheet::key(r1, c1));
            while (it != fk.end()) {
                const int r = Sheet::keyRow(*it), c = Sheet::keyCol(*it);
                if (r > r2)
                    break;
                if (c < c1) {
                    it = std::lower_bound(it, fk.end(), Sheet::key(r, c1));
                    continue;
                }
                if (c > c2) {
                    if (r >= kLastRow)
                        break;
                    it = std::lower_bound(it, fk.end(), Sheet::key(r + 1, c1));
                    continue;
                }
                out.push_back(nodeIndex.value(quint64(s) << 32 | *it));
                ++it;
            }
        }
        return out;
    };
    // Depth-first, without recursion, so that long chains cannot exhaust the stack. A cycle is
    // cut where it closes; its cells are computed once in the order met.
    std::vector<std::uint8_t> state(nodes.size(), 0); // 0 new, 1 on the path, 2 done
    std::vector<int> order;
    order.reserve(nodes.size());
    struct Frame {
        int node;
        std::vector<int> deps;
        size_t next = 0;
    };
    for (int start = 0; start < int(nodes.size()); ++start) {
        if (state[start])
            continue;
        std::vector<Frame> stack;
        stack.push_back({start, depsOf(start)});
        state[start] = 1;
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next < f.deps.size()) {
                const int d = f.deps[f.next++];
                if (state[d] == 0) {
                    state[d] = 1;
                    stack.push_back({d, depsOf(d)});
                }
                continue;
            }
            state[f.node] = 2;
            order.push_back(f.node);
            stack.pop_back();
        }
    }
    BookContext ctx(*this);
    for (int i : order) {
        const Node &n = nodes[i];
        Cell &cl = m_sheets[n.sheet]->cells().at(n.key);
        const Expr &e = cl.formula->expr;
        if (!fm::canEvaluate(e))
            continue; // keep the result the file gave
        if (!m_sheets[n.sheet]->arrayFormulas.isEmpty()
            && m_sheets[n.sheet]->arrayAt(Sheet::keyRow(n.key), Sheet::keyCol(n.key)))
            continue; // array formulas keep the results the file gave
        ctx.sheet = n.sheet;
        ctx.row = Sheet::keyRow(n.key);
        ctx.col = Sheet::keyCol(n.key);
        cl.value = fm::evaluate(e, ctx);
    }
}

} // namespace quorix::wb
