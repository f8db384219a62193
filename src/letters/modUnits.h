#pragma once

// Lengths of the letter dialogs: texts in inches or centimetres (DialogUnits) read into twips and
// written from them, the paper list of the page dialog and the rules of a valid page. No widgets.

#include "shared/Globals.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

// Twips per dialog unit: 1440 for inches (DialogUnits 1), 567 for centimetres (2). Any other
// DialogUnits is an internal error that ends the program through the fatal reporter, naming
// `procedure`.
int DialogUnitFactor(const char *procedure);

// The number a text begins with: blanks are skipped anywhere, then an optional sign, digits and
// one decimal point; the first other character ends it; 0 when there is none. Never overflows:
// a number too large for a double reads as an infinity of its sign. `hasDigits` tells whether
// any digit was read ("", ".", "-" and "abc" have none).
double LeadingNumber(const QString &text, bool *hasDigits = nullptr);

// LeadingNumber of the text with its first "," read as the decimal point ("8,5" is 8.5,
// "1,5,5" is 1.5).
double DlgStringToNumber(const QString &text, bool *hasDigits = nullptr);

// A dialog text in twips: DlgStringToNumber times the unit factor, halves to even. Empty when
// the result lies outside the signed 32-bit range (such a text is never a valid length).
std::optional<qint32> DlgString2Twips(const QString &text);

// Twips as a dialog text: (twips + 0.0005) / factor with two decimals, at least one digit before
// the separator, no grouping; the separator is the locale's (the user's by default).
QString Twips2DlgString(double twips, const QLocale &locale = QLocale());

// "inch" or "cm", the unit labels of the letter dialogs.
QString DialogUnitLabel();

// The paper list of the page dialog, in list order; "User Defined" (index 5) has no size.
struct PaperSize {
    const char *name;
    int width;
    int height;
};
inline constexpr std::array<PaperSize, 6> PaperTable{{
    {"A4", 11906, 16837},
    {"A5", 8418, 11906},
    {"B5", 9978, 14174},
    {"Letter", 12240, 15840},
    {"Legal", 12240, 20160},
    {"User Defined", 0, 0},
}};
inline constexpr int UserDefinedPaper = 5;

// The first paper whose sides both lie within 6 twips of width and height, else "User Defined".
int PaperIndexFor(qint64 width, qint64 height);

// A page the page dialog accepts: each margin above 0 and not beyond its side, the width above 0
// and at most 16383, the height above 0 and at most 32767. Values that could not be read
// (outside 32 bits) make the page invalid.
bool IsPageValid(std::optional<qint32> left, std::optional<qint32> top, std::optional<qint32> right,
                 std::optional<qint32> bottom, std::optional<qint32> width, std::optional<qint32> height);
