#pragma once

// PLACEHOLDER until the letter window lands (letters side): a plain letter window with a text
// box and File, Masters and Help menus, enough for the workspace to host, merge and close it.
// The letters side replaces this header with the real window.

#include <QList>
#include <QWidget>

class QMenu;
class QTextEdit;

class frmLetters : public QWidget
{
    Q_OBJECT
public:
    explicit frmLetters(QWidget *parent = nullptr);
    // The window's own menus, in menu-bar order (the workspace shows them while it is current).
    QList<QMenu *> letterMenus() const { return m_menus; }

    QTextEdit *TXTextControl1 = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *MasterLettersMenu = nullptr;
    QMenu *mnuLettersHelp = nullptr;
    bool unloading = false;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    QList<QMenu *> m_menus;
};
