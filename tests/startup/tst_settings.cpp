/*
 * Runs ReadINIFile and WriteINIFile against an ini file in a Sandbox and compares the program's
 * global settings, or the file text, with what each case expects. The data-driven tests change
 * keys one row at a time through WritePrivateProfileString and then read the whole file. A fatal
 * error reaches a test as a FatalEnd exception, with its message box recorded in the Sandbox. The
 * settings are globals that outlive a test, so each case has to set up what it depends on. The
 * last two tests go the other way: they change the globals, write them and look at the result.
 */
#include "TestSupport.h"

#include "shared/Globals.h"
#include "startup/modStart.h"

#include <QTest>

// Reading and writing QUORIX.ini.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. The "mode test" row leaves
    // TestMode at 1, which would otherwise still be there for the rows after it.
    void init() { TestMode = false; }
    void configurationValues_data();
    void configurationValues();
    void folderRules_data();
    void folderRules();
    void fatalValues_data();
    void fatalValues();
    void missingFileIsFatal();
    void writeFormatsAndKeepsTheRest();
    void writeThenReadGivesTheSameSettings();
};

// Columns are the key written, its raw text, the name settingOf looks up and the text expected
// back. The name differs from the key where the variable does, as with Logo and UseLogo.
void TestSettings::configurationValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");
    // Halves go to the even neighbour: 1.5 becomes 2, and 2.5 becomes 2 as well, not 3. The colour
    // row with 2.5 follows the same rule.
    QTest::newRow("timer 1.5") << "FormTimer" << "1.5" << "FormTimer" << "2";
    QTest::newRow("timer 2.5 to even") << "FormTimer" << "2.5" << "FormTimer" << "2";
    QTest::newRow("timer blanks") << "FormTimer" << " 750 " << "FormTimer" << "750";
    QTest::newRow("logo yes with blanks") << "Logo" << " yes " << "UseLogo" << "1";
    QTest::newRow("logo Y") << "Logo" << "Y" << "UseLogo" << "0";
    QTest::newRow("logo TRUE") << "Logo" << "TRUE" << "UseLogo" << "0";
    QTest::newRow("mode test") << "mode" << " test" << "TestMode" << "1";
    QTest::newRow("mode other") << "mode" << "tests" << "TestMode" << "0";
    QTest::newRow("tax as read") << "SalesTaxPct" << "7.25" << "SalesTaxPct" << "7.25";
    QTest::newRow("tax trailing blanks") << "SalesTaxPct" << "8   " << "SalesTaxPct" << "8";
    QTest::newRow("center") << "CenterWindows" << "YES" << "CenterWindows" << "1";
    QTest::newRow("reset") << "ResetWindows" << "no" << "ResetWindows" << "0";
    // The font flags match the word True with its capital exactly; "true" and "-1" both count as
    // false. WriteINIFile therefore has to write that same spelling.
    QTest::newRow("bold True") << "FontBold1" << "True" << "FontBold1" << "1";
    QTest::newRow("bold true") << "FontBold1" << "true" << "FontBold1" << "0";
    QTest::newRow("bold -1") << "FontBold1" << "-1" << "FontBold1" << "0";
    // A font size takes the number at the front and ignores the rest, so "10.5pt" gives 10.5 and
    // "abc" gives 0. FormTimer is stricter: "500ms" is fatal there, see fatalValues_data.
    QTest::newRow("size 10.5pt") << "FontSize2" << "10.5pt" << "FontSize2" << "10.5";
    QTest::newRow("size abc") << "FontSize2" << "abc" << "FontSize2" << "0";
    QTest::newRow("colour 255") << "FontColor1" << "255" << "FontColor1" << "255";
    QTest::newRow("colour 2.5") << "FontColor1" << "2.5" << "FontColor1" << "2";
    QTest::newRow("colour negative kept") << "FontColor1" << "-2147483640" << "FontColor1" << "-2147483640";
}

// Turns the named global into text so that one QString column can hold numbers, flags and strings
// alike. Flags come out as "1" or "0".
static QString settingOf(const QString &what)
{
    if (what == QLatin1String("FormTimer")) return QString::number(FormTimer);
    if (what == QLatin1String("UseLogo")) return QString::number(UseLogo);
    if (what == QLatin1String("TestMode")) return QString::number(TestMode);
    if (what == QLatin1String("SalesTaxPct")) return SalesTaxPct;
    if (what == QLatin1String("CenterWindows")) return QString::number(CenterWindows);
    if (what == QLatin1String("ResetWindows")) return QString::number(ResetWindows);
    if (what == QLatin1String("FontBold1")) return QString::number(CompanyLines[1].FontBold);
    if (what == QLatin1String("FontSize2")) return QString::number(CompanyLines[2].FontSize);
    if (what == QLatin1String("FontColor1")) return QString::number(CompanyLines[1].FontColor);
    // No row expects "?", so a misspelt name in the table fails its row instead of passing
    // unnoticed.
    return QStringLiteral("?");
}

void TestSettings::configurationValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, what);
    QFETCH(QString, expected);
    Sandbox sb;
    // Font keys live in [user], the other keys of this table in [configuration]; FontBold1 goes to
    // the first, mode to the second.
    const QString section = key.startsWith(QLatin1String("Font")) ? QStringLiteral("user") : QStringLiteral("configuration");
    // An empty FormTimer is fatal, so the base file holds a valid one for rows that test another
    // key. The timer rows replace the 500.
    sb.writeIni("[configuration]\nFormTimer=500\n[user]\n");
    QVERIFY(WritePrivateProfileString(section, key, value, sb.ini()));
    ReadINIFile();
    QCOMPARE(settingOf(what), expected);
}

void TestSettings::folderRules_data()
{
    QTest::addColumn<QString>("cd");
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("paths1");
    QTest::addColumn<QString>("paths2");
    QTest::addColumn<QString>("paths4"); // "@" stands for the application folder
    // The drive loses its trailing slash, the source folder is appended to it, backslashes become
    // slashes and each folder ends in one slash: "/media/cd" and "\Masters\Letters" give
    // "/media/cd/Masters/Letters/". A destination that is already a full path only gains the final
    // slash.
    QTest::newRow("trailing slash dropped") << "/media/cd/" << "\\Masters\\Letters" << "/home/u/My Letters"
                                            << "/media/cd" << "/media/cd/Masters/Letters/" << "/home/u/My Letters/";
    // The destination "\Letters" in exactly this spelling is placed under the application folder.
    // The next row shows that small letters do not match and give a plain "/letters/".
    QTest::newRow("windows-style drive") << "D:\\" << "" << "\\Letters" << "D:" << "D:/" << "@/Letters/";
    QTest::newRow("letters in small letters stays") << "/cd" << "\\M\\" << "\\letters\\" << "/cd" << "/cd/M/" << "/letters/";
    // A drive of "/" shrinks to nothing once its slash is dropped, so the source "x" stays
    // relative as "x/". An empty destination becomes "/".
    QTest::newRow("root drive is no drive") << "/" << "x" << "" << "" << "x/" << "/";
}

void TestSettings::folderRules()
{
    QFETCH(QString, cd);
    QFETCH(QString, src);
    QFETCH(QString, dest);
    QFETCH(QString, paths1);
    QFETCH(QString, paths2);
    QFETCH(QString, paths4);
    Sandbox sb;
    sb.writeIni("[configuration]\nFormTimer=1\n");
    WritePrivateProfileString(QStringLiteral("filespec"), QStringLiteral("CDDrive"), cd, sb.ini());
    WritePrivateProfileString(QStringLiteral("filespec"), QStringLiteral("LettersSrc"), src, sb.ini());
    WritePrivateProfileString(QStringLiteral("filespec"), QStringLiteral("LettersDest"), dest, sb.ini());
    ReadINIFile();
    QCOMPARE(Paths[1], paths1);
    QCOMPARE(Paths[2], paths2);
    // The application folder belongs to the Sandbox and is known only at run time, so the table's
    // "@" is filled in here.
    QCOMPARE(Paths[4], QString(paths4).replace(QLatin1String("@"), sb.app()));
    // FormsDest is not written in this test, and its folder comes out as "/", just like an empty
    // LettersDest.
    QCOMPARE(Paths[5], QStringLiteral("/"));
}

// Error 13 is expected for text that is not entirely a number, the empty string included. Error 6
// is expected for a well-formed number that is too large for its setting, such as 40000 for the
// timer.
void TestSettings::fatalValues_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("number");
    QTest::newRow("timer empty") << "configuration" << "FormTimer" << "" << 13;
    QTest::newRow("timer abc") << "configuration" << "FormTimer" << "abc" << 13;
    QTest::newRow("timer 500ms") << "configuration" << "FormTimer" << "500ms" << 13;
    QTest::newRow("timer 40000") << "configuration" << "FormTimer" << "40000" << 6;
    QTest::newRow("colour too big") << "user" << "FontColor1" << "9999999999" << 6;
}

void TestSettings::fatalValues()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, number);
    Sandbox sb;
    sb.writeIni("[configuration]\nFormTimer=500\n[user]\n");
    WritePrivateProfileString(section, key, value, sb.ini());
    try {
        ReadINIFile();
        // Reached only if ReadINIFile returns normally, which means a bad value was accepted.
        QFAIL("no fatal report");
    } catch (const FatalEnd &e) {
        QCOMPARE(e.status, 1);
    }
    // QCOMPARE leaves the test when it fails, so the boxes[0] accesses below are reached only with
    // exactly one box recorded.
    QCOMPARE(sb.boxes.size(), 1);
    const QString msg = sb.boxes[0].prompt;
    QVERIFY(msg.startsWith(QStringLiteral("An untrapped error has occurred. Please make a \r\nnote of the following information.\r\n\r\n")));
    QVERIFY(msg.contains(QStringLiteral("Error number: %1\r\n").arg(number)));
    QVERIFY(msg.contains(QStringLiteral("Procedure: ReadINIFile\r\n\r\nProgram will terminate")));
    QVERIFY(!msg.contains(QStringLiteral("Location: ")));
    // The message has to name the key and quote the value as it stands in the file; for the empty
    // timer that is a bare pair of quotes. On failure the whole message is printed.
    QVERIFY2(msg.contains(key) && msg.contains(QStringLiteral("\"%1\"").arg(value)), qPrintable(msg));
    QCOMPARE(sb.boxes[0].buttons, Mb::OKOnly | Mb::Critical);
    QCOMPARE(sb.boxes[0].title, QStringLiteral("Korvel Fairmarch Business Letters"));
}

void TestSettings::missingFileIsFatal()
{
    // writeIni is not called, so ReadINIFile finds no settings file in this Sandbox.
    Sandbox sb;
    QVERIFY_THROWS_EXCEPTION(FatalEnd, ReadINIFile());
    // QList::value gives a default box when the list is empty, so a missing report fails the check
    // instead of reading past the end.
    QVERIFY(sb.boxes.value(0).prompt.contains(QStringLiteral("Procedure: ReadINIFile")));
    QVERIFY2(sb.boxes.value(0).prompt.contains(QStringLiteral("The settings file does not exist.")), qPrintable(sb.boxes.value(0).prompt));
}

void TestSettings::writeFormatsAndKeepsTheRest()
{
    Sandbox sb;
    sb.writeIni(StandardIni(QStringLiteral("/media/cd")));
    ReadINIFile();
    CompanyLines[1].FontSize = 12;
    CompanyLines[2].FontSize = 10.5f;
    // A line break inside a value would split the entry over two ini lines. The writer drops both
    // characters and puts nothing in their place, hence "Linewith a break" below.
    CompanyLines[3].Name = QStringLiteral("Line\r\nwith a break");
    LettersDir = QStringLiteral("/home/u/Docs");
    FormsDir = Paths[5];
    UseLogo = true;
    WriteINIFile();
    ProfileDocument doc;
    doc.setBytes(sb.readIni());
    auto v = [&](const char *s, const char *k) { return doc.value(QString::fromLatin1(s), QString::fromLatin1(k)); };
    // Sizes are written with a blank in front, the colour below without one. The blank is part of
    // the stored text, so these comparisons include it.
    QCOMPARE(v("user", "FontSize1"), QStringLiteral(" 12"));
    QCOMPARE(v("user", "FontSize2"), QStringLiteral(" 10.5"));
    QCOMPARE(v("user", "FontBold1"), QStringLiteral("True"));
    QCOMPARE(v("user", "FontItalic4"), QStringLiteral("False"));
    QCOMPARE(v("user", "FontColor1"), QStringLiteral("255"));
    QCOMPARE(v("user", "Name3"), QStringLiteral("Linewith a break"));
    QCOMPARE(v("configuration", "Logo"), QStringLiteral("YES"));
    QCOMPARE(v("configuration", "AspectRatio"), QStringLiteral("YES"));
    QCOMPARE(v("configuration", "UseMDIHelp"), QStringLiteral("NO"));
    // LettersDir is written as it stands, with no slash added. FormsDest ends in one because
    // FormsDir was copied from Paths[5], which has it.
    QCOMPARE(v("filespec", "LettersDest"), QStringLiteral("/home/u/Docs"));
    QCOMPARE(v("filespec", "FormsDest"), sb.app() + QStringLiteral("/Forms/"));
    // Never written, kept byte for byte with the rest.
    const QByteArray text = sb.readIni();
    // The leading comment, the order of the keys and the backslashes in LettersSrc must survive,
    // although reading turns that folder into slash form in Paths.
    QVERIFY(text.startsWith("; settings\r\n[filespec]\r\nCDDrive=/media/cd\r\nLettersSrc=\\Masters\\Letters\\\r\n"));
    QVERIFY(text.contains("FormTimer=500\r\n"));
    QVERIFY(text.contains("mode=\r\nExtra=kept\r\n"));
    QVERIFY(!text.contains("\n\n"));
}

void TestSettings::writeThenReadGivesTheSameSettings()
{
    Sandbox sb;
    sb.writeIni(StandardIni(QStringLiteral("/media/cd")));
    ReadINIFile();
    for (int n = 1; n <= 4; ++n) {
        // Each line gets values of its own, so settings stored under the wrong line number would
        // show. The non-ASCII letter also tests the text encoding in both directions.
        CompanyLines[n].Name = QStringLiteral("Line %1 \u00e4").arg(n);
        CompanyLines[n].FontName = QStringLiteral("Arial");
        // The sizes 9.25 to 12.25 are exact in binary, so going through decimal text loses
        // nothing.
        CompanyLines[n].FontSize = 8.25f + n;
        CompanyLines[n].FontItalic = n % 2;
        CompanyLines[n].FontStrikeThru = n == 3;
        CompanyLines[n].FontColor = 0x123456 * n;
    }
    SalesTaxPct = QStringLiteral("6.50");
    CenterWindows = true;
    LettersDir = Paths[4];
    FormsDir = Paths[5];
    const auto saved = CompanyLines;
    WriteINIFile();
    // Emptied so that the comparisons below can only succeed with values that came back from the
    // file; saved is a separate copy.
    CompanyLines = {};
    ReadINIFile();
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(CompanyLines[n].Name, saved[n].Name);
        QCOMPARE(CompanyLines[n].FontName, saved[n].FontName);
        QCOMPARE(CompanyLines[n].FontSize, saved[n].FontSize);
        QCOMPARE(CompanyLines[n].FontItalic, saved[n].FontItalic);
        QCOMPARE(CompanyLines[n].FontStrikeThru, saved[n].FontStrikeThru);
        QCOMPARE(CompanyLines[n].FontColor, saved[n].FontColor);
    }
    // The tax rate is kept as text, so its trailing zero has to survive the round trip.
    QCOMPARE(SalesTaxPct, QStringLiteral("6.50"));
    QVERIFY(CenterWindows);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
