/*
 * Turns a table of form descriptions into protected workbooks and writes them out as .xls files.
 * MasterPlans holds the data, Build lays one plan out on sheet 0 from the top down, and the public
 * functions list the plans, build one by its file name or write them all below a folder. Build
 * carries a zero-based row counter from section to section, so the place of a block follows from
 * the lengths of those above it, and the formulas take their addresses from the same counter.
 * Nothing is cached: the plans are made anew on each call, and a built workbook belongs to whoever
 * receives it.
 */
#include "forms/SampleMasters.h"

#include "formats/biff/Biff.h"

#include <QDir>

namespace quorix::forms {

using wb::Range;
using wb::Workbook;

namespace {

// One column of a form's table: its heading, width in characters, number format, and the
// formula each row computes ("" for an input column). In a formula "#" stands for the row.
struct Column {
    QString heading;
    int width = 12;
    QString format = QStringLiteral("General");
    // The letters name fixed sheet columns, A being the plan's first, so adding or moving a column
    // in a plan means rewriting that plan's formulas too.
    QString formula;
};

// One form as data. MasterPlans fills these fields by position, so their order must match its
// initialisers; swapping two of the bools would still compile. `file` is the key BuildSampleMaster
// searches by and has to stay unique, and `category` becomes a folder name as it stands.
struct MasterPlan {
    QString category;
    QString file;
    QString title;
    QStringList info;        // labels of the input fields above the table
    QList<Column> columns;
    int rows = 12;
    // Ignored when `tax` is set, because Build tests that first. The label stands one column left
    // of the sum, so such a plan needs at least two columns.
    bool total = false;      // a total of the last column
    // Needs at least three columns: the tax row puts its label, the rate and the amount in the
    // last three.
    bool tax = false;        // subtotal, sales tax and total
    bool productOutside = false; // the marker lies right of the print area, locked and hidden
    QString note;            // a line of text under the form
};

// Build compares a column's format with this text to decide which computed cells get the
// zero-hiding variant below, so a computed money column must carry exactly this format.
const QString kMoney = QStringLiteral("#,##0.00");
// Amounts of table rows: an empty row shows no zero.
const QString kRowMoney = QStringLiteral("#,##0.00;-#,##0.00;");

// Leaving the formula out makes an input column: Build tests for an empty formula and then opens
// the cells instead of filling them.
Column Col(const QString &h, int w, const QString &fmt = QStringLiteral("General"), const QString &formula = {})
{
    return Column{h, w, fmt, formula};
}

// The order of the plans is the order in which SampleMasterList shows them and WriteSampleMasters
// writes them. After the columns each plan gives the table's row count, then total, tax and
// productOutside.
QList<MasterPlan> MasterPlans()
{
    QList<MasterPlan> s;
    s << MasterPlan{QStringLiteral("Attracting Customers (01)"), QStringLiteral("Prospect List.xls"), QStringLiteral("PROSPECT LIST"),
              {QStringLiteral("Prepared by:"), QStringLiteral("Date:")},
              {Col(QStringLiteral("Name"), 18), Col(QStringLiteral("Company"), 18), Col(QStringLiteral("Phone"), 14),
               Col(QStringLiteral("Source"), 12), Col(QStringLiteral("Follow-up"), 11), Col(QStringLiteral("Notes"), 22)},
              20, false, false, false, QString()};
    s << MasterPlan{QStringLiteral("Sales Closers (02)"), QStringLiteral("Quotation.xls"), QStringLiteral("QUOTATION"),
              {QStringLiteral("Quotation for:"), QStringLiteral("Address:"), QStringLiteral("Quotation No.:"), QStringLiteral("Date:")},
              {Col(QStringLiteral("Item"), 10), Col(QStringLiteral("Description"), 30), Col(QStringLiteral("Quantity"), 10, QStringLiteral("0")),
               Col(QStringLiteral("Unit Price"), 12, kMoney), Col(QStringLiteral("Amount"), 14, kMoney, QStringLiteral("C#*D#"))},
              12, false, true, true, QStringLiteral("This quotation is valid for 30 days.")};
    // Only the first column has a heading, but all four are open and lie inside the table's
    // border, so the comment area spans the whole width of the form.
    s << MasterPlan{QStringLiteral("Customer Correspondence (03)"), QStringLiteral("Fax Cover Sheet.xls"), QStringLiteral("FAX"),
              {QStringLiteral("To:"), QStringLiteral("Fax number:"), QStringLiteral("From:"), QStringLiteral("Date:"),
               QStringLiteral("Pages (with cover):"), QStringLiteral("Re:")},
              {Col(QStringLiteral("Comments"), 20), Col(QString(), 16), Col(QString(), 16), Col(QString(), 16)},
              12, false, false, false, QStringLiteral("Please call us at once if any page is missing.")};
    s << MasterPlan{QStringLiteral("Sales Builders (04)"), QStringLiteral("Price List.xls"), QStringLiteral("PRICE LIST"),
              {QStringLiteral("Effective date:")},
              {Col(QStringLiteral("Item No."), 10), Col(QStringLiteral("Description"), 32), Col(QStringLiteral("Unit"), 8),
               Col(QStringLiteral("Price"), 12, kMoney)},
              25, false, false, false, QStringLiteral("Prices are subject to change without notice.")};
    s << MasterPlan{QStringLiteral("Expense Controllers (05)"), QStringLiteral("Expense Report.xls"), QStringLiteral("EXPENSE REPORT"),
              {QStringLiteral("Employee:"), QStringLiteral("Department:"), QStringLiteral("Period:")},
              {Col(QStringLiteral("Date"), 10), Col(QStringLiteral("Description"), 28), Col(QStringLiteral("Category"), 14),
               Col(QStringLiteral("Amount"), 12, kMoney)},
              15, true, false, false, QStringLiteral("Attach all receipts.")};
    s << MasterPlan{QStringLiteral("Expense Controllers (05)"), QStringLiteral("Purchase Order.xls"), QStringLiteral("PURCHASE ORDER"),
              {QStringLiteral("Vendor:"), QStringLiteral("Ship to:"), QStringLiteral("P.O. Number:"), QStringLiteral("Date:")},
              {Col(QStringLiteral("Item"), 10), Col(QStringLiteral("Description"), 30), Col(QStringLiteral("Quantity"), 10, QStringLiteral("0")),
               Col(QStringLiteral("Unit Price"), 12, kMoney), Col(QStringLiteral("Amount"), 14, kMoney, QStringLiteral("C#*D#"))},
              12, false, true, false, QStringLiteral("Please quote the P.O. number on every invoice.")};
    s << MasterPlan{QStringLiteral("Inventory Managers (06)"), QStringLiteral("Inventory Count.xls"), QStringLiteral("INVENTORY COUNT"),
              {QStringLiteral("Counted by:"), QStringLiteral("Date:")},
              {Col(QStringLiteral("Item No."), 10), Col(QStringLiteral("Description"), 26), Col(QStringLiteral("Location"), 10),
               Col(QStringLiteral("Counted"), 9, QStringLiteral("0")), Col(QStringLiteral("Unit Cost"), 11, kMoney),
               Col(QStringLiteral("Value"), 13, kMoney, QStringLiteral("D#*E#"))},
              20, true, false, false, QString()};
    s << MasterPlan{QStringLiteral("Cash Flow Maximizers (07)"), QStringLiteral("Invoice.xls"), QStringLiteral("INVOICE"),
              {QStringLiteral("Bill to:"), QStringLiteral("Address:"), QStringLiteral("Invoice No.:"), QStringLiteral("Date:"),
               QStringLiteral("Terms:")},
              {Col(QStringLiteral("Item"), 10), Col(QStringLiteral("Description"), 30), Col(QStringLiteral("Quantity"), 10, QStringLiteral("0")),
               Col(QStringLiteral("Unit Price"), 12, kMoney), Col(QStringLiteral("Amount"), 14, kMoney, QStringLiteral("C#*D#"))},
              12, false, true, true, QStringLiteral("Thank you for your business!")};
    // The balance of a row is its own charges less its own payments, not a running balance. Build
    // sums the last column for the total, and running balances would count earlier rows again and
    // again.
    s << MasterPlan{QStringLiteral("Bad Debt Collectors (08)"), QStringLiteral("Statement.xls"), QStringLiteral("STATEMENT"),
              {QStringLiteral("Customer:"), QStringLiteral("Account No.:"), QStringLiteral("Statement date:")},
              {Col(QStringLiteral("Date"), 10), Col(QStringLiteral("Reference"), 12), Col(QStringLiteral("Description"), 24),
               Col(QStringLiteral("Charges"), 12, kMoney), Col(QStringLiteral("Payments"), 12, kMoney),
               Col(QStringLiteral("Balance"), 13, kMoney, QStringLiteral("D#-E#"))},
              15, true, false, false, QStringLiteral("Please pay the balance due within 30 days.")};
    s << MasterPlan{QStringLiteral("Time Planners (09)"), QStringLiteral("Weekly Schedule.xls"), QStringLiteral("WEEKLY SCHEDULE"),
              {QStringLiteral("Name:"), QStringLiteral("Week of:")},
              {Col(QStringLiteral("Time"), 9), Col(QStringLiteral("Monday"), 14), Col(QStringLiteral("Tuesday"), 14),
               Col(QStringLiteral("Wednesday"), 14), Col(QStringLiteral("Thursday"), 14), Col(QStringLiteral("Friday"), 14)},
              18, false, false, false, QString()};
    s << MasterPlan{QStringLiteral("Time-Savers (10)"), QStringLiteral("Phone Log.xls"), QStringLiteral("PHONE LOG"),
              {QStringLiteral("Name:")},
              {Col(QStringLiteral("Date"), 9), Col(QStringLiteral("Time"), 7), Col(QStringLiteral("Caller"), 16),
               Col(QStringLiteral("Company"), 16), Col(QStringLiteral("Phone"), 13), Col(QStringLiteral("Message"), 24),
               Col(QStringLiteral("Done"), 6)},
              25, false, false, false, QString()};
    s << MasterPlan{QStringLiteral("Personnel Records (11)"), QStringLiteral("Time Sheet.xls"), QStringLiteral("TIME SHEET"),
              {QStringLiteral("Employee:"), QStringLiteral("Week ending:"), QStringLiteral("Supervisor:")},
              {Col(QStringLiteral("Date"), 10), Col(QStringLiteral("Time In"), 9), Col(QStringLiteral("Time Out"), 9),
               Col(QStringLiteral("Regular"), 9, QStringLiteral("0.00")), Col(QStringLiteral("Overtime"), 9, QStringLiteral("0.00")),
               Col(QStringLiteral("Hours"), 10, QStringLiteral("0.00"), QStringLiteral("D#+E#"))},
              7, true, false, false, QStringLiteral("Employee signature: ____________________")};
    s << MasterPlan{QStringLiteral("Result Trackers (12)"), QStringLiteral("Sales Report.xls"), QStringLiteral("SALES REPORT"),
              {QStringLiteral("Period:"), QStringLiteral("Prepared by:")},
              {Col(QStringLiteral("Salesperson"), 18), Col(QStringLiteral("Region"), 12), Col(QStringLiteral("Target"), 12, kMoney),
               Col(QStringLiteral("Actual"), 12, kMoney), Col(QStringLiteral("Difference"), 13, kMoney, QStringLiteral("D#-C#"))},
              15, true, false, true, QString()};
    // The variance is actual less budget, so overspending comes out positive: a budget of 100 and
    // an actual 120 give 20.
    s << MasterPlan{QStringLiteral("Business Growers (13)"), QStringLiteral("Budget.xls"), QStringLiteral("BUDGET"),
              {QStringLiteral("Year:"), QStringLiteral("Department:")},
              {Col(QStringLiteral("Category"), 24), Col(QStringLiteral("Budget"), 13, kMoney), Col(QStringLiteral("Actual"), 13, kMoney),
               Col(QStringLiteral("Variance"), 13, kMoney, QStringLiteral("C#-B#"))},
              18, true, false, false, QString()};
    return s;
}

// Makes the range bold and, for a positive size, sets the height as well. A twip is a twentieth of
// a point, so 14 points become 280; with 0 the height is left out of the change.
void Bold(Workbook &b, const Range &r, int points = 0)
{
    wb::FontChange f;
    f.bold = true;
    if (points > 0)
        f.heightTwips = points * 20;
    b.setFont(0, r, f);
}

// Takes the lock off the cells so that they accept input once the sheet is protected. The hidden
// flag is passed as not given, since only the lock is meant to change.
void Open(Workbook &b, const Range &r)
{
    b.setProtection(0, r, false, std::nullopt);
}

// Replaces every "#" by the row number as formulas write it, one more than the zero-based row:
// "C#*D#" with row 11 gives "C12*D12".
QString Formula(const QString &pattern, int row)
{
    QString t = pattern;
    return t.replace(QLatin1Char('#'), QString::number(row + 1));
}

// Lays out one plan. As a running example, the quotation has 4 fields, 5 columns and 12 table
// rows: its headings land in row 10, its table in rows 11 to 22 and its totals in rows 23 to 25,
// all zero-based.
std::unique_ptr<Workbook> Build(const MasterPlan &s)
{
    auto book = std::make_unique<Workbook>();
    Workbook &b = *book;
    b.reset();
    // Keeps the first letter and lowers the rest, so "PRICE LIST" names the sheet "Price list".
    b.sheet(0).setName(s.title.left(1) + s.title.mid(1).toLower());
    const int ncol = int(s.columns.size());
    const int last = ncol - 1;

    // Column A holds both the field labels and the first table column, so it takes the wider of
    // the two needs. The quotation's longest label has 14 characters, which with 2 to spare makes
    // 16 against the column's own 10. Widths are handed over in 1/256 of a character, here 4096.
    int labelWidth = 0;
    for (const QString &label : s.info)
        labelWidth = std::max(labelWidth, int(label.size()) + 2);
    for (int c = 0; c < ncol; ++c)
        b.setColumnWidth(0, c, c, (c == 0 ? std::max(labelWidth, s.columns[c].width) : s.columns[c].width) * 256);

    // The company block, with the placeholder lines the personalisation replaces.
    const QStringList address = {QStringLiteral("ABC Company"), QStringLiteral("123 Main Street"),
                                 QStringLiteral("Anytown, ST 12345"), QStringLiteral("Phone (555) 555-0123")};
    for (int i = 0; i < 4; ++i) {
        b.setText(0, i, 0, address[i]);
        // The loop counts from 0 and the names from 1, so row 0 is Address1 and row 3 is Address4.
        // The personalisation finds the company lines by these names, not by position.
        b.setName(QStringLiteral("Address%1").arg(i + 1), 0, Range(i, 0, i, 0));
    }
    Bold(b, Range(0, 0, 0, 0), 14);
    // The first row is tall enough for a company name in a large font.
    b.setRowHeight(0, 0, 0, 480);
    b.setText(0, 0, last, s.title);
    // The title sits in the last column, on the row of the company name, and is right-aligned so
    // that a long one runs leftwards and stays within the print area.
    Bold(b, Range(0, last, 0, last), 16);
    wb::AlignmentChange right;
    right.horizontal = wb::HAlign::Right;
    b.setAlignment(0, Range(0, last, 0, last), right);

    // The fields above the table: a label, then an open cell beside it.
    int row = 5;
    // The open cell is always in column B, so a plan with fields needs two columns or more. Each
    // label takes one row, starting at row 5 below the four company lines and an empty one.
    for (const QString &label : s.info) {
        b.setText(0, row, 0, label);
        Bold(b, Range(row, 0, row, 0));
        Open(b, Range(row, 1, row, 1));
        ++row;
    }
    ++row;

    // The table: headings, then rows of open input cells and computed cells.
    const int head = row;
    // Columns without a heading are skipped, so their heading cells stay without content; the
    // border below still covers them.
    for (int c = 0; c < ncol; ++c)
        if (!s.columns[c].heading.isEmpty())
            b.setText(0, head, c, s.columns[c].heading);
    Bold(b, Range(head, 0, head, last));
    wb::BorderChange under;
    under.bottom = 1;
    under.top = 1;
    b.setBorder(0, Range(head, 0, head, last), under);
    const int first = head + 1, lastRow = head + s.rows;
    for (int c = 0; c < ncol; ++c) {
        const Column &col = s.columns[c];
        const Range cells(first, c, lastRow, c);
        // Computed cells are tested first, because their format must have an empty third section:
        // the formulas run in unfilled rows too and would print a column of zeros. Input columns
        // keep the plan's format, and "General" needs no call.
        if (!col.formula.isEmpty() && col.format == kMoney)
            b.setNumberFormat(0, cells, kRowMoney);
        else if (!col.formula.isEmpty() && col.format == QLatin1String("0.00"))
            b.setNumberFormat(0, cells, QStringLiteral("0.00;-0.00;"));
        else if (col.format != QLatin1String("General"))
            b.setNumberFormat(0, cells, col.format);
        // Open cells and formula cells never overlap: a computed column is not opened, so typing
        // cannot replace its formulas.
        if (col.formula.isEmpty()) {
            Open(b, cells);
        } else {
            for (int r = first; r <= lastRow; ++r)
                b.setFormula(0, r, c, Formula(col.formula, r));
        }
    }
    wb::BorderChange box;
    box.outline = 1;
    b.setBorder(0, Range(head, 0, lastRow, last), box);
    row = lastRow + 1;

    // Sums the last column over the table rows without the heading; the quotation gets
    // SUM(E12:E23). The subtotal and the plain total share this text.
    const QString sumText = QStringLiteral("SUM(%1:%2)").arg(wb::cellAddress(first, last), wb::cellAddress(lastRow, last));
    // With the quotation's numbers the subtotal is in E24, the rate in D25, the tax in E25 and the
    // total in E26. The total adds the subtotal and the tax cell instead of computing the tax
    // again, so a tax amount typed over the formula is carried into it.
    if (s.tax) {
        const int sub = row, tax = row + 1, tot = row + 2;
        b.setText(0, sub, last - 1, QStringLiteral("Subtotal"));
        b.setFormula(0, sub, last, sumText);
        b.setText(0, tax, last - 2, QStringLiteral("Sales Tax"));
        // The 0 is the placeholder that asks for the sales-tax rate. Until it is replaced, the tax
        // formula yields 0 and the total equals the subtotal.
        b.setNumber(0, tax, last - 1, 0);
        b.setName(QStringLiteral("SalesTaxPct"), 0, Range(tax, last - 1, tax, last - 1));
        b.setFormula(0, tax, last, QStringLiteral("ROUND(%1*%2,2)").arg(wb::cellAddress(sub, last), wb::cellAddress(tax, last - 1)));
        b.setName(QStringLiteral("SalesTaxAmt"), 0, Range(tax, last, tax, last));
        // The tax amount is the one cell with content that stays open.
        Open(b, Range(tax, last, tax, last));
        b.setText(0, tot, last - 1, QStringLiteral("Total"));
        b.setFormula(0, tot, last, QStringLiteral("%1+%2").arg(wb::cellAddress(sub, last), wb::cellAddress(tax, last)));
        Bold(b, Range(tot, last - 1, tot, last));
        // Covers only the amounts in the last column; the rate, one column to the left, is not
        // given the money format.
        b.setNumberFormat(0, Range(sub, last, tot, last), kMoney);
        row = tot + 1;
    } else if (s.total) {
        b.setText(0, row, last - 1, QStringLiteral("Total"));
        b.setFormula(0, row, last, sumText);
        // Uses the column's plain format, not the zero-hiding one of the rows, so the total of an
        // empty form still reads 0.00.
        b.setNumberFormat(0, Range(row, last, row, last), s.columns[last].format);
        Bold(b, Range(row, last - 1, row, last));
        ++row;
    }
    // Leaves a blank row between the table or its totals and whatever follows.
    ++row;
    if (!s.note.isEmpty()) {
        b.setText(0, row, 0, s.note);
        ++row;
    }

    // The marker: inside the form on its last row, or right of the print area, locked and
    // hidden.
    const int lastFormRow = s.productOutside ? row - 1 : row;
    // `row` is the first free row here. With the marker outside, the form ends one row earlier:
    // the quotation's note is in row 27 and closes the print area at A1:E28. The purchase order
    // has the same layout but keeps its marker inside, in E29, and prints A1:E29.
    if (s.productOutside) {
        // Skips one empty column beside the form: five columns A to E put the marker in G1.
        const int pc = ncol + 1;
        b.setText(0, 0, pc, QStringLiteral("ZENTAL"));
        b.setName(QStringLiteral("Product"), 0, Range(0, pc, 0, pc));
        b.setProtection(0, Range(0, pc, 0, pc), true, true);
    } else {
        b.setText(0, lastFormRow, last, QStringLiteral("ZENTAL"));
        wb::FontChange small;
        small.heightTwips = 160;
        small.color = wb::colorRef(0x80, 0x80, 0x80);
        b.setFont(0, Range(lastFormRow, last, lastFormRow, last), small);
        b.setAlignment(0, Range(lastFormRow, last, lastFormRow, last), right);
        b.setName(QStringLiteral("Product"), 0, Range(lastFormRow, last, lastFormRow, last));
    }

    wb::Sheet &sh = b.sheet(0);
    // Starts at A1 and spans several rows and columns, as the master detection demands. It must be
    // set after the last row is known.
    sh.printArea = Range(0, 0, lastFormRow, last);
    sh.print.fitToPage = true;
    sh.print.fitWide = 1;
    sh.print.fitTall = 1;
    sh.print.hCenter = true;
    // The lock flags set above take effect only with sheet protection on.
    sh.protection.enabled = true;
    sh.view.gridlines = false;
    // Comes last so that the formulas are calculated from the finished cells before the workbook
    // is handed out or saved.
    b.recalc();
    return book;
}

} // namespace

// Reads only the plans and builds no workbook.
QList<SampleMaster> SampleMasterList()
{
    QList<SampleMaster> out;
    for (const MasterPlan &s : MasterPlans())
        out << SampleMaster{s.category, s.file};
    return out;
}

// The name must match exactly, including case and the ".xls" ending. It is compared without the
// category.
std::unique_ptr<Workbook> BuildSampleMaster(const QString &file)
{
    for (const MasterPlan &s : MasterPlans())
        if (s.file == file)
            return Build(s);
    return nullptr;
}

// Stops at the first failure and returns the paths finished by then, leaving those files in place.
// `error` is set only on failure and not cleared at the start, so the caller should pass an empty
// string; with a null `error` a failure shows only as a shorter list.
QStringList WriteSampleMasters(const QString &dir, QString *error)
{
    QStringList written;
    for (const MasterPlan &s : MasterPlans()) {
        const QString folder = dir + QLatin1Char('/') + s.category;
        // Succeeds as well when the folder exists, which the second form of a shared category
        // relies on.
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = folder + QStringLiteral(": cannot make the folder");
            return written;
        }
        const auto book = Build(s);
        const QString path = folder + QLatin1Char('/') + s.file;
        const biff::WriteResult r = biff::writeWorkbookFile(*book, path);
        if (!r.ok) {
            if (error)
                *error = path + QStringLiteral(": ") + r.error;
            return written;
        }
        written << path;
    }
    return written;
}

} // namespace quorix::forms
