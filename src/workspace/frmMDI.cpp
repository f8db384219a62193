// The workspace window's widgets, menus and event bindings. The logic lives in modMDI.cpp.

#include "workspace/modMDI.h"
#include "platform/Menus.h"

#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "controls/richtext/ParagraphBar.h"
#include "controls/richtext/TextControl.h"
#include "controls/richtext/StatusBar.h"
#include "platform/Twips.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"
#include "workspace/modDocs.h"
#include "forms/FormsBars.h"
#include "forms/cmd/modFormsCmd.h"
#include "forms/modForms.h"
#include "workspace/modRecent.h"
#include "workspace/LettersToolbar.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The parent owns the new bar, so nobody has to delete it.
QWidget *NewBar(QWidget *parent, const char *name, const QString &accessible)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(accessible);
    return w;
}

// The sub-window of one document: keeps its own guarded pointer to the document widget and
// goes away when the document does.
class DocSubWindow : public QMdiSubWindow
{
public:
    explicit DocSubWindow(QWidget *parent) : QMdiSubWindow(parent) {}
    // A frame going away takes its document with it: by then the frame is no sub-window any
    // more, so the document's "close my frame" handler is cut first.
    ~DocSubWindow() override { QObject::disconnect(docGone); }
    // Becomes null by itself when the document is destroyed, so a frame that outlives its document
    // for a moment never hands out a dead pointer.
    QPointer<QWidget> doc;
    QMetaObject::Connection docGone;
};

} // namespace

frmMDI::frmMDI(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMDI"));
    // An accepted close also deletes the window, so pointers to it end there.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(Twips::ToPixelsX(11085), Twips::ToPixelsY(6405));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("WorkspaceClient"));
    central->setAccessibleName(QStringLiteral("Workspace"));
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    picToolbar = NewBar(central, "picToolbar", QStringLiteral("Tool Bar"));
    picToolbar->setFixedHeight(Twips::ToPixelsY(390));
    picToolbar->setAutoFillBackground(true);
    {
        QPalette pal = picToolbar->palette();
        pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
        picToolbar->setPalette(pal);
    }
    // Needs picToolbar to exist already, as the buttons are created as its children.
    BuildLettersToolbar(this);

    TXButtonBar1 = new richtext::ParagraphBar(central);
    TXButtonBar1->setObjectName(QStringLiteral("TXButtonBar1"));
    TXButtonBar1->setAccessibleName(QStringLiteral("Paragraph Bar"));
    connect(TXButtonBar1, &richtext::ParagraphBar::MouseDown, this, [] { CloseHelpOnClick(); });
    TXStatusBar1 = new richtext::StatusBar(central);
    TXStatusBar1->setObjectName(QStringLiteral("TXStatusBar1"));
    TXStatusBar1->setAccessibleName(QStringLiteral("Status Bar"));

    Picture1 = NewBar(central, "Picture1", QStringLiteral("Forms Tool Bar"));
    BuildFormsToolbars(this);

    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    m_mdi->setAccessibleName(QStringLiteral("Documents"));
    m_mdi->setBackground(QColor(0xC0, 0xC0, 0xC0));

    // The order of these calls is the order on screen from top to bottom. Only the document area
    // has a stretch factor, so it takes the height that the bars leave over.
    lay->addWidget(picToolbar);
    lay->addWidget(TXButtonBar1);
    lay->addWidget(Picture1);
    lay->addWidget(m_mdi, 1);
    lay->addWidget(TXStatusBar1);
    setCentralWidget(central);

    // Only created and set to 500 milliseconds here; the constructor neither starts it nor
    // connects it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);

    buildLettersMenus();
    buildFormsMenus();
    // Copies the menu pointers, so it has to follow both menu builders. refreshMenus falls back on
    // this list when the current document brings no menus of its own.
    m_ownMenus = {mnuFile, MasterLettersMenu, LettersHelpMenu, FileMenu, MasterFormsMenu, EditMenu,
                  FormatMenu, mnuObject, ViewMenu, WindowMenu, FormsHelpMenu};

    BindFormWindowCommands(this);

    // Once the waiting window is really activated, m_pending has done its work and Qt's own
    // current window counts again. The menus are refreshed for each change, since a letter may
    // bring its own.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sw) {
        if (sw && sw == m_pending)
            m_pending = nullptr;
        refreshMenus();
    });

    // Clicks on the workspace's bars and background close an open help window.
    for (QWidget *w : {picToolbar, Panel3D1, Panel3D3, Panel3D5, m_mdi->viewport()})
        w->installEventFilter(this);

    refreshMenus();
}

frmMDI::~frmMDI() = default;

void frmMDI::buildLettersMenus()
{
    mnuFile = NewMenu(this, "mnuFile", QStringLiteral("&File"));
    // The letter window's shortcuts, so that they also work before the first letter is open.
    mnuFile_New = NewItem(mnuFile, "mnuFile_New", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFile_Open = NewItem(mnuFile, "mnuFile_Open", QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    // Element 0 is the separator above the recent files and elements 1 to 6 are the entries. At
    // first only entry 1 is visible, without the separator.
    mnuRecentFile[0] = mnuFile->addSeparator();
    mnuRecentFile[0]->setObjectName(QStringLiteral("mnuRecentFile0"));
    mnuRecentFile[0]->setVisible(false);
    for (int i = 1; i <= 6; ++i) {
        mnuRecentFile[i] = mnuFile->addAction(QStringLiteral("Recent file %1").arg(i));
        mnuRecentFile[i]->setObjectName(QStringLiteral("mnuRecentFile%1").arg(i));
        mnuRecentFile[i]->setVisible(i == 1);
        // The number is captured by value, so each entry keeps its own index after the loop has
        // moved on.
        connect(mnuRecentFile[i], &QAction::triggered, this, [i] { OpenRecentLetter(i); });
    }
    mnuFile->addSeparator();
    mnuFileExit = NewItem(mnuFile, "mnuFileExit", QStringLiteral("Main Menu"));
    connect(mnuFile_New, &QAction::triggered, this, [] { CloseHelpOnClick(); FileNewProc(); });
    connect(mnuFile_Open, &QAction::triggered, this, [] { CloseHelpOnClick(); FileOpenProc(QString()); });
    // Goes through closeEvent, so a document that refuses to close also keeps the workspace open.
    connect(mnuFileExit, &QAction::triggered, this, [this] { close(); });

    MasterLettersMenu = NewMenu(this, "MasterLettersMenu", QStringLiteral("&Masters"));

    LettersHelpMenu = NewMenu(this, "LettersHelpMenu", QStringLiteral("&Help"));
    LettersHelpContents = NewItem(LettersHelpMenu, "LettersHelpContents", QStringLiteral("Contents"));
    LettersHelpIndex = NewItem(LettersHelpMenu, "LettersHelpIndex", QStringLiteral("Index"));
    LettersHelpHelp = NewItem(LettersHelpMenu, "LettersHelpHelp", QStringLiteral("Using Help"));
    LettersHelpMenu->addSeparator();
    LettersHelpTech = NewItem(LettersHelpMenu, "LettersHelpTech", QStringLiteral("Technical Support..."));
    LettersHelpAbout = NewItem(LettersHelpMenu, "LettersHelpAbout", QStringLiteral("About..."));
    connect(LettersHelpContents, &QAction::triggered, this, [] { HelpContents(); });
    connect(LettersHelpIndex, &QAction::triggered, this, [] { HelpIndex(); });
    connect(LettersHelpHelp, &QAction::triggered, this, [] { HelpUsingHelp(); });
    connect(LettersHelpTech, &QAction::triggered, this, [] { HelpTechSupport(); });
    connect(LettersHelpAbout, &QAction::triggered, this, [] { ShowAbout(); });
}

void frmMDI::buildFormsMenus()
{
    // Runs first because the connections below use the menus and actions of the forms side.
    BuildFormsMenus(this);
    for (int i = 1; i <= 6; ++i)
        connect(mnuRecentForm[i], &QAction::triggered, this, [i] { OpenRecentForm(i); });
    // The items are enabled or disabled just as the menu opens, so they match the state at that
    // moment.
    connect(FileMenu, &QMenu::aboutToShow, this, [this] { EnableFormsFileMenu(this); });
    quorix::forms::BindFormsCommands(this);

    connect(FormsHelpContents, &QAction::triggered, this, [] { HelpContents(); });
    connect(FormsHelpIndex, &QAction::triggered, this, [] { HelpIndex(); });
    connect(FormsHelpHelp, &QAction::triggered, this, [] { HelpUsingHelp(); });
    connect(FormsHelpTech, &QAction::triggered, this, [] { HelpTechSupport(); });
    connect(FormsHelpAbout, &QAction::triggered, this, [] { ShowAbout(); });
}

// Wraps a document in a frame, shows it and tries to make it current. Document and frame are tied
// together in both directions: when either one goes, the other follows.
QMdiSubWindow *frmMDI::addDocumentWindow(QWidget *w)
{
    if (!w)
        return nullptr;
    // A document already framed in this area gets its existing frame back, with no second one made
    // and no change of the active window.
    if (auto *existing = qobject_cast<QMdiSubWindow *>(w->parentWidget()); existing && existing->mdiArea() == m_mdi)
        return existing;
    auto *sw = new DocSubWindow(m_mdi);
    sw->setAttribute(Qt::WA_DeleteOnClose);
    sw->doc = w;
    w->setAttribute(Qt::WA_DeleteOnClose);
    sw->setWidget(w);
    sw->setObjectName(w->objectName() + QStringLiteral("Frame"));
    m_mdi->addSubWindow(sw);
    // The frame may be deleted before the queued work runs, so the handler holds a guarded pointer
    // and not the bare one.
    QPointer<QMdiSubWindow> guard(sw);
    // The document going away (closed or destroyed) takes its frame with it.
    sw->docGone = connect(w, &QObject::destroyed, this, [this, guard] {
        // Queued because the document is still being destroyed at this point; the frame closes
        // once control is back in the event loop, and WA_DeleteOnClose then deletes it.
        if (guard)
            QMetaObject::invokeMethod(guard, "close", Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, [this] { refreshMenus(); }, Qt::QueuedConnection);
    });
    // Also queued, so the menus are chosen after the frame's destruction has finished and not in
    // the middle of it.
    connect(sw, &QObject::destroyed, this, [this] { QMetaObject::invokeMethod(this, [this] { refreshMenus(); }, Qt::QueuedConnection); });
    sw->show();
    m_mdi->setActiveSubWindow(sw);
    // A disabled workspace (the masters browser is open) may not activate a child: the new
    // window then counts as the current one and is activated when the workspace is enabled.
    m_pending = m_mdi->currentSubWindow() == sw ? nullptr : sw;
    refreshMenus();
    return sw;
}

// Brings a document's frame to the front. A null pointer, or a widget without a frame in this
// area, is ignored and leaves the current document as it was.
void frmMDI::makeCurrentDocument(QWidget *w)
{
    auto *sw = w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
    if (!sw || sw->mdiArea() != m_mdi)
        return;
    m_mdi->setActiveSubWindow(sw);
    // When the activation did not take effect at once, the frame is remembered, and
    // currentDocument reports it as current in the meantime.
    m_pending = m_mdi->currentSubWindow() == sw ? nullptr : sw;
    refreshMenus();
}

QWidget *frmMDI::currentDocument() const
{
    // A waiting window takes precedence over the one Qt calls current. If A is active and B was
    // opened while the workspace was disabled, B is returned.
    QMdiSubWindow *sw = m_pending ? m_pending.data() : m_mdi->currentSubWindow();
    // dynamic_cast is used because DocSubWindow has no Q_OBJECT macro, so qobject_cast cannot tell
    // it from a plain sub-window.
    if (auto *d = dynamic_cast<DocSubWindow *>(sw))
        return d->doc;
    return sw ? sw->widget() : nullptr;
}

QList<QWidget *> frmMDI::documentWindows() const
{
    QList<QWidget *> out;
    // Creation order stays the same whichever window is active. A frame whose document is already
    // destroyed is left out below.
    for (QMdiSubWindow *sw : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        QWidget *doc = nullptr;
        if (auto *d = dynamic_cast<DocSubWindow *>(sw))
            doc = d->doc;
        else
            doc = sw->widget();
        if (doc)
            out << doc;
    }
    return out;
}

// Chooses between the workspace's own menus and those of the current letter, and rebuilds the menu
// bar only when the choice has changed.
void frmMDI::refreshMenus()
{
    QList<QMenu *> want = m_ownMenus;
    if (auto *letter = qobject_cast<frmLetters *>(currentDocument())) {
        // A letter without menus leaves the workspace's own list in place, so the bar does not go
        // empty.
        const QList<QMenu *> own = letter->letterMenus();
        if (!own.isEmpty())
            want = own;
    }
    want.removeAll(nullptr);
    // The count is compared too, because a deleted menu takes its entry off the bar. With eleven
    // menus wanted and ten on the bar, it is rebuilt even if the lists agree.
    if (want == m_shownMenus && menuBar()->actions().size() == want.size())
        return;
    // Takes the entries off the bar without deleting the menus, so they can be put back later.
    menuBar()->clear();
    for (QMenu *m : want)
        menuBar()->addMenu(m);
    m_shownMenus.clear();
    for (QMenu *m : want)
        m_shownMenus << m;
}

void frmMDI::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // Catches up on an activation that could not happen while the workspace was disabled. The
    // pointer is copied and m_pending cleared first, so that handlers running during the
    // activation no longer see a waiting window.
    if (e->type() == QEvent::EnabledChange && isEnabled() && m_pending) {
        QMdiSubWindow *sw = m_pending;
        m_pending = nullptr;
        m_mdi->setActiveSubWindow(sw);
        refreshMenus();
    }
}

void frmMDI::closeEvent(QCloseEvent *e)
{
    // After the unload has begun, further close requests are accepted without asking the documents
    // again.
    if (m_unloaded) {
        e->accept();
        return;
    }
    // Closing the documents can lead to another close request before it is finished; that inner
    // request is refused so that the sequence does not start twice.
    if (m_closing) {
        e->ignore();
        return;
    }
    m_closing = true;
    const bool ok = CloseAllDocuments(this);
    m_closing = false;
    // A refusal by the documents cancels the close. Since m_closing is already reset, the user can
    // try again later.
    if (!ok) {
        e->ignore();
        return;
    }
    // Set before UnloadWorkspace, so a close request made from within it takes the short way out
    // above.
    m_unloaded = true;
    UnloadWorkspace(this);
    e->accept();
}

bool frmMDI::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress)
        CloseHelpOnClick();
    // The press is only observed: the result comes from the base class, so the click still reaches
    // the bar or background it was meant for.
    return QMainWindow::eventFilter(o, e);
}
