/*
 * Fills the Masters menus and runs the browser window that lists a category's master documents and
 * opens the chosen one. A menu item calls OpenMastersBrowser, which disables the workspace,
 * creates the one browser and hands it to BrowserLoad. ScanCategory turns the category's folder
 * into a flat list of rows with levels, from which BrowserAddRow builds the tree. BrowserSelect
 * puts the picked path in SelectedMasterPath, BrowserOpen opens it, and BrowserUnload enables the
 * workspace again. A row number starting at 1 ties together MasterItems, rowItems and the tree
 * item's UserRole value.
 */
#include "workspace/modOutline.h"

#include "controls/elastic/ElasticPanel.h"
#include "letters/modLetters.h"
#include "platform/Cursor.h"
#include "platform/MsgBox.h"
#include "platform/Paths.h"
#include "platform/Twips.h"
#include "shared/Globals.h"
#include "startup/modGlobal.h"
#include "workspace/frmOutline.h"
#include "forms/modForms.h"
#include "workspace/modMDI.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Caption and folder are kept apart because a caption may hold a slash, which a folder name can't:
// "Marketing / Sales" is read from the folder "Marketing-Sales".
struct LetterCategory {
    const char *caption;
    const char *folder;
    // Compared with the row number, headings included, so it is an expected row count and not a
    // limit: rows beyond it are still listed.
    int meterMax;
};

// The blank entry 0 lets the menu's category numbers, which start at 1, index the table directly.
// Menu order and table order are the same, so moving an entry changes which folder a number opens.
const LetterCategory kLetters[kLetterCategories + 1] = {
    {"", "", 0},
    {"Marketing / Sales", "Marketing-Sales", 650},
    {"Public Relations", "Public Relations", 260},
    {"Customer Service", "Customer Service", 530},
    {"Purchasing", "Purchasing", 120},
    {"Management", "Management", 1300},
    {"Human Resources", "Human Resources", 490},
    {"Accounting / Finance", "Accounting-Finance", 90},
    {"Cover Letter", "Cover Letter", 250},
};

// The position is also part of the folder name (see FormCategoryFolder), so reordering these
// entries would make them look for other folders.
const char *const kForms[kFormCategories + 1] = {
    "",
    "Attracting Customers",
    "Sale Closers",
    "Customer Correspondence",
    "Sales Builders",
    "Expense Controllers",
    "Inventory Managers",
    "Cash Flow Maximizers",
    "Bad Debt Collectors",
    "Time Planners",
    "Time-Savers",
    "Personnel Records",
    "Result Trackers",
    "Business Growers",
};

// Turns null by itself when the browser is destroyed, which is how OpenMastersBrowser tells
// whether to raise a window or create one.
QPointer<frmOutline> g_browser;
// When set, BrowserOpen hands the path to this function instead of FileOpenProc or FormOpenProc.
std::function<void(const QString &)> g_testOpener;

// Repaints of the tree and meter while rows are added are spaced out, so that a large category
// loads quickly and the user still sees it grow.
constexpr qint64 kRepaintMs = 30;

} // namespace

// An index outside 1..kLetterCategories gives an empty string, so BrowserLoad can pass
// LettersCategory without checking it first.
QString LetterCategoryCaption(int index)
{
    return index >= 1 && index <= kLetterCategories ? QString::fromLatin1(kLetters[index].caption) : QString();
}

QString LetterCategoryFolder(int index)
{
    return index >= 1 && index <= kLetterCategories ? QString::fromLatin1(kLetters[index].folder) : QString();
}

int LetterCategoryMeterMax(int index)
{
    return index >= 1 && index <= kLetterCategories ? kLetters[index].meterMax : 0;
}

QString FormCategoryCaption(int index)
{
    return index >= 1 && index <= kFormCategories ? QString::fromLatin1(kForms[index]) : QString();
}

// The folder is the caption plus the number in two digits: 1 gives "Attracting Customers (01)".
// Category 2 is the exception, as its caption says "Sale Closers" but its folder is "Sales Closers
// (02)".
QString FormCategoryFolder(int index)
{
    if (index < 1 || index > kFormCategories)
        return QString();
    const QString name = index == 2 ? QStringLiteral("Sales Closers") : FormCategoryCaption(index);
    return name + QStringLiteral(" (%1)").arg(index, 2, 10, QLatin1Char('0'));
}

namespace {
// The null put in slot 0 makes items[i] the action of category i. Without a menu the list holds
// that slot alone, which MenuCaption answers with its fallback.
QList<QAction *> FillCategoryMenu(QMenu *menu, int count, const char *name, QString (*caption)(int))
{
    QList<QAction *> items;
    items << nullptr;
    if (!menu)
        return items;
    for (int i = 1; i <= count; ++i) {
        QAction *a = menu->addAction(caption(i));
        a->setObjectName(QString::fromLatin1(name) + QString::number(i));
        // The number is captured by value, so each action keeps its own. With the menu as context,
        // the connection ends when the menu is destroyed.
        QObject::connect(a, &QAction::triggered, menu, [i] { OpenMastersBrowser(i); });
        items << a;
    }
    return items;
}
} // namespace

QList<QAction *> LoadLettersCategoryMenu(QMenu *mastersMenu)
{
    return FillCategoryMenu(mastersMenu, kLetterCategories, "MasterLettersCategory", &LetterCategoryCaption);
}

QList<QAction *> LoadFormsCategoryMenu(QMenu *mastersMenu)
{
    return FillCategoryMenu(mastersMenu, kFormCategories, "MasterFormsCategory", &FormCategoryCaption);
}

QWidget *MastersBrowser()
{
    return g_browser;
}

void OpenMastersBrowser(int index)
{
    CloseHelpOnClick();
    // Both variables take the number; BrowserLoad reads the one that belongs to AppMode.
    LettersCategory = index;
    FormsCategory = index;
    // A browser that is already open is only brought to the front; its rows are not loaded again.
    if (g_browser) {
        g_browser->raise();
        g_browser->activateWindow();
        return;
    }
    frmMDI *ws = Workspace();
    // Stays disabled until BrowserUnload enables it, so each way of closing the browser has to
    // reach that function.
    if (ws)
        ws->setEnabled(false);
    // A top-level window of its own: a child of the workspace would be disabled with it. It is
    // kept above the workspace as its transient window.
    g_browser = new frmOutline;
    if (ws) {
        // Asking for winId() forces the native window into being. Before that, windowHandle() may
        // be null and there would be nothing to attach the transient parent to.
        g_browser->winId();
        if (g_browser->windowHandle() && ws->windowHandle())
            g_browser->windowHandle()->setTransientParent(ws->windowHandle());
    }
    BrowserLoad(g_browser);
}

void SetMasterOpenerForTesting(std::function<void(const QString &path)> opener)
{
    g_testOpener = std::move(opener);
}

// ---- the scan ----

void SortTexts(QStringList &list)
{
    // Character codes, not the locale: capitals sort before small letters.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
}

namespace {

// A file of a letters subfolder before it becomes a row. The key decides the order and the file
// name only breaks ties; title and number are filled only for names that follow the numbering
// rule.
struct Candidate {
    QString key;      // sort key
    QString file;     // real file name
    bool numbered = false;
    QString title;
    QString number;   // digits without leading zeros
};

// A master named by the rule Title-N.ext (title, hyphen, example number, extension). The
// number is taken whole, so "Title-100.rtf" is example 100, and leading zeros do not count.
bool ParseNumbered(const QString &file, const QString &ext, QString *title, QString *number)
{
    // The first dot has to start the extension, so a name with a dot in its title, such as
    // "A.B-1.rtf", does not count as numbered.
    const qsizetype dot = file.indexOf(QLatin1Char('.'));
    if (dot < 0 || file.mid(dot + 1).compare(ext, Qt::CaseInsensitive) != 0)
        return false;
    // Taking the last hyphen lets a title contain hyphens: "Follow-up-02.rtf" gives the title
    // "Follow-up" and the number "2". A name with nothing before the hyphen, or nothing between it
    // and the dot, is refused.
    const qsizetype hyphen = file.lastIndexOf(QLatin1Char('-'), dot - 1);
    if (hyphen <= 0 || hyphen + 1 >= dot)
        return false;
    const QString digits = file.mid(hyphen + 1, dot - hyphen - 1);
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *title = file.left(hyphen);
    // The number stays text, so a long one can't overflow. The last digit is kept, which turns
    // "000" into "0".
    QString n = digits;
    while (n.size() > 1 && n.startsWith(QLatin1Char('0')))
        n.remove(0, 1);
    *number = n;
    return true;
}

QString WithoutExtension(const QString &file)
{
    // Cuts at the last dot, so "a.b.rtf" becomes "a.b"; a name whose only dot comes first is
    // returned whole.
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.left(dot) : file;
}

QStringList MatchingFiles(const QString &folder, const QString &ext)
{
    QDir d(folder);
    // Name filters match without regard to case unless told otherwise: "Price-1.RTF" and
    // "price-1.rtf" are both masters. Dot files are hidden and left out, as a listing does.
    return d.entryList({QStringLiteral("*.") + ext}, QDir::Files, QDir::Unsorted);
}

} // namespace

// Forms lie directly in the category folder and give a flat list at level 1. Letters lie one
// folder deeper and give up to three levels: subfolder, title, example. A missing folder gives no
// rows and no error, while one that can't be read gives its path in error, which ScanInto reports.
MasterScan ScanCategory(const QString &masters, const QString &category, const QString &ext)
{
    MasterScan scan;
    const bool forms = ext.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0;
    QString base = masters;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');

    if (forms) {
        const QString folder = PathUtil::FindNoCase(base + category);
        QFileInfo fi(folder);
        if (!fi.isDir())
            return scan;
        // On Unix-like systems a folder needs both rights: read to list the names, execute to
        // reach the files behind them.
        if (!fi.isReadable() || !fi.isExecutable()) {
            scan.error = folder;
            return scan;
        }
        QStringList names;
        QHash<QString, QString> fileOf;
        for (const QString &f : MatchingFiles(folder, ext)) {
            // The filter guarantees the ending, so cutting four characters removes ".xls" in any
            // case: "Budget.XLS" is listed as "Budget", and fileOf keeps the real name for the
            // path.
            const QString listName = f.left(f.size() - 4);
            names << listName;
            fileOf.insert(listName, f);
        }
        SortTexts(names);
        for (const QString &n : names) {
            MasterRow r;
            r.text = n;
            r.level = 1;
            r.document = true;
            r.folder = folder + QLatin1Char('/');
            r.path = r.folder + fileOf.value(n);
            scan.rows << r;
        }
        return scan;
    }

    // Cover letters skip the numbering rule: they get no title level and hang directly below their
    // subfolder.
    const bool coverLetter = category == QLatin1String("Cover Letter");
    const QString folder = PathUtil::FindNoCase(base + category);
    QFileInfo fi(folder);
    if (!fi.isDir())
        return scan; // no such category folder: an empty tree
    QDir dir(folder);
    if (!fi.isReadable() || !fi.isExecutable()) {
        scan.error = folder;
        return scan;
    }
    QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    SortTexts(entries);
    const QString baseFolder = folder + QLatin1Char('/');
    for (const QString &entry : entries) {
        const QString sub = baseFolder + entry;
        if (!QFileInfo(sub).isDir())
            continue; // a plain file gets no heading
        QList<Candidate> list;
        for (const QString &f : MatchingFiles(sub, ext)) {
            Candidate c;
            c.file = f;
            if (!coverLetter && ParseNumbered(f, ext, &c.title, &c.number)) {
                // The padding makes text order agree with number order: 2 and 10 become
                // 000000000002 and 000000000010, whereas plain "10" would sort before "2".
                c.numbered = true;
                // Example numbers in number order within a title.
                c.key = c.title + QStringLiteral(" - Example ") + c.number.rightJustified(12, QLatin1Char('0'));
            } else {
                c.key = f;
            }
            list << c;
        }
        // A subfolder without a matching file gets no heading.
        if (list.isEmpty())
            continue;
        // "Offer-1.rtf" and "Offer-01.rtf" share one key. Comparing the file names then keeps
        // their order fixed, whatever order the unsorted listing returned.
        std::sort(list.begin(), list.end(), [](const Candidate &a, const Candidate &b) {
            const int c = QString::compare(a.key, b.key, Qt::CaseSensitive);
            return c != 0 ? c < 0 : QString::compare(a.file, b.file, Qt::CaseSensitive) < 0;
        });
        MasterRow heading;
        heading.text = entry;
        heading.level = 1;
        scan.rows << heading;
        QString previousTitle;
        bool havePrevious = false;
        const QString rowFolder = sub + QLatin1Char('/');
        for (const Candidate &c : list) {
            MasterRow r;
            r.document = true;
            r.folder = rowFolder;
            r.path = rowFolder + c.file;
            if (coverLetter) {
                const qsizetype dot = c.file.indexOf(QLatin1Char('.'));
                r.text = dot >= 0 ? c.file.left(dot) : c.file;
                if (r.text.isEmpty())
                    r.text = c.file;
                r.level = 2;
            } else if (c.numbered) {
                // The sort has brought the examples of a title together, so a heading is needed
                // only when the title changes: "Offer-1.rtf" and "Offer-2.rtf" give one "Offer"
                // row with two rows below it.
                if (!havePrevious || c.title != previousTitle) {
                    MasterRow t;
                    t.text = c.title;
                    t.level = 2;
                    scan.rows << t;
                    previousTitle = c.title;
                    havePrevious = true;
                }
                r.text = c.title + QStringLiteral(" - Example ") + c.number;
                r.level = 3;
            } else {
                // Outside the naming rule: listed under its own name, below the subfolder.
                r.text = WithoutExtension(c.file);
                r.level = 2;
                // Forces a new title heading before the next numbered file. Without it that level
                // 3 row would hang below this document, the latest row at level 2.
                havePrevious = false;
            }
            scan.rows << r;
        }
    }
    return scan;
}

// ---- the browser ----

void BrowserAddRow(frmOutline *w, const MasterRow &row)
{
    // Static, so the spacing of repaints carries over from row to row. The test for n == 1 below
    // still draws the first row of each load at once.
    static QElapsedTimer sinceRepaint;
    const int n = ++w->OutlineItemCount;
    if (w->MasterItems.size() <= n)
        w->MasterItems.resize(n + 1);
    // A heading is stored without folder or path, so BrowserSelect finds nothing to open on it.
    if (row.document)
        w->MasterItems[n] = row;
    else
        w->MasterItems[n] = MasterRow{row.text, row.level, false, QString(), QString()};
    if (w->rowItems.size() <= n)
        w->rowItems.resize(n + 1);

    // The parent is the last row one level up.
    QTreeWidgetItem *parent = nullptr;
    // Walks back to the nearest row of a lower level: after levels 1, 2, 3, 3 a new level 2 row
    // passes three rows and lands below the first. A level 1 row skips the loop and goes to the
    // top of the tree.
    for (int i = n - 1; i >= 1 && row.level > 1; --i) {
        if (w->MasterItems[i].level < row.level) {
            parent = w->rowItems[i];
            break;
        }
    }
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(w->Outline1);
    item->setText(0, row.text);
    // BrowserSelect uses this number to get from the picked item back to its entry in MasterItems.
    item->setData(0, Qt::UserRole, n);
    item->setData(0, Qt::AccessibleTextRole, row.text);
    static const QIcon leaf = w->style()->standardIcon(QStyle::SP_FileIcon);
    static const QIcon heading = w->style()->standardIcon(QStyle::SP_DirIcon);
    item->setIcon(0, row.document ? leaf : heading);
    w->rowItems[n] = item;

    // Rows past the expected count leave the meter where it stands.
    if (n <= w->CSMeter1->maximum())
        w->CSMeter1->setValue(n);
    if (!sinceRepaint.isValid() || sinceRepaint.elapsed() >= kRepaintMs || n == 1) {
        // repaint() draws immediately, whereas update() would wait for the event loop, which does
        // not run between rows.
        w->CSMeter1->repaint();
        w->Outline1->repaint();
        sinceRepaint.restart();
    }
}

namespace {

void ScanInto(frmOutline *w, const QString &masters, const QString &category, const QString &ext)
{
    const MasterScan scan = ScanCategory(masters, category, ext);
    // The scan is finished before the first row is added, so an error adds no rows at all.
    if (!scan.error.isEmpty()) {
        MsgBox(QStringLiteral("Can't read the masters folder: ") + scan.error, Mb::OKOnly | Mb::Exclamation);
        return;
    }
    for (const MasterRow &r : scan.rows)
        BrowserAddRow(w, r);
}

QString MenuCaption(const QList<QAction *> &items, int index, const QString &fallback)
{
    // The fallback covers a missing workspace, whose list is empty, and the null in slot 0.
    if (index >= 1 && index < items.size() && items[index])
        return items[index]->text();
    return fallback;
}

} // namespace

void BrowserLoad(frmOutline *w)
{
    const bool letters = AppMode == 1;
    w->MasterItems.clear();
    // Slot 0 stays unused and slot 1 awaits the first row; BrowserAddRow grows both lists as
    // needed.
    w->MasterItems.resize(2);
    w->rowItems.clear();
    w->rowItems.resize(2);
    for (ElasticPanel *p : {w->vsElastic1, w->vsElastic2}) {
        p->setEnabled(ElasticEnabled);
        p->setAlign(5);
        p->setAutoSizeChildren(0);
    }
    w->chkStdSS->setVisible(!letters);
    w->chkStdSS->setChecked(false);
    // The tree is 500 twips narrower than the panel.
    w->Outline1->resize(w->vsElastic1->width() - Twips::ToPixelsX(500), w->Outline1->height());
    for (ElasticPanel *p : {w->vsElastic1, w->vsElastic2}) {
        p->setAutoSizeChildren(7);
        p->setFontResize(false);
    }
    // Letters and forms keep separate window positions. BrowserUnload saves under the same two
    // names, so they must change together.
    RestoreWindowPos(w, letters ? QStringLiteral("MasterLettersWindow") : QStringLiteral("MasterFormsWindow"));
    MastersBrowserOpen = true;
    LoadProjectPics(w);

    w->CSMeter1->setVisible(false);
    w->CSMeter1->setRange(0, 1000);
    w->CSMeter1->setValue(0);
    w->OutlineItemCount = 0;
    w->cmdOpen->setEnabled(false);

    // Shown before the scan so that the meter can be watched, but disabled so that nothing can be
    // picked from a half-filled tree.
    w->show();
    w->setEnabled(false);
    HourglassGuard hourglass;
    w->vsElastic1->setVisible(false);

    frmMDI *ws = Workspace();
    if (letters) {
        w->vsElastic2->setVisible(true);
        w->vsElastic2->raise();
        w->CSMeter1->setVisible(true);
        w->lblMeter->setVisible(true);
        const QString caption = MenuCaption(ws ? ws->MasterLettersCategory : QList<QAction *>(), LettersCategory,
                                            LetterCategoryCaption(LettersCategory));
        w->setWindowTitle(caption + QStringLiteral(" Letters"));
        if (LettersCategory >= 1 && LettersCategory <= kLetterCategories) {
            // Replaces the 0..1000 range set above, and each row moves the meter by one: for Human
            // Resources, row 245 of 490 shows half.
            w->CSMeter1->setMaximum(LetterCategoryMeterMax(LettersCategory));
            w->vsElastic2->repaint();
            ScanInto(w, Paths[2], LetterCategoryFolder(LettersCategory), QStringLiteral("rtf"));
        }
    } else {
        w->CSMeter1->setVisible(false);
        w->lblMeter->setVisible(false);
        const QString caption = MenuCaption(ws ? ws->MasterFormsCategory : QList<QAction *>(), FormsCategory,
                                            FormCategoryCaption(FormsCategory));
        w->setWindowTitle(caption + QStringLiteral(" Forms"));
        if (FormsCategory >= 1 && FormsCategory <= kFormCategories)
            ScanInto(w, Paths[3], FormCategoryFolder(FormsCategory), QStringLiteral("xls"));
    }
    w->setAccessibleName(w->windowTitle());
    // Subfolder headings start open, so that the titles show.
    for (int i = 0; i < w->Outline1->topLevelItemCount(); ++i)
        w->Outline1->topLevelItem(i)->setExpanded(true);

    w->setEnabled(true);
    // The scan is over: the tree's panel comes back to the front and the meter's panel goes away.
    w->vsElastic1->raise();
    w->vsElastic1->setVisible(true);
    w->vsElastic2->setVisible(false);
    w->CSMeter1->setVisible(false);
}

namespace {

// The widget of a document window that takes the keyboard: the one that had it last, else the
// first one of its tab order.
QWidget *DocumentFocusTarget(QWidget *doc)
{
    if (QWidget *f = doc->focusWidget())
        return f;
    // The focus chain is a ring through the whole window, so the search ends on coming back to doc
    // and accepts only widgets inside it. Visibility is judged relative to doc, so a hidden window
    // around it does not matter.
    for (QWidget *c = doc->nextInFocusChain(); c && c != doc; c = c->nextInFocusChain()) {
        if (doc->isAncestorOf(c) && c->isEnabled() && c->isVisibleTo(doc) && (c->focusPolicy() & Qt::TabFocus))
            return c;
    }
    return nullptr;
}

} // namespace

void BrowserUnload(frmOutline *w)
{
    MastersBrowserOpen = false;
    SaveWindowPos(w, AppMode == 1 ? QStringLiteral("MasterLettersWindow") : QStringLiteral("MasterFormsWindow"));
    OpenAsSpreadsheet = false;
    if (frmMDI *ws = Workspace()) {
        // Has to come before the focus is set, because a widget in a disabled window does not
        // accept it.
        ws->setEnabled(true);
        // Documents opened meanwhile were made while the workspace was disabled and could not
        // take the focus: the active one takes it now, so that typing goes into the document.
        if (QWidget *doc = ws->currentDocument()) {
            if (QWidget *target = DocumentFocusTarget(doc))
                target->setFocus(Qt::ActiveWindowFocusReason);
        }
        ws->raise();
        ws->activateWindow();
    }
}

void BrowserSelect(frmOutline *w, QTreeWidgetItem *item, bool toggleHeading)
{
    if (!item)
        return;
    // An item without a row number reads as 0, which the range check below turns away.
    const int r = item->data(0, Qt::UserRole).toInt();
    QString path;
    if (r >= 1 && r < w->MasterItems.size() && w->MasterItems[r].document)
        path = w->MasterItems[r].path;
    // The disk is asked at each selection, so a master deleted since the scan is handled like a
    // heading: the stored path is cleared and Open is disabled.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        SelectedMasterPath.clear();
        if (toggleHeading)
            item->setExpanded(!item->isExpanded());
        w->cmdOpen->setEnabled(false);
        return;
    }
    SelectedMasterPath = path;
    w->cmdOpen->setEnabled(true);
}

void BrowserOpen(frmOutline *w)
{
    if (SelectedMasterPath.isEmpty())
        return;
    // Events run while a document opens and may destroy the browser. From here on self shows
    // whether it still exists, where w would dangle.
    QPointer<frmOutline> self(w);
    // Keeps a second open from starting while this one runs.
    w->Outline1->setEnabled(false);
    w->cmdOpen->setEnabled(false);
    w->cmdDone->setEnabled(false);
    // Lets the disabled controls be drawn, while the user's clicks and keys wait in the queue.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Copied because the global could change while the document is being opened.
    const QString path = SelectedMasterPath;
    if (g_testOpener) {
        g_testOpener(path);
        if (AppMode != 1 && OpenAsSpreadsheet) {
            if (self)
                self->close();
            return;
        }
    } else if (AppMode == 1) {
        FileOpenProc(path);
    } else {
        FormOpenProc(path);
        // A form opened as a spreadsheet ends the browser's work: it closes instead of getting its
        // controls back.
        if (OpenAsSpreadsheet) {
            if (self)
                self->close();
            return;
        }
    }
    if (!self)
        return;
    self->Outline1->setEnabled(true);
    self->cmdOpen->setEnabled(true);
    self->cmdDone->setEnabled(true);
    // Change events raised while the new document settles do not mark it changed.
    SuppressChange = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    SuppressChange = false;
    // The events just processed may have closed the browser too, so it is tested again before it
    // is brought to the front.
    if (!self)
        return;
    self->raise();
    self->activateWindow();
}
