#pragma once

// The letter procedures: the letter window's load, layout, unload and change tracking, the
// spell check, the letterhead, and opening, saving and closing letter files. Every procedure
// takes the letter window it acts on; none looks for "the active window" to decide which letter
// to read or write.

#include "controls/spell/SpellChecker.h"

#include <QString>

class frmLetters;

// ---- the window ----

// Creates a letter window in the workspace and runs its load (the workspace must be loaded).
// The caller then binds its slot (Tag) and sets its caption.
frmLetters *CreateLetterWindow();
// The window's load.
void InitLetterWindow(frmLetters *w);
// The window's layout: the control fills the window under the ruler.
void ArrangeLetterWindow(frmLetters *w);
// The window's unload: frees its slot and brings the letters toolbar up to date.
void CloseLetterWindow(frmLetters *w);
// The letters toolbar and paragraph bar of the workspace, with or without open letters.
void SetLetterToolbarState(frmLetters *w, bool lettersOpen);

// The control's events.
void LtrTextChange(frmLetters *w);
void LtrTextError(frmLetters *w, const QString &description, bool &cancelDisplay);
void LtrTimerTick(frmLetters *w);
// While one lives, the letter controls' own error reports show nothing (the command that
// caused them tells the user itself); TextControlError is not set either.
class QuietControlErrors
{
public:
    QuietControlErrors();
    ~QuietControlErrors();
    QuietControlErrors(const QuietControlErrors &) = delete;
    QuietControlErrors &operator=(const QuietControlErrors &) = delete;
    static bool active();
};
// Keys of the control: the Insert key without Shift, Ctrl or Alt toggles overwrite mode.
// While Undo is blocked its own undo and redo keys (Ctrl+Z, Ctrl+Y,
// Ctrl+Shift+Z) are taken away (keyCode := 0), as the Edit menu's Undo and Redo do nothing.
void LtrTextKeyDown(frmLetters *w, int &keyCode, int shift);
// Clicks on the window, its control, the workspace's letters toolbar or paragraph bar close help.
void LtrCloseHelpOnClick();

// Spell-checks the letter; the correction dialog asks about each misspelt word.
void LtrSpellCheck(frmLetters *w);
// Applies one correction; start and stop are positions in the text as it was checked.
void ReplaceMisspelling(frmLetters *w, int start, int stop, const QString &word);
// Tests answer the correction dialog through this (an empty function shows the dialog again).
void SetSpellPromptForTesting(spell::CheckSession::Prompt prompt);

// Insert > Standard Header: the company letterhead at the top of the letter; marks it changed.
void InsertStandardHeader(frmLetters *w);
void LtrInsertStandardHeader(frmLetters *w);

// Undo and Redo of the Edit menu (nothing while the last change was a spell correction).
void LtrUndo(frmLetters *w);
void LtrRedo(frmLetters *w);

// ---- files ----

// Opens a letter: path names the file, or is empty for the Open dialog.
void FileOpenProc(const QString &path);
// Save and Save As of the given letter window.
void FileSaveProc(frmLetters *w);
void FileSaveAsProc(frmLetters *w);
// The Save As dialog for the letter; the chosen path, or "" when cancelled.
QString SaveAsDialog(frmLetters *w);
// Writes the letter of window w to path, in the format its name ends in. False when nothing
// was written (refused or failed); the letter then keeps its name and stays changed.
bool SaveLetterFile(frmLetters *w, const QString &path);

// The close question of a changed letter; false means the window stays open.
bool LetterQueryUnload(frmLetters *w);
// Frees the letter's slot and closes its window without asking.
void UnloadLetter(frmLetters *w);
