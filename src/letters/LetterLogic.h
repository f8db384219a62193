#pragma once

// The letter rules that need no window: the format a file name names, the source-drive test,
// the cut of a master down to its body, the letterhead, the folder tracking of the letter
// dialogs and the texts of the letter questions.

#include "shared/Globals.h"

#include <QString>

class QTextDocument;

// Format codes by the end of a file name: 3 the TXM container, 5 rich text, 4 HTML, 1 plain
// text. The last three characters (four for "HTML") are compared without regard to case; there
// is no test for a dot.
namespace LetterFormat {
constexpr int Plain = 1, Container = 3, Html = 4, Rich = 5;
}
int LetterFormatCode(const QString &path);

// True when path lies on the source drive (the CDDrive setting, Paths[1]), judged on canonical
// paths whole component by component; a file that does not exist yet is judged by its folder.
// An empty CDDrive means there is no source drive.
bool OnSourceDrive(const QString &path);

// A path handed in with a double quote at each end loses both.
QString StripPathQuotes(const QString &path);

// The folder part of a path: everything up to and including the last "/" ("" without one).
QString FolderOfPath(const QString &path);

// Cuts a master letter down to its body, the text between the markers "/~" and "~/". The body
// begins with the second character after "/~" (a master has a line break there) and ends just
// before "~/". Nothing happens unless "/~" is found and the first "~/" lies after it. The body
// keeps its character and paragraph formats, pictures and tables. Returns whether it cut.
bool CutMasterBody(QTextDocument *doc);

// Puts the four company lines at the very top of the document, each line's characters in its
// own font name, styles and colour (the size stays what the text there has), then five empty
// lines, in front of the letter as it was; one undo step. The letter's text, formats, pictures
// and tables stay as they were.
void InsertLetterheadText(QTextDocument *doc, const std::array<CompanyLine, 5> &lines);

// The folder tracking of the letter dialogs, word "Start", "Good" or "Bad" (anything else does
// nothing). "Start" remembers the current folder and makes the current letters folder (or,
// without one, LettersDest) current; "Good" takes the current folder as the letters folder;
// "Good" and "Bad" then go back to the remembered folder. Failures are ignored.
void LtrTrackPath(const QString &word);

// The question asked when a changed letter closes.
QString CloseLetterPrompt(const QString &caption);

// Messages of the letter files.
namespace LetterText {
inline const char *const SameNameOpen = "Cannot open a letter with the same name as an already open letter...";
inline const char *const SameNameSave = "Cannot save a letter with the same name as an already open letter...";
inline const char *const CantOpen = "Can't open file: ";
inline const char *const CantLoad = "Can't load file: ";
inline const char *const CantSave = "Can't save file: ";
inline const char *const WrongType = "Wrong file type: ";
QString SourceDriveRefusal();
} // namespace LetterText
