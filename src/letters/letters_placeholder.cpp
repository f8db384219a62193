// PLACEHOLDER until the letter window and the letter opener land (letters side). A plain text
// window stands in for the letter window, so that the workspace can be built and tried.

#include "letters/frmLetters.h"
#include "letters/modLetters.h"

#include "platform/MsgBox.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"
#include "workspace/modOutline.h"
#include "workspace/modRecent.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTextEdit>
#include <QVBoxLayout>

frmLetters::frmLetters(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmLetters"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    TXTextControl1 = new QTextEdit(this);
    TXTextControl1->setAccessibleName(QStringLiteral("Letter text"));
    lay->addWidget(TXTextControl1);

    mnuFile = new QMenu(QStringLiteral("&File"), this);
    QAction *nw = mnuFile->addAction(QStringLiteral("&New"));
    QAction *op = mnuFile->addAction(QStringLiteral("&Open..."));
    QAction *sep = mnuFile->addSeparator();
    QAction *exit = mnuFile->addAction(QStringLiteral("Main Menu"));
    AttachRecentFileItems(this, mnuFile, sep);
    connect(nw, &QAction::triggered, this, [] { FileNewProc(); });
    connect(op, &QAction::triggered, this, [] { FileOpenProc(QString()); });
    // The workspace is looked up at the click, not captured, so the item does nothing when there
    // is none by then.
    connect(exit, &QAction::triggered, this, [] { if (Workspace()) Workspace()->close(); });
    MasterLettersMenu = new QMenu(QStringLiteral("&Masters"), this);
    LoadLettersCategoryMenu(MasterLettersMenu);
    mnuLettersHelp = new QMenu(QStringLiteral("&Help"), this);
    connect(mnuLettersHelp->addAction(QStringLiteral("Contents")), &QAction::triggered, this, [] { HelpContents(); });
    connect(mnuLettersHelp->addAction(QStringLiteral("About...")), &QAction::triggered, this, [] { ShowAbout(); });
    m_menus = {mnuFile, MasterLettersMenu, mnuLettersHelp};
    // The window deletes itself once a close is accepted; pointers to it must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
}

// The slot is given back only once the close is certain. An ignored close keeps both window and
// slot, and a window with unloading set skips the question.
void frmLetters::closeEvent(QCloseEvent *e)
{
    if (!unloading && !LetterQueryUnload(this)) {
        e->ignore();
        return;
    }
    FreeDocSlot(DocSlotOf(this));
    e->accept();
}

// Returns null without a workspace. The window is made without a parent and then handed to the
// workspace.
frmLetters *CreateLetterWindow()
{
    frmMDI *ws = Workspace();
    if (!ws)
        return nullptr;
    auto *w = new frmLetters;
    ws->addDocumentWindow(w);
    return w;
}

// An empty path brings up the open dialog; cancelling it changes nothing.
void FileOpenProc(const QString &pathIn)
{
    frmMDI *ws = Workspace();
    if (!ws)
        return;
    QString path = pathIn;
    if (path.isEmpty()) {
        ws->CmDialog1.parent = ws;
        ws->CmDialog1.Filter = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|All files (*.*)|*.*");
        if (!ws->CmDialog1.ShowOpen())
            return;
        path = ws->CmDialog1.FileName;
    }
    QFile f(path);
    // The file is opened before a slot is taken, so a file that can't be read leaves no slot or
    // window behind.
    if (!f.open(QIODevice::ReadOnly)) {
        MsgBox(QStringLiteral("Can't open file: ") + path, Mb::OKOnly | Mb::Exclamation);
        return;
    }
    // The bytes are taken as UTF-8 and shown as plain text, so an RTF file appears with its
    // markup.
    const QString text = QString::fromUtf8(f.readAll());
    const int slot = AllocDocSlot();
    frmLetters *w = CreateLetterWindow();
    if (slot < LetterWindows.size())
        LetterWindows[slot] = w;
    w->setProperty("Tag", QString::number(slot));
    const QString name = FileNameFromPath(path);
    Docs[slot].FileName = name;
    w->setWindowTitle(name);
    {
        // The former value is put back rather than false, so a suppression begun by a caller stays
        // in force.
        const bool old = SuppressChange;
        SuppressChange = true;
        w->TXTextControl1->setPlainText(text);
        SuppressChange = old;
    }
    RecordRecentFile(path, w);
}

// Returns true when the window may close. Only Cancel keeps it open.
bool LetterQueryUnload(frmLetters *w)
{
    const int slot = DocSlotOf(w);
    // The range test comes first because it guards the index into Docs; a window without a valid
    // slot closes without a question.
    if (slot < 1 || slot >= Docs.size() || !Docs[slot].Modified)
        return true;
    const int answer = MsgBox(QStringLiteral("The text in [") + w->windowTitle() + QStringLiteral("] has changed.") +
                                  QStringLiteral("\r\n\r\nDo you want to save the changes?"),
                              Mb::YesNoCancel | Mb::Exclamation);
    return answer != Mb::Cancel;
}

// The flag has to be set before close(), since closeEvent reads it to decide whether to ask.
void UnloadLetter(frmLetters *w)
{
    if (!w)
        return;
    w->unloading = true;
    w->close();
}
