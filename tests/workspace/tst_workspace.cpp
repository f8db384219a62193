/*
 * Runs the workspace window as a whole inside a sandboxed program, in letters mode (1) or forms
 * mode (2). The tests start the program, change what the load is meant to pick up, open the
 * workspace and then look at its widgets, the shared globals and the user store. They follow the
 * menus as documents come and go, the questions asked on closing, and the tie between a document
 * and its frame. Much of this finishes in later event passes, so several checks retry or process
 * events first.
 */
#include "WorkspaceSupport.h"

#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "platform/CommonDialog.h"
#include "platform/HelpViewer.h"
#include "platform/UserStore.h"
#include "workspace/modDocs.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

// The workspace window: its load in either mode, its placement and its close.
class TestWorkspace : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lettersLoad();
    void formsLoad();
    void maximisedWithTheMainMenu();
    void letterMenusReplaceTheWorkspaces();
    void shortcutsWithoutADocument_data();
    void shortcutsWithoutADocument();
    void closeAsksEveryoneFirst();
    void lockWorkspace();
    void helpMenuAndClickToClose();
    void commandLineDocument();
    void commandLineText_data();
    void commandLineText();
    void negativeFormTimerIsOff();
    void documentAndFrameGoTogether();
};

void TestWorkspace::init()
{
    // A global flag, set again before each test so that none depends on what ran earlier.
    TestMode = false;
}

void TestWorkspace::cleanup()
{
    EndProgram();
}

void TestWorkspace::lettersLoad()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("frmMDI"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvel Fairmarch Business Letters"));
    QCOMPARE(MenuBarCaptions(w), (QStringList{QStringLiteral("&File"), QStringLiteral("&Masters"), QStringLiteral("&Help")}));
    QVERIFY(LettersMode);
    // Letters mode starts with the placeholder and one ready slot, so the first letter takes slot
    // 1 without growing either table.
    QCOMPARE(Docs.size(), 2);
    QCOMPARE(LetterWindows.size(), 2);
    QVERIFY(Docs[1].Free);
    QCOMPARE(CountOpenDocuments(), 0);
    QVERIFY(!Starting);
    QVERIFY(ParagraphBarOn);
    QCOMPARE(NewLetterViewMode, 1);
    QVERIFY(!w->Timer1->isActive());
    QVERIFY(w->picToolbar->isVisible());
    QVERIFY(!w->TXButtonBar1->isVisible());
    QVERIFY(w->TXStatusBar1->isVisible());
    QVERIFY(!w->Picture1->isVisible());
    // The main menu is hidden while a workspace is open and comes back once it has closed.
    QVERIFY(!MainMenuWindow()->isVisible());
    // The load makes the program's folder the current one. The expected path is resolved first,
    // because the system reports the current folder without symbolic links.
    QCOMPARE(QDir::currentPath(), QDir(sb.app()).canonicalPath());
    // The Masters menu lists the eight letter categories.
    QStringList cats;
    for (QAction *a : w->MasterLettersMenu->actions())
        cats << a->text();
    QCOMPARE(cats, (QStringList{QStringLiteral("Marketing / Sales"), QStringLiteral("Public Relations"),
                                QStringLiteral("Customer Service"), QStringLiteral("Purchasing"), QStringLiteral("Management"),
                                QStringLiteral("Human Resources"), QStringLiteral("Accounting / Finance"),
                                QStringLiteral("Cover Letter")}));
}

void TestWorkspace::formsLoad()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(2);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvel Fairmarch Business Forms"));
    QVERIFY(!LettersMode);
    // Only the placeholder is there, unlike letters mode, which also starts with a free slot 1.
    QCOMPARE(Docs.size(), 1);
    QVERIFY(w->Timer1->isActive());
    // The interval is in milliseconds, so the timer fires twice a second.
    QCOMPARE(w->Timer1->interval(), 500);
    QVERIFY(!w->ViewFOT->isChecked());
    QCOMPARE(w->cboSize->count(), 16);
    QCOMPARE(w->cboZoom->itemText(0), QStringLiteral("140%"));
    QCOMPARE(FillColorIndex, 15);
    QCOMPARE(TextColorIndex, 3);
    const QStringList menus = MenuBarCaptions(w);
    QVERIFY(menus.contains(QStringLiteral("Masters")));
    // The forms menu has no ampersand in its caption, which tells it apart from the letters menu
    // of the same name.
    QVERIFY(!menus.contains(QStringLiteral("&Masters")));
    QCOMPARE(w->MasterFormsMenu->actions().size(), 13);
    QCOMPARE(w->MasterFormsMenu->actions()[1]->text(), QStringLiteral("Sale Closers"));
}

void TestWorkspace::maximisedWithTheMainMenu()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    // Set before the workspace opens, since the load takes over the main menu's window state.
    MainMenuWindow()->setWindowState(Qt::WindowMaximized);
    frmMDI *w = OpenWorkspace(1);
    QVERIFY(w->windowState() & Qt::WindowMaximized);
}

void TestWorkspace::letterMenusReplaceTheWorkspaces()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    FileNewProc();
    auto *letter = qobject_cast<frmLetters *>(w->currentDocument());
    QVERIFY(letter);
    QList<QAction *> expected;
    // The bar is compared by the actions themselves and by their order, not by captions, since
    // both sets of menus could share a caption.
    for (QMenu *m : letter->letterMenus())
        expected << m->menuAction();
    QCOMPARE(w->menuBar()->actions(), expected);
    // Another top-level window taking the focus leaves the letter's menus in place.
    QWidget other;
    other.show();
    other.activateWindow();
    // The change of active window arrives as events, so they have to be handled before the checks
    // mean anything.
    QCoreApplication::processEvents();
    QCOMPARE(w->currentDocument(), letter);
    QCOMPARE(w->menuBar()->actions(), expected);
    // With the last letter gone the workspace's own menus come back.
    UnloadLetter(letter);
    QTRY_COMPARE(MenuBarCaptions(w), (QStringList{QStringLiteral("&File"), QStringLiteral("&Masters"), QStringLiteral("&Help")}));
}

void TestWorkspace::shortcutsWithoutADocument_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("letters") << 1;
    QTest::newRow("forms") << 2;
}

// Ctrl+N and Ctrl+O act in the empty workspace of either mode, the letters mode's File items
// taking them as a letter window's do; with a document open its own items take them, once.
void TestWorkspace::shortcutsWithoutADocument()
{
    QFETCH(int, mode);
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(mode);
    // Shortcuts act only in an active window, so the test waits for the activation before it sends
    // keys.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    int opens = 0;
    // Counts the Open dialogs and cancels each one, so Ctrl+O leaves no document behind to disturb
    // the counts that follow.
    CommonDialog::SetHook([&opens](CommonDialog &, CommonDialog::Kind k) {
        opens += k == CommonDialog::Kind::Open;
        return false;
    });
    QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(opens, 1);
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    QTRY_COMPARE(CountOpenDocuments(), 1);
    // The first letter or form is open now, and its own item should take the key. If the
    // workspace's item also held the shortcut, Qt would call it ambiguous and trigger neither; if
    // both acted, the count would pass 2.
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    QTRY_COMPARE(CountOpenDocuments(), 2);
    // The hook refers to a local counter, so it is removed before the function returns.
    CommonDialog::SetHook({});
}

void TestWorkspace::closeAsksEveryoneFirst()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    FileNewProc();
    FileNewProc();
    FileNewProc();
    // Slots follow the order of opening, so these are the second and third letters. The first is
    // unmodified and raises no question.
    Docs[2].Modified = true;
    Docs[3].Modified = true;
    // No for the second letter, Cancel for the third: nothing closes, not even the first two.
    sb.answers = {Mb::No, Mb::Cancel};
    // The answers are used up in order. All the questions come before any window is unloaded, so a
    // late Cancel can still keep everything open.
    QVERIFY(!w->close());
    QCoreApplication::processEvents();
    QCOMPARE(sb.boxes.size(), 2);
    QVERIFY(sb.boxes[0].prompt.contains(QStringLiteral("[Untitled:2]")));
    QVERIFY(sb.boxes[1].prompt.contains(QStringLiteral("[Untitled:3]")));
    QVERIFY(Workspace() && Workspace()->isVisible());
    QCOMPARE(w->documentWindows().size(), 3);
    QCOMPARE(CountOpenDocuments(), 3);
    QVERIFY(!MainMenuWindow()->isVisible());
    // The window's placement is stored only by a close that goes through.
    QVERIFY(!UserStore::SectionExists(QStringLiteral("QUORIX"), QStringLiteral("LettersMDIWindow")));
    // No to both: each is asked once, then all unload and the main menu returns.
    sb.answers = {Mb::No, Mb::No};
    QVERIFY(w->close());
    QTRY_VERIFY(!Workspace());
    // The boxes add up over both attempts, two and two. The No given before the Cancel isn't
    // remembered, so the second letter is asked about again.
    QCOMPARE(sb.boxes.size(), 4);
    QCOMPARE(CountOpenDocuments(), 0);
    QVERIFY(MainMenuWindow()->isVisible());
    QVERIFY(UserStore::SectionExists(QStringLiteral("QUORIX"), QStringLiteral("LettersMDIWindow")));
}

void TestWorkspace::lockWorkspace()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    FileNewProc();
    auto *letter = qobject_cast<frmLetters *>(w->currentDocument());
    bool suppressedInPass = false;
    // A queued call runs only when events are processed. It therefore records the flag as it
    // stands during the event pass inside LockWorkspace.
    QMetaObject::invokeMethod(w, [&] { suppressedInPass = SuppressChange; }, Qt::QueuedConnection);
    LockWorkspace(true);
    // True only if the pass took place within the call and changes were suppressed during it; the
    // next check shows that the flag was put back afterwards.
    QVERIFY(suppressedInPass);
    QVERIFY(!SuppressChange);
    // These menus aren't in the bar while a letter is open, but they are locked as well, so they
    // can't return enabled if the letter goes away.
    for (QMenu *m : {w->mnuFile, w->MasterLettersMenu, w->LettersHelpMenu})
        QVERIFY(!m->menuAction()->isEnabled());
    for (QMenu *m : letter->letterMenus())
        QVERIFY(!m->menuAction()->isEnabled());
    QVERIFY(!w->picToolbar->isEnabled());
    QVERIFY(!w->TXButtonBar1->isEnabled());
    LockWorkspace(false);
    for (QMenu *m : {w->mnuFile, w->MasterLettersMenu, w->LettersHelpMenu})
        QVERIFY(m->menuAction()->isEnabled());
    for (QMenu *m : letter->letterMenus())
        QVERIFY(m->menuAction()->isEnabled());
    QVERIFY(w->picToolbar->isEnabled());
    QVERIFY(w->TXButtonBar1->isEnabled());
}

void TestWorkspace::helpMenuAndClickToClose()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    w->LettersHelpContents->trigger();
    QVERIFY(HelpShown);
    QVERIFY(CurrentHelpWindow() && CurrentHelpWindow()->isVisible());
    QTest::mouseClick(w->picToolbar, Qt::LeftButton);
    QVERIFY(!HelpShown);
    // The help window is only hidden by the click and its pointer is still used here.
    QVERIFY(!CurrentHelpWindow()->isVisible());
    w->LettersHelpTech->trigger();
    QVERIFY(HelpShown);
    // Mouse events in the empty area go to the scroll area's viewport, not to the area itself.
    QTest::mouseClick(w->mdiArea()->viewport(), Qt::LeftButton);
    QVERIFY(!HelpShown);
}

void TestWorkspace::commandLineDocument()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("Memo to staff.txt"));
    {
        // The block closes the file, so its text is written out before the program opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Staff meeting on Friday.\r\n");
    }
    // Must come before the workspace opens, because the load is what opens the document from the
    // command line.
    SetCommandLineForTesting(&path);
    frmMDI *w = OpenWorkspace(1);
    QVERIFY(!Starting);
    QCOMPARE(CountOpenDocuments(), 1);
    QCOMPARE(Docs[DocSlotOf(w->documentWindows().value(0))].Path, path);
    // It entered the recent list.
    QCOMPARE(w->mnuRecentFile[1]->data().toString(), path);
}

void TestWorkspace::commandLineText_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("document");
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("absolute") << QStringList{QStringLiteral("/home/u/Offer.rtf")} << QStringLiteral("/home/u/Offer.rtf");
    // Relative paths count from the folder the program was started in, which is passed in because
    // the workspace's load changes the current folder.
    QTest::newRow("relative, from the start folder") << QStringList{QStringLiteral("letters/Offer.rtf")}
                                                      << QStringLiteral("/home/u/start/letters/Offer.rtf");
    // The pieces are joined again with a single blank, as a path typed without quotes arrives
    // split at its blanks.
    QTest::newRow("name with blanks in pieces") << QStringList{QStringLiteral("/home/u/My"), QStringLiteral("Offer.rtf")}
                                                << QStringLiteral("/home/u/My Offer.rtf");
}

void TestWorkspace::commandLineText()
{
    QFETCH(QStringList, args);
    QFETCH(QString, document);
    QCOMPARE(CommandLineDocument(args, QStringLiteral("/home/u/start")), document);
}

void TestWorkspace::negativeFormTimerIsOff()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    // Changed after the start and before the workspace opens, so that the load works with this
    // value.
    FormTimer = -20;
    frmMDI *w = OpenWorkspace(2);
    QVERIFY(!w->Timer1->isActive());
    // The negative value becomes 0. A running Qt timer with interval 0 would fire on each pass of
    // the event loop, so it also has to stay stopped.
    QCOMPARE(w->Timer1->interval(), 0);
}

// A document and its frame go together, whichever goes first: the frame being destroyed takes
// the document with it without being called back into as a frame, and a destroyed document
// closes its frame. The other document stays.
void TestWorkspace::documentAndFrameGoTogether()
{
    Sandbox sb;
    QVERIFY(StartProgram(sb));
    frmMDI *w = OpenWorkspace(1);
    // Guarded pointers turn null when their widget is destroyed, which lets the checks below see
    // who was taken along.
    QPointer<QWidget> a = new QWidget, b = new QWidget, c = new QWidget;
    QPointer<QMdiSubWindow> fa = w->addDocumentWindow(a), fb = w->addDocumentWindow(b);
    w->addDocumentWindow(c);
    QCOMPARE(w->documentWindows(), (QList<QWidget *>{a, b, c}));

    delete fa.data();
    // Checked before events are processed: the document is destroyed within the deletion of its
    // frame, not later.
    QVERIFY(!a);
    QCoreApplication::processEvents();
    QCOMPARE(w->documentWindows(), (QList<QWidget *>{b, c}));

    fb->close();
    // Closing a frame destroys it in a later event pass, unlike the direct deletion above, so this
    // has to wait.
    QTRY_VERIFY(!fb);
    QVERIFY(!b);
    QCOMPARE(w->documentWindows(), (QList<QWidget *>{c}));

    QMdiSubWindow *fc = w->addDocumentWindow(c);
    QPointer<QMdiSubWindow> guard(fc);
    delete c.data();
    // The opposite direction isn't immediate: the frame learns of its document's end and closes
    // afterwards.
    QTRY_VERIFY(!guard);
    QVERIFY(w->documentWindows().isEmpty());
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
