#pragma once

// The forms mode's Find dialog: modeless, created on first use, hidden by Close and kept with
// its choices until it is closed through its title bar.

#include "forms/dialogs/DialogTargets.h"
#include "forms/rules/FindRules.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorix::forms {

class frmFind : public QWidget
{
    Q_OBJECT
public:
    explicit frmFind(FindTargetProvider target, QWidget *parent = nullptr);

    // Shows the one Find dialog (creating it first when there is none) over `owner`.
    static frmFind *ShowFind(QWidget *owner, FindTargetProvider target);
    // The dialog while it exists.
    static frmFind *Instance();

    // One search from the active cell of the active form window's sheet.
    void FindNextCell();
    FindOptions options() const;

    QLabel *Label1 = nullptr;
    QLineEdit *FindText = nullptr;
    QPushButton *FindButton = nullptr;
    QPushButton *CloseButton = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *SearchCombo = nullptr;
    QCheckBox *MatchCase = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *LookCombo = nullptr;
    QCheckBox *EntireCell = nullptr;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    FindTargetProvider m_target;
};

} // namespace quorix::forms
