#pragma once

// The forms-mode menu bar of the workspace and its forms toolbar strip (Picture1 with the
// File, Drawing and Format panels). Every menu, item, separator, button, box and swatch carries
// its control name as objectName ("FileNew", "EditMode(1)", "imgFace(0)", "imgSaveDown"), and
// FormsControl finds it by that name, so commands can be attached to them from anywhere:
//
//     connect(FormsAction(w, "EditCut"), &QAction::triggered, ...);
//     connect(FormsButton(w, "imgCut"), &TwinButton::upMouseUp, ...);
//
// Menus are found as their menu action (visibility and enabled state live there); FormsMenu
// gives the QMenu. A picture button and its pressed twin are one TwinButton whose two halves
// carry the two names (see TwinButton.h). Geometry on the strip is kept in twips in the
// dynamic properties "twipsLeft", "twipsTop", "twipsWidth" and "twipsHeight".

#include <QString>
#include <QStringList>

class frmMDI;
class QAction;
class QMenu;
class QObject;
class QWidget;
class TwinButton;

// Builds the forms menus into w's forms-mode members (FileMenu, EditMenu, ...), with the
// captions, shortcuts and design states of the forms menu bar. Binds nothing.
void BuildFormsMenus(frmMDI *w);
// Builds the toolbar strip Picture1 and its panels and controls into w (Picture1, Panel3D1,
// Panel3D3, Panel3D5, cboFont, cboSize, cboZoom). Binds nothing.
void BuildFormsToolbars(frmMDI *w);

// Anything of the forms bars by its name: a QAction (items, separators, menus), a QWidget
// (panels, boxes, buttons, labels) or a TwinHalf. Null when there is no such name.
QObject *FormsControl(const frmMDI *w, const QString &name);
QAction *FormsAction(const frmMDI *w, const QString &name);
QMenu *FormsMenu(const frmMDI *w, const QString &name);
TwinButton *FormsButton(const frmMDI *w, const QString &name);
QWidget *FormsWidget(const frmMDI *w, const QString &name);

// The names of the forms menu bar in order: menus, then their items, depth first.
QStringList FormsMenuNames(const frmMDI *w);

// Places a widget of the strip by twips (Left, Top, Width, Height) and records them.
void PlaceTwips(QWidget *c, int left, int top, int width, int height);
void SetTopTwips(QWidget *c, int top);
void SetWidthTwips(QWidget *c, int width);
void SetHeightTwips(QWidget *c, int height);
int TwipsOf(const QWidget *c, const char *which); // "left", "top", "width", "height"
