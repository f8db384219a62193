#pragma once

// The letters toolbar of the workspace: nine picture buttons and the zoom box on picToolbar.
// The buttons act on the workspace's current letter window; SetLetterToolbarState and the
// letter windows' timer find them by name.

class frmMDI;
class PictureButton;
class QComboBox;

// Builds the buttons and the zoom box on w->picToolbar and binds them.
void BuildLettersToolbar(frmMDI *w);
// The toolbar's controls by name (null when absent).
PictureButton *ToolbarButton(frmMDI *w, const char *name);
QComboBox *ToolbarZoomBox(frmMDI *w);
