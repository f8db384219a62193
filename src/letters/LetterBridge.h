#pragma once

// Between the letter files (formats/letter) and a letter window's editing control: a letter
// read into a detached document goes into the control; the control's letter goes out to a file.

#include "formats/letter/LetterDoc.h"

class frmLetters;

// Hands a letter that was read into the window's control: its text, pictures fixed on pages,
// the pictures' own bytes and, for each page value the file gave (above 0), that value.
void PutLetterIntoWindow(frmLetters *w, letter::LetterDoc &&doc);

// Writes the window's letter to path in the given format, the whole file at once.
letter::WriteResult WriteLetterOfWindow(frmLetters *w, const QString &path, letter::LetterFormat format);
