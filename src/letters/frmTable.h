#pragma once

// The table dialog: inserts a table of the chosen size at the caret of a letter's control.

#include <QDialog>

class QComboBox;
class QPushButton;
namespace richtext {
class TextControl;
}

class frmTable : public QDialog
{
    Q_OBJECT
public:
    frmTable(richtext::TextControl *target, QWidget *parent = nullptr);

    QComboBox *cboRows = nullptr;
    QComboBox *cboColumns = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void okClicked();
    richtext::TextControl *m_target;
};

// Insert > Table: the dialog for the control's caret.
void ShowTableDialog(richtext::TextControl *tx);
