/*
 * Wraps one spreadsheet control in a child window and passes the events of both to the free
 * procedures of modForms, which hold the behaviour. Construction ends with the load procedure,
 * which takes a slot in Docs; closing or deleting the window runs the unload procedure, which
 * gives the slot back.
 */
#include "forms/frmForms.h"

#include "controls/sheet/SS.h"
#include "forms/modForms.h"
#include "workspace/modDocs.h"

#include <QCloseEvent>
#include <QVBoxLayout>

frmForms::frmForms(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmForms"));
    setWindowTitle(QStringLiteral("Sheet"));
    setAccessibleName(windowTitle());
    setFocusPolicy(Qt::StrongFocus);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    SS = new sheet::SS(this);
    SS->setObjectName(QStringLiteral("SS"));
    lay->addWidget(SS);
    setFocusProxy(SS);

    connect(SS, &sheet::SS::StartEdit, this, [this](const QString &, bool *) { frmForms_SS_StartEdit(this); });
    connect(SS, &sheet::SS::EndEdit, this, [this](const QString &, bool *) { frmForms_SS_EndEdit(this); });
    connect(SS, &sheet::SS::CancelEdit, this, [this] { frmForms_SS_CancelEdit(this); });
    connect(SS, &sheet::SS::KeyDown, this, [this](int key, int shift) { frmForms_SS_KeyDown(this, key, shift); });
    connect(SS, &sheet::SS::SelChange, this, [this] { frmForms_SS_SelChange(this); });
    connect(SS, &sheet::SS::GotFocus, this, [this] { frmForms_SS_GotFocus(this); });
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString &t) { setAccessibleName(t); });

    // Comes last because the load procedure works on SS at once.
    frmForms_Form_Load(this);
}

frmForms::~frmForms()
{
    // Covers a window deleted without being closed; after a close, m_unloaded makes this second
    // call return at once.
    frmForms_Form_Unload(this);
}

int frmForms::slot() const
{
    return DocSlotOf(this);
}

void frmForms::unloadWithoutAsking()
{
    // Must be set before close(), since closeEvent reads it to skip the question.
    m_approved = true;
    close();
}

void frmForms::closeEvent(QCloseEvent *e)
{
    if (!m_approved && !frmForms_Form_QueryUnload(this)) {
        e->ignore();
        return;
    }
    m_approved = true;
    frmForms_Form_Unload(this);
    e->accept();
}

void frmForms::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    frmForms_Form_Resize(this);
}

void frmForms::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
}
