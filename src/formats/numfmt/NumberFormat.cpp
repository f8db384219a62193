#include "formats/numfmt/NumberFormat.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>

namespace quorix::numfmt {

namespace {

constexpr double kMaxSerial = 2958465.99999999;  // 9999-12-31 23:59:59

// ---------------------------------------------------------------------------------------
// Decimal digits the way Excel shows them: 15 significant digits, halves away from zero.

struct Digits {
    QString intPart;   // no leading zeros; empty for zero
    QString fracPart;  // exactly `decimals` digits
};

// The first 15 significant digits of a > 0, correctly rounded, and the decimal exponent of
// the first: a ~ d0.d1...d14 x 10^exp. The shortest round-trip digits are the same digits
// whenever there are at most 15 of them, which is nearly always, and they are much cheaper.
void sigDigits15(double a, char mant[15], int &exp)
{
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    int n = 0;
    const char *p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.')
            ++n;
    if (n > 15) {
        res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
        p = buf;
        while (p < res.ptr && *p != 'e')
            ++p;
    }
    int k = 0;
    for (const char *q = buf; q < p && k < 15; ++q)
        if (*q != '.')
            mant[k++] = *q;
    while (k < 15)
        mant[k++] = '0';
    exp = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp);
}

Digits decimalDigits(double v, int decimals)
{
    Digits d;
    v = std::fabs(v);
    if (decimals > 30)
        decimals = 30;
    if (v == 0 || !std::isfinite(v)) {
        d.fracPart = QString(decimals, u'0');
        return d;
    }
    char m15[15];
    int exp = 0;
    sigDigits15(v, m15, exp);
    // "d.dddddddddddddde+XX"
    const QString mant = QString::fromLatin1(m15, 15);
    // Value = 0.mant * 10^(exp+1)
    const int intLen = exp + 1;
    const int keep = intLen + decimals;  // digits of mant kept
    QString all;
    if (keep <= 0) {
        // Every kept digit is zero; round up when the first dropped digit is 5 or more.
        bool up = keep == 0 && mant.at(0) >= u'5';
        all = QString(decimals, u'0');
        if (up) {
            if (decimals > 0) {
                all[decimals - 1] = u'1';
            } else {
                d.intPart = QStringLiteral("1");
            }
        }
        if (decimals > 0)
            d.fracPart = all;
        return d;
    }
    QString digits = mant.leftJustified(std::max(keep, 15), u'0');
    bool up = keep < digits.size() && digits.at(keep) >= u'5';
    digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (digits.at(i) == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(u'1');
    }
    const int il = digits.size() - decimals;
    if (il > 0) {
        d.intPart = digits.left(il);
        d.fracPart = digits.mid(il);
    } else {
        d.fracPart = QString(-il, u'0') + digits;
    }
    while (d.intPart.startsWith(u'0'))
        d.intPart.remove(0, 1);
    return d;
}

// ---------------------------------------------------------------------------------------
// Format sections

enum class Tok {
    Literal,     // text
    Digit,       // ch: '0', '#', '?'
    Point,       // decimal point
    Comma,       // thousands separator or scale
    Percent,
    Exp,         // text: "E+", "E-"
    Slash,       // fraction bar
    DenomFixed,  // text: fixed denominator digits
    Text,        // @
    Fill,        // ch
    General,
    // dates and times
    Year,        // n = digits shown (2 or 4)
    Month,       // n = 1, 2, 3 (short name), 4 (full), 5 (first letter)
    Minute,      // n = 1, 2
    Day,         // n = 1, 2, 3 (short weekday), 4 (full weekday)
    Hour,        // n = 1, 2
    Second,      // n = 1, 2
    Elapsed,     // ch: 'h', 'm', 's'; n = digits
    AmPm,        // text as written: "AM/PM", "am/pm", "A/P", "a/p"
    SubSecond,   // n = digits
};

struct Token {
    Tok t;
    QChar ch;
    int n = 0;
    QString text;
};

enum class Cond { None, Lt, Le, Gt, Ge, Eq, Ne };

struct Section {
    QList<Token> toks;
    std::optional<int> color;
    Cond cond = Cond::None;
    double condValue = 0;
    bool isDate = false;
    bool hasText = false;
    bool isGeneral = false;
    bool isFraction = false;
    bool isScientific = false;
    bool hasAmPm = false;
    bool empty = true;
};

struct Format {
    QList<Section> sections;
};

std::optional<int> colorByName(const QString& n)
{
    static const char* names[] = {"black", "white", "red", "green", "blue", "yellow", "magenta", "cyan"};
    for (int i = 0; i < 8; ++i)
        if (n.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return 8 + i;
    if (n.startsWith(QLatin1String("color"), Qt::CaseInsensitive)) {
        bool ok = false;
        int k = n.mid(5).toInt(&ok);
        if (ok && k >= 1 && k <= 56)
            return k + 7;
    }
    return std::nullopt;
}

bool parseCondition(const QString& b, Section& s)
{
    static const struct { const char* t; Cond c; } ops[] = {
        {"<=", Cond::Le}, {">=", Cond::Ge}, {"<>", Cond::Ne}, {"<", Cond::Lt}, {">", Cond::Gt}, {"=", Cond::Eq}};
    for (const auto& o : ops) {
        if (b.startsWith(QLatin1String(o.t))) {
            bool ok = false;
            double v = b.mid(int(qstrlen(o.t))).trimmed().toDouble(&ok);
            if (!ok)
                return false;
            s.cond = o.c;
            s.condValue = v;
            return true;
        }
    }
    return false;
}

void addLiteral(Section& s, const QString& text)
{
    if (!s.toks.isEmpty() && s.toks.back().t == Tok::Literal) {
        s.toks.back().text += text;
        return;
    }
    s.toks.push_back({Tok::Literal, QChar(), 0, text});
}

Section parseSection(const QString& f)
{
    Section s;
    s.empty = f.isEmpty();
    const int n = f.size();
    int i = 0;
    auto lower = [&](int k) { return k < n ? f.at(k).toLower() : QChar(); };
    auto run = [&](QChar c) {
        int k = i;
        while (k < n && f.at(k).toLower() == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        const QChar c = f.at(i);
        const QChar lc = c.toLower();
        if (c == u'"') {
            int j = f.indexOf(u'"', i + 1);
            if (j < 0)
                j = n;
            addLiteral(s, f.mid(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        if (c == u'\\') {
            if (i + 1 < n)
                addLiteral(s, QString(f.at(i + 1)));
            i += 2;
            continue;
        }
        if (c == u'_') {
            addLiteral(s, QStringLiteral(" "));
            i += 2;
            continue;
        }
        if (c == u'*') {
            if (i + 1 < n)
                s.toks.push_back({Tok::Fill, f.at(i + 1), 0, {}});
            i += 2;
            continue;
        }
        if (c == u'[') {
            int j = f.indexOf(u']', i + 1);
            if (j < 0)
                j = n;
            const QString b = f.mid(i + 1, j - i - 1);
            i = j + 1;
            if (auto col = colorByName(b)) {
                s.color = col;
            } else if (!b.isEmpty() && (b.at(0) == u'<' || b.at(0) == u'>' || b.at(0) == u'=')) {
                parseCondition(b, s);
            } else if (!b.isEmpty() && (b.at(0).toLower() == u'h' || b.at(0).toLower() == u'm' ||
                                         b.at(0).toLower() == u's')) {
                bool same = true;
                for (QChar x : b)
                    same = same && x.toLower() == b.at(0).toLower();
                if (same) {
                    s.toks.push_back({Tok::Elapsed, b.at(0).toLower(), int(b.size()), {}});
                    s.isDate = true;
                }
            } else if (b.startsWith(u'$')) {
                // [$EUR-407]: a currency symbol and a locale; show the symbol.
                int dash = b.indexOf(u'-');
                addLiteral(s, b.mid(1, dash < 0 ? -1 : dash - 1));
            }
            continue;
        }
        if (f.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            s.toks.push_back({Tok::General, QChar(), 0, {}});
            s.isGeneral = true;
            i += 7;
            continue;
        }
        if (f.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            s.toks.push_back({Tok::AmPm, QChar(), 0, f.mid(i, 5)});
            s.isDate = s.hasAmPm = true;
            i += 5;
            continue;
        }
        if (f.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            s.toks.push_back({Tok::AmPm, QChar(), 0, f.mid(i, 3)});
            s.isDate = s.hasAmPm = true;
            i += 3;
            continue;
        }
        if (c == u'0' || c == u'#' || c == u'?') {
            s.toks.push_back({Tok::Digit, c, 0, {}});
            ++i;
            continue;
        }
        if (c.isDigit() && !s.toks.isEmpty() && s.toks.back().t == Tok::Slash) {
            int k = i;
            while (k < n && f.at(k).isDigit())
                ++k;
            s.toks.push_back({Tok::DenomFixed, QChar(), 0, f.mid(i, k - i)});
            i = k;
            continue;
        }
        if (c == u'.') {
            // ".00" after seconds: fractions of a second.
            bool afterSecond = false;
            for (int k = int(s.toks.size()) - 1; k >= 0; --k) {
                const Token& t = s.toks.at(k);
                if (t.t == Tok::Literal)
                    continue;
                afterSecond = t.t == Tok::Second || (t.t == Tok::Elapsed && t.ch == u's');
                break;
            }
            if (afterSecond && i + 1 < n && f.at(i + 1) == u'0') {
                int k = i + 1;
                while (k < n && f.at(k) == u'0')
                    ++k;
                s.toks.push_back({Tok::SubSecond, QChar(), std::min(k - i - 1, 3), {}});
                i = k;
                continue;
            }
            s.toks.push_back({Tok::Point, QChar(), 0, {}});
            ++i;
            continue;
        }
        if (c == u',') {
            s.toks.push_back({Tok::Comma, QChar(), 0, {}});
            ++i;
            continue;
        }
        if (c == u'%') {
            s.toks.push_back({Tok::Percent, QChar(), 0, {}});
            ++i;
            continue;
        }
        if ((c == u'E' || c == u'e') && i + 1 < n && (f.at(i + 1) == u'+' || f.at(i + 1) == u'-')) {
            s.toks.push_back({Tok::Exp, QChar(), 0, QString(u'E') + f.at(i + 1)});
            s.isScientific = true;
            i += 2;
            continue;
        }
        if (c == u'/') {
            s.toks.push_back({Tok::Slash, QChar(), 0, {}});
            ++i;
            continue;
        }
        if (c == u'@') {
            s.toks.push_back({Tok::Text, QChar(), 0, {}});
            s.hasText = true;
            ++i;
            continue;
        }
        if (lc == u'y') {
            int k = run(u'y');
            s.toks.push_back({Tok::Year, QChar(), k <= 2 ? 2 : 4, {}});
            s.isDate = true;
            i += k;
            continue;
        }
        if (lc == u'm') {
            int k = run(u'm');
            s.toks.push_back({Tok::Month, QChar(), std::min(k, 5), {}});
            s.isDate = true;
            i += k;
            continue;
        }
        if (lc == u'd') {
            int k = run(u'd');
            s.toks.push_back({Tok::Day, QChar(), std::min(k, 4), {}});
            s.isDate = true;
            i += k;
            continue;
        }
        if (lc == u'h') {
            int k = run(u'h');
            s.toks.push_back({Tok::Hour, QChar(), std::min(k, 2), {}});
            s.isDate = true;
            i += k;
            continue;
        }
        if (lc == u's') {
            int k = run(u's');
            s.toks.push_back({Tok::Second, QChar(), std::min(k, 2), {}});
            s.isDate = true;
            i += k;
            continue;
        }
        addLiteral(s, QString(c));
        ++i;
        (void)lower;
    }
    // "m" next to hours or seconds means minutes.
    for (int k = 0; k < s.toks.size(); ++k) {
        Token& t = s.toks[k];
        if (t.t != Tok::Month || t.n > 2)
            continue;
        bool minute = false;
        for (int p = k - 1; p >= 0; --p) {
            const Tok pt = s.toks.at(p).t;
            if (pt == Tok::Literal)
                continue;
            minute = pt == Tok::Hour || (pt == Tok::Elapsed && s.toks.at(p).ch == u'h');
            break;
        }
        for (int q = k + 1; q < s.toks.size() && !minute; ++q) {
            const Tok qt = s.toks.at(q).t;
            if (qt == Tok::Literal)
                continue;
            minute = qt == Tok::Second || (qt == Tok::Elapsed && s.toks.at(q).ch == u's');
            break;
        }
        if (minute)
            t.t = Tok::Minute;
    }
    for (const Token& t : s.toks)
        if (t.t == Tok::Slash && !s.isDate)
            s.isFraction = true;
    if (s.isDate) {
        // A date has no digit placeholders: show them as the characters they are.
        for (Token& t : s.toks) {
            if (t.t == Tok::Digit || t.t == Tok::Comma || t.t == Tok::Percent || t.t == Tok::Slash ||
                t.t == Tok::Point || t.t == Tok::DenomFixed || t.t == Tok::Exp) {
                QString lit = t.t == Tok::Digit ? QString(t.ch)
                              : t.t == Tok::Comma ? QStringLiteral(",")
                              : t.t == Tok::Percent ? QStringLiteral("%")
                              : t.t == Tok::Slash ? QStringLiteral("/")
                              : t.t == Tok::Point ? QStringLiteral(".")
                                                  : t.text;
                t = {Tok::Literal, QChar(), 0, lit};
            }
        }
        s.isFraction = s.isScientific = false;
    }
    return s;
}

QStringList splitSections(const QString& f)
{
    QStringList out;
    QString cur;
    bool quote = false;
    bool bracket = false;
    for (int i = 0; i < f.size(); ++i) {
        QChar c = f.at(i);
        if (quote) {
            cur += c;
            if (c == u'"')
                quote = false;
            continue;
        }
        if (bracket) {
            cur += c;
            if (c == u']')
                bracket = false;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            cur += c;
            if (i + 1 < f.size())
                cur += f.at(++i);
            continue;
        }
        if (c == u'"')
            quote = true;
        if (c == u'[')
            bracket = true;
        if (c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    while (out.size() > 4)
        out.removeLast();
    return out;
}

const Format& parsedFormat(const QString& f)
{
    thread_local QHash<QString, Format> cache;
    auto it = cache.constFind(f);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 2000)
        cache.clear();
    Format fmt;
    const QStringList parts = splitSections(f.isEmpty() ? QStringLiteral("General") : f);
    for (const QString& p : parts)
        fmt.sections << parseSection(p);
    return *cache.insert(f, fmt);
}

bool condHolds(const Section& s, double v)
{
    switch (s.cond) {
    case Cond::None: return true;
    case Cond::Lt: return v < s.condValue;
    case Cond::Le: return v <= s.condValue;
    case Cond::Gt: return v > s.condValue;
    case Cond::Ge: return v >= s.condValue;
    case Cond::Eq: return v == s.condValue;
    case Cond::Ne: return v != s.condValue;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Rendering

struct Out {
    QString text;
    QChar fill;
    int fillPos = -1;
};

void emitFill(Out& o, QChar c)
{
    if (o.fillPos < 0) {
        o.fill = c;
        o.fillPos = o.text.size();
    }
}

QString groupDigits(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        out += digits.at(i);
        const int fromRight = n - 1 - i;
        if (fromRight > 0 && fromRight % 3 == 0)
            out += u',';
    }
    return out;
}

// Formats the integer placeholders (and literals among them) of toks[from, to).
// Returns the text for that span.
void renderInteger(const QList<Token>& toks, int from, int to, QString digits, bool group, Out& o)
{
    // Placeholders in the span.
    QList<int> ph;
    for (int k = from; k < to; ++k)
        if (toks.at(k).t == Tok::Digit)
            ph << k;
    const int nph = int(ph.size());
    // The digits each placeholder shows, right-aligned; the first one takes any excess.
    QStringList shown(nph);
    const int nd = digits.size();
    for (int p = 0; p < nph; ++p) {
        const int fromRight = nph - 1 - p;
        const QChar kind = toks.at(ph[p]).ch;
        if (fromRight < nd) {
            shown[p] = digits.at(nd - 1 - fromRight);
        } else {
            shown[p] = kind == u'0' ? QStringLiteral("0") : (kind == u'?' ? QStringLiteral(" ") : QString());
        }
    }
    if (nph > 0 && nd > nph)
        shown[0] = digits.left(nd - nph + 1);
    if (group) {
        // Group the digit string that the placeholders show as a whole.
        QString all;
        for (int p = 0; p < nph; ++p)
            all += shown[p];
        QString lead;
        while (all.startsWith(u' ')) {
            lead += u' ';
            all.remove(0, 1);
        }
        QString grouped = lead + groupDigits(all);
        // Put the grouped text at the first placeholder and clear the others; literals
        // between grouped digits are rare enough to go after them.
        for (int p = 0; p < nph; ++p)
            shown[p] = p == 0 ? grouped : QString();
    }
    int p = 0;
    for (int k = from; k < to; ++k) {
        const Token& t = toks.at(k);
        switch (t.t) {
        case Tok::Digit: o.text += shown[p++]; break;
        case Tok::Literal: o.text += t.text; break;
        case Tok::Fill: emitFill(o, t.ch); break;
        case Tok::Percent: o.text += u'%'; break;
        case Tok::General: break;
        default: break;
        }
    }
}

// Decimal placeholders: trailing zeros under "#" vanish, under "?" become spaces.
void renderFraction(const QList<Token>& toks, int from, int to, const QString& fracDigits, Out& o)
{
    QList<int> ph;
    for (int k = from; k < to; ++k)
        if (toks.at(k).t == Tok::Digit)
            ph << k;
    QStringList shown(ph.size());
    for (int p = 0; p < ph.size(); ++p)
        shown[p] = p < fracDigits.size() ? QString(fracDigits.at(p)) : QStringLiteral("0");
    for (int p = int(ph.size()) - 1; p >= 0; --p) {
        const QChar kind = toks.at(ph[p]).ch;
        if (shown[p] != QLatin1String("0") || kind == u'0')
            break;
        shown[p] = kind == u'?' ? QStringLiteral(" ") : QString();
    }
    int p = 0;
    for (int k = from; k < to; ++k) {
        const Token& t = toks.at(k);
        switch (t.t) {
        case Tok::Digit: o.text += shown[p++]; break;
        case Tok::Literal: o.text += t.text; break;
        case Tok::Fill: emitFill(o, t.ch); break;
        case Tok::Percent: o.text += u'%'; break;
        default: break;
        }
    }
}

void renderNumber(const Section& s, double v, Out& o)
{
    const QList<Token>& toks = s.toks;
    // Find the decimal point and the exponent; count scaling.
    int point = -1, exp = -1;
    int percents = 0;
    for (int k = 0; k < toks.size(); ++k) {
        if (toks.at(k).t == Tok::Point && point < 0 && exp < 0)
            point = k;
        if (toks.at(k).t == Tok::Exp && exp < 0)
            exp = k;
        if (toks.at(k).t == Tok::Percent)
            ++percents;
    }
    const int intEnd = point >= 0 ? point : (exp >= 0 ? exp : int(toks.size()));
    // Commas: between integer placeholders they group; right after the last placeholder
    // of the integer part, each one divides by a thousand.
    bool group = false;
    int scale = 0;
    {
        int lastDigit = -1, firstDigit = -1;
        for (int k = 0; k < intEnd; ++k)
            if (toks.at(k).t == Tok::Digit) {
                if (firstDigit < 0)
                    firstDigit = k;
                lastDigit = k;
            }
        for (int k = 0; k < intEnd; ++k) {
            if (toks.at(k).t != Tok::Comma)
                continue;
            if (firstDigit >= 0 && k > firstDigit && k < lastDigit)
                group = true;
        }
        // Trailing commas count after the last placeholder of the number, decimals too.
        const int numEnd = exp >= 0 ? exp : int(toks.size());
        for (int k = 0; k < numEnd; ++k)
            if (toks.at(k).t == Tok::Digit)
                lastDigit = k;
        if (lastDigit >= 0) {
            int k = lastDigit + 1;
            while (k < toks.size() && toks.at(k).t == Tok::Comma) {
                ++scale;
                ++k;
            }
        }
    }
    double x = std::fabs(v);
    for (int i = 0; i < percents; ++i)
        x *= 100;
    for (int i = 0; i < scale; ++i)
        x /= 1000;
    int decimals = 0;
    const int fracEnd = exp >= 0 ? exp : int(toks.size());
    if (point >= 0)
        for (int k = point + 1; k < fracEnd; ++k)
            if (toks.at(k).t == Tok::Digit)
                ++decimals;

    if (!std::isfinite(x)) {
        o.text += QStringLiteral("########");  // too big for the format
        return;
    }
    int e10 = 0;
    if (exp >= 0) {
        int intPh = 0;
        bool hashLead = false;
        for (int k = 0; k < intEnd; ++k)
            if (toks.at(k).t == Tok::Digit) {
                if (intPh == 0)
                    hashLead = toks.at(k).ch == u'#';
                ++intPh;
            }
        const int step = (hashLead && intPh > 1) ? intPh : 1;
        const int lead = (hashLead && intPh > 1) ? 1 : std::max(intPh, 1);
        if (x != 0) {
            int mag = int(std::floor(std::log10(x)));
            for (int tries = 0; tries < 2; ++tries) {
                if (step > 1)
                    e10 = int(std::floor(double(mag) / step)) * step;
                else
                    e10 = mag - (lead - 1);
                Digits d = decimalDigits(x / std::pow(10.0, e10), decimals);
                const int limit = step > 1 ? step : lead;
                if (d.intPart.size() > limit) {
                    ++mag;
                    continue;
                }
                break;
            }
            x = x / std::pow(10.0, e10);
        }
    }
    Digits d = decimalDigits(x, decimals);
    renderInteger(toks, 0, intEnd, d.intPart, group, o);
    if (point >= 0) {
        o.text += u'.';
        renderFraction(toks, point + 1, fracEnd, d.fracPart, o);
    }
    if (exp >= 0) {
        const QString& et = toks.at(exp).text;
        o.text += u'E';
        if (e10 < 0)
            o.text += u'-';
        else if (et.endsWith(u'+'))
            o.text += u'+';
        int minDigits = 0;
        int k = exp + 1;
        for (; k < toks.size() && toks.at(k).t == Tok::Digit; ++k)
            if (toks.at(k).ch == u'0')
                ++minDigits;
        QString ed = QString::number(std::abs(e10));
        if (ed == QLatin1String("0") && minDigits == 0)
            ed.clear();
        o.text += ed.rightJustified(minDigits, u'0');
        for (; k < toks.size(); ++k) {
            const Token& t = toks.at(k);
            if (t.t == Tok::Literal)
                o.text += t.text;
            else if (t.t == Tok::Fill)
                emitFill(o, t.ch);
            else if (t.t == Tok::Percent)
                o.text += u'%';
        }
    }
}

void bestFraction(double frac, int maxDen, long long& num, long long& den)
{
    num = 0;
    den = 1;
    double best = frac;
    for (int q = 1; q <= maxDen; ++q) {
        long long p = std::llround(frac * q);
        double err = std::fabs(frac - double(p) / q);
        if (err < best - 1e-12) {
            best = err;
            num = p;
            den = q;
        }
        if (err == 0)
            break;
    }
}

void renderFractionFormat(const Section& s, double v, Out& o)
{
    const QList<Token>& toks = s.toks;
    int slash = -1;
    for (int k = 0; k < toks.size(); ++k)
        if (toks.at(k).t == Tok::Slash) {
            slash = k;
            break;
        }
    // Numerator: the placeholders right before the slash; the integer part: any
    // placeholders before that, separated by something else.
    int numStart = slash;
    while (numStart > 0 && toks.at(numStart - 1).t == Tok::Digit)
        --numStart;
    int intEnd = numStart;
    while (intEnd > 0 && toks.at(intEnd - 1).t != Tok::Digit)
        --intEnd;
    bool hasInt = false;
    for (int k = 0; k < intEnd; ++k)
        hasInt = hasInt || toks.at(k).t == Tok::Digit;
    if (!hasInt)
        intEnd = 0;
    // Denominator.
    int denEnd = slash + 1;
    int denPh = 0;
    long long fixedDen = 0;
    if (denEnd < toks.size() && toks.at(denEnd).t == Tok::DenomFixed) {
        fixedDen = toks.at(denEnd).text.toLongLong();
        ++denEnd;
    } else {
        while (denEnd < toks.size() && toks.at(denEnd).t == Tok::Digit) {
            ++denPh;
            ++denEnd;
        }
    }
    double x = std::fabs(v);
    double ip = hasInt ? std::floor(x) : 0;
    double frac = x - ip;
    long long num = 0, den = 1;
    if (fixedDen > 0) {
        den = fixedDen;
        num = std::llround(frac * double(den));
    } else {
        int maxDen = 1;
        for (int i = 0; i < std::max(denPh, 1) && i < 4; ++i)
            maxDen *= 10;
        bestFraction(frac, maxDen - 1, num, den);
    }
    if (hasInt && num == den && num > 0) {
        ip += 1;
        num = 0;
    }
    // Integer part.
    if (hasInt) {
        QString digits = ip >= 1 ? QString::number(ip, 'f', 0) : QString();
        if (digits.isEmpty() && num == 0)
            digits = QStringLiteral("0");
        renderInteger(toks, 0, intEnd, digits, false, o);
    }
    const bool blankFraction = hasInt && num == 0;
    // Between the integer part and the numerator (usually a space).
    for (int k = intEnd; k < numStart; ++k) {
        const Token& t = toks.at(k);
        if (t.t == Tok::Literal)
            o.text += blankFraction ? QString(t.text.size(), u' ') : t.text;
        else if (t.t == Tok::Fill)
            emitFill(o, t.ch);
    }
    const int numPh = slash - numStart;
    if (blankFraction) {
        // The fraction's place stays, as spaces.
        int width = numPh + 1 + (fixedDen > 0 ? int(QString::number(fixedDen).size()) : denPh);
        o.text += QString(width, u' ');
    } else {
        QString ns = QString::number(num);
        QString numText;
        int pad = numPh - int(ns.size());
        for (int k = 0; k < pad; ++k) {
            QChar kind = toks.at(numStart + k).ch;
            numText += kind == u'0' ? QStringLiteral("0") : (kind == u'?' ? QStringLiteral(" ") : QString());
        }
        o.text += numText + ns + u'/';
        QString ds = QString::number(den);
        if (fixedDen > 0) {
            o.text += ds;
        } else {
            o.text += ds;
            for (int k = int(ds.size()); k < denPh; ++k) {
                QChar kind = toks.at(slash + 1 + k).ch;
                o.text += kind == u'0' ? QStringLiteral("0") : (kind == u'?' ? QStringLiteral(" ") : QString());
            }
        }
    }
    for (int k = denEnd; k < toks.size(); ++k) {
        const Token& t = toks.at(k);
        if (t.t == Tok::Literal)
            o.text += t.text;
        else if (t.t == Tok::Fill)
            emitFill(o, t.ch);
        else if (t.t == Tok::Percent)
            o.text += u'%';
    }
}

const char* kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                         "August", "September", "October", "November", "December"};
const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool renderDate(const Section& s, double v, bool date1904, Out& o)
{
    if (v < 0 || v > kMaxSerial)
        return false;
    int subDigits = 0;
    bool elapsed = false;
    for (const Token& t : s.toks) {
        if (t.t == Tok::SubSecond)
            subDigits = std::max(subDigits, t.n);
        if (t.t == Tok::Elapsed)
            elapsed = true;
    }
    const double unitsPerDay = 86400.0 * std::pow(10.0, subDigits);
    const double total = std::round(v * unitsPerDay);
    long long days = (long long)std::floor(total / unitsPerDay);
    long long rest = (long long)(total - double(days) * unitsPerDay);
    const long long unitsPerSec = (long long)std::pow(10.0, subDigits);
    long long secOfDay = rest / unitsPerSec;
    long long sub = rest % unitsPerSec;
    int hour = int(secOfDay / 3600), minute = int(secOfDay / 60 % 60), second = int(secOfDay % 60);

    // The calendar date, with the 1900 system's day 0 and fictitious 29 February.
    int year = 0, month = 0, day = 0, weekday = 0;
    if (!date1904 && days == 0) {
        year = 1900; month = 1; day = 0; weekday = 6;
    } else if (!date1904 && days == 60) {
        year = 1900; month = 2; day = 29; weekday = 3;
    } else {
        QDate d = serialToDate(double(days), date1904);
        year = d.year(); month = d.month(); day = d.day();
        weekday = d.dayOfWeek() % 7;  // 0 = Sunday
    }
    (void)elapsed;

    for (const Token& t : s.toks) {
        switch (t.t) {
        case Tok::Literal: o.text += t.text; break;
        case Tok::Fill: emitFill(o, t.ch); break;
        case Tok::Year:
            o.text += t.n == 2 ? QString::number(year % 100).rightJustified(2, u'0')
                               : QString::number(year).rightJustified(4, u'0');
            break;
        case Tok::Month:
            if (t.n <= 2)
                o.text += QString::number(month).rightJustified(t.n, u'0');
            else if (t.n == 3)
                o.text += QString::fromLatin1(kMonths[month - 1]).left(3);
            else if (t.n == 4)
                o.text += QString::fromLatin1(kMonths[month - 1]);
            else
                o.text += QString::fromLatin1(kMonths[month - 1]).left(1);
            break;
        case Tok::Minute: o.text += QString::number(minute).rightJustified(t.n, u'0'); break;
        case Tok::Day:
            if (t.n <= 2)
                o.text += QString::number(day).rightJustified(t.n, u'0');
            else if (t.n == 3)
                o.text += QString::fromLatin1(kDays[weekday]).left(3);
            else
                o.text += QString::fromLatin1(kDays[weekday]);
            break;
        case Tok::Hour: {
            int h = hour;
            if (s.hasAmPm) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            o.text += QString::number(h).rightJustified(t.n, u'0');
            break;
        }
        case Tok::Second: o.text += QString::number(second).rightJustified(t.n, u'0'); break;
        case Tok::Elapsed: {
            long long totalSecs = days * 86400 + secOfDay;
            long long val = t.ch == u'h' ? totalSecs / 3600 : (t.ch == u'm' ? totalSecs / 60 : totalSecs);
            o.text += QString::number(val).rightJustified(t.n, u'0');
            break;
        }
        case Tok::AmPm: {
            const bool pm = hour >= 12;
            if (t.text.size() == 3) {  // A/P
                QChar c = pm ? t.text.at(2) : t.text.at(0);
                o.text += c;
            } else {
                QString a = pm ? QStringLiteral("PM") : QStringLiteral("AM");
                o.text += t.text.at(0).isLower() ? a.toLower() : a;
            }
            break;
        }
        case Tok::SubSecond: {
            QString ds = QString::number(sub).rightJustified(subDigits, u'0').left(t.n);
            o.text += u'.' + ds;
            break;
        }
        case Tok::Text: break;
        case Tok::General: o.text += generalText(v); break;
        default: break;
        }
    }
    return true;
}

FormatResult finish(const Out& o, const Section* s)
{
    FormatResult r;
    r.text = o.text;
    r.fillChar = o.fill;
    r.fillPos = o.fillPos;
    if (s)
        r.colorIndex = s->color;
    return r;
}

FormatResult renderSection(const Section& s, double v, bool showMinus, const FormatOptions& opt)
{
    Out o;
    if (s.empty)
        return finish(o, &s);
    if (s.isDate) {
        if (!renderDate(s, v, opt.date1904, o)) {
            FormatResult r;
            r.text = QStringLiteral("########");
            r.overflow = true;
            r.colorIndex = s.color;
            return r;
        }
        return finish(o, &s);
    }
    if (s.isGeneral && !s.isFraction && !s.isScientific) {
        bool hasDigits = false;
        for (const Token& t : s.toks)
            hasDigits = hasDigits || t.t == Tok::Digit;
        if (!hasDigits) {
            for (const Token& t : s.toks) {
                switch (t.t) {
                case Tok::General: o.text += generalText(showMinus ? v : std::fabs(v)); break;
                case Tok::Literal: o.text += t.text; break;
                case Tok::Fill: emitFill(o, t.ch); break;
                case Tok::Percent: o.text += u'%'; break;
                case Tok::Comma: o.text += u','; break;
                case Tok::Point: o.text += u'.'; break;
                case Tok::Slash: o.text += u'/'; break;
                default: break;
                }
            }
            return finish(o, &s);
        }
    }
    bool hasDigits = false;
    for (const Token& t : s.toks)
        hasDigits = hasDigits || t.t == Tok::Digit;
    if (!hasDigits) {
        // Only literals: "Yes";"No" style.
        for (const Token& t : s.toks) {
            if (t.t == Tok::Literal)
                o.text += t.text;
            else if (t.t == Tok::Fill)
                emitFill(o, t.ch);
            else if (t.t == Tok::Percent)
                o.text += u'%';
            else if (t.t == Tok::Point)
                o.text += u'.';
            else if (t.t == Tok::Comma)
                o.text += u',';
            else if (t.t == Tok::Slash)
                o.text += u'/';
        }
        if (showMinus && v < 0)
            o.text.prepend(u'-');
        return finish(o, &s);
    }
    if (s.isFraction)
        renderFractionFormat(s, v, o);
    else
        renderNumber(s, v, o);
    if (showMinus && v < 0) {
        // No minus sign when every digit shown is zero.
        bool nonZero = false;
        for (QChar c : o.text)
            nonZero = nonZero || (c.isDigit() && c != u'0');
        if (nonZero) {
            o.text.prepend(u'-');
            if (o.fillPos >= 0)
                ++o.fillPos;
        }
    }
    return finish(o, &s);
}

}  // namespace

// ---------------------------------------------------------------------------------------

namespace {

// |a| rounded to `decimals` places from its 15 significant digits, halves away from zero, as
// decimalDigits does: the integer digits without leading zeros (none for zero) and exactly
// `decimals` fraction digits. Buffers of 48 characters; decimals <= 10 and a < 1e13.
void generalDigits(double a, int decimals, char *ip, int &il, char *fp)
{
    char mant[15];
    int exp = 0;
    sigDigits15(a, mant, exp);
    const int keep = exp + 1 + decimals;
    il = 0;
    if (keep <= 0) {
        std::memset(fp, '0', size_t(decimals));
        if (keep == 0 && mant[0] >= '5') {
            if (decimals > 0)
                fp[decimals - 1] = '1';
            else
                ip[il++] = '1';
        }
        return;
    }
    char digits[48];
    int n = std::max(keep, 15);
    std::memcpy(digits, mant, 15);
    if (n > 15)
        std::memset(digits + 15, '0', size_t(n - 15));
    const bool up = keep < n && digits[keep] >= '5';
    n = keep;
    int lead = 0; // a carry out of the first digit
    if (up) {
        int i = n - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        lead = i < 0;
    }
    char all[49];
    int m = 0;
    if (lead)
        all[m++] = '1';
    std::memcpy(all + m, digits, size_t(n));
    m += n;
    const int ilen = m - decimals;
    if (ilen > 0) {
        int s = 0;
        while (s < ilen && all[s] == '0')
            ++s;
        il = ilen - s;
        std::memcpy(ip, all + s, size_t(il));
        std::memcpy(fp, all + ilen, size_t(decimals));
    } else {
        std::memset(fp, '0', size_t(-ilen));
        std::memcpy(fp - ilen, all, size_t(m));
    }
}

// Scientific General: a mantissa of up to 6 significant digits, "1.23457E+11", "1E-20".
int generalScientific(double a, char *out)
{
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 5);
    const char *e = buf;
    while (e < res.ptr && *e != 'e')
        ++e;
    const char *mEnd = e;
    while (mEnd > buf + 1 && mEnd[-1] == '0')
        --mEnd;
    if (mEnd > buf + 1 && mEnd[-1] == '.')
        --mEnd;
    int n = int(mEnd - buf);
    std::memcpy(out, buf, size_t(n));
    out[n++] = 'E';
    out[n++] = e[1];
    const char *ed = e + 2;
    while (res.ptr - ed > 2 && *ed == '0')
        ++ed;
    while (ed < res.ptr)
        out[n++] = *ed++;
    return n;
}

} // namespace

QString generalText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (value == 0)
        return QStringLiteral("0");
    const double a = std::fabs(value);
    char out[64];
    int n = 0;
    if (value < 0)
        out[n++] = '-';
    auto scientific = [&]() {
        n += generalScientific(a, out + n);
        return QString::fromLatin1(out, n);
    };
    const int mag = int(std::floor(std::log10(a)));
    if (mag >= 11 || mag < -9)
        return scientific();
    // Decimal: at most 11 characters, the point included.
    int decimals = mag >= 0 ? std::max(0, 10 - (mag + 1)) : 9;
    char ip[48], fp[48];
    int il = 0;
    generalDigits(a, decimals, ip, il, fp);
    if (decimals == 0 && il > 11)
        return scientific();
    if (il + (decimals ? 1 + decimals : 0) > 11) {
        decimals = std::max(0, 10 - il);
        generalDigits(a, decimals, ip, il, fp);
    }
    int fl = decimals;
    while (fl > 0 && fp[fl - 1] == '0')
        --fl;
    if (il > 11)
        return scientific();
    if (mag < 0) {
        // A small number that shows fewer significant digits than the scientific form
        // would is better shown that way.
        int z = 0;
        while (z < fl && fp[z] == '0')
            ++z;
        const int sig = fl - z;
        char buf[40];
        std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 5);
        int m = 6; // "d.ddddd": the six digits without trailing zeros
        while (m > 1 && buf[m] == '0')
            --m;
        if (sig == 0 || sig < m)
            return scientific();
    }
    if (il == 0) {
        out[n++] = '0';
    } else {
        std::memcpy(out + n, ip, size_t(il));
        n += il;
    }
    if (fl > 0) {
        out[n++] = '.';
        std::memcpy(out + n, fp, size_t(fl));
        n += fl;
    }
    return QString::fromLatin1(out, n);
}

FormatResult formatNumber(double value, const QString& format, const FormatOptions& opt)
{
    if (!std::isfinite(value)) {
        FormatResult r;
        r.text = QStringLiteral("#NUM!");
        return r;
    }
    if (format.size() == 7 && format == QLatin1String("General"))
        return FormatResult{generalText(value)}; // the common case, without the format cache
    const Format& f = parsedFormat(format);
    const QList<Section>& ss = f.sections;
    // Sections for numbers: the first three, the fourth is for text. A lone section that
    // only shows text does not stop a number showing.
    int numeric = int(std::min<qsizetype>(ss.size(), 3));
    bool anyCond = false;
    for (int i = 0; i < numeric; ++i)
        anyCond = anyCond || ss.at(i).cond != Cond::None;
    const Section* pick = nullptr;
    bool showMinus = true;
    if (anyCond) {
        for (int i = 0; i < numeric && !pick; ++i)
            if (ss.at(i).cond != Cond::None && condHolds(ss.at(i), value))
                pick = &ss.at(i);
        if (!pick)
            for (int i = 0; i < numeric && !pick; ++i)
                if (ss.at(i).cond == Cond::None)
                    pick = &ss.at(i);
        if (!pick) {
            FormatResult r;
            r.text = QStringLiteral("########");
            r.overflow = true;
            return r;
        }
        // A section for numbers below zero shows them without their sign.
        if ((pick->cond == Cond::Lt || pick->cond == Cond::Le) && pick->condValue <= 0)
            showMinus = false;
    } else if (numeric == 1 || (numeric >= 1 && ss.size() == 1)) {
        pick = &ss.at(0);
    } else if (value > 0 || (value == 0 && numeric == 2)) {
        pick = &ss.at(0);
    } else if (value < 0) {
        pick = &ss.at(1);
        showMinus = false;
    } else {
        pick = &ss.at(2);
    }
    if (pick->hasText && !pick->isDate && !pick->isGeneral) {
        bool hasDigits = false;
        for (const Token& t : pick->toks)
            hasDigits = hasDigits || t.t == Tok::Digit;
        if (!hasDigits) {
            // A text-only section: show the number in General.
            FormatResult r;
            r.text = generalText(value);
            r.colorIndex = pick->color;
            return r;
        }
    }
    return renderSection(*pick, value, showMinus, opt);
}

FormatResult formatText(const QString& value, const QString& format)
{
    const Format& f = parsedFormat(format);
    const QList<Section>& ss = f.sections;
    const Section* s = nullptr;
    if (ss.size() >= 4)
        s = &ss.at(3);
    else if (ss.size() >= 1 && ss.at(0).hasText && ss.size() == 1)
        s = &ss.at(0);
    FormatResult r;
    if (!s) {
        r.text = value;
        return r;
    }
    Out o;
    for (const Token& t : s->toks) {
        switch (t.t) {
        case Tok::Text: o.text += value; break;
        case Tok::Literal: o.text += t.text; break;
        case Tok::Fill: emitFill(o, t.ch); break;
        default: break;
        }
    }
    return finish(o, s);
}

FormatResult formatBoolean(bool value)
{
    FormatResult r;
    r.text = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return r;
}

bool isDateFormat(const QString& format)
{
    const Format& f = parsedFormat(format);
    return !f.sections.isEmpty() && f.sections.at(0).isDate;
}

// ---------------------------------------------------------------------------------------

QString builtinFormat(int index)
{
    static const char* const table[50] = {
        "General",
        "0",
        "0.00",
        "#,##0",
        "#,##0.00",
        "$#,##0_);($#,##0)",
        "$#,##0_);[Red]($#,##0)",
        "$#,##0.00_);($#,##0.00)",
        "$#,##0.00_);[Red]($#,##0.00)",
        "0%",
        "0.00%",
        "0.00E+00",
        "# ?/?",
        "# ?\?/?\?",
        "m/d/yy",
        "d-mmm-yy",
        "d-mmm",
        "mmm-yy",
        "h:mm AM/PM",
        "h:mm:ss AM/PM",
        "h:mm",
        "h:mm:ss",
        "m/d/yy h:mm",
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        "#,##0_);(#,##0)",
        "#,##0_);[Red](#,##0)",
        "#,##0.00_);(#,##0.00)",
        "#,##0.00_);[Red](#,##0.00)",
        "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
        "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
        "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
        "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)",
        "mm:ss",
        "[h]:mm:ss",
        "mm:ss.0",
        "##0.0E+0",
        "@",
    };
    if (index < 0 || index >= 50)
        return {};
    return table[index] ? QString::fromLatin1(table[index]) : QStringLiteral("General");
}

int builtinFormatIndex(const QString& format)
{
    for (int i = 0; i < 50; ++i) {
        if (i >= 23 && i <= 36)
            continue;
        if (builtinFormat(i) == format)
            return i;
    }
    if (format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return 0;
    return -1;
}

std::uint32_t standardPaletteColor(int index)
{
    // Excel 5/7's default palette, as 0xRRGGBB.
    static const std::uint32_t rgb[56] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x8080FF, 0x802060, 0xFFFFC0, 0xA0E0E0, 0x600080, 0xFF8080, 0x0080C0, 0xC0C0FF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CFFF, 0x69FFFF, 0xE0FFE0, 0xFFFF80, 0xA6CAF0, 0xDD9CB3, 0xB38FEE, 0xE3E3E3,
        0x2A6FF9, 0x3FB8CD, 0x488436, 0x958C41, 0x8E5E42, 0xA0627A, 0x624FAC, 0x969696,
        0x1D2FBE, 0x286676, 0x004500, 0x453E01, 0x6A2813, 0x85396A, 0x4A3285, 0x424242,
    };
    if (index < 8 || index > 63)
        return 0;
    const std::uint32_t c = rgb[index - 8];
    // COLORREF: 0x00BBGGRR
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

QDate serialToDate(double serial, bool date1904)
{
    const long long days = (long long)std::floor(serial);
    if (date1904)
        return QDate(1904, 1, 1).addDays(days);
    if (days < 60)
        return QDate(1899, 12, 31).addDays(days);
    if (days == 60)
        return QDate(1900, 2, 28);  // the fictitious 29 February has no QDate
    return QDate(1899, 12, 30).addDays(days);
}

double dateToSerial(const QDate& date, bool date1904)
{
    if (date1904)
        return double(QDate(1904, 1, 1).daysTo(date));
    const long long d = QDate(1899, 12, 30).daysTo(date);
    // Before 1 March 1900 the count is one lower (there is no fictitious day yet).
    if (date < QDate(1900, 3, 1))
        return double(QDate(1899, 12, 31).daysTo(date));
    return double(d);
}

// ---------------------------------------------------------------------------------------
// Typed entries

namespace {

int monthFromName(const QString& m)
{
    for (int i = 0; i < 12; ++i) {
        const QString full = QString::fromLatin1(kMonths[i]);
        if (m.compare(full, Qt::CaseInsensitive) == 0 || m.compare(full.left(3), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

int fullYear(const QString& y)
{
    int v = y.toInt();
    if (y.size() <= 2)
        v += v < 30 ? 2000 : 1900;
    return v;
}

std::optional<double> typedTime(const QString& t, QString& format)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,4}):(\\d{1,2})(?::(\\d{1,2})(\\.\\d+)?)?\\s*(AM|PM|A|P)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    const bool hasSec = m.capturedLength(3) > 0;
    const double sec = hasSec ? (m.captured(3) + m.captured(4)).toDouble() : 0;
    const QString ampm = m.captured(5).toUpper();
    if (mi > 59 || sec >= 60)
        return std::nullopt;
    if (!ampm.isEmpty()) {
        if (h < 1 || h > 12)
            return std::nullopt;
        h = h % 12 + (ampm.startsWith(u'P') ? 12 : 0);
        format = hasSec ? QStringLiteral("h:mm:ss AM/PM") : QStringLiteral("h:mm AM/PM");
    } else if (h > 23) {
        format = QStringLiteral("[h]:mm:ss");
    } else {
        format = hasSec ? QStringLiteral("h:mm:ss") : QStringLiteral("h:mm");
    }
    return (h * 3600 + mi * 60 + sec) / 86400.0;
}

std::optional<double> typedDate(const QString& t, QString& format, bool date1904)
{
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})([/-])(\\d{1,2})\\2(\\d{1,4})$"));
    static const QRegularExpression md(QStringLiteral("^(\\d{1,2})/(\\d{1,2})$"));
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[- ]([A-Za-z]+)[- ](\\d{2,4})$"));
    static const QRegularExpression dm(QStringLiteral("^(\\d{1,2})[- ]([A-Za-z]+)$"));
    static const QRegularExpression my(QStringLiteral("^([A-Za-z]+)[- ](\\d{2,4})$"));
    static const QRegularExpression mdcy(QStringLiteral("^([A-Za-z]+) (\\d{1,2}),? (\\d{4})$"));
    int y = 0, mo = 0, d = 0;
    const int thisYear = QDate::currentDate().year();
    if (auto m = mdy.match(t); m.hasMatch()) {
        mo = m.captured(1).toInt();
        d = m.captured(3).toInt();
        y = fullYear(m.captured(4));
        format = QStringLiteral("m/d/yy");
    } else if (auto m = md.match(t); m.hasMatch()) {
        mo = m.captured(1).toInt();
        d = m.captured(2).toInt();
        y = thisYear;
        format = QStringLiteral("d-mmm");
    } else if (auto m = dmy.match(t); m.hasMatch()) {
        d = m.captured(1).toInt();
        mo = monthFromName(m.captured(2));
        y = fullYear(m.captured(3));
        format = QStringLiteral("d-mmm-yy");
    } else if (auto m = dm.match(t); m.hasMatch()) {
        d = m.captured(1).toInt();
        mo = monthFromName(m.captured(2));
        y = thisYear;
        format = QStringLiteral("d-mmm");
    } else if (auto m = my.match(t); m.hasMatch()) {
        d = 1;
        mo = monthFromName(m.captured(1));
        y = fullYear(m.captured(2));
        format = QStringLiteral("mmm-yy");
    } else if (auto m = mdcy.match(t); m.hasMatch()) {
        mo = monthFromName(m.captured(1));
        d = m.captured(2).toInt();
        y = m.captured(3).toInt();
        format = QStringLiteral("d-mmm-yy");
    } else {
        return std::nullopt;
    }
    if (y < (date1904 ? 1904 : 1900) || y > 9999)
        return std::nullopt;
    if (!date1904 && y == 1900 && mo == 2 && d == 29)
        return 60.0;  // the day the 1900 system counts that never was
    const QDate date(y, mo, d);
    if (!date.isValid())
        return std::nullopt;
    return dateToSerial(date, date1904);
}

}  // namespace

std::optional<TypedNumber> parseTypedNumber(const QString& text, const FormatOptions& opt)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 255)
        return std::nullopt;
    TypedNumber out;
    // Times, dates, and a date with a time.
    if (auto v = typedTime(t, out.format)) {
        out.value = *v;
        return out;
    }
    if (auto v = typedDate(t, out.format, opt.date1904)) {
        out.value = *v;
        return out;
    }
    {
        const int sp = t.indexOf(u' ');
        if (sp > 0) {
            QString df, tf;
            auto d = typedDate(t.left(sp), df, opt.date1904);
            auto tm = d ? typedTime(t.mid(sp + 1).trimmed(), tf) : std::nullopt;
            if (d && tm) {
                out.value = *d + *tm;
                out.format = QStringLiteral("m/d/yy h:mm");
                return out;
            }
        }
    }
    // Fractions: "1 1/2", "-3 3/4".
    static const QRegularExpression frac(QStringLiteral("^(-?)(\\d+) (\\d+)/(\\d+)$"));
    if (auto m = frac.match(t); m.hasMatch()) {
        const double den = m.captured(4).toDouble();
        const double num = m.captured(3).toDouble();
        if (den == 0 || num >= den)
            return std::nullopt;
        out.value = m.captured(2).toDouble() + num / den;
        if (!m.captured(1).isEmpty())
            out.value = -out.value;
        out.format = den >= 10 ? QStringLiteral("# ??/??") : QStringLiteral("# ?/?");
        return out;
    }
    // Numbers with their decorations.
    static const QRegularExpression num(QStringLiteral(
        "^(\\()?\\s*([-+])?\\s*(\\$)?\\s*([-+])?([0-9][0-9,]*)?(\\.[0-9]*)?([eE][-+]?[0-9]+)?\\s*(%)?\\s*(\\))?$"));
    const auto m = num.match(t);
    if (!m.hasMatch() || (m.capturedLength(5) == 0 && m.capturedLength(6) <= 1))
        return std::nullopt;
    const bool paren = m.capturedLength(1) > 0;
    if (paren != (m.capturedLength(9) > 0))
        return std::nullopt;
    if (m.capturedLength(2) > 0 && m.capturedLength(4) > 0)
        return std::nullopt;
    QString intPart = m.captured(5);
    const bool grouped = intPart.contains(u',');
    if (grouped) {
        const QStringList g = intPart.split(u',');
        for (int i = 0; i < g.size(); ++i)
            if (i == 0 ? (g[i].isEmpty() || g[i].size() > 3) : g[i].size() != 3)
                return std::nullopt;
        intPart.remove(u',');
    }
    bool ok = false;
    double v = (intPart + m.captured(6) + m.captured(7)).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    const QString sign = m.captured(2) + m.captured(4);
    if (sign == QLatin1String("-") || paren)
        v = -v;
    const bool percent = m.capturedLength(8) > 0;
    const bool currency = m.capturedLength(3) > 0;
    if (percent)
        v /= 100;
    const bool decimals = m.capturedLength(6) > 1;
    if (currency)
        out.format = decimals ? QStringLiteral("$#,##0.00_);($#,##0.00)") : QStringLiteral("$#,##0_);($#,##0)");
    else if (percent)
        out.format = decimals ? QStringLiteral("0.00%") : QStringLiteral("0%");
    else if (m.capturedLength(7) > 0)
        out.format = QStringLiteral("0.00E+00");
    else if (grouped)
        out.format = decimals ? QStringLiteral("#,##0.00") : QStringLiteral("#,##0");
    out.value = v == 0 ? 0.0 : v;
    return out;
}

}  // namespace quorix::numfmt
