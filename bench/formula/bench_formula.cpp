// Throughput of the formula engine and the number formats: prints figures, checks nothing.

#include "formats/formula/Formula.h"
#include "formats/formula/Recalc.h"
#include "formats/numfmt/NumberFormat.h"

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
void measure(const char* what, int n, F&& f)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f(i);
    const double us = t.nsecsElapsed() / 1000.0 / n;
    std::printf("%-44s %10.2f us/op  (%d ops)\n", what, us, n);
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
        measure(label.constData(), 200000, [&](int i) { quorix::numfmt::formatNumber(i * 1.37 - 5000, f); });
    }
    return 0;
}
