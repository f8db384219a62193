// Opening, saving and closing letter files.

#include "letters/LetterBridge.h"
#include "letters/LetterLogic.h"
#include "letters/frmLetters.h"
#include "letters/modLetters.h"

#include "controls/richtext/TextControl.h"
#include "platform/Cursor.h"
#include "platform/MsgBox.h"
#include "platform/Paths.h"
#include "startup/modGlobal.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"
#include "workspace/modRecent.h"

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// The outcome of a save as LetterQueryUnload sees it. SaveLetterFile only ever sets it to false,
// so whoever reads it must set it to true beforehand.
bool SaveDone = false;

// Change events while a letter is put into its window do not mark it changed.
class SuppressChangeGuard
{
public:
    // Keeps the former value, so guards can be nested: the inner one's end does not switch change
    // events back on for the outer one.
    SuppressChangeGuard() : m_old(SuppressChange) { SuppressChange = true; }
    ~SuppressChangeGuard() { SuppressChange = m_old; }

private:
    bool m_old;
};

// The file a path names, found without regard to case when it is not there as written.
QString RealPath(const QString &path)
{
    return QFileInfo::exists(path) ? path : PathUtil::FindNoCase(path);
}

letter::LetterFormat ToFormat(int code)
{
    switch (code) {
    case LetterFormat::Container: return letter::LetterFormat::Txm;
    case LetterFormat::Rich: return letter::LetterFormat::Rtf;
    case LetterFormat::Html: return letter::LetterFormat::Html;
    // Any code other than the three above is handled as plain text.
    default: return letter::LetterFormat::PlainText;
    }
}

// True when another open letter (not w) already lives at path.
bool OwnedByAnotherLetter(frmLetters *w, const QString &path)
{
    // Both sides are compared in canonical form, so two spellings of one path can still match.
    const QString target = PathUtil::CanonicalForJudging(path);
    const int mine = w->slot();
    // Slots count from 1. A slot whose Path still ends in old.rtf while its FileName is Untitled:2
    // is passed over and does not block saving to old.rtf.
    for (int s = 1; s < Docs.size(); ++s) {
        const DocInfo &d = Docs[s];
        if (s == mine || d.Free || d.FileName.isEmpty() || d.Path.isEmpty())
            continue;
        // A reused slot keeps its last document's path until its own letter is saved: only a
        // letter whose name is its path's name owns that path.
        if (FileNameFromPath(d.Path) != d.FileName)
            continue;
        if (PathUtil::CanonicalForJudging(d.Path) == target)
            return true;
    }
    return false;
}

void RefuseSameName()
{
    Beep();
    MsgBox(QString::fromLatin1(LetterText::SameNameSave), Mb::OKOnly | Mb::Exclamation);
}

bool LoadLetterFile(const QString &pathIn, int code, bool fromDialog);

} // namespace

// Opens the given path, or asks for one when it is empty. A path off the source drive is tracked
// with Start here, then Good in LoadLetterFile or Bad below. The dialog way ends its own tracking
// before the load, so tracked stays false and a failed load does not report Bad a second time.
void FileOpenProc(const QString &pathIn)
{
    QString path = StripPathQuotes(pathIn);
    bool tracked = false;
    if (!path.isEmpty() && !OnSourceDrive(path)) {
        // Start has to come before the folder change, because Bad leads back to the folder that
        // was current at this point.
        LtrTrackPath(QStringLiteral("Start"));
        tracked = true;
        QDir::setCurrent(FolderOfPath(path));
    }
    bool fromDialog = false;
    if (path.isEmpty()) {
        frmMDI *ws = Workspace();
        if (!ws)
            return;
        CommonDialog &dlg = ws->CmDialog1;
        dlg.parent = ws;
        dlg.DialogTitle = QStringLiteral("Open file");
        dlg.FileName.clear();
        LtrTrackPath(QStringLiteral("Start"));
        dlg.InitDir = QDir::currentPath();
        dlg.Filter = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|Text Documents (*.txt)|*.txt|All Files (*.*)|*.*");
        dlg.FilterIndex = 1;
        dlg.DefaultExt.clear();
        dlg.Flags = 6148;
        dlg.CancelError = true;
        if (!dlg.ShowOpen() || dlg.FileName.isEmpty()) {
            LtrTrackPath(QStringLiteral("Bad"));
            return;
        }
        LtrTrackPath(QStringLiteral("Good"));
        path = StripPathQuotes(dlg.FileName);
        fromDialog = true;
    }
    if (!LoadLetterFile(path, LetterFormatCode(path), fromDialog) && tracked)
        LtrTrackPath(QStringLiteral("Bad")); // back to the folder the open started in
}

namespace {

// Returns true only when the letter stands in its window. The order matters: the name check and
// the reading come first, then slot and window, then the text, and last the record, so the early
// failures have nothing to undo.
bool LoadLetterFile(const QString &pathIn, int code, bool fromDialog)
{
    const QString path = pathIn;
    const QString name = FileNameFromPath(path);
    // Only names are compared, without folders and with regard to case: while /a/note.rtf is open,
    // /b/note.rtf is refused, but /b/Note.rtf passes this test.
    for (int s = 1; s < Docs.size(); ++s) {
        if (!Docs[s].Free && Docs[s].FileName == name) {
            Beep();
            MsgBox(QString::fromLatin1(LetterText::SameNameOpen), Mb::OKOnly | Mb::Exclamation);
            return false;
        }
    }
    if (!Workspace())
        return false;
    HourglassGuard hourglass;

    // The file is read into a detached letter first; only a letter that could be read gets a
    // window, so a failed open leaves no window, no slot taken and nothing to ask about.
    const QString real = RealPath(path);
    letter::LetterDoc ld;
    letter::ReadOptions options;
    // The folder comes from the file as found on disk, so that pictures are looked for beside the
    // real file.
    options.imagePath = FolderOfPath(real);
    if (!options.imagePath.isEmpty() && !QFileInfo(options.imagePath).isDir()) {
        // A container carries its pictures inside: its folder is not the letter's image folder.
        if (code != LetterFormat::Container)
            MsgBox(QStringLiteral("Invalid image path: ") + options.imagePath, Mb::OKOnly | Mb::Exclamation, QStringLiteral("Viewer"));
        options.imagePath.clear();
    }
    TextControlError = false;
    const letter::ReadResult read = letter::readLetterFile(real, ToFormat(code), ld, options);
    if (!read.ok) {
        QString message = read.error;
        if (message.isEmpty())
            message = QString::fromLatin1(LetterText::CantLoad) + path;
        if (code == LetterFormat::Container) {
            MsgBox(message, Mb::OKOnly);
        } else {
            // What the control's error event shows.
            Beep();
            MsgBox(message, Mb::OKOnly);
        }
        return false;
    }

    // Read once, so that locking and unlocking the workspace hang on the same value even if the
    // flag changes in between.
    const bool browser = MastersBrowserOpen;
    const int slot = AllocDocSlot();
    frmLetters *w = CreateLetterWindow();
    if (!w) {
        // The slot was taken before the window was tried, so it has to be given back here.
        FreeDocSlot(slot);
        return false;
    }
    if (slot < LetterWindows.size())
        LetterWindows[slot] = w;
    DocTable::bind(w, slot);
    if (!browser)
        LockWorkspace(true);
    // A letter that is the only one open goes to the top left corner. The cast yields null when
    // the parent is not a subwindow, and then nothing is moved.
    if (CountOpenDocuments() == 1)
        if (auto *sw = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            sw->move(0, 0);

    richtext::TextControl *tx = w->TXTextControl1;
    {
        SuppressChangeGuard quiet;
        tx->setViewMode(1);
        // The letter is moved out of ld, which must not be used after this.
        PutLetterIntoWindow(w, std::move(ld));
        if (!options.imagePath.isEmpty() && !tx->setViewImagePath(options.imagePath)) {
            MsgBox(QStringLiteral("Invalid image path: ") + options.imagePath, Mb::OKOnly | Mb::Exclamation, QStringLiteral("Viewer"));
            // A folder the control refuses is replaced by an empty one; the letter still opens.
            tx->setViewImagePath(QString());
        }
    }
    const bool source = OnSourceDrive(real);
    if (!source && !fromDialog)
        LtrTrackPath(QStringLiteral("Good"));
    // Path, title and FileName all come from the file as found: a request for note.rtf that finds
    // Note.rtf is recorded as Note.rtf. OwnedByAnotherLetter relies on FileName being the name
    // part of Path.
    Docs[slot].Path = real;
    w->setWindowTitle(FileNameFromPath(real));
    Docs[slot].FileName = w->windowTitle();
    // Letters from the source drive, or opened while the masters browser is up, go through
    // CutMasterBody. If it reports true, the caret goes behind the first character, or to 0 in an
    // empty letter.
    if (source || browser) {
        SuppressChangeGuard quiet;
        if (CutMasterBody(tx->document()))
            tx->setSelStart(qMin(1, tx->TextLength()));
    }
    // Cleared after the last step that alters the text, so a freshly opened letter does not count
    // as changed.
    Docs[slot].Modified = false;
    Docs[slot].SkipNextChange = false;
    RecordRecentFile(real, w);
    if (!browser)
        LockWorkspace(false);
    return true;
}

} // namespace

// Returns the chosen path, or an empty string when there is no workspace or the user cancels;
// callers take empty as "do not save". Nothing is written here.
QString SaveAsDialog(frmLetters *w)
{
    frmMDI *ws = Workspace();
    if (!ws)
        return QString();
    LtrTrackPath(QStringLiteral("Start"));
    CommonDialog &dlg = ws->CmDialog1;
    dlg.parent = ws;
    dlg.InitDir = LettersDir.isEmpty() ? QDir::currentPath() : LettersDir;
    dlg.DialogTitle = QStringLiteral("Save As");
    dlg.Filter = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|Text Document (*.txt)|*.txt");
    dlg.FilterIndex = 1;
    dlg.DefaultExt = QStringLiteral("rtf");
    const QString caption = w->windowTitle();
    // A caption such as "Untitled:3" is offered as plain "Untitled"; any other caption is offered
    // as it stands.
    dlg.FileName = caption.toUpper().startsWith(QLatin1String("UNTITLED:")) ? QStringLiteral("Untitled") : caption;
    dlg.Flags = 2054;
    dlg.CancelError = true;
    if (!dlg.ShowSave() || dlg.FileName.isEmpty()) {
        LtrTrackPath(QStringLiteral("Bad"));
        return QString();
    }
    const QString path = dlg.FileName;
    LtrTrackPath(QStringLiteral("Good"));
    return path;
}

// Saves to the letter's own path when it has one. An untitled letter, one without a path and one
// from the source drive go through SaveAsDialog first, and only then is the target checked against
// the other open letters.
void FileSaveProc(frmLetters *w)
{
    if (!w)
        return;
    Trap("FileSaveProc", [&] {
        DocInfo *d = w->record();
        if (!d)
            return;
        const QString caption = w->windowTitle();
        QString path;
        if (caption.startsWith(QLatin1String("Untitled:")) || caption.startsWith(QLatin1String("Untitled."))) {
            path = SaveAsDialog(w);
            SavingAs = true;
        } else {
            path = d->Path;
            // Files on the source drive are not written back, so such a letter needs a new place
            // just like one without a path.
            if (path.isEmpty() || OnSourceDrive(path)) {
                SavingAs = true;
                path = SaveAsDialog(w);
            }
        }
        if (!path.isEmpty()) {
            bool refused = false;
            if (SavingAs) {
                const QString name = FileNameFromPath(path);
                // Another open letter's name is refused in any folder, while the letter's own
                // caption is allowed: a.rtf may be saved as a.rtf elsewhere, but not as b.rtf
                // while b.rtf is open.
                for (int s = 1; s < Docs.size() && !refused; ++s)
                    if (!Docs[s].Free && Docs[s].FileName == name && caption != Docs[s].FileName)
                        refused = true;
                refused = refused || OwnedByAnotherLetter(w, path);
            }
            if (refused)
                RefuseSameName();
            else
                SaveLetterFile(w, path);
        }
        // SavingAs is shared with SaveLetterFile, so it is cleared here also after a cancelled
        // dialog, a refusal or a failed write.
        SavingAs = false;
    });
}

void FileSaveAsProc(frmLetters *w)
{
    if (!w)
        return;
    Trap("FileSaveAsProc", [&] {
        const QString path = SaveAsDialog(w);
        if (path.isEmpty())
            return;
        // Unlike FileSaveProc, this compares whole paths only, so an open letter of the same name
        // in another folder does not stop the save.
        if (OwnedByAnotherLetter(w, path)) {
            RefuseSameName();
            return;
        }
        // Tells SaveLetterFile to list the path among the recent files even when the letter
        // already had a name.
        SavingAs = true;
        SaveLetterFile(w, path);
        SavingAs = false;
    });
}

// Writes the letter to path and returns whether that worked. Title, path and the Modified flag
// change only after a successful write, so a failed save leaves the letter tied to its old file
// and still marked as changed.
bool SaveLetterFile(frmLetters *w, const QString &path)
{
    DocInfo *d = w->record();
    if (!d || path.isEmpty()) {
        SaveDone = false;
        return false;
    }
    // Has to be read before the title is replaced below, as it decides whether the file is new to
    // the recent list.
    const bool wasUntitled = w->windowTitle().startsWith(QLatin1String("Untitled"));
    const int code = LetterFormatCode(path);
    HourglassGuard hourglass;
    if (OnSourceDrive(path)) {
        Beep();
        MsgBox(LetterText::SourceDriveRefusal(), Mb::OKOnly | Mb::Exclamation);
        SaveDone = false;
        return false;
    }
    TextControlError = false;
    const letter::WriteResult result = WriteLetterOfWindow(w, path, ToFormat(code));
    if (!result.ok) {
        // "Can't open file: " only for a container that could not be created; any other
        // failure to write is "Can't save file: ".
        const QString message = result.error.isEmpty() ? QString::fromLatin1(LetterText::CantSave) + path : result.error;
        MsgBox(message, Mb::OKOnly);
        TextControlError = false;
        SaveDone = false;
        return false;
    }
    w->setWindowTitle(FileNameFromPath(path));
    d->FileName = w->windowTitle();
    d->Path = path;
    d->Modified = false;
    // A plain save of a letter that already has a name leaves the recent list as it is.
    if (wasUntitled || SavingAs) {
        RecordRecentFile(path, w);
        SavingAs = false;
    }
    return true;
}

// Returns true when the window may close: nothing changed, the user chose No, or the save worked.
// Cancel, a dismissed Save As dialog, a refused path and a failed write all return false and so
// keep the letter open.
bool LetterQueryUnload(frmLetters *w)
{
    if (!w)
        return true;
    DocInfo *d = w->record();
    if (!d || !d->Modified)
        return true;
    frmMDI *ws = Workspace();
    const QString title = ws ? ws->windowTitle() : QString();
    const int answer = MsgBox(CloseLetterPrompt(w->windowTitle()), Mb::YesNoCancel | Mb::Exclamation, title);
    if (answer == Mb::Cancel)
        return false;
    if (answer == Mb::No)
        return true;
    // Yes: this window's letter is written, whichever window is active.
    if (ws)
        if (auto *sw = qobject_cast<QMdiSubWindow *>(w->parentWidget()); sw && ws->isEnabled())
            ws->mdiArea()->setActiveSubWindow(sw);
    QString path;
    if (w->windowTitle().startsWith(QLatin1String("Untitled")) || d->Path.isEmpty() || OnSourceDrive(d->Path)) {
        // A letter without a file of its own, or one from the source drive, which is never
        // written: the user picks where it goes.
        path = SaveAsDialog(w);
        if (path.isEmpty())
            return false;
        if (OwnedByAnotherLetter(w, path)) {
            RefuseSameName();
            return false;
        }
    } else {
        path = d->Path;
    }
    // Makes SaveLetterFile record the path as recent, here even for a letter saved to its own
    // file.
    SavingAs = true;
    // SaveLetterFile reports failure through this flag too but never sets it to true, so it must
    // start out true. In the next line the call runs before the flag is read, so a failure during
    // the call counts.
    SaveDone = true;
    SaveDone = SaveLetterFile(w, path) && SaveDone;
    SavingAs = false;
    return SaveDone;
}

// Closes without the save question: unloading is set first because the window's closeEvent checks
// it, and unsaved changes are dropped.
void UnloadLetter(frmLetters *w)
{
    if (!w)
        return;
    w->unloading = true;
    w->close();
}
