/*
 * Keeps the numbered slots of open documents and ties each window to its slot through the Tag
 * property. A new letter takes a slot first, then gets its window, and the two are bound before
 * the window is shown. Slots are marked free rather than removed, so the numbers of the other
 * windows stay valid. The free functions near the end pass straight to DocTable, apart from
 * FileNewProc, which carries out the whole sequence.
 */
#include "workspace/modDocs.h"

#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "platform/Failure.h"
#include "workspace/modMDI.h"

#include <QMdiSubWindow>
#include <QVariant>
#include <QWidget>

namespace {
constexpr int kMaxSlots = 32767; // slot numbers are 16-bit
}

// Only the argument is looked at here, while upperBound and alloc read the global LettersMode, so
// the caller must set that global to the same value.
void DocTable::reset(bool lettersMode)
{
    Docs.clear();
    if (lettersMode) {
        Docs.resize(2);
        LetterWindows.clear();
        LetterWindows.resize(2);
    } else {
        Docs.resize(1);
    }
}

int DocTable::upperBound()
{
    if (LettersMode)
        return int(LetterWindows.size()) - 1;
    return int(Docs.size()) - 1;
}

// With slots 1 and 3 in use and 2 free, the result is 2. With 1 to 3 all in use, the result is 4
// and the table then holds elements 0 to 4.
int DocTable::alloc()
{
    // Element 0 always exists, so that slots start at 1; in letters mode the two tables keep
    // the same size.
    if (Docs.isEmpty())
        Docs.resize(1);
    if (LettersMode) {
        if (LetterWindows.isEmpty())
            LetterWindows.resize(1);
        if (LetterWindows.size() != Docs.size()) {
            const qsizetype n = std::max(LetterWindows.size(), Docs.size());
            LetterWindows.resize(n);
            Docs.resize(n);
        }
    }
    // Taken after the sizes are matched, so every i up to n is a valid index of Docs and an
    // appended element lands at n + 1.
    const int n = upperBound();
    for (int i = 1; i <= n; ++i) {
        DocInfo &d = Docs[i];
        if (d.Free) {
            d.Free = false;
            d.SkipNextChange = false;
            d.Modified = false;
            d.CustomizeMode = false;
            d.MasterMarker.clear();
            d.FileToolbar = false;
            d.DrawingToolbar = false;
            d.FormatToolbar = false;
            return i;
        }
    }
    // Tested before the append: 32767 is the last number given out, and a request for 32768 raises
    // the error.
    if (n + 1 > kMaxSlots)
        RaiseError(ErrNo::Overflow, QStringLiteral("Overflow"));
    Docs.append(DocInfo{});
    if (LettersMode)
        LetterWindows.append(QPointer<frmLetters>());
    return n + 1;
}

int DocTable::count()
{
    // The smaller bound keeps the loop inside Docs even if the two tables differ in size.
    const int n = std::min<int>(upperBound(), int(Docs.size()) - 1);
    int c = 0;
    for (int i = 1; i <= n; ++i)
        if (!Docs[i].Free)
            ++c;
    return c;
}

bool DocTable::valid(int slot)
{
    return slot >= 1 && slot < Docs.size();
}

void DocTable::free(int slot)
{
    if (!valid(slot))
        return;
    Docs[slot].Free = true;
    Docs[slot].FileName.clear();
    Docs[slot].CustomizeMode = false;
}

void DocTable::bind(QWidget *window, int slot)
{
    if (window)
        window->setProperty("Tag", QString::number(slot));
}

// A sub-window without a Tag of its own is asked for that of the widget it holds. Text that is not
// a number gives 0, and a number is returned without checking it against the table, which is what
// valid does.
int DocTable::slotOf(const QWidget *window)
{
    if (!window)
        return 0;
    QVariant tag = window->property("Tag");
    if (!tag.isValid()) {
        if (auto *sw = qobject_cast<const QMdiSubWindow *>(window); sw && sw->widget())
            tag = sw->widget()->property("Tag");
    }
    bool ok = false;
    const int slot = tag.toString().trimmed().toInt(&ok);
    return ok ? slot : 0;
}

int AllocDocSlot()
{
    return DocTable::alloc();
}

int CountOpenDocuments()
{
    return DocTable::count();
}

void FreeDocSlot(int slot)
{
    DocTable::free(slot);
}

int DocSlotOf(const QWidget *window)
{
    return DocTable::slotOf(window);
}

void FileNewProc()
{
    frmMDI *ws = Workspace();
    if (!ws)
        return;
    const int slot = AllocDocSlot();
    frmLetters *w = CreateLetterWindow();
    // The slot was taken before the window existed, so it must be given back or it would count as
    // an open document.
    if (!w) {
        FreeDocSlot(slot);
        return;
    }
    if (slot < LetterWindows.size())
        LetterWindows[slot] = w;
    DocTable::bind(w, slot);
    w->setWindowTitle(QStringLiteral("Untitled:") + QString::number(slot));
    // The letter window's load puts it into the workspace; a window that is not there yet is
    // added now, so that it is shown as a child of the workspace.
    if (!qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        ws->addDocumentWindow(w);
    w->show();
}
