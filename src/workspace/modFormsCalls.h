#pragma once

// The calls the workspace makes into the forms side. Until the form windows and the forms
// commands exist, modFormsCalls.cpp gives each a minimal body; the forms side takes them over
// (and deletes that file) when it lands.

#include <QString>

class QWidget;
class frmMDI;

// Forms toolbar state the forms set-up starts (the painter button of the Format toolbar).
inline int PainterState = 0;

// The form opener: opens a workbook in a new form window (empty path: the Open dialog).
void FormOpenProc(const QString &path);
// Forms File > New and File > Open on the workspace.
void frmForms_FileNew_Click(frmMDI *w);
void frmForms_FileOpen_Click(frmMDI *w);
// One tick of the forms menu and toolbar poller.
void FormsPollerTick(frmMDI *w);
// A form window's close question (false: Cancel) and its unload without asking.
bool FormQueryUnload(QWidget *form);
void UnloadForm(QWidget *form);
