/*
 * Turns what is typed into the image, frame and table dialogs into checked numbers, and numbers
 * back into the texts the dialogs show. Nothing here keeps state, so the functions can be called
 * in any order.
 */
#include "letters/modLetterDialogs.h"

#include "letters/modUnits.h"

#include <algorithm>
#include <cmath>

BorderCheck CheckBorderText(const QString &text, const QString &name, int minimum, int maximum,
                            const QLocale &locale)
{
    BorderCheck r;
    bool digits = false;
    const double value = DlgStringToNumber(text, &digits);
    if (text.isEmpty() || !digits) {
        r.message = name + QStringLiteral(" is required.");
    } else if (value < minimum) {
        r.message = name + QStringLiteral(" must be at least ") + QString::number(minimum);
    } else if (value > maximum) {
        r.message = name + QStringLiteral(" must be no more than ") + QString::number(maximum);
    } else {
        r.accepted = true;
        QLocale loc = locale;
        // With group separators 1234.5 could come out as "1,234.50", and reading that text again
        // would take the first comma as the decimal point.
        loc.setNumberOptions(loc.numberOptions() | QLocale::OmitGroupSeparator);
        r.text = loc.toString(value, 'f', 2);
    }
    return r;
}

QString BorderResetPrompt(const QString &reason)
{
    return reason + QStringLiteral("\r\n\r\nDo you want to reset to last accepted value?");
}

int FrameStyleWord(int clicked, int checked)
{
    int word = 0;
    for (const int part : {0x01, 0x02, 0x04, 0x08, 0x10}) {
        if (!(clicked & part))
            continue;
        // Clicked 0x03 with checked 0x01 gives 0x01 | 0x200 = 0x201; a part that was not clicked
        // sets neither of its bits.
        if (checked & part)
            word |= part;
        else
            word |= part << 8;
    }
    if ((clicked & 0x80) && (checked & 0x80))
        word |= 0x80;
    if (clicked & 0x40)
        word |= (checked & 0x40) ? 0x40 : 0x20;
    return word;
}

int FramePointsToTwips(const QString &text, int low, int high)
{
    const double points = std::nearbyint(DlgStringToNumber(text));
    // Clamping while still a double keeps a huge number from overflowing the conversion to int.
    return int(std::clamp(points, double(low), double(high))) * 20;
}

QString FrameTwipsText(int twips)
{
    if (twips == -1)
        return QString();
    return QString::number(twips / 20.0, 'g', 10) + QStringLiteral(" pt");
}

QString FrameListEntry(int points)
{
    return QLatin1Char(' ') + QString::number(points) + QStringLiteral(" pt");
}

int TableColumnsFromText(const QString &text)
{
    const double c = std::nearbyint(LeadingNumber(text));
    // The test is negated so that NaN, which fails both comparisons, also gives 0.
    if (!(c >= -1e9 && c <= 1e9))
        return 0;
    return int(c);
}

double TableRowsFromText(const QString &text)
{
    return LeadingNumber(text);
}

bool TableSizeAccepted(double rows, int columns)
{
    // Rounding comes first, so 100.5 rows count as 100 and pass, while 0.5 becomes 0 and fails.
    const double r = std::nearbyint(rows);
    return r >= 1 && r <= 100 && columns >= 1 && columns <= 12;
}
