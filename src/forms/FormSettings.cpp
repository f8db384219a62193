/*
 * Loads a settings file into the caller's CompanySettings: four company lines with their fonts,
 * then the sales tax text, then the source drive if a place for it is given. Values pass through
 * one reader that cuts and trims them. Numbers are parsed leniently, so text without a leading
 * number gives 0 and does not make the read fail.
 */
#include "forms/FormSettings.h"

#include "platform/ProfileFile.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace quorix::forms {

namespace {

// The leading number of a text, 0 when it does not begin with one (the runtime's Val).
double LeadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    int end = 0;
    if (end < t.size() && (t[end] == u'+' || t[end] == u'-'))
        ++end;
    while (end < t.size() && (t[end].isDigit() || t[end] == u'.'))
        ++end;
    // Shorter and shorter prefixes are tried because the scan also lets "1.2.3" through: that
    // fails, "1.2." fails, and "1.2" gives 1.2.
    for (int n = end; n > 0; --n) {
        bool ok = false;
        const double v = QLocale::c().toDouble(t.left(n), &ok);
        if (ok)
            return v;
    }
    return 0;
}

} // namespace

bool ReadFormSettings(const QString &path, CompanySettings &settings, QString *cdDrive, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = path + QStringLiteral(": no such settings file");
        return false;
    }
    ProfileDocument doc;
    if (!doc.load(path, error))
        return false;
    auto read = [&](const QString &section, const QString &key) {
        // The cut to 127 characters comes before trailing spaces go; leading spaces stay.
        QString v = doc.value(section, key).left(127);
        while (v.endsWith(QLatin1Char(' ')))
            v.chop(1);
        return v;
    };
    const QString user = QStringLiteral("user");
    for (int n = 1; n <= 4; ++n) {
        const QString d = QString::number(n);
        CompanyLine &line = settings.lines[n];
        line.Name = read(user, QStringLiteral("Name") + d);
        line.FontName = read(user, QStringLiteral("FontName") + d);
        line.FontSize = float(LeadingNumber(read(user, QStringLiteral("FontSize") + d)));
        line.FontBold = read(user, QStringLiteral("FontBold") + d) == QLatin1String("True");
        line.FontItalic = read(user, QStringLiteral("FontItalic") + d) == QLatin1String("True");
        line.FontUnderline = read(user, QStringLiteral("FontUnderline") + d) == QLatin1String("True");
        line.FontStrikeThru = read(user, QStringLiteral("FontStrikeThru") + d) == QLatin1String("True");
        const double c = std::nearbyint(LeadingNumber(read(user, QStringLiteral("FontColor") + d)));
        // The range test comes before the cast, as converting an out-of-range double to int is
        // undefined.
        line.FontColor = c >= -2147483648.0 && c <= 2147483647.0 ? int(c) : 0;
    }
    settings.salesTaxPct = read(QStringLiteral("configuration"), QStringLiteral("SalesTaxPct"));
    if (cdDrive) {
        QString cd = read(QStringLiteral("filespec"), QStringLiteral("CDDrive"));
        cd.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // "D:\" has become "D:/" by now and ends as "D:".
        if (cd.endsWith(QLatin1Char('/')))
            cd.chop(1);
        *cdDrive = cd;
    }
    return true;
}

} // namespace quorix::forms
