#include "WorkspaceSupport.h"

#include "platform/UserStore.h"
#include "workspace/modDocs.h"

#include <QComboBox>
#include <QMdiArea>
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
};

void TestWorkspace::init()
{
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
    QVERIFY(!MainMenuWindow()->isVisible());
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
    QCOMPARE(Docs.size(), 1);
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->Timer1->interval(), 500);
    QVERIFY(!w->ViewFOT->isChecked());
    QCOMPARE(w->cboSize->count(), 16);
    QCOMPARE(w->cboZoom->itemText(0), QStringLiteral("140%"));
    QCOMPARE(FillColorIndex, 15);
    QCOMPARE(TextColorIndex, 3);
    const QStringList menus = MenuBarCaptions(w);
    QVERIFY(menus.contains(QStringLiteral("Masters")));
    QVERIFY(!menus.contains(QStringLiteral("&Masters")));
    QCOMPARE(w->MasterFormsMenu->actions().size(), 13);
    QCOMPARE(w->MasterFormsMenu->actions()[1]->text(), QStringLiteral("Sale Closers"));
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
