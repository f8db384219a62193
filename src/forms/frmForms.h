#pragma once

// The form window: one workbook in its own child window of the workspace, its spreadsheet
// control SS filling the window. Its events pass to the procedures of modForms.

#include <QPointer>
#include <QWidget>

namespace sheet {
class SS;
}

class frmForms : public QWidget
{
    Q_OBJECT
public:
    explicit frmForms(QWidget *parent = nullptr);
    ~frmForms() override;

    sheet::SS *SS = nullptr;

    // The window's slot in Docs (its Tag), 0 before its load took one.
    int slot() const;
    // Closes without the close question (the workspace has asked already).
    void unloadWithoutAsking();

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    bool m_approved = false;
    bool m_unloaded = false;
    friend void frmForms_Form_Unload(frmForms *f);
};
