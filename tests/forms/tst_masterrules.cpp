// The master-form rules on the workbook model: detection, personalisation, the two modes,
// the cell pass and the selection guard.

#include "forms/MasterRules.h"
#include "formats/biff/Biff.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quorix;
using namespace quorix::forms;
using wb::Range;

namespace {

// A small master: company block A1:A4, labels in column A, input cells B6:B7 (open), a
// computed cell C6, the tax pair C8 (rate) and D8 (amount, open), marker in D9; print area
// A1:D9. Cells are addressed 0-based here.
struct Fixture {
    // Company names Address1 to Address4, SalesTaxPct, SalesTaxAmt and Product point at the cells
    // the rules work on. A cell that gets no setProtection call counts as locked, so B6, B7 and D8
    // are the open cells of a fresh fixture; switchSwapsAndRestores spells that layout out.
    wb::Workbook book;
    explicit Fixture(const QString &marker = kMarker, bool productOutside = false)
    {
        book.reset();
        const QStringList lines = {QStringLiteral("ABC Company"), QStringLiteral("1 Street"), QStringLiteral("Town"),
                                   QStringLiteral("Phone")};
        for (int i = 0; i < 4; ++i) {
            book.setText(0, i, 0, lines[i]);
            book.setName(QStringLiteral("Address%1").arg(i + 1), 0, Range(i, 0, i, 0));
        }
        book.setText(0, 5, 0, QStringLiteral("Name:"));
        book.setText(0, 6, 0, QStringLiteral("Date:"));
        // Protection sits on the cell format, so B6 and B7 can be open while still empty. Empty
        // and open is what makes them the input cells in Enter Data layout.
        book.setProtection(0, Range(5, 1, 6, 1), false, std::nullopt);
        book.setFormula(0, 5, 2, QStringLiteral("B6*2"));
        // A rate of zero in General format shows as "0". The personalisation rows rely on this as
        // the unfilled state that a company rate may replace.
        book.setNumber(0, 7, 2, 0);
        book.setName(QStringLiteral("SalesTaxPct"), 0, Range(7, 2, 7, 2));
        book.setFormula(0, 7, 3, QStringLiteral("C8*100"));
        book.setName(QStringLiteral("SalesTaxAmt"), 0, Range(7, 3, 7, 3));
        book.setProtection(0, Range(7, 3, 7, 3), false, std::nullopt);
        // The marker goes to D9 inside the print area, or to G1, which is beyond its last column
        // D. The name Product follows it to either place.
        const Range product = productOutside ? Range(0, 6, 0, 6) : Range(8, 3, 8, 3);
        book.setText(0, product.r1, product.c1, marker);
        book.setName(QStringLiteral("Product"), 0, product);
        if (productOutside)
            book.setProtection(0, product, true, true);
        book.sheet(0).printArea = Range(0, 0, 8, 3);
        book.sheet(0).protection.enabled = true;
    }
    bool locked(int r, int c) const { return book.format(0, r, c).locked; }
    // Locked bits of the print area, row by row ("L" locked, "." open).
    QString locks() const
    {
        QString out;
        for (int r = 0; r <= 8; ++r) {
            for (int c = 0; c <= 3; ++c)
                out += locked(r, c) ? u'L' : u'.';
            out += u'/';
        }
        return out;
    }
};

CompanySettings Settings(const QString &tax = QStringLiteral("7.50"))
{
    CompanySettings s;
    const QStringList names = {QString(), QStringLiteral("Fairmarch Ltd"), QStringLiteral("42 Harbour Road"),
                               QStringLiteral("Port Town"), QStringLiteral("Tel 555")};
    // Lines are numbered from 1 here, and the empty first entry of names keeps both lists on the
    // same index.
    for (int n = 1; n <= 4; ++n) {
        s.lines[n].Name = names[n];
        s.lines[n].FontName = n == 1 ? QStringLiteral("Times New Roman") : QStringLiteral("Arial");
        s.lines[n].FontSize = n == 1 ? 16 : 10.5f;
        s.lines[n].FontBold = n == 1;
        s.lines[n].FontItalic = n == 2;
        s.lines[n].FontColor = n == 1 ? 0x0000FF : 0;
    }
    s.salesTaxPct = tax;
    return s;
}

// The opener's sequence on a fixture: detection, then the stored mode with JustOpened set.
PrepResult Open(wb::Workbook &book, DocInfo &rec, ModeState &st, const FormContext &ctx = {},
                const CompanySettings &s = Settings())
{
    // Detection has to come first, because the mode below is chosen from the marker it stores in
    // the record. A marker ending in "*" asks for mode 2 (Customize); any other, an empty one
    // included, asks for mode 1 (Enter Data).
    SetFormMode(book, rec, s, ctx);
    // Tells SetEditMode that the workbook already has the layout of its mode, so locks must not be
    // swapped. The call clears the flag again, which openChangesNoProtection checks.
    st.justOpened = true;
    PrepResult r;
    SetEditMode(book, rec, rec.MasterMarker.endsWith(u'*') ? 2 : 1, false, st, ctx, &r);
    return r;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot ending in _data first to supply the
// rows of its namesake. Every test builds its own workbook, record and mode state, so none depends
// on the order of the slots.
class TestMasterRules : public QObject
{
    Q_OBJECT
private slots:
    void detection_data();
    void detection();
    void personalisation_data();
    void personalisation();
    void openAsSpreadsheet();
    void creatingSheetIsNeverMaster();
    void printScalingOnSourceDrive();
    void switchSwapsAndRestores();
    void openChangesNoProtection();
    void onlyIfChangedReadsTheRecord();
    void plainSheetStaysPlain();
    void markerWrittenOutsidePrintArea();
    void customizedFormReopensCustomized();
    void noOpenCellFallsBack_data();
    void noOpenCellFallsBack();
    void guard_data();
    void guard();
    void settingNumber_data();
    void settingNumber();
};

// The first rows vary the marker, the later ones the print area. A master needs both an exact
// marker and an area that starts at A1 and spans more than one row and one column. Last row and
// column are counted from 1, so A1:D9 gives 9 and 4, and both stay 0 when detection fails.
void TestMasterRules::detection_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("printArea"); // "" for none
    QTest::addColumn<QString>("wantMarker");
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<int>("lastCol");
    QTest::newRow("enter") << "ZENTAL" << "A1:D9" << "ZENTAL" << 9 << 4;
    QTest::newRow("customize") << "ZENTAL*" << "A1:D9" << "ZENTAL*" << 9 << 4;
    // The marker is compared as it stands: case, a trailing blank or a second star each make the
    // sheet a plain one.
    QTest::newRow("small letters") << "zental" << "A1:D9" << "" << 0 << 0;
    QTest::newRow("trailing blank") << "ZENTAL " << "A1:D9" << "" << 0 << 0;
    QTest::newRow("two stars") << "ZENTAL**" << "A1:D9" << "" << 0 << 0;
    // From here on the marker is valid and only the print area rules the sheet out.
    QTest::newRow("area at B2") << "ZENTAL" << "B2:D9" << "" << 0 << 0;
    QTest::newRow("one row") << "ZENTAL" << "A1:D1" << "" << 0 << 0;
    QTest::newRow("one column") << "ZENTAL" << "A1:A9" << "" << 0 << 0;
    QTest::newRow("no print area") << "ZENTAL" << "" << "" << 0 << 0;
}

void TestMasterRules::detection()
{
    QFETCH(QString, marker);
    QFETCH(QString, printArea);
    QFETCH(QString, wantMarker);
    QFETCH(int, lastRow);
    QFETCH(int, lastCol);
    Fixture f(marker);
    f.book.sheet(0).printArea = printArea.isEmpty() ? std::nullopt : wb::parseRange(printArea);
    DocInfo rec;
    SetFormMode(f.book, rec, Settings(), {});
    QCOMPARE(rec.MasterMarker, wantMarker);
    QCOMPARE(rec.PrintLastRow, lastRow);
    QCOMPARE(rec.PrintLastCol, lastCol);
    // True for a valid marker whatever the print area, so it is wider than "detected as master".
    // With area A1:D1 the record's marker is empty, yet the company lines and the tax cell are
    // still expected.
    const bool master = marker == kMarker || marker == kMarkerCustomized;
    // A marker workbook with an odd print area is a plain sheet, yet still personalised.
    QCOMPARE(f.book.shownText(0, 0, 0), master ? QStringLiteral("Fairmarch Ltd") : QStringLiteral("ABC Company"));
    QCOMPARE(rec.SalesTaxAmtCell, master ? QStringLiteral("D8") : QString());
    // The record keeps the print area even when it was turned down: "B2:D9" is stored as such, and
    // a missing area gives an empty string.
    if (master)
        QCOMPARE(rec.PrintArea, printArea);
}

// Company lines and tax rate are decided separately. The lines depend on the text under Address1,
// the rate on what C8 shows and on whether the setting is a number.
void TestMasterRules::personalisation_data()
{
    QTest::addColumn<QString>("address1");
    QTest::addColumn<QString>("taxCell");    // "" removes SalesTaxPct
    QTest::addColumn<QString>("taxFormat");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("lines");         // the company lines went in
    QTest::addColumn<QString>("taxShown");
    QTest::addColumn<QString>("amtCell");
    QTest::newRow("placeholder") << "ABC Company" << "0" << "General" << "7.50" << true << "0.075" << "D8";
    // The placeholder is matched without regard to case or surrounding blanks.
    QTest::newRow("blanks and case") << " abc company " << "0" << "General" << "7.25" << true << "0.0725" << "D8";
    // A form that already carries a name keeps its whole block, but the zero rate is still filled:
    // "5" becomes 0.05.
    QTest::newRow("other text") << "Acme" << "0" << "General" << "5" << false << "0.05" << "D8";
    QTest::newRow("no Address1") << "" << "0" << "General" << "5.00" << false << "0.05" << "D8";
    QTest::newRow("rate kept") << "ABC Company" << "0.06" << "General" << "7.50" << true << "0.06" << "D8";
    // A zero that shows as "0.00%" is left alone. Had the rate been filled in, the cell would show
    // 7.50%.
    QTest::newRow("zero shown as percent") << "ABC Company" << "0" << "0.00%" << "7.50" << true << "0.00%" << "D8";
    QTest::newRow("setting not a number") << "ABC Company" << "0" << "General" << "abc" << true << "0" << "D8";
    QTest::newRow("setting with comma") << "ABC Company" << "0" << "General" << "7,5" << true << "0" << "D8";
    // Without SalesTaxPct no amount cell is recorded either, although the name SalesTaxAmt still
    // exists.
    QTest::newRow("no SalesTaxPct") << "ABC Company" << "" << "General" << "7.50" << true << "" << "";
}

void TestMasterRules::personalisation()
{
    QFETCH(QString, address1);
    QFETCH(QString, taxCell);
    QFETCH(QString, taxFormat);
    QFETCH(QString, setting);
    QFETCH(bool, lines);
    QFETCH(QString, taxShown);
    QFETCH(QString, amtCell);
    Fixture f;
    // Only the name is removed. A1 still reads "ABC Company", so the row shows that the
    // placeholder is found through the name and not by its position.
    if (address1.isEmpty())
        f.book.removeName(QStringLiteral("Address1"));
    else
        f.book.setText(0, 0, 0, address1);
    if (taxCell.isEmpty())
        f.book.removeName(QStringLiteral("SalesTaxPct"));
    else
        f.book.setNumber(0, 7, 2, taxCell.toDouble());
    f.book.setNumberFormat(0, Range(7, 2, 7, 2), taxFormat);
    DocInfo rec;
    SetFormMode(f.book, rec, Settings(setting), {});
    QCOMPARE(rec.MasterMarker, kMarker);
    QCOMPARE(f.book.shownText(0, 0, 0) == QLatin1String("Fairmarch Ltd"), lines);
    QCOMPARE(f.book.shownText(0, 3, 0) == QLatin1String("Tel 555"), lines);
    if (lines) {
        const wb::Font &f1 = f.book.format(0, 0, 0).font;
        QCOMPARE(f1.name, QStringLiteral("Times New Roman"));
        // Font heights are stored in twips, 20 to the point: 16 points give 320, and 10.5 points
        // give 210 below.
        QCOMPARE(f1.heightTwips, 320);
        QVERIFY(f1.bold);
        // The cell font holds a palette index, so the colour has to be looked up before it can be
        // compared with the setting.
        QCOMPARE(f.book.palette().color(f1.color), wb::ColorRef(0x0000FF));
        const wb::Font &f2 = f.book.format(0, 1, 0).font;
        QCOMPARE(f2.heightTwips, 210);
        QVERIFY(f2.italic && !f2.bold);
    } else if (!address1.isEmpty()) {
        QCOMPARE(f.book.shownText(0, 0, 0), address1);
        QCOMPARE(f.book.shownText(0, 1, 0), QStringLiteral("1 Street"));
    }
    if (!taxCell.isEmpty())
        QCOMPARE(f.book.shownText(0, 7, 2), taxShown);
    QCOMPARE(rec.SalesTaxAmtCell, amtCell);
}

// Opening as a spreadsheet drops the master form: the marker cell is blanked, the company block
// stays as it was, and the record's modified flag, set beforehand, comes back cleared.
void TestMasterRules::openAsSpreadsheet()
{
    Fixture f;
    DocInfo rec;
    rec.Modified = true;
    FormContext ctx;
    ctx.openAsSpreadsheet = true;
    ModeState st;
    const PrepResult r = Open(f.book, rec, st, ctx);
    QVERIFY(!r.master);
    QVERIFY(rec.MasterMarker.isEmpty());
    QVERIFY(!rec.Modified);
    QVERIFY(f.book.cell(0, 8, 3) == nullptr || f.book.cell(0, 8, 3)->isBlank());
    QCOMPARE(f.book.shownText(0, 0, 0), QStringLiteral("ABC Company"));
}

void TestMasterRules::creatingSheetIsNeverMaster()
{
    Fixture f;
    DocInfo rec;
    FormContext ctx;
    ctx.creatingSheet = true;
    SetFormMode(f.book, rec, Settings(), ctx);
    QVERIFY(rec.MasterMarker.isEmpty());
    QCOMPARE(f.book.shownText(0, 0, 0), QStringLiteral("ABC Company"));
}

// On the source drive, opening turns on fit to page and centring both ways and resets the zoom
// from 75 to 100. Elsewhere all of these keep their values.
void TestMasterRules::printScalingOnSourceDrive()
{
    for (const bool source : {false, true}) {
        Fixture f;
        f.book.sheet(0).view.zoom = 75;
        DocInfo rec;
        FormContext ctx;
        ctx.onSourceDrive = source;
        ModeState st;
        Open(f.book, rec, st, ctx);
        const wb::PrintSettings &p = f.book.sheet(0).print;
        QCOMPARE(p.fitToPage, source);
        QCOMPARE(p.hCenter && p.vCenter, source);
        QCOMPARE(f.book.sheet(0).view.zoom, source ? 100 : 75);
    }
}

// Goes from Enter Data to Customize and back. In Customize the empty cells that were locked open
// up and the empty input cells lock, so the first open cell moves from B6 to B1.
void TestMasterRules::switchSwapsAndRestores()
{
    Fixture f;
    DocInfo rec;
    ModeState st;
    const PrepResult opened = Open(f.book, rec, st);
    QCOMPARE(opened.selectedAddress, QStringLiteral("B6"));
    QVERIFY(f.book.sheet(0).protection.enabled);
    const QString enter = f.locks();
    // Enter Data layout: B6, B7 and the tax amount open, the rest locked.
    QCOMPARE(enter, QStringLiteral("LLLL/LLLL/LLLL/LLLL/LLLL/L.LL/L.LL/LLL./LLLL/"));

    PrepResult r;
    QVERIFY(SetEditMode(f.book, rec, 2, true, st, {}, &r));
    QCOMPARE(rec.MasterMarker, kMarkerCustomized);
    QCOMPARE(f.book.shownText(0, 8, 3), kMarkerCustomized);
    // Empty cells swap, content (the tax amount included) is locked.
    QCOMPARE(f.locks(), QStringLiteral("L.../L.../L.../L.../..../LLL./LL../..LL/...L/"));
    QCOMPARE(r.selectedAddress, QStringLiteral("B1"));
    QCOMPARE(st.lastGoodSelection, QStringLiteral("B1"));

    // A cell filled in Customize Mode is locked by the next switch and stays so.
    f.book.setText(0, 4, 2, QStringLiteral("Notes"));
    // C5 was open and empty in Customize; now it holds text and gets locked as content. Enter Data
    // locks C5 anyway, so the layout matches the first one exactly.
    QVERIFY(SetEditMode(f.book, rec, 1, true, st, {}, &r));
    QCOMPARE(rec.MasterMarker, kMarker);
    QCOMPARE(f.locks(), enter);
    QVERIFY(f.locked(4, 2));
    QCOMPARE(r.selectedAddress, QStringLiteral("B6"));
    QVERIFY(!rec.Modified); // switching marks nothing
}

void TestMasterRules::openChangesNoProtection()
{
    // A workbook in Customize layout with its "*" marker opens without any change of locks.
    Fixture f;
    DocInfo rec;
    ModeState st;
    Open(f.book, rec, st);
    SetEditMode(f.book, rec, 2, true, st, {});
    const QString customized = f.locks();
    // A fresh record and state, as for a workbook just loaded: the mode can only come from the
    // marker in the cell. A swap at this point would turn the Customize layout back into Enter
    // Data.
    DocInfo rec2;
    ModeState st2;
    const PrepResult r = Open(f.book, rec2, st2);
    QVERIFY(rec2.CustomizeMode);
    QCOMPARE(f.locks(), customized);
    QCOMPARE(r.selectedAddress, QStringLiteral("B1"));
    QVERIFY(!st2.justOpened);
}

// With the fourth argument true, SetEditMode compares the wanted mode with the record and returns
// false without touching anything if they agree. This matters because a swap is not repeatable: a
// second one would undo the first.
void TestMasterRules::onlyIfChangedReadsTheRecord()
{
    Fixture f;
    DocInfo rec;
    ModeState st;
    Open(f.book, rec, st);
    const QString before = f.locks();
    QVERIFY(!SetEditMode(f.book, rec, 1, true, st, {}));
    QCOMPARE(f.locks(), before);
    QVERIFY(SetEditMode(f.book, rec, 2, true, st, {}));
    const QString after = f.locks();
    QVERIFY(!SetEditMode(f.book, rec, 2, true, st, {}));
    QCOMPARE(f.locks(), after); // no second swap
    QCOMPARE(rec.MasterMarker, kMarkerCustomized);
}

// Without a marker, a request for Customize neither swaps locks nor writes a marker over the
// cell's text.
void TestMasterRules::plainSheetStaysPlain()
{
    Fixture f(QStringLiteral("plain"));
    DocInfo rec;
    ModeState st;
    Open(f.book, rec, st);
    const QString before = f.locks();
    SetEditMode(f.book, rec, 2, true, st, {});
    QVERIFY(rec.MasterMarker.isEmpty());
    QCOMPARE(f.locks(), before);
    QCOMPARE(f.book.shownText(0, 8, 3), QStringLiteral("plain"));
}

void TestMasterRules::markerWrittenOutsidePrintArea()
{
    Fixture f(kMarker, true);
    DocInfo rec;
    ModeState st;
    Open(f.book, rec, st);
    QCOMPARE(rec.MasterMarker, kMarker);
    SetEditMode(f.book, rec, 2, true, st, {});
    QCOMPARE(f.book.shownText(0, 0, 6), kMarkerCustomized);
    // Outside the print area nothing changes: the marker cell stays locked and hidden.
    QVERIFY(f.book.format(0, 0, 6).locked);
    QVERIFY(f.book.format(0, 0, 6).hidden);
}

// Mode and layout must survive a save. Record and state are created anew after reading, so
// Customize can only be recognised from what the file holds: the marker in G1 and the cell locks.
void TestMasterRules::customizedFormReopensCustomized()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("custom.xls"));
    QString saved;
    {
        Fixture f(kMarker, true);
        DocInfo rec;
        ModeState st;
        Open(f.book, rec, st);
        SetEditMode(f.book, rec, 2, true, st, {});
        saved = f.locks();
        QVERIFY(biff::writeWorkbookFile(f.book, path).ok);
    }
    Fixture g;
    QVERIFY(biff::readWorkbookFile(path, g.book).ok);
    DocInfo rec;
    ModeState st;
    Open(g.book, rec, st);
    QVERIFY(rec.CustomizeMode);
    QCOMPARE(rec.MasterMarker, kMarkerCustomized);
    QCOMPARE(g.locks(), saved);
}

void TestMasterRules::noOpenCellFallsBack_data()
{
    QTest::addColumn<bool>("taxOpen");
    QTest::addColumn<QString>("want");
    // Every cell of the print area filled: the open tax amount, else A1.
    QTest::newRow("first open cell") << true << "D8";
    QTest::newRow("none open") << false << "A1";
}

void TestMasterRules::noOpenCellFallsBack()
{
    QFETCH(bool, taxOpen);
    QFETCH(QString, want);
    Fixture f;
    // Filling every blank leaves no empty input cell to select, which forces the fallback.
    for (int r = 0; r <= 8; ++r)
        for (int c = 0; c <= 3; ++c)
            if (f.book.cell(0, r, c) == nullptr || f.book.cell(0, r, c)->isBlank())
                f.book.setText(0, r, c, QStringLiteral("x"));
    f.book.setProtection(0, Range(0, 0, 8, 3), true, std::nullopt);
    if (taxOpen)
        f.book.setProtection(0, Range(7, 3, 7, 3), false, std::nullopt);
    else
        f.book.removeName(QStringLiteral("SalesTaxAmt"));
    DocInfo rec;
    ModeState st;
    const PrepResult r = Open(f.book, rec, st);
    QVERIFY(r.master);
    QVERIFY(r.usedFallback);
    QCOMPARE(r.selectedAddress, want);
    // Also after a switch.
    PrepResult r2;
    // The switch locks all filled cells, D8 with them, so both rows end at A1.
    SetEditMode(f.book, rec, 2, true, st, {}, &r2);
    QCOMPARE(r2.selectedAddress, QStringLiteral("A1"));
}

// After opening, B6, B7 and D8 are the open cells. A locked selection moves left along its row to
// the nearest open cell, and to the last good one if there is none.
void TestMasterRules::guard_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("lastGood");
    QTest::addColumn<QString>("want");        // "" keeps the selection
    QTest::addColumn<QString>("wantLastGood");
    QTest::newRow("open cell accepted") << "B7" << "B6" << "" << "B7";
    QTest::newRow("locked snaps left") << "C6" << "B7" << "B6" << "B6";
    QTest::newRow("locked, none left") << "A9" << "B7" << "B7" << "B7";
    // C7 is locked too, so the search passes over it and stops at B7 instead of returning to D8.
    QTest::newRow("locked, far left") << "D7" << "D8" << "B7" << "B7";
    // A range is reduced to a single cell even if all of it is open. The search starts at its top
    // left cell, so C6:D8 below ends at B6.
    QTest::newRow("range of open cells") << "B6:B7" << "B6" << "B6" << "B6";
    QTest::newRow("locked range") << "C6:D8" << "B7" << "B6" << "B6";
}

void TestMasterRules::guard()
{
    QFETCH(QString, selection);
    QFETCH(QString, lastGood);
    QFETCH(QString, want);
    QFETCH(QString, wantLastGood);
    Fixture f;
    DocInfo rec;
    ModeState st;
    Open(f.book, rec, st);
    // GuardSelection updates this argument with the cell it accepts or moves to, so it needs a
    // variable of its own. An empty result means the selection may stay.
    QString good = lastGood;
    const auto out = GuardSelection(f.book, 0, *wb::parseRange(selection), good);
    QCOMPARE(out ? wb::rangeAddress(*out) : QString(), want);
    QCOMPARE(good, wantLastGood);
}

// Numbers need a decimal point and may have blanks around them. Anything else gives no value,
// which the rows write as -1, since no expected number is negative.
void TestMasterRules::settingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("want"); // -1: none
    QTest::newRow("plain") << "7.25" << 7.25;
    QTest::newRow("blanks") << " 5 " << 5.0;
    QTest::newRow("comma") << "7,25" << -1.0;
    QTest::newRow("empty") << "" << -1.0;
    QTest::newRow("unit") << "5%" << -1.0;
    QTest::newRow("nan") << "nan" << -1.0;
}

void TestMasterRules::settingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, want);
    const auto v = SettingNumber(text);
    QCOMPARE(v.has_value(), want >= 0);
    if (v)
        QCOMPARE(*v, want);
}

// Runs on a QCoreApplication without a display, which is enough because the rules work on the
// workbook model alone.
QTEST_GUILESS_MAIN(TestMasterRules)
#include "tst_masterrules.moc"
