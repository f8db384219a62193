#include "forms/rules/FindRules.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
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
    return cell->isFormula() ? -kind : kind;
}

std::optional<QString> WholeHundredths(const QString &decimal)
{
    static const QRegularExpression re(
        QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?$"));
    const auto m = re.match(decimal.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const bool negative = m.captured(1) == u"-";
    const QString intDigits = m.captured(2), fracDigits = m.captured(3);
    if (intDigits.isEmpty() && fracDigits.isEmpty())
        return std::nullopt;
    // Exponents beyond any double are held at a bound: the digits would be meaningless.
    bool ok = true;
    long long exp = m.captured(4).isEmpty() ? 0 : m.captured(4).toLongLong(&ok);
    if (!ok)
        exp = m.captured(4).startsWith(u'-') ? -100000 : 100000;
    exp = std::clamp(exp, -1000LL, 1000LL);
    QString digits = intDigits + fracDigits;
    // The decimal point after `point` digits of `digits`, moved two places right.
    long long point = intDigits.size() + exp + 2;
    QString whole, rest;
    if (point <= 0) {
        rest = digits;
    } else if (point >= digits.size()) {
        whole = digits + QString(int(point - digits.size()), u'0');
    } else {
        whole = digits.left(int(point));
        rest = digits.mid(int(point));
    }
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    const bool fraction = std::any_of(rest.cbegin(), rest.cend(), [](QChar ch) { return ch != u'0'; });
    if (negative && fraction) {
        // rounded down: one more in magnitude
        int i = int(whole.size()) - 1;
        while (i >= 0 && whole[i] == u'9') {
            whole[i] = u'0';
            --i;
        }
        if (i < 0)
            whole.prepend(u'1');
        else
            whole[i] = QChar(whole[i].unicode() + 1);
    }
    if (whole == u"0")
        return whole;
    return negative ? u'-' + whole : whole;
}

QString LeadingNumberText(const QString &text)
{
    QString compact;
    compact.reserve(text.size());
    for (QChar ch : text)
        if (ch != u' ' && ch != u'\t' && ch != u'\n' && ch != u'\r')
            compact += ch;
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

QString numberText(double d)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// The options with what they look for worked out once.
class Matcher {
public:
    explicit Matcher(const FindOptions &o) : m_o(o)
    {
        if (o.numbers)
            m_want = WholeHundredths(LeadingNumberText(o.what));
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
            return m_want && WholeHundredths(numberText(n)) == m_want;
        }
        const QString t = book.shownText(sheet, r, c);
        const QString &w = m_o.what;
        if (m_o.entireCell)
            return m_o.matchCase ? t == w : t.toUpper() == m_upperWhat;
        if (w.isEmpty())
            return true;
        return m_o.matchCase ? t.contains(w) : t.toUpper().contains(m_upperWhat);
    }

private:
    const FindOptions &m_o;
    std::optional<QString> m_want;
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
