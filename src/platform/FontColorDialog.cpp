/*
 * Lets the user pick family, style, size, effects and colour in one window, and serves as the font
 * dialog of CommonDialog. ShowFontColorDialog copies the properties into a FontChoice, hands it to
 * setChoice, runs the dialog and copies choice() back only after OK. While the dialog is open, the
 * widgets hold the state, except the colour, which lives in m_colorRef; changes lead to
 * updateSample. Signals are blocked wherever code selects a list row that must not overwrite the
 * edit field beside it. The dialog is registered during static initialisation.
 */
#include "platform/FontColorDialog.h"

#include "platform/CommonDialog.h"
#include "platform/MsgBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The sixteen colours of the original dialog's list, as COLORREFs.
struct NamedColor {
    const char *name;
    int colorRef;
};
// The order matters: selectColor uses a position in this table as the index of the combo entry.
const NamedColor kColors[] = {
    {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000}, {"Purple", 0x800080}, {"Teal", 0x808000}, {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF}, {"Lime", 0x00FF00}, {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000}, {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
};
constexpr int kColorCount = int(sizeof(kColors) / sizeof(kColors[0]));
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

QIcon swatch(int colorRef)
{
    QPixmap pm(24, 12);
    pm.fill(QColor::fromRgb(CommonDialog::FromColorRef(colorRef)));
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // shrunk to keep the frame inside the pixmap.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return QIcon(pm);
}

// The 'g' format drops trailing zeros, so 12.0 becomes "12" and can match an entry of the size
// list, while 10.5 stays "10.5".
QString sizeText(double size)
{
    return QString::number(size, 'g', 6);
}

bool parseSize(const QString &text, double *out)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace

FontColorDialog::FontColorDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FontColorDialog"));
    setWindowTitle(QStringLiteral("Font"));
    setAccessibleName(windowTitle());
    setWindowFlags((windowFlags() | Qt::Dialog) & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    auto *fontLabel = new QLabel(QStringLiteral("&Font:"), this);
    familyEdit = new QLineEdit(this);
    familyEdit->setAccessibleName(QStringLiteral("Font"));
    fontLabel->setBuddy(familyEdit);
    familyList = new QListWidget(this);
    familyList->setAccessibleName(QStringLiteral("Font list"));
    familyList->addItems(QFontDatabase::families(QFontDatabase::Latin));

    auto *styleLabel = new QLabel(QStringLiteral("Font st&yle:"), this);
    styleList = new QListWidget(this);
    styleList->setAccessibleName(QStringLiteral("Font style"));
    styleLabel->setBuddy(styleList);
    styleList->addItems({QStringLiteral("Regular"), QStringLiteral("Italic"), QStringLiteral("Bold"), QStringLiteral("Bold Italic")});

    auto *sizeLabel = new QLabel(QStringLiteral("&Size:"), this);
    sizeEdit = new QLineEdit(this);
    sizeEdit->setAccessibleName(QStringLiteral("Size"));
    sizeLabel->setBuddy(sizeEdit);
    sizeList = new QListWidget(this);
    sizeList->setAccessibleName(QStringLiteral("Size list"));
    for (int s : kSizes)
        sizeList->addItem(QString::number(s));

    auto *effects = new QGroupBox(QStringLiteral("Effects"), this);
    effects->setAccessibleName(QStringLiteral("Effects"));
    strikeBox = new QCheckBox(QStringLiteral("Stri&keout"), effects);
    strikeBox->setAccessibleName(QStringLiteral("Strikeout"));
    underlineBox = new QCheckBox(QStringLiteral("&Underline"), effects);
    underlineBox->setAccessibleName(QStringLiteral("Underline"));
    auto *colorLabel = new QLabel(QStringLiteral("&Color:"), effects);
    colorCombo = new QComboBox(effects);
    colorCombo->setAccessibleName(QStringLiteral("Color"));
    colorLabel->setBuddy(colorCombo);
    // Each entry carries its COLORREF as item data, which the activated handler reads back.
    for (const NamedColor &c : kColors)
        colorCombo->addItem(swatch(c.colorRef), QString::fromLatin1(c.name), c.colorRef);
    // Must stay the last entry: the handler knows it by its position as well as its negative data,
    // since a system colour's entry can be negative too.
    colorCombo->addItem(QStringLiteral("Custom..."), -1);
    auto *effLay = new QVBoxLayout(effects);
    effLay->addWidget(strikeBox);
    effLay->addWidget(underlineBox);
    effLay->addWidget(colorLabel);
    effLay->addWidget(colorCombo);
    effLay->addStretch(1);

    auto *sampleBox = new QGroupBox(QStringLiteral("Sample"), this);
    sampleBox->setAccessibleName(QStringLiteral("Sample"));
    sample = new QLabel(QStringLiteral("AaBbYyZz"), sampleBox);
    sample->setAccessibleName(QStringLiteral("Sample text"));
    sample->setAlignment(Qt::AlignCenter);
    sample->setMinimumSize(220, 60);
    sample->setFrameShape(QFrame::StyledPanel);
    auto *sampleLay = new QVBoxLayout(sampleBox);
    sampleLay->addWidget(sample);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(fontLabel, 0, 0);
    grid->addWidget(styleLabel, 0, 1);
    grid->addWidget(sizeLabel, 0, 2);
    grid->addWidget(familyEdit, 1, 0);
    // Not a member: the dialog owns it as its parent, and the style handler below captures the
    // pointer.
    auto *styleShown = new QLineEdit(this);
    styleShown->setReadOnly(true);
    styleShown->setFocusPolicy(Qt::NoFocus);
    styleShown->setAccessibleName(QStringLiteral("Chosen style"));
    grid->addWidget(styleShown, 1, 1);
    grid->addWidget(sizeEdit, 1, 2);
    grid->addWidget(familyList, 2, 0);
    grid->addWidget(styleList, 2, 1);
    grid->addWidget(sizeList, 2, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    familyList->setMinimumHeight(140);
    familyList->setMinimumWidth(170);
    styleList->setMinimumWidth(100);
    sizeList->setMinimumWidth(50);
    // With the width hints ignored, long font names cannot widen a column; the minimum widths and
    // the 3:2:1 stretch decide.
    for (QListWidget *l : {familyList, styleList, sizeList})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto *lower = new QHBoxLayout;
    lower->addWidget(effects);
    lower->addWidget(sampleBox, 1);
    auto *left = new QVBoxLayout;
    left->addLayout(grid, 1);
    left->addLayout(lower);
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addWidget(buttons);

    // setText raises textChanged, which refreshes the sample, but not textEdited, so a click in
    // the list does not start the search below. An empty text comes from a cleared selection and
    // must not wipe the field.
    connect(familyList, &QListWidget::currentTextChanged, this, [this](const QString &t) {
        if (!t.isEmpty() && familyEdit->text() != t)
            familyEdit->setText(t);
    });
    // Follows typing by moving the list to the first family that starts with the text.
    connect(familyEdit, &QLineEdit::textEdited, this, [this](const QString &t) {
        const auto found = familyList->findItems(t, Qt::MatchStartsWith);
        if (!found.isEmpty()) {
            // Unblocked, the list would write the full name over the half-typed one: "Cour" would
            // at once become the first family beginning with it.
            QSignalBlocker b(familyList);
            familyList->setCurrentItem(found.first());
            familyList->scrollToItem(found.first());
        }
        updateSample();
    });
    connect(familyEdit, &QLineEdit::textChanged, this, &FontColorDialog::updateSample);
    connect(styleList, &QListWidget::currentTextChanged, this, [this, styleShown](const QString &t) {
        styleShown->setText(t);
        updateSample();
    });
    connect(sizeList, &QListWidget::currentTextChanged, this, [this](const QString &t) {
        if (!t.isEmpty() && sizeEdit->text() != t)
            sizeEdit->setText(t);
    });
    connect(sizeEdit, &QLineEdit::textChanged, this, &FontColorDialog::updateSample);
    connect(strikeBox, &QCheckBox::toggled, this, &FontColorDialog::updateSample);
    connect(underlineBox, &QCheckBox::toggled, this, &FontColorDialog::updateSample);
    // activated is raised by the user's choice and not by setCurrentIndex, so selectColor can move
    // the combo without coming back here.
    connect(colorCombo, &QComboBox::activated, this, [this](int index) {
        const int ref = colorCombo->itemData(index).toInt();
        if (ref < 0 && index == colorCombo->count() - 1) {
            chooseCustomColor();
            return;
        }
        m_colorRef = ref;
        m_colorTouched = true;
        // Remembered so that cancelling a custom colour can return to this entry.
        m_lastColorIndex = index;
        updateSample();
    });
    familyEdit->setFocus();
    resize(560, 380);
}

// Moves the combo to the entry for a colour, adding one if needed. It does not touch m_colorRef,
// which callers set themselves.
void FontColorDialog::selectColor(int colorRef)
{
    int index = -1;
    for (int i = 0; i < kColorCount; ++i)
        if (kColors[i].colorRef == colorRef)
            index = i;
    if (index < 0) {
        // A colour outside the list gets its own entry before "Custom...".
        const int custom = colorCombo->count() - 1;
        // The combo has 17 entries with the sixteen names and "Custom...", and 18 once an extra
        // colour is present. The old extra, at index 16, goes first, so there is at most one.
        if (colorCombo->count() > kColorCount + 1)
            colorCombo->removeItem(kColorCount);
        colorCombo->insertItem(kColorCount, swatch(colorRef), colorRef < 0 ? QStringLiteral("System colour") : QStringLiteral("Custom colour"), colorRef);
        Q_UNUSED(custom);
        index = kColorCount;
    }
    colorCombo->setCurrentIndex(index);
    m_lastColorIndex = index;
}

// Starts on the current colour; a negative system colour appears as black through FromColorRef.
void FontColorDialog::chooseCustomColor()
{
    const QColor c = QColorDialog::getColor(QColor::fromRgb(CommonDialog::FromColorRef(m_colorRef)), this, QStringLiteral("Color"));
    if (!c.isValid()) {
        // The combo is showing "Custom..." by now, so Cancel puts it back on the entry that
        // matches the unchanged m_colorRef.
        colorCombo->setCurrentIndex(m_lastColorIndex);
        return;
    }
    m_colorRef = CommonDialog::ToColorRef(c.rgb());
    m_colorTouched = true;
    selectColor(m_colorRef);
    updateSample();
}

// Fills the widgets from a choice. An unknown family is added to the list first, so that the
// search below finds it and validate() later accepts it.
void FontColorDialog::setChoice(const FontChoice &c)
{
    if (!c.family.isEmpty() && familyList->findItems(c.family, Qt::MatchFixedString).isEmpty())
        familyList->insertItem(0, c.family); // a face that is not installed stays selectable
    familyEdit->setText(c.family);
    const auto found = familyList->findItems(c.family, Qt::MatchFixedString);
    if (!found.isEmpty()) {
        // The match ignores case, and the blocked signal keeps the list's spelling from replacing
        // the one given: "arial" stays as passed.
        QSignalBlocker b(familyList);
        familyList->setCurrentItem(found.first());
    }
    // Rows run Regular, Italic, Bold, Bold Italic, so bold and italic together give 2 + 1 = 3;
    // choice() reverses this.
    styleList->setCurrentRow((c.bold ? 2 : 0) + (c.italic ? 1 : 0));
    // A size of 0 or less leaves the field empty, and OK is then refused until a number is
    // entered.
    sizeEdit->setText(c.size > 0 ? sizeText(c.size) : QString());
    const auto sizes = sizeList->findItems(sizeEdit->text(), Qt::MatchExactly);
    if (!sizes.isEmpty()) {
        QSignalBlocker b(sizeList);
        sizeList->setCurrentItem(sizes.first());
    }
    strikeBox->setChecked(c.strikeOut);
    underlineBox->setChecked(c.underline);
    m_colorRef = c.colorRef;
    m_colorTouched = false;
    selectColor(c.colorRef);
    updateSample();
}

FontChoice FontColorDialog::choice() const
{
    FontChoice c;
    c.family = familyEdit->text().trimmed();
    double s = 0;
    // Called on every refresh, also with a half-typed size; an unreadable one leaves the initial
    // size of FontChoice.
    if (parseSize(sizeEdit->text(), &s))
        c.size = s;
    const int row = styleList->currentRow();
    c.bold = row == 2 || row == 3;
    c.italic = row == 1 || row == 3;
    c.underline = underlineBox->isChecked();
    c.strikeOut = strikeBox->isChecked();
    c.colorRef = m_colorRef;
    return c;
}

void FontColorDialog::updateSample()
{
    const FontChoice c = choice();
    // An empty family field falls back to the dialog's own font for the sample.
    QFont f(c.family.isEmpty() ? font().family() : c.family);
    // Limits only the preview: a size of 300 shows at the default size, yet choice() still returns
    // 300 and validate() accepts it.
    if (c.size >= 1 && c.size <= 200)
        f.setPointSizeF(c.size);
    f.setBold(c.bold);
    f.setItalic(c.italic);
    f.setUnderline(c.underline);
    f.setStrikeOut(c.strikeOut);
    sample->setFont(f);
    QPalette pal = sample->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(CommonDialog::FromColorRef(c.colorRef)));
    sample->setPalette(pal);
}

// Stops at the first bad field, reports it, and selects its text so that typing replaces it.
bool FontColorDialog::validate()
{
    const QString family = familyEdit->text().trimmed();
    // The whole name must match a list entry, ignoring case; a mere beginning such as "Cour" is
    // refused unless a family has that name.
    if (family.isEmpty() || familyList->findItems(family, Qt::MatchFixedString).isEmpty()) {
        MsgBox(QStringLiteral("There is no font with that name.\r\nChoose a font from the list of fonts."), Mb::OKOnly | Mb::Exclamation, windowTitle());
        familyEdit->setFocus();
        familyEdit->selectAll();
        return false;
    }
    double s = 0;
    if (!parseSize(sizeEdit->text(), &s)) {
        MsgBox(QStringLiteral("Size must be a number."), Mb::OKOnly | Mb::Exclamation, windowTitle());
        sizeEdit->setFocus();
        sizeEdit->selectAll();
        return false;
    }
    // Both limits are themselves allowed.
    if (s < 1 || s > 1638) {
        MsgBox(QStringLiteral("Size must be between 1 and 1638 points."), Mb::OKOnly | Mb::Exclamation, windowTitle());
        sizeEdit->setFocus();
        sizeEdit->selectAll();
        return false;
    }
    return true;
}

// accept() and reject() both end here. Returning without the base call keeps the dialog open after
// a failed check; Cancel is not validated.
void FontColorDialog::done(int r)
{
    if (r == QDialog::Accepted && !validate())
        return;
    QDialog::done(r);
}

// On Cancel the properties of cd stay as they were, as with the other common dialogs.
bool ShowFontColorDialog(CommonDialog &cd)
{
    FontColorDialog dlg(cd.parent);
    FontChoice in;
    in.family = cd.FontName;
    in.size = cd.FontSize;
    in.bold = cd.FontBold;
    in.italic = cd.FontItalic;
    in.underline = cd.FontUnderline;
    in.strikeOut = cd.FontStrikethru;
    in.colorRef = cd.Color;
    dlg.setChoice(in);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const FontChoice out = dlg.choice();
    cd.FontName = out.family;
    cd.FontSize = out.size;
    cd.FontBold = out.bold;
    cd.FontItalic = out.italic;
    cd.FontUnderline = out.underline;
    cd.FontStrikethru = out.strikeOut;
    cd.Color = out.colorRef;
    return true;
}

void RegisterFontColorDialog()
{
    // Only the first call registers, so a later one does not displace a dialog installed through
    // SetFontDialogImpl in the meantime.
    static bool done = false;
    if (done)
        return;
    done = true;
    SetFontDialogImpl(&ShowFontColorDialog);
}

namespace {
// The program's font dialog from the start, for every user of the common dialog.
const bool registeredAtStart = (RegisterFontColorDialog(), true);
} // namespace
