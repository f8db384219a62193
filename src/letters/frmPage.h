#pragma once

// The page-setup dialog of a letter: paper size and margins in the letter dialogs' unit. It
// reads and fills the program-wide PageSetup; OK can be pressed only for a valid page.

#include <QDialog>
#include <QList>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace richtext {
class TextControl;
}
class frmLetters;

class frmPage : public QDialog
{
    Q_OBJECT
public:
    explicit frmPage(QWidget *parent = nullptr);

    QGroupBox *fraPaper = nullptr;
    QGroupBox *fraMargins = nullptr;
    QComboBox *cboPaperSize = nullptr;
    QLineEdit *txtPaperWidth = nullptr;
    QLineEdit *txtPaperHeight = nullptr;
    QLineEdit *txtLeftMargin = nullptr;
    QLineEdit *txtTopMargin = nullptr;
    QLineEdit *txtRightMargin = nullptr;
    QLineEdit *txtBottomMargin = nullptr;
    QList<QLabel *> lblMeasurement;   // 0 left, 1 top, 2 right, 3 bottom, 4 width, 5 height
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // Whether the six boxes describe a valid page.
    bool IsPageValid() const;
    // Selects the paper that fits the width and height boxes (or "User Defined") and, for a
    // named paper, rewrites the boxes to its exact size.
    void SelectPaperSize();
    // The twips a box stands for: the exact value behind its text while the text is the one
    // shown for it, otherwise the text read as a length; empty when it cannot be read.
    std::optional<qint32> boxTwips(const QLineEdit *box) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void setBox(QLineEdit *box, int twips);
    void paperChosen(int index);
    void okClicked();
    void updateOK();

    struct Exact {
        QLineEdit *box;
        int twips;
        QString shown;
    };
    QList<Exact> m_exact;
};

// Runs the page dialog for the page of a letter's control: the control's page goes into
// PageSetup, the dialog is shown modally, and PageSetup goes back into the control. Returns
// whether the control's page changed (Cancel and an unchanged OK change nothing).
bool LetterPageSetup(richtext::TextControl *tx);

// Format > Document of a letter window: the page dialog; a changed page marks the letter changed.
void LtrFormatDocument(frmLetters *w);
