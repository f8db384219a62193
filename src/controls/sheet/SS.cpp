/*
 * Carries out the calls of a sheet widget on the one Workbook it owns. Rows, columns and sheets
 * are counted from 1 by callers and from 0 inside, so the calls check their arguments, subtract
 * one and pass the work to the workbook. Changes come back through the workbook's callback to
 * bookChanged, which lays out, repaints and emits Changed. Selection, active cell and scroll
 * position of the active sheet live in the widget; they are copied to the sheet's ViewSettings
 * when another sheet is shown or the file is written. Failures go through fail, which keeps a
 * message and returns the code.
 */
#include "SS.h"

#include "CellPainter.h"
#include "SheetAccessible.h"
#include "SheetLayout.h"

#include "formats/biff/Biff.h"
#include "formats/cp1252/Cp1252.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace sheet {

using namespace quorix::wb;
namespace biff = quorix::biff;

// In this format language "_)" leaves a gap as wide as a closing bracket, so that 5.00 lines up
// with (5.00) in a column.
const char *const kFormatCurrency2 = "$#,##0.00_);($#,##0.00)";
const char *const kFormatPercent = "0%";
const char *const kFormatFixed = "#,##0.00";
const char *const kFormatFraction = "# ?/?";

SS::SS(QWidget *parent)
    : QAbstractScrollArea(parent), m_book(std::make_unique<Workbook>()),
      m_layout(std::make_unique<SheetLayout>()), m_paintCache(std::make_unique<PaintCache>())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    // The accessibility factory is global to the process, so the static initialiser installs it
    // with the first widget and later ones skip it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&SheetAccessible::factory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // An interface made for us before our factory was asked (while the base classes were
    // built) would be a plain scroll area: replace it by the table.
    if (QAccessible::isActive())
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(this))
            if (iface->role() != QAccessible::Table)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    setAccessibleName(QStringLiteral("Sheet"));

    m_editBarWidget = new QWidget(this);
    auto *row = new QHBoxLayout(m_editBarWidget);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(4);
    m_editRef = new QLabel(m_editBarWidget);
    m_editRef->setMinimumWidth(70);
    m_editRef->setFrameShape(QFrame::StyledPanel);
    m_editBar = new QLineEdit(m_editBarWidget);
    m_editBar->setAccessibleName(QStringLiteral("Edit bar"));
    row->addWidget(m_editRef);
    row->addWidget(m_editBar, 1);
    m_editBarWidget->hide();
    // Typing in the bar may be what starts the edit. The typed text is kept aside and put back
    // after beginEdit, which was given an empty text. If the edit is refused, updateEditBar brings
    // back what the cell holds. QLineEdit emits textEdited for typing but not for setText, so the
    // bar and the cell editor can copy to each other without a loop.
    connect(m_editBar, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_editing) {
            const QString keep = t;
            if (!beginEdit(QString(), true)) {
                updateEditBar();
                return;
            }
            m_editFromBar = true;
            m_editBar->setText(keep);
        }
        if (m_editor && m_editor->text() != t)
            m_editor->setText(t);
    });
    // The keyboard goes back to the sheet and the active cell moves when the entry was taken; a
    // refused entry leaves the user in the bar to correct it.
    connect(m_editBar, &QLineEdit::returnPressed, this, [this] {
        if (m_editing && commitEdit()) {
            QWidget::setFocus();
            moveActive(m_enterMovesDown ? 1 : 0, 0, false);
        }
    });

    m_editor = new QLineEdit(viewport());
    m_editor->setFrame(false);
    m_editor->hide();
    m_editor->installEventFilter(this);
    m_editor->setAccessibleName(QStringLiteral("Cell editor"));
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_editBar->text() != t)
            m_editBar->setText(t);
    });

    m_tabs = new QTabBar(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->hide();
    // QTabBar also emits this while tabs are added and removed. updateTabs raises m_inCommit for
    // that time, as otherwise renewing the tabs would switch sheets.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i != m_book->activeSheet && !m_inCommit)
            SetSheet(i + 1);
    });

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewport()->update(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewport()->update(); });

    // Comes last because it hands the workbook a callback into bookChanged, which uses the edit
    // bar and tabs created above.
    attachBook();
}

SS::~SS()
{
    // An open edit is dropped while the editor and the workbook still exist. The callback captures
    // this, so it is emptied before the members are destroyed.
    if (m_editing)
        CancelCellEdit();
    m_book->setChangedCallback({});
}

const SheetLayout &SS::layout() const
{
    return *m_layout;
}

QWidget *SS::editBar() const
{
    return m_editBarWidget;
}

QLineEdit *SS::cellEditor() const
{
    return m_editor;
}

QString SS::ErrorNumberToText(int code) const
{
    switch (code) {
    case kOk: return QString();
    case kCancelled: return QStringLiteral("Cancelled by the user.");
    case kErrArgument: return QStringLiteral("Invalid argument.");
    case kErrLocked: return QStringLiteral("Locked cells cannot be changed.");
    case kErrName: return QStringLiteral("Name or reference not found.");
    case kErrFormula: return QStringLiteral("The formula contains an error.");
    case kErrRead: return QStringLiteral("Unable to read the file.");
    case kErrWrite: return QStringLiteral("Unable to write the file.");
    case kErrNoObject: return QStringLiteral("No drawing object is selected.");
    case kErrSelection: return QStringLiteral("The selection is not valid for this operation.");
    case kErrOffSheet: return QStringLiteral("The cells would go beyond the edge of the sheet.");
    case kErrEmptyPrint: return QStringLiteral("There is nothing to print.");
    case kErrPrinter: return QStringLiteral("Unable to print.");
    case kErrNotAvailable: return QStringLiteral("This operation is not available now.");
    default: break;
    }
    return QStringLiteral("Error %1.").arg(code);
}

int SS::fail(int code, const QString &detail) const
{
    // A detail, where given, replaces the general text of the code. Calls that succeed return kOk
    // without coming here, so the message of an earlier failure stays; m_lastError has a meaning
    // only after a call that failed.
    m_lastError = detail.isEmpty() ? ErrorNumberToText(code) : detail;
    return code;
}

void SS::attachBook()
{
    // Run whenever the workbook object has new content: at the start, after a reset and after
    // reading. Cached fonts are kept by format, so those of the former content must go before
    // anything is painted. Selection and scrolling start again at the first cell, and Read then
    // puts the stored view over this.
    m_paintCache->clear();
    m_book->setChangedCallback([this](ChangeKind k, int s, const Range &r) { bookChanged(k, s, r); });
    m_active = {0, 0};
    m_anchor = {0, 0};
    m_sel = {Range(0, 0, 0, 0)};
    m_selObjects.clear();
    m_topRow = m_leftCol = 0;
    relayout();
}

void SS::bookChanged(ChangeKind kind, int sheet, const Range &range)
{
    // The work grows with the kind of change. Content, names and settings need a repaint; formats
    // and structure can alter sizes, so the layout is rebuilt; structure can also alter the sheets
    // and thus the tabs. The cache is emptied first, before anything can draw with old fonts.
    if (kind == ChangeKind::Everything)
        m_paintCache->clear();
    if (kind == ChangeKind::Format || kind == ChangeKind::Structure || kind == ChangeKind::Everything)
        relayout();
    if (kind == ChangeKind::Structure || kind == ChangeKind::Everything)
        updateTabs();
    viewport()->update();
    // During an edit the bar holds the text being typed, which a change elsewhere in the workbook
    // must not overwrite.
    if (!m_editing)
        updateEditBar();
    SheetAccessible::sheetChanged(this);
    emit Changed();
}

void SS::relayout()
{
    // currentSheet follows activeSheet, so an index outside the workbook, as after sheets were
    // removed or a file was read, is set to the first sheet before the layout asks for it.
    if (m_book->activeSheet < 0 || m_book->activeSheet >= m_book->sheetCount())
        m_book->activeSheet = 0;
    m_layout->rebuild(currentSheet());
    updateScrollBars();
    viewport()->update();
}

void SS::updateTabs()
{
    // Tabs are reused by position and only the surplus is removed. With three tabs and two sheets,
    // the tab at index 2 goes and the first two get the sheets' names. The flag keeps the signals
    // raised on the way from reaching SetSheet, and it must be lowered at the end or clicks on
    // tabs would do nothing.
    m_inCommit = true;
    while (m_tabs->count() > m_book->sheetCount())
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < m_book->sheetCount(); ++i) {
        if (i < m_tabs->count())
            m_tabs->setTabText(i, m_book->sheet(i).name());
        else
            m_tabs->addTab(m_book->sheet(i).name());
    }
    m_tabs->setCurrentIndex(m_book->activeSheet);
    m_inCommit = false;
}

void SS::updateEditBar()
{
    // The format's hidden flag counts only while the sheet is protected. It then blanks the bar
    // for constants as well as formulas, as the kind of content is not looked at.
    const bool hideFormula = currentSheet().protection.enabled
                             && m_book->format(m_book->activeSheet, m_active.row, m_active.col).hidden;
    m_editRef->setText(cellAddress(m_active));
    m_editRef->setVisible(m_showEditBarCellRef);
    m_editBar->setText(hideFormula ? QString() : m_book->formulaText(m_book->activeSheet, m_active.row, m_active.col));
}

// ---- the workbook -------------------------------------------------------------------------

void SS::InitTable()
{
    // Cancelled rather than committed, since the cell the entry belongs to is about to be cleared.
    if (m_editing)
        CancelCellEdit();
    m_book->reset();
    attachBook();
    updateTabs();
    updateEditBar();
}

int SS::Read(const QString &path, int &fileType)
{
    if (m_editing)
        CancelCellEdit();
    // The file is read into the existing workbook object, so the view is attached anew even when
    // reading fails: it must fit whatever the workbook holds then. fileType is set only on
    // success.
    const biff::ReadResult res = biff::readWorkbookFile(path, *m_book);
    attachBook();
    if (!res.ok) {
        updateTabs();
        updateEditBar();
        return fail(kErrRead, res.error);
    }
    fileType = res.typeCode;
    const ViewSettings &v = currentSheet().view;
    QVector<Range> sel;
    // Stored ranges may have their corners in any order or lie outside the sheet. They are put in
    // order, unusable ones are dropped, and if none is left the stored active cell is the
    // selection.
    for (const Range &r : v.selection)
        if (r.normalized().valid())
            sel.push_back(r.normalized());
    if (sel.isEmpty())
        sel = {Range(v.activeCell)};
    m_sel = sel;
    m_active = v.activeCell.valid() ? v.activeCell : CellRef{0, 0};
    m_anchor = m_active;
    // The scrolled part starts below the frozen rows, so topRow is never less than frozenRows.
    // With two frozen rows and a stored top row of 0, m_topRow becomes 2. std::clamp needs its
    // lower bound not to exceed the upper, so frozenRows must not be beyond kLastRow. Columns work
    // alike.
    m_topRow = std::clamp(v.topRow, v.frozenRows, kLastRow);
    m_leftCol = std::clamp(v.leftCol, v.frozenCols, kLastCol);
    relayout();
    updateTabs();
    updateEditBar();
    return kOk;
}

int SS::Write(const QString &path, int fileType)
{
    if (fileType != biff::kTypeExcel57)
        return fail(kErrArgument, QStringLiteral("Only Excel 5/7 workbooks (type 4) can be written."));
    // The sheet's own copy of the view is out of date while the sheet is shown, so the live values
    // are stored before the file is written. The other sheets got theirs when SetSheet left them.
    ViewSettings &v = currentSheet().view;
    v.activeCell = m_active;
    v.selection = m_sel;
    v.topRow = m_topRow;
    v.leftCol = m_leftCol;
    const biff::WriteResult res = biff::writeWorkbookFile(*m_book, path, fileType);
    if (!res.ok)
        return fail(kErrWrite, res.error);
    return kOk;
}

int SS::NumSheets() const
{
    return m_book->sheetCount();
}

int SS::SetSheet(int sheet)
{
    if (sheet < 1 || sheet > m_book->sheetCount())
        return fail(kErrArgument);
    // An entry belongs to the sheet on which it was begun, so it is committed before activeSheet
    // changes; if it is refused, the sheet stays. This happens even when the sheet asked for is
    // already shown.
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    if (sheet - 1 == m_book->activeSheet)
        return kOk;
    // The view goes to the sheet being left before activeSheet changes, because currentSheet
    // answers by that index. The second reference is taken after the change and so belongs to the
    // new sheet.
    ViewSettings &v = currentSheet().view;
    v.activeCell = m_active;
    v.selection = m_sel;
    v.topRow = m_topRow;
    v.leftCol = m_leftCol;
    m_book->activeSheet = sheet - 1;
    const ViewSettings &n = currentSheet().view;
    m_active = n.activeCell.valid() ? n.activeCell : CellRef{0, 0};
    m_anchor = m_active;
    // A sheet that was never shown may have no stored selection; its active cell serves as one, so
    // that m_sel is not left empty.
    m_sel = n.selection.isEmpty() ? QVector<Range>{Range(m_active)} : n.selection;
    m_topRow = std::max(n.topRow, n.frozenRows);
    m_leftCol = std::max(n.leftCol, n.frozenCols);
    // Object ids are looked up on the current sheet, so a selection made on the former one would
    // mean nothing here.
    m_selObjects.clear();
    relayout();
    updateTabs();
    selectionChanged();
    return kOk;
}

int SS::EditInsertSheets()
{
    const int at = m_book->activeSheet;
    m_book->insertSheet(at, m_book->nextSheetName());
    // SetSheet counts from 1, so at + 1 names the new sheet at index at, while activeSheet is the
    // old one's new index. With at = 0, the view is saved to index 1 and index 0 is shown. Left at
    // 0, activeSheet would make SetSheet return early and the new sheet would keep the old view.
    m_book->activeSheet = at + 1; // the old sheet moved right; show the new one
    return SetSheet(at + 1) == kOk ? kOk : kErrArgument;
}

int SS::EditDeleteSheets()
{
    if (m_book->sheetCount() <= 1)
        return fail(kErrSelection, QStringLiteral("A workbook must keep at least one sheet."));
    if (m_editing)
        CancelCellEdit();
    const int at = m_book->activeSheet;
    m_book->removeSheet(at);
    // The sheet to the right moves into the free index; after the last sheet is deleted the one
    // before it is shown. Of three sheets, deleting index 2 gives min(2, 1) = 1. SetSheet is not
    // used, since it would store the deleted sheet's view in its neighbour.
    m_book->activeSheet = std::min(at, m_book->sheetCount() - 1);
    const ViewSettings &n = currentSheet().view;
    m_active = n.activeCell.valid() ? n.activeCell : CellRef{0, 0};
    m_anchor = m_active;
    m_sel = n.selection.isEmpty() ? QVector<Range>{Range(m_active)} : n.selection;
    m_topRow = std::max(n.topRow, n.frozenRows);
    m_leftCol = std::max(n.leftCol, n.frozenCols);
    relayout();
    updateTabs();
    selectionChanged();
    return kOk;
}

// ---- addressing -----------------------------------------------------------------------------

QString SS::Selection() const
{
    QStringList parts;
    for (const Range &r : m_sel)
        parts << rangeAddress(r);
    return parts.join(u',');
}

int SS::SetSelection(const QString &text)
{
    const QStringList parts = text.split(u',', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return fail(kErrName, QStringLiteral("Invalid reference: \"%1\".").arg(text));
    // The parts are resolved before anything is changed, so a bad reference leaves selection and
    // sheet as they were. "A1:B2,D4" gives two ranges with A1 as the active cell. A name may lead
    // to another sheet, which is then shown, but the parts must agree on one.
    QVector<Range> ranges;
    int sheet = -1;
    for (const QString &part : parts) {
        const auto res = m_book->resolve(part.trimmed(), m_book->activeSheet);
        if (!res)
            return fail(kErrName, QStringLiteral("Name or reference not found: \"%1\".").arg(part.trimmed()));
        if (sheet >= 0 && res->sheet != sheet)
            return fail(kErrName, QStringLiteral("The ranges lie on different sheets."));
        sheet = res->sheet;
        ranges.push_back(res->range.normalized());
    }
    if (sheet != m_book->activeSheet) {
        const int rc = SetSheet(sheet + 1);
        if (rc != kOk)
            return rc;
    }
    selectRanges(ranges, ranges.first().topLeft());
    return kOk;
}

int SS::SetSelection(int row1, int col1, int row2, int col2)
{
    // A 0 for both rows has become -1 for both. SetSelection(0, 3, 0, 3) thus selects the whole
    // third column with its first cell active. If only one of the two is 0, the range stays
    // invalid and is refused.
    Range r = Range(row1 - 1, col1 - 1, row2 - 1, col2 - 1).normalized();
    // A row or column of -1 (0 given) stands for the whole extent, as a heading click selects.
    if (r.r1 < 0 && r.r2 < 0) {
        r.r1 = 0;
        r.r2 = kLastRow;
    }
    if (r.c1 < 0 && r.c2 < 0) {
        r.c1 = 0;
        r.c2 = kLastCol;
    }
    if (!r.valid())
        return fail(kErrArgument);
    selectRanges({r}, r.topLeft());
    return kOk;
}

int SS::GetSelection(int index, int &row1, int &col1, int &row2, int &col2) const
{
    if (index < 0 || index >= m_sel.size())
        return fail(kErrArgument);
    // The index counts from 0 although the cells count from 1. A range of whole columns ends at
    // m_maxRow, the limit set for this control, and not at the last row a sheet can have; whole
    // rows end at m_maxCol in the same way.
    const Range r = m_sel[index];
    row1 = r.r1 + 1;
    col1 = r.c1 + 1;
    row2 = r.isWholeColumns() ? m_maxRow : r.r2 + 1;
    col2 = r.isWholeRows() ? m_maxCol : r.c2 + 1;
    return kOk;
}

int SS::SelStartRow() const { return primaryRange().r1 + 1; }
int SS::SelStartCol() const { return primaryRange().c1 + 1; }
int SS::SelEndRow() const
{
    const Range r = primaryRange();
    return r.isWholeColumns() ? m_maxRow : r.r2 + 1;
}
int SS::SelEndCol() const
{
    const Range r = primaryRange();
    return r.isWholeRows() ? m_maxCol : r.c2 + 1;
}

Range SS::primaryRange() const
{
    // The range that holds the active cell is the one that single-range calls work on. If ranges
    // overlap, the earliest wins; if none holds the cell, the first is taken, and with no range
    // the active cell alone. There is thus always a range to return.
    for (const Range &r : m_sel)
        if (r.contains(m_active))
            return r;
    return m_sel.isEmpty() ? Range(m_active) : m_sel.first();
}

int SS::SelectionCount() const
{
    // Selected objects take precedence: while there are any, the cell ranges in m_sel are kept but
    // count as none.
    return m_selObjects.isEmpty() ? int(m_sel.size()) : 0;
}

int SS::SetActiveCell(int row, int col)
{
    const CellRef c{row - 1, col - 1};
    if (!c.valid())
        return fail(kErrArgument, QStringLiteral("There is no cell at row %1, column %2.").arg(row).arg(col));
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    // Within the selection only the active cell moves, as when stepping through a marked block.
    // With B2:D4 selected, row 3, column 3 keeps the block, while row 10, column 1 replaces it by
    // that one cell. Selected objects also force the replacement.
    bool inside = false;
    for (const Range &r : m_sel)
        inside = inside || r.contains(c);
    if (inside && m_selObjects.isEmpty()) {
        m_active = c;
        m_anchor = c;
        viewport()->update();
        selectionChanged();
    } else {
        selectRanges({Range(c)}, c);
    }
    return kOk;
}

void SS::ShowActiveCell()
{
    scrollToCell(m_active.row, m_active.col);
}

int SS::SetMaxRow(int rows)
{
    if (rows < 1 || rows > kMaxRows)
        return fail(kErrArgument);
    // Limits how far the control reaches; the cells beyond stay in the workbook.
    m_maxRow = rows;
    updateScrollBars();
    viewport()->update();
    return kOk;
}

int SS::SetMaxCol(int cols)
{
    if (cols < 1 || cols > kMaxCols)
        return fail(kErrArgument);
    m_maxCol = cols;
    updateScrollBars();
    viewport()->update();
    return kOk;
}

int SS::TopRow() const { return m_topRow + 1; }
int SS::LeftCol() const { return m_leftCol + 1; }

int SS::SetTopRow(int row)
{
    if (row < 1 || row > kMaxRows)
        return fail(kErrArgument);
    // A row in the frozen part cannot be the first scrolled one. With three frozen rows,
    // SetTopRow(1) stores index 3, and TopRow then answers 4.
    m_topRow = std::max(row - 1, currentSheet().view.frozenRows);
    updateScrollBars();
    viewport()->update();
    return kOk;
}

int SS::SetLeftCol(int col)
{
    if (col < 1 || col > kMaxCols)
        return fail(kErrArgument);
    m_leftCol = std::max(col - 1, currentSheet().view.frozenCols);
    updateScrollBars();
    viewport()->update();
    return kOk;
}

int SS::LastRow() const { return currentSheet().lastRow() + 1; }
int SS::LastCol() const { return currentSheet().lastCol() + 1; }
int SS::LastColForRow(int row) const
{
    if (row < 1 || row > kMaxRows)
        return 0;
    return currentSheet().lastColInRow(row - 1) + 1;
}

int SS::RangeToTwips(int row1, int col1, int row2, int col2, int &x, int &y, int &width, int &height,
                     bool &shown) const
{
    const Range r = Range(row1 - 1, col1 - 1, row2 - 1, col2 - 1).normalized();
    if (!r.valid())
        return fail(kErrArgument);
    // Only the two corner cells are measured and their rectangles united, which gives the outline
    // of the whole range without visiting the cells between.
    const QRect a = cellRectPixels(r.r1, r.c1), b = cellRectPixels(r.r2, r.c2);
    const QRect u = a.united(b);
    const QPoint o = gridOrigin();
    // An inch has 1440 twips, so at 96 dots per inch a pixel is 15 twips and a column of 64 pixels
    // is 960 twips wide. Positions are measured from the grid's origin, inside the headings, and
    // are negative for cells scrolled off to the left or above.
    const double perPx = 1440.0 / logicalDpiX();
    x = int(std::lround((u.left() - o.x()) * perPx));
    y = int(std::lround((u.top() - o.y()) * perPx));
    width = int(std::lround(u.width() * perPx));
    height = int(std::lround(u.height() * perPx));
    // The part of the viewport taken up by headings does not count as showing the range.
    shown = u.intersects(QRect(o, viewport()->rect().bottomRight()));
    return kOk;
}

int SS::TwipsToRC(int x, int y, int &row, int &col) const
{
    const double perTwip = logicalDpiX() / 1440.0;
    // The point is measured from the viewport's corner, with the headings included. At 96 dots per
    // inch, 300 twips are 20 pixels.
    const QPoint p(int(std::lround(x * perTwip)), int(std::lround(y * perTwip)));
    int r = -1, c = -1;
    cellAtPixel(p, r, c);
    // Where no cell is hit, 0 stands for the heading strip and -1 for a place outside the cells.
    // Row and column are judged apart, so a point in the column headings can give row 0 with a
    // real column.
    row = r >= 0 ? r + 1 : (p.y() < gridOrigin().y() && p.y() >= 0 ? 0 : -1);
    col = c >= 0 ? c + 1 : (p.x() < gridOrigin().x() && p.x() >= 0 ? 0 : -1);
    return kOk;
}

// ---- content ------------------------------------------------------------------------------

QString SS::Text() const
{
    return TextRC(m_active.row + 1, m_active.col + 1);
}

int SS::SetText(const QString &text)
{
    return SetTextRC(m_active.row + 1, m_active.col + 1, text);
}

QString SS::Formula() const
{
    return FormulaRC(m_active.row + 1, m_active.col + 1);
}

int SS::SetFormula(const QString &formula)
{
    return SetFormulaRC(m_active.row + 1, m_active.col + 1, formula);
}

double SS::Number() const
{
    return NumberRC(m_active.row + 1, m_active.col + 1);
}

int SS::SetNumber(double value)
{
    return SetNumberRC(m_active.row + 1, m_active.col + 1, value);
}

QString SS::TextRC(int row, int col) const
{
    if (!CellRef{row - 1, col - 1}.valid())
        return QString();
    return m_book->shownText(m_book->activeSheet, row - 1, col - 1);
}

int SS::SetTextRC(int row, int col, const QString &text)
{
    if (!CellRef{row - 1, col - 1}.valid())
        return fail(kErrArgument);
    // Blanks are trimmed for the number test only: " 12 " is stored as the number 12, while text
    // that is no number keeps its blanks. Parsing does not follow the user's locale, so "1,5"
    // stays text. An empty string clears the value, but a string of blanks is text.
    const QString t = text.trimmed();
    bool ok = false;
    const double d = t.toDouble(&ok); // the C locale
    if (text.isEmpty())
        m_book->setValue(m_book->activeSheet, row - 1, col - 1, Value());
    else if (ok && std::isfinite(d))
        m_book->setNumber(m_book->activeSheet, row - 1, col - 1, d);
    else
        m_book->setText(m_book->activeSheet, row - 1, col - 1, text);
    return kOk;
}

QString SS::FormulaRC(int row, int col) const
{
    if (!CellRef{row - 1, col - 1}.valid())
        return QString();
    return m_book->formulaText(m_book->activeSheet, row - 1, col - 1);
}

int SS::SetFormulaRC(int row, int col, const QString &formula)
{
    if (!CellRef{row - 1, col - 1}.valid())
        return fail(kErrArgument);
    // The entry is parsed by the workbook, whose message on a mistake becomes the last error.
    // Unlike SetTextRC, this is the way to enter a formula.
    QString error;
    if (!m_book->setEntry(m_book->activeSheet, row - 1, col - 1, formula, &error))
        return fail(kErrFormula, error);
    return kOk;
}

double SS::NumberRC(int row, int col) const
{
    if (!CellRef{row - 1, col - 1}.valid())
        return 0;
    const Value v = m_book->value(m_book->activeSheet, row - 1, col - 1);
    // Booleans count as numbers; text, errors and empty cells give 0, so a caller who must tell
    // them from a real 0 asks TypeRC.
    return v.isNumber() || v.isBoolean() ? v.toNumber() : 0;
}

int SS::SetNumberRC(int row, int col, double value)
{
    if (!CellRef{row - 1, col - 1}.valid() || !std::isfinite(value))
        return fail(kErrArgument);
    m_book->setNumber(m_book->activeSheet, row - 1, col - 1, value);
    return kOk;
}

int SS::TypeRC(int row, int col) const
{
    if (!CellRef{row - 1, col - 1}.valid())
        return kTypeEmpty;
    const Cell *cl = m_book->cell(m_book->activeSheet, row - 1, col - 1);
    if (!cl)
        return kTypeEmpty;
    int kind = kTypeEmpty;
    switch (cl->value.type()) {
    case Value::Type::Empty: kind = kTypeEmpty; break;
    case Value::Type::Number: kind = kTypeNumber; break;
    case Value::Type::Text: kind = kTypeText; break;
    case Value::Type::Boolean: kind = kTypeBoolean; break;
    case Value::Type::Error: kind = kTypeError; break;
    }
    // The sign tells formulas from constants: a formula that yields text gives -kTypeText. One
    // whose value is still empty is reported as a number, so that it does not pass for an empty
    // cell.
    if (cl->isFormula())
        return kind == kTypeEmpty ? -kTypeNumber : -kind;
    return kind;
}

int SS::Recalc()
{
    m_book->recalc();
    viewport()->update();
    return kOk;
}

void SS::SetDoStartRecalc(bool on)
{
    if (on == m_doStartRecalc)
        return;
    // Two switches decide together. m_autoRecalcWanted keeps what was asked for, and the
    // workbook's autoRecalc is on only if this one is on as well. Turning this off therefore does
    // not lose the wish, and turning it on again recalculates at once to catch up with changes
    // made meanwhile.
    m_doStartRecalc = on;
    if (!on) {
        m_book->autoRecalc = false;
    } else {
        m_book->autoRecalc = m_autoRecalcWanted;
        if (m_book->autoRecalc)
            Recalc();
    }
}

bool SS::AutoRecalc() const
{
    return m_autoRecalcWanted;
}

void SS::SetAutoRecalc(bool on)
{
    // While recalculation is held back the wish is only noted, and SetDoStartRecalc applies it
    // later. AutoRecalc returns the wish, so it can be true while the workbook does not
    // recalculate.
    m_autoRecalcWanted = on;
    if (m_doStartRecalc) {
        m_book->autoRecalc = on;
        if (on)
            Recalc();
    }
}

// ---- formats ------------------------------------------------------------------------------

int SS::applyToSelection(const std::function<void(const Range &)> &fn)
{
    // One beginUpdate and endUpdate pair spans the ranges. fn must not alter m_sel, which is being
    // walked, and must not throw, or endUpdate would be skipped. It has no result, so arguments
    // are to be checked before this call.
    m_book->beginUpdate();
    for (const Range &r : m_sel)
        fn(r);
    m_book->endUpdate();
    return kOk;
}

int SS::GetFont(QString &name, int &sizeTwips, bool &bold, bool &italic, bool &underline,
                bool &strikeout, ColorRef &color, bool &outline, bool &shadow) const
{
    // Describes the active cell, even if the rest of the selection looks different. An automatic
    // colour is reported as black, and the several kinds of underline become a plain yes.
    const Font &f = m_book->format(m_book->activeSheet, m_active.row, m_active.col).font;
    name = f.name;
    sizeTwips = f.heightTwips;
    bold = f.bold;
    italic = f.italic;
    underline = f.underline != 0;
    strikeout = f.strikeout;
    color = f.color == kColorAuto ? 0 : m_book->palette().color(f.color);
    outline = f.outline;
    shadow = f.shadow;
    return kOk;
}

int SS::SetFont(const QString &name, double size, bool bold, bool italic, bool underline,
                bool strikeout, ColorRef color, bool outline, bool shadow)
{
    // Tested first because converting an infinite or undefined value to int has no defined result.
    if (!std::isfinite(size))
        return fail(kErrArgument);
    // A positive size is in points and a negative one in twips: 10.5 and -210 both give 210. The
    // limits of 20 and 8180 twips are 1 and 409 points.
    const int twips = size < 0 ? int(std::nearbyint(-size)) : int(std::nearbyint(size * 20));
    if (twips < 20 || twips > 409 * 20)
        return fail(kErrArgument, QStringLiteral("A font size must lie between 1 and 409 points."));
    if (name.trimmed().isEmpty())
        return fail(kErrArgument, QStringLiteral("A font needs a name."));
    // Every field is filled, so the cells of the selection end up with the same font. SetTextColor
    // fills only the colour.
    FontChange ch;
    ch.name = name;
    ch.heightTwips = twips;
    ch.bold = bold;
    ch.italic = italic;
    ch.underline = underline ? 1 : 0;
    ch.strikeout = strikeout;
    ch.color = color & 0xFFFFFF;
    ch.outline = outline;
    ch.shadow = shadow;
    return applyToSelection([&](const Range &r) { m_book->setFont(m_book->activeSheet, r, ch); });
}

int SS::GetAlignment(int &horizontal, bool &wrap, int &vertical, int &orientation) const
{
    const Alignment &a = m_book->format(m_book->activeSheet, m_active.row, m_active.col).alignment;
    // The numbers are one higher than the enum's, which leaves 0 free for SetAlignment, where it
    // means no change.
    horizontal = int(a.horizontal) + 1;
    wrap = a.wrap;
    vertical = int(a.vertical) + 1;
    orientation = a.orientation;
    return kOk;
}

int SS::SetAlignment(int horizontal, bool wrap, int vertical, int orientation)
{
    if (horizontal < 0 || horizontal > 7 || vertical < 0 || vertical > 4 || orientation < 0 || orientation > 3)
        return fail(kErrArgument);
    AlignmentChange ch;
    // A 0 leaves the field of the change unset, so mixed alignments in the selection survive. Wrap
    // and orientation have no such value and are always set. A horizontal of 1 becomes the enum's
    // 0.
    if (horizontal > 0)
        ch.horizontal = HAlign(horizontal - 1);
    if (vertical > 0)
        ch.vertical = VAlign(vertical - 1);
    ch.wrap = wrap;
    ch.orientation = orientation;
    return applyToSelection([&](const Range &r) { m_book->setAlignment(m_book->activeSheet, r, ch); });
}

QString SS::NumberFormat() const
{
    return m_book->format(m_book->activeSheet, m_active.row, m_active.col).numberFormat;
}

int SS::SetNumberFormat(const QString &format)
{
    // Only blank and overlong formats are refused here; the format's syntax is not examined.
    if (format.trimmed().isEmpty() || format.size() > 255)
        return fail(kErrArgument, QStringLiteral("Invalid number format."));
    return applyToSelection([&](const Range &r) { m_book->setNumberFormat(m_book->activeSheet, r, format); });
}

int SS::FormatCurrency2() { return SetNumberFormat(QLatin1String(kFormatCurrency2)); }
int SS::FormatPercent() { return SetNumberFormat(QLatin1String(kFormatPercent)); }
int SS::FormatFixed() { return SetNumberFormat(QLatin1String(kFormatFixed)); }
int SS::FormatFraction() { return SetNumberFormat(QLatin1String(kFormatFraction)); }

int SS::SetBorder(int outline, int left, int right, int top, int bottom, int shade, ColorRef crOutline,
                  ColorRef crLeft, ColorRef crRight, ColorRef crTop, ColorRef crBottom)
{
    // The styles are tested before any range is touched, so a bad one leaves the whole selection
    // unchanged.
    for (int s : {outline, left, right, top, bottom})
        if (s < -1 || s > 7)
            return fail(kErrArgument);
    if (shade < -1 || shade > 1)
        return fail(kErrArgument);
    BorderChange ch;
    ch.outline = outline;
    ch.left = left;
    ch.right = right;
    ch.top = top;
    ch.bottom = bottom;
    // Colours are kept as palette indexes. The mask drops the top byte, so that only the 24 bits
    // of the colour are looked up.
    ch.outlineColor = m_book->colorIndexFor(crOutline & 0xFFFFFF);
    ch.leftColor = m_book->colorIndexFor(crLeft & 0xFFFFFF);
    ch.rightColor = m_book->colorIndexFor(crRight & 0xFFFFFF);
    ch.topColor = m_book->colorIndexFor(crTop & 0xFFFFFF);
    ch.bottomColor = m_book->colorIndexFor(crBottom & 0xFFFFFF);
    return applyToSelection([&](const Range &r) {
        m_book->setBorder(m_book->activeSheet, r, ch);
        // A shade of -1 matches neither branch and leaves fills alone. 1 sets one fixed pattern
        // and colour pair, and 0 clears a fill only if it is exactly that one, so fills set by
        // other calls survive.
        if (shade == 1)
            m_book->setPattern(m_book->activeSheet, r, 4, 8, 9);
        else if (shade == 0)
            m_book->applyFormat(m_book->activeSheet, r, [](CellFormat &f) {
                if (f.pattern.pattern == 4 && f.pattern.fg == 8 && f.pattern.bg == 9)
                    f.pattern = Pattern();
            });
    });
}

int SS::GetPattern(int &pattern, ColorRef &fg, ColorRef &bg) const
{
    // Selected objects come before cells here as in SetPattern, so reading and then setting acts
    // on the same things. With several objects, the first selected one answers.
    if (!m_selObjects.isEmpty())
        return ObjGetPattern(m_selObjects.first(), pattern, fg, bg);
    const Pattern &p = m_book->format(m_book->activeSheet, m_active.row, m_active.col).pattern;
    pattern = p.pattern;
    // The two system colours are answered directly, as black and white, and are not looked up in
    // the palette.
    fg = p.fg == kColorSysForeground ? 0 : m_book->palette().color(p.fg);
    bg = p.bg == kColorSysBackground ? 0xFFFFFF : m_book->palette().color(p.bg);
    return kOk;
}

int SS::SetPattern(int pattern, ColorRef fg, ColorRef bg)
{
    if (pattern < 0 || pattern > 18)
        return fail(kErrArgument);
    // With objects selected the cells are left untouched. The pattern's range was tested above,
    // before the first object changes.
    if (!m_selObjects.isEmpty()) {
        for (int id : m_selObjects)
            ObjSetPattern(id, pattern, fg, bg);
        return kOk;
    }
    const int f = m_book->colorIndexFor(fg & 0xFFFFFF), b = m_book->colorIndexFor(bg & 0xFFFFFF);
    return applyToSelection([&](const Range &r) { m_book->setPattern(m_book->activeSheet, r, pattern, f, b); });
}

int SS::SetTextColor(ColorRef color)
{
    FontChange ch;
    ch.color = color & 0xFFFFFF;
    return applyToSelection([&](const Range &r) { m_book->setFont(m_book->activeSheet, r, ch); });
}

int SS::SetFillColor(ColorRef color)
{
    const ColorIndex ci = m_book->colorIndexFor(color & 0xFFFFFF);
    return applyToSelection([&](const Range &r) { m_book->setFillColor(m_book->activeSheet, r, ci); });
}

ColorRef SS::PaletteEntry(int index) const
{
    if (index < 1 || index > Palette::kSize)
        return 0;
    // Callers count entries from 1, while the workbook's indexes begin at kFirstIndex, so entry 1
    // is kFirstIndex itself.
    return m_book->palette().color(ColorIndex(index + Palette::kFirstIndex - 1));
}

int SS::SetPaletteEntry(int index, ColorRef color)
{
    if (index < 1 || index > Palette::kSize)
        return fail(kErrArgument);
    m_book->palette().setColor(ColorIndex(index + Palette::kFirstIndex - 1), color & 0xFFFFFF);
    // Cells hold indexes and not colours, so one entry can show anywhere. The change is announced
    // as a format change of the whole sheet, which makes bookChanged repaint.
    m_book->notify(ChangeKind::Format, m_book->activeSheet, Range::wholeSheet());
    return kOk;
}

int SS::ColWidth(int col) const
{
    if (col < 1 || col > kMaxCols)
        return 0;
    return currentSheet().colWidth(col - 1);
}

int SS::SetColWidth(int col1, int col2, int width)
{
    // Widths are in 1/256 of a character: 2560 is ten characters, and 255 * 256 is the upper
    // limit. 0 is allowed.
    if (col1 < 1 || col2 > kMaxCols || col1 > col2 || width < 0 || width > 255 * 256)
        return fail(kErrArgument, QStringLiteral("A column width must lie between 0 and 255."));
    m_book->setColumnWidth(m_book->activeSheet, col1 - 1, col2 - 1, width);
    return kOk;
}

int SS::RowHeight(int row) const
{
    if (row < 1 || row > kMaxRows)
        return 0;
    return currentSheet().rowHeight(row - 1);
}

int SS::SetRowHeight(int row1, int row2, int twips)
{
    // Heights are in twips, 20 to a point, so the limit of 409 points is 8180.
    if (row1 < 1 || row2 > kMaxRows || row1 > row2 || twips < 0 || twips > 409 * 20)
        return fail(kErrArgument, QStringLiteral("A row height must lie between 0 and 409 points."));
    m_book->setRowHeight(m_book->activeSheet, row1 - 1, row2 - 1, twips);
    return kOk;
}

// ---- protection ---------------------------------------------------------------------------

int SS::GetProtection(bool &locked, bool &hidden) const
{
    const CellFormat &f = m_book->format(m_book->activeSheet, m_active.row, m_active.col);
    locked = f.locked;
    hidden = f.hidden;
    return kOk;
}

int SS::SetProtection(bool locked, bool hidden)
{
    return applyToSelection([&](const Range &r) { m_book->setProtection(m_book->activeSheet, r, locked, hidden); });
}

int SS::GetProtectionRC(int row, int col, bool &locked, bool &hidden) const
{
    if (!CellRef{row - 1, col - 1}.valid())
        return fail(kErrArgument);
    const CellFormat &f = m_book->format(m_book->activeSheet, row - 1, col - 1);
    locked = f.locked;
    hidden = f.hidden;
    return kOk;
}

int SS::SetProtectionRC(int row, int col, bool locked, bool hidden)
{
    if (!CellRef{row - 1, col - 1}.valid())
        return fail(kErrArgument);
    m_book->setProtection(m_book->activeSheet, Range(row - 1, col - 1, row - 1, col - 1), locked, hidden);
    return kOk;
}

bool SS::EnableProtection() const
{
    return currentSheet().protection.enabled;
}

void SS::SetEnableProtection(bool on)
{
    // Setting the same state again is not a change and raises no notification.
    if (currentSheet().protection.enabled == on)
        return;
    currentSheet().protection.enabled = on;
    m_book->notify(ChangeKind::Settings, m_book->activeSheet, Range());
}

bool SS::anyLocked(const Range &range0) const
{
    // A normalized range is needed below, as the loops run upwards from r1 and c1.
    const Range range = range0.normalized();
    const wb::Sheet &sh = currentSheet();
    const FormatTable &ft = m_book->formats();
    // Cells of their own, then the row and column formats and the default that the other cells
    // of the range show.
    for (const auto &[k, cl] : sh.cells()) {
        const int r = wb::Sheet::keyRow(k), c = wb::Sheet::keyCol(k);
        if (range.contains(r, c) && ft.at(cl.format).locked)
            return true;
    }
    // Counted in 64 bits because the product may not fit an int. Up to 65536 cells, such as 256 by
    // 256, are tried one by one; the row format, column format or default behind each empty place
    // comes from formatIndex.
    const qint64 total = qint64(range.rowCount()) * range.colCount();
    if (total <= 65536) {
        for (int r = range.r1; r <= range.r2; ++r)
            for (int c = range.c1; c <= range.c2; ++c)
                if (!sh.cell(r, c) && ft.at(sh.formatIndex(r, c)).locked)
                    return true;
        return false;
    }
    // Large ranges: a row format covers its row; columns without a row format show their
    // column format or the default.
    for (int r = range.r1; r <= range.r2; ++r) {
        const int rf = sh.rowFormat(r);
        if (rf >= 0) {
            if (ft.at(rf).locked)
                return true;
            // A row format hides the column formats beneath it, so the columns need no look for
            // this row.
            continue;
        }
        for (int c = range.c1; c <= range.c2; ++c) {
            const int cf = sh.colFormat(c);
            // Without a column format, the default at index 0 applies.
            if (ft.at(cf >= 0 ? cf : 0).locked) {
                // One cell without a format of its own is enough.
                if (!sh.cell(r, c))
                    return true;
            }
        }
        if (r - range.r1 > 4 && sh.rowFormats().isEmpty())
            break; // every further row reads as the ones examined
    }
    return false;
}

bool SS::userMayChange(const Range &range) const
{
    // The scan for locked cells is spared on an unprotected sheet. On a protected one, a single
    // locked cell refuses the whole range.
    if (!currentSheet().protection.enabled)
        return true;
    return !anyLocked(range);
}

// ---- view, permissions --------------------------------------------------------------------

void SS::SetShowEditBar(bool on)
{
    m_showEditBar = on;
    placeChildren();
}

void SS::SetShowEditBarCellRef(bool on)
{
    m_showEditBarCellRef = on;
    m_editRef->setVisible(on);
}

bool SS::ShowColHeading() const { return m_showColHeading; }
void SS::SetShowColHeading(bool on)
{
    m_showColHeading = on;
    // The sheet stores one flag for both kinds of heading, so it stays on while either is shown;
    // the separate choices live in the widget.
    currentSheet().view.headings = m_showColHeading || m_showRowHeading;
    updateScrollBars();
    viewport()->update();
}

bool SS::ShowRowHeading() const { return m_showRowHeading; }
void SS::SetShowRowHeading(bool on)
{
    m_showRowHeading = on;
    currentSheet().view.headings = m_showColHeading || m_showRowHeading;
    updateScrollBars();
    viewport()->update();
}

void SS::SetShowTabs(bool on)
{
    m_showTabs = on;
    placeChildren();
}

bool SS::ShowGridLines() const { return currentSheet().view.gridlines; }
void SS::SetShowGridLines(bool on)
{
    currentSheet().view.gridlines = on;
    viewport()->update();
}

bool SS::ShowFormulas() const { return currentSheet().view.showFormulas; }
void SS::SetShowFormulas(bool on)
{
    currentSheet().view.showFormulas = on;
    viewport()->update();
}

void SS::SetShowTypeMarkers(bool on)
{
    m_showTypeMarkers = on;
    viewport()->update();
}

void SS::SetShowSelections(int mode)
{
    m_showSelections = std::clamp(mode, 0, 2);
    viewport()->update();
}

void SS::SetShowHScrollBar(int mode)
{
    // 0 hides the bar, 1 shows it at all times and 2 shows it when needed. Values outside are
    // moved to the nearest of these, so -1 hides and 9 shows as needed.
    m_showHScroll = std::clamp(mode, 0, 2);
    setHorizontalScrollBarPolicy(m_showHScroll == 0 ? Qt::ScrollBarAlwaysOff
                                 : m_showHScroll == 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void SS::SetShowVScrollBar(int mode)
{
    m_showVScroll = std::clamp(mode, 0, 2);
    setVerticalScrollBarPolicy(m_showVScroll == 0 ? Qt::ScrollBarAlwaysOff
                               : m_showVScroll == 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

int SS::ViewScale() const
{
    return currentSheet().view.zoom;
}

int SS::SetViewScale(int percent)
{
    if (percent < 10 || percent > 400)
        return fail(kErrArgument, QStringLiteral("The zoom must lie between 10 and 400 percent."));
    // An open entry is committed before the scale changes; if it is refused, the zoom stays as it
    // was. The layout is kept in twips, independent of the zoom, so it need not be rebuilt.
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    currentSheet().view.zoom = percent;
    updateScrollBars();
    viewport()->update();
    return kOk;
}

void SS::SetFocus()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

// ---- printing settings ------------------------------------------------------------------

QString SS::PrintArea() const
{
    const auto &a = currentSheet().printArea;
    return a ? rangeAddress(*a) : QString();
}

int SS::SetPrintArea(const QString &area)
{
    // A blank text removes the area, after which PrintArea answers with an empty string.
    if (area.trimmed().isEmpty()) {
        currentSheet().printArea.reset();
        m_book->notify(ChangeKind::Names, m_book->activeSheet, Range());
        return kOk;
    }
    const auto res = m_book->resolve(area, m_book->activeSheet);
    // The text may name a range on another sheet, but a sheet's print area must lie on itself.
    if (!res || res->sheet != m_book->activeSheet)
        return fail(kErrName, QStringLiteral("Invalid print area: \"%1\".").arg(area));
    currentSheet().printArea = res->range.normalized();
    m_book->notify(ChangeKind::Names, m_book->activeSheet, res->range);
    return kOk;
}

int SS::SetPrintAreaFromSelection()
{
    currentSheet().printArea = primaryRange();
    m_book->notify(ChangeKind::Names, m_book->activeSheet, primaryRange());
    return kOk;
}

int SS::SetPrintTitlesFromSelection()
{
    const Range r = primaryRange();
    wb::Sheet &sh = currentSheet();
    // A selection of the whole sheet is both whole rows and whole columns and is refused, as it
    // does not say which titles are meant. Setting title rows leaves the title columns as they
    // were, so calling this twice can set both.
    if (r.isWholeRows() && !r.isWholeColumns()) {
        sh.printTitleRows = r;
    } else if (r.isWholeColumns() && !r.isWholeRows()) {
        sh.printTitleCols = r;
    } else {
        return fail(kErrSelection, QStringLiteral("Print titles must be whole rows or whole columns."));
    }
    m_book->notify(ChangeKind::Names, m_book->activeSheet, r);
    return kOk;
}

// Makes the getter and setter for one print setting of the active sheet. The setter notifies even
// if the value is the same.
#define PRINT_PROP(Getter, Setter, Type, field)                                                   \
    Type SS::Getter() const { return currentSheet().print.field; }                                \
    void SS::Setter(Type v)                                                                       \
    {                                                                                             \
        currentSheet().print.field = v;                                                           \
        m_book->notify(ChangeKind::Settings, m_book->activeSheet, Range());                       \
    }
PRINT_PROP(PrintScaleFitToPage, SetPrintScaleFitToPage, bool, fitToPage)
PRINT_PROP(PrintHCenter, SetPrintHCenter, bool, hCenter)
PRINT_PROP(PrintVCenter, SetPrintVCenter, bool, vCenter)
PRINT_PROP(PrintLandscape, SetPrintLandscape, bool, landscape)
PRINT_PROP(PrintNoColor, SetPrintNoColor, bool, noColor)
#undef PRINT_PROP

int SS::PrintScaleFitHPages() const { return currentSheet().print.fitWide; }
void SS::SetPrintScaleFitHPages(int pages)
{
    // Page counts outside the range are moved to its nearest end, not refused, as the setter has
    // no result to report with.
    currentSheet().print.fitWide = std::clamp(pages, 0, 32767);
    m_book->notify(ChangeKind::Settings, m_book->activeSheet, Range());
}
int SS::PrintScaleFitVPages() const { return currentSheet().print.fitTall; }
void SS::SetPrintScaleFitVPages(int pages)
{
    currentSheet().print.fitTall = std::clamp(pages, 0, 32767);
    m_book->notify(ChangeKind::Settings, m_book->activeSheet, Range());
}
double SS::PrintRightMargin() const { return currentSheet().print.rightMargin; }
void SS::SetPrintRightMargin(double inches)
{
    // A margin that is negative, over 20 inches or not a number is ignored and the old one stays.
    // The finite test is needed because comparisons with an undefined value are false and would
    // let it through.
    if (!std::isfinite(inches) || inches < 0 || inches > 20)
        return;
    currentSheet().print.rightMargin = inches;
    m_book->notify(ChangeKind::Settings, m_book->activeSheet, Range());
}

// ---- drawing objects ----------------------------------------------------------------------

namespace {

// The pointer leads into the sheet's list and is good only until objects are added, removed or
// reordered.
const DrawingObject *findObject(const wb::Sheet &sh, int id)
{
    for (const DrawingObject &o : sh.objects)
        if (o.id == id)
            return &o;
    return nullptr;
}

DrawingObject *findObject(wb::Sheet &sh, int id)
{
    for (DrawingObject &o : sh.objects)
        if (o.id == id)
            return &o;
    return nullptr;
}

} // namespace

int SS::SetMode(int mode)
{
    if (mode != kModeNormal && mode != kModeLine && mode != kModeRectangle && mode != kModeOval
        && mode != kModeArc && mode != kModePolygon)
        return fail(kErrArgument);
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    m_mode = mode;
    // Corners gathered for an unfinished polygon are dropped with any change of mode, even when
    // polygon mode is chosen again.
    m_polygon.clear();
    viewport()->setCursor(mode == kModeNormal ? Qt::ArrowCursor : Qt::CrossCursor);
    emit ModeChanged(mode);
    return kOk;
}

int SS::ObjGetSelectionCount() const
{
    return int(m_selObjects.size());
}

int SS::ObjGetSelection(int index) const
{
    // 0 stands for no such entry; the index counts from 0.
    return index >= 0 && index < m_selObjects.size() ? m_selObjects[index] : 0;
}

int SS::ObjGetType(int id) const
{
    const DrawingObject *o = findObject(currentSheet(), id);
    if (!o)
        return 0;
    // Polygons have a mode number that differs from their stored type and are translated; the
    // other types are returned as stored. 0 means that there is no such object.
    return o->type == ObjectType::Polygon ? kModePolygon : int(o->type);
}

int SS::ObjSelect(int id, bool add)
{
    // The id is tested first, so a wrong one neither commits an open entry nor loses the present
    // selection.
    if (!findObject(currentSheet(), id))
        return fail(kErrNoObject);
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    if (!add)
        m_selObjects.clear();
    // An id is kept once, even if it is selected again.
    if (!m_selObjects.contains(id))
        m_selObjects.push_back(id);
    viewport()->update();
    selectionChanged();
    return kOk;
}

void SS::ObjDeselectAll()
{
    if (m_selObjects.isEmpty())
        return;
    m_selObjects.clear();
    viewport()->update();
    selectionChanged();
}

int SS::ObjDelete()
{
    if (m_selObjects.isEmpty())
        return fail(kErrNoObject);
    wb::Sheet &sh = currentSheet();
    // Objects are protected only if both the sheet's protection and its part for objects are on.
    // The check runs over the list before anything is removed, so one locked object among those
    // selected keeps them all.
    if (sh.protection.enabled && sh.protection.objects)
        for (const DrawingObject &o : sh.objects)
            if (o.locked && m_selObjects.contains(o.id))
                return fail(kErrLocked, QStringLiteral("Locked objects cannot be changed."));
    sh.objects.removeIf([&](const DrawingObject &o) { return m_selObjects.contains(o.id); });
    // Cleared before the notification, so that the code it reaches finds no ids of deleted
    // objects.
    m_selObjects.clear();
    m_book->notify(ChangeKind::Content, m_book->activeSheet, Range());
    selectionChanged();
    return kOk;
}

int SS::ObjGetLineStyle(int id, int &style, ColorRef &color, int &weight) const
{
    const DrawingObject *o = findObject(currentSheet(), id);
    if (!o)
        return fail(kErrNoObject);
    style = o->lineStyle;
    color = m_book->palette().color(o->lineColor);
    weight = o->lineWeight;
    return kOk;
}

int SS::ObjSetLineStyle(int id, int style, ColorRef color, int weight)
{
    DrawingObject *o = findObject(currentSheet(), id);
    if (!o)
        return fail(kErrNoObject);
    if (style < 0 || style > 5 || weight < 0 || weight > 3)
        return fail(kErrArgument);
    o->lineStyle = style;
    // Stored as a palette index, so ObjGetLineStyle reads the colour back through the palette, and
    // a changed entry changes the line too.
    o->lineColor = m_book->colorIndexFor(color & 0xFFFFFF);
    o->lineWeight = weight;
    // The style given here takes the place of an automatic line.
    o->lineAuto = false;
    m_book->notify(ChangeKind::Format, m_book->activeSheet, Range());
    return kOk;
}

int SS::GetLineStyle(int &style, ColorRef &color, int &weight) const
{
    if (m_selObjects.isEmpty())
        return fail(kErrNoObject);
    return ObjGetLineStyle(m_selObjects.first(), style, color, weight);
}

int SS::SetLineStyle(int style, ColorRef color, int weight)
{
    if (m_selObjects.isEmpty())
        return fail(kErrNoObject);
    // The same arguments go to each object, so a bad style or weight is refused at the first one,
    // before any has changed.
    for (int id : m_selObjects) {
        const int rc = ObjSetLineStyle(id, style, color, weight);
        if (rc != kOk)
            return rc;
    }
    return kOk;
}

int SS::ObjGetPattern(int id, int &pattern, ColorRef &fg, ColorRef &bg) const
{
    const DrawingObject *o = findObject(currentSheet(), id);
    if (!o)
        return fail(kErrNoObject);
    pattern = o->fillPattern;
    fg = m_book->palette().color(o->fillFg);
    bg = m_book->palette().color(o->fillBg);
    return kOk;
}

int SS::ObjSetPattern(int id, int pattern, ColorRef fg, ColorRef bg)
{
    DrawingObject *o = findObject(currentSheet(), id);
    if (!o)
        return fail(kErrNoObject);
    if (pattern < 0 || pattern > 18)
        return fail(kErrArgument);
    o->fillPattern = pattern;
    o->fillFg = m_book->colorIndexFor(fg & 0xFFFFFF);
    o->fillBg = m_book->colorIndexFor(bg & 0xFFFFFF);
    // As with lines, a fill that was set is no longer automatic.
    o->fillAuto = false;
    m_book->notify(ChangeKind::Format, m_book->activeSheet, Range());
    return kOk;
}

int SS::ObjBringToFront()
{
    if (m_selObjects.isEmpty())
        return fail(kErrNoObject);
    wb::Sheet &sh = currentSheet();
    QVector<DrawingObject> keep, front;
    // The list's order is the stacking order, with the front at its end. Selected objects move
    // there and both groups keep their order within: with 1 and 3 selected, 1, 2, 3, 4 becomes 2,
    // 4, 1, 3.
    for (const DrawingObject &o : sh.objects)
        (m_selObjects.contains(o.id) ? front : keep).push_back(o);
    sh.objects = keep + front;
    m_book->notify(ChangeKind::Format, m_book->activeSheet, Range());
    return kOk;
}

int SS::ObjSendToBack()
{
    if (m_selObjects.isEmpty())
        return fail(kErrNoObject);
    wb::Sheet &sh = currentSheet();
    QVector<DrawingObject> keep, back;
    // The same split with the groups joined the other way round: with 3 selected, 1, 2, 3, 4
    // becomes 3, 1, 2, 4.
    for (const DrawingObject &o : sh.objects)
        (m_selObjects.contains(o.id) ? back : keep).push_back(o);
    sh.objects = back + keep;
    m_book->notify(ChangeKind::Format, m_book->activeSheet, Range());
    return kOk;
}

} // namespace sheet
