#pragma once

// The spreadsheet control as assistive technology sees it: a table whose cells are made on
// demand (only the ones asked for exist, and they go when the sheet changes).

#include <QAccessibleWidget>
#include <QHash>

namespace sheet {

class SS;

class SheetAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit SheetAccessible(SS *sheet);
    ~SheetAccessible() override;

    static QAccessibleInterface *factory(const QString &className, QObject *object);
    // The control tells of changes: cached cells go, the active cell gets the focus event.
    static void sheetChanged(SS *sheet);
    static void activeCellChanged(SS *sheet);

    // QAccessibleInterface
    void *interface_cast(QAccessible::InterfaceType t) override;
    QAccessible::Role role() const override { return QAccessible::Table; }
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override;

    SS *sheet() const;
    void clearCells();

private:
    mutable QHash<quint32, QAccessible::Id> m_cells;
};

} // namespace sheet
