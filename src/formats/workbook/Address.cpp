/*
 * Converts zero-based cell and range coordinates to address text and back. Writing builds column
 * letters, then the cell text, then the range text. Reading strips a sheet name, cuts at the first
 * colon and gives each side to one shared parser, which keeps rows and columns within the sheet's
 * limits. No state is kept between calls.
 */
#include "formats/workbook/Address.h"

#include <utility>

namespace quorix::wb {

// Rows and columns are ordered independently, so two opposite corners in either order will do:
// B1:A5 becomes A1:B5.
Range Range::normalized() const
{
    Range r = *this;
    if (r.r1 > r.r2)
        std::swap(r.r1, r.r2);
    if (r.c1 > r.c2)
        std::swap(r.c1, r.c2);
    return r;
}

QString columnName(int col)
{
    QString s;
    int n = col + 1;
    while (n > 0) {
        // Letters count from 1 to 26 with no zero, hence the n - 1 here and in the division.
        // Column 27 gives n = 28: remainder 1 is B, then n = 1 gives A, so "AB".
        const int rem = (n - 1) % 26;
        s.prepend(QChar('A' + rem));
        n = (n - 1) / 26;
    }
    return s;
}

QString cellAddress(int row, int col)
{
    return columnName(col) + QString::number(row + 1);
}

QString cellAddress(CellRef c)
{
    return cellAddress(c.row, c.col);
}

QString rangeAddress(const Range &r)
{
    if (r.isSingleCell())
        return cellAddress(r.r1, r.c1);
    return cellAddress(r.r1, r.c1) + QLatin1Char(':') + cellAddress(r.r2, r.c2);
}

namespace {

// One side of a range: letters and/or digits with optional "$" before each part.
struct Part {
    int row = -1;
    int col = -1;
};

bool parsePart(QStringView s, Part &p)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && s[i] == u'$')
        ++i;
    qsizetype start = i;
    long col = 0;
    while (i < n && s[i].isLetter() && s[i].unicode() < 128) {
        col = col * 26 + (s[i].toUpper().unicode() - 'A' + 1);
        // Checked at each letter, so a long run of letters stops before col can overflow. IV gives
        // 9 * 26 + 22 = 256 and passes; IW gives 257 and fails.
        if (col > kMaxCols)
            return false;
        ++i;
    }
    const bool hasCol = i > start;
    // Without letters, the "$" already taken must belong to a row, so a digit has to follow: "$5"
    // passes, a lone "$" fails.
    if (!hasCol && start > 0 && (i >= n || !s[i].isDigit()))
        return false;
    if (hasCol)
        p.col = int(col - 1);
    if (i < n && s[i] == u'$') {
        if (!hasCol)
            return false;
        ++i;
    }
    start = i;
    long row = 0;
    while (i < n && s[i].isDigit()) {
        row = row * 10 + (s[i].unicode() - '0');
        if (row > kMaxRows)
            return false;
        ++i;
    }
    const bool hasRow = i > start;
    if (hasRow) {
        if (row < 1)
            return false;
        p.row = int(row - 1);
    }
    return i == n && (hasCol || hasRow);
}

} // namespace

std::optional<Range> parseRange(const QString &text, QString *sheet)
{
    QString t = text.trimmed();
    // The last "!" splits, so a sheet name may contain one itself.
    const qsizetype bang = t.lastIndexOf(QLatin1Char('!'));
    if (bang >= 0) {
        QString sh = t.left(bang);
        if (sh.size() >= 2 && sh.startsWith(QLatin1Char('\'')) && sh.endsWith(QLatin1Char('\'')))
            sh = sh.mid(1, sh.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        if (sh.isEmpty())
            return std::nullopt;
        if (sheet)
            *sheet = sh;
        t = t.mid(bang + 1);
    } else if (sheet) {
        sheet->clear();
    }
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    Part a, b;
    if (colon < 0) {
        if (!parsePart(t, a) || a.row < 0 || a.col < 0)
            return std::nullopt;
        return Range(a.row, a.col, a.row, a.col);
    }
    if (!parsePart(QStringView(t).left(colon), a) || !parsePart(QStringView(t).mid(colon + 1), b))
        return std::nullopt;
    // Both sides must be of one kind: cells, whole columns ("C:E") or whole rows ("5:7").
    const bool cellA = a.row >= 0 && a.col >= 0, cellB = b.row >= 0 && b.col >= 0;
    Range r;
    if (cellA && cellB)
        r = Range(a.row, a.col, b.row, b.col);
    else if (a.row < 0 && b.row < 0 && a.col >= 0 && b.col >= 0)
        r = Range(0, a.col, kLastRow, b.col);
    else if (a.col < 0 && b.col < 0 && a.row >= 0 && b.row >= 0)
        r = Range(a.row, 0, b.row, kLastCol);
    else
        return std::nullopt;
    return r.normalized();
}

std::optional<CellRef> parseCell(const QString &text)
{
    // A sheet prefix is accepted and its name dropped; "A1:A1" counts as one cell too.
    const auto r = parseRange(text);
    if (!r || !r->isSingleCell())
        return std::nullopt;
    return r->topLeft();
}

} // namespace quorix::wb
