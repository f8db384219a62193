// The changing Edit... members of SS, the clipboard and the drawing of objects.

#include "SS.h"

#include "CellPainter.h"
#include "SheetLayout.h"

#include "formats/cp1252/Cp1252.h"
#include "formats/workbook/RangeMove.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace sheet {

using namespace quorix::wb;
namespace fm = quorix::formula;

namespace {

// What a copy holds, for a paste within the program: the cells with their formulas and
// formats, relative to the copied range's top left corner.
struct ClipCell {
    // Offsets from the source's top left corner, both from 0, so a cell at row 6 of a copy that
    // starts at row 4 has dr 2. EditPaste adds them to the target cell.
    int dr = 0, dc = 0;
    Value value;
    // Set only for a formula cell. value then holds the result shown at the time of the copy, and
    // both are handed on together when pasting.
    std::optional<Expr> expr;
    CellFormat format;
};
// Describes the last copy or cut. EditPaste uses it only while token matches the one on the system
// clipboard and book and sheet still fit; otherwise it falls back to the clipboard's plain text.
struct ClipBoardData {
    QString token;
    Range source;
    int sheet = -1;
    // Kept for comparison with the pasting control's workbook; the copy and paste code here does
    // not read through it.
    const Workbook *book = nullptr;
    bool cut = false;
    QVector<ClipCell> cells;
};
ClipBoardData &clip()
{
    // One instance for the whole process, shared by every SS, which is why a paste must check that
    // the data belongs to its own workbook.
    static ClipBoardData d;
    return d;
}
// Under this type the clipboard carries just the token, not the cells themselves, which stay in
// clip().
const char *const kClipMime = "application/x-quorix-sheet-cells";

// The cells an insert or delete of r moves (1 down, 2 right, 3 whole rows, 4 whole columns):
// r itself and everything below or to the right of it.
Range shiftedBy(const Range &r, int shift)
{
    // With rows 1 to 2 and columns 1 to 2, shift 1 gives rows 1 to kLastRow in columns 1 to 2, and
    // shift 2 gives rows 1 to 2 in columns 1 to kLastCol. Callers must have checked that shift is
    // 1 to 4, as any other value is treated as 2.
    return shift == 3 ? Range::rows(r.r1, kLastRow)
           : shift == 4 ? Range::cols(r.c1, kLastCol)
           : shift == 1 ? Range(r.r1, r.c1, kLastRow, r.c2)
                        : Range(r.r1, r.c1, r.r2, kLastCol);
}

} // namespace

// A host can install messageHandler to take over the display; without one a modal box blocks until
// it is dismissed. The cast is needed because the box wants a non-const parent widget while this
// method is const.
void SS::tellUser(const QString &message) const
{
    QApplication::beep();
    if (messageHandler)
        messageHandler(message);
    else
        QMessageBox::warning(const_cast<SS *>(this), m_appName, message);
}

// Shows the message and records the error in one step, so a caller can simply return the result.
int SS::refuseLocked() const
{
    tellUser(ErrorNumberToText(kErrLocked));
    return fail(kErrLocked);
}

// what selects the extent: 0 everything, 1 formats, 2 and 3 contents. Selected drawing objects
// take precedence: they are deleted and the cells stay untouched.
int SS::EditClear(int what)
{
    if (what < 0 || what > 3)
        return fail(kErrArgument);
    if (!m_selObjects.isEmpty())
        return ObjDelete();
    const bool prot = currentSheet().protection.enabled;
    // All ranges are checked before the first is cleared, so a refusal on the last one leaves no
    // half-done clear behind.
    for (const Range &r : m_sel)
        if (what != 1 && !userMayChange(r))
            return refuseLocked();
    const int s = m_book->activeSheet;
    m_book->beginUpdate();
    for (const Range &r : m_sel) {
        if (what == 2 || what == 3) {
            m_book->clear(s, r, ClearWhat::Contents);
        } else if (!prot) {
            m_book->clear(s, r, what == 1 ? ClearWhat::Formats : ClearWhat::All);
        } else {
            // Under protection the lock and hidden flags stay as they are.
            if (what == 0)
                m_book->clear(s, r, ClearWhat::Contents);
            // The format is replaced by a default one that takes over the two flags, rather than
            // cleared through the workbook, which would be told to drop the formats as a whole.
            m_book->applyFormat(s, r, [](CellFormat &f) {
                CellFormat plain;
                plain.locked = f.locked;
                plain.hidden = f.hidden;
                f = plain;
            });
        }
    }
    m_book->endUpdate();
    return kOk;
}

int SS::EditInsert(int shift)
{
    if (shift < 1 || shift > 4)
        return fail(kErrArgument);
    if (m_sel.size() != 1)
        return fail(kErrSelection, QStringLiteral("This cannot be done on several ranges at once."));
    // An open edit is committed first, while its cell is still where the user typed. If the commit
    // fails, nothing is moved.
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    const Range r = m_sel.first();
    // A range of whole columns already spans every row, so there is no room to push rows down. The
    // next test is the same for columns.
    if (shift == 3 && r.isWholeColumns())
        return fail(kErrSelection, QStringLiteral("Rows cannot be inserted over the whole sheet."));
    if (shift == 4 && r.isWholeRows())
        return fail(kErrSelection, QStringLiteral("Columns cannot be inserted over the whole sheet."));
    // The permission covers all cells that would move, not just the selected ones: one locked cell
    // further down or to the right can refuse the insert.
    if (!userMayChange(shiftedBy(r, shift)))
        return refuseLocked();
    // The cast passes the number straight through, so the values of ShiftKind must stay in step
    // with the codes 1 to 4.
    if (!m_book->insertCells(m_book->activeSheet, r, ShiftKind(shift)))
        return fail(kErrOffSheet);
    return kOk;
}

int SS::EditDelete(int shift)
{
    if (shift < 1 || shift > 4)
        return fail(kErrArgument);
    if (m_sel.size() != 1)
        return fail(kErrSelection, QStringLiteral("This cannot be done on several ranges at once."));
    if (m_editing && !commitEdit())
        return fail(kErrNotAvailable);
    const Range r = m_sel.first();
    // Deleting pulls in the cells below or to the right, so these must be changeable as well as
    // the selected ones.
    if (!userMayChange(shiftedBy(r, shift)))
        return refuseLocked();
    if (!m_book->deleteCells(m_book->activeSheet, r, ShiftKind(shift)))
        return fail(kErrOffSheet);
    return kOk;
}

int SS::EditCopyRight()
{
    // The first column is the source and is not written, so it may be locked: for columns 2 to 5
    // only 3 to 5 are checked. The min keeps a one-column range from turning inside out; there the
    // column itself is checked.
    for (const Range &r : m_sel)
        if (!userMayChange(Range(r.r1, std::min(r.c1 + 1, r.c2), r.r2, r.c2)))
            return refuseLocked();
    m_book->beginUpdate();
    for (const Range &r : m_sel)
        m_book->copyRight(m_book->activeSheet, r);
    m_book->endUpdate();
    return kOk;
}

int SS::EditCopyDown()
{
    // As in EditCopyRight, the source row is left out of the check: for rows 2 to 5 only 3 to 5
    // must be changeable.
    for (const Range &r : m_sel)
        if (!userMayChange(Range(std::min(r.r1 + 1, r.r2), r.c1, r.r2, r.c2)))
            return refuseLocked();
    m_book->beginUpdate();
    for (const Range &r : m_sel)
        m_book->copyDown(m_book->activeSheet, r);
    m_book->endUpdate();
    return kOk;
}

// Rows and columns come in counted from 1 and are turned into the 0-based ones used inside. The
// corners may be given in any order, since the range is normalized before it is checked.
int SS::Sort3(int row1, int col1, int row2, int col2, bool byRows, int key1, int key2, int key3)
{
    const Range r = Range(row1 - 1, col1 - 1, row2 - 1, col2 - 1).normalized();
    if (!r.valid())
        return fail(kErrArgument);
    // Keys are bounded by the number of columns when rows are sorted, and by the number of rows
    // otherwise. Only the size of a key is tested, so with 4 columns anything from -4 to 4 passes,
    // including 0.
    const int span = byRows ? r.colCount() : r.rowCount();
    for (int k : {key1, key2, key3})
        if (std::abs(k) > span)
            return fail(kErrArgument, QStringLiteral("A sort key lies outside the range."));
    if (!userMayChange(r))
        return refuseLocked();
    m_book->sort(m_book->activeSheet, r, byRows, key1, key2, key3);
    return kOk;
}

// ---- clipboard ------------------------------------------------------------------------------

int SS::EditCopy()
{
    // Fills two places: clip() with formulas and formats for a paste within the program, and the
    // system clipboard with the shown text for everyone else. A fresh token links the two, so once
    // another program replaces the clipboard the cells in clip() no longer match.
    if (m_sel.size() != 1)
        return fail(kErrSelection, QStringLiteral("This cannot be done on several ranges at once."));
    const int s = m_book->activeSheet;
    Range r = m_sel.first();
    // Whole rows and columns copy what they hold.
    if (r.isWholeColumns() || r.isWholeRows()) {
        // Without this limit the loops below would visit every row or column of the sheet. On a
        // sheet with nothing in use the copy shrinks to the single top left cell.
        const auto used = currentSheet().usedRange();
        if (!used)
            r = Range(r.r1, r.c1, r.r1, r.c1);
        else
            r = Range(r.r1, r.c1, std::min(r.r2, used->r2), std::min(r.c2, used->c2));
    }
    ClipBoardData &d = clip();
    // Starting from an empty record also drops the cut flag of an earlier EditCut, so a plain copy
    // never removes its source.
    d = ClipBoardData();
    d.token = QUuid::createUuid().toString();
    d.source = r;
    d.sheet = s;
    d.book = m_book.get();
    QString text;
    for (int row = r.r1; row <= r.r2; ++row) {
        QStringList line;
        for (int col = r.c1; col <= r.c2; ++col) {
            const Cell *cl = m_book->cell(s, row, col);
            line << (cl ? m_book->shownText(s, row, col) : QString());
            ClipCell cc;
            cc.dr = row - r.r1;
            cc.dc = col - r.c1;
            // The format is read even where no cell exists, as an empty position can still be
            // formatted.
            cc.format = m_book->format(s, row, col);
            if (cl) {
                cc.value = cl->value;
                if (cl->formula)
                    cc.expr = cl->formula->expr;
            }
            // Unformatted empty positions are left out to keep the list small. EditPaste makes up
            // for the gaps by clearing the contents of the target first.
            if (cl || cc.format != CellFormat())
                d.cells.push_back(cc);
        }
        // Each row ends with a line break, the last one too; EditPaste takes one trailing break
        // off again.
        text += line.join(u'\t') + QStringLiteral("\r\n");
    }
    auto *mime = new QMimeData;
    mime->setText(text);
    mime->setData(QLatin1String(kClipMime), d.token.toUtf8());
    // The clipboard takes ownership of mime, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(mime);
    return kOk;
}

// A cut is a copy with a flag: the source cells stay in place until EditPaste moves or clears
// them.
int SS::EditCut()
{
    const int rc = EditCopy();
    if (rc != kOk)
        return rc;
    // This comes after the copy because clip().source is the range already trimmed to the used
    // cells. On refusal the record is emptied so that no paste can treat these cells as its own.
    if (!userMayChange(clip().source)) {
        clip() = ClipBoardData();
        return refuseLocked();
    }
    clip().cut = true;
    return kOk;
}

int SS::EditPaste()
{
    if (m_editing)
        return fail(kErrNotAvailable);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return fail(kErrNotAvailable, QStringLiteral("The clipboard is empty."));
    const int s = m_book->activeSheet;
    const Range dest0 = primaryRange();
    const CellRef at = dest0.topLeft();
    ClipBoardData &d = clip();
    // Three things must hold for the rich data to be used: the token on the clipboard is that of
    // the last copy, the copy came from this workbook, and its sheet number still exists.
    const bool ours = mime->hasFormat(QLatin1String(kClipMime))
                      && QString::fromUtf8(mime->data(QLatin1String(kClipMime))) == d.token && d.book == m_book.get()
                      && d.sheet >= 0 && d.sheet < m_book->sheetCount();
    int rows = 0, cols = 0;
    QVector<QStringList> table;
    const auto offSheet = [this] {
        const QString why = QStringLiteral("The pasted cells would go beyond the edge of the sheet.");
        tellUser(why);
        return fail(kErrOffSheet, why);
    };
    if (ours) {
        rows = d.source.rowCount();
        cols = d.source.colCount();
    } else {
        if (!mime->hasText())
            return fail(kErrNotAvailable, QStringLiteral("The clipboard holds nothing to paste."));
        QString t = mime->text();
        // Line ends are reduced to one character so that rows can be counted and split alike:
        // "a\r\nb\r\n" becomes "a\nb", which is two rows and not three.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (t.endsWith(u'\n'))
            t.chop(1);
        // Bounded: the size is checked before any line is split into cells.
        rows = int(std::min<qsizetype>(t.count(u'\n') + 1, qsizetype(kMaxRows) + 1));
        if (at.row + rows > m_maxRow)
            return offSheet();
        const QStringList lines = t.split(u'\n');
        for (const QString &l : lines) {
            // Tabs are counted before the split, so an overlong line is turned away without
            // building its list of fields.
            if (l.count(u'\t') + 1 > kMaxCols)
                return offSheet();
            table.push_back(l.split(u'\t'));
            // The widest line sets the width of the target. Shorter lines are not padded, so the
            // cells to the right of their last field are not written.
            cols = std::max(cols, int(table.back().size()));
        }
        // What the editor would refuse is refused here too, before any cell changes:
        // a workbook cannot save such a label.
        for (const QStringList &line : std::as_const(table))
            for (const QString &field : line) {
                // Receives the offending character from canEncode for the message.
                QChar bad;
                QString why;
                if (field.size() > 255)
                    why = QStringLiteral("A cell can hold at most 255 characters.");
                else if (!quorix::cp1252::canEncode(field, quorix::cp1252::Undefined::Refuse, &bad))
                    why = QStringLiteral("The character \"%1\" cannot be stored in this workbook.").arg(bad);
                else if (!m_allowFormulas && field.startsWith(u'=') && field.size() > 1)
                    why = QStringLiteral("Formulas cannot be entered here.");
                if (!why.isEmpty()) {
                    tellUser(why);
                    return fail(kErrArgument, why);
                }
            }
    }
    // For the program's own cells this is the first check of the size; for text it adds the
    // columns, which were not known before the split.
    if (at.row + rows > m_maxRow || at.col + cols > m_maxCol)
        return offSheet();
    // The ends are inclusive, hence the -1: 3 rows by 2 columns pasted at row 4, column 1 cover
    // rows 4 to 6 and columns 1 to 2.
    const Range dest(at.row, at.col, at.row + rows - 1, at.col + cols - 1);
    if (!userMayChange(dest))
        return refuseLocked();
    const bool prot = currentSheet().protection.enabled;
    if (ours && d.cut && d.sheet == s) {
        // Cut and paste on one sheet is a move: references to the cells follow them.
        const Range src = d.source;
        // src was copied out first because d refers to the shared record that is emptied here. A
        // cut can be moved only once; a second paste no longer matches and enters the clipboard's
        // text.
        d = ClipBoardData();
        if (!moveRange(*m_book, s, src, at))
            return fail(kErrOffSheet);
        m_sel = {dest};
        m_active = at;
        selectionChanged();
        return kOk;
    }
    m_book->beginUpdate();
    if (ours) {
        // How far the copy travels, used to shift references: cells copied from row 2 and pasted
        // at row 5 have dr 3.
        const int dr = at.row - d.source.r1, dc = at.col - d.source.c1;
        const QVector<ClipCell> cells = d.cells;
        // Reached only for a cut pasted onto another sheet, since the same-sheet case has returned
        // above. The cells to write are already held in the list, so the source can be cleared
        // first.
        if (d.cut)
            m_book->clear(d.sheet, d.source, ClearWhat::All);
        m_book->clear(s, dest, ClearWhat::Contents);
        for (const ClipCell &cc : cells) {
            const int r = at.row + cc.dr, c = at.col + cc.dc;
            // A copied formula has its references adjusted by the distance travelled, while a cut
            // one keeps its expression unchanged.
            if (cc.expr)
                m_book->setFormulaExpr(s, r, c, d.cut ? *cc.expr : fm::adjustForCopy(*cc.expr, dr, dc), cc.value);
            else if (!cc.value.isEmpty())
                m_book->setValue(s, r, c, cc.value);
            CellFormat f = cc.format;
            m_book->applyFormat(s, Range(r, c, r, c), [&](CellFormat &cur) {
                // The target's own flags are saved before the format is overwritten, so that on a
                // protected sheet a paste cannot change which cells are locked or hidden.
                const bool locked = cur.locked, hidden = cur.hidden;
                cur = f;
                if (prot) {
                    cur.locked = locked;
                    cur.hidden = hidden;
                }
            });
        }
        if (d.cut)
            d = ClipBoardData();
    } else {
        // Each field goes through setEntry as an entry, unlike the program's own cells, which are
        // set as finished values and expressions.
        for (int i = 0; i < table.size(); ++i)
            for (int j = 0; j < table[i].size(); ++j)
                m_book->setEntry(s, at.row + i, at.col + j, table[i][j]);
    }
    m_book->endUpdate();
    m_sel = {dest};
    selectionChanged();
    return kOk;
}

// ---- drawing objects ------------------------------------------------------------------------

QPointF SS::pixelToTwips(const QPoint &p) const
{
    // Takes a viewport position to sheet twips. The grid has a frozen part that starts at the
    // sheet's origin and a scrolled part that starts at m_leftCol and m_topRow, so the two need
    // different offsets.
    const QPoint o = gridOrigin();
    const double s = pixelsPerTwip();
    const ViewSettings &v = currentSheet().view;
    const double fpx = std::round(double(m_layout->colX(v.frozenCols)) * s);
    const double fpy = std::round(double(m_layout->rowY(v.frozenRows)) * s);
    double x = p.x() - o.x(), y = p.y() - o.y();
    // At 0.1 pixels per twip with 960 frozen twips, fpx is 96. Pixel 50 then lies in the frozen
    // part and gives 500, while pixel 196 gives the left edge of m_leftCol plus 1000.
    x = x < fpx ? x / s : double(m_layout->colX(m_leftCol)) + (x - fpx) / s;
    y = y < fpy ? y / s : double(m_layout->rowY(m_topRow)) + (y - fpy) / s;
    // Points over the headings or outside the grid's top left come out negative and are pulled to
    // the edge.
    return QPointF(std::max(0.0, x), std::max(0.0, y));
}

namespace {

// Expresses a point as a cell plus a fraction of that cell, in 1024ths of the column width and
// 256ths of the row height. Halfway into a column of 960 twips, dx is 480 * 1024 / 960 = 512.
void anchorAt(const SheetLayout &l, QPointF t, int &col, int &dx, int &row, int &dy)
{
    col = l.colAt(qint64(t.x()));
    row = l.rowAt(qint64(t.y()));
    // A column or row of no size would otherwise cause a division by zero below.
    const int w = std::max(1, l.colTwips(col)), h = std::max(1, l.rowTwips(row));
    // Rounding close to the far edge can reach 1024, which would already be the next column, so
    // the result is held at 1023; dy is held at 255 likewise.
    dx = std::clamp(int(std::lround((t.x() - l.colX(col)) * 1024.0 / w)), 0, 1023);
    dy = std::clamp(int(std::lround((t.y() - l.rowY(row)) * 256.0 / h)), 0, 255);
}

} // namespace

// Turns a finished drag into an object of the current mode's type, selects it and goes back to
// normal mode. The type must be read from m_mode before SetMode changes it.
void SS::finishDrawing(const QPoint &from, const QPoint &to)
{
    // A drag this short counts as a click: one pixel across and one down make 2 and draw nothing.
    // The drawing mode stays on, and the repaint removes any trace of the drag.
    if ((to - from).manhattanLength() < 3) {
        viewport()->update();
        return;
    }
    wb::Sheet &sh = currentSheet();
    DrawingObject o;
    o.type = m_mode == kModeLine ? ObjectType::Line : m_mode == kModeOval ? ObjectType::Oval
             : m_mode == kModeArc ? ObjectType::Arc : ObjectType::Rectangle;
    // One above the highest number in use keeps ids unique on this sheet even when there are gaps
    // after deletions.
    int maxId = 0;
    for (const DrawingObject &x : sh.objects)
        maxId = std::max(maxId, x.id);
    o.id = maxId + 1;
    const QPointF a = pixelToTwips(from), b = pixelToTwips(to);
    QRectF r = QRectF(a, b);
    if (o.type == ObjectType::Line) {
        // The box runs top left to bottom right; the direction says which diagonal is drawn.
        const bool right = b.x() >= a.x(), down = b.y() >= a.y();
        // Normalizing the box loses the drag's direction, so it is stored apart: right and down
        // gives 0, left and down 1, left and up 2, right and up 3.
        o.lineDirection = right == down ? (right ? 0 : 2) : (right ? 3 : 1);
    }
    r = r.normalized();
    anchorAt(*m_layout, r.topLeft(), o.col1, o.dx1, o.row1, o.dy1);
    anchorAt(*m_layout, r.bottomRight(), o.col2, o.dx2, o.row2, o.dy2);
    o.name = QStringLiteral("%1 %2").arg(o.type == ObjectType::Line ? QStringLiteral("Line")
                                         : o.type == ObjectType::Oval ? QStringLiteral("Oval")
                                         : o.type == ObjectType::Arc ? QStringLiteral("Arc")
                                                                     : QStringLiteral("Rectangle"))
                 .arg(o.id);
    sh.objects.push_back(o);
    m_selObjects = {o.id};
    SetMode(kModeNormal);
    m_book->notify(ChangeKind::Content, m_book->activeSheet, Range());
    selectionChanged();
}

void SS::finishPolygon()
{
    // One point or none makes no shape, so the points are dropped and the mode is left as it is.
    if (m_polygon.size() < 2) {
        m_polygon.clear();
        return;
    }
    QVector<QPointF> pts;
    for (const QPointF &p : m_polygon)
        pts.push_back(pixelToTwips(p.toPoint()));
    QRectF box(pts.first(), pts.first());
    for (const QPointF &p : pts)
        box = box.united(QRectF(p, p));
    wb::Sheet &sh = currentSheet();
    DrawingObject o;
    o.type = ObjectType::Polygon;
    int maxId = 0;
    for (const DrawingObject &x : sh.objects)
        maxId = std::max(maxId, x.id);
    o.id = maxId + 1;
    anchorAt(*m_layout, box.topLeft(), o.col1, o.dx1, o.row1, o.dy1);
    anchorAt(*m_layout, box.bottomRight(), o.col2, o.dx2, o.row2, o.dy2);
    for (const QPointF &p : pts) {
        // A box without width or height would mean dividing by zero, so the coordinate is then
        // stored as 0.
        const int x = box.width() > 0 ? int(std::lround((p.x() - box.left()) * 16383 / box.width())) : 0;
        const int y = box.height() > 0 ? int(std::lround((p.y() - box.top()) * 16383 / box.height())) : 0;
        o.points.push_back({x, y});
    }
    o.name = QStringLiteral("Polygon %1").arg(o.id);
    sh.objects.push_back(o);
    m_polygon.clear();
    m_selObjects = {o.id};
    SetMode(kModeNormal);
    m_book->notify(ChangeKind::Content, m_book->activeSheet, Range());
    selectionChanged();
}

// Moves by a distance in pixels. Each object is converted to a rectangle in twips, shifted and
// anchored again, since cell anchors alone cannot be shifted across columns and rows of different
// sizes.
void SS::moveSelectedObjects(const QPoint &delta)
{
    wb::Sheet &sh = currentSheet();
    // One locked object in the selection holds back the whole move, so the selected objects never
    // drift apart.
    if (sh.protection.enabled && sh.protection.objects)
        for (const DrawingObject &o : sh.objects)
            if (o.locked && m_selObjects.contains(o.id))
                return;
    const double s = pixelsPerTwip();
    const QPointF d(delta.x() / s, delta.y() / s);
    for (DrawingObject &o : sh.objects) {
        if (!m_selObjects.contains(o.id))
            continue;
        QRectF r = CellPainter::objectRectTwips(*m_layout, o).translated(d);
        // Past the left or top edge the whole rectangle is pushed back rather than cut off, which
        // keeps its size: a left edge of -50 moves both sides right by 50.
        if (r.left() < 0)
            r.translate(-r.left(), 0);
        if (r.top() < 0)
            r.translate(0, -r.top());
        anchorAt(*m_layout, r.topLeft(), o.col1, o.dx1, o.row1, o.dy1);
        anchorAt(*m_layout, r.bottomRight(), o.col2, o.dx2, o.row2, o.dy2);
    }
    m_book->notify(ChangeKind::Content, m_book->activeSheet, Range());
}

} // namespace sheet
