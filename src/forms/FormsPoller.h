#pragma once

// The forms menu and toolbar poller: on each tick of the workspace's Timer1 it brings the forms
// menus and toolbar buttons in line with the active form (none, a plain sheet, a master form in
// either mode), writing a property only when it differs, and stacks the three toolbar panels
// of the strip.

#include <QString>
#include <QStringList>

class frmMDI;
class QObject;
class QWidget;

// Writes the Visible (visible = true) or Enabled property of a forms control (a QAction, a
// QWidget or a TwinHalf) when it differs from `wanted`, and returns whether anything changed
// since the last reset. With reset set, clears that record and does nothing else.
bool CheckVisibleEnabled(QObject *control, bool visible, bool wanted, bool reset = false);
// The Enabled property as set, also for a hidden QAction (which reports itself disabled).
bool ControlEnabled(const QObject *control);
bool ControlVisible(const QObject *control);

// One tick of the poller.
void frmForms_Timer1_Timer(frmMDI *w);
// Shows, hides and stacks the File, Drawing and Format panels from the active form's record;
// sets `changed` when the layout differed (never clears it).
void ArrangeFormToolbars(frmMDI *w, bool &changed);

// The document window the forms commands act on (the workspace's current child), or null.
QWidget *ActiveFormWindow(const frmMDI *w);

// The names the poller writes, in its order: the no-form state's shown and hidden controls,
// the first form tick's shown controls, and the 37 controls shown only for plain sheets.
QStringList NoFormShown();
QStringList NoFormHidden();
QStringList FirstFormShown();
QStringList PlainOnly();
