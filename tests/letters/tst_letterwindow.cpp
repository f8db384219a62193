// Letter windows in the workspace: new letters, change tracking, opening (formats, the master
// cut, refusals and failures), the spell check and the letterhead.

#include "LetterSupport.h"

#include "controls/richtext/Ruler.h"
#include "letters/LetterLogic.h"
#include "workspace/modRecent.h"

#include <QImage>
#include <QMdiSubWindow>
#include <QtTest>

// Runs letter windows in a real workspace, from opening to the last close. A letter lives in a
// numbered slot that ties its window in LetterWindows to its record in Docs, and many checks
// compare the two sides after a command. LettersFixture supplies the folders, the answers to file
// dialogs and message boxes, and a record of what was asked. Answers have to be set before the
// command that needs them, and the global switches a test turns on are turned off again straight
// after use.
class TestLetterWindow : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestMode = false; }
    void newLetter_data();
    void newLetter();
    void editsMarkChanged();
    void openUserLetter();
    void sameNameRefused();
    void masterCutToBody();
    void browserCutsUserLetters();
    void openFailures_data();
    void openFailures();
    void spellCheckCorrects();
    void spellCheckInGerman();
    void letterhead();
    void closingLastLetter();
    void controlErrorsAndTimer();
};

void TestLetterWindow::newLetter_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("units");
    QTest::newRow("German: A4, centimetres") << "de_DE" << 11906 << 16837 << 2;
    QTest::newRow("US: Letter, inches") << "en_US" << 12240 << 15840 << 1;
}

void TestLetterWindow::newLetter()
{
    QFETCH(QString, locale);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, units);
    // Holds the default locale of this moment. The test's locale has to be set before the letter
    // is made, since page size and dialog unit follow from it, and it is put back before the
    // window is checked.
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    QLocale::setDefault(saved);
    frmLetters *w = fx.last();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("frmLetters"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled:1"));
    QCOMPARE(w->slot(), 1);
    // The same number indexes the window list and the document records; slots count from 1.
    QCOMPARE(LetterWindows[1].data(), w);
    QCOMPARE(LetterCount, 1);
    QVERIFY(!Docs[1].Modified);
    QCOMPARE(w->TXTextControl1->PageWidth(), width);
    QCOMPARE(w->TXTextControl1->PageHeight(), height);
    QCOMPARE(DialogUnits, units);
    QCOMPARE(w->TXTextControl1->ViewMode(), 1);
    QCOMPARE(HelpContextId(w), 6);
    // The workspace shows the letter's menus, and the control fills the window under the ruler.
    QCOMPARE(MenuBarCaptions(Workspace()), (QStringList{"&File", "&Masters", "&Edit", "&View", "&Insert", "F&ormat", "&Window", "&Help"}));
    QCOMPARE(w->MasterLettersMenu->actions().size(), 8);
    QCOMPARE(w->TXTextControl1->geometry().top(), w->TXRuler1->height());
    // QRect::bottom() is the last row inside the rectangle, hence the height less one.
    QCOMPARE(w->TXTextControl1->geometry().bottom(), w->height() - 1);
    w->TXRuler1->hide();
    // With the ruler hidden, arranging gives its room to the text control, which then fills the
    // whole height.
    ArrangeLetterWindow(w);
    QCOMPARE(w->TXTextControl1->height(), w->height());
    QVERIFY(Workspace()->TXButtonBar1->isVisible());
    // findChildren() also returns nested widgets, so the parent is compared to keep to the
    // window's direct children. Those need an accessible name for screen readers.
    for (QWidget *c : w->findChildren<QWidget *>())
        if (c->parentWidget() == w)
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
}

void TestLetterWindow::editsMarkChanged()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    FileNewProc();
    const auto ws = fx.letters();
    QCOMPARE(ws.size(), 2);
    TypeInto(ws[0], "Dear Sir");
    QVERIFY(Docs[1].Modified);
    QVERIFY(!Docs[2].Modified);
    // A change while change events are held back, or one that the record skips, marks nothing.
    Docs[1].Modified = false;
    // Holds for all letters until it is reset, unlike SkipNextChange below, which belongs to one
    // record.
    SuppressChange = true;
    TypeInto(ws[0], "!");
    SuppressChange = false;
    QVERIFY(!Docs[1].Modified);
    Docs[1].SkipNextChange = true;
    TypeInto(ws[0], "!");
    QVERIFY(!Docs[1].Modified);
    // The flag is used up by the change it skipped, so the next character marks the letter as
    // changed.
    QVERIFY(!Docs[1].SkipNextChange);
    TypeInto(ws[0], "!");
    QVERIFY(Docs[1].Modified);
}

void TestLetterWindow::openUserLetter()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    const QString txt = fx.user + "/Notes.txt";
    LettersFixture::write(txt, "Line one\r\nLine two\r\n");
    const QString htm = fx.user + "/sub/Page.HTM";
    LettersFixture::write(htm, "<html><body><p><b>Bold</b> text</p></body></html>");
    const QString before = LettersDir;
    const QString cwd = QDir::currentPath();

    // Quotation marks around the path are taken off; the record below holds the bare path.
    FileOpenProc("\"" + txt + "\"");
    frmLetters *a = fx.last();
    QVERIFY(a);
    QCOMPARE(a->windowTitle(), QStringLiteral("Notes.txt"));
    QCOMPARE(Docs[a->slot()].Path, txt);
    QCOMPARE(Docs[a->slot()].FileName, QStringLiteral("Notes.txt"));
    QVERIFY(!Docs[a->slot()].Modified);
    // Line ends of the file, CR and LF, come out of the control as a single LF.
    QCOMPARE(a->TXTextControl1->Text(), QStringLiteral("Line one\nLine two\n"));
    QCOMPARE(a->TXTextControl1->ViewMode(), 1);
    QCOMPARE(ReadRecentEntries().value(0).path, txt);
    // Compared in canonical form, because the temporary folder may itself be reached through a
    // link.
    QCOMPARE(LettersDir, QDir(fx.user).canonicalPath());
    // Opening moves the letters folder but not the working directory of the process.
    QCOMPARE(QDir::currentPath(), cwd);
    QVERIFY(before != LettersDir);

    // Through the Open dialog, which starts in the letters folder.
    fx.answerDialogs({htm});
    // An empty name brings up the Open dialog, which takes the answer set just before.
    FileOpenProc(QString());
    frmLetters *b = fx.last();
    QVERIFY(b != a);
    // The fixture records a proposal as folder and name with a bar between them; the part before
    // the bar is the folder.
    QCOMPARE(fx.proposed.value(0).section('|', 0, 0), QDir(fx.user).canonicalPath());
    QCOMPARE(b->windowTitle(), QStringLiteral("Page.HTM"));
    QCOMPARE(b->TXTextControl1->Text(), QStringLiteral("Bold text"));
    QCOMPARE(LettersDir, QDir(fx.user + "/sub").canonicalPath());
    QCOMPARE(CountOpenDocuments(), 2);
    QVERIFY(fx.sb.boxes.isEmpty());

    // A cancelled dialog opens nothing and leaves the folder.
    fx.answerDialogs({""});
    FileOpenProc(QString());
    QCOMPARE(fx.letters().size(), 2);
    QCOMPARE(QDir::currentPath(), cwd);
}

void TestLetterWindow::sameNameRefused()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    LettersFixture::write(fx.user + "/a/Offer.txt", "one");
    LettersFixture::write(fx.user + "/b/Offer.txt", "two");
    LettersFixture::write(fx.user + "/b/offer.txt", "three");
    FileOpenProc(fx.user + "/a/Offer.txt");
    const int beeps = BeepCount();
    // The folder plays no part in the comparison: another file of the same name is refused, with
    // one beep and one message.
    FileOpenProc(fx.user + "/b/Offer.txt");
    QCOMPARE(fx.letters().size(), 1);
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(fx.prompts(), QStringList{"Cannot open a letter with the same name as an already open letter..."});
    QCOMPARE(fx.sb.boxes[0].buttons, Mb::OKOnly | Mb::Exclamation);
    QCOMPARE(CountOpenDocuments(), 1);
    // Names are compared with regard to case, so offer.txt opens beside Offer.txt. The test needs
    // a file system that keeps the two files apart.
    FileOpenProc(fx.user + "/b/offer.txt");
    QCOMPARE(fx.letters().size(), 2);
}

void TestLetterWindow::masterCutToBody()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    const QString master = fx.disc + "/Masters/Letters/Management/Meetings/Agenda-1.htm";
    LettersFixture::write(master, "<html><body><p>Master title</p><p>/~</p><p><b>Dear</b> colleague,</p>"
                                  "<p>the meeting is on Monday.</p><p>~/</p><p>Notes for the user</p></body></html>");
    const QString before = LettersDir;
    FileOpenProc(master);
    frmLetters *w = fx.last();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Agenda-1.htm"));
    // What stands between the /~ and ~/ paragraphs stays, and the markers go together with the
    // text outside them.
    QCOMPARE(w->TXTextControl1->Text(), QStringLiteral("Dear colleague,\nthe meeting is on Monday.\n"));
    QTextCursor c(w->TXTextControl1->document());
    c.setPosition(2);
    // A cursor reports the format of the character before it, here the "e" of "Dear", which shows
    // that the cut keeps the formatting.
    QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
    QVERIFY(!Docs[w->slot()].Modified);
    QCOMPARE(w->TXTextControl1->SelStart(), 1);
    // A master on the source drive leaves the letters folder alone.
    QCOMPARE(LettersDir, before);
    // A master without markers stays whole.
    const QString plain = fx.disc + "/Masters/Letters/Management/Meetings/Plain-2.txt";
    // Both markers occur, but the closing one comes first and neither has a line of its own, so
    // nothing is cut.
    LettersFixture::write(plain, "No ~/ markers /~ here");
    FileOpenProc(plain);
    QCOMPARE(fx.last()->TXTextControl1->Text(), QStringLiteral("No ~/ markers /~ here"));
}

void TestLetterWindow::browserCutsUserLetters()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    LettersFixture::write(fx.user + "/Mine.txt", "Head\r\n/~\r\nBody\r\n~/\r\n");
    LettersFixture::write(fx.user + "/Other.txt", "Head\r\n/~\r\nBody\r\n~/\r\n");
    // While this is set, letters outside the source drive are cut as well. The second file has the
    // same text and stays whole once the flag is off.
    MastersBrowserOpen = true;
    FileOpenProc(fx.user + "/Mine.txt");
    MastersBrowserOpen = false;
    QCOMPARE(fx.last()->TXTextControl1->Text(), QStringLiteral("Body\n"));
    // A second file is needed because the first letter is still open, and opening its name again
    // would be refused.
    FileOpenProc(fx.user + "/Other.txt");
    QCOMPARE(fx.last()->TXTextControl1->Text(), QStringLiteral("Head\n/~\nBody\n~/\n"));
}

void TestLetterWindow::openFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("beeps");
    QByteArray v21(4, 0);
    v21[0] = 21;
    // The first byte holds the version. Version 23 with 29 bytes is still refused as a wrong type,
    // while the 40 bytes of the next array get past that check.
    QByteArray v23short(29, 0);
    v23short[0] = 23;
    QByteArray v23bad(40, 0);
    v23bad[0] = 23;
    // Replaces ten bytes from offset 30 with ten others, so the size stays 40 and it is the body
    // that fails to load.
    v23bad.replace(30, 10, "not rtf at");
    QTest::newRow("missing container") << "gone.txm" << QByteArray() << "Can't open file: " << false;
    QTest::newRow("container in a missing folder") << "nofolder/gone.txm" << QByteArray() << "Can't open file: " << false;
    QTest::newRow("container version 21") << "v21.TXM" << v21 << "Wrong file type: " << false;
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    QTest::newRow("container of 3 bytes") << "tiny.txm" << QByteArray("\x17\0\0", 3) << "Wrong file type: " << false;
    QTest::newRow("version 23 cut short") << "short.txm" << v23short << "Wrong file type: " << false;
    QTest::newRow("container body not ours") << "body.txm" << v23bad << "Can't load file: " << false;
    QTest::newRow("missing letter") << "gone.txt" << QByteArray() << "Can't open file: " << true;
}

void TestLetterWindow::openFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(bool, beeps);
    LettersFixture fx;
    QVERIFY(fx.ok);
    const QString path = fx.user + "/" + name;
    // Rows without bytes leave the file out, which makes them the cases of a missing file.
    if (!bytes.isEmpty())
        LettersFixture::write(path, bytes);
    const int beepsBefore = BeepCount();
    FileOpenProc(path);
    // The failed open has to leave no trace in any of three places: the window list, the document
    // records and the letter count.
    QCOMPARE(fx.letters().size(), 0);
    QCOMPARE(CountOpenDocuments(), 0);
    QCOMPARE(LetterCount, 0);
    QCOMPARE(fx.sb.boxes.size(), 1);
    QVERIFY2(fx.sb.boxes[0].prompt.startsWith(message + path), qPrintable(fx.sb.boxes[0].prompt));
    QCOMPARE(fx.sb.boxes[0].buttons, Mb::OKOnly);
    QCOMPARE(BeepCount() > beepsBefore, beeps);
    QVERIFY(!QFile::exists(path) || !bytes.isEmpty()); // an open creates nothing
    // The program goes on: the next letter opens in the free slot.
    FileNewProc();
    // Slot 1 shows that the failed open gave its slot back.
    QCOMPARE(fx.last()->slot(), 1);
}

void TestLetterWindow::spellCheckCorrects()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    FileNewProc();
    const auto ws = fx.letters();
    frmLetters *w = ws[0];
    TypeInto(w, "Teh quikc fox");
    TypeInto(ws[1], "other");
    QStringList offered;
    // Stands in for the spelling dialog: it is called for each doubtful word and its return value
    // is taken as the user's choice. It captures local variables by reference, so it must not be
    // called after the test has returned.
    SetSpellPromptForTesting([&](const spell::PromptInfo &info) {
        offered << info.word.word + ":" + info.suggestions.mid(0, 3).join(',');
        const QString want = info.word.word == "Teh" ? "The" : "quick";
        // If the wanted word is not among the suggestions, an empty replacement is returned and
        // the text comparison below fails.
        return spell::Decision{spell::Decision::Change, info.suggestions.contains(want) ? want : QString()};
    });
    LtrSpellCheck(w);
    QCOMPARE(w->TXTextControl1->Text(), QStringLiteral("The quick fox"));
    QCOMPARE(offered.size(), 2);
    QVERIFY(offered[0].startsWith("Teh:") && offered[1].startsWith("quikc:"));
    QCOMPARE(fx.prompts(), QStringList{"The spelling check is complete."});
    QVERIFY(w->UndoBlocked);
    QVERIFY(!w->SpellCorrecting);
    QVERIFY(!ws[1]->UndoBlocked);            // the other letter keeps its Undo
    // Neither call may change the text, since undo is blocked once corrections have been made.
    LtrUndo(w);
    LtrRedo(w);
    QCOMPARE(w->TXTextControl1->Text(), QStringLiteral("The quick fox"));
    // The control's own undo and redo keys do nothing either.
    w->TXTextControl1->setFocus();
    QTest::keyClick(w->TXTextControl1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->TXTextControl1->Text(), QStringLiteral("The quick fox"));
    QTest::keyClick(w->TXTextControl1, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(w->TXTextControl1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->TXTextControl1->Text(), QStringLiteral("The quick fox"));
    QVERIFY(w->UndoBlocked);
    LtrUndo(ws[1]);
    // The other letter still takes its typing back, so the block belongs to one window and not to
    // the program.
    QVERIFY(ws[1]->TXTextControl1->Text() != QStringLiteral("other"));
    // The next ordinary edit lifts the block.
    TypeInto(w, "!");
    QVERIFY(!w->UndoBlocked);
    LtrUndo(w);
    // Undo takes back the "!" alone and stops there; the corrections made before it stay in the
    // text.
    QCOMPARE(w->TXTextControl1->Text(), QStringLiteral("The quick fox"));

    // Corrections that change lengths land on their words (a longer one, then a shorter one).
    FileNewProc();
    frmLetters *v = fx.last();
    TypeInto(v, "I recieve teh mail and teh parcel");
    SetSpellPromptForTesting([&](const spell::PromptInfo &info) {
        // "recieve" grows by 3 characters and "teh" shrinks by 2. The first "teh" therefore moves
        // from offset 10 to 13 and the second from 23 to 24, and a correction placed at the old
        // offset would hit the wrong characters.
        return spell::Decision{spell::Decision::Change, info.word.word == "recieve" ? "do receive" : "a"};
    });
    LtrSpellCheck(v);
    QCOMPARE(v->TXTextControl1->Text(), QStringLiteral("I do receive a mail and a parcel"));
    // An empty letter is not checked.
    FileNewProc();
    fx.sb.boxes.clear();
    LtrSpellCheck(fx.last());
    // Not even the message that the check is complete appears.
    QVERIFY(fx.sb.boxes.isEmpty());
}

void TestLetterWindow::spellCheckInGerman()
{
    const QLocale saved;
    QLocale::setDefault(QLocale("de_DE"));
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    // The default is put back before the check runs, so the German dictionary comes from the
    // locale the letter was made under.
    QLocale::setDefault(saved);
    frmLetters *w = fx.last();
    w->TXTextControl1->setSelText(QString::fromUtf8("Die Größe der Strase"));
    QStringList asked;
    SetSpellPromptForTesting([&](const spell::PromptInfo &info) {
        asked << info.word.word;
        return spell::Decision{spell::Decision::Change, info.suggestions.contains(QString::fromUtf8("Straße")) ? QString::fromUtf8("Straße") : QString()};
    });
    LtrSpellCheck(w);
    QCOMPARE(w->speller->language(), QStringLiteral("de_DE"));
    // One question in all: "Größe" passes as a whole word, so umlauts and the sharp s do not split
    // words.
    QCOMPARE(asked, QStringList{"Strase"});
    QCOMPARE(w->TXTextControl1->Text(), QString::fromUtf8("Die Größe der Straße"));
}

void TestLetterWindow::letterhead()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    CompanyLines[1] = {"Acme Widgets", "Arial", 20, true, false, false, false, 255};
    CompanyLines[2] = {"1 Main Street", "Times New Roman", 11, false, true, false, false, 0};
    CompanyLines[3] = {"Springfield", "Times New Roman", 11, false, false, false, false, 0};
    CompanyLines[4] = {"(555) 555-0100", "Times New Roman", 11, false, false, false, false, 0};
    QImage logo(96, 48, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    QVERIFY(logo.save(AppFolder + "/QUORIX.bmp", "BMP"));
    FileNewProc();
    frmLetters *w = fx.last();
    richtext::TextControl *tx = w->TXTextControl1;
    TypeInto(w, "Dear Sir,");
    tx->setPageMarginL(1440);
    tx->setPageMarginT(1440);
    // Typing and setting margins may have marked the letter, so the flag is cleared to show that
    // the letterhead itself marks it.
    Docs[1].Modified = false;

    UseLogo = true;
    w->mnuInsert_StandardHeader->trigger();
    UseLogo = false;
    QVERIFY(Docs[1].Modified);
    const QStringList lines = tx->Text().split('\n');
    // The letterhead puts nine lines above the one already there, so "Dear Sir," ends up at index
    // 9.
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines[0], QStringLiteral("Acme Widgets"));
    QCOMPARE(lines[9], QStringLiteral("Dear Sir,"));
    tx->setSelStart(1);
    // Selects three characters inside the first line, so the font values read next are those of
    // the company name.
    tx->setSelLength(3);
    QCOMPARE(tx->FontName(), QStringLiteral("Arial"));
    QVERIFY(tx->FontBold());
    QCOMPARE(tx->ForeColor(), 255);
    QCOMPARE(tx->fixedObjects().size(), 1);
    // A reference into the control's list, so it is read here, before the second letterhead is
    // inserted.
    const letter::FixedObject &p = tx->fixedObjects()[0];
    QCOMPARE(p.page, 1);
    QCOMPARE(p.x, 1440);
    // The logo stands at the left margin, 1440, and 600 twips below the top margin: 1440 + 600 =
    // 2040.
    QCOMPARE(p.y, 2040);
    QVERIFY(tx->isVisible());

    // A missing logo: a message, and the letterhead text goes in all the same.
    QFile::remove(AppFolder + "/QUORIX.bmp");
    fx.sb.boxes.clear();
    UseLogo = true;
    w->mnuInsert_StandardHeader->trigger();
    UseLogo = false;
    QCOMPARE(fx.sb.boxes.size(), 1);
    QVERIFY(fx.sb.boxes[0].prompt.contains("QUORIX.bmp"));
    // Nine more lines on top of the ten. The count of fixed objects stays at 1, since no second
    // logo was placed.
    QCOMPARE(tx->Text().split('\n').size(), 19);
    QCOMPARE(tx->fixedObjects().size(), 1);
}

void TestLetterWindow::closingLastLetter()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    FileNewProc();
    QCOMPARE(LetterCount, 2);
    fx.letters()[0]->close();
    QCOMPARE(LetterCount, 1);
    // Closing frees the slot while the other letter keeps its own; the button bar stays until the
    // last letter is gone.
    QVERIFY(Docs[1].Free);
    QVERIFY(Workspace()->TXButtonBar1->isVisible());
    fx.last()->close();
    QCOMPARE(LetterCount, 0);
    QVERIFY(!Workspace()->TXButtonBar1->isVisible());
    QCOMPARE(CountOpenDocuments(), 0);
    QVERIFY(fx.sb.boxes.isEmpty());
    // New takes the lowest free slot again.
    FileNewProc();
    QCOMPARE(fx.last()->windowTitle(), QStringLiteral("Untitled:1"));
    // The frame's close box asks about a changed letter too; Cancel keeps frame and letter.
    frmLetters *w = fx.last();
    TypeInto(w, "x");
    // The window sits inside an MDI frame, and closing that frame has to lead to the same question
    // as closing the letter.
    auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(frame);
    fx.sb.answers = {Mb::Cancel};
    frame->close();
    QCOMPARE(fx.sb.boxes.size(), 1);
    QVERIFY(!w->unloaded());
    QVERIFY(frame->isVisible());
    fx.sb.answers = {Mb::No};
    // "No" closes without saving, so the slot is free again although the letter was changed.
    frame->close();
    QVERIFY(w->unloaded());
    QCOMPARE(CountOpenDocuments(), 0);
}

void TestLetterWindow::controlErrorsAndTimer()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    FileNewProc();
    frmLetters *w = fx.last();
    // The control's own errors: one box with its description, no icon, and the flag set.
    TextControlError = false;
    const int beeps = BeepCount();
    // The picture does not exist, so the call returns false and the error is reported once, by the
    // control's error handling.
    QVERIFY(!w->TXTextControl1->ObjectInsertFixed(0, fx.user + "/none.bmp", 0, 0));
    QCOMPARE(fx.sb.boxes.size(), 1);
    QCOMPARE(fx.sb.boxes[0].buttons, Mb::OKOnly);
    QCOMPARE(fx.sb.boxes[0].title, AppTitle());
    QCOMPARE(BeepCount(), beeps + 1);
    // The flag stays set after the box; the test clears it itself before going on.
    QVERIFY(TextControlError);
    TextControlError = false;
    // The timer carries the active letter's view mode to the next letter.
    w->TXTextControl1->setViewMode(0);
    // The tick is called directly, so the test need not wait for the timer.
    LtrTimerTick(w);
    QCOMPARE(NewLetterViewMode, 0);
    FileNewProc();
    QCOMPARE(fx.last()->TXTextControl1->ViewMode(), 0);
    // ...while an opened letter is always shown in page view.
    LettersFixture::write(fx.user + "/a.txt", "a");
    FileOpenProc(fx.user + "/a.txt");
    // View mode 0 is still stored for new letters at this point, and opening a file does not
    // follow it.
    QCOMPARE(fx.last()->TXTextControl1->ViewMode(), 1);
}

QTEST_MAIN(TestLetterWindow)
#include "tst_letterwindow.moc"
