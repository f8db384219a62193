/*
 * Edits the distances between an image and the text on its four sides. The constructor fills the
 * boxes through an ImageTarget, or disables them when the text flow is 0. The event filter records
 * a box's text on entry and checks it on leaving; ValidateBorder asks about a rejected entry and
 * returns the focus to its box. okClicked checks all four boxes again and only then writes to the
 * target. BorderReEdit links these steps: while it is true, entering a box records nothing, so the
 * text to go back to survives.
 */
#include "letters/frmImage.h"

#include "controls/richtext/TextControl.h"
#include "letters/modLetterDialogs.h"
#include "letters/modUnits.h"
#include "platform/MsgBox.h"
#include "startup/modGlobal.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Indexed like m_boxes: 0 left, 1 top, 2 right, 3 bottom. The target numbers the same sides from
// 1, hence the i + 1 in the calls to it.
const char *const BorderNames[4] = {"Left Border", "Top Border", "Right Border", "Bottom Border"};
constexpr int BorderMin = 0;
constexpr int BorderMax = 3;
} // namespace

int ControlImageTarget::ObjectTextflow() const
{
    return m_tx->ObjectTextflow();
}

int ControlImageTarget::ObjectDistance(int side) const
{
    return m_tx->ObjectDistance(side);
}

void ControlImageTarget::setObjectDistance(int side, int twips)
{
    m_tx->setObjectDistance(side, twips);
}

void ResetBorderCheck()
{
    // BorderReEdit is not a member of the dialog, so a true left behind by a cancelled dialog
    // would keep the next one from recording its texts.
    BorderReEdit = false;
}

frmImage::frmImage(ImageTarget *target, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_target(target)
{
    setObjectName(QStringLiteral("frmImage"));
    setWindowTitle(QStringLiteral("Image Attributes"));
    setModal(true);

    fraBorders = new QGroupBox(QStringLiteral("Image Borders"), this);
    auto *grid = new QGridLayout(fraBorders);
    const char *captions[4] = {"&Left:", "&Top:", "&Right:", "&Bottom:"};
    const char *names[4] = {"txtLeftBorder", "txtTopBorder", "txtRightBorder", "txtBottomBorder"};
    auto *keys = new NumericKeyFilter(this);
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(QLatin1String(captions[i]), fraBorders);
        auto *box = new QLineEdit(fraBorders);
        box->setObjectName(QLatin1String(names[i]));
        box->setAccessibleName(QLatin1String(BorderNames[i]));
        label->setBuddy(box);
        auto *unit = new QLabel(fraBorders);
        unit->setObjectName(QStringLiteral("lblMeasurement"));
        grid->addWidget(label, i, 0);
        grid->addWidget(box, i, 1);
        grid->addWidget(unit, i, 2);
        box->installEventFilter(keys);
        // Qt calls the filter installed last first, so the dialog sees an event before the key
        // filter does.
        box->installEventFilter(this);
        lblBorder << label;
        lblMeasurement << unit;
        m_boxes << box;
    }
    txtLeftBorder = m_boxes[0];
    txtTopBorder = m_boxes[1];
    txtRightBorder = m_boxes[2];
    txtBottomBorder = m_boxes[3];

    btnOK = new QPushButton(QStringLiteral("Ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *top = new QVBoxLayout(this);
    top->addWidget(fraBorders);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnOK, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    // Load.
    ResetBorderCheck();
    // A null target counts as no text flow. The m_filled values are not loaded in that case, and
    // okClicked makes the same test before it reads them.
    const bool flows = m_target && m_target->ObjectTextflow() != 0;
    if (!flows) {
        for (QLineEdit *b : m_boxes)
            b->setEnabled(false);
        for (QLabel *l : lblBorder + lblMeasurement)
            l->setEnabled(false);
        fraBorders->setEnabled(false);
    } else {
        for (int i = 0; i < 4; ++i) {
            m_filled[i] = m_target->ObjectDistance(i + 1);
            m_boxes[i]->setText(Twips2DlgString(m_filled[i]));
            // Read back from the box, so that okClicked compares against exactly what the box
            // held.
            m_filledText[i] = m_boxes[i]->text();
        }
    }
    const QString unit = DialogUnitLabel();
    for (QLabel *l : lblMeasurement)
        l->setText(unit);
}

int frmImage::indexOf(const QObject *box) const
{
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i] == box)
            return i;
    return -1;
}

QString &frmImage::lastText(int index)
{
    switch (index) {
    case 0: return LastLeftBorder;
    case 1: return LastTopBorder;
    case 2: return LastRightBorder;
    default: return LastBottomBorder;
    }
}

bool frmImage::eventFilter(QObject *watched, QEvent *event)
{
    const int i = indexOf(watched);
    // m_checking shuts out the focus events that the message box and setFocus in ValidateBorder
    // cause; otherwise one rejection could start another check.
    if (i >= 0 && !m_checking) {
        if (event->type() == QEvent::FocusIn) {
            // The focus coming back from another window or a popup to the box that had it is
            // no new visit: what the box holds now may be a half-typed entry.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            const bool returning = (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                                   && m_holder == m_boxes[i];
            m_holder = m_boxes[i];
            // While BorderReEdit is true a box may hold a rejected entry, which must not replace
            // the text that a reset brings back.
            if (!returning && !BorderReEdit)
                lastText(i) = m_boxes[i]->text();
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_holder = nullptr;
            // Qt has already moved focusWidget() on when FocusOut arrives, so this is the widget
            // that takes over, or null.
            QWidget *next = QApplication::focusWidget();
            // Leaving for Cancel, for OK (which checks every box itself), for another window,
            // or because the dialog closes, is no reason to check.
            const bool real = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
                              && next != btnCancel && next != btnOK && isVisible();
            if (real) {
                // An accepted entry is taken at once, before the next box gains the focus and
                // records its own text; only a rejection waits for the focus change to finish.
                const BorderCheck check = CheckBorderText(m_boxes[i]->text(), QLatin1String(BorderNames[i]),
                                                          BorderMin, BorderMax);
                if (check.accepted) {
                    m_boxes[i]->setText(check.text);
                    BorderReEdit = false;
                    return QDialog::eventFilter(watched, event);
                }
                QPointer<QLineEdit> box = m_boxes[i];
                QPointer<frmImage> self = this;
                // The zero timer fires once control is back in the event loop. By then the dialog
                // may have closed or another check may be running, so both are tested again.
                // ValidateBorder then repeats the check and asks the question.
                QTimer::singleShot(0, this, [self, box, i] {
                    if (self && box && self->isVisible() && !self->m_checking)
                        self->ValidateBorder(box, QLatin1String(BorderNames[i]), BorderMin, BorderMax);
                });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true for an accepted entry and rewrites the box to the checked text. On a rejection, Yes
// restores the text recorded on entry and No keeps the typed one for correction; either way the
// focus goes back to the box and the result is false, which makes okClicked stop.
bool frmImage::ValidateBorder(QLineEdit *box, const QString &name, int minimum, int maximum)
{
    const int i = indexOf(box);
    const BorderCheck check = CheckBorderText(box->text(), name, minimum, maximum);
    if (check.accepted) {
        box->setText(check.text);
        BorderReEdit = false;
        return true;
    }
    m_checking = true;
    Beep();
    if (MsgBox(BorderResetPrompt(check.message), Mb::YesNo | Mb::Exclamation) == Mb::Yes) {
        if (i >= 0)
            box->setText(lastText(i));
        BorderReEdit = false;
    } else {
        BorderReEdit = true;
    }
    box->setFocus(Qt::OtherFocusReason);
    // The filter ignored the FocusIn from setFocus because of m_checking, so the holder is set by
    // hand. A later return from another window then counts as no new visit.
    m_holder = box;
    m_checking = false;
    return false;
}

void frmImage::okClicked()
{
    if (m_target && m_target->ObjectTextflow() != 0) {
        // Enter presses OK without the focus leaving a box: check them all before any applies.
        for (int i = 0; i < 4; ++i)
            if (!ValidateBorder(m_boxes[i], QLatin1String(BorderNames[i]), BorderMin, BorderMax))
                return;
        // The texts compared here are those ValidateBorder has just written back, not the raw
        // typing. A text that converts to no twips leaves its side unchanged.
        for (int i = 0; i < 4; ++i) {
            // A box still showing the text it was filled with stands for the exact distance
            // behind it: two decimals of centimetres read back would move it by a twip or two.
            if (m_boxes[i]->text() == m_filledText[i])
                m_target->setObjectDistance(i + 1, m_filled[i]);
            else if (const std::optional<qint32> t = DlgString2Twips(m_boxes[i]->text()))
                m_target->setObjectDistance(i + 1, *t);
        }
    }
    accept();
}

void ShowImageDialog(richtext::TextControl *tx)
{
    if (!tx)
        return;
    // Declared before the dialog so that it is destroyed after it: the dialog keeps only a pointer
    // to it.
    ControlImageTarget target(tx);
    frmImage dlg(&target, tx->window());
    dlg.exec();
}
