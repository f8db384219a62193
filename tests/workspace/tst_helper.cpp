// The opening helper screen: shown at the workspace's load while UseMDIHelp is set, its six
// choices in both modes, the menus it drops down, and the setting its unload writes.

#include "WorkspaceSupport.h"

#include "letters/frmLetters.h"
#include "platform/CommonDialog.h"
#include "platform/HelpViewer.h"
#include "platform/Twips.h"
#include "workspace/frmMDIHelp.h"
#include "workspace/modDocs.h"
#include "workspace/modMDIHelp.h"
#include "workspace/modRecent.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The settings of the standard file with the helper screen switched on.
QByteArray IniWithHelper(const QString &disc)
{
    // The setting goes in just ahead of the empty mode= line. The match includes the line end, and
    // without that exact text the replacement would change nothing and the helper would stay off.
    return StandardIni(disc).replace("mode=\r\n", "UseMDIHelp=YES\r\nmode=\r\n");
}

// What the test does with the helper screen once it shows (it runs inside its modal wait).
struct HelperScript {
    // May be left empty. Otherwise it has to end by dismissing the helper, because the workspace's
    // load waits until the screen is gone.
    std::function<void(frmMDIHelp *)> act;
    // Becomes null if the form is destroyed, so a test can still ask about it after the load has
    // returned.
    QPointer<frmMDIHelp> seen;
    bool shown = false;
    bool modal = false;
    bool centred = false;
    int helpId = 0;
    Qt::WindowFlags flags;
    QRect geometry;

    // Call this before the workspace is shown. Once the load sits in the helper's modal wait,
    // control comes back to the test only through an event queued beforehand.
    void arm()
    {
        // The zero timer fires once, when events are next processed. It looks for a visible helper
        // at that moment and, if there is none, leaves shown false and runs no action.
        QTimer::singleShot(0, [this] {
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *h = qobject_cast<frmMDIHelp *>(t); h && h->isVisible())
                    seen = h;
            if (!seen)
                return;
            // What the tests compare later is copied out before the action runs, since the action
            // usually closes the form.
            shown = true;
            // Both parts matter: the helper has to be modal, and modal to its parent window rather
            // than to the whole application.
            modal = seen->isModal() && seen->windowModality() == Qt::WindowModal;
            helpId = HelpContextId(seen);
            flags = seen->windowFlags();
            geometry = seen->geometry();
            if (act)
                act(seen);
        });
    }
};

class HelperFixture
{
public:
    // Brings the program up to the point just before the workspace opens. The settings and the
    // help file are put in place before Main runs, and the mode, 1 for letters or 2 for forms, is
    // set after it.
    explicit HelperFixture(int mode)
    {
        sb.writeIni(IniWithHelper(SampleDisc()));
        QFile::copy(QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/help/QUORIX.hlp"), sb.app() + QStringLiteral("/QUORIX.hlp"));
        const QString empty;
        SetCommandLineForTesting(&empty);
        Main();
        AppMode = mode;
        // Taken after Main, so anything the start-up itself writes to the settings isn't counted
        // as the helper's change.
        before = sb.readIni();
    }
    // Shuts the program down even when a check has failed and the test function has returned
    // early.
    ~HelperFixture()
    {
        // The hook goes first because it may hold references to locals of the test, and those
        // declared after the fixture are already destroyed by now.
        CommonDialog::SetHook({});
        // Modified documents would make the shutdown ask about saving, so the flags are cleared
        // from slot 1 up.
        for (int s = 1; s < Docs.size(); ++s)
            Docs[s].Modified = false;
        if (CurrentHelpWindow())
            CurrentHelpWindow()->hide();
        EndProgram();
    }
    // Returns only after the helper, if one appears, has been dismissed by the script; the script
    // is armed first for that reason.
    frmMDI *open(HelperScript &script)
    {
        script.arm();
        ShowWorkspace();
        return Workspace();
    }
    // The texts of the message boxes the sandbox has recorded, in order; an empty list means that
    // nothing was asked or reported.
    QStringList prompts() const
    {
        QStringList out;
        for (const MsgBoxCall &c : sb.boxes)
            out << c.prompt;
        return out;
    }
    // Members are destroyed after the destructor's body, so the sandbox still exists while
    // EndProgram runs.
    Sandbox sb;
    QByteArray before;
};

// Presses one of the buttons 1 to 6. The box is ticked first because the press may unload the
// form, and the unload is what writes the setting.
void click(frmMDIHelp *h, int index, bool tick = false)
{
    if (tick)
        h->chkDontUseMIDHelp->setChecked(true);
    h->cmdMDIHelp[index]->click();
}

} // namespace

// The tests share one pattern: build a fixture for a mode, give a script the action to take inside
// the helper, open the workspace, then check what remains. Choices 1 and 2 drop down menus, 3 and
// 4 run Open and New, 5 shows help and 6 just closes.
class TestHelper : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestMode = false; }
    void windowAndChoiceSix();
    void dontShowAgain_data();
    void dontShowAgain();
    void escapeAndWindowClose();
    void readOnlySettingsSkipped();
    void mastersMenu_data();
    void mastersMenu();
    void fileMenuHighlight_data();
    void fileMenuHighlight();
    void openAndNew();
    void helpKeepsTheHelper();
    void itemAfterDowns();
};

void TestHelper::windowAndChoiceSix()
{
    HelperFixture fx(1);
    HelperScript s;
    QStringList captions;
    bool smallButtons = false;
    // The captions and fonts are read here because the form may no longer exist when open()
    // returns.
    s.act = [&](frmMDIHelp *h) {
        captions << h->Frame1->title();
        for (int i = 1; i <= 6; ++i)
            captions << h->cmdMDIHelp[i]->text();
        captions << h->chkDontUseMIDHelp->text();
        // The frame's large font is its title's only.
        smallButtons = h->cmdMDIHelp[1]->font().pointSizeF() < h->Frame1->font().pointSizeF();
        click(h, 6);
    };
    frmMDI *ws = fx.open(s);
    QVERIFY(ws);
    QVERIFY(s.shown);
    QCOMPARE(captions, (QStringList{"Would you like to:", "Open a Master document...", "Open a Recent document...",
                                    "Open an Existing document...", "Open a New document...",
                                    "Get Help on this dialog...", "Close this dialog...",
                                    "Don't show this dialog in the future..."}));
    QVERIFY(smallButtons);
    // Either outcome is accepted: the form may have been destroyed or only hidden.
    QVERIFY(s.seen.isNull() || !s.seen->isVisible());
    QVERIFY(s.modal);
    QCOMPARE(s.helpId, 2);
    QVERIFY(s.flags & Qt::FramelessWindowHint);
    // The size is given in twips, 1440 to the inch. At 96 dots per inch a pixel is 15 twips, which
    // gives 313 by 258 pixels.
    QCOMPARE(s.geometry.size(), QSize(Twips::ToPixelsX(4695), Twips::ToPixelsY(3870)));
    // An override cursor left on the stack would stay in force for the whole application.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(ws->documentWindows().isEmpty());
    // Unticked: the setting stays on, and the file is written (nothing else in it changes).
    QVERIFY(UseMDIHelp);
    QVERIFY(fx.sb.readIni().contains("UseMDIHelp=YES\r\n"));
}

void TestHelper::dontShowAgain_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("choice");
    for (int mode : {1, 2})
        for (int choice : {1, 2, 3, 4, 6})
            QTest::addRow("mode %d, choice %d", mode, choice) << mode << choice;
}

void TestHelper::dontShowAgain()
{
    QFETCH(int, mode);
    QFETCH(int, choice);
    HelperFixture fx(mode);
    // Returning false acts as Cancel, so the Open choice comes back at once instead of waiting for
    // a user.
    CommonDialog::SetHook([](CommonDialog &, CommonDialog::Kind) { return false; });
    HelperScript s;
    s.act = [choice](frmMDIHelp *h) { click(h, choice, true); };
    frmMDI *ws = fx.open(s);
    QVERIFY(ws && s.shown);
    // The help context depends on the mode: 2 for letters, 3 for forms.
    QCOMPARE(s.helpId, mode == 1 ? 2 : 3);
    QVERIFY(!UseMDIHelp);
    // The file says NO; every other line stays as it was.
    const QByteArray after = fx.sb.readIni();
    QVERIFY(after.contains("UseMDIHelp=NO\r\n"));
    QByteArray expected = fx.before;
    expected.replace("UseMDIHelp=YES\r\n", "UseMDIHelp=NO\r\n");
    // Splitting at the line feed leaves the carriage return on each piece, so the line ends are
    // compared too. The two destination settings are passed over and may differ. The check asks
    // that the lines are present, not that they keep their order.
    for (const QByteArray &line : expected.split('\n'))
        if (!line.startsWith("LettersDest=") && !line.startsWith("FormsDest="))
            QVERIFY2(after.contains(line), line.constData());
    // Choices 1 and 2 drop their menu down only after the load, so events are run to let it
    // appear; an open popup would otherwise still hold the input.
    QCoreApplication::processEvents();
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    for (int s2 = 1; s2 < Docs.size(); ++s2)
        Docs[s2].Modified = false;
    ws->close();
    // A closed workspace is destroyed later, in an event pass. Deleting it now makes the next open
    // build a new one; if it is already gone, this deletes null, which does nothing.
    delete Workspace();
    // The next workspace shows no helper.
    HelperScript next;
    // This runs only if the helper wrongly appears; it closes the screen, so the test ends in a
    // failed check rather than waiting.
    next.act = [](frmMDIHelp *h) { click(h, 6); };
    QVERIFY(fx.open(next));
    QVERIFY(!next.shown);
}

void TestHelper::escapeAndWindowClose()
{
    // Neither route presses a button, so the setting has to be written by the unload itself. Each
    // pass needs a new fixture because the first one switches the helper off.
    for (bool esc : {true, false}) {
        HelperFixture fx(1);
        HelperScript s;
        s.act = [esc](frmMDIHelp *h) {
            h->chkDontUseMIDHelp->setChecked(true);
            if (esc)
                QTest::keyClick(h, Qt::Key_Escape);
            else
                h->close();
        };
        QVERIFY(fx.open(s));
        QVERIFY(s.shown);
        QVERIFY(!UseMDIHelp);
        QVERIFY(fx.sb.readIni().contains("UseMDIHelp=NO\r\n"));
    }
}

void TestHelper::readOnlySettingsSkipped()
{
    HelperFixture fx(1);
    // Without write permission the tick still changes the setting in memory, but the file keeps
    // its contents and no message appears.
    QFile::setPermissions(fx.sb.ini(), QFile::ReadOwner | QFile::ReadGroup);
    HelperScript s;
    s.act = [](frmMDIHelp *h) { click(h, 6, true); };
    QVERIFY(fx.open(s));
    QVERIFY(s.shown);
    QVERIFY(!UseMDIHelp);
    QCOMPARE(fx.sb.readIni(), fx.before);
    QVERIFY(fx.prompts().isEmpty());
    // Write access is given back before the fixture shuts the program down.
    QFile::setPermissions(fx.sb.ini(), QFile::ReadOwner | QFile::WriteOwner);
}

void TestHelper::mastersMenu_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("menu");
    QTest::newRow("letters") << 1 << "MasterLettersMenu";
    QTest::newRow("forms") << 2 << "MasterFormsMenu";
}

void TestHelper::mastersMenu()
{
    QFETCH(int, mode);
    QFETCH(QString, menu);
    HelperFixture fx(mode);
    HelperScript s;
    s.act = [](frmMDIHelp *h) { click(h, 1); };
    frmMDI *ws = fx.open(s);
    QVERIFY(ws);
    // The menu drops down once the load is over.
    QTRY_VERIFY(QApplication::activePopupWidget());
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(popup);
    QCOMPARE(popup->objectName(), menu);
    // Alt+M drops the menu down on its first category, so Enter opens it at once.
    QVERIFY(popup->activeAction());
    // Zero presses of Down stand for the first item that can take the highlight, so this compares
    // with the first category and not simply with the first action.
    QCOMPARE(popup->activeAction(), MenuItemAfterDowns(popup->actions(), 0));
    QVERIFY(!popup->activeAction()->text().isEmpty());
    popup->close();
}

void TestHelper::fileMenuHighlight_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("recent");
    QTest::addColumn<QString>("item");
    QTest::newRow("letters, no recent letter: Main Menu") << 1 << false << "mnuFileExit";
    QTest::newRow("letters, a recent letter: the first one") << 1 << true << "mnuRecentFile1";
    QTest::newRow("forms, no recent form: Main Menu") << 2 << false << "FileExit";
}

void TestHelper::fileMenuHighlight()
{
    QFETCH(int, mode);
    QFETCH(bool, recent);
    QFETCH(QString, item);
    HelperFixture fx(mode);
    if (recent) {
        const QString path = fx.sb.app() + QStringLiteral("/Letters/Offer.rtf");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 Offer}");
        f.close();
        // The entry is added after Main but before the workspace opens, so the load already finds
        // it when the File menu is filled.
        AddRecentFile(path);
    }
    HelperScript s;
    s.act = [](frmMDIHelp *h) { click(h, 2); };
    frmMDI *ws = fx.open(s);
    QVERIFY(ws);
    QTRY_VERIFY(QApplication::activePopupWidget());
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(popup);
    QCOMPARE(popup->objectName(), mode == 1 ? QStringLiteral("mnuFile") : QStringLiteral("FileMenu"));
    QVERIFY(popup->activeAction());
    // With a recent file the highlight lands on the first entry. With an empty list it falls to
    // the item that leads back to the main menu.
    QCOMPARE(popup->activeAction()->objectName(), item);
    popup->close();
}

void TestHelper::openAndNew()
{
    {
        // Letters, 3 then Cancel: no document, no helper.
        HelperFixture fx(1);
        int dialogs = 0;
        CommonDialog::SetHook([&](CommonDialog &, CommonDialog::Kind k) {
            // The comparison adds 1 for an Open dialog and 0 for another kind, so the total of 1
            // also shows that the dialog came up once.
            dialogs += k == CommonDialog::Kind::Open;
            return false;
        });
        HelperScript s;
        s.act = [](frmMDIHelp *h) { click(h, 3); };
        frmMDI *ws = fx.open(s);
        QCOMPARE(dialogs, 1);
        QVERIFY(ws->documentWindows().isEmpty());
        QVERIFY(!s.seen || !s.seen->isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }
    {
        // Letters, 4: an untitled letter whose menus the workspace shows.
        HelperFixture fx(1);
        HelperScript s;
        s.act = [](frmMDIHelp *h) { click(h, 4); };
        frmMDI *ws = fx.open(s);
        QCOMPARE(ws->documentWindows().size(), 1);
        auto *letter = qobject_cast<frmLetters *>(ws->documentWindows().first());
        QVERIFY(letter);
        QCOMPARE(letter->windowTitle(), QStringLiteral("Untitled:1"));
        // The workspace's own letters bar has only three menus, so a fourth one, View, proves that
        // the letter's menus are in place. A shorter bar would give an empty string here and fail
        // the check without reading past the end.
        QCOMPARE(MenuBarCaptions(ws).value(3), QStringLiteral("&View"));
    }
    // Forms: 3 and 4 run the forms File > Open and New commands.
    for (int choice : {3, 4}) {
        // Each pass gets its own program run; the fixture's destructor ends it before the next
        // pass starts.
        HelperFixture fx(2);
        HelperScript s;
        s.act = [choice](frmMDIHelp *h) { click(h, choice); };
        QStringList dialogs;
        CommonDialog::SetHook([&](CommonDialog &d, CommonDialog::Kind) {
            // The title is recorded whatever the kind of dialog, so an unexpected extra dialog
            // would show up in the comparison.
            dialogs << d.DialogTitle;
            return false;
        });
        frmMDI *ws = fx.open(s);
        CommonDialog::SetHook({});
        QVERIFY(ws);
        if (choice == 3) {
            QCOMPARE(dialogs, QStringList{QStringLiteral("Open")});
            QCOMPARE(ws->documentWindows().size(), 0);
        } else {
            QCOMPARE(ws->documentWindows().size(), 1);
            // Only the start of the caption is compared; the rest of it is left open.
            QVERIFY(ws->documentWindows().first()->windowTitle().startsWith(QLatin1String("Sheet")));
        }
    }
}

void TestHelper::helpKeepsTheHelper()
{
    HelperFixture fx(2);
    HelperScript s;
    bool stillShown = false, stillModal = false;
    QString topic;
    // Everything is observed between the two presses, while the modal wait still runs. The second
    // press is needed to let the load finish.
    s.act = [&](frmMDIHelp *h) {
        click(h, 5);
        stillShown = h->isVisible();
        // The help window must not take over as the active modal window, or the helper would no
        // longer be the one holding the input.
        stillModal = QApplication::activeModalWidget() == h;
        if (HelpWindow *help = CurrentHelpWindow())
            topic = help->isVisible() ? help->currentTopicId() : QString();
        click(h, 6);
    };
    QVERIFY(fx.open(s));
    QVERIFY(stillShown);
    QVERIFY(stillModal);
    // The topic carries the same context number as the forms helper, 3.
    QCOMPARE(topic, QStringLiteral("ctx-3"));
}

void TestHelper::itemAfterDowns()
{
    QMenu m;
    QAction *a = m.addAction("a");
    QAction *b = m.addAction("b");
    m.addSeparator();
    QAction *hidden = m.addAction("hidden");
    hidden->setVisible(false);
    QAction *c = m.addAction("c");
    b->setEnabled(false);
    // Disabled items count, separators and hidden ones don't; the presses wrap round.
    QCOMPARE(MenuItemAfterDowns(m.actions(), 0), a);
    QCOMPARE(MenuItemAfterDowns(m.actions(), 1), b);
    QCOMPARE(MenuItemAfterDowns(m.actions(), 2), c);
    // Three items count here: a, b and c. Three presses go from a to b to c and back to a.
    QCOMPARE(MenuItemAfterDowns(m.actions(), 3), a);
    // With nothing to land on, the result is null, whatever the number of presses.
    QCOMPARE(MenuItemAfterDowns({}, 2), nullptr);
}

QTEST_MAIN(TestHelper)
#include "tst_helper.moc"
