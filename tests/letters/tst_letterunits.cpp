// Lengths of the letter dialogs and the rules of the page, image, frame and table dialogs that
// run without a window, under en_US and de_DE.

#include "letters/modLetterDialogs.h"
#include "letters/modPrint.h"
#include "letters/modUnits.h"
#include "shared/Globals.h"

#include <QtTest>

#include <limits>

// Checks the pure functions behind the letter dialogs: reading numbers from typed text, turning
// lengths into twips and back, and judging pages, papers, borders, frames, tables and preview
// pages. Most tests take their rows from a matching _data function and compare one result per row.
// The unit and the default locale are process-wide state that some rows change, so cleanup() puts
// both back. No window is made, which is why the program runs without a GUI application.
class TestLetterUnits : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this after each test function and after each data row, also when a check failed
    // and returned early, so one row's unit or locale cannot reach the next.
    void cleanup()
    {
        DialogUnits = 1;
        QLocale::setDefault(QLocale::c());
    }
    void parse_data();
    void parse();
    void toTwips_data();
    void toTwips();
    void toText_data();
    void toText();
    void pageValidity_data();
    void pageValidity();
    void paperRecognition_data();
    void paperRecognition();
    void border_data();
    void border();
    void styleWord_data();
    void styleWord();
    void framePoints_data();
    void framePoints();
    void tableCounts_data();
    void tableCounts();
    void preview();
};

void TestLetterUnits::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("digits");
    QTest::newRow("trailing letters") << "2.5abc" << 2.5 << true;
    QTest::newRow("empty") << "" << 0.0 << false;
    QTest::newRow("lone point") << "." << 0.0 << false;
    // The first comma or point is the decimal sign and a second one ends the number, so "1,5,5"
    // reads as 1.5.
    QTest::newRow("first comma only") << "1,5,5" << 1.5 << true;
    QTest::newRow("blanks skipped") << "1 5" << 15.0 << true;
    // Reading stops at the "e", which leaves 1 and not 1000. The rows with "1e400" further down
    // rest on the same rule.
    QTest::newRow("no exponent") << "1e3" << 1.0 << true;
    QTest::newRow("sign and blanks") << " - 2,25" << -2.25 << true;
    QTest::newRow("second point ends") << "1.2.3" << 1.2 << true;
    QTest::newRow("sign after digits ends") << "5-3" << 5.0 << true;
    QTest::newRow("leading point") << ".5" << 0.5 << true;
    QTest::newRow("letters first") << "abc1" << 0.0 << false;
}

void TestLetterUnits::parse()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, digits);
    // Starts as the opposite of the expected flag, so a call that leaves it untouched fails the
    // comparison.
    bool got = !digits;
    QCOMPARE(DlgStringToNumber(text, &got), value);
    QCOMPARE(got, digits);
}

void TestLetterUnits::toTwips_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("twips");   // -1: outside 32 bits
    QTest::newRow("in 8,5") << 1 << "8,5" << qint64(12240);
    // 8.27 x 1440 is 11908.8, rounded to 11909. That is 3 twips more than the A4 width of 11906, a
    // gap the paper recognition has to allow for.
    QTest::newRow("in 8.27") << 1 << "8.27" << qint64(11909);
    QTest::newRow("in 5.85") << 1 << "5.85" << qint64(8424);
    QTest::newRow("in half to even") << 1 << "0.003125" << qint64(4);    // 4.5 -> 4
    // A centimetre counts as exactly 567 twips: 21 x 567 is 11907, where the exact 1440 / 2.54
    // would give 11906.
    QTest::newRow("cm 21,00") << 2 << "21,00" << qint64(11907);
    QTest::newRow("cm 1") << 2 << "1" << qint64(567);
    QTest::newRow("in negative") << 1 << "-1" << qint64(-1440);
    QTest::newRow("in too large") << 1 << "9999999999" << qint64(-1);
    // 1491308 x 1440 is 2147483520, just under the 32-bit limit of 2147483647. One more inch would
    // pass it.
    QTest::newRow("in largest") << 1 << "1491308" << qint64(2147483520);
    // 400 digits are more than a double can hold, and the result is no value instead of a wrapped
    // or clamped number.
    QTest::newRow("in 400 digits") << 1 << QString(400, QLatin1Char('9')) << qint64(-1);
    QTest::newRow("in 1e400") << 1 << "1e400" << qint64(1440);
    // Text without a number gives 0 twips, not an empty result; the empty result is kept for
    // lengths outside the range.
    QTest::newRow("in none") << 1 << "x" << qint64(0);
}

void TestLetterUnits::toTwips()
{
    QFETCH(int, units);
    QFETCH(QString, text);
    QFETCH(qint64, twips);
    DialogUnits = units;
    // An empty result where a number was expected turns into the smallest 32-bit value below,
    // which no row expects, so the comparison fails.
    const std::optional<qint32> got = DlgString2Twips(text);
    if (twips == -1)
        QVERIFY(!got);
    else
        QCOMPARE(qint64(got.value_or(std::numeric_limits<qint32>::min())), twips);
}

void TestLetterUnits::toText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("twips");
    QTest::addColumn<QString>("text");
    QTest::newRow("en in 1440") << "en_US" << 1 << 1440 << "1.00";
    QTest::newRow("en in A4 w") << "en_US" << 1 << 11906 << "8.27";
    QTest::newRow("en in A4 h") << "en_US" << 1 << 16837 << "11.69";
    QTest::newRow("en in Letter") << "en_US" << 1 << 12240 << "8.50";
    QTest::newRow("en cm Letter h") << "en_US" << 2 << 15840 << "27.94";
    // The reader takes the first comma or point as the decimal sign, so a grouped "1,388.89" would
    // come back as 1.388.
    QTest::newRow("en no grouping") << "en_US" << 1 << 2000000 << "1388.89";
    QTest::newRow("de cm A4 w") << "de_DE" << 2 << 11906 << "21,00";
    // 16837 / 567 is 29.6949, so the A4 height shows as 29,69 and not as the nominal 29,70.
    QTest::newRow("de cm A4 h") << "de_DE" << 2 << 16837 << "29,69";
    QTest::newRow("de no grouping") << "de_DE" << 2 << 1000000 << "1763,67";
    QTest::newRow("de in zero") << "de_DE" << 1 << 0 << "0,00";
}

void TestLetterUnits::toText()
{
    QFETCH(QString, locale);
    QFETCH(int, units);
    QFETCH(int, twips);
    QFETCH(QString, text);
    DialogUnits = units;
    QCOMPARE(Twips2DlgString(twips, QLocale(locale)), text);
    // The user's locale is the default.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(Twips2DlgString(twips), text);
    // Read back, the text lies within half a hundredth of the unit.
    const std::optional<qint32> back = DlgString2Twips(text);
    QVERIFY(back);
    // Half a hundredth is 7.2 twips for an inch and 2.8 for a centimetre, and rounding to whole
    // twips comes on top. The A4 height shown as 29,69 cm reads back as 16834, which is 3 off.
    QVERIFY(std::abs(*back - twips) <= (units == 1 ? 8 : 3));
}

void TestLetterUnits::pageValidity_data()
{
    // Values in twips: L T R B W H; 0x7fffffff+ stands for "unreadable".
    QTest::addColumn<QList<qint64>>("page");
    QTest::addColumn<bool>("valid");
    QTest::newRow("letter") << QList<qint64>{1440, 1440, 1440, 1440, 12240, 15840} << true;
    QTest::newRow("margin equals side") << QList<qint64>{12240, 15840, 12240, 15840, 12240, 15840} << true;
    // Each margin is held against the page side alone. 8000 + 8000 leaves no room on a width of
    // 12240, yet the page counts as valid.
    QTest::newRow("margins together exceed side") << QList<qint64>{8000, 1440, 8000, 1440, 12240, 15840} << true;
    QTest::newRow("left margin 0") << QList<qint64>{0, 1440, 1440, 1440, 12240, 15840} << false;
    QTest::newRow("bottom margin past height") << QList<qint64>{1440, 1440, 1440, 15841, 12240, 15840} << false;
    QTest::newRow("right margin past width") << QList<qint64>{1440, 1440, 12241, 1440, 12240, 15840} << false;
    QTest::newRow("negative top") << QList<qint64>{1440, -5, 1440, 1440, 12240, 15840} << false;
    QTest::newRow("width 16383") << QList<qint64>{1440, 1440, 1440, 1440, 16383, 15840} << true;
    QTest::newRow("width 16384") << QList<qint64>{1440, 1440, 1440, 1440, 16384, 15840} << false;
    // The width may go up to 16383 and the height up to 32767, so A4 turned on its side fails with
    // its width of 16837.
    QTest::newRow("landscape A4") << QList<qint64>{1440, 1440, 1440, 1440, 16837, 11906} << false;
    QTest::newRow("height 32767") << QList<qint64>{1440, 1440, 1440, 1440, 12240, 32767} << true;
    QTest::newRow("height 32768") << QList<qint64>{1440, 1440, 1440, 1440, 12240, 32768} << false;
    QTest::newRow("unreadable width") << QList<qint64>{1440, 1440, 1440, 1440, qint64(1) << 40, 15840} << false;
}

void TestLetterUnits::pageValidity()
{
    QFETCH(QList<qint64>, page);
    QFETCH(bool, valid);
    std::optional<qint32> v[6];
    // A number past the 32-bit range leaves its entry empty, the same form in which
    // DlgString2Twips reports a length it cannot hold.
    for (int i = 0; i < 6; ++i)
        if (page[i] <= std::numeric_limits<qint32>::max())
            v[i] = qint32(page[i]);
    QCOMPARE(IsPageValid(v[0], v[1], v[2], v[3], v[4], v[5]), valid);
}

void TestLetterUnits::paperRecognition_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<int>("index");
    QTest::newRow("A4 exact") << qint64(11906) << qint64(16837) << 0;
    // Both sides are 3 twips off, 11909 against 11906 and 16834 against 16837, as happens when A4
    // is typed in inches with two decimals.
    QTest::newRow("A4 from 8.27 x 11.69 in") << qint64(11909) << qint64(16834) << 0;
    QTest::newRow("A4 from cm") << qint64(11907) << qint64(16837) << 0;
    QTest::newRow("A5 width 5.85 in (6 off)") << qint64(8424) << qint64(11906) << 1;
    // One twip more than the row above. A side may differ by 6 twips, not by 7, and index 5 stands
    // for a size that matches none of the papers.
    QTest::newRow("7 off") << qint64(8425) << qint64(11906) << 5;
    QTest::newRow("B5") << qint64(9978) << qint64(14174) << 2;
    QTest::newRow("Letter") << qint64(12240) << qint64(15840) << 3;
    // Letter and Legal share the width of 12240, so the height alone tells them apart.
    QTest::newRow("Legal") << qint64(12240) << qint64(20160) << 4;
    QTest::newRow("8.20 in wide") << qint64(11808) << qint64(16834) << 5;
    QTest::newRow("swapped A4") << qint64(16837) << qint64(11906) << 5;
    QTest::newRow("negative") << qint64(-11906) << qint64(-16837) << 5;
    QTest::newRow("huge") << qint64(1) << qint64(1) << 5;
}

void TestLetterUnits::paperRecognition()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(int, index);
    QCOMPARE(PaperIndexFor(width, height), index);
}

void TestLetterUnits::border_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");   // empty: accepted
    QTest::addColumn<QString>("shown");
    QTest::newRow("3 accepted") << "en_US" << "3" << "" << "3.00";
    QTest::newRow("0 accepted") << "en_US" << "0" << "" << "0.00";
    QTest::newRow("comma read") << "en_US" << "2,5" << "" << "2.50";
    // The point is read under a German locale as well; the locale decides only how the accepted
    // value is shown.
    QTest::newRow("de shown") << "de_DE" << "0.5" << "" << "0,50";
    QTest::newRow("3.01 too large") << "en_US" << "3.01" << "Top Border must be no more than 3" << "";
    QTest::newRow("negative") << "en_US" << "-1" << "Top Border must be at least 0" << "";
    QTest::newRow("empty") << "en_US" << "" << "Top Border is required." << "";
    // A point without digits counts as no entry and gets the message for an empty field, not the
    // value 0.
    QTest::newRow("lone point") << "en_US" << "." << "Top Border is required." << "";
}

void TestLetterUnits::border()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const BorderCheck c = CheckBorderText(text, QStringLiteral("Top Border"), 0, 3, QLocale(locale));
    QCOMPARE(c.accepted, message.isEmpty());
    QCOMPARE(c.message, message);
    if (c.accepted)
        QCOMPARE(c.text, shown);
    QCOMPARE(BorderResetPrompt(QStringLiteral("X is required.")),
             QStringLiteral("X is required.\r\n\r\nDo you want to reset to last accepted value?"));
}

// A part counts only if it was clicked. Parts now checked go into the low byte, and parts now
// unchecked go into the high byte at the same bit, so 0x03 clicked with 0x01 checked gives 0x0201.
void TestLetterUnits::styleWord_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("checked");
    QTest::addColumn<int>("word");
    QTest::newRow("no clicks") << 0 << 0xFF << 0;
    QTest::newRow("left on, right off") << 0x03 << 0x01 << 0x0201;
    QTest::newRow("all parts off") << 0x1F << 0 << 0x1F00;
    QTest::newRow("all parts on") << 0x1F << 0x1F << 0x1F;
    QTest::newRow("tab lines off, others unclicked") << 0x10 << 0x0F << 0x1000;
    QTest::newRow("connected on") << 0x80 << 0x80 << 0x80;
    QTest::newRow("connected off is never sent") << 0x80 << 0 << 0;
    QTest::newRow("double on") << 0x40 << 0x40 << 0x40;
    QTest::newRow("double off gives single") << 0x40 << 0 << 0x20;
    // Clicked are 0x80, 0x40, 0x04 and 0x01, of which 0x80 and 0x01 are checked. That gives 0x80
    // and 0x01 as they are, 0x20 for double switched off and 0x0400 for the part switched off:
    // 0x04A1.
    QTest::newRow("mixed") << 0xC5 << 0x81 << 0x04A1;
}

void TestLetterUnits::styleWord()
{
    QFETCH(int, clicked);
    QFETCH(int, checked);
    QFETCH(int, word);
    QCOMPARE(FrameStyleWord(clicked, checked), word);
}

// Points are rounded to a whole number, half to even, held between the limits and multiplied by
// 20. The line width starts at 1 pt and the distance at 0, so "0" gives 20 and 0.
void TestLetterUnits::framePoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("distance");
    QTest::newRow("0") << "0" << 20 << 0;
    QTest::newRow("2.5 half to even") << "2.5 pt" << 40 << 40;
    QTest::newRow("3.5 half to even") << "3.5" << 80 << 80;
    QTest::newRow("1,5 first comma") << "1,5 pt" << 40 << 40;
    QTest::newRow("list entry") << " 7 pt" << 140 << 140;
    QTest::newRow("40") << "40 pt" << 240 << 240;
    QTest::newRow("1e400") << "1e400" << 20 << 20;
    // Too large for a double, yet the upper limit of 12 pt comes out, where DlgString2Twips would
    // give no value.
    QTest::newRow("huge") << QString(400, QLatin1Char('9')) << 240 << 240;
    QTest::newRow("negative huge") << QLatin1Char('-') + QString(400, QLatin1Char('9')) << 20 << 0;
    QTest::newRow("no number") << "pt" << 20 << 0;
}

void TestLetterUnits::framePoints()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, distance);
    QCOMPARE(FramePointsToTwips(text, 1, 12), width);
    QCOMPARE(FramePointsToTwips(text, 0, 12), distance);
    QCOMPARE(FrameTwipsText(30), QStringLiteral("1.5 pt"));
    QCOMPARE(FrameTwipsText(40), QStringLiteral("2 pt"));
    QCOMPARE(FrameTwipsText(-1), QString());
    // List entries start with a blank. Reading skips blanks, so an entry such as " 7 pt" still
    // gives 7 points.
    QCOMPARE(FrameListEntry(12), QStringLiteral(" 12 pt"));
}

void TestLetterUnits::tableCounts_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("2 x 2") << "2" << "2" << true;
    QTest::newRow("limits") << "100" << "12" << true;
    QTest::newRow("rows 0") << "0" << "2" << false;
    QTest::newRow("rows 100000") << "100000" << "2" << false;
    QTest::newRow("rows 100.4 rounds in") << "100.4" << "2" << true;
    // 0.5 lies halfway and goes to the even 0, below the one row a table needs. 12.5 columns go to
    // 12 by the same rule and just fit.
    QTest::newRow("rows 0.5 rounds to 0") << "0.5" << "2" << false;
    QTest::newRow("columns 12.5 to even") << "3" << "12.5" << true;
    QTest::newRow("columns 13") << "3" << "13" << false;
    // A count past the int range has to be refused; if it wrapped round, it could land on a small
    // number that passes.
    QTest::newRow("columns beyond int") << "3" << "99999999999999999999" << false;
    QTest::newRow("rows beyond double") << QString(400, QLatin1Char('9')) << "2" << false;
    QTest::newRow("not a number") << "abc" << "2" << false;
}

void TestLetterUnits::tableCounts()
{
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(bool, accepted);
    QCOMPARE(TableSizeAccepted(TableRowsFromText(rows), TableColumnsFromText(columns)), accepted);
}

void TestLetterUnits::preview()
{
    QCOMPARE(PreviewZoom(11906, 16837), 23);
    QCOMPARE(PreviewZoom(12240, 15840), 24);
    const int pages[] = {1, 2, 3, 4, 5, 6, 8};
    // The preview shows two pages at a time, so the last position is (pages - 1) / 2 in whole
    // numbers: 5 pages give 2, 8 pages give 3.
    const int maxima[] = {0, 0, 1, 1, 2, 2, 3};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(PreviewScrollMax(pages[i]), maxima[i]);
    QCOMPARE(PreviewLabel(0), QStringLiteral("Pages  1 - 2"));
    // Position n starts at page 2n + 1, so position 3 shows pages 7 and 8.
    QCOMPARE(PreviewLabel(3), QStringLiteral("Pages  7 - 8"));
}

QTEST_GUILESS_MAIN(TestLetterUnits)
#include "tst_letterunits.moc"
