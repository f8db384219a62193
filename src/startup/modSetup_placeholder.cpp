#include "startup/modSetup.h"

#include "platform/MsgBox.h"

// Until the setup screen exists, Setup says so and the main menu comes back.
bool ShowSetupScreen(QWidget *)
{
    MsgBox(QStringLiteral("The setup screen is not available in this build."), Mb::OKOnly | Mb::Information);
    return false;
}
