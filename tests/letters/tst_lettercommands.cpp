// The letter window's menu commands and control reactions: captions and shortcuts, the menus'
// opening refresh, the bar toggles, zoom (menu, right button, toolbar box), the Insert key,
// colours, Insert Text and Insert Image, Undo with a blocked letter, tiling, the letters
// toolbar's buttons, and what the status bar tells a screen reader.

#include "LetterSupport.h"

#include "controls/picbutton/PictureButton.h"
#include "controls/richtext/Ruler.h"
#include "letters/modTX.h"
#include "workspace/LettersToolbar.h"
#include "workspace/Tiling.h"

#include "platform/Twips.h"

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QBuffer>
#include <QClipboard>
#include <QTextBlock>
#include <QColorDialog>
#include <QTimer>
#include <QComboBox>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QtTest>

namespace {

// Answers the common dialog: file dialogs with `file` ("" = Cancel), the colour dialog with
// `color` (-2 = Cancel). Records the colour the dialog started on.
struct DialogAnswers {
    // Set this and `color` at any time before the command runs, since the hook reads them when a
    // dialog opens, not when the object is built.
    QString file;
    int color = -2;
    int startColor = -99;
    // Counts cancelled dialogs too, so a test can tell "opened and cancelled" from "never opened".
    int shown = 0;
    // The hook captures `this`, so the object has to stay where it was built and outlive any
    // dialog the test opens. A dialog that is not the colour one is answered as a file dialog.
    DialogAnswers()
    {
        CommonDialog::SetHook([this](CommonDialog &d, CommonDialog::Kind k) {
            ++shown;
            if (k == CommonDialog::Kind::Color) {
                // Must be read before the answer is written, because the start colour and the
                // chosen one share the same field.
                startColor = d.Color;
                if (color == -2)
                    return false;
                d.Color = color;
                return true;
            }
            if (file.isEmpty())
                return false;
            d.FileName = file;
            return true;
        });
    }
    // Takes the hook away again. Left in place, it would point to a dead object when the next test
    // opens a dialog.
    ~DialogAnswers() { CommonDialog::SetHook({}); }
};

// Makes a letter by the File > New routine and takes the fixture's last letter as the new one,
// which may be null. When text is given, the Modified mark is cleared afterwards, so a mark found
// later comes from the command under test and not from this setup.
frmLetters *newLetter(LettersFixture &fx, const QString &text = {})
{
    FileNewProc();
    frmLetters *w = fx.last();
    if (w && !text.isEmpty()) {
        w->TXTextControl1->setText(text);
        if (DocInfo *d = w->record())
            d->Modified = false;
    }
    return w;
}

// Runs what is connected to the menu's opening signal without popping the menu up, so the refresh
// can be tested with no popup on the screen to close again.
void openMenu(QMenu *m)
{
    emit m->aboutToShow();
}

// Writes a blue picture of 40 x 30 pixels and returns its path. The format is named outright, so
// the file is a PNG whatever extension the name has.
QString writePng(const QString &dir, const QString &name)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString path = dir + QLatin1Char('/') + name;
    img.save(path, "PNG");
    return path;
}

} // namespace

// Qt Test runs these slots in the order of declaration and takes a slot named x_data as the table
// of rows for x. Tests that need a letter build their own LettersFixture and stop at once if it is
// not ok, so no letter is handed from one test to the next.
class TestLetterCommands : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function, and before each row of a test with data.
    void init() { TestMode = false; }
    void captionsAndShortcuts();
    void menuStatesAfterOpening();
    void viewRefreshAndToggles();
    void zoomByMenuAndRightButton();
    void insertKey();
    void editCommandsTakeTheirLetter();
    void undoBlockedPerLetter();
    void colors_data();
    void colors();
    void colorDialogHasItsOwnTitle();
    void insertText_data();
    void insertText();
    void insertTextFailure();
    void insertedPicturesKeepTheirOwn();
    void insertImageFixedWhileScrolled();
    void insertImageAtCaretAndFailures();
    void dialogFilterFromQt();
    void tileGeometry_data();
    void tileGeometry();
    void iconPositions();
    void arrangeOnTheWorkspace();
    void toolbarButtons();
    void pictureButtonHitRule();
    void zoomBoxActsOnlyOnActivated();
    void screenReaderHearsTheStatus();
};

void TestLetterCommands::captionsAndShortcuts()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx);
    QVERIFY(w);
    // An item with {} as its key is compared with an empty sequence, so the table also proves that
    // those commands have no shortcut on the action.
    struct Item {
        QAction *a;
        const char *caption;
        QKeySequence key;
    };
    const Item items[] = {
        {w->mnuFile_New, "&New", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {w->mnuFile_Open, "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {w->mnuFileSave, "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {w->mnuFile_SaveAs, "Sa&ve As...", {}},
        {w->mnuFile_Print, "&Print...", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {w->mnuFile_PrintPreview, "P&rint Preview...", {}},
        {w->mnuFile_Exit, "Main Menu", {}},
        {w->mnuUndo, "&Undo", {}},
        {w->mnuRedo, "&Redo", {}},
        {w->mnuEdit_Cut, "Cu&t", {}},
        {w->mnuEdit_Copy, "&Copy", {}},
        {w->mnuEdit_Paste, "&Paste", {}},
        {w->mnuEdit_Delete, "&Delete", {}},
        {w->mnuEdit_Search, "&Search...", {}},
        {w->mnuEdit_Replace, "&Replace...", {}},
        {w->mnuEdit_SelectAll, "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {w->mnuView_Toolbar, "&Tool Bar", {}},
        {w->mnuView_ParagraphBar, "&Paragraph Bar", {}},
        {w->mnuView_Ruler, "&Ruler", {}},
        {w->mnuView_StatusBar, "&Status Bar", {}},
        {w->mnuView_Normal, "&Normal View", {}},
        {w->mnuView_Page, "&Page View", {}},
        {w->mnuView_ControlChars, "&Control Characters", {}},
        {w->mnuView_TableGridLines, "&Table Grid Lines", {}},
        {w->mnuView_ZoomItem[1], "&30%", {}},
        {w->mnuView_ZoomItem[2], "&50%", {}},
        {w->mnuView_ZoomItem[3], "&75%", {}},
        {w->mnuView_ZoomItem[4], "&100%", {}},
        {w->mnuView_ZoomItem[5], "&200%", {}},
        {w->mnuInsert_Text, "&Text...", {}},
        {w->mnuInsert_ImageAtCaretPosition, "&At caret position...", {}},
        {w->mnuInsert_ImageAsFixedObject, "As &fixed object...", {}},
        {w->mnuInsert_Table, "T&able...", {}},
        {w->mnuFormat_Character, "&Character...", {}},
        {w->mnuFormat_TColor, "&Text Color...", {}},
        {w->mnuFormat_BColor, "&Background Color...", {}},
        {w->mnuFormat_Paragraph, "&Paragraph...", {}},
        {w->mnuFormat_Frames, "&Paragraph Frames...", {}},
        {w->mnuFormat_Table, "&Table...", {}},
        {w->mnuFormat_Image, "&Image...", {}},
        {w->mnuFormat_Document, "&Document...", {}},
    };
    // QCOMPARE leaves the test function at the first mismatch, so only the first wrong caption or
    // key is reported.
    for (const Item &i : items) {
        QCOMPARE(i.a->text(), QString::fromLatin1(i.caption));
        QCOMPARE(i.a->shortcut(), i.key);
    }
    // The window list is read only after an opening, here and again below, where a second letter
    // and its new title have to turn up in it.
    openMenu(w->mnuWindow);
    QStringList window;
    for (QAction *a : w->mnuWindow->actions())
        window << a->text();
    // Only the first four entries and the last are pinned down. Anything between them, such as a
    // separator, is left open.
    QCOMPARE(window.mid(0, 4), (QStringList{"&Cascade", "Tile &Horizontal", "Tile &Vertical", "&Arrange Icons"}));
    QCOMPARE(window.last(), QStringLiteral("&1 Untitled:1"));
    // A letter's name is listed as it stands: its "&" is no access key.
    frmLetters *named = newLetter(fx);
    // The number in front supplies the access key. Qt reads a single "&" in a menu text as the
    // access key mark, so the title's own one has to be doubled: "Smith & Sons.rtf" as second
    // letter becomes "&2 Smith && Sons.rtf".
    named->setWindowTitle(QStringLiteral("Smith & Sons.rtf"));
    openMenu(w->mnuWindow);
    QCOMPARE(w->mnuWindow->actions().last()->text(), QStringLiteral("&2 Smith && Sons.rtf"));
    named->close();
    // Created with the four bars and 100% checked.
    for (QAction *a : {w->mnuView_Toolbar, w->mnuView_ParagraphBar, w->mnuView_Ruler, w->mnuView_StatusBar})
        QVERIFY(a->isChecked());
    // The zoom items count from 1, and number 4 is the 100% entry.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(w->mnuView_ZoomItem[i]->isChecked(), i == 4);
}

void TestLetterCommands::menuStatesAfterOpening()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "one two");
    richtext::TextControl *tx = w->TXTextControl1;
    // Format > Image needs a selected picture; the other commands are there.
    openMenu(w->mnuInsert);
    openMenu(w->mnuFormat);
    QVERIFY(!w->mnuFormat_Image->isEnabled());
    for (QAction *a : {w->mnuInsert_Text, w->mnuInsert_ImageAtCaretPosition, w->mnuInsert_ImageAsFixedObject,
                       w->mnuFormat_TColor, w->mnuFormat_BColor, w->mnuView_Toolbar, w->mnuView_ParagraphBar,
                       w->mnuView_StatusBar, w->mnuFile_Print, w->mnuFile_PrintPreview, w->mnuInsert_Table,
                       w->mnuFormat_Frames, w->mnuFormat_Document})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    // Format > Table only inside a table.
    QVERIFY(!w->mnuFormat_Table->isEnabled());
    // The caret goes behind "one two", so the table comes after the text and position 0 stays
    // outside it for the later checks.
    tx->setSelStart(tx->TextLength());
    QVERIFY(tx->TableInsert(2, 2));
    // Two positions before the end is inside the table just inserted. The next check confirms it,
    // as the control refuses a table within a table.
    tx->setSelStart(tx->TextLength() - 2);
    QVERIFY(!tx->TableCanInsert());
    openMenu(w->mnuFormat);
    QVERIFY(w->mnuFormat_Table->isEnabled());
    // Insert > Table and Format > Image follow the control at each opening.
    openMenu(w->mnuInsert);
    // The caret is still in the table here. Moving it to 0 does not by itself refresh the action,
    // which is why both menus are opened again before the next checks.
    QVERIFY(!w->mnuInsert_Table->isEnabled());
    tx->setSelStart(0);
    openMenu(w->mnuInsert);
    openMenu(w->mnuFormat);
    QVERIFY(w->mnuInsert_Table->isEnabled());
    QVERIFY(!w->mnuFormat_Image->isEnabled());
    const QString png = writePng(fx.user, "pic.png");
    // The picture goes in at position 0 and takes up one character, so selecting one character
    // from 0 selects exactly the picture.
    QVERIFY(tx->ObjectInsertAsChar(0, png, 0));
    tx->setSelStart(0);
    tx->setSelLength(1);
    openMenu(w->mnuFormat);
    QVERIFY(w->mnuFormat_Image->isEnabled());
}

// Checks two kinds of state: the bars that belong to the workspace, whose marks are brought up to
// date when a menu opens, and the ruler, which belongs to the letter and keeps the mark its own
// command gave it.
void TestLetterCommands::viewRefreshAndToggles()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *a = newLetter(fx, "a");
    frmLetters *b = newLetter(fx, "b");
    frmMDI *ws = Workspace();
    // The workspace's bars are shared: hidden through one letter, the other's menu shows it.
    a->mnuView_StatusBar->trigger();
    // isHidden() is asked and not isVisible(), because it tells whether the bar itself was hidden
    // and does not depend on whether its parent window is on the screen.
    QVERIFY(ws->TXStatusBar1->isHidden());
    QVERIFY(!a->mnuView_StatusBar->isChecked());
    // The other letter's mark is out of date until its View menu opens. Triggering it in this
    // state would start from a wrong mark, so the opening refresh has to come first.
    QVERIFY(b->mnuView_StatusBar->isChecked());
    openMenu(b->mnuView);
    QVERIFY(!b->mnuView_StatusBar->isChecked());
    // Opening the menu again (its setChecked) runs no command.
    openMenu(b->mnuView);
    QVERIFY(ws->TXStatusBar1->isHidden());
    b->mnuView_StatusBar->trigger();
    QVERIFY(!ws->TXStatusBar1->isHidden());
    QVERIFY(b->mnuView_StatusBar->isChecked());

    a->mnuView_Toolbar->trigger();
    QVERIFY(ws->picToolbar->isHidden());
    a->mnuView_Toolbar->trigger();
    QVERIFY(!ws->picToolbar->isHidden());

    // The paragraph bar also has a global flag beside its visibility. The two are checked
    // together, because the flag has to carry the choice over to letters opened later.
    QVERIFY(ParagraphBarOn);
    b->mnuView_ParagraphBar->trigger();
    QVERIFY(ws->TXButtonBar1->isHidden());
    QVERIFY(!ParagraphBarOn);
    // A new letter keeps the paragraph bar off.
    newLetter(fx);
    QVERIFY(ws->TXButtonBar1->isHidden());
    // The bar was switched off through the other letter, so this menu needs its opening refresh
    // before the trigger can switch the bar on.
    openMenu(a->mnuView);
    QVERIFY(!a->mnuView_ParagraphBar->isChecked());
    a->mnuView_ParagraphBar->trigger();
    QVERIFY(ParagraphBarOn);
    QVERIFY(!ws->TXButtonBar1->isHidden());

    // The ruler is the window's own and redoes its layout; the menu's opening leaves its mark.
    a->mnuView_Ruler->trigger();
    QVERIFY(a->TXRuler1->isHidden());
    // With the ruler gone the text control moves up to the top edge, which shows that the layout
    // was redone and no empty strip was left.
    QCOMPARE(a->TXTextControl1->geometry().top(), 0);
    QVERIFY(!b->TXRuler1->isHidden());
    // Shown directly, past the command, so that the bar and the mark disagree. The opening must
    // not reconcile them, unlike the marks of the shared bars.
    a->TXRuler1->show();
    openMenu(a->mnuView);
    QVERIFY(!a->mnuView_Ruler->isChecked());

    // Control characters and grid lines invert; Normal/Page and the zoom step are marked.
    richtext::TextControl *tx = a->TXTextControl1;
    // The grid's starting state is read and not assumed, so the check below holds whichever way it
    // begins.
    const bool grid = tx->TableGridLines();
    a->mnuView_ControlChars->trigger();
    a->mnuView_TableGridLines->trigger();
    QVERIFY(tx->ControlChars());
    QCOMPARE(tx->TableGridLines(), !grid);
    // View mode and zoom are set on the control itself, so the marks checked next can only come
    // from the menu's opening.
    tx->setViewMode(0);
    tx->setZoomFactor(75);
    openMenu(a->mnuView);
    QVERIFY(a->mnuView_ControlChars->isChecked());
    QVERIFY(a->mnuView_Normal->isChecked() && !a->mnuView_Page->isChecked());
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(a->mnuView_ZoomItem[i]->isChecked(), i == 3);
    // 120 is none of the five steps 30, 50, 75, 100 and 200, so no item may stay marked. A refresh
    // that only set marks and never cleared them would leave 75% checked.
    tx->setZoomFactor(120);
    openMenu(a->mnuView);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(!a->mnuView_ZoomItem[i]->isChecked());
    // No menu is opened between these triggers and their checks: the two commands have to move the
    // mark themselves.
    a->mnuView_Page->trigger();
    QCOMPARE(tx->ViewMode(), 1);
    QVERIFY(!a->mnuView_Normal->isChecked() && a->mnuView_Page->isChecked());
    a->mnuView_Normal->trigger();
    QCOMPARE(tx->ViewMode(), 0);
    QVERIFY(a->mnuView_Normal->isChecked() && !a->mnuView_Page->isChecked());
}

// Zooms by the menu items first, then by mouse clicks in the text, and reads the result from the
// control each time.
void TestLetterCommands::zoomByMenuAndRightButton()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "zoom");
    richtext::TextControl *tx = w->TXTextControl1;
    // A click on the checked item keeps it checked, and only it.
    w->mnuView_ZoomItem[4]->trigger();
    QCOMPARE(tx->ZoomFactor(), 100);
    // A checkable action that is in no exclusive group flips its mark when triggered, so a click
    // on the current zoom could leave all five items unmarked.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(w->mnuView_ZoomItem[i]->isChecked(), i == 4);
    w->mnuView_ZoomItem[5]->trigger();
    QCOMPARE(tx->ZoomFactor(), 200);
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(w->mnuView_ZoomItem[i]->isChecked(), i == 5);

    // The right button: 100 gives 50, any other zoom 100; no context menu comes up.
    const struct {
        int from, to;
    } cases[] = {{100, 50}, {50, 100}, {30, 100}, {75, 100}, {200, 100}, {137, 100}};
    // Each case sets its own starting zoom, so none depends on the one before. 100 and 50 swap
    // with each other, while 30, 75, 200 and the odd 137 all go to 100.
    for (const auto &c : cases) {
        tx->setZoomFactor(c.from);
        // The click is sent to the viewport, because a scroll area gets its mouse events through
        // that child and not on its own frame.
        QTest::mouseClick(tx->viewport(), Qt::RightButton, {}, QPoint(20, 20));
        QCOMPARE(tx->ZoomFactor(), c.to);
    }
    QVERIFY(!QApplication::activePopupWidget());
    // The left button leaves the zoom alone.
    QTest::mouseClick(tx->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    // The last case left the zoom at 100. Had the left button acted like the right one, this would
    // now read 50.
    QCOMPARE(tx->ZoomFactor(), 100);
}

void TestLetterCommands::insertKey()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "abc");
    richtext::TextControl *tx = w->TXTextControl1;
    richtext::StatusBar *status = Workspace()->TXStatusBar1;
    tx->setFocus();
    // The caret has to stand before "a", so that the key typed in overwrite mode has a character
    // to replace.
    tx->setSelStart(0);
    QVERIFY(tx->InsertionMode());
    QTest::keyClick(tx, Qt::Key_Insert);
    QVERIFY(!tx->InsertionMode());
    // Read with no timer tick or refresh call in between, so the key press itself has to bring the
    // status bar up to date.
    QCOMPARE(status->texts().at(3), QStringLiteral("OVR"));
    // In overwrite mode X takes the place of "a", giving "Xbc" and not "Xabc". The caret is then
    // behind the X, where the next insertions land.
    QTest::keyClicks(tx, "X");
    QCOMPARE(tx->Text(), QStringLiteral("Xbc"));
    // Overwrite mode is on at this point, and Insert with Ctrl or Alt must leave it on. Only the
    // plain key toggles.
    for (Qt::KeyboardModifier m : {Qt::ControlModifier, Qt::AltModifier}) {
        QTest::keyClick(tx, Qt::Key_Insert, m);
        QVERIFY(!tx->InsertionMode());
    }
    QTest::keyClick(tx, Qt::Key_Insert);
    QVERIFY(tx->InsertionMode());
    QCOMPARE(status->texts().at(3), QStringLiteral("INS"));
    // Shift+Insert still pastes and leaves the mode.
    QGuiApplication::clipboard()->setText(QStringLiteral("P"));
    // Insert mode is back, so the pasted P pushes "bc" to the right and "Xbc" becomes "XPbc".
    QTest::keyClick(tx, Qt::Key_Insert, Qt::ShiftModifier);
    QVERIFY(tx->InsertionMode());
    QCOMPARE(tx->Text(), QStringLiteral("XPbc"));
    // A hyphen or a full stop is text, never the Insert or Delete key.
    QTest::keyClicks(tx, "-.");
    // The character codes of "-" and "." are 45 and 46, the same numbers as the Windows key codes
    // of Insert and Delete. Code that took one for the other would flip the mode or delete the
    // "b".
    QVERIFY(tx->InsertionMode());
    QCOMPARE(tx->Text(), QStringLiteral("XP-.bc"));
}

void TestLetterCommands::editCommandsTakeTheirLetter()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *a = newLetter(fx, "alpha");
    frmLetters *b = newLetter(fx, "beta");
    // The later checks mean something only if the second letter is the current one while the first
    // letter's menu is used.
    QCOMPARE(Workspace()->currentDocument(), b);
    // The menu of the letter behind the current one acts on that letter.
    a->mnuEdit_SelectAll->trigger();
    QCOMPARE(a->TXTextControl1->SelLength(), 5);
    QCOMPARE(b->TXTextControl1->SelLength(), 0);
    a->mnuEdit_Copy->trigger();
    // Copy and Cut both put "alpha" on the clipboard, and the two pastes further down take it from
    // there.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
    a->mnuEdit_Cut->trigger();
    QCOMPARE(a->TXTextControl1->Text(), QString());
    QCOMPARE(b->TXTextControl1->Text(), QStringLiteral("beta"));
    a->mnuEdit_Paste->trigger();
    a->mnuEdit_Paste->trigger();
    // The first paste leaves the caret behind the text, so the second one adds to it.
    QCOMPARE(a->TXTextControl1->Text(), QStringLiteral("alphaalpha"));
    // The first five characters are selected and deleted, which leaves the second "alpha".
    a->TXTextControl1->setSelStart(0);
    a->TXTextControl1->setSelLength(5);
    a->mnuEdit_Delete->trigger();
    QCOMPARE(a->TXTextControl1->Text(), QStringLiteral("alpha"));
    // Paste of an empty clipboard ends quietly.
    QGuiApplication::clipboard()->clear();
    // Boxes from earlier steps are dropped, so the empty list checked below speaks for this paste
    // alone.
    fx.sb.boxes.clear();
    a->mnuEdit_Paste->trigger();
    QCOMPARE(a->TXTextControl1->Text(), QStringLiteral("alpha"));
    QVERIFY(fx.prompts().isEmpty());
    // The toolbar's buttons act on the current letter.
    b->TXTextControl1->setSelStart(0);
    b->TXTextControl1->setSelLength(2);
    // Cutting two characters from "beta" leaves "ta" with the caret at 0, so the Paste button
    // afterwards restores "beta".
    ToolbarButton(Workspace(), "imgCutButton")->click();
    QCOMPARE(b->TXTextControl1->Text(), QStringLiteral("ta"));
    QCOMPARE(a->TXTextControl1->Text(), QStringLiteral("alpha"));
    ToolbarButton(Workspace(), "imgPasteButton")->click();
    QCOMPARE(b->TXTextControl1->Text(), QStringLiteral("beta"));
    // Search and Replace open the letter's own modeless dialog.
    a->mnuEdit_Replace->trigger();
    // The dialog is looked for below the letter's own text control. That ties it to this letter
    // and lets the next check show that the other letter has none.
    QDialog *find = a->TXTextControl1->findChild<QDialog *>();
    QVERIFY(find && find->isVisible() && !find->isModal());
    QVERIFY(!b->TXTextControl1->findChild<QDialog *>());
    find->close();
}

// A spelling correction blocks Undo for its own letter only. One letter is corrected, the other is
// merely typed into, and then both are asked to undo.
void TestLetterCommands::undoBlockedPerLetter()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *a = newLetter(fx);
    frmLetters *b = newLetter(fx);
    TypeInto(a, "Teh");
    TypeInto(b, "xy");
    // Answers the spelling prompt in code with "change to The", so the check runs through with no
    // dialog waiting for a user.
    SetSpellPromptForTesting([](const spell::PromptInfo &) { return spell::Decision{spell::Decision::Change, "The"}; });
    fx.sb.boxes.clear();
    LtrSpellCheck(a);
    QCOMPARE(a->TXTextControl1->Text(), QStringLiteral("The"));
    QVERIFY(a->UndoBlocked && !b->UndoBlocked);
    // The corrected word has to survive: Undo on a blocked letter does nothing, and brings back
    // neither "Teh" nor an earlier state.
    a->mnuUndo->trigger();
    QCOMPARE(a->TXTextControl1->Text(), QStringLiteral("The"));
    // The other letter's Undo, Redo and their keys work.
    b->mnuUndo->trigger();
    QCOMPARE(b->TXTextControl1->Text(), QStringLiteral("x"));
    // One Undo took "xy" back to "x", so each typed key is a step of its own and Redo has just the
    // "y" to restore.
    b->mnuRedo->trigger();
    QCOMPARE(b->TXTextControl1->Text(), QStringLiteral("xy"));
    b->TXTextControl1->setFocus();
    // The same two steps again, this time as key presses sent to the text control and not through
    // the menu actions.
    QTest::keyClick(b->TXTextControl1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(b->TXTextControl1->Text(), QStringLiteral("x"));
    QTest::keyClick(b->TXTextControl1, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(b->TXTextControl1->Text(), QStringLiteral("xy"));
}

// A row gives the selection's state, the dialog's answer, and what must follow. A colour reads -1
// while the selection holds more than one, and the dialog then starts on 0, black. Colours are
// COLORREF values with red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
void TestLetterCommands::colors_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<int>("answer");      // -2 Cancel
    QTest::addColumn<int>("startsOn");
    QTest::addColumn<int>("expected");    // the colour read afterwards (-1 still mixed)
    QTest::addColumn<bool>("changes");
    // The case that matters most: the dialog starts on black for want of a single colour, and
    // black is chosen. Start and answer are equal, yet the text has to change. Whether there is
    // something to do must therefore be decided against the mixed value -1, not against the colour
    // the dialog was opened with.
    QTest::newRow("text, mixed, then black: all black") << 1 << true << 0 << 0 << 0 << true;
    QTest::newRow("text, mixed, Cancel: still mixed") << 1 << true << -2 << 0 << -1 << false;
    // The counterpart: one colour throughout and the same one chosen again, so nothing is set and
    // the letter stays unmodified.
    QTest::newRow("text, one colour, the same again: nothing set") << 1 << false << 0x00FF00 << 0x00FF00 << 0x00FF00 << false;
    QTest::newRow("text, one colour, red (COLORREF 255)") << 1 << false << 0x0000FF << 0x00FF00 << 0x0000FF << true;
    QTest::newRow("text, one colour, Cancel") << 1 << false << -2 << 0x00FF00 << 0x00FF00 << false;
    QTest::newRow("background, one colour, blue (COLORREF 0xFF0000)") << 2 << false << 0xFF0000 << 0x00FF00 << 0xFF0000 << true;
    QTest::newRow("background, mixed, then black") << 2 << true << 0 << 0 << 0 << true;
}

void TestLetterCommands::colors()
{
    QFETCH(int, which);
    QFETCH(bool, mixed);
    QFETCH(int, answer);
    QFETCH(int, startsOn);
    QFETCH(int, expected);
    QFETCH(bool, changes);
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "abcd");
    richtext::TextControl *tx = w->TXTextControl1;
    // 1 stands for the text colour and any other value for the background. These two helpers let
    // one test body serve both commands.
    auto setColor = [&](int c) { which == 1 ? tx->setForeColor(c) : tx->setTextBkColor(c); };
    auto color = [&] { return which == 1 ? tx->ForeColor() : tx->TextBkColor(); };
    tx->setSelStart(0);
    // A length of -1 from position 0 takes in the whole text, so all four characters turn green.
    tx->setSelLength(-1);
    setColor(0x00FF00);
    if (mixed) {
        // The start is still 0, so only "ab" turns red while "cd" stays green. With everything
        // selected again the colour then reads -1.
        tx->setSelLength(2);
        setColor(0x0000FF);
        tx->setSelStart(0);
        tx->setSelLength(-1);
        QCOMPARE(color(), -1);
    }
    // Colouring the text above may have marked the letter as changed. Clearing the mark here lets
    // the final check judge the command alone.
    w->record()->Modified = false;
    DialogAnswers dlg;
    dlg.color = answer;
    (which == 1 ? w->mnuFormat_TColor : w->mnuFormat_BColor)->trigger();
    QCOMPARE(dlg.shown, 1);
    QCOMPARE(dlg.startColor, startsOn);
    QCOMPARE(Workspace()->CmDialog1.Flags, 1);
    // The selection has not been touched since the command ran, so this reads the colour of the
    // same characters the command worked on.
    QCOMPARE(color(), expected);
    QCOMPARE(w->record()->Modified, changes);
}

void TestLetterCommands::colorDialogHasItsOwnTitle()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "abc");
    // The workspace has one common dialog that several commands share. This is the title Insert
    // Text leaves in it, and the colour command must not show it.
    Workspace()->CmDialog1.DialogTitle = QStringLiteral("Insert Text");
    // With no hook set the real dialog opens, which is the only way to read its window title.
    CommonDialog::SetHook({});
    QString title;
    // Has to be queued before the trigger. The colour dialog runs its own event loop and the
    // trigger does not return until it closes, so this zero timer fires inside that loop, reads
    // the title and cancels. Without it the test would wait for ever.
    QTimer::singleShot(0, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QColorDialog *>(t); d && d->isVisible()) {
                title = d->windowTitle();
                d->reject();
            }
    });
    w->mnuFormat_TColor->trigger();
    QCOMPARE(title, QStringLiteral("Color"));
    // The dialog was cancelled, so the text is still black.
    QCOMPARE(w->TXTextControl1->ForeColor(), 0);
}

// The same bytes are written under each name, so only the name decides how they are read: as rich
// text when its last three letters are "rtf" in any case, with or without a dot. That is why
// "myrtf" counts as rich.
void TestLetterCommands::insertText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rich");
    QTest::newRow("x.Rtf") << "x.Rtf" << true;
    QTest::newRow("X.RTF") << "X.RTF" << true;
    QTest::newRow("myrtf") << "myrtf" << true;
    QTest::newRow("x.txt") << "x.txt" << false;
    QTest::newRow("x") << "x" << false;
}

void TestLetterCommands::insertText()
{
    QFETCH(QString, name);
    QFETCH(bool, rich);
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "[]");
    richtext::TextControl *tx = w->TXTextControl1;
    const QByteArray rtf = "{\\rtf1\\ansi {\\b Bold} plain}";
    const QString path = fx.user + QLatin1Char('/') + name;
    LettersFixture::write(path, rtf);
    // The caret goes between the two brackets, so the result shows that the file went in at the
    // caret and that the text on both sides was kept.
    tx->setSelStart(1);
    DialogAnswers dlg;
    dlg.file = path;
    w->mnuInsert_Text->trigger();
    CommonDialog &cd = Workspace()->CmDialog1;
    QCOMPARE(cd.DialogTitle, QStringLiteral("Insert Text"));
    QCOMPARE(cd.Filter, QStringLiteral("Text (*.txt)|*.txt|RTF Format (*.rtf)|*.rtf"));
    QCOMPARE(cd.Flags, 2054);
    // The dialog keeps the bare name for its next use.
    QCOMPARE(cd.FileName, name);
    QVERIFY(fx.prompts().isEmpty());
    // A successful insert marks the letter as changed, whichever way the file was read.
    QVERIFY(w->record()->Modified);
    if (rich) {
        QCOMPARE(tx->Text(), QStringLiteral("[Bold plain]"));
        // Position 2 is just behind the "B" of "Bold", so the format read there is that of the
        // bold run and not of the bracket.
        tx->setSelStart(2);
        QVERIFY(tx->FontBold());
    } else {
        // Read as plain text, the RTF markup itself lands in the letter, character for character.
        QCOMPARE(tx->Text(), QStringLiteral("[") + QString::fromLatin1(rtf) + QStringLiteral("]"));
    }
}

void TestLetterCommands::insertTextFailure()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "kept");
    richtext::TextControl *tx = w->TXTextControl1;
    DialogAnswers dlg;
    // Cancel: nothing said, nothing changed.
    w->mnuInsert_Text->trigger();
    QCOMPARE(dlg.shown, 1);
    QVERIFY(fx.prompts().isEmpty());
    // A missing file, a damaged rich-text file, a file too large.
    const QString damaged = fx.user + QStringLiteral("/bad.rtf");
    // The group is opened and never closed, so the reader has to reject the file although it
    // begins like proper RTF.
    LettersFixture::write(damaged, "{\\rtf1 {\\b never closed");
    const QString big = fx.user + QStringLiteral("/big.txt");
    {
        // The block closes the file before the command opens it.
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Setting the length makes the file one byte longer than the limit without writing all
        // that content.
        QVERIFY(f.resize(richtext::TextControl::kMaxImportBytes + 1));
    }
    // All three failures have to end alike: one box with the full path, the text and the Modified
    // mark untouched, and no override cursor left on the application.
    for (const QString &path : {fx.user + QStringLiteral("/missing.txt"), damaged, big}) {
        fx.sb.boxes.clear();
        dlg.file = path;
        w->mnuInsert_Text->trigger();
        QCOMPARE(fx.prompts(), QStringList{QStringLiteral("Can't import file: ") + path});
        QCOMPARE(tx->Text(), QStringLiteral("kept"));
        QVERIFY(!w->record()->Modified);
        QVERIFY(!QApplication::overrideCursor());
    }
    // The oversized file is removed as soon as it has served.
    QFile::remove(big);
}

namespace {
// The colours of the letter's inline pictures, in text order.
QList<QRgb> pictureColors(QTextDocument *doc)
{
    QList<QRgb> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto f = b.begin(); !f.atEnd(); ++f)
            if (f.fragment().charFormat().isImageFormat()) {
                const QString name = f.fragment().charFormat().toImageFormat().name();
                const QVariant res = doc->resource(QTextDocument::ImageResource, QUrl(name));
                // The resource may be held as an image or as a pixmap, so the second is tried when
                // the first gives nothing.
                QImage img = res.value<QImage>();
                if (img.isNull())
                    img = res.value<QPixmap>().toImage();
                // One pixel is enough, as the pictures are of one colour. The mask drops the alpha
                // byte: opaque red, 0xFFFF0000, becomes 0xFF0000. A picture that cannot be found
                // gives 0. These are QRgb values with red in the high byte, the reverse of the
                // colour commands' COLORREF.
                out << (img.isNull() ? 0 : img.pixel(0, 0) & 0xFFFFFF);
            }
    return out;
}
} // namespace

// Pictures are found by name within a document, so an inserted file or a paste may bring a name
// the letter already uses. The test mixes a red and a blue picture and checks that neither takes
// over the other's name, in the open letter and after saving.
void TestLetterCommands::insertedPicturesKeepTheirOwn()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "ab");
    richtext::TextControl *tx = w->TXTextControl1;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString redPng = fx.user + QStringLiteral("/red.png");
    red.save(redPng);
    // The picture goes between "a" and "b" and counts as one character, so the letter is now three
    // characters long.
    QVERIFY(tx->ObjectInsertAsChar(0, redPng, 1));
    // A rich-text file with a blue picture of its own (named as the reader names its first).
    letter::LetterDoc other;
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    blue.save(&buf, "PNG");
    QTextImageFormat f;
    // The name comes from addPicture, and the format has to carry exactly that name for the
    // picture to be found in the document.
    f.setName(other.addPicture(blue, png, "png"));
    f.setWidth(8);
    f.setHeight(8);
    QTextCursor(other.doc.get()).insertImage(f);
    const QString rtf = fx.user + QStringLiteral("/blue.rtf");
    LettersFixture::write(rtf, letter::writeRtf(other));
    // The caret goes to the end, position 3, so the blue picture becomes the character at index 3.
    // The copy below selects it there.
    tx->setSelStart(tx->TextLength());
    DialogAnswers dlg;
    dlg.file = rtf;
    w->mnuInsert_Text->trigger();
    QCOMPARE(pictureColors(tx->document()), (QList<QRgb>{0xFF0000, 0x0000FF}));
    // Copy and paste the blue one within the letter: the red one stays red.
    tx->setSelStart(3);
    tx->setSelLength(1);
    w->mnuEdit_Copy->trigger();
    tx->setSelStart(tx->TextLength());
    w->mnuEdit_Paste->trigger();
    QCOMPARE(pictureColors(tx->document()), (QList<QRgb>{0xFF0000, 0x0000FF, 0x0000FF}));
    // And so they are saved.
    const QString saved = fx.user + QStringLiteral("/saved.rtf");
    QVERIFY(SaveLetterFile(w, saved));
    // Reading the file into a fresh document means the colours come from what was saved and not
    // from pictures the open letter still holds.
    letter::LetterDoc back;
    QVERIFY(letter::readRtf(LettersFixture::read(saved), back).ok);
    QCOMPARE(pictureColors(back.doc.get()), (QList<QRgb>{0xFF0000, 0x0000FF, 0x0000FF}));
}

// A fixed picture is placed relative to what is visible, then stored as a page number and a
// position on that page. The letter is scrolled far down so that the sums pass the limit of a
// signed 16-bit number.
void TestLetterCommands::insertImageFixedWhileScrolled()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    QStringList lines;
    // 400 lines fill at least the four pages checked below, so the scroll position wanted can be
    // reached.
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("line %1").arg(i);
    frmLetters *w = newLetter(fx, lines.join(QStringLiteral("\r\n")));
    richtext::TextControl *tx = w->TXTextControl1;
    // 11 inches of 1440 twips each. The expected page and position below are worked out from this
    // height.
    QCOMPARE(tx->PageHeight(), 15840);
    QVERIFY(tx->CurrentPages() >= 4);
    // Scrolled into the third Letter page: past 32,767 twips.
    tx->setScrollPosY(2 * 15840 + 1200);
    // The position is read back, as the control may settle on a slightly different one than was
    // asked for.
    const int top = tx->ScrollPosY();
    // The picture goes in 1000 twips below the top of the view, so this bound makes sure that its
    // position in the document is above 32,767.
    QVERIFY2(top > 32767 - 1000, qPrintable(QString::number(top)));
    const QString png = writePng(fx.user, "fixed.png");
    DialogAnswers dlg;
    dlg.file = png;
    w->mnuInsert_ImageAsFixedObject->trigger();
    CommonDialog &cd = Workspace()->CmDialog1;
    QCOMPARE(cd.DialogTitle, QStringLiteral("Insert Image"));
    QCOMPARE(cd.Flags, 6148);
    QCOMPARE(cd.FilterIndex, 1);
    QVERIFY(cd.Filter.startsWith(QStringLiteral("Images (")));
    QVERIFY(cd.Filter.contains(QStringLiteral("*.png;*.PNG")));
    QCOMPARE(tx->fixedObjects().size(), 1);
    const letter::FixedObject &o = tx->fixedObjects().first();
    // Pages count from 1, and two full pages, 31,680 twips, lie above the picture.
    QCOMPARE(o.page, 3);
    // The position counts from the top of its own page. With a scroll position of 32,880 that is
    // 32,880 + 1000 - 31,680 = 2200.
    QCOMPARE(o.y, top + 1000 - 2 * 15840);
    QCOMPARE(o.x, 2000);
    QVERIFY(fx.prompts().isEmpty());
    QVERIFY(w->record()->Modified);
}

void TestLetterCommands::insertImageAtCaretAndFailures()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "ab");
    richtext::TextControl *tx = w->TXTextControl1;
    tx->setSelStart(1);
    DialogAnswers dlg;
    // Cancel shows nothing and inserts nothing.
    w->mnuInsert_ImageAtCaretPosition->trigger();
    QCOMPARE(dlg.shown, 1);
    QCOMPARE(tx->Text(), QStringLiteral("ab"));
    QVERIFY(fx.prompts().isEmpty());
    dlg.file = writePng(fx.user, "caret.png");
    w->mnuInsert_ImageAtCaretPosition->trigger();
    // A picture at the caret is part of the text, one object character between "a" and "b", and
    // does not appear among the fixed objects.
    QCOMPARE(tx->Text(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("b"));
    QVERIFY(tx->fixedObjects().isEmpty());
    // A file that is no picture: one box with the file and the reason, nothing inserted.
    const QString bogus = fx.user + QStringLiteral("/not.png");
    LettersFixture::write(bogus, "this is text");
    // The picture just inserted may have marked the letter as changed. Both flags are cleared so
    // that the checks at the end tell only about the two failures.
    w->record()->Modified = false;
    TextControlError = false;
    for (QAction *a : {w->mnuInsert_ImageAtCaretPosition, w->mnuInsert_ImageAsFixedObject}) {
        fx.sb.boxes.clear();
        dlg.file = bogus;
        a->trigger();
        QCOMPARE(fx.prompts().size(), 1);
        const QString p = fx.prompts().first();
        QVERIFY2(p.startsWith(QStringLiteral("Cannot Insert image: ") + bogus + QStringLiteral(". Error ")), qPrintable(p));
        QVERIFY(p.endsWith(QLatin1Char('.')));
        // The fixed words and the path are already accounted for, so being longer than both
        // together proves that a reason stands between "Error" and the final full stop.
        QVERIFY(p.size() > QStringLiteral("Cannot Insert image: . Error .").size() + bogus.size());
    }
    // Still "a", the good picture and "b": neither failed attempt left a character behind.
    QCOMPARE(tx->TextLength(), 3);
    QVERIFY(tx->fixedObjects().isEmpty());
    QVERIFY(!w->record()->Modified);
    QVERIFY(!TextControlError);
}

void TestLetterCommands::dialogFilterFromQt()
{
    // Qt separates patterns by spaces and filters by ";;". The common dialog wants a description
    // and its patterns as two fields split by "|", with ";" between patterns. The description
    // keeps its brackets, so "All Files (*)" becomes "All Files (*)|*".
    QCOMPARE(DialogFilterFromQt(QStringLiteral("Images (*.bmp *.BMP *.png);;All Files (*)")),
             QStringLiteral("Images (*.bmp *.BMP *.png)|*.bmp;*.BMP;*.png|All Files (*)|*"));
    // The common dialog turns it back into Qt's filters with the same patterns.
    const QStringList back = CommonDialog::QtFilters(DialogFilterFromQt(richtext::TextControl::ImageFilters()));
    QCOMPARE(back.size(), 2);
    QVERIFY(back[0].contains(QStringLiteral("*.png")) && back[0].contains(QStringLiteral("*.PNG")));
    // The last three letters decide, in any case and without needing a dot. So "RTF" alone passes,
    // "a.rtf.txt" fails by its ending, and "rt" is too short.
    QVERIFY(IsRtfName("a.rTf") && IsRtfName("RTF") && !IsRtfName("a.rtf.txt") && !IsRtfName("rt"));
}

// Lists the tiles in window order. Up to three windows share a single row or column; from four on
// there is a grid. Vertical tiling fills it column by column, horizontal tiling row by row.
void TestLetterCommands::tileGeometry_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QList<QRect>>("rects");
    // The rows are worked out for this area, and the test below has to pass the same one.
    const QRect A(0, 0, 600, 400);
    QTest::newRow("1 vertical") << 1 << true << QList<QRect>{A};
    QTest::newRow("1 horizontal") << 1 << false << QList<QRect>{A};
    QTest::newRow("2 vertical: two columns") << 2 << true << QList<QRect>{{0, 0, 300, 400}, {300, 0, 300, 400}};
    QTest::newRow("2 horizontal: stacked") << 2 << false << QList<QRect>{{0, 0, 600, 200}, {0, 200, 600, 200}};
    QTest::newRow("3 vertical") << 3 << true << QList<QRect>{{0, 0, 200, 400}, {200, 0, 200, 400}, {400, 0, 200, 400}};
    // 400 does not divide by 3. The tiles start at 0, 133 and 266, and the last takes the 134
    // pixels that remain, so no gap is left at the bottom.
    QTest::newRow("3 horizontal: stacked") << 3 << false
                                           << QList<QRect>{{0, 0, 600, 133}, {0, 133, 600, 133}, {0, 266, 600, 134}};
    // The same four rectangles as in the horizontal case, but in another order: the second window
    // goes below the first here and beside it there.
    QTest::newRow("4 vertical: 2 x 2") << 4 << true
                                      << QList<QRect>{{0, 0, 300, 200}, {0, 200, 300, 200}, {300, 0, 300, 200}, {300, 200, 300, 200}};
    QTest::newRow("4 horizontal: 2 x 2") << 4 << false
                                        << QList<QRect>{{0, 0, 300, 200}, {300, 0, 300, 200}, {0, 200, 300, 200}, {300, 200, 300, 200}};
    // Five windows make two columns of two and three. The odd one goes to the last column, whose
    // tiles are 133, 133 and 134 pixels high.
    QTest::newRow("5 vertical: the last column takes three")
        << 5 << true
        << QList<QRect>{{0, 0, 300, 200}, {0, 200, 300, 200}, {300, 0, 300, 133}, {300, 133, 300, 133}, {300, 266, 300, 134}};
    QTest::newRow("5 horizontal: the last row takes three")
        << 5 << false
        << QList<QRect>{{0, 0, 300, 200}, {300, 0, 300, 200}, {0, 200, 200, 200}, {200, 200, 200, 200}, {400, 200, 200, 200}};
}

void TestLetterCommands::tileGeometry()
{
    QFETCH(int, n);
    QFETCH(bool, vertical);
    QFETCH(QList<QRect>, rects);
    QCOMPARE(TileRects(n, QRect(0, 0, 600, 400), vertical), rects);
}

void TestLetterCommands::iconPositions()
{
    // Three icons of 100 x 20 in a 250-wide area: two on the bottom row, the third above.
    const QList<QPoint> at = IconPositions({{100, 20}, {100, 20}, {100, 20}}, QSize(250, 300));
    // The bottom row starts at 300 - 20 = 280. Two icons reach 200; a third would end at 300, past
    // the width of 250, so it begins a new row at 280 - 20 = 260.
    QCOMPARE(at, (QList<QPoint>{{0, 280}, {100, 280}, {0, 260}}));
    // No windows give an empty list, so a caller with nothing to tile needs no check of its own.
    QVERIFY(TileRects(0, QRect(0, 0, 10, 10), true).isEmpty());
}

// Sets up the awkward mix, one window maximised, one minimised and two plain, and runs the three
// commands on it from the menu of a letter that is not the active one.
void TestLetterCommands::arrangeOnTheWorkspace()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmMDI *ws = Workspace();
    ws->resize(900, 700);
    QList<frmLetters *> l;
    for (int i = 0; i < 4; ++i)
        l << newLetter(fx);
    // A letter sits directly inside its MDI window, and it is that outer window which is moved,
    // tiled and minimised.
    auto frame = [](frmLetters *w) { return qobject_cast<QMdiSubWindow *>(w->parentWidget()); };
    frame(l[3])->showMinimized();
    ws->mdiArea()->setActiveSubWindow(frame(l[0]));
    frame(l[0])->showMaximized();
    // Lets the pending window events run, so that the states checked next have settled.
    QCoreApplication::processEvents();
    QVERIFY(frame(l[0])->isMaximized() && frame(l[3])->isMinimized());
    openMenu(l[1]->mnuWindow);
    QAction *tileV = l[1]->mnuWindow->findChild<QAction *>(QStringLiteral("mnuWindow_TileVertical"));
    QVERIFY(tileV && tileV->isEnabled());
    tileV->trigger();
    QCoreApplication::processEvents();
    // Three tiles in three columns; the maximised window is restored, the minimised one stays
    // an icon on the bottom row, below the tiles.
    const QSize room = ws->mdiArea()->viewport()->size();
    QVERIFY(!frame(l[0])->isMaximized());
    QVERIFY(frame(l[3])->isMinimized());
    QCOMPARE(frame(l[3])->pos().x(), 0);
    // QRect counts its bottom edge inclusively, so a window that ends at the lower border has
    // height - 1 there.
    QCOMPARE(frame(l[3])->geometry().bottom(), room.height() - 1);
    // The tiles may use the area only down to the top of the icon. Both expected layouts are
    // computed with this height.
    const int tilesHeight = frame(l[3])->pos().y();
    // Three tiles for four windows, since the minimised one takes no share.
    const QList<QRect> want = TileRects(3, QRect(0, 0, room.width(), tilesHeight), true);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(frame(l[i])->geometry(), want[i]);
    openMenu(l[1]->mnuWindow);
    l[1]->mnuWindow->findChild<QAction *>(QStringLiteral("mnuWindow_TileHorizontal"))->trigger();
    const QList<QRect> rows = TileRects(3, QRect(0, 0, room.width(), tilesHeight), false);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(frame(l[i])->geometry(), rows[i]);
    // Puts the icon in the middle of the area, so that Arrange Icons has something to bring back
    // to the bottom left corner.
    frame(l[3])->move(300, 50);
    openMenu(l[1]->mnuWindow);
    l[1]->mnuWindow->findChild<QAction *>(QStringLiteral("mnuWindow_ArrangeIcons"))->trigger();
    QCOMPARE(frame(l[3])->pos().x(), 0);
    QCOMPARE(frame(l[3])->geometry().bottom(), room.height() - 1);
}

void TestLetterCommands::toolbarButtons()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmMDI *ws = Workspace();
    struct B {
        const char *name, *tooltip;
        int left;
    };
    // The left edges are in twips and converted for the comparison. Top, width and height are the
    // same for all nine: at 96 dpi, 15 twips to the pixel, a button is 24 x 22 pixels.
    const B buttons[] = {{"imgFileNewButton", "New File", 150},       {"imgFileOpenButton", "Open File", 510},
                         {"imgFileSaveButton", "Save File", 870},     {"imgCutButton", "Cut Selection", 1380},
                         {"imgCopyButton", "Copy Selection", 1740},   {"imgPasteButton", "Paste", 2085},
                         {"imgLetterSpellCheck", "Spell Checker", 2565}, {"imgPrintButton", "Print", 3150},
                         {"imgPrintpreButton", "Print Preview", 3495}};
    // Lists direct children only, so inner parts, such as the edit field within the zoom box, are
    // not counted as buttons.
    auto shown = [&] {
        QStringList out;
        for (QWidget *c : ws->picToolbar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!c->isHidden())
                out << c->objectName();
        return out;
    };
    // With no letter open, only the two commands that can bring one up are offered.
    QCOMPARE(shown(), (QStringList{"imgFileNewButton", "imgFileOpenButton"}));
    for (const B &b : buttons) {
        PictureButton *p = ToolbarButton(ws, b.name);
        QVERIFY2(p, b.name);
        QCOMPARE(p->toolTip(), QString::fromLatin1(b.tooltip));
        QCOMPARE(p->accessibleName(), QString::fromLatin1(b.tooltip));
        QCOMPARE(p->geometry(), QRect(Twips::ToPixelsX(b.left), Twips::ToPixelsY(30), Twips::ToPixelsX(360), Twips::ToPixelsY(330)));
        QVERIFY(!p->currentPicture().isNull());
    }
    // New File gives a letter; then all nine and the zoom box show.
    ToolbarButton(ws, "imgFileNewButton")->click();
    QCOMPARE(fx.letters().size(), 1);
    QCOMPARE(shown().size(), 10);
    QComboBox *zoom = ToolbarZoomBox(ws);
    QCOMPARE(zoom->toolTip(), QStringLiteral("Zoom Factor"));
    QCOMPARE(zoom->geometry().left(), Twips::ToPixelsX(3945));
    // Print shows the printer dialog for the current letter (here cancelled); Print Preview
    // shows the preview.
    fx.answerDialogs({""});
    ToolbarButton(ws, "imgPrintButton")->click();
    // The list holds a single kind after each of these clicks, so every click is shown to open one
    // dialog of the right sort and nothing else.
    QCOMPARE(fx.kinds, (QList<CommonDialog::Kind>{CommonDialog::Kind::Printer}));
    bool previewed = false;
    // The preview is modal and the click returns only once it is closed, so the closing is queued
    // beforehand and runs inside the preview's own event loop.
    QTimer::singleShot(0, [&] {
        if (QWidget *m = QApplication::activeModalWidget(); m && m->objectName() == QLatin1String("frmPrintPre")) {
            previewed = true;
            m->close();
        }
    });
    ToolbarButton(ws, "imgPrintpreButton")->click();
    QVERIFY(previewed);
    // Open File shows the Open dialog.
    fx.answerDialogs({""});
    ToolbarButton(ws, "imgFileOpenButton")->click();
    QCOMPARE(fx.kinds, (QList<CommonDialog::Kind>{CommonDialog::Kind::Open}));
    // Save File saves the current letter (here through Save As, cancelled).
    fx.answerDialogs({""});
    ToolbarButton(ws, "imgFileSaveButton")->click();
    QCOMPARE(fx.kinds, (QList<CommonDialog::Kind>{CommonDialog::Kind::Save}));
    // Closing the last letter leaves New and Open.
    fx.last()->close();
    // Lets the events that follow the close run before the buttons are counted again.
    QCoreApplication::processEvents();
    QCOMPARE(shown(), (QStringList{"imgFileNewButton", "imgFileOpenButton"}));
}

void TestLetterCommands::pictureButtonHitRule()
{
    QWidget host;
    auto *b = new PictureButton(QPixmap(24, 22), QPixmap(24, 22), &host);
    b->setGeometry(10, 10, 24, 22);
    host.show();
    int clicks = 0;
    QObject::connect(b, &QAbstractButton::clicked, [&] { ++clicks; });
    // Sends a move with a chosen set of held buttons. A move names no button as its cause, so that
    // field stays empty and the held ones go into the buttons state.
    auto move = [&](QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(QEvent::MouseMove, p, b->mapToGlobal(p), Qt::NoButton, buttons, {});
        QCoreApplication::sendEvent(b, &e);
    };
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(b->showsPressed());
    // For a button of 24 x 22 pixels the drag counts as inside from x = 1 to 24 and from y = 0 to
    // 22. The left column is out, while one column and one row past the real edge are in. The last
    // step returns to the middle, so the button is pressed again for the checks that follow.
    const struct {
        QPoint at;
        bool pressed;
    } path[] = {{{0, 5}, false},  {{1, 5}, true},  {{5, 0}, true},   {{5, -1}, false}, {{24, 5}, true},
                {{25, 5}, false}, {{5, 22}, true}, {{5, 23}, false}, {{12, 11}, true}};
    for (const auto &s : path) {
        move(s.at, Qt::LeftButton);
        QVERIFY2(b->showsPressed() == s.pressed, qPrintable(QStringLiteral("%1,%2").arg(s.at.x()).arg(s.at.y())));
    }
    // With another button held as well, a move changes nothing.
    move(QPoint(40, 40), Qt::LeftButton | Qt::RightButton);
    // (40, 40) is well outside, so with the left button alone this move would have released the
    // picture.
    QVERIFY(b->showsPressed());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(12, 11));
    QVERIFY(!b->showsPressed());
    QCOMPARE(clicks, 1);
    // Released outside (x = 0 counts as outside): no click.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    move(QPoint(0, 5), Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(0, 5));
    QVERIFY(!b->showsPressed());
    QCOMPARE(clicks, 1);
    // A press shows the pressed picture wherever it lands on the button, its left column
    // included, and letting go there without a drag clicks.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(0, 5));
    QVERIFY(b->showsPressed());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(0, 5));
    QVERIFY(!b->showsPressed());
    QCOMPARE(clicks, 2);
}

void TestLetterCommands::zoomBoxActsOnlyOnActivated()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, "z");
    richtext::TextControl *tx = w->TXTextControl1;
    QComboBox *box = ToolbarZoomBox(Workspace());
    QVERIFY(box->isEditable());
    // Typed text must not become an entry, because the choices are told apart by their index
    // below.
    QCOMPARE(box->insertPolicy(), QComboBox::NoInsert);
    QCOMPARE(box->currentText(), QStringLiteral("100%"));
    // The timer's bare number is no choice.
    tx->setZoomFactor(75);
    LtrTimerTick(w);
    // The tick writes the zoom as a number without "%", and this must not act back on the letter
    // as if it had been chosen.
    QCOMPARE(box->currentText(), QStringLiteral("75"));
    QCOMPARE(tx->ZoomFactor(), 75);
    // Choosing "200%" zooms to 200 (activated with the entry's index, as the popup sends it).
    box->setCurrentIndex(4);
    // Making an entry current is not yet a choice. The zoom changes only with the activated signal
    // sent next.
    QCOMPARE(tx->ZoomFactor(), 75);
    emit box->activated(4);
    QCOMPARE(tx->ZoomFactor(), 200);
    // After a right click the box still has "100%" current: choosing it again zooms back.
    box->setCurrentIndex(3);
    QTest::mouseClick(tx->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(tx->ZoomFactor(), 100);
    QTest::mouseClick(tx->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(tx->ZoomFactor(), 50);
    LtrTimerTick(w);
    QCOMPARE(box->currentText(), QStringLiteral("50"));
    // The tick changed the shown text to "50" but not the current entry, which is still "100%".
    QCOMPARE(box->currentIndex(), 3);
    // Entry 3 is current already, so this sends no change signal and would not restore the text
    // either. The text is therefore set by hand, and activated alone has to do the work.
    box->setCurrentIndex(3);
    box->setEditText(box->itemText(3));
    emit box->activated(3);
    QCOMPARE(tx->ZoomFactor(), 100);
    // The leading number counts; no number changes nothing; numbers clamp to 10..400.
    const struct {
        const char *text;
        int zoom;
    } cases[] = {{"75%", 75}, {"abc", 75}, {"", 75}, {"  150 %", 150}, {"0", 10}, {"5000%", 400}, {"%50", 400}};
    for (const auto &c : cases) {
        box->setEditText(QString::fromLatin1(c.text));
        SetLetterZoom(Workspace());
        QCOMPARE(tx->ZoomFactor(), c.zoom);
    }
}

void TestLetterCommands::screenReaderHearsTheStatus()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    QStringList lines;
    // Enough lines for more than one page, so that with the caret at the end the page panel cannot
    // read "Page 1 of 1".
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("line");
    frmLetters *w = newLetter(fx, lines.join(QStringLiteral("\r\n")));
    richtext::TextControl *tx = w->TXTextControl1;
    tx->setFocus();
    tx->setSelStart(tx->TextLength());
    tx->setZoomFactor(75);
    richtext::StatusBar *status = Workspace()->TXStatusBar1;
    // Brings the panels up to date at once, after the caret and the zoom were set, so the texts
    // read next are the final ones.
    status->refresh();
    const QStringList shown = status->texts();
    QVERIFY(shown[0].startsWith(QStringLiteral("Page ")) && shown[0] != QStringLiteral("Page 1 of 1"));
    // Collects the accessible name of each label in the status bar. Every panel's text has to be
    // among them, or a screen reader would miss what the bar shows.
    QStringList heard;
    for (QLabel *l : status->findChildren<QLabel *>())
        if (QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(l))
            heard << ai->text(QAccessible::Name);
    for (const QString &s : shown)
        QVERIFY2(heard.contains(s), qPrintable(s + " not in " + heard.join('|')));
    QVERIFY(heard.contains(QStringLiteral("75%")));
    // The zoom box tells the text it shows.
    LtrTimerTick(w);
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(ToolbarZoomBox(Workspace()));
    QVERIFY(box);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("75"));
    tx->setZoomFactor(200);
    LtrTimerTick(w);
    // Asked through the same interface as before, so the name has to follow the text shown and not
    // keep the first value.
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("200"));
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots above. The class
// is declared in a .cpp file, so the generated moc code is included below it.
QTEST_MAIN(TestLetterCommands)
#include "tst_lettercommands.moc"
