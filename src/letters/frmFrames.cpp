/*
 * Shows the frame settings of the selected paragraphs in a modal dialog and writes the user's
 * changes back on OK. The constructor builds the controls, fills them from the target and
 * remembers the two texts it filled in, while later clicks collect in ClickedParts. okClicked
 * hands over the clicked bits with the state of the boxes, and sets the width or distance only
 * when its text differs from the remembered one. Cancel closes the dialog without touching the
 * target.
 */
#include "letters/frmFrames.h"

#include "controls/richtext/ParagraphFrames.h"
#include "controls/richtext/TextControl.h"
#include "letters/modLetterDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A null target is accepted: the boxes then start unchecked and OK only closes the dialog. The
// target is kept as a plain pointer and must outlive the dialog.
frmFrames::frmFrames(richtext::TextControl *target, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_target(target)
{
    setObjectName(QStringLiteral("frmFrames"));
    setWindowTitle(QStringLiteral("Paragraph Frames"));
    setModal(true);

    const auto check = [](const char *name, const char *caption, QWidget *parent) {
        auto *c = new QCheckBox(QLatin1String(caption), parent);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    fraParts = new QGroupBox(QStringLiteral("Parts:"), this);
    auto *parts = new QVBoxLayout(fraParts);
    chkLeft = check("chkLeft", "&Left", fraParts);
    chkRight = check("chkRight", "&Right", fraParts);
    chkTop = check("chkTop", "&Top", fraParts);
    chkBottom = check("chkBottom", "&Bottom", fraParts);
    chkTabLines = check("chkTabLines", "T&ab Lines", fraParts);
    for (QCheckBox *c : {chkLeft, chkRight, chkTop, chkBottom, chkTabLines})
        parts->addWidget(c);
    fraStyles = new QGroupBox(QStringLiteral("Styles:"), this);
    auto *styles = new QVBoxLayout(fraStyles);
    chkConnectedFrames = check("chkConnectedFrames", "Connected &Frames", fraStyles);
    chkDoubleLines = check("chkDoubleLines", "&Double Lines", fraStyles);
    styles->addWidget(chkConnectedFrames);
    styles->addWidget(chkDoubleLines);
    styles->addStretch();

    cboLineWidth = new QComboBox(this);
    cboLineWidth->setObjectName(QStringLiteral("cboLineWidth"));
    cboLineWidth->setEditable(true);
    // Without NoInsert, pressing Enter would add a typed value to the list.
    cboLineWidth->setInsertPolicy(QComboBox::NoInsert);
    cboLineWidth->setAccessibleName(QStringLiteral("Line Width"));
    cboTextDistance = new QComboBox(this);
    cboTextDistance->setObjectName(QStringLiteral("cboTextDistance"));
    cboTextDistance->setEditable(true);
    cboTextDistance->setInsertPolicy(QComboBox::NoInsert);
    cboTextDistance->setAccessibleName(QStringLiteral("Text Distance"));
    auto *lists = new QFormLayout;
    auto *widthLabel = new QLabel(QStringLiteral("&Line Width:"), this);
    widthLabel->setBuddy(cboLineWidth);
    auto *distLabel = new QLabel(QStringLiteral("&Text Distance:"), this);
    distLabel->setBuddy(cboTextDistance);
    lists->addRow(widthLabel, cboLineWidth);
    lists->addRow(distLabel, cboTextDistance);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto *groups = new QHBoxLayout;
    groups->addWidget(fraParts);
    groups->addWidget(fraStyles);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *top = new QVBoxLayout(this);
    top->addLayout(groups);
    top->addLayout(lists);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Load: the boxes from the style; setting them is no click.
    const int style = m_target ? m_target->FrameStyle() : 0;
    const int width = m_target ? m_target->FrameLineWidth() : -1;
    const int distance = m_target ? m_target->FrameDistance() : -1;
    const std::pair<QCheckBox *, int> bits[] = {
        {chkLeft, richtext::FrameLeft},     {chkRight, richtext::FrameRight},
        {chkTop, richtext::FrameTop},       {chkBottom, richtext::FrameBottom},
        {chkTabLines, richtext::FrameTabLines}, {chkConnectedFrames, richtext::FrameConnected},
        {chkDoubleLines, richtext::FrameDouble}};
    for (const auto &[box, bit] : bits) {
        box->setChecked(style & bit);
        // A bit once set stays set, so a box clicked twice counts as clicked although its state is
        // back where it was. The init-capture is needed because C++17 lets no lambda capture a
        // structured binding by name.
        connect(box, &QCheckBox::clicked, this, [this, bit = bit] { ClickedParts |= bit; });
    }
    ClickedParts = 0;
    // The width list starts at 1 point, the distance list at 0. okClicked passes the same limits
    // for typed values, so both places must change together.
    for (int p = 1; p <= 12; ++p)
        cboLineWidth->addItem(FrameListEntry(p));
    for (int p = 0; p <= 12; ++p)
        cboTextDistance->addItem(FrameListEntry(p));
    m_shownWidth = FrameTwipsText(width);
    m_shownDistance = FrameTwipsText(distance);
    // The texts go in after the lists are filled: adding the first item to an empty combo box
    // selects it, which would overwrite the edit text.
    cboLineWidth->setEditText(m_shownWidth);
    cboTextDistance->setEditText(m_shownDistance);

    connect(cmdOK, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Gives the state of the boxes whether clicked or not; with only Left and Top checked it is
// FrameLeft | FrameTop. The table must pair boxes and bits as the constructor does.
int frmFrames::checkedBits() const
{
    int bits = 0;
    const std::pair<QCheckBox *, int> boxes[] = {
        {chkLeft, richtext::FrameLeft},     {chkRight, richtext::FrameRight},
        {chkTop, richtext::FrameTop},       {chkBottom, richtext::FrameBottom},
        {chkTabLines, richtext::FrameTabLines}, {chkConnectedFrames, richtext::FrameConnected},
        {chkDoubleLines, richtext::FrameDouble}};
    for (const auto &[box, bit] : boxes)
        if (box->isChecked())
            bits |= bit;
    return bits;
}

void frmFrames::okClicked()
{
    if (m_target) {
        // Two sets go in: the bits that were clicked and the bits now checked. With Left clicked
        // off, FrameLeft is in the first and missing from the second, which tells it apart from an
        // unchecked box that was not touched.
        m_target->setFrameStyle(FrameStyleWord(ClickedParts, checkedBits()));
        const QString width = cboLineWidth->currentText(), distance = cboTextDistance->currentText();
        // An emptied box leaves the width alone, and so does typing the shown text again.
        if (!width.isEmpty() && width != m_shownWidth)
            m_target->setFrameLineWidth(FramePointsToTwips(width, 1, 12));
        if (!distance.isEmpty() && distance != m_shownDistance)
            m_target->setFrameDistance(FramePointsToTwips(distance, 0, 12));
    }
    accept();
}

void ShowFramesDialog(richtext::TextControl *tx)
{
    if (!tx)
        return;
    // exec() blocks until the dialog closes, so the dialog can live on the stack.
    frmFrames dlg(tx, tx->window());
    dlg.exec();
}
