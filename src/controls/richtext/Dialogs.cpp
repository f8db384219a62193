/*
 * Puts dialogs in front of a TextControl for searching, character and paragraph formatting, and
 * table attributes. The search dialog passes its fields to the control at each button click and
 * reports the outcome in its status line. The three run functions instead build a dialog from the
 * control's current values, wait for it to close, and write back only after OK; they return false
 * when cancelled. Values that differ within the selection appear as blank or half-checked fields,
 * and leaving those alone leaves the text alone. Lengths are shown in centimetres or inches and
 * points but exchanged with the control in twips.
 */
#include "Dialogs.h"

#include "Colorref.h"
#include "TextControl.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

#include <climits>

namespace richtext {

// ---------------------------------------------------------------------------------------------
// search and replace

FindReplaceDialog::FindReplaceDialog(TextControl *control, int mode) : QDialog(control), m_control(control)
{
    // The dialog deletes itself when closed, so it must be created with new, and a plain pointer
    // to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *grid = new QGridLayout(this);
    auto *findLabel = new QLabel(tr("Fi&nd what:"), this);
    m_find = new QLineEdit(this);
    m_find->setAccessibleName(tr("Find what"));
    findLabel->setBuddy(m_find);
    m_replaceLabel = new QLabel(tr("Re&place with:"), this);
    m_replace = new QLineEdit(this);
    m_replace->setAccessibleName(tr("Replace with"));
    m_replaceLabel->setBuddy(m_replace);
    m_case = new QCheckBox(tr("Match &case"), this);
    m_word = new QCheckBox(tr("Find &whole words only"), this);
    m_status = new QLabel(this);
    auto *next = new QPushButton(tr("&Find Next"), this);
    // Enter in a text field triggers this button.
    next->setDefault(true);
    m_replaceBtn = new QPushButton(tr("&Replace"), this);
    m_replaceAllBtn = new QPushButton(tr("Replace &All"), this);
    auto *close = new QPushButton(tr("Close"), this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(m_replace, 1, 1);
    grid->addWidget(m_case, 2, 0, 1, 2);
    grid->addWidget(m_word, 3, 0, 1, 2);
    grid->addWidget(m_status, 4, 0, 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(next);
    buttons->addWidget(m_replaceBtn);
    buttons->addWidget(m_replaceAllBtn);
    buttons->addWidget(close);
    buttons->addStretch(1);
    // The button column spans the five rows of fields, and its stretch keeps the buttons at the
    // top.
    grid->addLayout(buttons, 0, 2, 5, 1);
    connect(next, &QPushButton::clicked, this, &FindReplaceDialog::findNext);
    connect(m_replaceBtn, &QPushButton::clicked, this, &FindReplaceDialog::replaceOne);
    connect(m_replaceAllBtn, &QPushButton::clicked, this, &FindReplaceDialog::replaceEvery);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Must come after the widgets are created, since it shows or hides them through the members.
    setMode(mode);
}

// Mode 2 is replace and any other value is search. The replace widgets are only hidden, so text
// typed there survives a switch of mode.
void FindReplaceDialog::setMode(int mode)
{
    const bool rep = mode == 2;
    setWindowTitle(rep ? tr("Replace") : tr("Search"));
    m_replaceLabel->setVisible(rep);
    m_replace->setVisible(rep);
    m_replaceBtn->setVisible(rep);
    m_replaceAllBtn->setVisible(rep);
}

void FindReplaceDialog::findNext()
{
    // Each slot tests the control before using it and does nothing when there is none.
    if (!m_control)
        return;
    const bool ok = m_control->findText(m_find->text(), m_case->isChecked(), m_word->isChecked());
    // Success clears the line, so an earlier message does not linger after a later hit.
    m_status->setText(ok ? QString() : tr("\"%1\" was not found.").arg(m_find->text()));
}

void FindReplaceDialog::replaceOne()
{
    if (!m_control)
        return;
    const bool ok = m_control->replaceNext(m_find->text(), m_replace->text(), m_case->isChecked(), m_word->isChecked());
    // The message depends only on the returned flag, so any false result from replaceNext reads as
    // not found.
    m_status->setText(ok ? QString() : tr("\"%1\" was not found.").arg(m_find->text()));
}

void FindReplaceDialog::replaceEvery()
{
    if (!m_control)
        return;
    const int n = m_control->replaceAll(m_find->text(), m_replace->text(), m_case->isChecked(), m_word->isChecked());
    // The count fills %n and also selects the plural form in translations; zero replacements are
    // reported as a count, not as an error.
    m_status->setText(tr("%n replacement(s) made.", nullptr, n));
}

// ---------------------------------------------------------------------------------------------
// helpers for lengths in the control's unit

namespace {

// A display unit: how many twips make one unit, and the text shown after the number.
struct Unit
{
    double twips;
    QString suffix;
};

Unit unitOf(TextControl *c)
{
    // An inch is 1440 twips, and a centimetre is 1440 / 2.54, rounded to 567. Language 49 selects
    // centimetres, any other value inches.
    return c->Language() == 49 ? Unit{567.0, QStringLiteral(" cm")} : Unit{1440.0, QStringLiteral(" in")};
}

// Builds a length field in the display unit from a value in twips: 1134 twips show as 2.00 cm. The
// new box belongs to the parent. A value of -1 or INT_MIN means there is no single value to show.
QDoubleSpinBox *lengthBox(QWidget *parent, const Unit &u, double min, double max, int twips, const QString &name)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setAccessibleName(name);
    b->setDecimals(2);
    b->setSingleStep(u.twips == 567.0 ? 0.25 : 0.1);
    b->setRange(min, max);
    b->setSuffix(u.suffix);
    if (twips == -1 || twips == INT_MIN)
        b->setSpecialValueText(QStringLiteral(" "));
    // A spin box shows its special text only at its minimum, so the unknown value is placed there
    // to appear blank. The caller must compare with this starting value to tell an untouched field
    // from an edited one.
    b->setValue(twips == -1 || twips == INT_MIN ? min : twips / u.twips);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// character

bool runCharacterDialog(TextControl *c)
{
    // The dialog lives on the stack and owns its widgets, so every return destroys them all.
    QDialog d(c);
    d.setWindowTitle(QObject::tr("Character"));
    auto *form = new QFormLayout(&d);
    auto *family = new QFontComboBox(&d);
    family->setAccessibleName(QObject::tr("Font"));
    family->setEditable(true);
    family->setEditText(c->FontName());
    auto *size = new QDoubleSpinBox(&d);
    size->setAccessibleName(QObject::tr("Size"));
    size->setRange(0, 1638);
    size->setDecimals(1);
    // Size 0 appears blank, and the test for at least 1 further down keeps it from being applied.
    size->setSpecialValueText(QStringLiteral(" "));
    size->setValue(c->FontSize());
    // Makes a check box from a flag's state. Only a mixed state (-1) gets the third position, so
    // the user can go back to "leave as it is" there, while a uniform flag can only be on or off.
    auto tri = [&](const QString &text, TextControl::FontFlag f) {
        auto *b = new QCheckBox(text, &d);
        const int st = c->fontFlagState(f);
        b->setTristate(st == -1);
        b->setCheckState(st == -1 ? Qt::PartiallyChecked : st ? Qt::Checked : Qt::Unchecked);
        return b;
    };
    QCheckBox *bold = tri(QObject::tr("&Bold"), TextControl::Bold);
    QCheckBox *italic = tri(QObject::tr("&Italic"), TextControl::Italic);
    QCheckBox *underline = tri(QObject::tr("&Underline"), TextControl::Underline);
    QCheckBox *strike = tri(QObject::tr("&Strikethrough"), TextControl::Strikethru);
    auto *color = new QPushButton(QObject::tr("&Colour..."), &d);
    // Holds the colour picked so far; negative means there is none. The button's handler captures
    // it by reference, which works because exec() returns before this function's locals go away.
    qint32 chosen = c->ForeColor();
    QObject::connect(color, &QPushButton::clicked, &d, [&] {
        const QColor col = QColorDialog::getColor(chosen < 0 ? Qt::black : fromColorref(chosen), &d);
        if (col.isValid())
            chosen = toColorref(col);
    });
    form->addRow(QObject::tr("&Font:"), family);
    form->addRow(QObject::tr("Si&ze:"), size);
    form->addRow(bold);
    form->addRow(italic);
    form->addRow(underline);
    form->addRow(strike);
    form->addRow(color);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(bb);
    // Read before the dialog runs, so that an unchanged font, size or colour is not written back
    // over the selection.
    const QString oldFamily = c->FontName();
    const double oldSize = c->FontSize();
    const qint32 oldColor = c->ForeColor();
    if (d.exec() != QDialog::Accepted)
        return false;
    if (!family->currentText().isEmpty() && family->currentText() != oldFamily)
        c->setFontName(family->currentText());
    if (size->value() >= 1 && size->value() != oldSize)
        c->setFontSize(size->value());
    // Flags are not compared with their old state: a definite box is applied even if untouched,
    // while a half-checked one is skipped and each part of the text keeps its own setting.
    if (bold->checkState() != Qt::PartiallyChecked) c->setFontBold(bold->isChecked());
    if (italic->checkState() != Qt::PartiallyChecked) c->setFontItalic(italic->isChecked());
    if (underline->checkState() != Qt::PartiallyChecked) c->setFontUnderline(underline->isChecked());
    if (strike->checkState() != Qt::PartiallyChecked) c->setFontStrikethru(strike->isChecked());
    if (chosen >= 0 && chosen != oldColor)
        c->setForeColor(chosen);
    return true;
}

// ---------------------------------------------------------------------------------------------
// paragraph

bool runParagraphDialog(TextControl *c)
{
    QDialog d(c);
    d.setWindowTitle(QObject::tr("Paragraph"));
    const Unit u = unitOf(c);
    auto *form = new QFormLayout(&d);
    auto *align = new QComboBox(&d);
    align->setAccessibleName(QObject::tr("Alignment"));
    align->addItems({QObject::tr("Left"), QObject::tr("Right"), QObject::tr("Centered"), QObject::tr("Justified")});
    // The index is used directly as the control's alignment number, both here and when applying,
    // so the order of the items above must not change.
    align->setCurrentIndex(c->Alignment());
    // 31680 twips are 22 inches or about 55.87 cm.
    const double maxLen = 31680 / u.twips;
    auto *left = lengthBox(&d, u, 0, maxLen, c->IndentL(), QObject::tr("Left indent"));
    auto *right = lengthBox(&d, u, 0, maxLen, c->IndentR(), QObject::tr("Right indent"));
    // Unlike the side indents this one may be negative, which makes a hanging first line.
    auto *first = lengthBox(&d, u, -maxLen, maxLen, c->IndentFL(), QObject::tr("First line"));
    // Builds a spacing field in points, 20 twips each: 240 twips show as 12.0 pt. Negative input
    // is placed at the minimum of -1, which appears blank.
    auto pt = [&](int twips, const QString &name) {
        auto *b = new QDoubleSpinBox(&d);
        b->setAccessibleName(name);
        b->setRange(-1, 1584);
        b->setDecimals(1);
        b->setSuffix(QStringLiteral(" pt"));
        b->setSpecialValueText(QStringLiteral(" "));
        b->setValue(twips < 0 ? -1 : twips / 20.0);
        return b;
    };
    auto *before = pt(c->SpaceBefore(), QObject::tr("Space before"));
    auto *after = pt(c->SpaceAfter(), QObject::tr("Space after"));
    auto *spacing = new QComboBox(&d);
    spacing->setAccessibleName(QObject::tr("Line spacing"));
    spacing->addItem(QObject::tr("Single"), 100);
    spacing->addItem(QObject::tr("1.5 lines"), 150);
    spacing->addItem(QObject::tr("Double"), 200);
    const int ls = c->LineSpacing();
    // A spacing outside the list, such as 120, gives index -1: the box shows no choice, and the
    // index test when applying leaves the spacing alone.
    spacing->setCurrentIndex(spacing->findData(ls));
    form->addRow(QObject::tr("&Alignment:"), align);
    form->addRow(QObject::tr("&Left indent:"), left);
    form->addRow(QObject::tr("&Right indent:"), right);
    form->addRow(QObject::tr("&First line:"), first);
    form->addRow(QObject::tr("Space &before:"), before);
    form->addRow(QObject::tr("Space &after:"), after);
    form->addRow(QObject::tr("Line &spacing:"), spacing);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(bb);
    // The starting values are read back from the boxes because the boxes round to their decimals:
    // 100 twips become 0.18 cm, about 102 twips. Compared with the control's own numbers, an
    // untouched field would look edited.
    const double l0 = left->value(), r0 = right->value(), f0 = first->value();
    const double b0 = before->value(), a0 = after->value();
    const int al0 = align->currentIndex(), sp0 = spacing->currentIndex();
    if (d.exec() != QDialog::Accepted)
        return false;
    // Only what was changed is applied, so differing paragraphs keep their own values.
    auto twips = [&](double v) { return int(std::nearbyint(v * u.twips)); };
    if (align->currentIndex() != al0 && align->currentIndex() >= 0) c->setAlignment(align->currentIndex());
    // Rounded to whole twips: 1.25 cm is 708.75 and becomes 709.
    if (left->value() != l0) c->setIndentL(twips(left->value()));
    if (right->value() != r0) c->setIndentR(twips(right->value()));
    if (first->value() != f0) c->setIndentFL(twips(first->value()));
    // The extra test for zero or more keeps the blank position at -1 from being written as a real
    // spacing.
    if (before->value() != b0 && before->value() >= 0) c->setSpaceBefore(int(std::nearbyint(before->value() * 20)));
    if (after->value() != a0 && after->value() >= 0) c->setSpaceAfter(int(std::nearbyint(after->value() * 20)));
    if (spacing->currentIndex() != sp0 && spacing->currentIndex() >= 0) c->setLineSpacing(spacing->currentData().toInt());
    return true;
}

// ---------------------------------------------------------------------------------------------
// table

bool runTableDialog(TextControl *c)
{
    QTextCursor cur = c->textCursor();
    QTextTable *table = cur.currentTable();
    // With the cursor outside a table there is nothing to edit, and the caller gets the same false
    // as for a cancelled dialog.
    if (!table)
        return false;
    QDialog d(c);
    d.setWindowTitle(QObject::tr("Table Attributes"));
    auto *form = new QFormLayout(&d);
    QTextTableFormat tf = table->format();
    auto *border = new QDoubleSpinBox(&d);
    border->setAccessibleName(QObject::tr("Border width"));
    border->setRange(0, 12);
    border->setDecimals(1);
    border->setSuffix(QStringLiteral(" pt"));
    // The format holds pixels at 96 per inch and the field shows points at 72, hence 0.75: a 2
    // pixel border shows as 1.5 pt. The division on applying reverses this.
    border->setValue(tf.border() * 0.75);
    auto *padding = new QDoubleSpinBox(&d);
    padding->setAccessibleName(QObject::tr("Cell padding"));
    padding->setRange(0, 36);
    padding->setDecimals(1);
    padding->setSuffix(QStringLiteral(" pt"));
    padding->setValue(tf.cellPadding() * 0.75);
    QColor bg = table->cellAt(cur).format().background().color();
    auto *bgButton = new QPushButton(QObject::tr("Cell &background..."), &d);
    // Records a real choice of colour. Without it the cells' backgrounds are not touched, even
    // though bg already holds the current cell's colour.
    bool bgChosen = false;
    QObject::connect(bgButton, &QPushButton::clicked, &d, [&] {
        const QColor col = QColorDialog::getColor(bg.isValid() ? bg : Qt::white, &d);
        if (col.isValid()) {
            bg = col;
            bgChosen = true;
        }
    });
    form->addRow(QObject::tr("&Border width:"), border);
    form->addRow(QObject::tr("Cell &padding:"), padding);
    form->addRow(bgButton);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(bb);
    if (d.exec() != QDialog::Accepted)
        return false;
    QTextCursor edit(c->document());
    // Groups the table and cell changes into one undo step; every path from here must reach
    // endEditBlock.
    edit.beginEditBlock();
    tf.setBorder(border->value() / 0.75);
    // A width of zero also switches the line style off.
    tf.setBorderStyle(border->value() > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    tf.setBorderCollapse(true);
    tf.setCellPadding(padding->value() / 0.75);
    // The format is a copy, so nothing changes in the document until it is set back here.
    // Properties not edited above keep their values.
    table->setFormat(tf);
    if (bgChosen) {
        int r0, nr, c0, nc;
        if (cur.hasSelection())
            cur.selectedTableCells(&r0, &nr, &c0, &nc);
        else {
            const QTextTableCell cell = table->cellAt(cur);
            r0 = cell.row(); c0 = cell.column(); nr = nc = 1;
        }
        // A selection inside a single cell covers no cell range, and Qt then reports -1 for the
        // counts. The cell holding the cursor is used in that case.
        if (nr <= 0 || nc <= 0) {
            const QTextTableCell cell = table->cellAt(cur);
            r0 = cell.row(); c0 = cell.column(); nr = nc = 1;
        }
        // Walks the selected block: a first row of 1 with 2 rows and a first column of 0 with 3
        // columns colours six grid positions. A merged cell is met once for each position it
        // covers, and setting the same colour again changes nothing.
        for (int r = r0; r < r0 + nr; ++r)
            for (int k = c0; k < c0 + nc; ++k) {
                QTextTableCell cell = table->cellAt(r, k);
                // Starts from the cell's own format so that only the background changes.
                QTextCharFormat cf = cell.format();
                cf.setBackground(bg);
                cell.setFormat(cf);
            }
    }
    edit.endEditBlock();
    return true;
}

} // namespace richtext
