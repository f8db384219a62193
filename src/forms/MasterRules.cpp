/*
 * Turns a workbook that carries a marker in its Product cell into a protected fill-in form and
 * switches it between entry and customize mode. SetFormMode runs first: it checks the marker and
 * print area, fills in company and tax settings, and leaves the form's bounds in DocInfo.
 * SetEditMode then lets ApplyMode update the mode and marker, and PrepForm swaps the cell locks
 * within those bounds and picks the cell to select. ModeState carries the just-opened and
 * was-customized facts between these calls. GuardSelection later keeps the selection on open
 * cells, falling back on the last good address.
 */
#include "forms/MasterRules.h"

#include <QLocale>

#include <cmath>

namespace quorix::forms {

using wb::CellRef;
using wb::Range;
using wb::Workbook;

namespace {

// The match is exact: case and surrounding blanks count.
bool IsMarker(const QString &t)
{
    return t == kMarker || t == kMarkerCustomized;
}

// Puts a company line's text and font into a cell, as the control's Text and SetFont do.
void PutCompanyLine(Workbook &book, const Workbook::SheetRange &at, const CompanyLine &line)
{
    // Only the top left cell of the named range is written.
    const int r = at.range.r1, c = at.range.c1;
    book.setText(at.sheet, r, c, line.Name);
    wb::FontChange f;
    if (!line.FontName.isEmpty())
        f.name = line.FontName;
    // The size in points as the setting holds it; sizes the file cannot hold keep the cell's.
    const double tw = std::nearbyint(double(line.FontSize) * 20.0);
    // Heights are in twentieths of a point, so 10.5 points become 210; the accepted range is 1 to
    // 409 points.
    if (tw >= 20 && tw <= 409 * 20)
        f.heightTwips = int(tw);
    // Unlike name and size, these have no "keep the cell's" case: a false setting clears the
    // style.
    f.bold = line.FontBold;
    f.italic = line.FontItalic;
    f.underline = line.FontUnderline ? 1 : 0;
    f.strikeout = line.FontStrikeThru;
    // A negative colour is a system colour of the original platform: drawn as black.
    f.color = line.FontColor < 0 ? wb::ColorRef(0) : wb::ColorRef(line.FontColor);
    f.outline = false;
    f.shadow = false;
    book.setFont(at.sheet, Range(r, c, r, c), f);
}

bool HasContent(const Workbook &book, int sheet, int r, int c)
{
    // Content as the formula text shows it: an empty text counts as none.
    const wb::Cell *cl = book.cell(sheet, r, c);
    if (!cl)
        return false;
    // A formula counts even when its result is an empty text.
    if (cl->isFormula())
        return true;
    return !cl->value.isEmpty() && !(cl->value.isText() && cl->value.toText().isEmpty());
}

} // namespace

std::optional<Workbook::SheetRange> NamedRange(const Workbook &book, const QString &name)
{
    const wb::DefinedName *n = book.findName(name);
    // A name may exist without a range or point to a sheet index the book does not have; callers
    // use the result as an index unchecked, so both count as not found.
    if (!n || !n->range || n->sheet < 0 || n->sheet >= book.sheetCount())
        return std::nullopt;
    Workbook::SheetRange out;
    out.sheet = n->sheet;
    // Callers take r1 and c1 as the top left cell, which holds only after normalizing.
    out.range = n->range->normalized();
    if (!out.range.valid())
        return std::nullopt;
    return out;
}

// Reads with the C locale whatever the user's own is: "7.5" gives 7.5, while "7,5", blanks and
// infinities give no value.
std::optional<double> SettingNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

void SetFormMode(Workbook &book, DocInfo &rec, const CompanySettings &settings, const FormContext &ctx)
{
    if (ctx.creatingSheet)
        return;
    // The marker.
    const auto product = NamedRange(book, QStringLiteral("Product"));
    if (!product)
        return;
    const int pr = product->range.r1, pc = product->range.c1;
    QString marker = book.shownText(product->sheet, pr, pc);
    if (!IsMarker(marker))
        return;
    // Erasing the marker makes this an ordinary workbook, also when it is next opened from a saved
    // copy. Modified is cleared so that the erasure does not count as an unsaved edit.
    if (ctx.openAsSpreadsheet) {
        book.setValue(product->sheet, pr, pc, wb::Value());
        book.sheet(book.activeSheet).view.activeCell = CellRef{0, 0};
        book.sheet(book.activeSheet).view.selection = {Range(0, 0, 0, 0)};
        rec.Modified = false;
        return;
    }

    // The print area bounds the form.
    const wb::Sheet &sh = book.sheet(book.activeSheet);
    QString areaText;
    if (sh.printArea && sh.printArea->valid()) {
        const Range a = sh.printArea->normalized();
        areaText = wb::rangeAddress(a);
        // A form must start at A1 and span at least two rows and two columns. Otherwise the
        // recorded marker is emptied and the later steps treat the workbook as plain, though its
        // address is still recorded and the settings below are still filled in.
        if (a.r1 != 0 || a.c1 != 0 || a.r1 == a.r2 || a.c1 == a.c2) {
            marker.clear();
        } else {
            // Stored as counts from one: A1:H40 has r2 = 39 and c2 = 7 and gives 40 and 8, the
            // exclusive loop bounds in PrepForm.
            rec.PrintLastRow = a.r2 + 1;
            rec.PrintLastCol = a.c2 + 1;
        }
    } else {
        marker.clear();
    }
    rec.MasterMarker = marker;
    rec.PrintArea = areaText;

    // Company lines.
    if (const auto a1 = NamedRange(book, QStringLiteral("Address1"))) {
        const QString t = book.shownText(a1->sheet, a1->range.r1, a1->range.c1).trimmed().toUpper();
        // The placeholder in the first line decides for all four, so a form that already carries
        // another company name is left alone. Address lines the book does not name are skipped.
        if (t == QLatin1String("ABC COMPANY")) {
            PutCompanyLine(book, *a1, settings.lines[1]);
            for (int n = 2; n <= 4; ++n)
                if (const auto an = NamedRange(book, QStringLiteral("Address%1").arg(n)))
                    PutCompanyLine(book, *an, settings.lines[n]);
        }
    }

    // Sales tax.
    rec.SalesTaxAmtCell.clear();
    if (const auto pct = NamedRange(book, QStringLiteral("SalesTaxPct"))) {
        const int r = pct->range.r1, c = pct->range.c1;
        // Only a cell showing exactly "0" is filled, so a rate already entered survives. The
        // setting is a percentage and the cell a fraction: 7.5 is stored as 0.075.
        if (book.shownText(pct->sheet, r, c) == QLatin1String("0")) {
            if (const auto v = SettingNumber(settings.salesTaxPct))
                book.setNumber(pct->sheet, r, c, *v / 100.0);
        }
        // PrepForm keeps this cell open in entry mode although it has content.
        if (const auto amt = NamedRange(book, QStringLiteral("SalesTaxAmt")))
            rec.SalesTaxAmtCell = wb::rangeAddress(amt->range);
    }

    // Masters from the source drive print on one page, centred, upright.
    if (ctx.onSourceDrive || ctx.browserOpen) {
        wb::PrintSettings &p = book.sheet(book.activeSheet).print;
        p.fitToPage = true;
        p.fitWide = 1;
        p.fitTall = 1;
        p.hCenter = true;
        p.vCenter = true;
        p.landscape = false;
    }
}

// Mode 2 is customize; other values mean entry. The marker's trailing star follows the mode.
// Returns false, with nothing touched, when onlyIfChanged is set and the mode is already right.
bool ApplyMode(Workbook &book, DocInfo &rec, int mode, bool onlyIfChanged, ModeState &state)
{
    const bool customize = mode == 2;
    // Judged on the form's own mode: the menu's check mark may not have caught up yet.
    if (onlyIfChanged && rec.CustomizeMode == customize)
        return false;
    rec.CustomizeMode = customize;
    if (customize) {
        // Must be read before the star is added, since it tells PrepForm whether the form was
        // customized already.
        state.wasCustomized = rec.MasterMarker.endsWith(QLatin1Char('*'));
        if (!state.wasCustomized && !rec.MasterMarker.isEmpty())
            rec.MasterMarker += QLatin1Char('*');
    } else if (rec.MasterMarker.endsWith(QLatin1Char('*'))) {
        rec.MasterMarker.chop(1);
    }
    // The workbook records its mode in the marker cell, wherever that lies.
    if (!rec.MasterMarker.isEmpty()) {
        if (const auto product = NamedRange(book, QStringLiteral("Product")))
            book.setText(product->sheet, product->range.r1, product->range.c1, rec.MasterMarker);
    }
    return true;
}

// ApplyMode has to come first, because PrepForm takes the mode from the record. When the mode is
// left as it is, result is not written.
bool SetEditMode(Workbook &book, DocInfo &rec, int mode, bool onlyIfChanged, ModeState &state,
                 const FormContext &ctx, PrepResult *result)
{
    if (!ApplyMode(book, rec, mode, onlyIfChanged, state))
        return false;
    const PrepResult r = PrepForm(book, rec, mode, state, ctx);
    if (result)
        *result = r;
    return true;
}

// Each pass swaps the locks of empty cells that are not hidden: locked ones open and open ones
// lock. A second pass would swap them back, so repeated calls for the same mode must be held off
// with onlyIfChanged. A just-opened form already has the locks of its mode and is only searched
// for a cell to select.
PrepResult PrepForm(Workbook &book, DocInfo &rec, int mode, ModeState &state, const FormContext &ctx)
{
    PrepResult out;
    const bool justOpened = state.justOpened;
    // Used up by the first call, even for a plain sheet, so later calls do swap locks.
    state.justOpened = false;
    const int sheet = book.activeSheet;
    if (rec.MasterMarker.isEmpty()) {
        const wb::Sheet &sh = book.sheet(sheet);
        out.selected = sh.view.activeCell;
        out.selectedAddress = wb::cellAddress(out.selected);
        return out;
    }
    out.master = true;
    wb::Sheet &sh = book.sheet(sheet);
    if (ctx.onSourceDrive || ctx.browserOpen)
        sh.view.zoom = 100;
    if (const auto area = wb::parseRange(rec.PrintArea))
        sh.printArea = *area;

    const bool customize = rec.CustomizeMode;
    // An unset or oversized bound is brought into the sheet, so at least A1 is scanned.
    const int lastRow = std::clamp(rec.PrintLastRow, 1, wb::kMaxRows);
    const int lastCol = std::clamp(rec.PrintLastCol, 1, wb::kMaxCols);
    std::optional<CellRef> candA, candB;
    bool x = true, y = true;
    const std::optional<Range> taxCell = wb::parseRange(rec.SalesTaxAmtCell);

    // Protection changes of one row, gathered in runs of equal state.
    struct Run {
        int c1, c2;
        bool locked;
    };
    QVector<Run> runs;
    for (int r = 0; r < lastRow; ++r) {
        runs.clear();
        for (int c = 0; c < lastCol; ++c) {
            const bool content = HasContent(book, sheet, r, c);
            const wb::CellFormat &f = book.format(sheet, r, c);
            bool L = true;
            const CellRef here{r, c};
            if (!customize) {
                if (content) {
                    // Cells with content are locked in entry mode, except the single sales tax
                    // amount cell, which stays open for overtyping.
                    L = !(taxCell && taxCell->isSingleCell() && taxCell->r1 == r && taxCell->c1 == c);
                } else if (f.hidden) {
                    // The hidden flag on an empty cell keeps it out of the swap: it is locked in
                    // both modes.
                    L = true;
                } else if (f.locked) {
                    L = false;
                    // After a mode switch the first cell being opened wins. On a just-opened form
                    // x stays true, so the first cell that is already open replaces this
                    // candidate.
                    if (x) {
                        candA = here;
                        if (!justOpened)
                            x = false;
                    }
                } else {
                    L = true;
                    if (justOpened) {
                        if (x) {
                            candA = here;
                            x = false;
                        }
                    } else if (y) {
                        candB = here;
                        y = false;
                    }
                }
            } else {
                // Here the sales tax amount cell gets no exception.
                if (content || f.hidden) {
                    L = true;
                } else if (f.locked) {
                    L = false;
                    // Customize mode selects candB. Coming from entry mode, that is the first cell
                    // this pass opens; on a form already customized, it is the first one that was
                    // open before.
                    if (y) {
                        (state.wasCustomized ? candA : candB) = here;
                        y = false;
                    }
                } else {
                    L = true;
                    if (x) {
                        (state.wasCustomized ? candB : candA) = here;
                        x = false;
                    }
                }
            }
            // Formats are read for the whole row before its locks are written, so each cell is
            // judged on its state before this pass.
            if (justOpened || L == f.locked)
                continue;
            // Neighbouring columns with the same new state share one call: columns 0 to 3 all
            // opening make one run, and an unchanged cell between them ends it.
            if (!runs.isEmpty() && runs.last().c2 == c - 1 && runs.last().locked == L)
                runs.last().c2 = c;
            else
                runs.push_back({c, c, L});
        }
        for (const Run &run : runs)
            book.setProtection(sheet, Range(r, run.c1, r, run.c2), run.locked, std::nullopt);
    }

    // The cell to select: the mode's candidate when it takes entries, else the first open
    // cell of the form, else A1.
    std::optional<CellRef> chosen = customize ? candB : candA;
    // Checked after the locks are written, since a candidate may have been locked by this very
    // pass.
    if (chosen && book.format(sheet, chosen->row, chosen->col).locked)
        chosen.reset();
    if (!chosen) {
        out.usedFallback = true;
        for (int r = 0; r < lastRow && !chosen; ++r)
            for (int c = 0; c < lastCol; ++c)
                if (!book.format(sheet, r, c).locked) {
                    chosen = CellRef{r, c};
                    break;
                }
        if (!chosen)
            chosen = CellRef{0, 0};
    }
    out.selected = *chosen;
    out.selectedAddress = wb::cellAddress(*chosen);
    // Gives GuardSelection's fallback a starting address in the text form it parses.
    state.lastGoodSelection = out.selectedAddress;
    sh.view.activeCell = *chosen;
    sh.view.selection = {Range(*chosen)};
    sh.view.topRow = 0;
    sh.view.leftCol = 0;
    // Cell locks take effect only while the sheet itself is protected.
    sh.protection.enabled = true;
    return out;
}

// Returns the range to select instead, or nothing when the selection may stand. Only the top left
// cell is tested for its lock.
std::optional<Range> GuardSelection(const Workbook &book, int sheet, const Range &sel0, QString &lastGood)
{
    const Range sel = sel0.normalized();
    const wb::CellFormat &f = book.format(sheet, sel.r1, sel.c1);
    if (f.locked) {
        // The nearest open cell to the left in the same row is taken: with F5 and E5 locked and D5
        // open, a click on F5 lands on D5. Cells to the right are not tried.
        for (int c = sel.c1 - 1; c >= 0; --c) {
            if (!book.format(sheet, sel.r1, c).locked) {
                lastGood = wb::cellAddress(sel.r1, c);
                return Range(sel.r1, c, sel.r1, c);
            }
        }
        if (const auto back = wb::parseRange(lastGood))
            return *back;
        return Range(0, 0, 0, 0);
    }
    // A single open cell is accepted and becomes the new fallback.
    if (sel.isSingleCell()) {
        lastGood = wb::cellAddress(sel.r1, sel.c1);
        return std::nullopt;
    }
    // A selection of several cells is replaced by the last good one even though its first cell is
    // open; it stands only when no usable address is remembered.
    if (const auto back = wb::parseRange(lastGood))
        return *back;
    return std::nullopt;
}

} // namespace quorix::forms
