/*
 * Turns dialog texts into twips and back, and tests paper sizes and page measures given in twips.
 * A text passes through DlgStringToNumber, which settles the decimal comma, then LeadingNumber,
 * then the factor for the current DialogUnits; DlgString2Twips gives an empty optional when the
 * product does not fit. Those optionals are what IsPageValid takes. DialogUnits is shared program
 * state, so a text must be read under the same unit it was written in.
 */
#include "letters/modUnits.h"

#include "startup/modGlobal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

int DialogUnitFactor(const char *procedure)
{
    if (DialogUnits == 1)
        return 1440;
    if (DialogUnits == 2)
        return 567;
    const QString name = QString::fromLatin1(procedure);
    ShowUntrappedError(name, RuntimeError(51, QStringLiteral("QUORIX"),
                                          QStringLiteral("Internal Error in %1()").arg(name)));
}

// Gathers the accepted characters in a plain string and converts that: " - 1 2.5.7x" collects
// "-12.5", because the second point ends the number.
double LeadingNumber(const QString &text, bool *hasDigits)
{
    std::string clean;
    bool sign = false, point = false, digits = false, started = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char(' ') || ch == QLatin1Char('\t'))
            continue;
        const char c = ch.toLatin1();
        if (!started && !sign && (c == '-' || c == '+')) {
            sign = true;
            if (c == '-')
                clean += '-';
            continue;
        }
        if (c >= '0' && c <= '9') {
            clean += c;
            digits = started = true;
        } else if (c == '.' && !point) {
            clean += '.';
            point = started = true;
        } else {
            break;
        }
    }
    if (hasDigits)
        *hasDigits = digits;
    // Without a digit the string may be empty or just "-" or ".", so leaving here keeps back()
    // valid and ensures a digit remains when a trailing point is dropped.
    if (!digits)
        return 0.0;
    // from_chars does not take a lone trailing or leading point in every form; give it digits.
    if (clean.back() == '.')
        clean.pop_back();
    double value = 0;
    const char *first = clean.data();
    const char *last = first + clean.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Too large (a tiny value also lands here: then it is 0 for every purpose).
        const bool neg = clean.front() == '-';
        // from_chars reports too large and too small alike; a non-zero digit before the point
        // means too large.
        const std::size_t dot = clean.find('.');
        const std::string whole = clean.substr(neg ? 1 : 0, dot == std::string::npos ? std::string::npos : dot - (neg ? 1 : 0));
        const bool big = whole.find_first_not_of('0') != std::string::npos;
        if (!big)
            return 0.0;
        return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (ec != std::errc())
        return 0.0;
    return value;
}

double DlgStringToNumber(const QString &text, bool *hasDigits)
{
    QString copy = text;
    // Only the first comma changes, so "1.234,5" becomes "1.234.5" and reads as 1.234.
    const int comma = copy.indexOf(QLatin1Char(','));
    if (comma >= 0)
        copy[comma] = QLatin1Char('.');
    return LeadingNumber(copy, hasDigits);
}

std::optional<qint32> DlgString2Twips(const QString &text)
{
    const int factor = DialogUnitFactor("DlgString2Twips");
    // In centimetres "2,5" gives 1417.5 and rounds to the even 1418.
    const double twips = std::nearbyint(DlgStringToNumber(text) * factor);
    // Tested before the cast, since converting an out-of-range double to an integer is undefined.
    // Infinities fail here too.
    if (!(twips >= double(std::numeric_limits<qint32>::min()) && twips <= double(std::numeric_limits<qint32>::max())))
        return std::nullopt;
    return qint32(twips);
}

QString Twips2DlgString(double twips, const QLocale &locale)
{
    const int divisor = DialogUnitFactor("Twips2DlgString");
    QLocale loc = locale;
    loc.setNumberOptions(loc.numberOptions() | QLocale::OmitGroupSeparator);
    return loc.toString((twips + 0.0005) / divisor, 'f', 2);
}

QString DialogUnitLabel()
{
    return DialogUnits == 1 ? QStringLiteral("inch") : QStringLiteral("cm");
}

int PaperIndexFor(qint64 width, qint64 height)
{
    // The loop stops before the "User Defined" entry, so its zero sides are never compared. 11900
    // by 16840 is off by 6 and 3 and still counts as A4.
    for (int i = 0; i < UserDefinedPaper; ++i) {
        const PaperSize &p = PaperTable[i];
        if (std::llabs(height - p.height) <= 6 && std::llabs(width - p.width) <= 6)
            return i;
    }
    return UserDefinedPaper;
}

bool IsPageValid(std::optional<qint32> left, std::optional<qint32> top, std::optional<qint32> right,
                 std::optional<qint32> bottom, std::optional<qint32> width, std::optional<qint32> height)
{
    if (!left || !top || !right || !bottom || !width || !height)
        return false;
    // 64-bit sides keep 2 * w from overflowing.
    const qint64 w = *width, h = *height;
    const auto within = [](qint64 m, qint64 side) { return m > 0 && m <= side; };
    return within(*left, w) && within(*right, w) && within(*top, h) && within(*bottom, h)
           && w > 0 && 2 * w <= 32767 && h > 0 && h <= 32767;
}
