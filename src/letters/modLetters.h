#pragma once

// PLACEHOLDER until the letters side lands: the letter procedures the workspace calls.

#include <QString>

class frmLetters;

// Creates a letter window, adds it to the workspace and runs its load. The caller sets its
// slot (Tag) and caption.
frmLetters *CreateLetterWindow();
// Opens a letter file in a new letter window; the empty path shows the Open dialog.
void FileOpenProc(const QString &path);
// Asks the close question when the letter changed; false means Cancel (keep it open).
bool LetterQueryUnload(frmLetters *w);
// Frees the letter's slot and closes its window without asking.
void UnloadLetter(frmLetters *w);
