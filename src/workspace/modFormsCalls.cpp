// Minimal bodies of the forms side's procedures, until the form windows land.

#include "workspace/modFormsCalls.h"

#include "platform/MsgBox.h"
#include "workspace/modMDI.h"
#include "forms/FormsPoller.h"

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
    frmForms_Timer1_Timer(w);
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
