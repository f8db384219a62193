/*
 * Checks the formula engine from typed text to stored bytes and back. Text is parsed to a tree,
 * which is printed, evaluated against a TestBook, encoded to BIFF5 tokens, decoded again, or
 * adjusted for copying and for inserted or deleted rows and columns. Most comparisons are made on
 * printed text or hex, so a failure shows readable values. Damaged and random tokens go through
 * the same decoder to show that they are refused or survive later use. The tests share no state.
 */
#include "TestBook.h"

#include "formats/formula/FormatValue.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace quorix::formula;

Q_DECLARE_METATYPE(quorix::formula::Value)

namespace {

// "5", "\"text\"", "TRUE", "#DIV/0!", "" (empty): a value written compactly for tables.
QString show(const Value& v)
{
    switch (v.type()) {
    case Value::Type::Empty: return QStringLiteral("<empty>");
    // Fifteen significant digits hide the last binary digits of a double: 12 * 1.0725 shows as
    // 12.87.
    case Value::Type::Number: return QString::number(v.toNumber(), 'g', 15);
    // The quotes keep the text "5" apart from the number 5 in the expected column.
    case Value::Type::Text: return u'"' + v.toText() + u'"';
    case Value::Type::Boolean: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Value::Type::Error: return errorText(v.errorCode());
    }
    return {};
}

// Spaced upper-case hex, the form in which the byte tables are written; QByteArray::fromHex skips
// the spaces when the text is read back.
QByteArray hex(const QByteArray& b) { return b.toHex(' ').toUpper(); }

}  // namespace

class TestFormula : public QObject {
    Q_OBJECT

private slots:
    void parsePrint_data();
    void parsePrint();
    void parseErrors_data();
    void parseErrors();
    void nestingIsBounded();

    void evaluate_data();
    void evaluate();
    void recalcInDependencyOrder();
    void shownText();

    void tokenBytes_data();
    void tokenBytes();
    void tokenRoundTrip_data();
    void tokenRoundTrip();
    void everyFunctionRoundTrips();
    void textOutsideCp1252IsFlagged();
    void sharedFormulaOffsets();
    void unknownTokensStayOpaque();
    void opaqueReferencesFollowChanges();
    void damagedTokensRefused_data();
    void damagedTokensRefused();
    void randomBytesNeverCrash();

    void copyAdjustsRelativeParts_data();
    void copyAdjustsRelativeParts();
    void structureChanges_data();
    void structureChanges();
};

// ---------------------------------------------------------------------------------------

void TestFormula::parsePrint_data()
{
    // The canonical text has no leading equals sign, no spaces around operators, and upper-case
    // functions, references and constants. Parentheses stay as typed, because they are part of the
    // tree and have a token of their own.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("sum times") << "=SUM(A1:A3)*1.0725" << "SUM(A1:A3)*1.0725";
    QTest::newRow("lower-case function") << "=sum(a1:a3)" << "SUM(A1:A3)";
    QTest::newRow("mixed case") << "Sum(A1:A3)" << "SUM(A1:A3)";
    QTest::newRow("if with text") << "=IF(B2>0,B2*C2,\"\")" << "IF(B2>0,B2*C2,\"\")";
    QTest::newRow("absolute") << "=$A$1+A$2+$B3" << "$A$1+A$2+$B3";
    QTest::newRow("sheet ref quoted") << "='Sheet 2'!A1*2" << "'Sheet 2'!A1*2";
    QTest::newRow("sheet ref bare") << "=Sheet1!$B$2:$C$4" << "Sheet1!$B$2:$C$4";
    QTest::newRow("quote in sheet") << "='Bob''s'!A1" << "'Bob''s'!A1";
    // The quotes must survive printing, as a bare A1 before the exclamation mark would read as a
    // cell.
    QTest::newRow("sheet named like a cell") << "='A1'!B2" << "'A1'!B2";
    QTest::newRow("spaces") << "= 1 + 2 * 3 " << "1+2*3";
    QTest::newRow("comparisons") << "=A1<>B1" << "A1<>B1";
    QTest::newRow("le ge") << "=AND(A1<=1,B1>=2)" << "AND(A1<=1,B1>=2)";
    QTest::newRow("concat") << "=\"a\"&B1&\"\"\"q\"" << "\"a\"&B1&\"\"\"q\"";
    QTest::newRow("percent") << "=50%*A1" << "50%*A1";
    QTest::newRow("unary minus power") << "=-2^2" << "-2^2";
    QTest::newRow("parentheses kept") << "=(1+2)*3" << "(1+2)*3";
    QTest::newRow("booleans") << "=true" << "TRUE";
    QTest::newRow("error literal") << "=#n/a" << "#N/A";
    QTest::newRow("name") << "=Qty*Price" << "Qty*Price";
    QTest::newRow("missing argument") << "=IF(A1,,2)" << "IF(A1,,2)";
    QTest::newRow("no arguments") << "=TODAY()" << "TODAY()";
    // The corners are sorted on parsing: B3:A1 becomes rows 1 to 3 and columns A to B.
    QTest::newRow("reversed area") << "=SUM(B3:A1)" << "SUM(A1:B3)";
    QTest::newRow("whole columns") << "=SUM(A:B)" << "SUM(A:B)";
    QTest::newRow("whole rows") << "=SUM($2:3)" << "SUM($2:3)";
    // Numbers are kept by value and not by spelling, so 1.5E+3 prints as 1500 and .25 gains its
    // zero.
    QTest::newRow("number forms") << "=1.5E+3+.25+1e-2" << "1500+0.25+0.01";
    // A plus sign can open a formula in place of the equals sign, but it also stays in the tree as
    // a unary plus, unlike the dropped "=".
    QTest::newRow("leading plus") << "+A1+1" << "+A1+1";
    // The sheet has 256 columns and 16384 rows, so IV16384 is the last address that parses; the
    // error table tries one step beyond in both directions.
    QTest::newRow("last cell") << "=IV16384" << "IV16384";
    QTest::newRow("3d span") << "=SUM(Sheet1:Sheet3!A1)" << "SUM(Sheet1:Sheet3!A1)";
    QTest::newRow("name with dot") << "=Tax.Rate*2" << "Tax.Rate*2";
}

// Printing must be stable as well as correct: the canonical text is parsed again and has to give
// an equal tree.
void TestFormula::parsePrint()
{
    QFETCH(QString, typed);
    QFETCH(QString, canonical);
    ParseResult r = parseFormula(typed);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(formulaToText(r.expr), canonical);
    // The canonical text reads back to the same tree.
    ParseResult again = parseFormula(canonical);
    QVERIFY(again.ok());
    QVERIFY(sameExpr(again.expr, r.expr));
}

void TestFormula::parseErrors_data()
{
    // Positions count from zero in the typed text, with the equals sign at 0. An unclosed bracket
    // or string points at its start, "=(1+2" at 1, while a missing operand points at the end of
    // the text, "=1+" at 3.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("pos");
    QTest::newRow("empty") << "=" << 1;
    QTest::newRow("unclosed paren") << "=(1+2" << 1;
    QTest::newRow("unclosed string") << "=\"abc" << 1;
    QTest::newRow("unknown function") << "=FOO(1)" << 1;
    QTest::newRow("too few args") << "=ROUND(1)" << 1;
    QTest::newRow("too many args") << "=ABS(1,2)" << 1;
    QTest::newRow("dangling operator") << "=1+" << 3;
    QTest::newRow("stray paren") << "=1)" << 2;
    QTest::newRow("row past end") << "=A16385" << 1;
    QTest::newRow("column past end") << "=IW1" << 1;
    QTest::newRow("bad range") << "=A1:" << 3;
    QTest::newRow("bad error") << "=#FOO" << 1;
    QTest::newRow("sheet without ref") << "=Sheet1!" << 8;
    // A string token has a single length byte, so 255 characters is the most it can hold; this
    // text has 256.
    QTest::newRow("long text") << "=\"" + QString(256, u'x') + "\"" << 1;
}

// A refused formula must carry both a message and the position where the user should look.
void TestFormula::parseErrors()
{
    QFETCH(QString, typed);
    QFETCH(int, pos);
    ParseResult r = parseFormula(typed);
    QVERIFY(!r.ok());
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(r.errorPos, pos);
}

// Input nested thousands deep must come back as an error, not exhaust the stack. Brackets and
// repeated unary minus are tried separately because both nest without needing the other, and 20
// brackets show that ordinary depth still works.
void TestFormula::nestingIsBounded()
{
    const QString deep = u'=' + QString(3000, u'(') + u'1' + QString(3000, u')');
    ParseResult r = parseFormula(deep);
    QVERIFY(!r.ok());
    QVERIFY(r.error.contains(QLatin1String("nested")));
    const QString minus = u'=' + QString(5000, u'-') + u'1';
    QVERIFY(!parseFormula(minus).ok());
    QVERIFY(parseFormula(u'=' + QString(20, u'(') + u'1' + QString(20, u')')).ok());
    // A long chain is as deep as it is long: what parses must also encode.
    QString chain = QStringLiteral("=1");
    // 150 additions make a tree 150 levels deep on its left side, which must parse and also pass
    // the encoder.
    for (int i = 0; i < 150; ++i)
        chain += QStringLiteral("+A1");
    ParseResult ok = parseFormula(chain);
    QVERIFY(ok.ok());
    TestBook book;
    QVERIFY(encodeBiff5(ok.expr, 0, 0, book).ok());
    // Another 150 bring the chain to 300, which must be refused while parsing. The limit thus lies
    // above 150 and below 300 additions.
    for (int i = 0; i < 150; ++i)
        chain += QStringLiteral("+A1");
    ParseResult tooDeep = parseFormula(chain);
    QVERIFY(!tooDeep.ok());
    QCOMPARE(tooDeep.error, QStringLiteral("The formula is too complex"));
}

// ---------------------------------------------------------------------------------------

void TestFormula::evaluate_data()
{
    // Expected values are written the way show() prints them: text in quotes, errors and booleans
    // by name. The string "#DIV/0!" therefore means the error and not a text.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    // The sheet: A1..A3 = 5, 7, "3" (text); A4 empty; A5 = TRUE; B1 = "abc"; B2 = 2.5;
    // C1 = #DIV/0!; 'Sheet 2'!A1 = 100; Qty = B2, Range5 = A1:A5.
    QTest::newRow("sum skips text in ranges") << "=SUM(A1:A5)" << "12";
    // Text given directly as an argument is converted, so this is 3 + 1 = 4. The same "3" read
    // from cell A3 is skipped by the row above: 5 + 7 = 12.
    QTest::newRow("sum coerces direct text") << "=SUM(\"3\",1)" << "4";
    QTest::newRow("sum of bad text") << "=SUM(\"x\",1)" << "#VALUE!";
    QTest::newRow("sum direct boolean") << "=SUM(TRUE,1)" << "2";
    QTest::newRow("sum error propagates") << "=SUM(A1:C1)" << "#DIV/0!";
    QTest::newRow("sum times rate") << "=SUM(A1:A3)*1.0725" << "12.87";
    QTest::newRow("empty is zero") << "=A4+1" << "1";
    QTest::newRow("text number in arithmetic") << "=A3*2" << "6";
    QTest::newRow("text in arithmetic") << "=B1+1" << "#VALUE!";
    QTest::newRow("boolean in arithmetic") << "=A5+1" << "2";
    // Text, the empty cell and TRUE are left out of both the sum and the count: (5 + 7) / 2 = 6.
    QTest::newRow("average") << "=AVERAGE(A1:A5)" << "6";
    QTest::newRow("average nothing") << "=AVERAGE(A4)" << "#DIV/0!";
    QTest::newRow("min max") << "=MIN(A1:A5)*100+MAX(A1:B2)" << "507";
    QTest::newRow("max of nothing") << "=MAX(A4)" << "0";
    // Numbers in the block are 5, 7 and 2.5. COUNTA below finds seven, since it adds the two
    // texts, the boolean and the error.
    QTest::newRow("count") << "=COUNT(A1:C5)" << "3";
    // Direct arguments follow looser rules than ranges: 1, "2" and TRUE count, and "x" is passed
    // over without an error.
    QTest::newRow("count direct") << "=COUNT(1,\"2\",\"x\",TRUE)" << "3";
    QTest::newRow("counta") << "=COUNTA(A1:C5)" << "7";
    QTest::newRow("product") << "=PRODUCT(A1:A2,2)" << "70";
    QTest::newRow("abs int") << "=ABS(-2.5)+INT(-2.5)" << "-0.5";
    QTest::newRow("round half away") << "=ROUND(2.5,0)+ROUND(-2.5,0)" << "0";
    // The nearest double to 2.675 lies slightly below it, so plain scaling and rounding could give
    // 2.67; the expected result follows the decimal digits as typed.
    QTest::newRow("round 2.675") << "=ROUND(2.675,2)" << "2.68";
    QTest::newRow("round negative digits") << "=ROUND(1250,-2)" << "1300";
    QTest::newRow("roundup") << "=ROUNDUP(-1.21,1)" << "-1.3";
    QTest::newRow("rounddown") << "=ROUNDDOWN(1.29,1)" << "1.2";
    // The result takes the sign of the divisor: -3 - 2 * INT(-1.5) = -3 + 4 = 1. The C remainder
    // would be -1.
    QTest::newRow("mod sign of divisor") << "=MOD(-3,2)" << "1";
    QTest::newRow("mod by zero") << "=MOD(3,0)" << "#DIV/0!";
    QTest::newRow("if true") << "=IF(B2>0,B2*2,\"\")" << "5";
    QTest::newRow("if false text") << "=IF(B2<0,B2*2,\"\")" << "\"\"";
    // An absent third argument gives FALSE, whereas one left empty between commas, as in the next
    // row, gives 0.
    QTest::newRow("if without else") << "=IF(FALSE,1)" << "FALSE";
    QTest::newRow("if missing branch") << "=IF(TRUE,,1)" << "0";
    QTest::newRow("if text condition") << "=IF(\"x\",1,2)" << "#VALUE!";
    QTest::newRow("and or not") << "=AND(TRUE,OR(FALSE,1),NOT(0))" << "TRUE";
    QTest::newRow("and over text only") << "=AND(B1)" << "#VALUE!";
    QTest::newRow("text compare case-insensitive") << "=\"ABC\"=B1" << "TRUE";
    // Values of different types compare by type: numbers come below text and text below booleans,
    // whatever they contain.
    QTest::newRow("text above numbers") << "=\"1\">9" << "TRUE";
    QTest::newRow("booleans above text") << "=TRUE>\"z\"" << "TRUE";
    QTest::newRow("empty equals empty text") << "=A4=\"\"" << "TRUE";
    QTest::newRow("empty equals zero") << "=A4=0" << "TRUE";
    // In doubles 0.1 + 0.2 differs from 0.3 by about 5.6E-17. The comparison must overlook that,
    // and the subtraction in the next row must give a clean 0.
    QTest::newRow("float equality") << "=0.1+0.2=0.3" << "TRUE";
    QTest::newRow("near-zero difference") << "=0.1+0.2-0.3" << "0";
    QTest::newRow("concat number") << "=\"x\"&1/4&TRUE" << "\"x0.25TRUE\"";
    QTest::newRow("concat long number") << "=\"\"&1/3" << "\"0.333333333333333\"";
    QTest::newRow("concat small number") << "=\"\"&0.000001&\" \"&1E-10" << "\"0.000001 1E-10\"";
    // Joining text keeps 15 significant digits, so the 16-digit integer turns into exponent form
    // with its last digit rounded away.
    QTest::newRow("concat big numbers") << "=\"\"&1E+20&\" \"&1234567890123456" << "\"1E+20 1.23456789012346E+15\"";
    QTest::newRow("concatenate") << "=CONCATENATE(B1,\"-\",B2)" << "\"abc-2.5\"";
    QTest::newRow("percent") << "=50%*B2" << "1.25";
    // Unary minus binds tighter than the power sign, so this is (-2)^2 = 4.
    QTest::newRow("unary minus before power") << "=-2^2" << "4";
    // Powers group from the left: (2^3)^2 = 8^2 = 64, and not 2^9.
    QTest::newRow("power left to right") << "=2^3^2" << "64";
    QTest::newRow("division by zero") << "=1/0" << "#DIV/0!";
    QTest::newRow("error propagates") << "=C1+1" << "#DIV/0!";
    QTest::newRow("error in comparison") << "=C1=1" << "#DIV/0!";
    QTest::newRow("sqrt negative") << "=SQRT(-1)" << "#NUM!";
    QTest::newRow("other sheet") << "='Sheet 2'!A1/4" << "25";
    QTest::newRow("unknown sheet") << "=Nowhere!A1" << "#REF!";
    QTest::newRow("name") << "=Qty*4" << "10";
    QTest::newRow("name area") << "=SUM(Range5)" << "12";
    QTest::newRow("undefined name") << "=Nothing+1" << "#NAME?";
    QTest::newRow("len left right mid") << "=LEN(B1)&LEFT(B1,2)&RIGHT(B1)&MID(\"hello\",2,3)" << "\"3abcell\"";
    // Full Unicode upper-casing would turn ß into SS and lengthen the text, so this letter has to
    // stay as it is.
    QTest::newRow("upper keeps length") << "=UPPER(\"straße\")" << "\"STRAßE\"";
    QTest::newRow("upper lower trim") << "=UPPER(\"a\")&LOWER(\"B\")&TRIM(\"  x   y \")" << "\"Abx y\"";
    QTest::newRow("value") << "=VALUE(\"1,234.5\")+VALUE(\" 10% \")" << "1234.6";
    QTest::newRow("value of junk") << "=VALUE(\"12a\")" << "#VALUE!";
    QTest::newRow("left negative") << "=LEFT(\"abc\",-1)" << "#VALUE!";
    QTest::newRow("text function") << "=TEXT(1234.5,\"#,##0.00\")" << "\"1,234.50\"";
    // The serial day of TestBook's fixed clock, 27 December 2026; the date rows below use the same
    // number.
    QTest::newRow("today") << "=TODAY()" << "46383";
    QTest::newRow("now") << "=NOW()" << "46383.6458333333";
    QTest::newRow("date parts") << "=YEAR(46383)*10000+MONTH(46383)*100+DAY(46383)" << "20261227";
    QTest::newRow("date function") << "=DATE(2026,12,27)" << "46383";
    // The serial calendar counts a 29 February 1900 that never existed, so 28 February is day 59
    // and 1 March is day 61.
    QTest::newRow("date 1900 leap day") << "=DATE(1900,3,1)-DATE(1900,2,28)" << "2";
    QTest::newRow("date month overflow") << "=DATE(2026,13,1)=DATE(2027,1,1)" << "TRUE";
    // With the default numbering 1 is Sunday, the weekday of 27 December 2026.
    QTest::newRow("weekday") << "=WEEKDAY(46383)" << "1";
    QTest::newRow("vlookup exact") << "=VLOOKUP(7,A1:B3,1,FALSE)" << "7";
    // Without the fourth argument the match is approximate: the largest key not above 6 is 5 in
    // A1, and column 2 of that row is "abc".
    QTest::newRow("vlookup approx") << "=VLOOKUP(6,A1:B2,2)" << "\"abc\"";
    QTest::newRow("vlookup missing") << "=VLOOKUP(99,A1:B2,2,FALSE)" << "#N/A";
    QTest::newRow("match") << "=MATCH(7,A1:A2,0)" << "2";
    QTest::newRow("index") << "=INDEX(A1:B3,2,1)" << "7";
    QTest::newRow("sumif") << "=SUMIF(A1:A5,\">5\")" << "7";
    QTest::newRow("countif text") << "=COUNTIF(B1:B2,\"ab*\")" << "1";
    // The one blank is A4. forEachCell does not report empty cells, so a count built on the visit
    // alone would give 0.
    QTest::newRow("countif blanks") << "=COUNTIF(A1:A5,\"\")" << "1";
    // The blank A4, the text "3" and TRUE all differ from 5, as does 7, which makes four.
    QTest::newRow("countif not five") << "=COUNTIF(A1:A5,\"<>5\")" << "4";
    // Whole columns must line up row by row: A1 equals 5 and drops B1, A2 = 7 admits B2 = 2.5, and
    // the remaining rows add nothing.
    QTest::newRow("sumif whole columns") << "=SUMIF(A:A,\"<>5\",B:B)" << "2.5";
    QTest::newRow("choose") << "=CHOOSE(2,\"a\",\"b\")" << "\"b\"";
    QTest::newRow("isblank") << "=ISBLANK(A4)" << "TRUE";
    QTest::newRow("iserror") << "=ISERROR(C1)" << "TRUE";
    // An area used as a single value is cut with the host's row or column. The host is B1, so
    // B1:B3 gives the cell in row 1.
    QTest::newRow("implicit intersection") << "=B1:B3" << "\"abc\"";
    QTest::newRow("intersection on another sheet") << "='Sheet 2'!A1:A3" << "100";
    // A one-row area is cut by the host's column. Column B lies outside C to D, so there is
    // nothing to return.
    QTest::newRow("area outside host row") << "=C5:D5" << "#VALUE!";
    // ROW() without an argument is the host's row: 1 * 10 + 3 = 13.
    QTest::newRow("row column") << "=ROW()*10+COLUMN(C5)" << "13";
    QTest::newRow("pmt") << "=ROUND(PMT(0.01,12,1000),6)" << "-88.848789";
    QTest::newRow("large past the end") << "=LARGE(A1:A2,3)" << "#NUM!";
    QTest::newRow("rank of a missing number") << "=RANK(6,A1:A2)" << "#N/A";
    QTest::newRow("offset off the sheet") << "=OFFSET(A1,-1,0)" << "#REF!";
    // Kind 2 fixes the row and leaves the column relative, giving C$2; the space in the sheet name
    // calls for quotes.
    QTest::newRow("address with sheet") << "=ADDRESS(2,3,2,TRUE,\"Sheet 2\")" << "\"'Sheet 2'!C$2\"";
    QTest::newRow("address r1c1") << "=ADDRESS(2,3,4,FALSE)" << "\"R[2]C[3]\"";
    QTest::newRow("indirect name") << "=INDIRECT(\"Qty\")*2" << "5";
    QTest::newRow("fixed") << "=FIXED(1234.567,1)" << "\"1,234.6\"";
    QTest::newRow("dollar") << "=DOLLAR(-1234.567)" << "\"($1,234.57)\"";
}

// Builds a new sheet for each row, evaluates one formula on it and compares the shown value.
void TestFormula::evaluate()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    TestBook book;
    book.setNumber("A1", 5);
    book.setNumber("A2", 7);
    book.setText("A3", "3");
    book.set(0, "A5", Value::boolean(true));
    book.setText("B1", "abc");
    book.setNumber("B2", 2.5);
    book.set(0, "C1", Value::error(ErrorCode::Div0));
    book.set(1, "A1", Value::number(100));
    book.defineName("Qty", "Sheet1!$B$2");
    book.defineName("Range5", "Sheet1!$A$1:$A$5");
    ParseResult p = parseFormula(formula);
    QVERIFY2(p.ok(), qPrintable(p.error));
    // Unknown names and sheets pass this check: they can be evaluated and give #NAME? or #REF!.
    // What fails it are functions the engine doesn't calculate and opaque formulas.
    QVERIFY(canEvaluate(p.expr));
    // The formula sits in B1.
    Value v = book.evalAt(0, 0, 1, p.expr);
    // evalAt stored nothing in the host cell, so B1 still held "abc" for the formulas that read
    // it.
    QCOMPARE(show(v), expected);
}

// Formulas are stored in cell order, in which C1 follows B1, so the chain is checked by its
// results: A1 = 2 gives B1 = 3, C1 = 30 and D1 = 2 + 3 + 30 = 35.
void TestFormula::recalcInDependencyOrder()
{
    TestBook book;
    book.setNumber("A1", 2);
    // Listed out of order: C1 reads B1, which reads A1.
    QVERIFY(book.setFormula(0, "C1", "=B1*10"));
    QVERIFY(book.setFormula(0, "B1", "=A1+1"));
    QVERIFY(book.setFormula(0, "D1", "=SUM(A1:C1)"));
    QCOMPARE(book.recalc(), 0);
    QCOMPARE(show(book.values[TestBook::key(0, 0, 3)]), QStringLiteral("35"));
    // Changing the input alone alters nothing else; after recalc B1 is 5 and C1 is 50.
    book.setNumber("A1", 4);
    book.recalc();
    QCOMPARE(show(book.values[TestBook::key(0, 0, 2)]), QStringLiteral("50"));
    // A cycle is reported, the rest still calculates.
    QVERIFY(book.setFormula(0, "E1", "=F1+1"));
    QVERIFY(book.setFormula(0, "F1", "=E1+1"));
    // The two cells that read each other are counted. D1 lies outside the cycle and must still
    // come to 4 + 5 + 50 = 59.
    QCOMPARE(book.recalc(), 2);
    QCOMPARE(show(book.values[TestBook::key(0, 0, 3)]), QStringLiteral("59"));
}

// A format may hold one section for positive and one for negative numbers, with a colour in
// brackets. Text, booleans and errors are shown as they are even under a number format, and an
// empty value shows nothing.
void TestFormula::shownText()
{
    const QString money = QStringLiteral("$#,##0.00_);[Red]($#,##0.00)");
    // The second section supplies its own parentheses, so no minus sign is added; its [Red] is
    // reported separately as a colour index.
    QCOMPARE(formatValue(Value::number(-1234.5), money).text, QStringLiteral("($1,234.50)"));
    QCOMPARE(formatValue(Value::number(-1234.5), money).colorIndex, std::optional<int>(10));
    QCOMPARE(formatValue(Value::text(QStringLiteral("abc")), money).text, QStringLiteral("abc"));
    QCOMPARE(formatValue(Value::boolean(true), QStringLiteral("0.00")).text, QStringLiteral("TRUE"));
    QCOMPARE(formatValue(Value::error(ErrorCode::Div0), QStringLiteral("0.00")).text, QStringLiteral("#DIV/0!"));
    QCOMPARE(formatValue(Value(), QStringLiteral("0.00")).text, QString());
    // The tax-rate marker test reads the shown text: 0 under General and under 0.00%.
    QCOMPARE(formatValue(Value::number(0), QStringLiteral("General")).text, QStringLiteral("0"));
    QCOMPARE(formatValue(Value::number(0), QStringLiteral("0.00%")).text, QStringLiteral("0.00%"));
}

// ---------------------------------------------------------------------------------------

void TestFormula::tokenBytes_data()
{
    // The expected bytes are hex text, compared with the output of hex(). Multi-byte numbers have
    // their low byte first.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QByteArray>("bytes");
    // What Excel writes for these (host A1 unless the formula says otherwise).
    QTest::newRow("ref value") << "=B2" << QByteArray("44 01 C0 01");
    // The top two bits of the row word mark a relative row and column. B2 is stored as 01 C0 01
    // and $B$2 as 01 00 01: the same row 1 and column 1 with the bits cleared.
    QTest::newRow("absolute ref") << "=$B$2" << QByteArray("44 01 00 01");
    // SUM of one argument ends in the short attribute 19 10 and has no function token. With two
    // arguments, as in the next row, it becomes 42, the count 02 and function number 4.
    QTest::newRow("sum area") << "=SUM(A1:A3)"
                              << QByteArray("25 00 C0 02 C0 00 00 19 10 00 00");
    QTest::newRow("sum two args") << "=SUM(A1,2)" << QByteArray("24 00 C0 00 1E 02 00 42 02 04 00");
    // A function with a fixed number of arguments uses token 41 without a count byte; 1B 00 is its
    // number, 27.
    QTest::newRow("round") << "=ROUND(A1,2)" << QByteArray("44 00 C0 00 1E 02 00 41 1B 00");
    QTest::newRow("number") << "=1.5" << QByteArray("1F 00 00 00 00 00 00 F8 3F");
    QTest::newRow("string") << "=\"ab\"" << QByteArray("17 02 61 62");
    QTest::newRow("bool err") << "=TRUE&#N/A" << QByteArray("1D 01 1C 2A 08");
    QTest::newRow("unary percent paren") << "=-(50%)" << QByteArray("1E 32 00 14 15 13");
    // The distance after 19 02 leads to the else branch: 3 bytes of number plus 4 of jump make 7.
    // Distances after 19 08 are one less than the bytes up to the end: 3 + 4 + 4 - 1 = 10 for the
    // first jump and 4 - 1 = 3 for the last.
    QTest::newRow("if") << "=IF(A1,1,2)"
                        << QByteArray("44 00 C0 00 19 02 07 00 1E 01 00 19 08 0A 00 1E 02 00 "
                                      "19 08 03 00 42 03 01 00");
    // The branch is now a 4-byte reference, so the first distance grows to 4 + 4 = 8.
    QTest::newRow("if two args") << "=IF(A1,B1)"
                                 << QByteArray("44 00 C0 00 19 02 08 00 44 00 C0 01 19 08 03 00 42 02 01 00");
    // A volatile function puts the attribute 19 01 at the very start of the formula.
    QTest::newRow("volatile") << "=NOW()" << QByteArray("19 01 00 00 41 4A 00");
    // The empty argument is a token of its own, the single byte 16, so the first distance is 1 + 4
    // = 5.
    QTest::newRow("missing arg") << "=IF(A1,,2)"
                                 << QByteArray("44 00 C0 00 19 02 05 00 16 19 08 0A 00 1E 02 00 "
                                               "19 08 03 00 42 03 01 00");
    // FE FF is -2, the negated result of externSheetIndex for sheet 1; a negative index means this
    // workbook. The two 01 00 words name the first and last sheet from zero.
    QTest::newRow("3d ref") << "='Sheet 2'!A1" << QByteArray("5A FE FF 00 00 00 00 00 00 00 00 01 00 01 00 00 C0 00");
    QTest::newRow("name") << "=Qty" << QByteArray("43 01 00 00 00 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("ref error") << "=#REF!" << QByteArray("1C 17");
    // The area token is 25, the reference class, because INDEX needs the place and not its
    // contents. CHOOSE below takes its choice as a value, token 44.
    QTest::newRow("index keeps its reference") << "=INDEX(A1:B2,1)"
                                                << QByteArray("25 00 C0 01 C0 00 01 1E 01 00 42 02 1D 00");
    // The table after 19 04 01 00 counts from its own start: the choice begins at 4, just after
    // the two entries, and the function token at 4 + 4 + 4 = 12.
    QTest::newRow("choose passes values") << "=CHOOSE(1,A1)"
                                          << QByteArray("1E 01 00 19 04 01 00 04 00 0C 00 44 00 C0 00 19 08 03 00 42 02 64 00");
}

// Compares the bytes first, then decodes them, so encoder and decoder can't agree on a layout that
// differs from the table.
void TestFormula::tokenBytes()
{
    QFETCH(QString, formula);
    QFETCH(QByteArray, bytes);
    TestBook book;
    book.nameList << "Qty";
    ParseResult p = parseFormula(formula);
    QVERIFY2(p.ok(), qPrintable(p.error));
    EncodeResult enc = encodeBiff5(p.expr, 0, 0, book);
    QVERIFY2(enc.ok(), qPrintable(enc.error));
    QCOMPARE(hex(enc.rpn), bytes);
    DecodeResult dec = decodeBiff5(enc.rpn, 0, 0, book);
    QVERIFY2(dec.ok(), qPrintable(dec.error));
    QCOMPARE(formulaToText(dec.expr), formulaToText(p.expr));
}

void TestFormula::tokenRoundTrip_data()
{
    // Formulas here must be written in canonical form, since the decoded text is compared with the
    // input itself.
    QTest::addColumn<QString>("formula");
    for (const char* f : {
             "SUM(A1:A3)*1.0725", "IF(B2>0,B2*C2,\"\")", "$A$1+A$2+$B3-'Sheet 2'!$C$4:D5",
             "ROUND(AVERAGE(A1:C3),2)", "MIN(A1,B2,3)&MAX(C1:C9)", "COUNT(A:A)+COUNTA(1:2)",
             "PRODUCT(A1:A3)/ABS(-INT(B1))", "A1<>B1", "AND(A1<=1,B1>=2,NOT(C1=3))",
             "\"a\"&\"b\"\"c\"", "-A1%", "(1+2)*(3-4)/5^6", "Qty*Price", "CHOOSE(2,A1,B1,C1)",
             "IF(A1,IF(B1,1,2),IF(C1,3))", "VLOOKUP(A1,Sheet1!$A$1:$B$10,2,FALSE)",
             "TODAY()+NOW()", "1E+100+0.5", "#DIV/0!", "TRUE", "SUM()", "SUM(A1:A3,,B1)",
             "CONCATENATE(\"x\",1,TRUE)", "MID(A1,2,3)", "LEN(A1)>0"}) {
        QTest::newRow(f) << QString::fromLatin1(f);
    }
}

// Covers both token modes from two host cells. In shared mode the relative parts are stored as
// distances from the host, so with the host at row and column 7 a reference to A1 is stored as -7
// and -7.
void TestFormula::tokenRoundTrip()
{
    QFETCH(QString, formula);
    TestBook book;
    book.nameList << "Qty" << "Price";
    ParseResult p = parseFormula(formula);
    QVERIFY2(p.ok(), qPrintable(p.error));
    for (int host : {0, 7}) {
        for (TokenMode mode : {TokenMode::Cell, TokenMode::Shared}) {
            EncodeResult enc = encodeBiff5(p.expr, host, host, book, mode);
            QVERIFY2(enc.ok(), qPrintable(enc.error));
            DecodeResult dec = decodeBiff5(enc.rpn, host, host, book, mode);
            QVERIFY2(dec.ok(), qPrintable(dec.error));
            // Without this check a formula that was merely kept as raw bytes could pass for a
            // decoded one.
            QVERIFY(dec.expr.kind != Expr::Kind::Opaque);
            QCOMPARE(formulaToText(dec.expr), formula);
            // And once more: the bytes are stable.
            QCOMPARE(encodeBiff5(dec.expr, host, host, book, mode).rpn, enc.rpn);
        }
    }
}

void TestFormula::everyFunctionRoundTrips()
{
    // Each function of the table with its fewest and its most arguments (up to 4):
    // text -> tokens -> text, and the token is tFunc exactly when the count is fixed.
    TestBook book;
    int checked = 0;
    // Function numbers have gaps, so the whole range is scanned and the numbers without an entry
    // are skipped.
    for (int index = 0; index < 400; ++index) {
        const FunctionInfo* f = functionByIndex(index);
        if (!f)
            continue;
        // Comparing pointers shows that the name leads back to the same table entry, which also
        // reveals two functions sharing a name.
        QCOMPARE(functionByName(QString::fromLatin1(f->name).toLower()), f);
        // A function taking 1 to 30 arguments is tried with 1 and 4, one taking 2 to 3 with 2 and
        // 3, and one that needs exactly 5 with 5 both times.
        for (int argc : {f->minArgs, std::min(f->maxArgs, std::max(f->minArgs, 4))}) {
            QStringList args;
            for (int i = 0; i < argc; ++i)
                args << QStringLiteral("A%1").arg(i + 1);
            const QString text = QStringLiteral("%1(%2)").arg(QLatin1String(f->name), args.join(u','));
            ParseResult p = parseFormula(text);
            QVERIFY2(p.ok(), qPrintable(text + QStringLiteral(": ") + p.error));
            EncodeResult enc = encodeBiff5(p.expr, 10, 10, book);
            QVERIFY2(enc.ok(), qPrintable(text));
            // The function token ends the array unless SUM's tAttrSum stands in for it.
            const QByteArray& b = enc.rpn;
            if (!(index == 4 && argc == 1)) {
                const bool fixed = f->minArgs == f->maxArgs;
                // The last token has 3 bytes with a fixed count, identifier and function number,
                // and 4 when a count byte stands between them.
                const int at = b.size() - (fixed ? 3 : 4);
                // Masking with 0x1F removes the class bits, so 41 and 21 both reduce to 01.
                QCOMPARE(int(quint8(b.at(at)) & 0x1F), fixed ? 0x01 : 0x02);
                QCOMPARE(int(quint8(b.at(b.size() - 2)) | (quint8(b.at(b.size() - 1)) << 8)), index);
            }
            DecodeResult dec = decodeBiff5(b, 10, 10, book);
            QVERIFY2(dec.ok(), qPrintable(text));
            QCOMPARE(formulaToText(dec.expr), text);
            ++checked;
        }
    }
    // Two checks are made per function, so this requires more than 200 table entries and keeps an
    // emptied table from passing.
    QVERIFY(checked > 400);
}

// Strings are stored in code page 1252, one byte per character. The euro sign exists there as 80,
// but the Greek letter does not: encoding still succeeds, with a question mark (3F) in its place
// and lossyText set to tell the caller.
void TestFormula::textOutsideCp1252IsFlagged()
{
    TestBook book;
    EncodeResult euro = encodeBiff5(parseFormula(QStringLiteral("=\"5 €\"")).expr, 0, 0, book);
    QVERIFY(euro.ok());
    QVERIFY(!euro.lossyText);
    QCOMPARE(hex(euro.rpn), QByteArray("17 03 35 20 80"));
    EncodeResult greek = encodeBiff5(parseFormula(QStringLiteral("=\"Ωx\"")).expr, 0, 0, book);
    QVERIFY(greek.ok());
    QVERIFY(greek.lossyText);
    QCOMPARE(hex(greek.rpn), QByteArray("17 02 3F 78"));
    QCOMPARE(formulaToText(decodeBiff5(euro.rpn, 0, 0, book).expr), QStringLiteral("\"5 €\""));
}

void TestFormula::sharedFormulaOffsets()
{
    TestBook book;
    // A shared formula "=A1*2" anchored in B1: tRefN with column offset -1, row offset 0.
    const QByteArray rpn = QByteArray::fromHex("4C 00 C0 FF 1E 02 00 05");
    DecodeResult atB1 = decodeBiff5(rpn, 0, 1, book, TokenMode::Shared);
    QVERIFY(atB1.ok());
    QCOMPARE(formulaToText(atB1.expr), QStringLiteral("A1*2"));
    DecodeResult atB5 = decodeBiff5(rpn, 4, 1, book, TokenMode::Shared);
    QCOMPARE(formulaToText(atB5.expr), QStringLiteral("A5*2"));
    // Encoding from B5 must give the anchor's bytes again, as the distance is the same in any row
    // of the block.
    QCOMPARE(hex(encodeBiff5(atB5.expr, 4, 1, book, TokenMode::Shared).rpn),
             QByteArray("4C 00 C0 FF 1E 02 00 05"));
    // A lone tExp points at the anchor.
    auto anchor = biff5ExpAnchor(QByteArray::fromHex("01 04 00 01 00"));
    QVERIFY(anchor);
    // The bytes 04 00 01 00 are row 4 and column 1, which is B5.
    QCOMPARE(anchor->first, 4);
    QCOMPARE(anchor->second, 1);
    DecodeResult exp = decodeBiff5(QByteArray::fromHex("01 04 00 01 00"), 4, 1, book);
    // The token merely points to a formula kept elsewhere, so decoding it alone can't give a tree.
    QCOMPARE(exp.expr.kind, Expr::Kind::Opaque);
}

// A formula with parts the engine can't interpret must still load, show something readable, refuse
// evaluation and be written back unchanged.
void TestFormula::unknownTokensStayOpaque()
{
    TestBook book;
    struct Case {
        const char* hex;
        const char* shown;
    };
    const Case cases[] = {
        // tFuncVar of an unknown function number 300+... (here 0x17F) with two operands.
        {"1E 01 00 1E 02 00 42 02 7F 01", "_FUNC383(1,2)"},
        // An add-in function: tNameX then tFuncVar 255.
        {"39 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 1E 05 00 42 02 FF 00",
         "#NAME?(5)"},
        // A reference into another workbook (positive EXTERNSHEET index).
        {"5A 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C0 00", "#REF!"},
        // A known function we don't evaluate keeps its structure but is not evaluated.
    };
    for (const Case& c : cases) {
        const QByteArray rpn = QByteArray::fromHex(c.hex);
        DecodeResult d = decodeBiff5(rpn, 0, 0, book);
        QVERIFY2(d.ok(), qPrintable(d.error));
        QCOMPARE(d.expr.kind, Expr::Kind::Opaque);
        QCOMPARE(formulaToText(d.expr), QString::fromLatin1(c.shown));
        QVERIFY(!canEvaluate(d.expr));
        // Encoded for another host than it was decoded for, yet the bytes must be identical: an
        // opaque formula is written from its stored tokens, not rebuilt.
        EncodeResult e = encodeBiff5(d.expr, 3, 3, book);
        QVERIFY(e.ok());
        QCOMPARE(e.rpn, rpn);
    }
    // SUBTOTAL is known to the parser and has a proper tree, but canEvaluate has to reject it,
    // which tells callers to keep the stored value.
    ParseResult known = parseFormula("=SUBTOTAL(9,A1:A3)");
    QVERIFY(known.ok());
    QVERIFY(!canEvaluate(known.expr));
}

// Opaque formulas can't be rebuilt from a tree, so references are changed inside the raw tokens.
// The tests check the printed text as well as the bytes, because the two are separate and must
// stay in step.
void TestFormula::opaqueReferencesFollowChanges()
{
    TestBook book;
    // An unknown function of A1 and 'Sheet 2'!B2:C3.
    const QByteArray rpn = QByteArray::fromHex(
        "44 00 C0 00 5B FE FF 00 00 00 00 00 00 00 00 01 00 01 00 01 C0 02 C0 01 02 42 02 7F 01");
    DecodeResult d = decodeBiff5(rpn, 0, 5, book);
    QVERIFY(d.ok());
    QCOMPARE(d.expr.kind, Expr::Kind::Opaque);
    QCOMPARE(formulaToText(d.expr), QStringLiteral("_FUNC383(A1,'Sheet 2'!B2:C3)"));
    QCOMPARE(references(d.expr).size(), size_t(2));

    // One row down and one column right: A1 becomes B2, and the area on the other sheet moves by
    // the same distance, since copying shifts relative references whatever their sheet.
    Expr right = adjustForCopy(d.expr, 1, 1);
    QCOMPARE(formulaToText(right), QStringLiteral("_FUNC383(B2,'Sheet 2'!C3:D4)"));
    QCOMPARE(hex(encodeBiff5(right, 1, 6, book).rpn),
             QByteArray("44 01 C0 01 5B FE FF 00 00 00 00 00 00 00 00 01 00 01 00 02 C0 03 C0 02 03 42 02 7F 01"));
    QCOMPARE(formulaToText(decodeBiff5(right.rpn, 1, 6, book).expr), formulaToText(right));

    StructureChange del;
    del.kind = StructureChange::DeleteCols;
    del.sheet = QStringLiteral("Sheet1");
    del.first = 0;
    // The last argument names the sheet on which the formula stands, so the bare A1 belongs to
    // Sheet1 and is lost, while the area on 'Sheet 2' stays.
    Expr gone = adjustForStructureChange(d.expr, del, QStringLiteral("Sheet1"));
    QCOMPARE(formulaToText(gone), QStringLiteral("_FUNC383(#REF!,'Sheet 2'!B2:C3)"));
    // The reference-error token 4A has the same four bytes as the token 44 it replaces, so nothing
    // after it moves.
    QCOMPARE(hex(gone.rpn.left(4)), QByteArray("4A 00 00 00"));
    QCOMPARE(formulaToText(decodeBiff5(gone.rpn, 0, 5, book).expr), formulaToText(gone));

    // Shared tokens of an opaque formula become the host cell's own.
    const QByteArray shared = QByteArray::fromHex("4C 00 C0 FF 1E 02 00 42 02 7F 01");
    DecodeResult s = decodeBiff5(shared, 4, 1, book, TokenMode::Shared);
    QVERIFY(s.ok());
    // The distance of -1 column has become row 4, column 0, which is A5, and token 4C has become
    // the ordinary 44. The formula can now be written without its shared anchor.
    QCOMPARE(hex(s.expr.rpn), QByteArray("44 04 C0 00 1E 02 00 42 02 7F 01"));
    QCOMPARE(formulaToText(decodeBiff5(s.expr.rpn, 4, 1, book).expr), QStringLiteral("_FUNC383(A5,2)"));
}

void TestFormula::damagedTokensRefused_data()
{
    QTest::addColumn<QByteArray>("rpn");
    QTest::newRow("empty") << QByteArray();
    // A number token needs eight bytes after its identifier and has two.
    QTest::newRow("cut number") << QByteArray::fromHex("1F 00 00");
    QTest::newRow("cut string") << QByteArray::fromHex("17 05 61 62");
    // A binary operator takes two operands, and none came before it.
    QTest::newRow("operator alone") << QByteArray::fromHex("03");
    // A complete formula leaves exactly one value; here two remain.
    QTest::newRow("two values") << QByteArray::fromHex("1E 01 00 1E 02 00");
    QTest::newRow("unknown token") << QByteArray::fromHex("1E 01 00 FF");
    QTest::newRow("bad error code") << QByteArray::fromHex("1C 99");
    // Claims five arguments with no operand before it.
    QTest::newRow("func lacks args") << QByteArray::fromHex("42 05 04 00");
    // The table claims 0x7FFF entries but the data ends after one byte, so the size must be
    // checked before the table is read.
    QTest::newRow("choose table cut") << QByteArray::fromHex("1E 01 00 19 04 FF 7F 00");
    // The bit pattern is a NaN, which no formula text can express.
    QTest::newRow("nan") << QByteArray::fromHex("1F 00 00 00 00 00 00 F8 7F");
    // A thousand parenthesis tokens around one number would build a tree as deep as the bracket
    // text that the parser refuses.
    QByteArray parens = QByteArray::fromHex("1E 01 00") + QByteArray(1000, char(0x15));
    QTest::newRow("deep parens") << parens;
}

// Refusal must come with a message, so callers can report why a formula was not read.
void TestFormula::damagedTokensRefused()
{
    QFETCH(QByteArray, rpn);
    TestBook book;
    DecodeResult d = decodeBiff5(rpn, 0, 0, book);
    QVERIFY(!d.ok());
    QVERIFY(!d.error.isEmpty());
}

// Damages valid token streams instead of inventing bytes, since a stream that is nearly right gets
// further into the decoder. The fixed seed makes a failing case come back on the next run.
void TestFormula::randomBytesNeverCrash()
{
    TestBook book;
    QRandomGenerator rng(12345);
    // The first stream is SUM(A1:A3)*1.5 and the second an IF with two jumps, so both plain
    // operands and distances get damaged.
    const QByteArray seeds[] = {
        QByteArray::fromHex("25 00 C0 02 C0 00 00 19 10 00 00 1F 00 00 00 00 00 00 F8 3F 05"),
        QByteArray::fromHex("44 00 C0 00 19 02 08 00 1E 01 00 19 08 0B 00 1E 02 00 19 08 03 00 42 03 01 00"),
    };
    for (int i = 0; i < 20000; ++i) {
        QByteArray b = seeds[i % 2];
        // One to four bytes are overwritten. A new value may equal the old one, so some streams
        // stay valid.
        const int flips = 1 + int(rng.bounded(4));
        for (int k = 0; k < flips; ++k)
            b[int(rng.bounded(b.size()))] = char(rng.bounded(256));
        // About one stream in four is also cut at a random length, which can be zero.
        if (rng.bounded(4) == 0)
            b.truncate(int(rng.bounded(b.size())));
        DecodeResult d = decodeBiff5(b, 5, 5, book, rng.bounded(2) ? TokenMode::Cell : TokenMode::Shared);
        // What the decoder accepts must also survive printing, evaluation and encoding. The
        // results are ignored, as surviving the calls is the whole test.
        if (d.ok()) {
            formulaToText(d.expr);
            book.evalAt(0, 5, 5, d.expr);
            encodeBiff5(d.expr, 5, 5, book);
        }
    }
}

// ---------------------------------------------------------------------------------------

void TestFormula::copyAdjustsRelativeParts_data()
{
    // dRows and dCols are the distance from the original cell to the copy, not the target address.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("dRows");
    QTest::addColumn<int>("dCols");
    QTest::addColumn<QString>("expected");
    QTest::newRow("right") << "=SUM(A1:A3)" << 0 << 1 << "SUM(B1:B3)";
    // Two rows down, A1 becomes A3 and $C1 becomes $C3, while B$1 and $B$1 keep their fixed row.
    QTest::newRow("down") << "=A1*$B$1+B$1+$C1" << 2 << 0 << "A3*$B$1+B$1+$C3";
    QTest::newRow("mixed right") << "=A1*$B$1+B$1+$C1" << 0 << 2 << "C1*$B$1+D$1+$C1";
    // Row 1 moved up by one leaves the sheet. The reference turns into an error and does not wrap
    // round to the last row.
    QTest::newRow("off the top") << "=A1+1" << -1 << 0 << "#REF!+1";
    // IV is the last column, so both corners fall off and the whole area becomes one #REF!.
    QTest::newRow("off the right") << "=SUM(IV1:IV2)" << 0 << 1 << "SUM(#REF!)";
    QTest::newRow("other sheet") << "='Sheet 2'!A1" << 1 << 1 << "'Sheet 2'!B2";
}

void TestFormula::copyAdjustsRelativeParts()
{
    QFETCH(QString, formula);
    QFETCH(int, dRows);
    QFETCH(int, dCols);
    QFETCH(QString, expected);
    ParseResult p = parseFormula(formula);
    QVERIFY(p.ok());
    QCOMPARE(formulaToText(adjustForCopy(p.expr, dRows, dCols)), expected);
}

void TestFormula::structureChanges_data()
{
    QTest::addColumn<QString>("formula");
    // The enum travels as an int, which Qt's test tables accept without registering a type;
    // structureChanges casts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // "first" counts from zero, so two rows are put in above row 1 and the whole area moves down
    // by two.
    QTest::newRow("insert rows above") << "=SUM(A2:A4)" << int(StructureChange::InsertRows) << 0 << 2 << "SUM(A4:A6)";
    // Index 2 is row 3, inside A2:A4: the top stays, the end moves and the area grows by one row.
    QTest::newRow("insert rows inside") << "=SUM(A2:A4)" << int(StructureChange::InsertRows) << 2 << 1 << "SUM(A2:A5)";
    // Index 4 is row 5, just below the area, so inserting there does not extend it.
    QTest::newRow("insert rows below") << "=SUM(A2:A4)" << int(StructureChange::InsertRows) << 4 << 1 << "SUM(A2:A4)";
    // Dollar signs matter for copying only; when cells themselves move, an absolute reference
    // follows them.
    QTest::newRow("absolute moves too") << "=$A$3" << int(StructureChange::InsertRows) << 1 << 1 << "$A$4";
    // Row 2 is deleted: the reference to it is lost, and A3 closes the gap as A2.
    QTest::newRow("delete a referenced row") << "=A2+A3" << int(StructureChange::DeleteRows) << 1 << 1 << "#REF!+A2";
    QTest::newRow("delete inside area") << "=SUM(A2:A5)" << int(StructureChange::DeleteRows) << 2 << 2 << "SUM(A2:A3)";
    // Rows 1 to 3 go. Of A2:A5 just rows 4 and 5 survive, and they move up to become A1:A2.
    QTest::newRow("delete area top") << "=SUM(A2:A5)" << int(StructureChange::DeleteRows) << 0 << 3 << "SUM(A1:A2)";
    QTest::newRow("delete whole area") << "=SUM(A2:A5)" << int(StructureChange::DeleteRows) << 0 << 10 << "SUM(#REF!)";
    QTest::newRow("insert columns") << "=B1+D1" << int(StructureChange::InsertCols) << 2 << 1 << "B1+E1";
    QTest::newRow("delete column") << "=B1+D1" << int(StructureChange::DeleteCols) << 1 << 1 << "#REF!+C1";
    QTest::newRow("other sheet untouched") << "='Sheet 2'!A5" << int(StructureChange::InsertRows) << 0 << 1 << "'Sheet 2'!A5";
    QTest::newRow("own sheet by name") << "=Sheet1!A5" << int(StructureChange::InsertRows) << 0 << 1 << "Sheet1!A6";
    // The last row has nowhere to go when a row is inserted above it, so the reference is lost.
    QTest::newRow("pushed off the sheet") << "=A16384" << int(StructureChange::InsertRows) << 5 << 1 << "#REF!";
}

// Both the change and the formula are placed on Sheet1, so references without a sheet name are
// affected just like those that name Sheet1.
void TestFormula::structureChanges()
{
    QFETCH(QString, formula);
    QFETCH(int, kind);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QString, expected);
    ParseResult p = parseFormula(formula);
    QVERIFY(p.ok());
    StructureChange ch;
    ch.kind = StructureChange::Kind(kind);
    ch.sheet = QStringLiteral("Sheet1");
    ch.first = first;
    ch.count = count;
    QCOMPARE(formulaToText(adjustForStructureChange(p.expr, ch, QStringLiteral("Sheet1"))), expected);
}

QTEST_GUILESS_MAIN(TestFormula)
#include "tst_formula.moc"
