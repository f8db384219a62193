/*
 * Builds a modal dialog with two editable number lists and, on OK, turns their text into the row
 * and column counts of a table insertion. Parsing and the size check are left to helper functions,
 * so okClicked only decides between inserting and beeping. ShowTableDialog runs the dialog on the
 * stack, which limits its life to that one call.
 */
#include "letters/frmTable.h"

#include "controls/richtext/TextControl.h"
#include "letters/modLetterDialogs.h"
#include "platform/MsgBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

frmTable::frmTable(richtext::TextControl *target, QWidget *parent) : QDialog(parent), m_target(target)
{
    setObjectName(QStringLiteral("frmTable"));
    setWindowTitle(QStringLiteral("Table Attributes"));
    setModal(true);
    cboRows = new QComboBox(this);
    cboRows->setObjectName(QStringLiteral("cboRows"));
    cboRows->setAccessibleName(QStringLiteral("Rows"));
    cboColumns = new QComboBox(this);
    cboColumns->setObjectName(QStringLiteral("cboColumns"));
    cboColumns->setAccessibleName(QStringLiteral("Columns"));
    for (QComboBox *c : {cboRows, cboColumns}) {
        // A count missing from the list can be typed, and NoInsert keeps typed numbers from being
        // added to the list.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
    }
    for (int i = 1; i <= 100; ++i)
        cboRows->addItem(QString::number(i));
    for (int i = 1; i <= 12; ++i)
        cboColumns->addItem(QString::number(i));
    // Index 1 is the second entry, so the dialog opens at 2 rows by 2 columns.
    cboRows->setCurrentIndex(1);
    cboColumns->setCurrentIndex(1);
    auto *form = new QFormLayout;
    auto *rowsLabel = new QLabel(QStringLiteral("Rows:"), this);
    rowsLabel->setBuddy(cboRows);
    auto *colsLabel = new QLabel(QStringLiteral("Columns:"), this);
    colsLabel->setBuddy(cboColumns);
    form->addRow(rowsLabel, cboRows);
    form->addRow(colsLabel, cboColumns);
    btnOK = new QPushButton(QStringLiteral("Ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addStretch();
    top->addLayout(buttons);
    // Wide enough for its caption; the user may make it larger.
    resize(std::max(sizeHint().width(), 300), sizeHint().height());
    connect(btnOK, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void frmTable::okClicked()
{
    if (m_target) {
        // The text is read, not the index, so a typed 150 also gets to the size check although the
        // list ends at 100.
        const double rows = TableRowsFromText(cboRows->currentText());
        const int columns = TableColumnsFromText(cboColumns->currentText());
        // Counts the control cannot take get a beep and insert nothing.
        if (TableSizeAccepted(rows, columns))
            m_target->TableInsert(rows, columns, -1);
        else
            Beep();
    }
    // Reached after a refused size as well: the dialog closes either way.
    accept();
}

// Blocks until the dialog is closed. The dialog holds tx as a plain pointer, so the control has to
// outlive exec().
void ShowTableDialog(richtext::TextControl *tx)
{
    if (!tx)
        return;
    frmTable dlg(tx, tx->window());
    dlg.exec();
}
