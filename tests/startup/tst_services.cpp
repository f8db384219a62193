/*
 * Checks the services the windows share: the error trap and its report, help, saved window
 * placement, file names, numeric key filtering and Val. Tests that end the program or store
 * settings create a Sandbox, which records message boxes, turns a fatal end into a FatalEnd
 * exception and gives UserStore a private folder. Rule tables sit in the _data functions, and the
 * function of the same name runs once per row. The services are steered by globals such as
 * TestMode, CenterWindows, HelpFile and AppMode, which must be set before the call under test.
 */
#include "TestSupport.h"

#include "platform/HelpViewer.h"
#include "platform/Twips.h"
#include "shared/Globals.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestServices : public QObject
{
    Q_OBJECT
private slots:
    // A failed check returns from its test at once, so the switches are reset here and not left to
    // each test's last lines.
    void init() { TestMode = false; ResetWindows = false; CenterWindows = false; }
    void reporterNamesTheActiveWindow();
    void trapFollowsTestMode();
    void helpCodes_data();
    void helpCodes();
    void helpIndex();
    void placementRestore_data();
    void placementRestore();
    void placementResetStillSaves();
    void placementMinimisedKeepsCoordinates();
    void placementSaveRestoreRoundTrip();
    void fileNameFromPath_data();
    void fileNameFromPath();
    void numericKeyPress_data();
    void numericKeyPress();
    void numericFilterOnALineEdit();
    void val_data();
    void val();
};

void TestServices::reporterNamesTheActiveWindow()
{
    Sandbox sb;
    QWidget w;
    // The object name is what the report prints after "Location:".
    w.setObjectName(QStringLiteral("frmSetup"));
    w.show();
    QApplication::setActiveWindow(&w);
    // Activation may arrive later through the event loop, and the report depends on which window
    // is active at the moment of failure.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    bool ended = false;
    try {
        // Trap runs the lambda, turns the RuntimeError into a report under the given procedure
        // name and ends the program; the Sandbox makes that end a FatalEnd with status 1.
        Trap("SetupApply", [] { RaiseError(ErrNo::FileNotFound, QStringLiteral("File not found"), QStringLiteral("QUORIX")); });
    } catch (const FatalEnd &e) {
        ended = e.status == 1;
    }
    QVERIFY(ended);
    QCOMPARE(sb.boxes.size(), 1);
    QCOMPARE(sb.boxes[0].prompt,
             QStringLiteral("An untrapped error has occurred. Please make a \r\n"
                            "note of the following information.\r\n"
                            "\r\n"
                            "Error number: 53\r\n"
                            "Source: QUORIX\r\n"
                            "Description: File not found\r\n"
                            "Location: frmSetup\r\n"
                            "Procedure: SetupApply\r\n"
                            "\r\n"
                            "Program will terminate"));
    // While the help window is active, no window of the program is: no location line.
    HelpFile = QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/help/QUORIX.hlp");
    // Opens a help window that can be made active; it belongs to the same process but must not
    // count as a location.
    DoHelp(HelpCode::Contents);
    QWidget *help = CurrentHelpWindow();
    QVERIFY(help);
    QApplication::setActiveWindow(help);
    QVERIFY(QTest::qWaitForWindowActive(help));
    QVERIFY_THROWS_EXCEPTION(FatalEnd, Trap("LetterTimer", [] { RaiseError(5, QStringLiteral("Invalid procedure call")); }));
    QCOMPARE(sb.boxes.size(), 2);
    QVERIFY2(!sb.boxes[1].prompt.contains(QStringLiteral("Location:")), qPrintable(sb.boxes[1].prompt));
    QVERIFY(sb.boxes[1].prompt.contains(QStringLiteral("Procedure: LetterTimer")));
    DoHelp(HelpCode::Close);
    // Without an active window there is no location line.
    w.hide();
    QApplication::setActiveWindow(nullptr);
    // Builds the text directly, without a box or a fatal end; an empty last argument gives no
    // location line.
    const QString m = BuildUntrappedErrorMessage(QStringLiteral("Main"), RuntimeError(5, QStringLiteral("S"), QStringLiteral("D")), QString());
    QVERIFY(!m.contains(QStringLiteral("Location")));
}

void TestServices::trapFollowsTestMode()
{
    Sandbox sb;
    TestMode = true;
    // In test mode the failure is not caught: it goes on to the runtime.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, Trap("X", [] { RaiseError(13, QStringLiteral("Type mismatch")); }));
    // The exception passed through Trap unreported, so no box was shown.
    QVERIFY(sb.boxes.isEmpty());
    // The reporter, when still reached in test mode, halts with its own status.
    try {
        ShowUntrappedError(QStringLiteral("X"), RuntimeError(1, QStringLiteral("S"), QStringLiteral("D")));
    } catch (const FatalEnd &e) {
        // Status 3 tells a halt in test mode from the status 1 of an ordinary fatal end.
        QCOMPARE(e.status, 3);
    }
    TestMode = false;
}

void TestServices::helpCodes_data()
{
    QTest::addColumn<int>("code");
    // The mode is put into AppMode before the call; it matters for code 6, which opens a different
    // topic in each kind of workspace.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("shown");
    QTest::newRow("contents") << 1 << 1 << "contents" << true;
    QTest::newRow("using help") << 4 << 1 << "using-help" << true;
    QTest::newRow("support") << 5 << 1 << "ctx-5" << true;
    QTest::newRow("workspace letters") << 6 << 1 << "ctx-2" << true;
    QTest::newRow("workspace forms") << 6 << 2 << "ctx-3" << true;
    // Code 6 opens ctx-2 in mode 1 and ctx-3 in mode 2; mode 3 gives ctx-3 as well.
    QTest::newRow("workspace while setup") << 6 << 3 << "ctx-3" << true;
    QTest::newRow("setup") << 7 << 1 << "ctx-4" << true;
}

void TestServices::helpCodes()
{
    QFETCH(int, code);
    QFETCH(int, mode);
    QFETCH(QString, topic);
    QFETCH(bool, shown);
    HelpFile = QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/help/QUORIX.hlp");
    AppMode = mode;
    // Code 3 closes help. HelpShown and the help window outlive a row, so each row first returns
    // to the closed state.
    DoHelp(3);
    QVERIFY(!HelpShown);
    DoHelp(code);
    QCOMPARE(HelpShown, shown);
    HelpWindow *h = CurrentHelpWindow();
    QVERIFY(h);
    QVERIFY(h->isVisible());
    QCOMPARE(h->currentTopicId(), topic);
    DoHelp(3);
    // The pointer is used again after closing, so the window must be hidden and not deleted.
    QVERIFY(!h->isVisible());
    QVERIFY(!HelpShown);
}

void TestServices::helpIndex()
{
    HelpFile = QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/help/QUORIX.hlp");
    DoHelp(HelpCode::Contents);
    // Asked for while the contents are already open, the index must appear as the current tab of
    // the help window.
    DoHelp(HelpCode::Index);
    QVERIFY(HelpShown);
    HelpWindow *h = CurrentHelpWindow();
    QVERIFY(h && h->isVisible());
    auto *tabs = h->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Index"));
    // The empty key lists every topic's title and keyword.
    auto *list = tabs->currentWidget()->findChild<QListWidget *>();
    QVERIFY(list);
    int entries = 0;
    // Each topic counts once for its title and once per keyword, so a topic with three keywords
    // adds 4.
    for (const HelpTopic &t : h->topics())
        entries += 1 + t.keywords.size();
    // Ensures that the sample help file has keywords at all; otherwise the count would be the same
    // with the titles alone.
    QVERIFY(entries > h->topics().size());
    QCOMPARE(list->count(), entries);
    DoHelp(HelpCode::Close);
}

void TestServices::placementRestore_data()
{
    QTest::addColumn<QStringList>("pairs"); // key=value in the order they were saved
    QTest::addColumn<bool>("center");
    QTest::addColumn<bool>("expectCentred");
    QTest::addColumn<bool>("expectMaximised");
    QTest::addColumn<QSize>("expectSize");   // outer size in pixels, (0,0) = unchanged
    // Stored values are twips, at 15 to the pixel here: 6000 / 15 = 400 wide and 4500 / 15 = 300
    // high.
    QTest::newRow("saved place")
        << QStringList{"State=0", "Top=1500", "Left=3000", "Height=4500", "Width=6000"} << false << false << false << QSize(400, 300);
    // The default QSize is invalid, which tells the test to skip the size check.
    QTest::newRow("maximised without coordinates") << QStringList{"State=2"} << false << false << true << QSize();
    // One unusable coordinate is enough: Top is fine, but the window is centred because of Left.
    QTest::newRow("left out of range centres")
        << QStringList{"State=0", "Top=1500", "Left=40000", "Height=4500", "Width=6000"} << false << true << false << QSize();
    QTest::newRow("not a number centres") << QStringList{"State=0", "Top=abc"} << false << true << false << QSize();
    // CenterWindows overrides the saved position only; the saved width and height still apply.
    QTest::newRow("centred keeps saved size")
        << QStringList{"State=0", "Top=1500", "Left=3000", "Height=4500", "Width=6000"} << true << true << false << QSize(400, 300);
    QTest::newRow("no section centres") << QStringList{} << false << true << false << QSize();
}

void TestServices::placementRestore()
{
    QFETCH(QStringList, pairs);
    QFETCH(bool, center);
    QFETCH(bool, expectCentred);
    QFETCH(bool, expectMaximised);
    QFETCH(QSize, expectSize);
    Sandbox sb;
    for (const QString &p : pairs) {
        const QStringList kv = p.split(QLatin1Char('='));
        UserStore::SaveSetting(QStringLiteral("QUORIX"), QStringLiteral("TestWindow"), kv[0], kv[1]);
    }
    CenterWindows = center;
    QWidget w;
    // A size unlike any saved one, so that 400 x 300 can only have come from the store.
    w.resize(200, 100);
    RestoreWindowPos(&w, QStringLiteral("TestWindow"));
    // Restoring also leaves the section name in the global SettingsSection.
    QCOMPARE(SettingsSection, QStringLiteral("TestWindow"));
    QCOMPARE(bool(w.windowState() & Qt::WindowMaximized), expectMaximised);
    if (expectSize.isValid() && !expectSize.isNull())
        QCOMPARE(w.frameGeometry().size(), expectSize);
    const QRect scr = w.screen()->geometry();
    const QSize outer = w.frameGeometry().size();
    // Centring uses the outer size, frame included: on an 800 x 600 screen a 400 x 300 window goes
    // to (200, 150).
    const QPoint centred((scr.width() - outer.width()) / 2, (scr.height() - outer.height()) / 2);
    // A maximised window's position is not compared. The saved place, Left 3000 and Top 1500,
    // corresponds to pixel (200, 100).
    if (expectCentred)
        QCOMPARE(w.pos(), centred);
    else if (!expectMaximised)
        QCOMPARE(w.pos(), QPoint(Twips::ToPixelsX(3000), Twips::ToPixelsY(1500)));
}

void TestServices::placementResetStillSaves()
{
    Sandbox sb;
    UserStore::SaveSetting(QStringLiteral("QUORIX"), QStringLiteral("W"), QStringLiteral("State"), QStringLiteral("2"));
    // With this switch on, restoring ignores the stored State of 2, so the window keeps the
    // geometry set below and is not maximised.
    ResetWindows = true;
    QWidget w;
    w.setGeometry(10, 20, 300, 200);
    RestoreWindowPos(&w, QStringLiteral("W"));
    QVERIFY(!(w.windowState() & Qt::WindowMaximized));
    QCOMPARE(w.pos(), QPoint(10, 20));
    SaveWindowPos(&w, QStringLiteral("W"));
    // Saving is not affected by the switch: 300 pixels are stored as 4500 twips.
    QCOMPARE(UserStore::GetSetting(QStringLiteral("QUORIX"), QStringLiteral("W"), QStringLiteral("Width")), QString::number(Twips::FromPixelsX(300)));
}

void TestServices::placementMinimisedKeepsCoordinates()
{
    Sandbox sb;
    QWidget w;
    w.setGeometry(10, 20, 300, 200);
    SaveWindowPos(&w, QStringLiteral("W"));
    w.setWindowState(Qt::WindowMinimized);
    w.move(500, 500);
    // A save while minimised must leave the earlier entry alone: State stays 0 and Left stays at
    // 10 pixels, or 150 twips, although the window has moved to 500.
    SaveWindowPos(&w, QStringLiteral("W"));
    QCOMPARE(UserStore::GetSetting(QStringLiteral("QUORIX"), QStringLiteral("W"), QStringLiteral("State")), QStringLiteral("0"));
    QCOMPARE(UserStore::GetSetting(QStringLiteral("QUORIX"), QStringLiteral("W"), QStringLiteral("Left")), QString::number(Twips::FromPixelsX(10)));
    w.setWindowState(Qt::WindowMaximized);
    // Unlike the minimised state, the maximised one is recorded.
    SaveWindowPos(&w, QStringLiteral("W"));
    QCOMPARE(UserStore::GetSetting(QStringLiteral("QUORIX"), QStringLiteral("W"), QStringLiteral("State")), QStringLiteral("2"));
    // Keys come back in the order they were first saved.
    const auto pairs = UserStore::GetAllSettings(QStringLiteral("QUORIX"), QStringLiteral("W"));
    QStringList keys;
    for (const auto &p : pairs)
        keys << p.first;
    // Saving again overwrites values in place, so the later saves do not move State to the end.
    QCOMPARE(keys, (QStringList{"State", "Top", "Left", "Height", "Width"}));
}

void TestServices::placementSaveRestoreRoundTrip()
{
    Sandbox sb;
    QWidget a;
    a.setGeometry(120, 90, 450, 330);
    SaveWindowPos(&a, QStringLiteral("RT"));
    // Without this the values could come from memory, and the test would not show that they
    // reached the file.
    UserStore::ResetCache(); // as in a new run
    QWidget b;
    // Starts at another size, so that equal frames can only result from the restore.
    b.resize(50, 50);
    RestoreWindowPos(&b, QStringLiteral("RT"));
    QCOMPARE(b.frameGeometry(), a.frameGeometry());
}

void TestServices::fileNameFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << "/home/u/Letters/Offer.rtf" << "Offer.rtf";
    QTest::newRow("no folder") << "Offer.rtf" << "Offer.rtf";
    // The name is whatever follows the last slash, so a path ending in one gives an empty name,
    // while a path without a slash is returned whole.
    QTest::newRow("root") << "/" << "";
    QTest::newRow("trailing") << "/home/u/" << "";
    QTest::newRow("empty") << "" << "";
}

void TestServices::fileNameFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FileNameFromPath(path), name);
}

void TestServices::numericKeyPress_data()
{
    // The key is a character code, and the text is what the field holds before the key arrives.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    QTest::newRow("digit") << int('7') << "1" << true;
    QTest::newRow("first point") << int('.') << "12" << true;
    QTest::newRow("second point") << int('.') << "1.2" << false;
    QTest::newRow("letter") << int('a') << "" << false;
    QTest::newRow("minus") << int('-') << "" << false;
    // 8 is the backspace character. It must pass whatever the text holds, or a number with a point
    // could not be corrected.
    QTest::newRow("backspace with point") << 8 << "1.5" << true;
}

void TestServices::numericKeyPress()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, passes);
    // The beep counter runs on across rows, so only the difference is compared.
    const int beeps = BeepCount();
    int k = key;
    // The key is passed by reference and set to 0 when refused; each refusal beeps exactly once.
    NumericKeyPress(k, text);
    QCOMPARE(k, passes ? key : 0);
    QCOMPARE(BeepCount() - beeps, passes ? 0 : 1);
}

void TestServices::numericFilterOnALineEdit()
{
    QLineEdit e;
    NumericKeyFilter f;
    e.installEventFilter(&f);
    // The filter drops the letter and the second point, so "1a2.3.4" arrives as "12.34".
    QTest::keyClicks(&e, QStringLiteral("1a2.3.4"));
    QCOMPARE(e.text(), QStringLiteral("12.34"));
    // The real key event must get through the filter too, even with a point already in the text.
    QTest::keyClick(&e, Qt::Key_Backspace);
    QCOMPARE(e.text(), QStringLiteral("12.3"));
}

void TestServices::val_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "12" << 12.0;
    // Val reads the number at the start of the text and ignores what follows it.
    QTest::newRow("unit") << "10.5pt" << 10.5;
    QTest::newRow("blanks") << "   8" << 8.0;
    // Text without a leading number gives 0 and raises no error; empty text does the same.
    QTest::newRow("none") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("point first") << ".5" << 0.5;
    // The exponent is part of the number: 1e3 is 1000, and reading stops at the x.
    QTest::newRow("exponent") << "1e3x" << 1000.0;
    QTest::newRow("negative") << "-3.25" << -3.25;
}

void TestServices::val()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE allows doubles a tiny relative difference, so rounding in the conversion does not
    // fail a row.
    QCOMPARE(Val(text), value);
}

QTEST_MAIN(TestServices)
#include "tst_services.moc"
