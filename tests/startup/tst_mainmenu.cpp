/*
 * Drives the main menu window and the About box in-process, with the real start-up routine Main()
 * running inside a Sandbox. Tests that need a running menu go through startProgram, which writes a
 * settings file, copies the help file and calls Main; they then fetch the window with
 * MainMenuWindow and operate it. The two failure tests call Main themselves on an incomplete
 * source folder and read the recorded message boxes. AppMode, StartupDone, LettersDir and Paths
 * are globals shared between the tests and the program, so they outlive a Sandbox.
 */
#include "TestSupport.h"

#include "controls/elastic/ElasticPanel.h"
#include "platform/HelpViewer.h"
#include "platform/ProfileFile.h"
#include "platform/SingleInstance.h"
#include "platform/Twips.h"
#include "shared/Globals.h"
#include "startup/frmAbout.h"
#include "startup/frmMain.h"
#include "startup/modMain.h"
#include "startup/modStart.h"

#include <QApplication>
#include <QLabel>
#include <QLockFile>
#include <QPointer>
#include <QTest>
#include <QTimer>

// The main menu window and the About box, on a sample source drive.
class TestMainMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void layout();
    void formsButtonIsUnreachable();
    void exitWithoutFolderChangeLeavesTheFile();
    void exitAfterFolderChangeWritesIt();
    void exitClosesHelp();
    void missingPictureIsFatalUnderMain();
    void missingIconIsFatalUnderLoadProjectPics();
    void aboutBox();
    void aCopyRunningOutsideTheSandboxDoesNotEndTheTests();

private:
    void startProgram(Sandbox &sb);
};

void TestMainMenu::init()
{
    // Qt Test calls init before every test function, so a mode left behind by one test cannot
    // reach the next.
    TestMode = false;
    AppMode = 0;
}

void TestMainMenu::startProgram(Sandbox &sb)
{
    sb.writeIni(StandardIni(QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/disc")));
    // The Help button needs a help file in the application folder; exitClosesHelp relies on this
    // copy.
    QFile::copy(QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/help/QUORIX.hlp"), sb.app() + QStringLiteral("/QUORIX.hlp"));
    Main();
    QVERIFY(MainMenuWindow());
}

void TestMainMenu::layout()
{
    Sandbox sb;
    startProgram(sb);
    frmMain *w = MainMenuWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvel Fairmarch Business Letters"));
    QCOMPARE(AppMode, 1);
    QVERIFY(StartupDone);
    QCOMPARE(HelpContextId(w), 1);
    QVERIFY(!w->windowIcon().isNull());
    QVERIFY(!w->vsElastic2->picture().isNull());
    // Setup, Letters, Help, Exit of equal width 2250 twips, in that order from the left.
    const int order[] = {3, 1, 4, 5};
    // Starting at -1 lets the first button stand at x = 0 and still pass the strict comparison
    // below.
    int left = -1;
    for (int i : order) {
        QPushButton *b = w->cmdMainMenu[i];
        QVERIFY(b->isVisible());
        QCOMPARE(Twips::FromPixelsX(b->width()), 2250);
        QVERIFY(b->x() > left);
        left = b->x();
        QVERIFY(!b->accessibleName().isEmpty());
    }
    // Letters is second in the row and starts at 1 x 2250; Exit is fourth and starts at 3 x 2250 =
    // 6750. The buttons therefore stand side by side without gaps.
    QCOMPARE(Twips::FromPixelsX(w->cmdMainMenu[1]->x()), 2250);
    QCOMPARE(Twips::FromPixelsX(w->cmdMainMenu[5]->x()), 6750);
    // Children keep their proportions when the window grows.
    const double before = double(w->cmdMainMenu[5]->x()) / w->vsElastic1->width();
    w->resize(w->width() * 2, w->height() * 2);
    QTest::qWait(10);
    // Positions are whole pixels, so the ratios are compared in rounded thousandths: 450 of 600
    // and 900 of 1200 both give 750.
    QCOMPARE(qRound(1000 * double(w->cmdMainMenu[5]->x()) / w->vsElastic1->width()), qRound(1000 * before));
    w->close();
    // Polls while events are processed, so a window that goes away only after close() has returned
    // is still accepted.
    QTRY_VERIFY(!MainMenuWindow());
}

void TestMainMenu::formsButtonIsUnreachable()
{
    Sandbox sb;
    startProgram(sb);
    frmMain *w = MainMenuWindow();
    QPushButton *forms = w->cmdMainMenu[2];
    QVERIFY(!forms->isVisible());
    QVERIFY(!forms->isEnabled());
    bool clicked = false;
    connect(forms, &QPushButton::clicked, this, [&] { clicked = true; });
    w->activateWindow();
    // Tries the keyboard as well as the mouse: a hidden and disabled button must not react to
    // Alt+F either.
    QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
    QTest::qWait(20);
    QVERIFY(!clicked);
    QCOMPARE(AppMode, 1);
    w->close();
    QTRY_VERIFY(!MainMenuWindow());
}

void TestMainMenu::exitWithoutFolderChangeLeavesTheFile()
{
    Sandbox sb;
    startProgram(sb);
    // Read after the start, so that only a write made later, up to and including the exit, can
    // fail the comparison.
    const QByteArray before = sb.readIni();
    MainMenuClick(MainMenuWindow(), 5);
    QTRY_VERIFY(!MainMenuWindow());
    QCOMPARE(sb.readIni(), before);
    // Exit saved the window's placement.
    QCOMPARE(UserStore::GetSetting(QStringLiteral("QUORIX"), QStringLiteral("MainWindow"), QStringLiteral("State")), QStringLiteral("0"));
}

void TestMainMenu::exitAfterFolderChangeWritesIt()
{
    Sandbox sb;
    startProgram(sb);
    // Changing the global stands in for choosing a new folder; the trailing slash is there to show
    // that it is dropped on writing.
    LettersDir = QStringLiteral("/home/u/Docs/");
    MainMenuWindow()->close();
    QTRY_VERIFY(!MainMenuWindow());
    ProfileDocument doc;
    doc.setBytes(sb.readIni());
    QCOMPARE(doc.value(QStringLiteral("filespec"), QStringLiteral("LettersDest")), QStringLiteral("/home/u/Docs"));
    QCOMPARE(doc.value(QStringLiteral("filespec"), QStringLiteral("FormsDest")), sb.app() + QStringLiteral("/Forms"));
}

void TestMainMenu::exitClosesHelp()
{
    Sandbox sb;
    startProgram(sb);
    MainMenuClick(MainMenuWindow(), 4);
    QVERIFY(CurrentHelpWindow() && CurrentHelpWindow()->isVisible());
    QCOMPARE(CurrentHelpWindow()->currentTopicId(), QStringLiteral("contents"));
    MainMenuClick(MainMenuWindow(), 5);
    QTRY_VERIFY(!MainMenuWindow());
    // The window is still reached through CurrentHelpWindow after the exit, so closing help hides
    // it and does not destroy it.
    QVERIFY(!CurrentHelpWindow()->isVisible());
}

void TestMainMenu::missingPictureIsFatalUnderMain()
{
    Sandbox sb;
    QTemporaryDir disc;
    // Only the icon is supplied, which makes the picture MainLetters.bmp the one file that Main
    // cannot find.
    QFile::copy(QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/disc/QUORIX.ico"), disc.filePath(QStringLiteral("QUORIX.ico")));
    sb.writeIni(StandardIni(disc.path()));
    // The Sandbox's exit hook throws FatalEnd instead of ending the process, so the failure
    // unwinds out of Main to this line.
    QVERIFY_THROWS_EXCEPTION(FatalEnd, Main());
    QCOMPARE(sb.boxes.size(), 1);
    QVERIFY(sb.boxes[0].prompt.contains(QStringLiteral("Error number: 53\r\n")));
    QVERIFY(sb.boxes[0].prompt.contains(QStringLiteral("Procedure: Main\r\n")));
    QVERIFY(sb.boxes[0].prompt.contains(QStringLiteral("MainLetters.bmp")));
    // The exception may leave a window behind that nobody closes; deleting a null pointer does
    // nothing, so both cases are covered.
    delete MainMenuWindow();
}

void TestMainMenu::missingIconIsFatalUnderLoadProjectPics()
{
    Sandbox sb;
    QTemporaryDir disc;
    // The copy has different letter case on purpose: the start gets past the picture only if the
    // file is found regardless of case.
    QFile::copy(QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/disc/MainLetters.bmp"), disc.filePath(QStringLiteral("mainletters.BMP")));
    QFile bad(disc.filePath(QStringLiteral("QUORIX.ico")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The file exists but holds no image, hence error 481 and not the 53 of a missing file.
    bad.write("this is no icon");
    bad.close();
    sb.writeIni(StandardIni(disc.path()));
    QVERIFY_THROWS_EXCEPTION(FatalEnd, Main());
    QCOMPARE(sb.boxes.size(), 1);
    QVERIFY(sb.boxes[0].prompt.contains(QStringLiteral("Procedure: LoadProjectPics\r\n")));
    QVERIFY(sb.boxes[0].prompt.contains(QStringLiteral("Error number: 481\r\n")));
    delete MainMenuWindow();
}

void TestMainMenu::aboutBox()
{
    Sandbox sb;
    // Main does not run in this test, so the source folder is set by hand before the box is built.
    Paths[1] = QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/disc");
    StartupDone = false;
    // QPointer becomes null if the box deletes itself, which keeps the delete further down valid.
    QPointer<frmAbout> box = new frmAbout;
    QCOMPARE(box->windowTitle(), QStringLiteral("About Korvel Fairmarch Business Letters"));
    QCOMPARE(box->lblProduct->text(), QStringLiteral("Korvel Fairmarch Business Letters"));
    QVERIFY(box->cmdOK->isDefault());
    QCOMPARE(box->cmdOK->text(), QStringLiteral("&Ok"));
    QCOMPARE(box->Timer1->interval(), 3000);
    // The timeout signal is invoked directly below, so the handler runs at once and the test need
    // not wait 3000 ms.
    box->show();
    // Opened from the workspace (StartupDone cleared), the timer leaves it open.
    QMetaObject::invokeMethod(box->Timer1, "timeout", Qt::DirectConnection);
    QVERIFY(box->isVisible());
    StartupDone = true;
    QMetaObject::invokeMethod(box->Timer1, "timeout", Qt::DirectConnection);
    QVERIFY(!box->isVisible());
    delete box;

    // No minimise or maximise box; shown over a window, the box leaves the help window usable.
    QWidget owner;
    owner.show();
    // Starts with a value the box must not have, so the check after the call fails if the lambda
    // never ran.
    Qt::WindowModality modality = Qt::NonModal;
    Qt::WindowFlags flags;
    // Queued beforehand because ShowAboutBox returns only once the box is closed; the box's own
    // event loop runs this lambda, which clicks Ok.
    QTimer::singleShot(0, [&] {
        auto *shown = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
        QVERIFY(shown);
        modality = shown->windowModality();
        flags = shown->windowFlags();
        shown->cmdOK->click();
    });
    ShowAboutBox(&owner);
    // Window modality blocks only the owner's window chain; application modality would block the
    // help window too.
    QCOMPARE(modality, Qt::WindowModal);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

QTEST_MAIN(TestMainMenu)
// A copy of the program the same user runs outside the tests holds the machine's lock; a
// sandboxed start must not meet it, or it ends the test process quietly with status 0.
void TestMainMenu::aCopyRunningOutsideTheSandboxDoesNotEndTheTests()
{
    // Must be taken before the Sandbox exists, because its constructor redirects XDG_RUNTIME_DIR.
    const QString outside = SingleInstance::LockPath(QStringLiteral("QUORIX"));
    Sandbox sb;
    QVERIFY(SingleInstance::LockPath(QStringLiteral("QUORIX")) != outside);
    QVERIFY(SingleInstance::LockPath(QStringLiteral("QUORIX")).startsWith(sb.dir.path()));
    QLockFile running(outside);
    // Does not wait. If it fails, a real copy already holds the lock, which serves the test just
    // as well.
    const bool held = running.tryLock(0);
    startProgram(sb);
    QVERIFY(MainMenuWindow());
    if (held)
        running.unlock();
}

#include "tst_mainmenu.moc"
