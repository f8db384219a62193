#pragma once

// The image dialog: the distances between the selected picture and the text around it, in the
// letter dialogs' unit, each between 0 and 3.

#include <QDialog>
#include <QList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace richtext {
class TextControl;
}

// What the image dialog acts on: the selected picture of a control.
class ImageTarget
{
public:
    virtual ~ImageTarget() = default;
    // 0 when text does not flow around the picture (then it has no distances).
    virtual int ObjectTextflow() const = 0;
    // Distances in twips: 1 left, 2 top, 3 right, 4 bottom.
    virtual int ObjectDistance(int side) const = 0;
    virtual void setObjectDistance(int side, int twips) = 0;
};

// The selected picture of a letter's control.
class ControlImageTarget : public ImageTarget
{
public:
    explicit ControlImageTarget(richtext::TextControl *tx) : m_tx(tx) {}
    int ObjectTextflow() const override;
    int ObjectDistance(int side) const override;
    void setObjectDistance(int side, int twips) override;

private:
    richtext::TextControl *m_tx;
};

// The last accepted text of each border box (they outlive the dialog) and whether the focus is
// returning to a rejected entry.
inline QString LastLeftBorder, LastTopBorder, LastRightBorder, LastBottomBorder;
inline bool BorderReEdit = false;
void ResetBorderCheck();

class frmImage : public QDialog
{
    Q_OBJECT
public:
    frmImage(ImageTarget *target, QWidget *parent = nullptr);

    QGroupBox *fraBorders = nullptr;
    QLineEdit *txtLeftBorder = nullptr;
    QLineEdit *txtTopBorder = nullptr;
    QLineEdit *txtRightBorder = nullptr;
    QLineEdit *txtBottomBorder = nullptr;
    QList<QLabel *> lblBorder;        // the captions, 0 left .. 3 bottom
    QList<QLabel *> lblMeasurement;   // the unit labels, 0 left .. 3 bottom
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // Checks one box (its name, e.g. "Left Border", and range in the dialog's unit). A rejected
    // text gets a beep and the reset question; Yes restores the box's last accepted text. Either
    // way the focus goes back to the box. Returns whether the text was accepted.
    bool ValidateBorder(QLineEdit *box, const QString &name, int minimum, int maximum);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int indexOf(const QObject *box) const;
    QString &lastText(int index);
    void okClicked();

    ImageTarget *m_target;
    QList<QLineEdit *> m_boxes;
    bool m_checking = false;
    QLineEdit *m_holder = nullptr;
    int m_filled[4] = {};        // the distances the boxes were filled from, in twips
    QString m_filledText[4];     // and the texts shown for them   // the box that keeps the focus while another window has it
};

// Format > Image of a letter: the dialog for the selected picture of the control.
void ShowImageDialog(richtext::TextControl *tx);
