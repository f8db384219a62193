/*
 * Runs the page setup dialog and applies its result to a letter. LetterPageSetup copies the
 * control's geometry into the shared PageSetup, the dialog fills its boxes from there and writes
 * back only on OK, and the geometry goes to the control if it differs. Each box remembers the
 * exact twips behind its text, so a value the user leaves alone survives the conversion to display
 * units. LtrFormatDocument then marks the letter as modified if the page really changed.
 */
#include "letters/frmPage.h"

#include "controls/richtext/TextControl.h"
#include "letters/frmLetters.h"
#include "letters/modUnits.h"
#include "shared/Globals.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds one row of caption, box and unit label. The unit label stays empty and is collected in
// units, because load() sets its text later. The accessible name is the caption without its marks:
// "&Width:" becomes "Width".
QLineEdit *lengthBox(QGridLayout *grid, int row, const QString &caption, const char *name, QList<QLabel *> &units,
                     QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    plain.remove(QLatin1Char(':'));
    box->setAccessibleName(plain);
    // Makes the caption's access key move the focus to the box.
    label->setBuddy(box);
    auto *unit = new QLabel(parent);
    unit->setObjectName(QStringLiteral("lblMeasurement"));
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    grid->addWidget(unit, row, 2);
    units << unit;
    return box;
}

} // namespace

frmPage::frmPage(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmPage"));
    setWindowTitle(QStringLiteral("Page Setup"));
    setModal(true);

    fraPaper = new QGroupBox(QStringLiteral("&Paper"), this);
    auto *paperGrid = new QGridLayout(fraPaper);
    cboPaperSize = new QComboBox(fraPaper);
    cboPaperSize->setObjectName(QStringLiteral("cboPaperSize"));
    cboPaperSize->setAccessibleName(QStringLiteral("Paper"));
    paperGrid->addWidget(cboPaperSize, 0, 0, 1, 3);
    QList<QLabel *> paperUnits, marginUnits;
    txtPaperWidth = lengthBox(paperGrid, 1, QStringLiteral("&Width:"), "txtPaperWidth", paperUnits, fraPaper);
    txtPaperHeight = lengthBox(paperGrid, 2, QStringLiteral("&Height:"), "txtPaperHeight", paperUnits, fraPaper);

    fraMargins = new QGroupBox(QStringLiteral("Page Margins"), this);
    auto *marginGrid = new QGridLayout(fraMargins);
    txtLeftMargin = lengthBox(marginGrid, 0, QStringLiteral("&Left:"), "txtLeftMargin", marginUnits, fraMargins);
    txtTopMargin = lengthBox(marginGrid, 1, QStringLiteral("&Top:"), "txtTopMargin", marginUnits, fraMargins);
    txtRightMargin = lengthBox(marginGrid, 2, QStringLiteral("&Right:"), "txtRightMargin", marginUnits, fraMargins);
    txtBottomMargin = lengthBox(marginGrid, 3, QStringLiteral("&Bottom:"), "txtBottomMargin", marginUnits, fraMargins);
    // Margins come first although the paper rows are built first: 0 to 3 are left, top, right and
    // bottom, 4 is the width and 5 the height.
    lblMeasurement = marginUnits + paperUnits;

    btnOK = new QPushButton(QStringLiteral("Ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *groups = new QHBoxLayout;
    groups->addWidget(fraPaper);
    groups->addWidget(fraMargins);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *top = new QVBoxLayout(this);
    top->addLayout(groups);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    for (QLineEdit *box : {txtLeftMargin, txtTopMargin, txtRightMargin, txtBottomMargin, txtPaperWidth, txtPaperHeight})
        connect(box, &QLineEdit::textChanged, this, [this] { updateOK(); });
    txtPaperWidth->installEventFilter(this);
    txtPaperHeight->installEventFilter(this);
    // activated reports only a choice by the user. Setting the index from SelectPaperSize does not
    // come back through here.
    connect(cboPaperSize, &QComboBox::activated, this, [this](int index) { paperChosen(index); });
    connect(btnOK, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // Has to come last: filling a box calls updateOK, which reads all six boxes and the OK button.
    load();
}

void frmPage::load()
{
    const QString unit = DialogUnitLabel();
    for (QLabel *l : lblMeasurement)
        l->setText(unit);
    for (const PaperSize &p : PaperTable)
        cboPaperSize->addItem(QString::fromLatin1(p.name));
    setBox(txtLeftMargin, PageSetup.MarginL);
    setBox(txtTopMargin, PageSetup.MarginT);
    setBox(txtRightMargin, PageSetup.MarginR);
    setBox(txtBottomMargin, PageSetup.MarginB);
    setBox(txtPaperWidth, PageSetup.PaperWidth);
    setBox(txtPaperHeight, PageSetup.PaperHeight);
    // Needs the list entries and both paper sides in place, since it picks the entry that matches
    // them.
    SelectPaperSize();
}

// Stores the exact value together with the text shown for it. This happens before setText because
// the resulting textChanged already validates the page through boxTwips.
void frmPage::setBox(QLineEdit *box, int twips)
{
    const QString text = Twips2DlgString(twips);
    bool found = false;
    for (Exact &e : m_exact)
        if (e.box == box) {
            e.twips = twips;
            e.shown = text;
            found = true;
        }
    if (!found)
        m_exact.append({box, twips, text});
    box->setText(text);
    // Needed even though textChanged is connected: if the text is the same as before, setText
    // emits nothing, yet the twips behind it may have changed.
    updateOK();
}

// Gives the stored twips while the text is still the one setBox wrote, and parses it otherwise. If
// 1000 twips were shown as 1.76 cm, parsing would give about 998, so opening the dialog and
// pressing OK would shift the page.
std::optional<qint32> frmPage::boxTwips(const QLineEdit *box) const
{
    for (const Exact &e : m_exact)
        if (e.box == box && e.shown == box->text())
            return e.twips;
    return DlgString2Twips(box->text());
}

bool frmPage::IsPageValid() const
{
    // The leading :: selects the free function; without it the name would find this member, which
    // takes no arguments.
    return ::IsPageValid(boxTwips(txtLeftMargin), boxTwips(txtTopMargin), boxTwips(txtRightMargin),
                         boxTwips(txtBottomMargin), boxTwips(txtPaperWidth), boxTwips(txtPaperHeight));
}

void frmPage::updateOK()
{
    btnOK->setEnabled(IsPageValid());
}

void frmPage::SelectPaperSize()
{
    const std::optional<qint32> h = boxTwips(txtPaperHeight), w = boxTwips(txtPaperWidth);
    // A side without a value counts as a user-defined size, which leaves the typed text alone.
    const int index = (h && w) ? PaperIndexFor(*w, *h) : UserDefinedPaper;
    cboPaperSize->setCurrentIndex(index);
    // Choosing the entry again emits nothing: rewrite the sides here.
    paperChosen(index);
}

// Table indexes equal list indexes. For a listed paper both sides take the table's exact measures,
// also after a typed size was matched to it; -1 and the user-defined entry change nothing.
void frmPage::paperChosen(int index)
{
    if (index < 0 || index >= UserDefinedPaper)
        return;
    setBox(txtPaperWidth, PaperTable[index].width);
    setBox(txtPaperHeight, PaperTable[index].height);
}

bool frmPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == txtPaperWidth || watched == txtPaperHeight)) {
        // Only a move of the focus inside the dialog counts, not another window becoming active.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A popup such as the box's context menu does not count either, nor does focus lost while
        // the dialog is hidden.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible())
            SelectPaperSize();
    }
    return QDialog::eventFilter(watched, event);
}

void frmPage::okClicked()
{
    // The dereferences below depend on this check turning down a page with a box that has no
    // value.
    if (!IsPageValid())
        return;
    PageSetup.MarginL = *boxTwips(txtLeftMargin);
    PageSetup.MarginT = *boxTwips(txtTopMargin);
    PageSetup.MarginR = *boxTwips(txtRightMargin);
    PageSetup.MarginB = *boxTwips(txtBottomMargin);
    PageSetup.PaperWidth = *boxTwips(txtPaperWidth);
    PageSetup.PaperHeight = *boxTwips(txtPaperHeight);
    PageSetup.PaperIndex = cboPaperSize->currentIndex();
    accept();
}

// Returns whether the control's geometry has changed. The dialog's result code is not needed:
// Cancel leaves PageSetup as it was filled here, so the comparison finds no difference.
bool LetterPageSetup(richtext::TextControl *tx)
{
    PageSetup.MarginL = tx->PageMarginL();
    PageSetup.MarginT = tx->PageMarginT();
    PageSetup.MarginR = tx->PageMarginR();
    PageSetup.MarginB = tx->PageMarginB();
    PageSetup.PaperWidth = tx->PageWidth();
    PageSetup.PaperHeight = tx->PageHeight();
    const richtext::PageGeometry before = tx->pageGeometry();
    {
        frmPage dlg(tx->window());
        dlg.exec();
    }
    richtext::PageGeometry after;
    after.marginL = PageSetup.MarginL;
    after.marginT = PageSetup.MarginT;
    after.marginR = PageSetup.MarginR;
    after.marginB = PageSetup.MarginB;
    after.width = PageSetup.PaperWidth;
    after.height = PageSetup.PaperHeight;
    if (after == before)
        return false;
    tx->setPageGeometry(after);
    // Compares what the control now reports, not what was requested, so a request it did not take
    // up does not count as a change.
    return tx->pageGeometry() != before;
}

void LtrFormatDocument(frmLetters *w)
{
    if (!w)
        return;
    // A window without a record still gets its new page; there is just nothing to mark.
    if (LetterPageSetup(w->TXTextControl1))
        if (DocInfo *d = w->record())
            d->Modified = true;
}
