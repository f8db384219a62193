/*
 * Stands in for a real workbook wherever the formula engine needs one, both to look up cells while
 * evaluating and to number names and sheets while encoding tokens. Tests put values, formulas and
 * name definitions into maps; recalc() orders the formulas by what they read and stores the
 * results among the values, where later formulas find them. The cell being calculated is kept in
 * shared host fields, which evalAt sets for one evaluation and then restores. Rows, columns and
 * sheets count from zero, names from one.
 */
#pragma once

// A small in-memory workbook for the formula tests: sheets of values, defined names, and
// recalculation of formula cells in dependency order.

#include "formats/formula/Formula.h"
#include "formats/formula/Recalc.h"

#include <QHash>
#include <QMap>
#include <QStringList>

namespace qf = quorix::formula;

class TestBook : public qf::EvalContext, public qf::NameTable {
public:
    QStringList sheets{QStringLiteral("Sheet1"), QStringLiteral("Sheet 2")};
    // Keys sort by sheet, then row, then column, and forEachCell depends on that order.
    QMap<std::tuple<int, int, int>, qf::Value> values;
    QMap<std::tuple<int, int, int>, qf::Expr> formulas;
    // Encoding needs just the position in this list, so token tests append to it directly; a name
    // that is to be evaluated goes through defineName, which fills both containers.
    QStringList nameList;            // NAME records, 1-based
    QHash<QString, qf::Expr> nameDefs;  // upper-case name -> definition
    int host[3] = {0, 0, 0};
    // A fixed clock keeps TODAY() and NOW() repeatable: this moment is serial 46383 plus 15.5 / 24
    // = 0.6458333.
    QDateTime fixedNow = QDateTime(QDate(2026, 12, 27), QTime(15, 30, 0));

    static std::tuple<int, int, int> key(int s, int r, int c) { return {s, r, c}; }

    // "B3" on sheet 0 (or "Sheet 2!B3") = a value
    void set(int sheet, const QString& cell, const qf::Value& v)
    {
        auto r = qf::parseReference(cell);
        Q_ASSERT(r);
        values[key(sheet, r->first.row, r->first.col)] = v;
    }
    void setNumber(const QString& cell, double d) { set(0, cell, qf::Value::number(d)); }
    void setText(const QString& cell, const QString& t) { set(0, cell, qf::Value::text(t)); }
    // Stores the parsed tree but no value; the cell reads as empty, or as its older value, until
    // recalc() runs. Text or an address that doesn't parse returns false and changes nothing.
    bool setFormula(int sheet, const QString& cell, const QString& text)
    {
        auto r = qf::parseReference(cell);
        qf::ParseResult p = qf::parseFormula(text);
        if (!r || !p.ok())
            return false;
        formulas[key(sheet, r->first.row, r->first.col)] = p.expr;
        return true;
    }
    void defineName(const QString& name, const QString& def)
    {
        nameList << name;
        nameDefs[name.toUpper()] = qf::parseFormula(def).expr;
    }

    // Evaluates an expression as if it stood in the given cell, without storing the result. The
    // host is saved and put back so that a nested call can't leave its caller on the wrong cell.
    qf::Value evalAt(int sheet, int row, int col, const qf::Expr& e)
    {
        int saved[3] = {host[0], host[1], host[2]};
        host[0] = sheet;
        host[1] = row;
        host[2] = col;
        qf::Value v = qf::evaluate(e, *this);
        host[0] = saved[0];
        host[1] = saved[1];
        host[2] = saved[2];
        return v;
    }

    // Recalculates every formula in dependency order; returns the cells found circular.
    int recalc()
    {
        std::vector<qf::FormulaNode> nodes;
        std::vector<std::tuple<int, int, int>> keys;
        for (auto it = formulas.cbegin(); it != formulas.cend(); ++it) {
            qf::FormulaNode n;
            auto [s, r, c] = it.key();
            n.cell = {s, r, c};
            for (const qf::AreaRef& a : qf::references(it.value())) {
                int si = sheetIndex(a.sheet);
                // An unknown sheet adds no dependency; evaluation turns such a reference into
                // #REF!.
                if (si < 0)
                    continue;
                n.reads.push_back({si, si, a.first.row, a.first.col, a.last.row, a.last.col});
            }
            nodes.push_back(n);
            // Kept parallel to nodes, since the calculation order comes back as indexes into that
            // list.
            keys.push_back(it.key());
        }
        qf::CalcOrder order = qf::calculationOrder(nodes);
        for (int i : order.order) {
            auto [s, r, c] = keys[size_t(i)];
            values[keys[size_t(i)]] = evalAt(s, r, c, formulas[keys[size_t(i)]]);
        }
        return int(order.circular.size());
    }

    // EvalContext
    int hostSheet() const override { return host[0]; }
    int hostRow() const override { return host[1]; }
    int hostCol() const override { return host[2]; }
    int sheetIndex(const QString& name) const override
    {
        if (name.isEmpty())
            return host[0];
        for (int i = 0; i < sheets.size(); ++i)
            if (sheets[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    qf::Value cellValue(int s, int r, int c) override { return values.value(key(s, r, c)); }
    void forEachCell(int s, int r1, int c1, int r2, int c2,
                     const std::function<bool(int, int, const qf::Value&)>& visit) override
    {
        // Starts at the first stored cell of row r1 and stops once the sheet or row is passed.
        // Columns can't end the walk: for B2:C3 a value in D2 is skipped, because B3 still follows
        // it.
        for (auto it = values.lowerBound(key(s, r1, 0)); it != values.end(); ++it) {
            auto [ks, kr, kc] = it.key();
            if (ks != s || kr > r2)
                break;
            // Empty cells are not reported, so a visitor that counts blanks has to find them
            // another way.
            if (kc < c1 || kc > c2 || it.value().isEmpty())
                continue;
            if (!visit(kr, kc, it.value()))
                return;
        }
    }
    std::optional<qf::Expr> nameExpr(const QString& name) override
    {
        auto it = nameDefs.constFind(name.toUpper());
        if (it == nameDefs.constEnd())
            return std::nullopt;
        return *it;
    }
    QDateTime now() const override { return fixedNow; }

    // NameTable
    int nameIndex(const QString& name) const override
    {
        // The result is one-based and 0 means not found, matching nameAt, which subtracts one and
        // gives an empty string for 0.
        for (int i = 0; i < nameList.size(); ++i)
            if (nameList[i].compare(name, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    QString nameAt(int index) const override { return nameList.value(index - 1); }
    QString sheetName(int index) const override { return sheets.value(index); }
    int externSheetIndex(int first, int) const override { return first + 1; }
};
