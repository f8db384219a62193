#pragma once

// The open-document table. Every open document window owns one numbered slot of Docs (see
// shared/Globals.h); the slot number is written into the window's "Tag" property as decimal
// text ("12") and is the window's identity for the rest of the program. Element 0 is never a
// document. Slots are reused, lowest free first; the table grows one element at a time and
// never shrinks while the workspace is open. In letters mode LetterWindows holds the letter
// windows by the same slot numbers and always has the same size as Docs.
//
// DocTable is the one owner of Docs and LetterWindows: every change of the table's size or of a
// slot's Free flag goes through it. Other code reads and writes the other fields of a slot's
// record directly (Docs[slot].Modified and so on).

#include "shared/Globals.h"

#include <QPointer>
#include <QString>
#include <QVector>

class QWidget;
class frmLetters;

// The letter windows by slot (letters mode only); entry 0 holds no window. An entry may be
// empty, or hold an unloaded (destroyed) window, which reads as null.
inline QVector<QPointer<frmLetters>> LetterWindows;

class DocTable
{
public:
    // Sizes the tables for a fresh workspace: letters mode 0..1 for both Docs and
    // LetterWindows, forms mode Docs 0..0 (LetterWindows untouched). Discards their contents.
    static void reset(bool lettersMode);
    // The slot for a new document (1 or more): the lowest free slot, its flags cleared, or a
    // new element when none is free.
    static int alloc();
    // Number of slots in use.
    static int count();
    // The upper bound of the slot range (LetterWindows in letters mode, else Docs).
    static int upperBound();
    // Frees a slot when its window unloads: Free True, FileName empty and, for forms,
    // CustomizeMode False. Slot numbers outside the table are ignored.
    static void free(int slot);
    // Writes the slot number into the window's Tag.
    static void bind(QWidget *window, int slot);
    // The slot in a window's Tag (a document widget or its sub-window); 0 when it has none.
    static int slotOf(const QWidget *window);
    // True when `slot` is a slot of the table (1 to the upper bound).
    static bool valid(int slot);
};

// The procedures the rest of the program calls.
int AllocDocSlot();
int CountOpenDocuments();
void FreeDocSlot(int slot);
int DocSlotOf(const QWidget *window);

// Opens a new untitled letter window ("Untitled:" and the slot number). Letters mode only.
void FileNewProc();
