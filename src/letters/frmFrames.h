#pragma once

// The paragraph-frames dialog: which frame lines the selected paragraphs have, their style,
// line width and text distance (points). Only what the user clicks is changed.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
namespace richtext {
class TextControl;
}

class frmFrames : public QDialog
{
    Q_OBJECT
public:
    frmFrames(richtext::TextControl *target, QWidget *parent = nullptr);

    QGroupBox *fraParts = nullptr;
    QGroupBox *fraStyles = nullptr;
    QCheckBox *chkLeft = nullptr, *chkRight = nullptr, *chkTop = nullptr, *chkBottom = nullptr,
              *chkTabLines = nullptr, *chkConnectedFrames = nullptr, *chkDoubleLines = nullptr;
    QComboBox *cboLineWidth = nullptr;
    QComboBox *cboTextDistance = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Frame bits of the boxes the user clicked since the dialog opened.
    int ClickedParts = 0;

private:
    void okClicked();
    int checkedBits() const;
    richtext::TextControl *m_target;
    // The width and distance texts as filled: an unedited box leaves the paragraphs' own value
    // (a width of 0.75 pt is shown as such and would otherwise come back as 1 pt).
    QString m_shownWidth, m_shownDistance;
};

// Format > Paragraph Frames: the dialog for the selected paragraphs of the control.
void ShowFramesDialog(richtext::TextControl *tx);
