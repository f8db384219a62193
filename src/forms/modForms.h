#pragma once

// The form windows and form files: new sheets, the opener, saves, the close question, the
// forms folder, the master preparation on the window's sheet, the selection guard and the
// toolbar refreshers. Commands act on the workspace's active form window unless they are
// given one.

#include "forms/MasterRules.h"

#include <QString>

class frmForms;
class frmMDI;
class QWidget;

// ---- program-wide state of the form windows ----
inline int PainterState = 0;       // the Format toolbar's painter state, reset by the forms set-up
inline int NewSheetCount = 0;      // number of the last "Sheet" name given; never reset
inline bool SaveFailed = false;    // the last save was refused, cancelled or failed
inline QString SavedFolder;        // the current folder when FormsWorkDir last started
inline bool JustOpened = false;    // from the opener's mode set-up to the end of its preparation
inline bool WasCustomized = false; // Customize Mode asked for a marker that had its "*"

// ---- window events ----
void frmForms_Form_Load(frmForms *f);
void frmForms_Form_Activate(frmForms *f);
void frmForms_Form_Resize(frmForms *f);
bool frmForms_Form_QueryUnload(frmForms *f); // false: the window stays open
void frmForms_Form_Unload(frmForms *f);
void frmForms_SS_StartEdit(frmForms *f);
void frmForms_SS_EndEdit(frmForms *f);
void frmForms_SS_CancelEdit(frmForms *f);
void frmForms_SS_KeyDown(frmForms *f, int keyCode, int shift);
void frmForms_SS_SelChange(frmForms *f);
void frmForms_SS_GotFocus(frmForms *f);

// ---- guards and helpers ----
bool AnyFormOpen();
// The workspace's active form window (its current child), or null.
frmForms *ActiveForm();
// The record of a form window (a dummy record for a window without a slot).
DocInfo &FormRecord(frmForms *f);
void CheckSheetResult(int code);
// True when `path` lies on the source drive (none when CDDrive is empty).
bool FormOnSourceDrive(const QString &path);

// ---- new sheets, open and save ----
frmForms *C_New();
void frmForms_FileNew_Click(frmMDI *w);
void frmForms_imgNew_MouseDown(frmMDI *w, int button, int shift, int x, int y);
void frmForms_imgNew_MouseUp(frmMDI *w, int button, int shift, int x, int y);
void frmForms_imgOpen_MouseDown(frmMDI *w, int button, int shift, int x, int y);
void frmForms_imgOpen_MouseUp(frmMDI *w, int button, int shift, int x, int y);
void frmForms_imgSave_MouseDown(frmMDI *w, int button, int shift, int x, int y);
void frmForms_imgSave_MouseUp(frmMDI *w, int button, int shift, int x, int y);
void FormOpenProc(const QString &path);
// Saves the given form window (the active one when null).
void FormSaveProc(frmForms *target = nullptr);
void FormSaveAsProc(bool unused, frmForms *target = nullptr);
void FormsWorkDir(const QString &step);
bool FormFileDialog(bool open, frmForms *target = nullptr);

// ---- File menu commands bound here ----
void frmForms_FileOpen_Click(frmMDI *w);
void frmForms_FileSave_Click(frmMDI *w);
void frmForms_FileSaveAs_Click(frmMDI *w);
void frmForms_FileClose_Click(frmMDI *w);
void frmForms_FileExit_Click(frmMDI *w);

// ---- master forms on the window ----
void frmForms_SetFormMode();
void SetEditMode(frmMDI *w, int mode, bool onlyIfChanged);
void frmForms_PrepForm(int mode);

// ---- refreshers of the Format toolbar, the zoom box and the Format menu ----
void frmForms_UpdateCBOFontAndSize(frmForms *f);
void frmForms_UpdateFace(frmForms *f);
void frmForms_UpdateAlignment(frmForms *f);
void frmForms_UpdateZoom(frmForms *f);
void frmForms_UpdateLockStatus(frmForms *f);

// ---- what the workspace calls ----
// The workspace's close: asks one form window (false: Cancel), then unloads it unasked.
bool FormQueryUnload(QWidget *form);
void UnloadForm(QWidget *form);
// Binds the forms menu items and buttons of this side (File New/Open/Save/Save As/Close/Main
// Menu, the two modes, imgNew, imgOpen, imgSave) and the poller's timer.
void BindFormWindowCommands(frmMDI *w);
