/*
 * Opens, locks, arranges and closes the main workspace window in its letters or forms mode, chosen
 * by AppMode. ShowWorkspace creates the window and LoadWorkspace sets it up in a fixed order:
 * menus and bars, placement, showing, document table, then any command-line document and the
 * helper screen. Workspace gives other code the live window, or null once it has unloaded. Closing
 * has two parts, CloseAllDocuments for the documents and UnloadWorkspace for the window's own
 * state.
 */
#include "workspace/modMDI.h"

#include "controls/richtext/ParagraphBar.h"
#include "controls/richtext/TextControl.h"
#include "controls/richtext/StatusBar.h"
#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "platform/Cursor.h"
#include "shared/Globals.h"
#include "startup/frmAbout.h"
#include "startup/frmMain.h"
#include "startup/modGlobal.h"
#include "startup/modMain.h"
#include "workspace/modDocs.h"
#include "forms/modForms.h"
#include "workspace/modOutline.h"
#include "workspace/modRecent.h"
#include "workspace/modMDIHelp.h"
#include "workspace/Tiling.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

// A QPointer turns null by itself when the window is destroyed, so no stale address is left here.
QPointer<frmMDI> g_workspace;

// The folder the program started in, for a relative path on the command line (the workspace
// makes the application folder current before it opens that document).
const QString g_startFolder = QDir::currentPath();

// A separate flag, because an empty replacement text is a valid setting and differs from having no
// replacement.
bool g_commandLineSet = false;
QString g_commandLine;

// A menu's entry in the menu bar is its menuAction, so that is what gets hidden, not the popup. A
// null menu is skipped.
void SetMenuVisible(QMenu *m, bool on)
{
    if (m)
        m->menuAction()->setVisible(on);
}

void SetMenuEnabled(QMenu *m, bool on)
{
    if (m)
        m->menuAction()->setEnabled(on);
}

// Loading and unloading both ask here, so AppMode must stay the same while the workspace is open,
// or the position would be saved under the other mode's section.
QString PlacementSection()
{
    return AppMode == 1 ? QStringLiteral("LettersMDIWindow") : QStringLiteral("FormsMDIWindow");
}

// The forms set-up of the workspace load.
void InitFormsWorkspace(frmMDI *w, const QString &commandLine)
{
    MastersBrowserOpen = false;
    w->Picture1->setVisible(false);
    SetMenuVisible(w->MasterFormsMenu, true);
    w->MasterFormsCategory = LoadFormsCategoryMenu(w->MasterFormsMenu);
    w->cboFont->clear();
    w->cboFont->addItems(QFontDatabase::families());
    w->cboSize->clear();
    w->cboSize->addItems({QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                          QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
                          QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("26"),
                          QStringLiteral("28"), QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("72")});
    w->cboZoom->clear();
    w->cboZoom->addItems({QStringLiteral("140%"), QStringLiteral("120%"), QStringLiteral("100%"),
                          QStringLiteral("80%"), QStringLiteral("60%"), QStringLiteral("40%")});
    FillColorIndex = 15;
    TextColorIndex = 3;
    PainterState = 0;
    // Comes last, so the font, size and zoom lists are filled before a form is opened.
    if (!commandLine.isEmpty())
        FormOpenProc(commandLine);
}

} // namespace

// The window object can outlive its closing for a while; callers get null from the moment it
// counts as unloaded.
frmMDI *Workspace()
{
    return g_workspace && !g_workspace->unloaded() ? g_workspace.data() : nullptr;
}

void ShowWorkspace()
{
    // A workspace that has closed (and waits to be destroyed) is never shown again.
    if (g_workspace && g_workspace->unloaded())
        g_workspace = nullptr;
    if (g_workspace) {
        g_workspace->show();
        g_workspace->raise();
        return;
    }
    // Stored before the load starts, so that code running during the load, such as FileNewProc,
    // can already find the window through Workspace.
    g_workspace = new frmMDI;
    LoadWorkspace(g_workspace);
}

QString WorkspaceCommandLine()
{
    if (g_commandLineSet)
        return g_commandLine;
    // The first argument is the program itself and is dropped.
    return CommandLineDocument(QCoreApplication::arguments().mid(1), g_startFolder);
}

// All arguments are joined into one path, so an unquoted name with spaces still works: "My" and
// "Letter.txt" with the start folder "C:/Work" give "C:/Work/My Letter.txt". Empty input gives an
// empty text, and whether the file exists is not checked.
QString CommandLineDocument(const QStringList &args, const QString &startFolder)
{
    QString text = args.join(QLatin1Char(' ')).trimmed();
    if (text.isEmpty())
        return text;
    if (QFileInfo(text).isRelative())
        text = QDir(startFolder).absoluteFilePath(text);
    return text;
}

// A null pointer removes the replacement and brings back the real command line.
void SetCommandLineForTesting(const QString *text)
{
    g_commandLineSet = text != nullptr;
    g_commandLine = text ? *text : QString();
}

void LoadWorkspace(frmMDI *w)
{
    const QString commandLine = WorkspaceCommandLine();

    SuppressChange = false;
    PollEnabled = true;
    ZoomClickEnabled = true;
    ParagraphBarOn = true;
    LoadProjectPics(w);
    SavingAs = false;
    LetterCount = 0;
    // Stays true until the command-line document has been dealt with, and is cleared before the
    // helper screen appears.
    Starting = true;
    SetMenuVisible(w->MasterLettersMenu, true);

    const bool letters = AppMode == 1;
    if (letters) {
        w->setWindowTitle(QStringLiteral("Korvel Fairmarch Business") + QStringLiteral(" Letters"));
        w->Timer1->stop();
        w->Timer1->setInterval(0);
        w->picToolbar->setVisible(false);
        w->TXButtonBar1->setVisible(false);
        w->TXStatusBar1->setVisible(false);
        SetMenuVisible(w->MasterFormsMenu, false);
        SetMenuVisible(w->FormsHelpMenu, false);
        w->MasterLettersCategory = LoadLettersCategoryMenu(w->MasterLettersMenu);
        w->Picture1->setVisible(false);
        for (QMenu *m : {w->FileMenu, w->EditMenu, w->FormatMenu, w->mnuObject, w->ViewMenu, w->WindowMenu})
            SetMenuVisible(m, false);
    } else {
        MasterDrawingToolbar = false;
        MasterFileToolbar = true;
        SheetFileToolbar = true;
        SheetDrawingToolbar = true;
        SheetFormatToolbar = true;
        MasterFormatToolbar = false;
        CreatingSheet = false;
        for (QAction *a : {w->ViewFOT, w->ViewOBT, w->ViewFMT})
            a->setChecked(false);
        MastersBrowserOpen = false;
        w->setWindowTitle(QStringLiteral("Korvel Fairmarch Business") + QStringLiteral(" Forms"));
        NoSheetStateSet = false;
        // A negative interval cannot be set on a timer: it is taken as 0, the poller off.
        const int interval = FormTimer > 0 ? FormTimer : 0;
        w->Timer1->setInterval(interval);
        // A running Qt timer with interval 0 fires on every pass of the event loop, so 0 must stop
        // the timer and not merely be set.
        if (interval > 0)
            w->Timer1->start();
        else
            w->Timer1->stop();
        w->picToolbar->setVisible(false);
        w->TXButtonBar1->setVisible(false);
        w->TXStatusBar1->setVisible(false);
        for (QMenu *m : {w->mnuFile, w->MasterLettersMenu, w->LettersHelpMenu})
            SetMenuVisible(m, false);
        w->Picture1->setVisible(false);
    }
    w->setAccessibleName(w->windowTitle());

    RestoreWindowPos(w, PlacementSection());
    // Follows the restored position, so a maximised main menu window wins over the saved state.
    // The flag is added to the states already set.
    if (frmMain *main = MainMenuWindow(); main && main->isMaximized())
        w->setWindowState(w->windowState() | Qt::WindowMaximized);

    // The workspace appears before the main menu window hides, so the program is not left without
    // a window in between.
    w->show();
    if (frmMain *main = MainMenuWindow())
        main->hide();
    if (!AppFolder.isEmpty())
        QDir::setCurrent(AppFolder);

    // Must precede the table set-up and any opening of documents, since DocTable reads this global
    // to choose its tables.
    LettersMode = letters;
    if (letters) {
        NewLetterViewMode = 1;
        DocTable::reset(true);
        // The first letter window's load and unload leave slot 1 free and the letters toolbar
        // in its no-letter state; that end state is all the workspace needs.
        Docs[1].Modified = false;
        // With slot 1 free, the next alloc returns 1, so the first letter does not start at a new
        // slot 2.
        Docs[1].Free = true;
        SetLetterToolbarState(nullptr, false);
        w->picToolbar->setVisible(true);
        w->TXStatusBar1->setVisible(true);
        LetterCount = 0;
    } else {
        DocTable::reset(false);
        InitFormsWorkspace(w, commandLine);
    }

    RefreshRecentFiles();
    // Waits until the tables are reset, because the reset discards their contents. In forms mode
    // the document was opened by InitFormsWorkspace.
    if (letters && !commandLine.isEmpty())
        FileOpenProc(commandLine);
    Starting = false;

    if (UseMDIHelp)
        ShowHelperScreen(w);
    // Runs at the end so that the menus reflect any document opened during the load.
    w->refreshMenus();
}

// With three documents and a Cancel at the second, the result is false, the third is not asked and
// the unload loop is never reached. With no documents the result is true.
bool CloseAllDocuments(frmMDI *w)
{
    // First every document is asked; one Cancel stops the whole close before anything closes.
    QList<QPointer<QWidget>> docs;
    // Guarded pointers are kept because a question or an unload may destroy other windows on the
    // list; those then read as null and are skipped.
    for (QWidget *d : w->documentWindows())
        docs << d;
    for (const QPointer<QWidget> &d : docs) {
        if (!d)
            continue;
        bool mayClose = true;
        if (auto *letter = qobject_cast<frmLetters *>(d.data()))
            mayClose = LetterQueryUnload(letter);
        else
            mayClose = FormQueryUnload(d);
        if (!mayClose)
            return false;
    }
    // Then each unloads, without being asked again.
    for (const QPointer<QWidget> &d : docs) {
        if (!d)
            continue;
        if (auto *letter = qobject_cast<frmLetters *>(d.data()))
            UnloadLetter(letter);
        else
            UnloadForm(d);
    }
    return true;
}

// Documents are not touched here. The browser is closed first, and the timer is stopped so that
// the forms poller no longer ticks for a window that is going away.
void UnloadWorkspace(frmMDI *w)
{
    if (QWidget *browser = MastersBrowser())
        browser->close();
    w->Timer1->stop();
    SaveWindowPos(w, PlacementSection());
    if (frmMain *main = MainMenuWindow())
        main->show();
}

// Calls are not counted: one call with false enables everything listed, however many calls with
// true came before. Pending events are processed even when there is no workspace, and
// SuppressChange is false on return whatever it was before.
void LockWorkspace(bool busy)
{
    frmMDI *w = Workspace();
    if (w) {
        const bool on = !busy;
        if (AppMode == 1) {
            for (QMenu *m : {w->mnuFile, w->MasterLettersMenu, w->LettersHelpMenu})
                SetMenuEnabled(m, on);
            w->picToolbar->setEnabled(on);
            w->TXButtonBar1->setEnabled(on);
            // A letter window has menus of its own, and only those of the current letter are
            // switched.
            if (auto *letter = qobject_cast<frmLetters *>(w->currentDocument()))
                for (QMenu *m : letter->letterMenus())
                    SetMenuEnabled(m, on);
        } else {
            for (QMenu *m : {w->FileMenu, w->MasterFormsMenu, w->EditMenu, w->FormatMenu, w->mnuObject,
                             w->ViewMenu, w->WindowMenu, w->FormsHelpMenu})
                SetMenuEnabled(m, on);
            for (QWidget *p : {w->Panel3D1, w->Panel3D3, w->Panel3D5})
                p->setEnabled(on);
        }
    }
    // Pending events run now (user input is held back until the caller's work is done); the
    // change events among them do not mark a letter changed.
    SuppressChange = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    SuppressChange = false;
}

namespace {

// Lines the minimised windows up along the bottom; returns the height their rows take.
int ArrangeIcons(QMdiArea *area)
{
    QList<QMdiSubWindow *> icons;
    QList<QSize> sizes;
    for (QMdiSubWindow *sw : area->subWindowList(QMdiArea::CreationOrder))
        if (sw->isVisible() && sw->isMinimized()) {
            icons << sw;
            sizes << sw->size();
        }
    const QSize room = area->viewport()->size();
    const QList<QPoint> at = IconPositions(sizes, room);
    // Starts at the full height, so no icons gives 0. In a viewport 600 high with icons at y 570
    // and 540, top ends at 540 and the result is 60.
    int top = room.height();
    for (int i = 0; i < icons.size(); ++i) {
        icons[i]->move(at[i]);
        top = std::min(top, at[i].y());
    }
    return room.height() - top;
}

} // namespace

// A value of 0 cascades, 3 lines up the icons only, and other values tile, with 2 passing true to
// TileRects as its last argument.
void Arrange(frmMDI *w, int how)
{
    if (!w)
        return;
    QMdiArea *area = w->mdiArea();
    if (how == 0) {
        area->cascadeSubWindows();
        return;
    }
    // Icons are placed before the tiles because the height of their rows is taken off the tiling
    // area.
    const int iconRows = ArrangeIcons(area);
    if (how == 3)
        return;
    QList<QMdiSubWindow *> tiles;
    for (QMdiSubWindow *sw : area->subWindowList(QMdiArea::CreationOrder))
        if (sw->isVisible() && !sw->isMinimized())
            tiles << sw;
    const QSize room = area->viewport()->size();
    // For a viewport 600 high and 60 of icon rows, the tiles share 540. The lower limit of 1 keeps
    // the area from becoming empty when the icons fill the viewport.
    const QList<QRect> rects = TileRects(int(tiles.size()), QRect(0, 0, room.width(), std::max(1, room.height() - iconRows)), how == 2);
    for (int i = 0; i < tiles.size(); ++i) {
        // A maximised window is brought back to normal first, so that it takes its tile as an
        // ordinary window.
        if (tiles[i]->isMaximized())
            tiles[i]->showNormal();
        tiles[i]->setGeometry(rects[i]);
    }
}

void HelpContents()
{
    DoHelp(HelpCode::Contents);
}

void HelpIndex()
{
    DoHelp(HelpCode::Index);
}

void HelpUsingHelp()
{
    DoHelp(HelpCode::UsingHelp);
}

void HelpTechSupport()
{
    DoHelp(HelpCode::TechSupport);
}

void ShowAbout()
{
    StartupDone = false;
    ShowAboutBox(Workspace());
}

// These commands depend only on whether there is a current document, so this has to run again
// whenever that changes.
void EnableFormsFileMenu(frmMDI *w)
{
    const bool any = w->currentDocument() != nullptr;
    for (QAction *a : {w->FileClose, w->FileSave, w->FileSaveAs, w->FilePrintArea, w->FilePrintTitles, w->FilePrint,
                       w->FilePageSetup, w->FilePrintSetup, w->FilePrintPreview})
        a->setEnabled(any);
}

void CloseHelpOnClick()
{
    // The close request is sent only while HelpShown is set, so ordinary clicks do not reach the
    // help system.
    if (HelpShown)
        DoHelp(HelpCode::Close);
}
