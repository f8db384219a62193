#pragma once

// The display engine for Excel number format strings, in the C locale.
//
//   General, 0, 0.00, #,##0, percent, 0.00E+00, fractions (# ?/?, # ??/??, ?/8), dates and
//   times (d m y h s, mmm, mmmm, AM/PM, [h] [m] [s], .0 seconds), up to four sections
//   (positive;negative;zero;text) with [Red]-style colours and [<100]-style conditions,
//   "_x" spacing, "\x" escapes, "*x" fill, quoted text and the @ text placeholder.

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorix::numfmt {

struct FormatOptions {
    bool date1904 = false;  // the workbook's DATEMODE
};

struct FormatResult {
    QString text;
    // A [Red]-style colour: the BIFF palette index ([Black] 8, [White] 9, [Red] 10,
    // [Green] 11, [Blue] 12, [Yellow] 13, [Magenta] 14, [Cyan] 15, [ColorN] N + 7).
    std::optional<int> colorIndex;
    // "*x": the character that fills the cell's spare width, inserted at fillPos of text
    // (the text holds no fill character itself).
    QChar fillChar;
    int fillPos = -1;
    // The value did not fit the format (a negative date or time): shows as "#" signs.
    bool overflow = false;
};

FormatResult formatNumber(double value, const QString& format, const FormatOptions& opt = {});
FormatResult formatText(const QString& value, const QString& format);
// Booleans and errors are shown as their text (TRUE, FALSE, #DIV/0!) whatever the format.
FormatResult formatBoolean(bool value);

// Whether a format shows dates or times (so a typed date gets it, and a cell reads as one).
bool isDateFormat(const QString& format);

// Excel's General for a number: up to 11 characters, scientific when needed.
QString generalText(double value);

// The built-in formats that BIFF5 files imply (index 0-49; 23-36 are locale-specific and
// read as General). Empty for an index outside 0-49.
QString builtinFormat(int index);
// The built-in index of a format string (exact text), -1 when it is not built in.
int builtinFormatIndex(const QString& format);

// A COLORREF (0x00BBGGRR) of the standard BIFF palette for an index 8..63; 0 otherwise.
std::uint32_t standardPaletteColor(int index);

// A number typed into a cell, read as Excel reads typed entries (C locale, US dates):
// "1234.5", "-1e3", "1,234", "12%", "$5.25", "(5)", "1 1/2", "12/27/26", "27-Dec-26",
// "Dec-26", "27-Dec", "15:30", "3:30 PM", "12/27/26 15:30". format is the format the cell
// takes when it has none of its own (General), empty for a plain number. nullopt: text.
struct TypedNumber {
    double value = 0;
    QString format;
};
std::optional<TypedNumber> parseTypedNumber(const QString& text, const FormatOptions& opt = {});

// Serial date numbers: 1900 system (serial 1 = 1900-01-01, 60 = the fictitious
// 1900-02-29) or the 1904 system (serial 0 = 1904-01-01).
QDate serialToDate(double serial, bool date1904 = false);
double dateToSerial(const QDate& date, bool date1904 = false);

}  // namespace quorix::numfmt
