#pragma once

// The correction dialog of a spell check: the misspelt word in its sentence, a box with the
// replacement, the dictionary's suggestions, and Ignore, Ignore All, Change, Change All, Cancel.

#include "SpellChecker.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace spell {

class SpellDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SpellDialog(QWidget *parent = nullptr);

    // Shows the word modally and returns what the user chose. Closing the window is Cancel.
    Decision ask(const PromptInfo &info);

    // For tests and assistive technology.
    QLineEdit *changeTo() const { return m_changeTo; }
    QListWidget *suggestions() const { return m_list; }
    QLabel *context() const { return m_context; }

private:
    void finish(Decision::Action action);

    QLabel *m_context;
    QLineEdit *m_changeTo;
    QListWidget *m_list;
    QPushButton *m_change;
    QPushButton *m_changeAll;
    Decision m_decision;
};

} // namespace spell
