/*
 * Searches the stored cells of one sheet for a number or a text, starting after a given cell and
 * wrapping round to it. FindNext puts the cell keys in scan order, finds where the start falls
 * among them and asks a Matcher about one cell after another, first for its kind and then for its
 * content. Numbers are compared as digit strings of whole hundredths, so the searched text and the
 * cell value both pass through hundredths() before they meet. CellMatches and OfSoughtKind put the
 * same questions for a single cell.
 */
#include "forms/rules/FindRules.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::forms {

int CellKind(const wb::Workbook &book, int sheet, int r, int c)
{
    const wb::Cell *cell = book.cell(sheet, r, c);
    if (!cell)
        return 0;
    int kind = 0;
    switch (cell->value.type()) {
    case wb::Value::Type::Empty: kind = cell->isFormula() ? 1 : 0; break; // a formula over blanks gives 0
    case wb::Value::Type::Number: kind = 1; break;
    case wb::Value::Type::Text: kind = 2; break;
    case wb::Value::Type::Boolean: kind = 3; break;
    case wb::Value::Type::Error: kind = 4; break;
    }
    // The sign alone marks a formula. That is why an empty formula result was raised to 1 above: 0
    // has no negative. Code that needs only the kind takes the absolute value, as Matcher::ofKind
    // does.
    return cell->isFormula() ? -kind : kind;
}

namespace {

// Whole hundredths of a decimal number text, rounded down, on its digits: "-12.345" gives
// "-1235". Nothing for a text that is not a number.
std::optional<std::string> hundredths(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    std::string digits;
    long long intCount = 0;
    bool any = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        digits += t[i++];
        ++intCount;
        any = true;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            digits += t[i++];
            any = true;
        }
    }
    // At least one digit is needed, on either side of the point: "5." and ".5" pass, "." and "-"
    // do not.
    if (!any)
        return std::nullopt;
    long long exp = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            expNegative = t[i++] == '-';
        if (i >= t.size())
            return std::nullopt;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // exponents beyond any double are held at a bound: the digits would be meaningless
            exp = std::min(exp * 10 + (t[i++] - '0'), 100000LL);
        }
        if (expNegative)
            exp = -exp;
    }
    if (i != t.size())
        return std::nullopt;
    // Keeps the zeros appended below to about a thousand. The exponent of a double stays within a
    // few hundred, so no cell value is affected.
    exp = std::clamp(exp, -1000LL, 1000LL);
    // The decimal point after `point` digits, moved two places right.
    const long long point = intCount + exp + 2;
    std::string whole;
    std::string_view rest;
    // For "12.345" the digits are "12345" with 2 before the point, so point is 4, whole "1234" and
    // rest "5". "1e+20" has one digit and point 23, so 22 zeros are appended. "1e-5" has point -2,
    // so whole stays empty and its digit goes to rest.
    if (point <= 0) {
        rest = digits;
    } else if (point >= (long long)digits.size()) {
        whole = digits + std::string(size_t(point - (long long)digits.size()), '0');
    } else {
        whole = digits.substr(0, size_t(point));
        rest = std::string_view(digits).substr(size_t(point));
    }
    const size_t firstDigit = whole.find_first_not_of('0');
    whole = firstDigit == std::string::npos ? std::string("0") : whole.substr(firstDigit);
    const bool fraction = rest.find_first_not_of('0') != std::string_view::npos;
    if (negative && fraction) {
        // rounded down: one more in magnitude
        int k = int(whole.size()) - 1;
        // Carries through trailing nines: "-9.999" has whole "999" and rest "9", turns to "000"
        // and, with k at -1, gets a 1 in front, giving "-1000".
        while (k >= 0 && whole[size_t(k)] == '9')
            whole[size_t(k--)] = '0';
        if (k < 0)
            whole.insert(whole.begin(), '1');
        else
            ++whole[size_t(k)];
    }
    // Zero carries no sign, so "-0" and "0.001" both come out as "0".
    if (whole == "0")
        return whole;
    return negative ? "-" + whole : whole;
}

} // namespace

std::optional<QString> WholeHundredths(const QString &decimal)
{
    const auto h = hundredths(decimal.toStdString());
    if (!h)
        return std::nullopt;
    return QString::fromStdString(*h);
}

QString LeadingNumberText(const QString &text)
{
    QString compact;
    compact.reserve(text.size());
    for (QChar ch : text)
        if (ch != u' ' && ch != u'\t' && ch != u'\n' && ch != u'\r')
            compact += ch;
    // Takes "12", "12." and ".5" with an optional exponent. An exponent mark without digits stays
    // out of the match, so "12e" reads as "12". A d mark is turned into e below because
    // hundredths() knows only e.
    static const QRegularExpression re(
        QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eEdD][+-]?\\d+)?"));
    const auto m = re.match(compact);
    if (!m.hasMatch())
        return QStringLiteral("0");
    QString number = m.captured(0);
    number.replace(u'd', u'e').replace(u'D', u'e');
    return number;
}

namespace {

// std::to_chars without a format writes the shortest decimal text that reads back as the same
// double, so 0.29 gives "0.29" and 29 hundredths, where 0.29 * 100 in binary falls just below 29.
// An infinity or NaN is written as letters and gives nothing.
std::optional<std::string> numberHundredths(double d)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return hundredths(std::string_view(buf, size_t(res.ptr - buf)));
}

// The options with what they look for worked out once.
class Matcher {
public:
    explicit Matcher(const FindOptions &o) : m_o(o)
    {
        if (o.numbers)
            m_want = hundredths(LeadingNumberText(o.what).toStdString());
        else
            m_upperWhat = o.what.toUpper();
    }
    bool ofKind(const wb::Workbook &book, int sheet, int r, int c) const
    {
        const int kind = std::abs(CellKind(book, sheet, r, c));
        return m_o.numbers ? kind == 1 : kind == 2;
    }
    // For a cell of the sought kind.
    bool matches(const wb::Workbook &book, int sheet, int r, int c) const
    {
        if (m_o.numbers) {
            const wb::Cell *cell = book.cell(sheet, r, c);
            const double n = cell ? cell->value.toNumber() : 0.0;
            return m_want && numberHundredths(n) == m_want;
        }
        const QString t = book.shownText(sheet, r, c);
        const QString &w = m_o.what;
        if (m_o.entireCell)
            return m_o.matchCase ? t == w : t.toUpper() == m_upperWhat;
        // An empty search text matches every text cell here; with Entire Cells Only it matches,
        // above, just a cell whose shown text is empty.
        if (w.isEmpty())
            return true;
        return m_o.matchCase ? t.contains(w) : t.toUpper().contains(m_upperWhat);
    }

private:
    // Held by reference: the options must outlive the Matcher, which is therefore built inside the
    // call that received them.
    const FindOptions &m_o;
    std::optional<std::string> m_want;
    QString m_upperWhat;
};

} // namespace

bool OfSoughtKind(const wb::Workbook &book, int sheet, int r, int c, const FindOptions &options)
{
    return Matcher(options).ofKind(book, sheet, r, c);
}

bool CellMatches(const wb::Workbook &book, int sheet, int r, int c, const FindOptions &options)
{
    const Matcher m(options);
    return m.ofKind(book, sheet, r, c) && m.matches(book, sheet, r, c);
}

FindResult FindNext(const wb::Workbook &book, int sheet, wb::CellRef start,
                    const FindOptions &options)
{
    FindResult result;
    if (sheet < 0 || sheet >= book.sheetCount() || book.sheet(sheet).cells().empty()) {
        result.outcome = FindOutcome::NoData;
        return result;
    }
    // Every scanned position that is not a cell of the map is empty and never matches, so the
    // scan visits the cells alone, in the scan's order: the map's order by rows, a sorted copy
    // by columns. The cells after the start come first, then those before it.
    const auto &cells = book.sheet(sheet).cells();
    std::vector<std::uint32_t> order;
    order.reserve(cells.size());
    for (const auto &entry : cells)
        order.push_back(entry.first);
    // Column in the high 16 bits and row in the low 16, so sorting by this key goes down one
    // column before the next. Rows must stay below 65536.
    auto colKey = [](std::uint32_t k) {
        return std::uint32_t(wb::Sheet::keyCol(k)) << 16 | std::uint32_t(wb::Sheet::keyRow(k));
    };
    std::uint32_t startKey = wb::Sheet::key(start.row, start.col);
    if (options.byColumns) {
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return colKey(a) < colKey(b); });
        startKey = std::uint32_t(start.col) << 16 | std::uint32_t(start.row);
    }
    auto orderKey = [&](std::uint32_t k) { return options.byColumns ? colKey(k) : k; };
    // First cell strictly after the start, which need not be a stored cell. With cells (0,0),
    // (0,2), (1,1) and start (0,2) by rows this is index 2: the loop visits (1,1), wraps to (0,0)
    // and stops at (0,2). If no cell follows, firstIndex equals total and the modulo below wraps
    // it to 0.
    const auto first = std::upper_bound(order.begin(), order.end(), startKey,
                                        [&](std::uint32_t s, std::uint32_t k) { return s < orderKey(k); });
    const size_t firstIndex = size_t(first - order.begin());
    const size_t total = order.size();
    const Matcher matcher(options);
    for (size_t n = 0; n < total; ++n) {
        const std::uint32_t k = order[(firstIndex + n) % total];
        if (orderKey(k) == startKey)
            break; // back at the start cell, which is never examined
        const int r = wb::Sheet::keyRow(k), c = wb::Sheet::keyCol(k);
        ++result.examined;
        if (!matcher.ofKind(book, sheet, r, c))
            continue;
        result.activeAfter = wb::CellRef{r, c};
        if (matcher.matches(book, sheet, r, c)) {
            result.outcome = FindOutcome::Found;
            result.found = {r, c};
            return result;
        }
    }
    result.outcome = FindOutcome::NotFound;
    return result;
}

} // namespace quorix::forms
