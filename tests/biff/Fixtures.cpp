/*
 * Builds three workbooks purely in memory, through the same model calls a program would use, and
 * hands them out as a named list. Each builder fills the sheet a new workbook already has,
 * switches automatic recalculation off while it enters cells, and recalculates once at its end, so
 * formulas may name cells that are filled later. The tests hold many of the resulting values,
 * widths, names and colours as literals, so a change to a builder usually needs a matching change
 * there.
 */
#include "Fixtures.h"

using namespace quorix::wb;

namespace {

// qFatal ends the whole test process. Without it a rejected formula would simply be absent from
// the workbook, and a round trip would still match because both sides would lack it.
void must(bool ok)
{
    if (!ok)
        qFatal("fixture formula does not parse");
}

// Rows and columns count from 0 here while formulas use sheet addresses, so row 21, column 4 is
// E22. The two item lines give 2*12.5 + 1*99.99 = 124.99 in E22, a figure several tests look for.
void invoice(Workbook &b)
{
    b.autoRecalc = false;
    Sheet &sh = b.sheet(0);
    sh.setName("Invoice");
    const QString money = "$#,##0.00_);($#,##0.00)";
    b.setText(0, 0, 0, "ABC Company");
    b.setText(0, 1, 0, "123 Main Street");
    b.setText(0, 2, 0, "Springfield, ST 12345");
    b.setText(0, 3, 0, "Phone (555) 555-0100");
    // Heights are in twentieths of a point: 280 is the 14 point font that the dump test expects
    // for A1.
    b.setFont(0, Range(0, 0, 0, 0), FontChange{.name = QString("Times New Roman"), .heightTwips = 280, .bold = true,
                                                .color = colorRef(0, 0, 128)});
    b.setText(0, 0, 5, "INVOICE");
    b.setFont(0, Range(0, 5, 0, 5), FontChange{.heightTwips = 320, .bold = true, .italic = true});
    b.setAlignment(0, Range(0, 5, 0, 7), AlignmentChange{.horizontal = HAlign::Right});
    b.setText(0, 0, 9, "ZENTAL");
    // J1 is locked and its content hidden. It also lies outside the print area A1:H40 set below,
    // so it is not printed.
    b.setProtection(0, Range(0, 9, 0, 9), true, true);
    b.setText(0, 5, 0, "Date:");
    b.setNumber(0, 5, 1, 35431); // 1997-01-01
    b.setNumberFormat(0, Range(5, 1, 5, 1), "m/d/yy");
    b.setText(0, 6, 0, "Invoice No:");
    b.setProtection(0, Range(5, 1, 6, 1), false, std::nullopt);
    const QStringList heads = {"Qty", "Description", "", "Unit Price", "Amount"};
    for (int c = 0; c < heads.size(); ++c)
        if (!heads[c].isEmpty())
            b.setText(0, 9, c, heads[c]);
    b.setFont(0, Range(9, 0, 9, 4), FontChange{.bold = true});
    b.setPattern(0, Range(9, 0, 9, 4), 1, 22, 9);
    BorderChange head;
    head.outline = 1;
    head.bottom = 2;
    b.setBorder(0, Range(9, 0, 9, 4), head);
    b.setAlignment(0, Range(9, 0, 9, 4), AlignmentChange{.horizontal = HAlign::Center, .vertical = VAlign::Center, .wrap = true});
    // Row 10 gets IF(A11="","",A11*D11). Lines without a quantity give an empty text, which SUM
    // passes over in a range, so the eight unused lines do not disturb the subtotal.
    for (int r = 10; r < 20; ++r) {
        must(b.setFormula(0, r, 4, QString("IF(A%1=\"\",\"\",A%1*D%1)").arg(r + 1)));
    }
    // Unlocks the entry cells A11:D20 only. The amounts in column E stay locked, which takes
    // effect through the sheet protection enabled further down.
    b.setProtection(0, Range(10, 0, 19, 3), false, std::nullopt);
    b.setNumber(0, 10, 0, 2);
    b.setText(0, 10, 1, "Widgets, blue");
    b.setNumber(0, 10, 3, 12.5);
    b.setNumber(0, 11, 0, 1);
    // The quotes force doubling in CSV output, and both special characters exist in code page
    // 1252, so the text can be stored without loss.
    b.setText(0, 11, 1, "Gadget \"deluxe\" with caf\u00e9 \u20ac");
    b.setNumber(0, 11, 3, 99.99);
    b.setNumberFormat(0, Range(10, 3, 24, 4), money);
    b.setText(0, 21, 3, "Subtotal");
    must(b.setFormula(0, 21, 4, "SUM(E11:E20)"));
    b.setText(0, 22, 3, "Tax rate");
    b.setNumber(0, 22, 4, 0.06);
    // Must follow the money format above, whose range D11:E25 also covers E23; the other way round
    // the rate would show as dollars instead of 6.00%.
    b.setNumberFormat(0, Range(22, 4, 22, 4), "0.00%");
    b.setText(0, 23, 3, "Sales tax");
    // 124.99 * 0.06 = 7.4994, rounded to 7.50, which makes the total in E25 132.49.
    must(b.setFormula(0, 23, 4, "ROUND(E22*E23,2)"));
    b.setText(0, 24, 3, "Total");
    must(b.setFormula(0, 24, 4, "E22+E24"));
    b.setFont(0, Range(24, 3, 24, 4), FontChange{.bold = true, .underline = 1});
    BorderChange total;
    total.top = 1;
    total.bottom = 6;
    b.setBorder(0, Range(24, 4, 24, 4), total);
    b.setText(0, 26, 0, "Paid");
    // A boolean and an error value, so that cell types other than number and text are written and
    // read back as well.
    b.setValue(0, 26, 1, Value::boolean(false));
    b.setValue(0, 27, 1, Value::error(quorix::formula::ErrorCode::NA));
    b.setText(0, 29, 0, "Thank you for your business!");
    b.setFont(0, Range(29, 0, 29, 0), FontChange{.italic = true, .strikeout = false, .color = colorRef(255, 0, 0)});
    // Widths are in 1/256 of a character: 6 * 256 = 1536 and 30 * 256 = 7680, the numbers the dump
    // and xlrd tests compare.
    sh.setColWidth(0, 6 * 256);
    sh.setColWidth(1, 30 * 256);
    sh.setColWidth(3, 12 * 256);
    sh.setColWidth(4, 14 * 256);
    sh.setRowHeight(0, 420);
    b.setName("Address1", 0, Range(0, 0, 0, 0));
    b.setName("Address2", 0, Range(1, 0, 1, 0));
    b.setName("Address3", 0, Range(2, 0, 2, 0));
    b.setName("Address4", 0, Range(3, 0, 3, 0));
    b.setName("Product", 0, Range(0, 9, 0, 9));
    b.setName("SalesTaxPct", 0, Range(22, 4, 22, 4));
    b.setName("SalesTaxAmt", 0, Range(23, 4, 23, 4));
    b.setName("Items", 0, Range(10, 0, 19, 4));
    sh.printArea = Range(0, 0, 39, 7);
    sh.print.fitToPage = true;
    sh.print.fitWide = 1;
    sh.print.fitTall = 1;
    sh.print.hCenter = true;
    sh.print.vCenter = true;
    sh.print.rightMargin = 0.5;
    sh.protection.enabled = true;
    sh.view.gridlines = false;
    sh.view.activeCell = CellRef{10, 0};
    sh.view.selection = {Range(10, 0, 10, 0)};
    b.recalc();
}

void purchaseOrder(Workbook &b)
{
    b.autoRecalc = false;
    b.sheet(0).setName("Order");
    b.addSheet("Vendors");
    // Taken after addSheet, so the reference does not depend on whether adding a sheet moves the
    // existing ones.
    Sheet &sh = b.sheet(0);
    b.setText(0, 0, 0, "PURCHASE ORDER");
    b.setFont(0, Range(0, 0, 0, 0), FontChange{.name = QString("Arial"), .heightTwips = 360, .bold = true});
    b.setText(0, 2, 0, "Item");
    b.setText(0, 2, 1, "Part No.");
    b.setText(0, 2, 2, "Qty");
    b.setText(0, 2, 3, "Price");
    b.setText(0, 2, 4, "Line total");
    b.setFillColor(0, Range::rows(2, 2), 44);
    b.setFont(0, Range::rows(2, 2), FontChange{.bold = true});
    b.setFillColor(0, Range::cols(6, 6), 43); // a whole column, stored as its column format
    // Forty lines in rows 4 to 43 of the sheet. For i = 5 the quantity is 15 % 11 + 1 = 5 and the
    // price 0.25 * 5 + 1.1 = 2.35, so the line total is 11.75.
    for (int i = 0; i < 40; ++i) {
        const int r = 3 + i;
        b.setNumber(0, r, 0, i + 1);
        b.setText(0, r, 1, QString("P-%1").arg(1000 + i * 7));
        b.setNumber(0, r, 2, (i * 3) % 11 + 1);
        b.setNumber(0, r, 3, 0.25 * (i % 17) + 1.1);
        must(b.setFormula(0, r, 4, QString("C%1*D%1").arg(r + 1)));
    }
    b.setNumberFormat(0, Range(3, 3, 42, 4), "#,##0.00");
    b.setText(0, 44, 3, "Total");
    must(b.setFormula(0, 44, 4, "SUM(E4:E43)"));
    must(b.setFormula(0, 45, 4, "AVERAGE(E4:E43)"));
    must(b.setFormula(0, 46, 4, "MAX(E4:E43)-MIN(E4:E43)"));
    must(b.setFormula(0, 47, 4, "COUNT(A4:A43)"));
    // Parsed while Vendors is still empty; the sheet has to exist by now, its cells do not. The
    // final recalc gives "Dortmund / Acme Supply".
    must(b.setFormula(0, 48, 4, "Vendors!B2&\" / \"&Vendors!A2"));
    must(b.setFormula(0, 49, 4, "ABS(-3)+INT(2.7)+PRODUCT(2,3)"));
    // One formula shared by H4:H6. The quantities 1, 4 and 7 give 2, 8 and 14.
    must(b.setArrayFormula(0, Range(3, 7, 5, 7), "C4:C6*2"));
    b.setAlignment(0, Range(0, 0, 0, 4), AlignmentChange{.horizontal = HAlign::CenterAcross});
    b.setAlignment(0, Range(2, 5, 2, 5), AlignmentChange{.orientation = 2});
    sh.setColWidth(1, 3000);
    sh.setColWidth(4, 4000);
    sh.printArea = Range(0, 0, 49, 4);
    sh.printTitleRows = Range::rows(0, 2);
    sh.print.landscape = true;
    sh.print.noColor = true;
    sh.print.leftMargin = 0.5;
    sh.print.topMargin = 0.8;
    sh.print.header = "&CPurchase order";
    sh.print.footer = "Page &P of &N";
    sh.print.gridlines = true;
    sh.print.headings = true;
    sh.view.zoom = 75;
    sh.view.frozenRows = 3; // the title and the column headings stay in view
    sh.view.activeCell = CellRef{3, 0};
    sh.view.selection = {Range(3, 0, 3, 0)};
    sh.view.headings = false;
    b.setText(1, 0, 0, "Vendor");
    b.setText(1, 0, 1, "City");
    b.setText(1, 1, 0, "Acme Supply");
    b.setText(1, 1, 1, "Dortmund");
    b.setName("Vendor", 1, Range(1, 0, 1, 0));
    b.sheet(1).hidden = true;
    b.protectStructure = true;
    b.passwordHash = 0x83AF;
    b.setName("OrderLines", 0, Range(3, 0, 42, 4));
    // Index 44 is the fill of the heading row above, so redefining it changes that row's colour
    // and shows that an altered palette travels with the file.
    b.palette().setColor(44, colorRef(0xCC, 0xEE, 0xFF));
    // Drawing objects: a rule under the title, a box round the totals, a stamp.
    auto object = [&](ObjectType t, int c1, int r1, int c2, int r2) {
        // Corners are given as cells; the offsets inside the end cell are the same for each
        // object, and those of the start cell keep their defaults.
        DrawingObject o;
        o.type = t;
        o.col1 = c1; o.row1 = r1; o.col2 = c2; o.row2 = r2;
        o.dx2 = 512; o.dy2 = 128;
        return o;
    };
    DrawingObject line = object(ObjectType::Line, 0, 1, 5, 1);
    line.lineColor = 12; line.lineWeight = 2; line.lineAuto = false;
    DrawingObject box = object(ObjectType::Rectangle, 3, 44, 5, 47);
    box.fillFg = 43; box.fillBg = 43; box.fillAuto = false; box.lineStyle = 1; box.lineAuto = false;
    DrawingObject stamp = object(ObjectType::Oval, 6, 5, 8, 9);
    stamp.fillPattern = 0; stamp.lineColor = 10; stamp.lineAuto = false;
    // Line and fill stay at the defaults, unlike the other four shapes, so unset attributes are
    // exercised too.
    DrawingObject arc = object(ObjectType::Arc, 6, 12, 7, 14);
    DrawingObject poly = object(ObjectType::Polygon, 6, 16, 8, 20);
    poly.points = {{0, 0}, {16384, 8192}, {0, 16384}};
    poly.fillFg = 13; poly.fillAuto = false;
    sh.objects = {line, box, stamp, arc, poly};
    b.recalc();
}

// Values run from 0.5 in A1 to 195.5 in F20; the half keeps each of them from being a whole
// number.
void plainSheet(Workbook &b)
{
    b.autoRecalc = false;
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 6; ++c)
            b.setNumber(0, r, c, r * 10 + c + 0.5);
    b.setText(0, 20, 0, "end");
    b.recalc();
}

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. The order
// counts, since tests take entry 0 as the invoice, and the names become file names such as
// invoice.xls, under which results are looked up.
const std::vector<Fixture> &formFixtures()
{
    static const std::vector<Fixture> list = {
        {"invoice", invoice},
        {"purchase-order", purchaseOrder},
        {"plain", plainSheet},
    };
    return list;
}
