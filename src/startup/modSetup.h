#pragma once

class QWidget;

// Shows the setup screen modally over the main menu and returns when it has closed.
// Returns true when the setup screen was closed from outside the program (the system ending
// it): the program then ends and the main menu is not shown again.
bool ShowSetupScreen(QWidget *mainMenu);
