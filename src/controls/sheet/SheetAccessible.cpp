/*
 * Presents the spreadsheet control to assistive technology as a table whose cells are made on
 * demand. Lookups by index, screen position, focus or selection end in cellAt, which registers a
 * small cell object with Qt and remembers its id in m_cells. The cells hold no content: each query
 * reads the control afresh. A change of the sheet or of the table model discards them, so cell
 * pointers must not be kept across it. Rows and columns count from 0 here, and 1 is added or taken
 * off where the control's numbered members are called.
 */
#include "SheetAccessible.h"

#include "SS.h"

#include <QPointer>

#include <algorithm>

namespace sheet {

using namespace quorix::wb;

namespace {

// One cell, known by its position alone: after rows are inserted or sorted, the same object
// describes whatever now stands there. The guarded pointer turns null when the control is
// destroyed; isValid then fails and the queries give empty results.
class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    CellAccessible(SS *sheet, int row, int col) : m_sheet(sheet), m_row(row), m_col(col) {}

    bool isValid() const override { return m_sheet; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_sheet ? m_sheet->window()->windowHandle() : nullptr; }
    // The cast to the table cell base must be explicit. With two base classes that base has its
    // own address within the object, and a void pointer to the object itself would be misread by
    // the caller.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }
    QAccessibleInterface *parent() const override { return m_sheet ? QAccessible::queryAccessibleInterface(m_sheet) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    // Name and value are both the cell's text, so an empty cell has an empty name; the description
    // still tells where it is, such as "D8" for row 7, column 3.
    QString text(QAccessible::Text t) const override
    {
        if (!m_sheet)
            return QString();
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Value:
            return m_sheet->TextRC(m_row + 1, m_col + 1);
        case QAccessible::Description:
            return cellAddress(m_row, m_col);
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Qt expects screen coordinates, while the control gives the cell in viewport pixels.
    QRect rect() const override
    {
        if (!m_sheet)
            return QRect();
        const QRect r = m_sheet->cellRectPixels(m_row, m_col);
        return QRect(m_sheet->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_sheet)
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        s.focused = m_sheet->activeCell() == CellRef{m_row, m_col} && m_sheet->hasFocus();
        bool locked = false, hidden = false;
        m_sheet->GetProtectionRC(m_row + 1, m_col + 1, locked, hidden);
        // A locked cell counts as read-only just while protection is on, since the lock has no
        // effect on the user's input otherwise.
        s.readOnly = m_sheet->EnableProtection() && locked;
        const QRect vr = m_sheet->viewport()->rect();
        // A cell scrolled out of view remains a valid object and is merely marked as invisible and
        // offscreen.
        s.invisible = !m_sheet->cellRectPixels(m_row, m_col).intersects(vr);
        s.offscreen = s.invisible;
        return s;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        if (!m_sheet)
            return false;
        for (const Range &r : m_sheet->selectionRanges())
            if (r.contains(m_row, m_col))
                return true;
        return false;
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_col; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<SS> m_sheet;
    int m_row, m_col;
};

// Packs a position into one hash key, for example row 2, column 3 into 2 * 256 + 3 = 515. Keys are
// unique only while columns stay below 256; a larger column would run into the row bits.
quint32 cellKey(int row, int col)
{
    return quint32(row) << 8 | quint32(col);
}

} // namespace

SheetAccessible::SheetAccessible(SS *sheet) : QAccessibleWidget(sheet, QAccessible::Table) {}

// m_cells holds ids, not objects, so destroying it would leave the cells registered with Qt.
SheetAccessible::~SheetAccessible()
{
    clearCells();
}

// Returning null for other classes lets Qt go on to its other factories.
QAccessibleInterface *SheetAccessible::factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("sheet::SS") && object && object->isWidgetType())
        if (auto *ss = qobject_cast<SS *>(object))
            return new SheetAccessible(ss);
    return nullptr;
}

// The cast holds because the constructor accepts nothing but an SS.
SS *SheetAccessible::sheet() const
{
    return static_cast<SS *>(widget());
}

// Deleting by id also frees the cell object, which Qt has owned since its registration.
void SheetAccessible::clearCells()
{
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}

// Without an active accessibility client this returns early and creates no interface. The cells go
// before the event is sent, so a client that asks again in response gets new ones.
void SheetAccessible::sheetChanged(SS *ss)
{
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ss))
        if (auto *t = dynamic_cast<SheetAccessible *>(iface)) {
            t->clearCells();
            QAccessibleTableModelChangeEvent ev(ss, QAccessibleTableModelChangeEvent::DataChanged);
            QAccessible::updateAccessibility(&ev);
        }
}

// Focus is announced for the cell rather than the table, and only while the control has the
// keyboard focus; otherwise a selection made by the program would draw a screen reader away from
// another widget.
void SheetAccessible::activeCellChanged(SS *ss)
{
    if (!QAccessible::isActive() || !ss->hasFocus())
        return;
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(ss))
        if (auto *t = dynamic_cast<SheetAccessible *>(iface)) {
            const CellRef a = ss->activeCell();
            if (QAccessibleInterface *cell = t->cellAt(a.row, a.col)) {
                QAccessibleEvent ev(cell, QAccessible::Focus);
                QAccessible::updateAccessibility(&ev);
            }
        }
}

void *SheetAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString SheetAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        const QString n = QAccessibleWidget::text(t);
        return n.isEmpty() ? QStringLiteral("Sheet") : n;
    }
    return QAccessibleWidget::text(t);
}

// With TopRow 1, LastRow 10 and the active cell in row 5, the count is 61; a MaxRow of 40 cuts it
// to 40. The result therefore changes with scrolling and with the active cell.
int SheetAccessible::rowCount() const
{
    SS *ss = sheet();
    // The used rows, at least those in view, within MaxRow.
    const int lastVisible = ss->TopRow() + 60;
    return std::min(ss->MaxRow(), std::max({ss->LastRow(), ss->Row(), std::min(lastVisible, ss->MaxRow())}));
}

int SheetAccessible::columnCount() const
{
    SS *ss = sheet();
    return std::min(ss->MaxCol(), std::max({ss->LastCol(), ss->Col(), std::min(ss->LeftCol() + 15, ss->MaxCol())}));
}

int SheetAccessible::childCount() const
{
    return rowCount() * columnCount();
}

// Bounded by the sheet's limits, not by rowCount and columnCount, so an active cell beyond the
// reported table can still be found. If Qt no longer knows a remembered id, a new cell is made and
// replaces the entry.
QAccessibleInterface *SheetAccessible::cellAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxCols)
        return nullptr;
    const quint32 k = cellKey(row, column);
    if (const auto it = m_cells.constFind(k); it != m_cells.constEnd())
        if (QAccessibleInterface *i = QAccessible::accessibleInterface(it.value()))
            return i;
    auto *cell = new CellAccessible(sheet(), row, column);
    m_cells.insert(k, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

// Children are numbered row by row: with 16 columns, index 35 is row 2, column 3. An index holds
// only as long as columnCount stays the same.
QAccessibleInterface *SheetAccessible::child(int index) const
{
    const int cols = columnCount();
    if (index < 0 || cols <= 0 || index >= childCount())
        return nullptr;
    return cellAt(index / cols, index % cols);
}

// The inverse of child: 2 * 16 + 3 gives 35 again. The role is tested first because the table
// itself or a foreign interface may be passed.
int SheetAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->role() != QAccessible::Cell)
        return -1;
    auto *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    if (!cell)
        return -1;
    return cell->rowIndex() * columnCount() + cell->columnIndex();
}

QAccessibleInterface *SheetAccessible::childAt(int x, int y) const
{
    SS *ss = sheet();
    const QPoint p = ss->viewport()->mapFromGlobal(QPoint(x, y));
    if (!ss->viewport()->rect().contains(p))
        return nullptr;
    const double perTwip = ss->logicalDpiX() / 1440.0;
    int row = 0, col = 0;
    // Row and column start at 0, and TwipsToRC gives 0 for headings and -1 outside the cells, so
    // one test below covers each case without a cell.
    ss->TwipsToRC(int(p.x() / perTwip), int(p.y() / perTwip), row, col);
    if (row < 1 || col < 1)
        return nullptr;
    return cellAt(row - 1, col - 1);
}

QAccessibleInterface *SheetAccessible::focusChild() const
{
    const CellRef a = sheet()->activeCell();
    return cellAt(a.row, a.col);
}

// Summed in 64 bits and capped, as several large ranges could exceed an int.
int SheetAccessible::selectedCellCount() const
{
    qint64 n = 0;
    for (const Range &r : sheet()->selectionRanges())
        n += qint64(r.rowCount()) * r.colCount();
    return int(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

QList<QAccessibleInterface *> SheetAccessible::selectedCells() const
{
    // Large selections are given by their first cells only.
    QList<QAccessibleInterface *> out;
    // Each cell listed is also created and registered, so the limit of 1024 bounds memory too. The
    // list can thus be shorter than selectedCellCount.
    for (const Range &r : sheet()->selectionRanges())
        for (int row = r.r1; row <= r.r2 && out.size() < 1024; ++row)
            for (int col = r.c1; col <= r.c2 && out.size() < 1024; ++col)
                out << cellAt(row, col);
    return out;
}

QString SheetAccessible::columnDescription(int column) const
{
    return columnName(column);
}

QString SheetAccessible::rowDescription(int row) const
{
    return QString::number(row + 1);
}

int SheetAccessible::selectedColumnCount() const
{
    return int(selectedColumns().size());
}

int SheetAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

// Counts only ranges that span whole columns; a block of cells within a column does not select it.
QList<int> SheetAccessible::selectedColumns() const
{
    QList<int> out;
    for (const Range &r : sheet()->selectionRanges())
        if (r.isWholeColumns())
            for (int c = r.c1; c <= r.c2; ++c)
                out << c;
    return out;
}

QList<int> SheetAccessible::selectedRows() const
{
    QList<int> out;
    for (const Range &r : sheet()->selectionRanges())
        if (r.isWholeRows())
            for (int row = r.r1; row <= r.r2 && out.size() < 16384; ++row)
                out << row;
    return out;
}

bool SheetAccessible::isColumnSelected(int column) const
{
    return selectedColumns().contains(column);
}

// Tests the ranges directly instead of building the list of selectedRows, which may hold thousands
// of entries.
bool SheetAccessible::isRowSelected(int row) const
{
    for (const Range &r : sheet()->selectionRanges())
        if (r.isWholeRows() && row >= r.r1 && row <= r.r2)
            return true;
    return false;
}

// Row 2 becomes the address "3:3". The control's selection is replaced, not extended.
bool SheetAccessible::selectRow(int row)
{
    return sheet()->SetSelection(QStringLiteral("%1:%1").arg(row + 1)) == kOk;
}

bool SheetAccessible::selectColumn(int column)
{
    return sheet()->SetSelection(QStringLiteral("%1:%1").arg(columnName(column))) == kOk;
}

// Qt calls this while it delivers a table model event. After sheetChanged the cells are already
// gone, and clearing again does nothing.
void SheetAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    clearCells();
}

} // namespace sheet
