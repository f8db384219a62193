// Saving and closing letters: Save and Save As by the end of the name, the untitled and
// source-drive rules, refusals, failed saves and the close question, always on the letter of
// the window concerned.

#include "LetterSupport.h"

#include "letters/LetterLogic.h"
#include "workspace/modRecent.h"

#include <QMdiSubWindow>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

class TestLetterSave : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestMode = false; }
    void saveUntitled();
    void saveUserLetterInPlace();
    void saveFormatByName();
    void sourceDriveRefused_data();
    void sourceDriveRefused();
    void noSourceDrive();
    void sameNameRefused();
    void failedSaveKeepsLetter();
    void closeQuestion_data();
    void closeQuestion();
    void workspaceCloseSavesEachOwnLetter();
};

void TestLetterSave::saveUntitled()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    FileNewProc();
    frmLetters *w = fx.letters()[1];
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled:2"));
    TypeInto(w, "Dear Sir,");
    const QString target = fx.user + "/Offer.txt";
    const QString lettersBefore = LettersDir;
    fx.answerDialogs({target});
    FileSaveProc(w);
    QCOMPARE(fx.kinds, QList<CommonDialog::Kind>{CommonDialog::Kind::Save});
    QCOMPARE(fx.proposed.value(0), lettersBefore + "|Untitled");
    QCOMPARE(LettersFixture::read(target), QByteArray("Dear Sir,"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Offer.txt"));
    QCOMPARE(Docs[2].FileName, QStringLiteral("Offer.txt"));
    QCOMPARE(Docs[2].Path, target);
    QVERIFY(!Docs[2].Modified);
    QCOMPARE(ReadRecentEntries().value(0).path, target);
    QCOMPARE(LettersDir, QDir(fx.user).canonicalPath());
    QVERIFY(!SavingAs);
    QVERIFY(fx.sb.boxes.isEmpty());
    // The next Save As starts in the new letters folder and proposes the letter's own name.
    fx.answerDialogs({""});
    FileSaveAsProc(w);
    QCOMPARE(fx.proposed.value(0), QDir(fx.user).canonicalPath() + "|Offer.txt");
    // A cancelled Save of an untitled letter writes nothing and keeps it changed.
    frmLetters *u = fx.letters()[0];
    TypeInto(u, "x");
    fx.answerDialogs({""});
    FileSaveProc(u);
    QVERIFY(Docs[1].Modified);
    QCOMPARE(u->windowTitle(), QStringLiteral("Untitled:1"));
}

void TestLetterSave::saveUserLetterInPlace()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    const QString path = fx.user + "/Notes.txt";
    LettersFixture::write(path, "old");
    FileOpenProc(path);
    frmLetters *w = fx.last();
    const auto recent = ReadRecentEntries();
    w->TXTextControl1->selectAll();
    TypeInto(w, "new text");
    QVERIFY(Docs[w->slot()].Modified);
    fx.answerDialogs({});
    w->mnuFileSave->trigger();
    QVERIFY(fx.kinds.isEmpty());
    QCOMPARE(LettersFixture::read(path), QByteArray("new text"));
    QVERIFY(!Docs[w->slot()].Modified);
    QCOMPARE(ReadRecentEntries().size(), recent.size());
    QVERIFY(fx.sb.boxes.isEmpty());
}

void TestLetterSave::saveFormatByName()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    const QString page = fx.user + "/page.htm";
    LettersFixture::write(page, "<html><body><p>Hello <b>world</b></p></body></html>");
    FileOpenProc(page);
    frmLetters *w = fx.last();
    TypeInto(w, "Oh, ");
    FileSaveProc(w);
    const QByteArray html = LettersFixture::read(page);
    QVERIFY2(html.contains("<html") || html.contains("<HTML"), html.constData());
    QVERIFY(html.contains("world"));
    // A name typed as letter.doc is written as plain text.
    fx.answerDialogs({fx.user + "/letter.doc"});
    FileSaveAsProc(w);
    const QByteArray plain = LettersFixture::read(fx.user + "/letter.doc");
    QVERIFY(!plain.contains('<'));
    QVERIFY(plain.contains("Oh, Hello world"));
    QCOMPARE(w->windowTitle(), QStringLiteral("letter.doc"));
}

void TestLetterSave::sourceDriveRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("on the drive") << "%cd/Masters/Letters/Management/Copy.txt";
    QTest::newRow("through a link") << "%work/disc/Copy.txt";
    QTest::newRow("through ..") << "%work/../cd/Copy.txt";
    QTest::newRow("the master itself") << "%cd/Masters/Letters/Management/Meetings/Agenda-1.txt";
    QTest::newRow("a link in a user folder to the master") << "%work/master-link.txt";
}

void TestLetterSave::sourceDriveRefused()
{
    QFETCH(QString, target);
    LettersFixture fx;
    QVERIFY(fx.ok);
    QVERIFY(QFile::link(fx.disc, fx.user + "/disc"));
    QVERIFY(QFile::link(fx.disc + "/Masters/Letters/Management/Meetings/Agenda-1.txt", fx.user + "/master-link.txt"));
    target.replace("%cd", fx.disc).replace("%work", fx.user);
    const QString master = fx.disc + "/Masters/Letters/Management/Meetings/Agenda-1.txt";
    LettersFixture::write(master, "Head\r\n/~\r\nBody\r\n~/\r\n");
    FileOpenProc(master);
    frmLetters *w = fx.last();
    TypeInto(w, "changed ");
    fx.answerDialogs({target});
    const int beeps = BeepCount();
    FileSaveProc(w);
    // Save goes through Save As, proposing the letter's own name in the letters folder.
    QCOMPARE(fx.proposed.value(0).section('|', 1), QStringLiteral("Agenda-1.txt"));
    QCOMPARE(fx.prompts(), QStringList{LetterText::SourceDriveRefusal()});
    QCOMPARE(fx.sb.boxes[0].buttons, Mb::OKOnly | Mb::Exclamation);
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(LettersFixture::read(master), QByteArray("Head\r\n/~\r\nBody\r\n~/\r\n"));
    if (!target.endsWith("Agenda-1.txt") && !target.endsWith("master-link.txt"))
        QVERIFY(!QFile::exists(target));
    QVERIFY(Docs[w->slot()].Modified);
    QCOMPARE(w->windowTitle(), QStringLiteral("Agenda-1.txt"));
    // Save As to a folder of the user's own writes the letter.
    fx.sb.boxes.clear();
    fx.answerDialogs({fx.user + "/Agenda-1.txt"});
    FileSaveAsProc(w);
    QVERIFY(fx.sb.boxes.isEmpty());
    // (the cut leaves the caret after the body's first character)
    QCOMPARE(LettersFixture::read(fx.user + "/Agenda-1.txt"), QByteArray("Bchanged ody\r\n"));
}

void TestLetterSave::noSourceDrive()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    frmLetters *w = fx.last();
    const auto saved = Paths[1];
    Paths[1].clear();
    TypeInto(w, "text");
    fx.answerDialogs({fx.user + "/Any.txt"});
    FileSaveProc(w);
    Paths[1] = saved;
    QVERIFY(fx.sb.boxes.isEmpty());
    QCOMPARE(LettersFixture::read(fx.user + "/Any.txt"), QByteArray("text"));
}

void TestLetterSave::sameNameRefused()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    LettersFixture::write(fx.user + "/Offer.txt", "first");
    FileOpenProc(fx.user + "/Offer.txt");
    FileNewProc();
    frmLetters *n = fx.last();
    TypeInto(n, "second");
    // Save of a new letter under an open letter's name, in another folder, is refused...
    fx.answerDialogs({fx.user + "/other/Offer.txt"});
    QDir().mkpath(fx.user + "/other");
    FileSaveProc(n);
    QCOMPARE(fx.prompts(), QStringList{"Cannot save a letter with the same name as an already open letter..."});
    QVERIFY(!QFile::exists(fx.user + "/other/Offer.txt"));
    // ...Save As to another folder is allowed...
    fx.sb.boxes.clear();
    fx.answerDialogs({fx.user + "/other/Offer.txt"});
    FileSaveAsProc(n);
    QVERIFY(fx.sb.boxes.isEmpty());
    QCOMPARE(LettersFixture::read(fx.user + "/other/Offer.txt"), QByteArray("second"));
    // ...but never onto the very file another open letter lives in.
    TypeInto(n, "!");
    fx.answerDialogs({fx.user + "/Offer.txt"});
    FileSaveAsProc(n);
    QCOMPARE(fx.prompts(), QStringList{"Cannot save a letter with the same name as an already open letter..."});
    QCOMPARE(LettersFixture::read(fx.user + "/Offer.txt"), QByteArray("first"));
    QVERIFY(Docs[n->slot()].Modified);
}

void TestLetterSave::failedSaveKeepsLetter()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    const QString path = fx.user + "/ro/Keep.txt";
    LettersFixture::write(path, "saved before");
    FileOpenProc(path);
    frmLetters *w = fx.last();
    TypeInto(w, "edit ");
    // A folder that is gone: the save's message, and nothing else changes.
    fx.answerDialogs({fx.user + "/gone/New.txt"});
    FileSaveAsProc(w);
    QCOMPARE(fx.prompts(), QStringList{"Can't save file: " + fx.user + "/gone/New.txt"});
    QCOMPARE(fx.sb.boxes[0].buttons, Mb::OKOnly);
    QCOMPARE(w->windowTitle(), QStringLiteral("Keep.txt"));
    QCOMPARE(Docs[w->slot()].Path, path);
    QVERIFY(Docs[w->slot()].Modified);
    // A container that cannot be created says so.
    fx.sb.boxes.clear();
    fx.answerDialogs({fx.user + "/gone/New.txm"});
    FileSaveAsProc(w);
    QCOMPARE(fx.prompts(), QStringList{"Can't open file: " + fx.user + "/gone/New.txm"});
    QVERIFY(Docs[w->slot()].Modified);
    // A container that was created but could not be written out (here: past the largest file
    // this process may write) is a failed save, not a file that cannot be opened.
    {
        fx.sb.boxes.clear();
        w->TXTextControl1->setSelText(QString(40000, QLatin1Char('x')));
        fx.answerDialogs({fx.user + "/Big.txm"});
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        FileSaveAsProc(w);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(fx.prompts(), QStringList{"Can't save file: " + fx.user + "/Big.txm"});
        QVERIFY(!QFile::exists(fx.user + "/Big.txm"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Keep.txt"));
        QVERIFY(Docs[w->slot()].Modified);
    }
    // A read-only folder: the old file stays byte for byte (root may write anywhere).
    if (geteuid() != 0) {
        QFile::setPermissions(fx.user + "/ro", QFile::ReadOwner | QFile::ExeOwner);
        fx.sb.boxes.clear();
        FileSaveProc(w);
        QFile::setPermissions(fx.user + "/ro", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(fx.prompts(), QStringList{"Can't save file: " + path});
        QCOMPARE(LettersFixture::read(path), QByteArray("saved before"));
        QVERIFY(Docs[w->slot()].Modified);
        // A failed save from the close question keeps the window open.
        fx.sb.answers = {Mb::Yes};
        QFile::setPermissions(fx.user + "/ro", QFile::ReadOwner | QFile::ExeOwner);
        w->close();
        QFile::setPermissions(fx.user + "/ro", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!w->unloaded());
        QCOMPARE(fx.letters().size(), 1);
    }
}

void TestLetterSave::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("dialog"); // "-" no dialog expected, "" cancelled
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("Cancel keeps it open and changed") << int(Mb::Cancel) << "-" << false << QByteArray("old");
    QTest::newRow("No closes without saving") << int(Mb::No) << "-" << true << QByteArray("old");
    QTest::newRow("Yes saves and closes") << int(Mb::Yes) << "-" << true << QByteArray("new old");
}

void TestLetterSave::closeQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(QByteArray, file);
    LettersFixture fx;
    QVERIFY(fx.ok);
    const QString path = fx.user + "/Offer.txt";
    LettersFixture::write(path, "old");
    FileOpenProc(path);
    frmLetters *w = fx.last();
    TypeInto(w, "new ");
    fx.sb.answers = {answer};
    w->mnuFileClose->trigger();
    QCOMPARE(fx.sb.boxes.size(), 1);
    QCOMPARE(fx.sb.boxes[0].prompt, QStringLiteral("The text in [Offer.txt] has changed.\n\rDo you want to save the changes?"));
    QCOMPARE(fx.sb.boxes[0].buttons, Mb::YesNoCancel | Mb::Exclamation);
    QCOMPARE(fx.sb.boxes[0].title, Workspace()->windowTitle());
    QCOMPARE(w->unloaded(), closes);
    QCOMPARE(LettersFixture::read(path), file);
    QCOMPARE(CountOpenDocuments(), closes ? 0 : 1);
    if (!closes)
        QVERIFY(Docs[w->slot()].Modified);

    // An unchanged letter closes without a question; Yes on an untitled letter asks for a
    // name, and Cancel there keeps it open.
    if (!closes) {
        Docs[w->slot()].Modified = false;
        fx.sb.boxes.clear();
        w->close();
        QVERIFY(w->unloaded());
        QVERIFY(fx.sb.boxes.isEmpty());
        FileNewProc();
        frmLetters *u = fx.last();
        TypeInto(u, "draft");
        fx.sb.answers = {Mb::Yes};
        fx.answerDialogs({""});
        u->close();
        QVERIFY(!u->unloaded());
        QCOMPARE(fx.kinds.size(), 1);
        fx.sb.answers = {Mb::Yes};
        fx.answerDialogs({fx.user + "/Draft.txt"});
        u->close();
        QVERIFY(u->unloaded());
        QCOMPARE(LettersFixture::read(fx.user + "/Draft.txt"), QByteArray("draft"));
    }
}

void TestLetterSave::workspaceCloseSavesEachOwnLetter()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    LettersFixture::write(fx.user + "/A.txt", "a");
    LettersFixture::write(fx.user + "/B.txt", "b");
    FileOpenProc(fx.user + "/A.txt");
    FileOpenProc(fx.user + "/B.txt");
    const auto ws = fx.letters();
    TypeInto(ws[0], "first ");
    TypeInto(ws[1], "second ");
    // The second letter is the active one while the first is asked about.
    if (auto *sw = qobject_cast<QMdiSubWindow *>(ws[1]->parentWidget()))
        Workspace()->mdiArea()->setActiveSubWindow(sw);
    fx.sb.answers = {Mb::Yes, Mb::Yes};
    Workspace()->close();
    QStringList asked = fx.prompts();
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked[0].contains("[A.txt]") || asked[1].contains("[A.txt]"));
    QVERIFY(asked[0].contains("[B.txt]") || asked[1].contains("[B.txt]"));
    QCOMPARE(LettersFixture::read(fx.user + "/A.txt"), QByteArray("first a"));
    QCOMPARE(LettersFixture::read(fx.user + "/B.txt"), QByteArray("second b"));
}

QTEST_MAIN(TestLetterSave)
#include "tst_lettersave.moc"
