#pragma once

// "Allow Options" and "Show Options" of the forms View menu: modeless dialogs that show the
// active form window's sheet each time they are shown and whenever another form window
// becomes active (reload()), and write to that sheet on OK. While no form window or a master
// form is active, OK is off. OK and Cancel hide the dialog; its title bar's close destroys it.

#include "forms/dialogs/DialogTargets.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace quorix::forms {

class frmAllowOpt : public QDialog
{
    Q_OBJECT
public:
    explicit frmAllowOpt(OptionsTargetProvider target, QWidget *parent = nullptr);
    static frmAllowOpt *ShowAllow(QWidget *owner, OptionsTargetProvider target);
    static frmAllowOpt *Instance();

    // Loads the boxes from the active sheet (each ticked or cleared).
    void reload();
    AllowOptions values() const;

    QCheckBox *Selections = nullptr, *FillRange = nullptr, *MoveRange = nullptr, *Resize = nullptr,
              *Formulas = nullptr, *InCellEditing = nullptr;
    QPushButton *Command1 = nullptr; // OK
    QPushButton *Command2 = nullptr; // Cancel

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void ok();
    std::array<QCheckBox *, 6> boxes() const;
    OptionsTargetProvider m_target;
};

class frmShowOpt : public QDialog
{
    Q_OBJECT
public:
    explicit frmShowOpt(OptionsTargetProvider target, QWidget *parent = nullptr);
    static frmShowOpt *ShowShow(QWidget *owner, OptionsTargetProvider target);
    static frmShowOpt *Instance();

    void reload();
    ShowOptions values() const;

    QCheckBox *Gridlines = nullptr, *ColHeadings = nullptr, *RowHeadings = nullptr,
              *EditBar = nullptr, *Formulas = nullptr, *CellTypes = nullptr;
    QComboBox *Selections = nullptr, *HScrollBar = nullptr, *VScrollBar = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void ok();
    std::array<QCheckBox *, 6> boxes() const;
    std::array<QComboBox *, 3> lists() const;
    OptionsTargetProvider m_target;
};

// Both dialogs, when they are open, show the sheet of the form window that became active.
void ReloadOptionDialogs();

} // namespace quorix::forms
