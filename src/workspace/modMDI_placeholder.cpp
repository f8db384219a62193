#include "workspace/modMDI.h"

#include "platform/MsgBox.h"
#include "startup/modMain.h"
#include "startup/frmMain.h"

#include <QTimer>

// Until the workspace exists, its button says so and the main menu comes back.
void ShowWorkspace()
{
    MsgBox(QStringLiteral("The workspace is not available in this build."), Mb::OKOnly | Mb::Information);
    QTimer::singleShot(0, [] {
        if (MainMenuWindow())
            MainMenuWindow()->show();
    });
}
