#pragma once

#include <QString>

class QWidget;
class frmMain;

// Creates and shows the main menu window (its load runs now).
void ShowMainMenu();
// The main menu window while it is loaded, else null.
frmMain *MainMenuWindow();

// Main menu procedures (the window's handlers pass to these).
void InitMainMenu(frmMain *w);
void SetMainMenuLayout(frmMain *w);
void MainMenuClick(frmMain *w, int index);
void CloseMainMenu(frmMain *w);

// Designed size of the main menu window's client area, in twips.
constexpr int kMainMenuWidthTw = 8985;
constexpr int kMainMenuHeightTw = 5655;
