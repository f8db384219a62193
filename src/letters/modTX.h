#pragma once

// The letter commands of the Edit, Insert, Format, View and Window menus, the reactions of the
// letter's editing control to the right button and the Insert key, and the edit operations the
// workspace's letters toolbar shares. Every command is handed the letter window it acts on: the
// window whose menu was used, or for the toolbar the workspace's current letter
// (ActiveLetter()), never whichever sub-window happens to be active.

#include <QString>

class CommonDialog;
class frmLetters;
class frmMDI;
class QAction;
class QComboBox;
namespace richtext {
class TextControl;
}

// The workspace's current letter window (the toolbar's target), or null.
frmLetters *ActiveLetter();

// ---- Edit ----
void LetterCut(frmLetters *w);
void LetterCopy(frmLetters *w);
void LetterPaste(frmLetters *w);     // any failure of the paste is ignored
void LetterDelete(frmLetters *w);
// 1 search, 2 replace: the control's own modeless dialog.
void LetterFindReplace(frmLetters *w, int mode);
// Selects the whole text under the hourglass.
void LetterSelectAll(frmLetters *w);

// ---- Format ----
// 1 text colour, 2 background colour, through the workspace's common dialog. The dialog starts
// on the selection's colour (black when it holds several); Cancel changes nothing, and so does
// choosing the single colour the selection already has.
void ChooseLetterColor(frmLetters *w, int which);
// The same with the dialog given (the workspace's CmDialog1 in the program).
void ChooseLetterColor(frmLetters *w, int which, CommonDialog &dlg);

// ---- Insert ----
// Insert > Text: a text or rich-text file at the caret. A name whose last three characters are
// "RTF" in any case goes through the rich-text import, anything else through the plain import.
void InsertTextFile(frmLetters *w);
void InsertTextFile(frmLetters *w, CommonDialog &dlg);
// Insert > Image: a picture at the caret (atCaret) or fixed on the page at x, y twips, y counted
// from the top of the part of the letter in view. Failures show one message.
void InsertImage(bool atCaret, richtext::TextControl *tx, CommonDialog &dlg, int x, int y);
// "Images (*.png *.PNG);;All Files (*)" as the common dialog's "text|patterns" filter.
QString DialogFilterFromQt(const QString &qtFilters);
// True when the name's last three characters are "RTF" in any case.
bool IsRtfName(const QString &path);

// ---- View ----
void ToggleToolbar(frmLetters *w);
void ToggleParagraphBar(frmLetters *w);
void ToggleStatusBar(frmLetters *w);
void ToggleRuler(frmLetters *w);
// The menus' opening refresh.
void LtrViewMenuOpen(frmLetters *w);
void LtrFormatMenuOpen(frmLetters *w);
void LtrInsertMenuOpen(frmLetters *w);
// View > Zoom item 1..5 and View > Normal (1) / Page (2).
void LtrZoomItem(frmLetters *w, int index);
void LtrViewLayout(frmLetters *w, int index);
// The zoom steps of the View menu and the toolbar's zoom box.
inline constexpr int kZoomSteps[5] = {30, 50, 75, 100, 200};

// The toolbar's zoom box: the current letter's zoom = the leading number of the box's text.
// A text without a leading number changes nothing.
void SetLetterZoom(frmMDI *ws);
void SetLetterZoom(frmLetters *w, const QString &text);

// ---- the control's mouse ----
// The right button toggles the zoom: 100 gives 50, anything else 100.
void LtrTextMouseDown(frmLetters *w, int button, int shift, int x, int y);
