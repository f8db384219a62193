#include "formats/numfmt/NumberFormat.h"

#include <QtTest>

using namespace quorix::numfmt;

class TestNumberFormat : public QObject {
    Q_OBJECT

private slots:
    void general_data();
    void general();
    void numbers_data();
    void numbers();
    void datesAndTimes_data();
    void datesAndTimes();
    void colours();
    void fill();
    void text_data();
    void text();
    void builtins();
    void serials();
    void typedEntries_data();
    void typedEntries();
};

void TestNumberFormat::general_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("integer") << 42.0 << "42";
    QTest::newRow("negative") << -1.5 << "-1.5";
    QTest::newRow("third") << 1.0 / 3 << "0.333333333";
    QTest::newRow("two thirds") << 2.0 / 3 << "0.666666667";
    QTest::newRow("eleven digits") << 12345678901.0 << "12345678901";
    QTest::newRow("twelve digits") << 123456789012.0 << "1.23457E+11";
    QTest::newRow("mixed") << 123456.789012345 << "123456.789";
    QTest::newRow("small exact") << 0.0001 << "0.0001";
    QTest::newRow("small inexact") << 0.000012345678 << "1.23457E-05";
    QTest::newRow("tiny") << 1e-20 << "1E-20";
    QTest::newRow("huge") << 1e100 << "1E+100";
    QTest::newRow("float noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("tax") << 12.870000000000001 << "12.87";
    // Digits come from the first 15 significant digits, also when the shortest exact form
    // needs 16 or 17.
    QTest::newRow("seventeen digits") << 1.0000000004999998 << "1.000000001";
    QTest::newRow("noise below") << 0.1 + 0.7 << "0.8";
    QTest::newRow("carry to eleven") << 9999999999.5 << "10000000000";
    QTest::newRow("carry past the point") << 99999.999999999 << "100000";
    QTest::newRow("carry to twelve") << 99999999999.6 << "1E+11";
    QTest::newRow("small negative") << -0.00000000123 << "-1.23E-09";
}

void TestNumberFormat::general()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(generalText(value), expected);
    QCOMPARE(formatNumber(value, QStringLiteral("General")).text, expected);
}

void TestNumberFormat::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 2.5 << "0" << "3";
    QTest::newRow("0 negative half") << -2.5 << "0" << "-3";
    QTest::newRow("0.00") << 1.005 << "0.00" << "1.01";
    QTest::newRow("0.00 tie") << 0.125 << "0.00" << "0.13";
    QTest::newRow("0.00 neg") << -1234.5 << "0.00" << "-1234.50";
    QTest::newRow("#,##0") << 1234567.8 << "#,##0" << "1,234,568";
    QTest::newRow("#,##0.00") << 1234.5 << "#,##0.00" << "1,234.50";
    QTest::newRow("#,##0 small") << 12.0 << "#,##0" << "12";
    QTest::newRow("# of zero") << 0.0 << "#" << "";
    QTest::newRow("#.## of half") << 0.5 << "#.##" << ".5";
    QTest::newRow("0.0# trims") << 1.5 << "0.0#" << "1.5";
    QTest::newRow("?.?? pads") << 1.5 << "?.??" << "1.5 ";
    QTest::newRow("leading zeros") << 42.0 << "00000" << "00042";
    QTest::newRow("percent") << 0.075 << "0%" << "8%";
    QTest::newRow("percent 2") << 0.075 << "0.00%" << "7.50%";
    QTest::newRow("zero percent") << 0.0 << "0.00%" << "0.00%";
    QTest::newRow("scale thousands") << 1234567.0 << "#,##0," << "1,235";
    QTest::newRow("scale millions") << 1234567.0 << "0.0,,\"M\"" << "1.2M";
    QTest::newRow("sci") << 12345.0 << "0.00E+00" << "1.23E+04";
    QTest::newRow("sci small") << 0.00012 << "0.00E+00" << "1.20E-04";
    QTest::newRow("sci rounds up") << 99999.0 << "0.00E+00" << "1.00E+05";
    QTest::newRow("sci E-") << 12345.0 << "0.0E-0" << "1.2E4";
    QTest::newRow("engineering") << 12345.0 << "##0.0E+0" << "12.3E+3";
    QTest::newRow("sci zero") << 0.0 << "0.00E+00" << "0.00E+00";
    QTest::newRow("fraction") << 1.5 << "# ?/?" << "1 1/2";
    QTest::newRow("fraction 2") << 3.14159 << "# ??/??" << "3 14/99";
    QTest::newRow("fraction padded") << 1.25 << "# ??/??" << "1  1/4 ";
    QTest::newRow("fraction proper") << 0.75 << "?/?" << "3/4";
    QTest::newRow("fraction improper") << 1.75 << "?/?" << "7/4";
    QTest::newRow("fraction whole") << 3.0 << "# ?/?" << "3    ";
    QTest::newRow("fraction under one") << 0.5 << "# ?/?" << " 1/2";
    QTest::newRow("fraction eighths") << 2.3 << "# ?/8" << "2 2/8";
    QTest::newRow("fraction rounds to whole") << 2.99 << "# ?/?" << "3    ";
    QTest::newRow("currency pos") << 1234.5 << "$#,##0.00_);($#,##0.00)" << "$1,234.50 ";
    QTest::newRow("currency neg") << -1234.5 << "$#,##0.00_);($#,##0.00)" << "($1,234.50)";
    QTest::newRow("three sections zero") << 0.0 << "0.00;(0.00);\"zero\"" << "zero";
    QTest::newRow("empty negative section") << -5.0 << "0;;0" << "";
    QTest::newRow("two sections zero") << 0.0 << "0;(0)" << "0";
    QTest::newRow("quoted and escaped") << 5.0 << "\"Qty: \"0\\ \\p\\c\\s" << "Qty: 5 pcs";
    QTest::newRow("literal chars") << 5.0 << "(0)-$" << "(5)-$";
    QTest::newRow("condition small") << 50.0 << "[<100]\"small\";\"big\"" << "small";
    QTest::newRow("condition big") << 500.0 << "[<100]\"small\";\"big\"" << "big";
    QTest::newRow("condition keeps sign") << -5.0 << "[>=100]0;0.0" << "-5.0";
    QTest::newRow("negative rounds to zero") << -0.001 << "0.00" << "0.00";
    QTest::newRow("general in section") << -3.5 << "General;[Red]-General" << "-3.5";
    QTest::newRow("text section ignored for numbers") << 7.0 << "0;0;0;\"t\"@" << "7";
    QTest::newRow("social security") << 123456789.0 << "000-00-0000" << "123-45-6789";
    QTest::newRow("many digits") << 1e20 << "0" << "100000000000000000000";
    QTest::newRow("empty format") << 1.5 << "" << "1.5";
    QTest::newRow("accounting zero") << 0.0 << "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"
                                     << " -   ";
}

void TestNumberFormat::numbers()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, format).text, expected);
}

void TestNumberFormat::datesAndTimes_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");
    // 46383 is 27 December 2026, a Sunday.
    QTest::newRow("m/d/yy") << 46383.0 << "m/d/yy" << false << "12/27/26";
    QTest::newRow("d-mmm-yy") << 46383.0 << "d-mmm-yy" << false << "27-Dec-26";
    QTest::newRow("long") << 46383.0 << "dddd, mmmm d, yyyy" << false << "Sunday, December 27, 2026";
    QTest::newRow("ddd mmmmm") << 46383.0 << "ddd mmmmm" << false << "Sun D";
    QTest::newRow("leading zeros") << 45299.0 << "dd/mm/yyyy" << false << "08/01/2024";
    QTest::newRow("time am") << 0.25 << "h:mm AM/PM" << false << "6:00 AM";
    QTest::newRow("time pm") << 0.75 << "h:mm:ss AM/PM" << false << "6:00:00 PM";
    QTest::newRow("noon") << 0.5 << "h AM/PM" << false << "12 PM";
    QTest::newRow("midnight") << 0.0 << "h:mm AM/PM" << false << "12:00 AM";
    QTest::newRow("a/p") << 0.75 << "h:mma/p" << false << "6:00p";
    QTest::newRow("24h") << 0.6458333333 << "h:mm" << false << "15:30";
    QTest::newRow("minutes not months") << 0.6458333333 << "hh:mm:ss" << false << "15:30:00";
    QTest::newRow("mm:ss") << 0.0011574074 << "mm:ss" << false << "01:40";
    QTest::newRow("seconds round") << 0.99999999 << "h:mm:ss" << false << "0:00:00";
    QTest::newRow("tenths") << 1.5 / 86400 << "mm:ss.0" << false << "00:01.5";
    QTest::newRow("elapsed hours") << 1.5 << "[h]:mm:ss" << false << "36:00:00";
    QTest::newRow("elapsed minutes") << 0.5 << "[mm]" << false << "720";
    QTest::newRow("date and time") << 46383.6458333333 << "m/d/yy h:mm" << false << "12/27/26 15:30";
    QTest::newRow("serial 1") << 1.0 << "yyyy-mm-dd" << false << "1900-01-01";
    QTest::newRow("serial 0") << 0.0 << "yyyy-mm-dd" << false << "1900-01-00";
    QTest::newRow("leap bug") << 60.0 << "yyyy-mm-dd ddd" << false << "1900-02-29 Wed";
    QTest::newRow("after leap bug") << 61.0 << "yyyy-mm-dd ddd" << false << "1900-03-01 Thu";
    QTest::newRow("before leap bug") << 59.0 << "yyyy-mm-dd" << false << "1900-02-28";
    QTest::newRow("1904 zero") << 0.0 << "yyyy-mm-dd" << true << "1904-01-01";
    QTest::newRow("1904") << 44921.0 << "yyyy-mm-dd" << true << "2026-12-27";
    QTest::newRow("negative date") << -1.0 << "m/d/yy" << false << "########";
    QTest::newRow("escaped letters") << 46383.0 << "\"Date: \"d\\d" << false << "Date: 27d";
}

void TestNumberFormat::datesAndTimes()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);
    FormatOptions opt;
    opt.date1904 = date1904;
    QCOMPARE(formatNumber(value, format, opt).text, expected);
    QVERIFY(isDateFormat(format));
}

void TestNumberFormat::colours()
{
    const QString f = QStringLiteral("$#,##0_);[Red]($#,##0)");
    FormatResult pos = formatNumber(5, f);
    QVERIFY(!pos.colorIndex);
    FormatResult neg = formatNumber(-5, f);
    QCOMPARE(neg.text, QStringLiteral("($5)"));
    QCOMPARE(neg.colorIndex, std::optional<int>(10));
    QCOMPARE(formatNumber(1, QStringLiteral("[Blue]0")).colorIndex, std::optional<int>(12));
    QCOMPARE(formatNumber(1, QStringLiteral("[Color3]0")).colorIndex, std::optional<int>(10));
    QCOMPARE(standardPaletteColor(10), 0x0000FFu);  // red as a COLORREF
    QCOMPARE(standardPaletteColor(22), 0xC0C0C0u);
    QVERIFY(!isDateFormat(QStringLiteral("[Red]0.00")));
}

void TestNumberFormat::fill()
{
    FormatResult r = formatNumber(5, QStringLiteral("$* #,##0.00"));
    QCOMPARE(r.text, QStringLiteral("$5.00"));
    QCOMPARE(r.fillChar, QChar(u' '));
    QCOMPARE(r.fillPos, 1);
    FormatResult dots = formatNumber(-5, QStringLiteral("0**"));
    QCOMPARE(dots.text, QStringLiteral("-5"));
    QCOMPARE(dots.fillChar, QChar(u'*'));
    QCOMPARE(dots.fillPos, 2);
}

void TestNumberFormat::text_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("general") << "abc" << "General" << "abc";
    QTest::newRow("number format leaves text") << "abc" << "0.00" << "abc";
    QTest::newRow("at") << "abc" << "@" << "abc";
    QTest::newRow("decorated") << "abc" << "\"<\"@\">\"" << "<abc>";
    QTest::newRow("fourth section") << "abc" << "0;-0;0;\"Note: \"@" << "Note: abc";
    QTest::newRow("empty fourth") << "abc" << "0;-0;0;" << "";
    QTest::newRow("accounting") << "abc" << "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)" << " abc ";
}

void TestNumberFormat::text()
{
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(formatText(value, format).text, expected);
}

void TestNumberFormat::builtins()
{
    QCOMPARE(builtinFormat(0), QStringLiteral("General"));
    QCOMPARE(builtinFormat(4), QStringLiteral("#,##0.00"));
    QCOMPARE(builtinFormat(7), QStringLiteral("$#,##0.00_);($#,##0.00)"));
    QCOMPARE(builtinFormat(9), QStringLiteral("0%"));
    QCOMPARE(builtinFormat(12), QStringLiteral("# ?/?"));
    QCOMPARE(builtinFormat(13), QStringLiteral("# ??/??"));
    QCOMPARE(builtinFormat(14), QStringLiteral("m/d/yy"));
    QCOMPARE(builtinFormat(49), QStringLiteral("@"));
    QCOMPARE(builtinFormat(50), QString());
    QCOMPARE(builtinFormatIndex(QStringLiteral("$#,##0.00_);($#,##0.00)")), 7);
    QCOMPARE(builtinFormatIndex(QStringLiteral("0.000")), -1);
    for (int i = 0; i < 50; ++i) {
        const QString f = builtinFormat(i);
        QVERIFY(!f.isEmpty());
        formatNumber(-1234.5678, f);
        formatNumber(46383.5, f);
        formatText(QStringLiteral("x"), f);
        if (i < 23 || i > 36)
            QCOMPARE(builtinFormatIndex(f), i);
    }
}

void TestNumberFormat::serials()
{
    QCOMPARE(dateToSerial(QDate(2026, 12, 27)), 46383.0);
    QCOMPARE(dateToSerial(QDate(1900, 1, 1)), 1.0);
    QCOMPARE(dateToSerial(QDate(1900, 2, 28)), 59.0);
    QCOMPARE(dateToSerial(QDate(1900, 3, 1)), 61.0);
    QCOMPARE(dateToSerial(QDate(1904, 1, 2), true), 1.0);
    QCOMPARE(serialToDate(61), QDate(1900, 3, 1));
    QCOMPARE(serialToDate(46383.75), QDate(2026, 12, 27));
    QCOMPARE(serialToDate(1462, false), QDate(1904, 1, 1));
}

void TestNumberFormat::typedEntries_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::newRow("plain") << "1234.5" << true << 1234.5 << "";
    QTest::newRow("spaces") << "  -7 " << true << -7.0 << "";
    QTest::newRow("leading point") << ".5" << true << 0.5 << "";
    QTest::newRow("exponent") << "1.5e3" << true << 1500.0 << "0.00E+00";
    QTest::newRow("thousands") << "1,234" << true << 1234.0 << "#,##0";
    QTest::newRow("thousands decimals") << "1,234.50" << true << 1234.5 << "#,##0.00";
    QTest::newRow("bad grouping") << "12,34" << false << 0.0 << "";
    QTest::newRow("percent") << "7.5%" << true << 0.075 << "0.00%";
    QTest::newRow("whole percent") << "12%" << true << 0.12 << "0%";
    QTest::newRow("currency") << "$5.25" << true << 5.25 << "$#,##0.00_);($#,##0.00)";
    QTest::newRow("negative currency") << "-$1,000" << true << -1000.0 << "$#,##0_);($#,##0)";
    QTest::newRow("parentheses") << "(5)" << true << -5.0 << "";
    QTest::newRow("half a paren") << "(5" << false << 0.0 << "";
    QTest::newRow("fraction") << "1 1/2" << true << 1.5 << "# ?/?";
    QTest::newRow("fraction 2") << "-2 3/16" << true << -2.1875 << "# ??/??";
    QTest::newRow("date") << "12/27/26" << true << 46383.0 << "m/d/yy";
    QTest::newRow("date 4-digit year") << "12/27/2026" << true << 46383.0 << "m/d/yy";
    QTest::newRow("date dashes") << "12-27-2026" << true << 46383.0 << "m/d/yy";
    QTest::newRow("not a date") << "13/27/2026" << false << 0.0 << "";
    QTest::newRow("d-mmm-yy") << "27-Dec-26" << true << 46383.0 << "d-mmm-yy";
    QTest::newRow("mmm-yy") << "Dec-26" << true << 46357.0 << "mmm-yy";
    QTest::newRow("long date") << "December 27, 2026" << true << 46383.0 << "d-mmm-yy";
    QTest::newRow("leap day that never was") << "2/29/1900" << true << 60.0 << "m/d/yy";
    QTest::newRow("time") << "15:30" << true << 0.6458333333333334 << "h:mm";
    QTest::newRow("time seconds") << "6:00:30" << true << 0.25034722222222222 << "h:mm:ss";
    QTest::newRow("time pm") << "3:30 PM" << true << 0.6458333333333334 << "h:mm AM/PM";
    QTest::newRow("time 12 am") << "12:15 am" << true << 0.010416666666666666 << "h:mm AM/PM";
    QTest::newRow("long time") << "30:00" << true << 1.25 << "[h]:mm:ss";
    QTest::newRow("bad minutes") << "10:75" << false << 0.0 << "";
    QTest::newRow("date and time") << "12/27/26 15:30" << true << 46383.645833333336 << "m/d/yy h:mm";
    QTest::newRow("text") << "abc" << false << 0.0 << "";
    QTest::newRow("address") << "12 Main St" << false << 0.0 << "";
    QTest::newRow("sign alone") << "-" << false << 0.0 << "";
    QTest::newRow("empty") << "" << false << 0.0 << "";
}

void TestNumberFormat::typedEntries()
{
    QFETCH(QString, typed);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    QFETCH(QString, format);
    auto r = parseTypedNumber(typed);
    QCOMPARE(bool(r), isNumber);
    if (!r)
        return;
    QVERIFY2(std::fabs(r->value - value) < 1e-9, qPrintable(QString::number(r->value, 'g', 17)));
    QCOMPARE(r->format, format);
    // What was typed shows again through the format it suggests.
    if (!format.isEmpty() && !format.startsWith(u'$') && format != QLatin1String("0.00E+00"))
        QVERIFY(!formatNumber(r->value, format).text.isEmpty());
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numfmt.moc"
