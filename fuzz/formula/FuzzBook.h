/*
 * Serves the formula fuzz targets a fixed workbook that stores nothing: cell values are computed
 * from row and column, and sheets and names come from literals. One object is passed both to
 * evaluation and to encoding and decoding, so names are answered as expressions and as indexes
 * alike. No method changes state, so the same input always meets the same book.
 */
#pragma once

// A tiny workbook for the fuzz targets: two sheets, two names, a few values.

#include "formats/formula/Formula.h"

namespace fuzzbook {

using namespace quorix::formula;

class Book : public EvalContext, public NameTable {
public:
    int sheetIndex(const QString& n) const override
    {
        // A reference without a sheet name falls to the first sheet; an unknown name gives -1.
        if (n.isEmpty())
            return 0;
        if (n.compare(QLatin1String("Sheet1"), Qt::CaseInsensitive) == 0)
            return 0;
        if (n.compare(QLatin1String("Sheet 2"), Qt::CaseInsensitive) == 0)
            return 1;
        return -1;
    }
    Value cellValue(int, int row, int col) override
    {
        // Mixes the kinds of value along rows and columns: row 0 runs number, text, empty,
        // boolean, error, while row 1 starts with empty (7 % 5 = 2).
        switch ((row * 7 + col) % 5) {
        case 0: return Value::number(row + col * 0.5);
        case 1: return Value::text(QStringLiteral("7"));
        case 2: return Value();
        case 3: return Value::boolean(row % 2);
        default: return Value::error(ErrorCode::Div0);
        }
    }
    void forEachCell(int sheet, int r1, int c1, int r2, int c2,
                     const std::function<bool(int, int, const Value&)>& visit) override
    {
        // Only the top-left corner of big areas, so a fuzz run stays quick.
        for (int r = r1; r <= std::min(r2, r1 + 20); ++r)
            for (int c = c1; c <= std::min(c2, c1 + 5); ++c)
                if (!visit(r, c, cellValue(sheet, r, c)))
                    return;
    }
    std::optional<Expr> nameExpr(const QString& n) override
    {
        if (n.compare(QLatin1String("Rate"), Qt::CaseInsensitive) == 0)
            return Expr::makeNumber(0.075);
        // Loop is defined as itself, so evaluation meets a circular name.
        if (n.compare(QLatin1String("Loop"), Qt::CaseInsensitive) == 0)
            return Expr::makeName(QStringLiteral("Loop"));
        return std::nullopt;
    }
    // Indexes start at 1 because 0 means not found; nameAt must keep the same numbering.
    int nameIndex(const QString& n) const override
    {
        if (n.compare(QLatin1String("Rate"), Qt::CaseInsensitive) == 0)
            return 1;
        if (n.compare(QLatin1String("Loop"), Qt::CaseInsensitive) == 0)
            return 2;
        return 0;
    }
    QString nameAt(int i) const override
    {
        return i == 1 ? QStringLiteral("Rate") : (i == 2 ? QStringLiteral("Loop") : QString());
    }
    QString sheetName(int i) const override
    {
        return i == 0 ? QStringLiteral("Sheet1") : (i == 1 ? QStringLiteral("Sheet 2") : QString());
    }
    int externSheetIndex(int first, int) const override { return first + 1; }
};

}  // namespace fuzzbook
