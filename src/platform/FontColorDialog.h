#pragma once

#include <QDialog>
#include <QString>

class CommonDialog;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// What the font dialog edits: face, size in points, styles and colour (a COLORREF, red in the
// lowest byte; a negative number is a system colour, shown as black and kept unless the user
// picks another colour).
struct FontChoice {
    QString family;
    double size = 0;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    int colorRef = 0;
};

// The font dialog with colour: face, style, size, underline, strikethrough and colour, with a
// preview of the result. OK checks the typed face and size first and says what is wrong.
class FontColorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FontColorDialog(QWidget *parent = nullptr);

    void setChoice(const FontChoice &c);
    FontChoice choice() const;

    // Checks the typed face and size; shows what is wrong (message box) and returns false
    // when the dialog cannot be confirmed as it stands.
    bool validate();

    QLineEdit *familyEdit = nullptr;
    QListWidget *familyList = nullptr;
    QListWidget *styleList = nullptr;
    QLineEdit *sizeEdit = nullptr;
    QListWidget *sizeList = nullptr;
    QCheckBox *strikeBox = nullptr;
    QCheckBox *underlineBox = nullptr;
    QComboBox *colorCombo = nullptr;
    QLabel *sample = nullptr;

    void done(int r) override;

private:
    void updateSample();
    void selectColor(int colorRef);
    void chooseCustomColor();
    int m_colorRef = 0;
    bool m_colorTouched = false;
    int m_lastColorIndex = 0;
};

// Shows the font dialog for a common dialog's font properties (FontName, FontSize, FontBold,
// FontItalic, FontUnderline, FontStrikethru, Color); true when the user confirmed.
bool ShowFontColorDialog(CommonDialog &cd);
// Makes ShowFontColorDialog the dialog of CommonDialog::ShowFont (done once; later calls do
// nothing).
void RegisterFontColorDialog();
