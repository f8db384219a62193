// Minimal bodies of the forms side's procedures, until the form windows land.

#include "workspace/modFormsCalls.h"

#include "platform/MsgBox.h"
#include "workspace/modMDI.h"

#include <QWidget>

namespace {
void NotYet()
{
    MsgBox(QStringLiteral("Forms are not available in this version."), Mb::OKOnly | Mb::Information);
}
} // namespace

void FormOpenProc(const QString &)
{
    NotYet();
}

void frmForms_FileNew_Click(frmMDI *)
{
    NotYet();
}

void frmForms_FileOpen_Click(frmMDI *)
{
    NotYet();
}

void FormsPollerTick(frmMDI *w)
{
    // The poller's first run shows the forms toolbar strip.
    if (w && w->Picture1 && !w->Picture1->isVisible() && w->isEnabled())
        w->Picture1->setVisible(true);
}

bool FormQueryUnload(QWidget *)
{
    return true;
}

void UnloadForm(QWidget *form)
{
    if (form)
        form->close();
}
