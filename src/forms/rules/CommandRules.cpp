/*
 * Works out the results of form commands, and in some cases applies them, using a workbook model,
 * a sheet index and a range or plain text, with no window involved. Where deciding and changing
 * are separate, as in AutoSum, a plan is built first and the workbook is touched only if the plan
 * holds. The border and palette functions check their index before they write. Text from the size
 * box is parsed in one shared helper. Nothing is remembered between calls apart from a constant
 * border table. The marking rule is asked after a command, because it needs to know whether the
 * workbook changed.
 */
#include "forms/rules/CommandRules.h"
#include "forms/rules/FindRules.h"

#include <cmath>
#include <cstdlib>

namespace quorix::forms {

// ---- one decimal place more or fewer --------------------------------------------------------

namespace {

bool isRunChar(QChar ch)
{
    return ch == u'#' || ch == u'0' || ch == u'.' || ch == u',';
}

bool isExponentChar(QChar ch)
{
    return ch == u'0' || ch == u'+' || ch == u'-';
}

} // namespace

// Copies the format piece by piece into g and alters only the digit runs, so every section is
// stepped: "0.00;(0.00)" made longer gives "0.000;(0.000)". A result with write false must not be
// applied.
DecimalStep StepNumberFormat(const QString &f, bool more)
{
    DecimalStep out;
    out.format = f;
    if (f == u"# ?/?" || f == u"# ?\?/?\?") {
        out.beeps = 1;
        return out;
    }
    QString g;
    g.reserve(f.size() + 4);
    const int n = int(f.size());
    int i = 0;
    while (i < n) {
        const QChar ch = f.at(i);
        if (ch == u'[') {
            // a colour, a condition or a currency: copied whole
            const int close = f.indexOf(u']', i + 1);
            // Without a closing bracket the rest of the format is copied unchanged. Skipping the
            // part whole keeps the 0 in "[$-409]" from starting a digit run.
            const int end = close < 0 ? n : close + 1;
            g += f.mid(i, end - i);
            i = end;
        } else if (ch == u'"') {
            const int close = f.indexOf(u'"', i + 1);
            const int end = close < 0 ? n : close + 1;
            g += f.mid(i, end - i);
            i = end;
        } else if (ch == u'\\' || ch == u'_') {
            // The character after the backslash or underscore is taken along, so an escaped 0 is
            // not stepped. At the end of the text mid returns the one character left, and i
            // passing n simply ends the loop.
            g += f.mid(i, 2);
            i += 2;
        } else if (ch == u'#' || ch == u'0') {
            int j = i;
            while (j < n && isRunChar(f.at(j)))
                ++j;
            QString run = f.mid(i, j - i);
            const bool hasPoint = run.contains(u'.');
            if (more) {
                // A run without a point gets one first: "#,##0" becomes "#,##0.0", while "0.0"
                // becomes "0.00".
                if (!hasPoint)
                    run += u'.';
                run += u'0';
            } else if (hasPoint) {
                run.chop(1);
                // A point left with no decimals goes too: "0.0" is cut to "0." and then to "0".
                if (run.endsWith(u'.'))
                    run.chop(1);
            } else {
                // The run stays as it is, but other runs can still change: "0;0.0" made shorter
                // gives "0;0" with one beep.
                ++out.beeps;
            }
            g += run;
            i = j;
            // A scientific format: the exponent's digits are not a run of their own.
            if (i < n && (f.at(i) == u'e' || f.at(i) == u'E')) {
                g += f.at(i++);
                while (i < n && isExponentChar(f.at(i)))
                    g += f.at(i++);
            }
        } else {
            g += ch;
            ++i;
        }
    }
    // This name holds no run characters, so the loop has copied it unchanged and it can be
    // compared here.
    if (g == u"General") {
        if (!more) {
            ++out.beeps;
            return out;
        }
        g = QStringLiteral("0.0");
    }
    out.format = g;
    out.write = true;
    return out;
}

// ---- AutoSum ---------------------------------------------------------------------------------

namespace {

// Drops the sign of the kind, so both signs are treated alike. PlanAutoSum takes 1 as a number,
// passes over 0 and stops at 2 or more.
int valueKind(const wb::Workbook &book, int sheet, int r, int c)
{
    return std::abs(CellKind(book, sheet, r, c));
}

} // namespace

// The plan starts out as a beep, so each early return is a refusal; only the last lines clear it.
// With numbers in A1:A3, A4 empty and A5 selected, the first search stops at A3, the second climbs
// to A1, and the formula is "Sum(A1:A4)".
AutoSumPlan PlanAutoSum(const wb::Workbook &book, int sheet, const wb::Range &selection)
{
    AutoSumPlan plan;
    const wb::Range sel = selection.normalized();
    plan.target = sel.topLeft();
    const int r = plan.target.row, c = plan.target.col;
    // Row 0 has nothing above it, and the sheet index must be checked before any cell is read.
    if (r <= 0 || sheet < 0 || sheet >= book.sheetCount())
        return plan;
    int row = r - 1;
    while (row >= 0) {
        const int kind = valueKind(book, sheet, row, c);
        if (kind == 1)
            break;
        if (kind >= 2)
            return plan;
        --row;
    }
    if (row < 0)
        return plan;
    // The sum's top is the last number before a blank, a text or the sheet's edge, so a heading
    // above the numbers stays out.
    while (row - 1 >= 0 && valueKind(book, sheet, row - 1, c) == 1)
        --row;
    // The range ends directly above the target, not at the lowest number found, so blank cells
    // between them are included.
    plan.summed = wb::Range(row, c, r - 1, c);
    plan.formula = QStringLiteral("Sum(") + wb::rangeAddress(plan.summed) + u')';
    plan.beep = false;
    return plan;
}

bool RunAutoSum(wb::Workbook &book, int sheet, const wb::Range &selection)
{
    const AutoSumPlan plan = PlanAutoSum(book, sheet, selection);
    if (plan.beep)
        return false;
    // The formula and its copies are enclosed in one update; the refusal has to return before this
    // point so that begin and end stay paired.
    book.beginUpdate();
    book.setFormula(sheet, plan.target.row, plan.target.col, plan.formula);
    const wb::Range sel = selection.normalized();
    if (sel.colCount() > 1)
        book.copyRight(sheet, sel);
    book.endUpdate();
    return true;
}

// ---- sort keys -------------------------------------------------------------------------------

std::array<int, 3> ToolbarSortKeys(int c1, int c2, bool ascending)
{
    // Keys count from the selection's first column, wherever it lies. Columns 4 to 5 give 1, 2, 1,
    // or -1, -2, -1 for descending.
    std::array<int, 3> keys{1, c2 - c1 >= 1 ? 2 : 1, c2 - c1 >= 2 ? 3 : 1};
    if (!ascending)
        for (int &k : keys)
            k = -k;
    return keys;
}

// ---- insert and delete -----------------------------------------------------------------------

int InsertDeleteCode(int rows, int columns, int maxRow, int maxCol, bool insert)
{
    // Rows are tested first, so deleting with the whole sheet selected counts as whole columns and
    // returns 4.
    if (rows == maxRow) {
        if (insert && columns == maxCol)
            return 0;
        return 4;
    }
    if (columns == maxCol)
        return 3;
    return 1;
}

// ---- border presets --------------------------------------------------------------------------

const std::array<BorderPreset, 12> &BorderPresets()
{
    // The position in this table is the button index callers pass, so the order must not change.
    // The values of a row are outline, left, right, top, bottom.
    static const std::array<BorderPreset, 12> presets{{
        {0, 0, 0, 0, 0},     // 0 all borders removed
        {-1, -1, -1, -1, 1}, // 1 thin bottom
        {-1, 1, -1, -1, -1}, // 2 thin left
        {-1, -1, 1, -1, -1}, // 3 thin right
        {-1, -1, -1, -1, 6}, // 4 double bottom
        {-1, -1, -1, -1, 2}, // 5 medium bottom
        {-1, -1, -1, 1, 1},  // 6 thin top and bottom
        {-1, -1, -1, 1, 6},  // 7 thin top, double bottom
        {-1, -1, -1, 1, 2},  // 8 thin top, medium bottom
        {-1, 1, 1, 1, 1},    // 9 thin on all four sides
        {1, -1, -1, -1, -1}, // 10 thin outline
        {2, -1, -1, -1, -1}, // 11 medium outline
    }};
    return presets;
}

bool ApplyBorderPreset(wb::Workbook &book, int sheet, const wb::Range &range, int index)
{
    // The limit must match the table's size, since the lookup below does no range check of its
    // own.
    if (index < 0 || index >= 12)
        return false;
    const BorderPreset &p = BorderPresets()[size_t(index)];
    wb::BorderChange change;
    change.outline = p.outline;
    change.left = p.left;
    change.right = p.right;
    change.top = p.top;
    change.bottom = p.bottom;
    book.setBorder(sheet, range, change);
    return true;
}

// ---- palette colours -------------------------------------------------------------------------

wb::ColorRef PaletteEntry(const wb::Workbook &book, int entry)
{
    // An invalid entry gives 0, which the result alone does not tell apart from a palette colour
    // of value 0.
    if (!ValidPaletteEntry(entry))
        return 0;
    return book.palette().color(PaletteColorIndex(entry));
}

bool ApplyPaletteColorToCells(wb::Workbook &book, int sheet, const wb::Range &range,
                              PaletteTarget target, int entry)
{
    if (!ValidPaletteEntry(entry))
        return false;
    const wb::ColorIndex index = PaletteColorIndex(entry);
    if (target == PaletteTarget::Text) {
        wb::FontChange change;
        change.colorIndex = index;
        book.setFont(sheet, range, change);
    } else {
        book.setFillColor(sheet, range, index);
    }
    return true;
}

// Indices outside the list are skipped rather than failing the call. An index given twice is
// counted twice.
int ApplyPaletteColorToObjects(wb::Workbook &book, int sheet, const QVector<int> &objects,
                               int entry)
{
    if (!ValidPaletteEntry(entry) || sheet < 0 || sheet >= book.sheetCount())
        return 0;
    const wb::ColorIndex index = PaletteColorIndex(entry);
    auto &list = book.sheet(sheet).objects;
    int changed = 0;
    for (int i : objects) {
        if (i < 0 || i >= list.size())
            continue;
        wb::DrawingObject &o = list[i];
        switch (o.type) {
        case wb::ObjectType::Line:
            o.lineColor = index;
            // The automatic flag is cleared with the colour, so the object is no longer marked as
            // using an automatic one.
            o.lineAuto = false;
            ++changed;
            break;
        case wb::ObjectType::Rectangle:
        case wb::ObjectType::Oval:
        case wb::ObjectType::Arc:
        case wb::ObjectType::Polygon:
            o.fillFg = index;
            o.fillAuto = false;
            ++changed;
            break;
        }
    }
    // The loop writes straight into the object list, so the change is announced here, once for the
    // whole batch and not at all if nothing was coloured.
    if (changed)
        book.notify(wb::ChangeKind::Format, sheet, wb::Range::wholeSheet());
    return changed;
}

std::array<wb::ColorRef, 56> PaletteColors(const wb::Workbook &book)
{
    std::array<wb::ColorRef, 56> colors{};
    for (int entry = 1; entry <= 56; ++entry)
        colors[size_t(entry - 1)] = PaletteEntry(book, entry);
    return colors;
}

// The search does not stop at the first match: if entries 3 and 40 hold the same colour, 40 is
// returned.
std::optional<int> PaletteMark(const std::array<wb::ColorRef, 56> &palette, wb::ColorRef current)
{
    std::optional<int> mark;
    for (int entry = 1; entry <= 56; ++entry)
        if (palette[size_t(entry - 1)] == current)
            mark = entry;
    return mark;
}

// ---- the Format toolbar's boxes ---------------------------------------------------------------

namespace {

// The whole text as a number, C locale, blanks around it allowed.
std::optional<double> wholeNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// A text of blanks alone is not empty, so it is refused as no number.
SizeEntry ReadSizeEntry(const QString &text, int currentTwips)
{
    SizeEntry e;
    if (text.isEmpty())
        return e;
    const auto v = wholeNumber(text);
    if (!v || *v < 1.0 || *v > 409.0) {
        e.kind = SizeEntry::Refuse;
        return e;
    }
    e.points = *v;
    // A point is 20 twips: with 210 twips current, "10.5" is Same and "11" is Apply.
    e.kind = *v == currentTwips / 20.0 ? SizeEntry::Same : SizeEntry::Apply;
    return e;
}

QString SizeBoxText(int twips)
{
    const float points = float(twips) / 20.0f;
    const QString n = QString::number(double(points), 'g', 7);
    return points < 0 ? n : u' ' + n;
}

std::optional<int> SizeBoxWholeNumber(const QString &text)
{
    const auto v = wholeNumber(text);
    // The limit is checked before the conversion to int, so a huge number cannot overflow it.
    if (!v || std::fabs(*v) > 32767.0)
        return std::nullopt;
    // In the default rounding mode 10.5 gives 10 and 11.5 gives 12.
    return int(std::nearbyint(*v));
}

int ZoomEntryPercent(const QString &entry)
{
    int i = 0;
    const QString t = entry.trimmed();
    while (i < t.size() && t.at(i).isDigit())
        ++i;
    // At most six digits are converted, so a long entry cannot overflow. "75.5%" gives 75, and
    // "-50" gives 0 because it does not start with a digit.
    return i == 0 ? 0 : t.left(std::min(i, 6)).toInt();
}

QString StrNumber(double value)
{
    QString s = QString::number(value, 'g', 15).toUpper();
    // the runtime writes at least two exponent digits: 1E+20, 1E-05
    const int e = int(s.indexOf(u'E'));
    // The exponent is taken apart and rebuilt with an explicit sign and at least two digits; the
    // mantissa is untouched.
    if (e >= 0) {
        QString mantissa = s.left(e), exp = s.mid(e + 1);
        const QChar sign = exp.startsWith(u'-') ? u'-' : u'+';
        if (exp.startsWith(u'-') || exp.startsWith(u'+'))
            exp.remove(0, 1);
        while (exp.size() < 2)
            exp.prepend(u'0');
        s = mantissa + u'E' + sign + exp;
    }
    return value < 0 ? s : u' ' + s;
}

QString CellInfoText(const QString &selection, double number, const QString &format,
                     const QString &formula, const QString &validationRule,
                     const QString &validationMessage, bool locked)
{
    QString t;
    t += QStringLiteral("Cell: ") + selection + u'\n';
    // StrNumber brings its own sign place, so 5 shows with two blanks after the colon and -5 with
    // one.
    t += QStringLiteral("Value: ") + StrNumber(number) + u'\n';
    t += QStringLiteral("Format: ") + format + u'\n';
    t += QStringLiteral("Formula: ") + formula + u'\n';
    t += QStringLiteral("Validation Rule: ") + validationRule + u'\n';
    t += QStringLiteral("Validation Msg: ") + validationMessage + u'\n';
    t += QStringLiteral("Protection: ") + (locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked")) + u'\n';
    return t;
}

// ---- marking ---------------------------------------------------------------------------------

MarkRule MarkRuleOf(FormCommand command)
{
    using C = FormCommand;
    // Each command is listed and there is no default, so a compiler that checks enum switches can
    // point out a new command without a rule.
    switch (command) {
    case C::EditCut:
    case C::EditPaste:
    case C::EditInsert:
    case C::EditDelete:
    case C::EditInsSheet:
    case C::EditDelSheet:
    case C::EditCopyRight:
    case C::EditCopyDown:
    case C::EditRecalc:
    case C::EditCalculation:
    case C::Sort:
    case C::ViewAllow:
    case C::ViewShow:
    case C::FormatAlignment:
    case C::FormatFont:
    case C::FormatBorder:
    case C::FormatPattern:
    case C::FormatCustomNumber:
    case C::FormatColumnWidth:
    case C::FormatRowHeight:
    case C::FormatCellProtection:
    case C::FormatEnableProtection:
    case C::ToolCut:
    case C::ToolPaste:
    case C::ToolClear:
    case C::ToolSort:
    case C::ToolAutoSum:
    case C::ToolNumberFormat:
    case C::ToolDecimalStep:
    case C::ToolFaceOn:
    case C::ToolAlignOn:
    case C::BorderPresetButton:
    case C::PaletteColor:
        return MarkRule::Always;
    case C::EditClear:
        return MarkRule::MasterOnly;
    // These can still mark the document through MarksDocument when the workbook reports a change.
    case C::FileOpen:
    case C::FileClose:
    case C::FileSave:
    case C::FileSaveAs:
    case C::FilePrintArea:
    case C::FilePrintTitles:
    case C::FilePrintPreview:
    case C::FilePrint:
    case C::FilePageSetup:
    case C::FilePrintSetup:
    case C::EditCopy:
    case C::EditGoto:
    case C::DefineName:
    case C::EditFind:
    case C::FormatColorPalette:
    case C::ObjectPattern:
    case C::ObjectLineStyle:
    case C::ObjectName:
    case C::ObjectOptions:
    case C::ObjectBringToFront:
    case C::ObjectSendToBack:
    case C::ObjectDrawn:
    case C::ToolCopy:
    case C::ToolSave:
    case C::ToolPrint:
    case C::ToolFont:
    case C::ToolSize:
    case C::ToolFaceOff:
    case C::ToolAlignOff:
        return MarkRule::Never;
    }
    return MarkRule::Never;
}

// A refusal outranks everything, even a reported change. Edit > Clear on a form that is not a
// master marks only if the workbook changed.
bool MarksDocument(FormCommand command, bool master, bool workbookChanged, bool refused)
{
    if (refused)
        return false;
    switch (MarkRuleOf(command)) {
    case MarkRule::Always: return true;
    case MarkRule::MasterOnly: return master || workbookChanged;
    case MarkRule::Never: return workbookChanged;
    }
    return workbookChanged;
}

} // namespace quorix::forms
