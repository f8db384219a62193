/*
 * Runs two modeless dialogs that copy settings from the active form window into their controls and
 * back. In both, showing the dialog leads to reload(), which pulls the values from the target, and
 * the OK button leads to ok(), which pushes values() to the target active at that moment. Controls
 * are reached by position through small arrays, so the order of those arrays has to agree with the
 * order of the settings. Ticking a box writes nothing by itself, and a reload replaces choices
 * that were not confirmed.
 */
#include "forms/dialogs/frmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorix::forms {

namespace {

// Filled on first use by ShowAllow, as g_show is by ShowShow. A QPointer becomes null when its
// dialog is deleted; Instance() then returns null and the next show builds a new dialog.
QPointer<frmAllowOpt> g_allow;
QPointer<frmShowOpt> g_show;

QCheckBox *box(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// OK and Cancel in a row at the right.
QHBoxLayout *buttonRow(QDialog *d, QPushButton *&ok, QPushButton *&cancel)
{
    // The reference parameters store the buttons straight into the caller's Command1 and Command2,
    // so the constructors must call this before they connect them.
    ok = new QPushButton(QStringLiteral("OK"), d);
    ok->setObjectName(QStringLiteral("Command1"));
    // Lets Enter press OK from the other controls of the dialog.
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), d);
    cancel->setObjectName(QStringLiteral("Command2"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// A title and a close button, nothing more: without CustomizeWindowHint the window manager is
// asked for every decoration, minimise and maximise buttons included.
constexpr Qt::WindowFlags kFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;

} // namespace

// ---- Allow Options ----------------------------------------------------------------------------

frmAllowOpt::frmAllowOpt(OptionsTargetProvider target, QWidget *parent)
    : QDialog(parent, kFlags), m_target(std::move(target))
{
    setObjectName(QStringLiteral("frmAllowOpt"));
    setWindowTitle(QStringLiteral("Allow Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    Selections = box(this, "Selections", QStringLiteral("&Selections"));
    FillRange = box(this, "FillRange", QStringLiteral("&Fill Range"));
    MoveRange = box(this, "MoveRange", QStringLiteral("&Move Range"));
    // A single & marks the access key and a doubled one shows as an ampersand, so this reads
    // "Resize Rows & Columns" with R as its key.
    Resize = box(this, "Resize", QStringLiteral("&Resize Rows && Columns"));
    Formulas = box(this, "Formulas", QStringLiteral("Formula &Editing"));
    InCellEditing = box(this, "InCellEditing", QStringLiteral("&In Cell Editing"));
    auto *grid = new QGridLayout;
    // boxes() copies the member pointers, so the six boxes must exist by now. The grid fills
    // downwards: index 4 goes to row 1, column 1, to the right of index 1.
    for (int i = 0; i < 6; ++i)
        grid->addWidget(boxes()[size_t(i)], i % 3, i / 3);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttonRow(this, Command1, Command2));
    connect(Command1, &QPushButton::clicked, this, [this] { ok(); });
    connect(Command2, &QPushButton::clicked, this, [this] { hide(); });
}

frmAllowOpt *frmAllowOpt::ShowAllow(QWidget *owner, OptionsTargetProvider target)
{
    if (!g_allow)
        g_allow = new frmAllowOpt(std::move(target), owner);
    g_allow->show();
    g_allow->reload(); // also when it was open already
    g_allow->raise();
    g_allow->activateWindow();
    return g_allow;
}

frmAllowOpt *frmAllowOpt::Instance()
{
    return g_allow;
}

std::array<QCheckBox *, 6> frmAllowOpt::boxes() const
{
    // In the order of AllowOptions. reload() and values() both pair position i here with element i
    // there, so a swap of two entries would exchange two permissions without any error.
    return {Selections, FillRange, MoveRange, Resize, Formulas, InCellEditing};
}

void frmAllowOpt::reload()
{
    OptionsTarget *t = m_target ? m_target() : nullptr;
    // Set before the early return, so that OK also goes off when there is no target. The boxes
    // then keep their last state.
    Command1->setEnabled(t && !t->isMaster());
    if (!t)
        return;
    const AllowOptions v = t->allowOptions();
    for (size_t i = 0; i < 6; ++i)
        boxes()[i]->setChecked(v[i]);
}

AllowOptions frmAllowOpt::values() const
{
    AllowOptions v{};
    for (size_t i = 0; i < 6; ++i)
        v[i] = boxes()[i]->isChecked();
    return v;
}

void frmAllowOpt::ok()
{
    // Asked again rather than remembered from reload(), since the active window may have changed
    // in between. The master test is repeated for the same reason: an OK button still enabled from
    // an earlier target must not write to a master form.
    OptionsTarget *t = m_target ? m_target() : nullptr;
    if (!t || t->isMaster())
        return;
    // Hands over the whole set of six, including the boxes the user left alone.
    t->setAllowOptions(values());
    hide();
}

void frmAllowOpt::reject()
{
    // Escape ends here. The base class would finish the dialog and, with WA_DeleteOnClose set,
    // delete it; hiding keeps it for the next show. A title bar close also passes through here,
    // but goes on to the deletion.
    hide();
}

void frmAllowOpt::showEvent(QShowEvent *e)
{
    // Loaded before the base class handles the event, so the dialog comes up with current values.
    reload();
    QDialog::showEvent(e);
}

// ---- Show Options -----------------------------------------------------------------------------

frmShowOpt::frmShowOpt(OptionsTargetProvider target, QWidget *parent)
    : QDialog(parent, kFlags), m_target(std::move(target))
{
    setObjectName(QStringLiteral("frmShowOpt"));
    setWindowTitle(QStringLiteral("Show Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    Gridlines = box(this, "Gridlines", QStringLiteral("&Gridlines"));
    ColHeadings = box(this, "ColHeadings", QStringLiteral("&Column Headings"));
    RowHeadings = box(this, "RowHeadings", QStringLiteral("&Row Headings"));
    EditBar = box(this, "EditBar", QStringLiteral("&Edit Bar"));
    Formulas = box(this, "Formulas", QStringLiteral("&Formulas"));
    CellTypes = box(this, "CellTypes", QStringLiteral("Cell &Types"));
    auto *grid = new QGridLayout;
    for (int i = 0; i < 6; ++i)
        grid->addWidget(boxes()[size_t(i)], i % 3, i / 3);
    auto *form = new QFormLayout;
    // The three arrays run in step: position i gives the object name, the label and the member of
    // one list.
    const char *names[3] = {"Selections", "HScrollBar", "VScrollBar"};
    const QString labels[3] = {QStringLiteral("Show Selections:"), QStringLiteral("Show Horz Scroll:"),
                               QStringLiteral("Show Vert Scroll:")};
    // Addresses of the members, so that the loop can store each new list in its own member.
    // lists() may be used once the loop is done.
    QComboBox **targets[3] = {&Selections, &HScrollBar, &VScrollBar};
    for (int i = 0; i < 3; ++i) {
        auto *list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(names[i]));
        // The position of an entry is the number of its mode, 0 for Off, 1 for On and 2 for
        // Automatic, which lets values() take the index as it is.
        list->addItems({QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Automatic")});
        list->setAccessibleName(labels[i]);
        form->addRow(labels[i], list);
        *targets[i] = list;
    }
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(form);
    outer->addLayout(buttonRow(this, Command1, Command2));
    connect(Command1, &QPushButton::clicked, this, [this] { ok(); });
    connect(Command2, &QPushButton::clicked, this, [this] { hide(); });
}

frmShowOpt *frmShowOpt::ShowShow(QWidget *owner, OptionsTargetProvider target)
{
    if (!g_show)
        g_show = new frmShowOpt(std::move(target), owner);
    g_show->show();
    // A dialog that is already visible gets no new show event from show(), so showEvent() alone
    // would leave old values in it.
    g_show->reload();
    g_show->raise();
    g_show->activateWindow();
    return g_show;
}

frmShowOpt *frmShowOpt::Instance()
{
    return g_show;
}

std::array<QCheckBox *, 6> frmShowOpt::boxes() const
{
    // In the order of ShowOptions::switches, on which reload() and values() rely.
    return {Gridlines, ColHeadings, RowHeadings, EditBar, Formulas, CellTypes};
}

std::array<QComboBox *, 3> frmShowOpt::lists() const
{
    // In the order of ShowOptions::modes: selections, then the horizontal and the vertical scroll
    // bar.
    return {Selections, HScrollBar, VScrollBar};
}

void frmShowOpt::reload()
{
    OptionsTarget *t = m_target ? m_target() : nullptr;
    Command1->setEnabled(t && !t->isMaster());
    if (!t)
        return;
    const ShowOptions v = t->showOptions();
    for (size_t i = 0; i < 6; ++i)
        boxes()[i]->setChecked(v.switches[i]);
    // Any mode other than 0 or 1 shows as Automatic. A stored 5 selects index 2, and OK would then
    // write back 2.
    for (size_t i = 0; i < 3; ++i)
        lists()[i]->setCurrentIndex(v.modes[i] == 0 ? 0 : v.modes[i] == 1 ? 1 : 2);
}

ShowOptions frmShowOpt::values() const
{
    ShowOptions v;
    for (size_t i = 0; i < 6; ++i)
        v.switches[i] = boxes()[i]->isChecked();
    for (size_t i = 0; i < 3; ++i)
        v.modes[i] = lists()[i]->currentIndex();
    return v;
}

void frmShowOpt::ok()
{
    OptionsTarget *t = m_target ? m_target() : nullptr;
    // Without a target that takes options nothing is written, and the dialog stays open.
    if (!t || t->isMaster())
        return;
    t->setShowOptions(values());
    hide();
}

void frmShowOpt::reject()
{
    // Keeps the dialog alive on Escape, as in frmAllowOpt::reject().
    hide();
}

void frmShowOpt::showEvent(QShowEvent *e)
{
    reload();
    QDialog::showEvent(e);
}

void ReloadOptionDialogs()
{
    // The pointer is tested first, as it is null before first use and after a close. A hidden
    // dialog is passed over because its showEvent() loads it when it is next shown.
    if (g_allow && g_allow->isVisible())
        g_allow->reload();
    if (g_show && g_show->isVisible())
        g_show->reload();
}

} // namespace quorix::forms
