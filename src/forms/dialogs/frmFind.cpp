/*
 * Builds a small search window and runs one search at a time on the sheet that a provider function
 * supplies at that moment. The Find Next button and the Enter key lead to the same method, which
 * reads the controls into a set of options, passes them with the active cell to the search rules,
 * and turns the result into a cursor move, a message or a scroll. One guarded pointer holds the
 * window between uses, so the user's choices live in its controls and are read afresh for a
 * search.
 */
#include "forms/dialogs/frmFind.h"

#include "platform/MsgBox.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace quorix::forms {

namespace {

// Set by ShowFind. A QPointer turns null by itself when the widget is deleted, whether by a title
// bar close or together with its owner, so the next ShowFind builds a new dialog instead of using
// a dead one.
QPointer<frmFind> g_find;

// Positions are in twips and relative to the dialog. At 15 twips to a pixel, a field of 5415 by
// 375 becomes 361 by 25 pixels.
void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(Twips::ToPixelsX(left), Twips::ToPixelsY(top), Twips::ToPixelsX(width),
                   Twips::ToPixelsY(height));
}

} // namespace

frmFind::frmFind(FindTargetProvider target, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      m_target(std::move(target))
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setAttribute(Qt::WA_DeleteOnClose);
    QFont formFont = font();
    formFont.setBold(true);
    setFont(formFont);
    QFont big = formFont;
    // Keeps the ratio of the two sizes rather than a fixed size: a base of 8.25 points gives 9.75,
    // and a larger system font grows with it.
    big.setPointSizeF(formFont.pointSizeF() * 9.75 / 8.25);

    Label1 = new QLabel(QStringLiteral("Find What"), this);
    Label1->setFont(big);
    place(Label1, 120, 120, 2055, 255);
    FindText = new QLineEdit(this);
    FindText->setObjectName(QStringLiteral("FindText"));
    FindText->setFont(big);
    FindText->setAccessibleName(QStringLiteral("Find What"));
    Label1->setBuddy(FindText);
    place(FindText, 120, 480, 5415, 375);
    FindButton = new QPushButton(QStringLiteral("Find Next"), this);
    FindButton->setObjectName(QStringLiteral("FindButton"));
    place(FindButton, 5880, 120, 1215, 375);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    place(CloseButton, 5880, 720, 1215, 375);
    Label2 = new QLabel(QStringLiteral("Search:"), this);
    place(Label2, 240, 1080, 975, 255);
    SearchCombo = new QComboBox(this);
    SearchCombo->setObjectName(QStringLiteral("SearchCombo"));
    SearchCombo->setAccessibleName(QStringLiteral("Search:"));
    Label2->setBuddy(SearchCombo);
    place(SearchCombo, 1320, 1080, 1455, 315);
    MatchCase = new QCheckBox(QStringLiteral("Match Case"), this);
    MatchCase->setObjectName(QStringLiteral("MatchCase"));
    place(MatchCase, 3120, 1080, 1575, 255);
    Label3 = new QLabel(QStringLiteral("Look In:"), this);
    place(Label3, 240, 1560, 975, 255);
    LookCombo = new QComboBox(this);
    LookCombo->setObjectName(QStringLiteral("LookCombo"));
    LookCombo->setAccessibleName(QStringLiteral("Look In:"));
    Label3->setBuddy(LookCombo);
    place(LookCombo, 1320, 1560, 1455, 315);
    EntireCell = new QCheckBox(QStringLiteral("Entire Cells Only"), this);
    EntireCell->setObjectName(QStringLiteral("EntireCell"));
    place(EntireCell, 3120, 1440, 1815, 255);
    // window load
    SearchCombo->addItems({QStringLiteral("By Rows"), QStringLiteral("By Columns")});
    LookCombo->addItems({QStringLiteral("Text"), QStringLiteral("Numbers")});
    SearchCombo->setCurrentIndex(0);
    LookCombo->setCurrentIndex(0);
    // Captions wider in this system's font than the places allow grow to the right, and the
    // window with them.
    int right = Twips::ToPixelsX(7185), bottom = Twips::ToPixelsY(2025);
    for (QWidget *c : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2),
                       static_cast<QWidget *>(Label3), static_cast<QWidget *>(MatchCase),
                       static_cast<QWidget *>(EntireCell)}) {
        const QSize hint = c->sizeHint();
        c->resize(std::max(c->width(), hint.width()), std::max(c->height(), hint.height()));
        // At 15 twips to a pixel the window starts 479 wide. "Entire Cells Only" begins at 208, so
        // a hint of 300 puts its right edge at 507, and the margin of 8 widens the window to 515.
        right = std::max(right, c->geometry().right() + Twips::ToPixelsX(120));
        bottom = std::max(bottom, c->geometry().bottom() + Twips::ToPixelsY(120));
    }
    // The lists keep their place and grow to show their longest entry ("By Columns").
    for (QComboBox *c : {SearchCombo, LookCombo})
        c->resize(std::max(c->width(), c->sizeHint().width()), c->height());
    // Comes after the loop, which has settled the size by now; from here on the user cannot resize
    // the window.
    setFixedSize(right, bottom);

    connect(FindButton, &QPushButton::clicked, this, [this] { FindNextCell(); });
    // hide() is not a close, so WA_DeleteOnClose does not act and the entries survive.
    connect(CloseButton, &QPushButton::clicked, this, [this] { hide(); });
    // The window is a plain QWidget without a dialog's default button, so Enter in the text field
    // has to be caught in eventFilter().
    FindText->installEventFilter(this);
}

frmFind *frmFind::ShowFind(QWidget *owner, FindTargetProvider target)
{
    // A dialog that exists already keeps the provider and owner it was made with; the provider is
    // moved from just when a new one is built.
    if (!g_find)
        g_find = new frmFind(std::move(target), owner);
    g_find->show();
    g_find->raise();
    g_find->activateWindow();
    g_find->FindText->setFocus();
    return g_find;
}

frmFind *frmFind::Instance()
{
    return g_find;
}

FindOptions frmFind::options() const
{
    FindOptions o;
    o.what = FindText->text();
    // Index 1 is the second entry added in the constructor, "By Columns" here and "Numbers" below.
    // Reordering those entries would change the meaning of the search.
    o.byColumns = SearchCombo->currentIndex() == 1;
    o.numbers = LookCombo->currentIndex() == 1;
    o.matchCase = MatchCase->isChecked();
    o.entireCell = EntireCell->isChecked();
    return o;
}

void frmFind::FindNextCell()
{
    // Looked up anew for each search, because another form window may have become active while
    // this dialog stayed open. Without a provider or an active window nothing happens.
    FindTarget *t = m_target ? m_target() : nullptr;
    if (!t)
        return;
    const FindResult r = FindNext(t->book(), t->sheetIndex(), t->activeCell(), options());
    if (r.outcome == FindOutcome::NoData) {
        MsgBox(QStringLiteral("No data in the spreadsheet."), Mb::OKOnly);
        t->focusSheet();
        return;
    }
    // The examined cells of the sought kind became active one after the other: one move to
    // the last of them.
    if (r.activeAfter && !(*r.activeAfter == t->activeCell()))
        t->moveActiveCell(*r.activeAfter);
    // Tested after the move above, so a search that finds nothing can still leave the active cell
    // somewhere else.
    if (r.outcome == FindOutcome::NotFound) {
        MsgBox(QStringLiteral("Data not found."), Mb::OKOnly);
        t->focusSheet();
        return;
    }
    t->focusSheet();
    // Leaves one row and one column of context before the hit, but stops at 0: a hit in row 10,
    // column 0 scrolls to row 9, column 0. A hit wholly in view causes no scroll.
    if (!t->cellFullyInView(r.found))
        t->scrollTo(r.found.row > 0 ? r.found.row - 1 : 0, r.found.col > 0 ? r.found.col - 1 : 0);
}

bool frmFind::event(QEvent *e)
{
    // Events can arrive while the constructor is still running and FindText is null, hence the
    // test. Later, coming back from the sheet puts the keyboard in the text field for the next
    // search.
    if (e->type() == QEvent::WindowActivate && FindText)
        FindText->setFocus();
    return QWidget::event(e);
}

bool frmFind::eventFilter(QObject *o, QEvent *e)
{
    // The type is tested before the cast, which is valid for key events alone. Key_Return is the
    // main key and Key_Enter the one on the keypad.
    if (o == FindText && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            FindNextCell();
            return true; // the key goes no further
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace quorix::forms
