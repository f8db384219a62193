#pragma once

// The rules of the image, frame and table dialogs that need no window.

#include <QLocale>
#include <QString>

// ---- image borders ----

// The outcome of checking one border text (a length in the dialog's unit).
struct BorderCheck {
    bool accepted = false;
    QString message;   // the reason for a rejection, e.g. "Left Border is required."
    QString text;      // an accepted value written with two decimals
};

// Checks a border text against [minimum, maximum]. The text is read as the letter dialogs read
// lengths (first comma as the decimal point, the leading number counts). An empty text, and a
// text without any digit (a lone "."), is "<name> is required."; a number outside the range is
// "<name> must be at least <minimum>" or "<name> must be no more than <maximum>".
BorderCheck CheckBorderText(const QString &text, const QString &name, int minimum, int maximum,
                            const QLocale &locale = QLocale());

// The question that follows a rejection: the reason, two line breaks, then the reset question.
QString BorderResetPrompt(const QString &reason);

// ---- paragraph frames ----

// The style word the frame dialog sends: for each of the five parts (left, right, top, bottom,
// tab lines) the user clicked, its bit in the low byte when checked and in the high byte when
// not; connected frames 0x80 when clicked and checked; double lines, when clicked, 0x40 when
// checked and 0x20 (single lines) when not. `clicked` and `checked` are frame bits.
int FrameStyleWord(int clicked, int checked);

// A width or distance text in points, as whole points clamped to [low, high] (halves to even;
// the first comma is the decimal point; no number counts as 0), in twips (20 per point).
int FramePointsToTwips(const QString &text, int low, int high);

// How the frame dialog shows a width or distance in twips: points and " pt" ("2 pt", "1.5 pt",
// always with "."), or "" for -1 (the selected paragraphs differ).
QString FrameTwipsText(int twips);

// The entries of the width (1..12) and distance (0..12) lists: " 1 pt" ... " 12 pt".
QString FrameListEntry(int points);

// ---- tables ----

// The column count the table dialog hands on: the leading number halves to even; a number
// beyond the int range becomes 0, which the control refuses.
int TableColumnsFromText(const QString &text);
// The row count: the leading number, unrounded (the control rounds it).
double TableRowsFromText(const QString &text);
// Whether the control takes a table of that size: 1..100 rows (after rounding), 1..12 columns.
bool TableSizeAccepted(double rows, int columns);
