#pragma once

// The control's own dialogs: search and replace, character, paragraph and table attributes.

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QCheckBox;
class QLabel;
class QPushButton;

namespace richtext {

class TextControl;

// Search (mode 1) or replace (mode 2), modeless, acting on one control.
class FindReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    FindReplaceDialog(TextControl *control, int mode);
    void setMode(int mode);
    QLineEdit *findEdit() const { return m_find; }
    QLineEdit *replaceEdit() const { return m_replace; }
    QLabel *statusLabel() const { return m_status; }
    void findNext();
    void replaceOne();
    void replaceEvery();

private:
    QPointer<TextControl> m_control;
    QLineEdit *m_find, *m_replace;
    QLabel *m_replaceLabel, *m_status;
    QCheckBox *m_case, *m_word;
    QPushButton *m_replaceBtn, *m_replaceAllBtn;
};

// Font, size, styles and colour of the selection.
bool runCharacterDialog(TextControl *control);
// Alignment, indents, spacing of the selected paragraphs.
bool runParagraphDialog(TextControl *control);
// Border, cell padding and cell background of the caret's table.
bool runTableDialog(TextControl *control);

} // namespace richtext
