// Throughput of the formula engine and the number formats: prints figures (with their
// targets where there is one), checks nothing.

#include "formats/formula/Formula.h"
#include "formats/formula/Recalc.h"
#include "formats/numfmt/NumberFormat.h"
#include "formats/workbook/Workbook.h"

#include <QElapsedTimer>
#include <QHash>

#include <cstdio>

using namespace quorix::formula;

namespace {

class Grid : public EvalContext, public NameTable {
public:
    QHash<int, Value> cells;  // row * 256 + col on sheet 0
    int hr = 0, hc = 0;
    int hostRow() const override { return hr; }
    int hostCol() const override { return hc; }
    Value cellValue(int, int row, int col) override { return cells.value(row * 256 + col); }
};

template <typename F>
double measure(const char* what, int n, F&& f, double targetUs = 0)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f(i);
    const double us = t.nsecsElapsed() / 1000.0 / n;
    std::printf("%-44s %10.2f us/op  (%d ops)", what, us, n);
    if (targetUs > 0)
        std::printf("  target <= %.2f us%s", targetUs, us <= targetUs ? "" : "  MISSED");
    std::printf("\n");
    return us;
}

// Enters n formulas one by one into an automatically recalculating workbook, each reading
// the cell above: =A1+1 in A2, =A2+1 in A3, ...; seconds.
double enterChain(int n)
{
    quorix::wb::Workbook book;
    book.setNumber(0, 0, 0, 1);
    QElapsedTimer t;
    t.start();
    for (int r = 1; r <= n; ++r)
        book.setFormula(0, r, 0, QStringLiteral("A%1+1").arg(r));
    const double s = t.nsecsElapsed() / 1e9;
    if (book.value(0, n, 0).toNumber() != n + 1)
        std::printf("chain of %d: wrong result\n", n);
    return s;
}

}  // namespace

int main()
{
    const QString typical = QStringLiteral("=IF(B2>0,ROUND(SUM(C2:C40)*$H$1,2),\"\")&\" total\"");
    Grid g;
    for (int r = 0; r < 1000; ++r)
        g.cells.insert(r * 256 + 2, Value::number(r * 1.5));
    g.cells.insert(1 * 256 + 1, Value::number(1));
    g.cells.insert(7, Value::number(1.0725));

    Expr e = parseFormula(typical).expr;
    measure("parse typical formula", 100000, [&](int) { parseFormula(typical); });
    measure("print typical formula", 100000, [&](int) { formulaToText(e); });
    const QByteArray rpn = encodeBiff5(e, 1, 3, g).rpn;
    measure("encode BIFF5 tokens", 100000, [&](int) { encodeBiff5(e, 1, 3, g); });
    measure("decode BIFF5 tokens", 100000, [&](int) { decodeBiff5(rpn, 1, 3, g); });
    measure("evaluate typical formula", 100000, [&](int) { evaluate(e, g); });
    Expr big = parseFormula(QStringLiteral("=SUM(C1:C1000)")).expr;
    measure("evaluate SUM over 1000 cells", 10000, [&](int) { evaluate(big, g); });

    std::vector<FormulaNode> chain;
    for (int r = 0; r < 10000; ++r)
        chain.push_back({{0, r, 1}, {{0, 0, r > 0 ? r - 1 : 0, 1, r > 0 ? r - 1 : 0, 1}}});
    std::reverse(chain.begin(), chain.end());
    measure("calculation order, 10000-cell chain", 10, [&](int) { calculationOrder(chain); });

    const QString formats[] = {QStringLiteral("General"), QStringLiteral("#,##0.00"),
                               QStringLiteral("$#,##0.00_);[Red]($#,##0.00)"),
                               QStringLiteral("m/d/yy h:mm"), QStringLiteral("# ??/??")};
    for (const QString& f : formats) {
        const QByteArray label = ("format " + f).toUtf8();
        measure(label.constData(), 200000, [&](int i) { quorix::numfmt::formatNumber(i * 1.37 - 5000, f); },
                f == QLatin1String("General") ? 0.3 : 0);
    }
    measure("General of 17-digit numbers", 200000,
            [&](int i) { quorix::numfmt::generalText((i - 100000) * 1234.5678901e-7 + 1.0 / (i + 1)); });

    const double s1k = enterChain(1000);
    std::printf("%-44s %10.3f s\n", "enter 1,000 chained formulas one by one", s1k);
    const double s10k = enterChain(10000);
    std::printf("%-44s %10.3f s  target <= 0.50 s%s (x%.1f for 10 times the cells)\n",
                "enter 10,000 chained formulas one by one", s10k, s10k <= 0.5 ? "" : "  MISSED",
                s1k > 0 ? s10k / s1k : 0.0);
    return 0;
}
