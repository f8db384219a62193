/*
 * Builds one letter window and connects its parts to the procedures that do the work. The
 * constructor makes the ruler, the text control and a timer, then buildMenus creates the menu tree
 * and ties the commands to free functions that mostly receive this window or its control. The
 * window finds its entry in Docs through slot() and record(), so it keeps no pointer to it.
 * Resizing and window state changes lead to ArrangeLetterWindow. Closing goes through closeEvent,
 * which may ask first and runs the cleanup only once.
 */
#include "letters/frmLetters.h"
#include "platform/Menus.h"

#include "controls/richtext/Ruler.h"
#include "controls/richtext/TextControl.h"
#include "controls/spell/SpellChecker.h"
#include "letters/frmFrames.h"
#include "letters/frmImage.h"
#include "letters/frmPage.h"
#include "letters/frmTable.h"
#include "letters/modLetters.h"
#include "letters/modPrint.h"
#include "letters/modTX.h"
#include "platform/Twips.h"
#include "startup/modGlobal.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"
#include "workspace/modOutline.h"
#include "workspace/modRecent.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

frmLetters::frmLetters(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLetters"));
    setWindowTitle(QStringLiteral("frmLettersChild"));
    setAccessibleName(QStringLiteral("Letter"));
    // The grey set below is painted only because of this flag; a plain child widget otherwise
    // leaves its background to the parent.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
    resize(sizeHint());

    TXRuler1 = new richtext::Ruler(this);
    TXRuler1->setObjectName(QStringLiteral("TXRuler1"));
    TXRuler1->setAccessibleName(QStringLiteral("Ruler"));
    TXTextControl1 = new richtext::TextControl(this);
    TXTextControl1->setObjectName(QStringLiteral("TXTextControl1"));
    TXTextControl1->setAccessibleName(QStringLiteral("Letter text"));
    // A child of the window, so it is destroyed with it and cannot tick for a letter that no
    // longer exists.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);

    buildMenus();

    connect(TXTextControl1, &richtext::TextControl::Change, this, [this] { LtrTextChange(this); });
    // The handler answers through cancel, which is a reference into the emitter's variable. The
    // lambda must keep the reference, and the connection must stay direct, or the answer would be
    // lost. The same holds for keyCode in the KeyDown connection below.
    connect(TXTextControl1, &richtext::TextControl::Error, this,
            [this](const QString &d, bool &cancel) { LtrTextError(this, d, cancel); });
    connect(TXTextControl1, &richtext::TextControl::Click, this, [] { LtrCloseHelpOnClick(); });
    connect(TXTextControl1, &richtext::TextControl::KeyDown, this,
            [this](int &keyCode, int shift) { LtrTextKeyDown(this, keyCode, shift); });
    connect(TXTextControl1, &richtext::TextControl::MouseDown, this,
            [this](int button, int shift, int x, int y) { LtrTextMouseDown(this, button, shift, x, y); });
    connect(Timer1, &QTimer::timeout, this, [this] { LtrTimerTick(this); });
    // Started after its handler is connected. The first tick needs the event loop, so it cannot
    // arrive while the constructor is still running.
    Timer1->start();
}

// Defined here and not in the header because destroying speller needs the complete SpellChecker
// type, which the header only forward-declares.
frmLetters::~frmLetters() = default;

QSize frmLetters::sizeHint() const
{
    // At 15 twips per pixel (96 dpi) this comes to 671 x 286 pixels. The constructor also uses it
    // as the starting size.
    return {Twips::ToPixelsX(10065), Twips::ToPixelsY(4290)};
}

int frmLetters::slot() const
{
    // Looked up on each call, so there is no stored number here to keep in step with Docs.
    return DocSlotOf(this);
}

DocInfo *frmLetters::record() const
{
    const int s = slot();
    // Valid slots run from 1 to size - 1: with a size of 3, slots 1 and 2 give a record, while 0
    // gives null. The result points into Docs itself, so fetch it again after anything that may
    // add or remove entries instead of holding on to it.
    return (s >= 1 && s < Docs.size()) ? &Docs[s] : nullptr;
}

// Creates the menus in menu-bar order and connects each item. The lambdas read the controls when a
// command is chosen, not while the menus are being built. Items that other code must reach are
// kept in members; the Help items can be found only by their object names.
void frmLetters::buildMenus()
{
    // File
    mnuFile = NewMenu(this, "mnuFile", QStringLiteral("&File"));
    mnuFile_New = NewItem(mnuFile, "mnuFile_New", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFile_Open = NewItem(mnuFile, "mnuFile_Open", QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileClose = NewItem(mnuFile, "mnuFileClose", QStringLiteral("&Close"));
    mnuFileSave = NewItem(mnuFile, "mnuFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFile_SaveAs = NewItem(mnuFile, "mnuFile_SaveAs", QStringLiteral("Sa&ve As..."));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuFiSep1"));
    mnuFile_Print = NewItem(mnuFile, "mnuFile_Print", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFile_PrintPreview = NewItem(mnuFile, "mnuFile_PrintPreview", QStringLiteral("P&rint Preview..."));
    // Kept in a member, unlike the other separators, because the recent-file items are attached
    // with reference to it. It must therefore exist before AttachRecentFileItems is called.
    mnuFiSep4 = mnuFile->addSeparator();
    mnuFiSep4->setObjectName(QStringLiteral("mnuFiSep4"));
    mnuFile_Exit = NewItem(mnuFile, "mnuFile_Exit", QStringLiteral("Main Menu"));
    mnuRecentLetter = AttachRecentFileItems(this, mnuFile, mnuFiSep4);
    connect(mnuFile_Print, &QAction::triggered, this, [this] { LtrCloseHelpOnClick(); FilePrintProc(this); });
    connect(mnuFile_PrintPreview, &QAction::triggered, this, [this] { LtrCloseHelpOnClick(); FilePrintPreviewProc(this); });
    connect(mnuFile_New, &QAction::triggered, this, [] { LtrCloseHelpOnClick(); FileNewProc(); });
    connect(mnuFile_Open, &QAction::triggered, this, [] { LtrCloseHelpOnClick(); FileOpenProc(QString()); });
    // Goes through closeEvent like any other close, so LetterQueryUnload can still keep the letter
    // open.
    connect(mnuFileClose, &QAction::triggered, this, [this] { LtrCloseHelpOnClick(); close(); });
    connect(mnuFileSave, &QAction::triggered, this, [this] { LtrCloseHelpOnClick(); FileSaveProc(this); });
    connect(mnuFile_SaveAs, &QAction::triggered, this, [this] { LtrCloseHelpOnClick(); FileSaveAsProc(this); });
    // Closing the workspace can take this window and its menus down with it. The zero timer puts
    // that off until the menu action has finished, and with ws as context the call is dropped if
    // the workspace is gone by then. The lambda does not capture this for the same reason.
    connect(mnuFile_Exit, &QAction::triggered, this, [] {
        LtrCloseHelpOnClick();
        if (frmMDI *ws = Workspace())
            QTimer::singleShot(0, ws, [ws] { ws->close(); });
    });

    // Masters
    MasterLettersMenu = NewMenu(this, "MasterLettersMenu", QStringLiteral("&Masters"));

    // Edit
    mnuEdit = NewMenu(this, "mnuEdit", QStringLiteral("&Edit"));
    mnuUndo = NewItem(mnuEdit, "mnuUndo", QStringLiteral("&Undo"));
    mnuRedo = NewItem(mnuEdit, "mnuRedo", QStringLiteral("&Redo"));
    mnuEdit->addSeparator();
    mnuEdit_Cut = NewItem(mnuEdit, "mnuEdit_Cut", QStringLiteral("Cu&t"));
    mnuEdit_Copy = NewItem(mnuEdit, "mnuEdit_Copy", QStringLiteral("&Copy"));
    mnuEdit_Paste = NewItem(mnuEdit, "mnuEdit_Paste", QStringLiteral("&Paste"));
    mnuEdit_Delete = NewItem(mnuEdit, "mnuEdit_Delete", QStringLiteral("&Delete"));
    mnuEdit->addSeparator();
    mnuEdit_Search = NewItem(mnuEdit, "mnuEdit_Search", QStringLiteral("&Search..."));
    mnuEdit_Replace = NewItem(mnuEdit, "mnuEdit_Replace", QStringLiteral("&Replace..."));
    mnuCheck = NewItem(mnuEdit, "mnuCheck", QStringLiteral("Spell &Check..."));
    mnuEdit->addSeparator();
    // The one Edit item with a shortcut. Qt handles a shortcut before the text control gets the
    // key press, unless the control claims it through ShortcutOverride, so giving keys to the
    // other items would change what reaches the control.
    mnuEdit_SelectAll = NewItem(mnuEdit, "mnuEdit_SelectAll", QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(mnuUndo, &QAction::triggered, this, [this] { LtrUndo(this); });
    connect(mnuRedo, &QAction::triggered, this, [this] { LtrRedo(this); });
    connect(mnuEdit_Cut, &QAction::triggered, this, [this] { LetterCut(this); });
    connect(mnuEdit_Copy, &QAction::triggered, this, [this] { LetterCopy(this); });
    connect(mnuEdit_Paste, &QAction::triggered, this, [this] { LetterPaste(this); });
    connect(mnuEdit_Delete, &QAction::triggered, this, [this] { LetterDelete(this); });
    // Search and Replace share one procedure; the number selects the mode, 1 for search and 2 for
    // replace.
    connect(mnuEdit_Search, &QAction::triggered, this, [this] { LetterFindReplace(this, 1); });
    connect(mnuEdit_Replace, &QAction::triggered, this, [this] { LetterFindReplace(this, 2); });
    connect(mnuCheck, &QAction::triggered, this, [this] { LtrCloseHelpOnClick(); LtrSpellCheck(this); });
    connect(mnuEdit_SelectAll, &QAction::triggered, this, [this] { LetterSelectAll(this); });

    // View
    mnuView = NewMenu(this, "mnuView", QStringLiteral("&View"));
    mnuView_Toolbar = NewItem(mnuView, "mnuView_Toolbar", QStringLiteral("&Tool Bar"));
    mnuView_ParagraphBar = NewItem(mnuView, "mnuView_ParagraphBar", QStringLiteral("&Paragraph Bar"));
    mnuView_Ruler = NewItem(mnuView, "mnuView_Ruler", QStringLiteral("&Ruler"));
    mnuView_StatusBar = NewItem(mnuView, "mnuView_StatusBar", QStringLiteral("&Status Bar"));
    for (QAction *a : {mnuView_Toolbar, mnuView_ParagraphBar, mnuView_Ruler, mnuView_StatusBar}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    mnuView->addSeparator();
    // The object names end in the number passed to LtrViewLayout, 1 for normal and 2 for page. The
    // two items are in no action group, so Qt does not clear one tick when the other item is
    // chosen.
    mnuView_Normal = NewItem(mnuView, "mnuView_Layout1", QStringLiteral("&Normal View"));
    mnuView_Page = NewItem(mnuView, "mnuView_Layout2", QStringLiteral("&Page View"));
    mnuView_Normal->setCheckable(true);
    mnuView_Page->setCheckable(true);
    mnuView->addSeparator();
    mnuView_ControlChars = NewItem(mnuView, "mnuView_ControlChars", QStringLiteral("&Control Characters"));
    mnuView_TableGridLines = NewItem(mnuView, "mnuView_TableGridLines", QStringLiteral("&Table Grid Lines"));
    mnuView_ControlChars->setCheckable(true);
    mnuView_TableGridLines->setCheckable(true);
    mnuView->addSeparator();
    QMenu *zoom = mnuView->addMenu(QStringLiteral("&Zoom"));
    zoom->setObjectName(QStringLiteral("mnuView_Zoom"));
    // Fills position 0 so that an item's index equals its number, 1 to 5. Code that walks the
    // whole list has to skip this null.
    mnuView_ZoomItem << nullptr;
    for (int i = 1; i <= 5; ++i) {
        // The item number is one ahead of the kZoomSteps index. A step of 100 gives the text
        // "&100%": only %1 is replaced, the last percent sign stays, and the first digit becomes
        // the access key.
        QAction *a = zoom->addAction(QStringLiteral("&%1%").arg(kZoomSteps[i - 1]));
        a->setObjectName(QStringLiteral("mnuView_ZoomItem%1").arg(i));
        a->setCheckable(true);
        a->setChecked(kZoomSteps[i - 1] == 100);
        // Hands over the item number, not the percentage, so the receiver has to look the step up
        // again.
        connect(a, &QAction::triggered, this, [this, i] { LtrZoomItem(this, i); });
        mnuView_ZoomItem << a;
    }
    // Commands run on triggered: the opening refresh's setChecked fires toggled, never these.
    connect(mnuView_Toolbar, &QAction::triggered, this, [this] { ToggleToolbar(this); });
    connect(mnuView_ParagraphBar, &QAction::triggered, this, [this] { ToggleParagraphBar(this); });
    connect(mnuView_Ruler, &QAction::triggered, this, [this] { ToggleRuler(this); });
    connect(mnuView_StatusBar, &QAction::triggered, this, [this] { ToggleStatusBar(this); });
    connect(mnuView_Normal, &QAction::triggered, this, [this] { LtrViewLayout(this, 1); });
    connect(mnuView_Page, &QAction::triggered, this, [this] { LtrViewLayout(this, 2); });
    // Inverts the control's own setting and ignores the item's tick, which Qt has already flipped
    // by the time triggered arrives. The grid line command below works the same way.
    connect(mnuView_ControlChars, &QAction::triggered, this,
            [this] { TXTextControl1->setControlChars(!TXTextControl1->ControlChars()); });
    connect(mnuView_TableGridLines, &QAction::triggered, this,
            [this] { TXTextControl1->setTableGridLines(!TXTextControl1->TableGridLines()); });
    // Runs just before the menu appears, which gives LtrViewMenuOpen the chance to update the
    // items for this letter. Insert and Format have the same hook.
    connect(mnuView, &QMenu::aboutToShow, this, [this] { LtrViewMenuOpen(this); });

    // Insert
    mnuInsert = NewMenu(this, "mnuInsert", QStringLiteral("&Insert"));
    mnuInsert_StandardHeader = NewItem(mnuInsert, "mnuInsert_StandardHeader", QStringLiteral("Standard &Header"));
    mnuInsert_Text = NewItem(mnuInsert, "mnuInsert_Text", QStringLiteral("&Text..."));
    QMenu *image = mnuInsert->addMenu(QStringLiteral("&Image"));
    image->setObjectName(QStringLiteral("mnuInsert_Image"));
    mnuInsert_ImageAtCaretPosition = NewItem(image, "mnuInsert_ImageAtCaretPosition", QStringLiteral("&At caret position..."));
    mnuInsert_ImageAsFixedObject = NewItem(image, "mnuInsert_ImageAsFixedObject", QStringLiteral("As &fixed object..."));
    mnuInsert_Table = NewItem(mnuInsert, "mnuInsert_Table", QStringLiteral("T&able..."));
    connect(mnuInsert_Table, &QAction::triggered, this, [this] { ShowTableDialog(TXTextControl1); });
    connect(mnuInsert_StandardHeader, &QAction::triggered, this, [this] { LtrInsertStandardHeader(this); });
    connect(mnuInsert_Text, &QAction::triggered, this, [this] { InsertTextFile(this); });
    // The workspace supplies the file dialog, so both image commands do nothing without one. They
    // share InsertImage and differ in the flag, true for the caret position and false for a fixed
    // object, and in the last two numbers.
    connect(mnuInsert_ImageAtCaretPosition, &QAction::triggered, this, [this] {
        if (frmMDI *ws = Workspace())
            InsertImage(true, TXTextControl1, ws->CmDialog1, 0, 0);
    });
    connect(mnuInsert_ImageAsFixedObject, &QAction::triggered, this, [this] {
        if (frmMDI *ws = Workspace())
            InsertImage(false, TXTextControl1, ws->CmDialog1, 2000, 1000);
    });
    connect(mnuInsert, &QMenu::aboutToShow, this, [this] { LtrInsertMenuOpen(this); });

    // Format
    mnuFormat = NewMenu(this, "mnuFormat", QStringLiteral("F&ormat"));
    mnuFormat_Character = NewItem(mnuFormat, "mnuFormat_Character", QStringLiteral("&Character..."));
    mnuFormat_TColor = NewItem(mnuFormat, "mnuFormat_TColor", QStringLiteral("&Text Color..."));
    mnuFormat_BColor = NewItem(mnuFormat, "mnuFormat_BColor", QStringLiteral("&Background Color..."));
    mnuFormat->addSeparator();
    mnuFormat_Paragraph = NewItem(mnuFormat, "mnuFormat_Paragraph", QStringLiteral("&Paragraph..."));
    mnuFormat_Frames = NewItem(mnuFormat, "mnuFormat_Frames", QStringLiteral("&Paragraph Frames..."));
    mnuFormat_Table = NewItem(mnuFormat, "mnuFormat_Table", QStringLiteral("&Table..."));
    mnuFormat_Image = NewItem(mnuFormat, "mnuFormat_Image", QStringLiteral("&Image..."));
    mnuFormat->addSeparator();
    mnuFormat_Document = NewItem(mnuFormat, "mnuFormat_Document", QStringLiteral("&Document..."));
    connect(mnuFormat_Frames, &QAction::triggered, this, [this] { ShowFramesDialog(TXTextControl1); });
    connect(mnuFormat_Image, &QAction::triggered, this, [this] { ShowImageDialog(TXTextControl1); });
    connect(mnuFormat_Document, &QAction::triggered, this, [this] { LtrFormatDocument(this); });
    // Character, Paragraph and Table open the control's own dialogs, while Frames, Image and
    // Document use dialogs of the letter code.
    connect(mnuFormat_Character, &QAction::triggered, this, [this] { TXTextControl1->FontDialog(); });
    connect(mnuFormat_TColor, &QAction::triggered, this, [this] { ChooseLetterColor(this, 1); });
    connect(mnuFormat_BColor, &QAction::triggered, this, [this] { ChooseLetterColor(this, 2); });
    connect(mnuFormat_Paragraph, &QAction::triggered, this, [this] { TXTextControl1->ParagraphDialog(); });
    connect(mnuFormat_Table, &QAction::triggered, this, [this] { TXTextControl1->TableAttrDialog(); });
    connect(mnuFormat, &QMenu::aboutToShow, this, [this] { LtrFormatMenuOpen(this); });

    // Window
    mnuWindow = NewMenu(this, "mnuWindow", QStringLiteral("&Window"));
    // Rebuilt on each opening because the set of open documents, their titles and the current one
    // can change in between. Without the clear, the entries would pile up.
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] {
        mnuWindow->clear();
        frmMDI *ws = Workspace();
        QAction *cascade = NewItem(mnuWindow, "mnuWindow_Cascade", QStringLiteral("&Cascade"));
        QAction *tile = NewItem(mnuWindow, "mnuWindow_TileHorizontal", QStringLiteral("Tile &Horizontal"));
        QAction *tileV = NewItem(mnuWindow, "mnuWindow_TileVertical", QStringLiteral("Tile &Vertical"));
        QAction *icons = NewItem(mnuWindow, "mnuWindow_ArrangeIcons", QStringLiteral("&Arrange Icons"));
        // Without a workspace the four arranging items still show, but they stay unconnected and
        // no documents are listed.
        if (!ws)
            return;
        // The second argument selects the arrangement: 0 cascade, 1 horizontal tiles, 2 vertical
        // tiles, 3 icons.
        connect(cascade, &QAction::triggered, ws, [ws] { Arrange(ws, 0); });
        connect(tile, &QAction::triggered, ws, [ws] { Arrange(ws, 1); });
        connect(tileV, &QAction::triggered, ws, [ws] { Arrange(ws, 2); });
        connect(icons, &QAction::triggered, ws, [ws] { Arrange(ws, 3); });
        const QList<QWidget *> docs = ws->documentWindows();
        if (!docs.isEmpty())
            mnuWindow->addSeparator();
        int n = 0;
        for (QWidget *d : docs) {
            // The name as it stands: an "&" in it is shown, not taken for an access key.
            QString title = d->windowTitle();
            title.replace(QLatin1Char('&'), QStringLiteral("&&"));
            // Numbering starts at 1, so the first entry reads "&1 Title" and its digit is the
            // access key; the tenth, "&10 Title", shares the key 1. The title goes in last, so a
            // "%1" inside a title is not taken for a placeholder.
            QAction *a = mnuWindow->addAction(QStringLiteral("&%1 %2").arg(++n).arg(title));
            a->setCheckable(true);
            a->setChecked(d == ws->currentDocument());
            // The document can be destroyed while its menu entry still exists. The QPointer then
            // turns null and the entry does nothing, where a raw pointer would dangle.
            QPointer<QWidget> target = d;
            connect(a, &QAction::triggered, ws, [ws, target] {
                // The MDI area activates the frame around a document, not the document widget, so
                // the parent has to be that frame.
                if (target)
                    if (auto *sw = qobject_cast<QMdiSubWindow *>(target->parentWidget()))
                        ws->mdiArea()->setActiveSubWindow(sw);
            });
        }
    });

    // Help
    mnuLettersHelp = NewMenu(this, "mnuLettersHelp", QStringLiteral("&Help"));
    connect(NewItem(mnuLettersHelp, "mnuLettersHelpContents", QStringLiteral("Contents")), &QAction::triggered, this, [] { HelpContents(); });
    connect(NewItem(mnuLettersHelp, "mnuLettersHelpIndex", QStringLiteral("&Index")), &QAction::triggered, this, [] { HelpIndex(); });
    connect(NewItem(mnuLettersHelp, "mnuLettersHelpHelp", QStringLiteral("&Using Help")), &QAction::triggered, this, [] { HelpUsingHelp(); });
    mnuLettersHelp->addSeparator();
    connect(NewItem(mnuLettersHelp, "mnuLettersHelpTech", QStringLiteral("Technical Support...")), &QAction::triggered, this, [] { HelpTechSupport(); });
    connect(NewItem(mnuLettersHelp, "mnuLettersHelpAbout", QStringLiteral("&About...")), &QAction::triggered, this, [] { ShowAbout(); });

    // The loop below registers only the direct items of each menu, so a shortcut on a Zoom or
    // Image submenu item would not be covered by it. The Window menu is still empty here because
    // it is filled on opening.
    m_menus = {mnuFile, MasterLettersMenu, mnuEdit, mnuView, mnuInsert, mnuFormat, mnuWindow, mnuLettersHelp};
    // The shortcuts work while the window (or its control) has the focus.
    for (QMenu *m : m_menus)
        addActions(m->actions());
}

// A close can take three paths. After the cleanup has run, a further request is simply accepted.
// With unloading set, the question is skipped. Otherwise LetterQueryUnload decides, and a refusal
// ignores the event, which leaves the window open and unchanged.
void frmLetters::closeEvent(QCloseEvent *e)
{
    if (m_unloaded) {
        e->accept();
        return;
    }
    if (!unloading && !LetterQueryUnload(this)) {
        e->ignore();
        return;
    }
    // Set before the cleanup, so that a close request arriving while CloseLetterWindow runs
    // returns at the top and does not start it a second time.
    m_unloaded = true;
    CloseLetterWindow(this);
    e->accept();
}

void frmLetters::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    ArrangeLetterWindow(this);
}

// Sees only presses that reach the window's own surface; clicks in the text come through the
// control's Click signal, connected in the constructor.
void frmLetters::mousePressEvent(QMouseEvent *e)
{
    LtrCloseHelpOnClick();
    QWidget::mousePressEvent(e);
}

void frmLetters::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // Other change events arrive here too, among them the palette change from the constructor,
    // when the ruler and the text control do not exist yet. The test keeps those from starting a
    // layout.
    if (e->type() == QEvent::WindowStateChange)
        ArrangeLetterWindow(this);
}
