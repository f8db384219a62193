#pragma once

// Shows the workspace window in the mode AppMode names (1 letters, 2 forms); its load builds
// that mode and hides the main menu.
void ShowWorkspace();
