// The control's dialogs: OK applies, Cancel returns 23 and changes nothing, and a value out of
// range keeps the dialog open with a message.

#include "controls/sheet/SS.h"

#include "formats/biff/Biff.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace quorix::wb;
using sheet::SS;

namespace {

using Drive = std::function<void(QDialog *)>;

// Runs `member` with `drive` acting on the dialog once it is shown.
int withDialog(SS &ss, int (SS::*member)(), const Drive &drive, bool *stayedOpen = nullptr)
{
    // The timer is queued before the member is called because the member blocks in the dialog's
    // modal loop; that loop is what fires it.
    QTimer::singleShot(0, [drive, stayedOpen] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d) {
            qWarning("no dialog");
            return;
        }
        drive(d);
        // Sampled before the reject below, which would hide the dialog in every case. An accepted
        // OK has already hidden it, so true means the dialog refused.
        if (stayedOpen)
            *stayedOpen = d->isVisible();
        // Ends the modal loop if drive left it running; otherwise the call below would never
        // return. A drive that only fills in fields therefore ends as a Cancel.
        if (d->isVisible())
            d->reject();
    });
    return (ss.*member)();
}

// Finds the field by object name. A missing one fails the test with that name as the message, but
// QVERIFY2 returns from this helper only, so the rest of the drive still runs.
void setText(QDialog *d, const char *name, const QString &text)
{
    auto *e = d->findChild<QLineEdit *>(QLatin1String(name));
    QVERIFY2(e, name);
    e->setText(text);
}

// Looks for QAbstractButton so that check boxes and radio buttons can both be set here.
void setChecked(QDialog *d, const char *name, bool on)
{
    auto *b = d->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(b, name);
    b->setChecked(on);
}

void setIndex(QDialog *d, const char *name, int index)
{
    auto *c = d->findChild<QComboBox *>(QLatin1String(name));
    QVERIFY2(c, name);
    c->setCurrentIndex(index);
}

// Clicks the real button instead of calling accept(), so the dialog's own check of the values
// runs.
void clickOk(QDialog *d)
{
    d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

// One dialog's row in the table. The same fill serves the Cancel, refused and OK runs, and state
// is read after each to see whether the sheet changed.
struct Case {
    const char *name;
    int (SS::*member)();
    Drive fill;                            // the values entered before OK
    std::function<QString(SS &)> state;    // what the dialog changes, as text
    QString applied;                       // state after OK
    Drive bad;                             // a value the dialog refuses (may be empty)
};

// Puts name, size and weight into one string. The size is in twips: 12 points entered in the
// dialog read back as 12 * 20 = 240.
QString fontState(SS &ss)
{
    QString n;
    int size;
    bool b, i, u, s, o, sh;
    ColorRef c;
    ss.GetFont(n, size, b, i, u, s, c, o, sh);
    return QStringLiteral("%1 %2 %3").arg(n).arg(size).arg(b ? "bold" : "plain");
}

// Built once and kept, so the index stored in a data row means the same case when the test fetches
// it.
const std::vector<Case> &cases()
{
    // Entered values and stored units differ: a width of 20 characters is kept as 20 * 256 = 5120,
    // a height of 30 points as 30 * 20 = 600. The refused values are 256 characters and 410
    // points.
    static const std::vector<Case> list = {
        {"ColWidthDlg", &SS::ColWidthDlg, [](QDialog *d) { setText(d, "Width", QStringLiteral("20")); },
         [](SS &ss) { return QString::number(ss.ColWidth(2)); }, QStringLiteral("5120"),
         [](QDialog *d) { setText(d, "Width", QStringLiteral("256")); }},
        {"RowHeightDlg", &SS::RowHeightDlg, [](QDialog *d) { setText(d, "Height", QStringLiteral("30")); },
         [](SS &ss) { return QString::number(ss.RowHeight(2)); }, QStringLiteral("600"),
         [](QDialog *d) { setText(d, "Height", QStringLiteral("410")); }},
        {"FormatFontDlg", &SS::FormatFontDlg,
         [](QDialog *d) {
             setText(d, "Size", QStringLiteral("12"));
             setChecked(d, "Bold", true);
         },
         fontState, QStringLiteral("Arial 240 bold"), [](QDialog *d) { setText(d, "Size", QStringLiteral("0.5")); }},
        {"FormatAlignmentDlg", &SS::FormatAlignmentDlg, [](QDialog *d) { setChecked(d, "Center", true); },
         [](SS &ss) {
             int h, v, o;
             bool w;
             ss.GetAlignment(h, w, v, o);
             return QString::number(h);
         },
         QStringLiteral("3"), {}},
        {"FormatNumberDlg", &SS::FormatNumberDlg, [](QDialog *d) { setText(d, "Code", QStringLiteral("0.00%")); },
         [](SS &ss) { return ss.NumberFormat(); }, QStringLiteral("0.00%"),
         [](QDialog *d) { setText(d, "Code", QStringLiteral("0.00\"x")); }},
        {"FormatPatternDlg", &SS::FormatPatternDlg, [](QDialog *d) { setIndex(d, "Pattern", 1); },
         [](SS &ss) {
             int p;
             ColorRef f, b;
             ss.GetPattern(p, f, b);
             return QString::number(p);
         },
         QStringLiteral("1"), {}},
        {"FormatBorderDlg", &SS::FormatBorderDlg, [](QDialog *d) { setIndex(d, "Outline", 2); },
         [](SS &ss) { return QString::number(ss.workbook().format(0, 1, 1).borders.top.style); }, QStringLiteral("1"), {}},
        {"ProtectionDlg", &SS::ProtectionDlg, [](QDialog *d) { setChecked(d, "Locked", false); },
         [](SS &ss) {
             bool l, h;
             ss.GetProtection(l, h);
             return QString::number(l);
         },
         QStringLiteral("0"), {}},
        {"GotoDlg", &SS::GotoDlg, [](QDialog *d) { setText(d, "Reference", QStringLiteral("c7")); },
         [](SS &ss) { return ss.Selection(); }, QStringLiteral("C7"),
         [](QDialog *d) { setText(d, "Reference", QStringLiteral("Nowhere")); }},
        {"DefinedNameDlg", &SS::DefinedNameDlg,
         [](QDialog *d) {
             // The refused run enters these two and then overwrites only the name with 1st, so the
             // reference is still valid and the name alone is at fault.
             setText(d, "Name", QStringLiteral("Total"));
             setText(d, "Refers to", QStringLiteral("Sheet1!$D$4"));
         },
         [](SS &ss) {
             // A name that does not exist, or has no range, gives an empty string. That is the
             // expected state before OK and after each cancelled run.
             const DefinedName *n = ss.workbook().findName(QStringLiteral("Total"));
             return n && n->range ? rangeAddress(*n->range) : QString();
         },
         QStringLiteral("D4"), [](QDialog *d) { setText(d, "Name", QStringLiteral("1st")); }},
        {"CalculationDlg", &SS::CalculationDlg, [](QDialog *d) { setChecked(d, "Manual", true); },
         [](SS &ss) { return QString::number(ss.AutoRecalc()); }, QStringLiteral("0"), {}},
        {"SortDlg", &SS::SortDlg, [](QDialog *d) { setChecked(d, "Descending 1", true); },
         [](SS &ss) { return ss.TextRC(2, 2) + u',' + ss.TextRC(3, 2); }, QStringLiteral("5,2"),
         [](QDialog *d) { d->findChild<QSpinBox *>(QStringLiteral("Key 1"))->setValue(3); }},
        {"FilePageSetupDlg", &SS::FilePageSetupDlg,
         [](QDialog *d) {
             // Rows 1:2 are stored as a range over all 256 columns, hence A1:IV2 in the expected
             // text; the 1 before it is the fit-to-page flag.
             setText(d, "Header", QStringLiteral("&CHello"));
             setChecked(d, "Fit to", true);
             setText(d, "Rows to repeat", QStringLiteral("1:2"));
         },
         [](SS &ss) {
             const Sheet &sh = ss.workbook().sheet(0);
             return QStringLiteral("%1 %2 %3").arg(sh.print.header).arg(sh.print.fitToPage)
                 .arg(sh.printTitleRows ? rangeAddress(*sh.printTitleRows) : QString());
         },
         QStringLiteral("&CHello 1 A1:IV2"), [](QDialog *d) { setText(d, "Left", QStringLiteral("11")); }},
    };
    return list;
}

} // namespace

// Table-driven tests for the dialogs that work on cells, and separate ones for the object and
// palette dialogs, which need their own setup.
class TestSheetDialogs : public QObject
{
    Q_OBJECT

private slots:
    void okAndCancel_data();
    void okAndCancel();
    void objectDialogs();
    void paletteDialog();
};

void TestSheetDialogs::okAndCancel_data()
{
    // Only the index travels through the data table; the functions of a case stay in cases(). Rows
    // carry the dialog's name, so one dialog can be run alone from the command line.
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(cases().size()); ++i)
        QTest::newRow(cases()[i].name) << i;
}

void TestSheetDialogs::okAndCancel()
{
    QFETCH(int, index);
    const Case &c = cases()[size_t(index)];
    SS ss;
    QStringList told;
    // Messages are collected here, which lets the refused run check that exactly one was given.
    ss.messageHandler = [&](const QString &m) { told << m; };
    // The sort case depends on these values: 2 above 5 becomes 5,2 when sorted descending, so an
    // unchanged sheet cannot pass for a sorted one.
    ss.SetTextRC(2, 2, QStringLiteral("2"));
    ss.SetTextRC(3, 2, QStringLiteral("5"));
    // The states read column 2, row 2 or cell B2, so the selection has to cover B2 for the dialogs
    // to act on what is checked.
    ss.SetSelection(QStringLiteral("B2:B3"));
    const QString before = c.state(ss);
    // Cancel: 23, nothing changed.
    QCOMPARE(withDialog(ss, c.member, [&](QDialog *d) { c.fill(d); }), sheet::kCancelled);
    QCOMPARE(c.state(ss), before);
    // A refused value: a message, the dialog stays; cancelling it still changes nothing.
    if (c.bad) {
        // Starts false, so a dialog that never appeared fails the check below.
        bool open = false;
        QCOMPARE(withDialog(ss, c.member, [&](QDialog *d) {
                     // Valid values go in first, then the bad one. For the font this leaves Bold
                     // checked beside a size of 0.5, so a dialog that applied fields one by one
                     // would show up as a changed state.
                     c.fill(d);
                     c.bad(d);
                     clickOk(d);
                 }, &open),
                 sheet::kCancelled);
        QVERIFY(open);
        // The list is not cleared between runs, so a count of 1 also shows that the plain Cancel
        // gave no message.
        QCOMPARE(told.size(), 1);
        QCOMPARE(c.state(ss), before);
    }
    // OK applies.
    QCOMPARE(withDialog(ss, c.member, [&](QDialog *d) {
                 c.fill(d);
                 clickOk(d);
             }),
             sheet::kOk);
    QCOMPARE(c.state(ss), c.applied);
}

void TestSheetDialogs::objectDialogs()
{
    SS ss;
    // Called directly, without withDialog: with no object selected they must return the error at
    // once and open nothing.
    for (auto m : {&SS::LineStyleDlg, &SS::ObjNameDlg, &SS::ObjOptionsDlg}) {
        QCOMPARE((ss.*m)(), sheet::kErrNoObject);
        QVERIFY(!ss.LastError().isEmpty());
    }
    // Put straight into the workbook, with no drawing involved. The id is what ObjSelect looks
    // for.
    DrawingObject o;
    o.id = 1;
    o.col1 = 1;
    o.row1 = 1;
    o.col2 = 3;
    o.row2 = 4;
    ss.workbook().sheet(0).objects.push_back(o);
    QCOMPARE(ss.ObjSelect(1), 0);
    // Selecting an object drops the cell selection; the two do not exist together.
    QCOMPARE(ss.SelectionCount(), 0);
    QCOMPARE(withDialog(ss, &SS::ObjOptionsDlg, [](QDialog *d) {
                 setChecked(d, "Print object", false);
                 clickOk(d);
             }),
             0);
    QCOMPARE(withDialog(ss, &SS::LineStyleDlg, [](QDialog *d) {
                 setIndex(d, "Style", 1);
                 setIndex(d, "Weight", 2);
                 clickOk(d);
             }),
             0);
    // The name is typed and then cancelled, so the object must still be unnamed.
    QCOMPARE(withDialog(ss, &SS::ObjNameDlg, [](QDialog *d) {
                 setText(d, "Name", QStringLiteral("Box"));
                 d->reject();
             }),
             sheet::kCancelled);
    QCOMPARE(ss.workbook().sheet(0).objects.first().name, QString());
    // The flags survive a save.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obj.xls"));
    QCOMPARE(ss.Write(path, 4), 0);
    // Read into a fresh workbook, so the flags checked below can only have come from the file.
    Workbook back;
    QVERIFY(quorix::biff::readWorkbookFile(path, back).ok);
    QCOMPARE(back.sheet(0).objects.size(), 1);
    const DrawingObject &r = back.sheet(0).objects.first();
    QVERIFY(!r.printable);
    // No step here touches this flag; it shows that unchecking Print object did not take its
    // neighbour along.
    QVERIFY(r.locked);
    QCOMPARE(r.lineStyle, 1);
    QCOMPARE(r.lineWeight, 2);
}

void TestSheetDialogs::paletteDialog()
{
    SS ss;
    const ColorRef red = ss.PaletteEntry(3);
    // Moves the entry away from its default first, so that a reset can be told from no change.
    QCOMPARE(ss.SetPaletteEntry(3, 0x123456), 0);
    QCOMPARE(withDialog(ss, &SS::ColorPaletteDlg, [](QDialog *d) {
                 // Default is clicked but not OK, and withDialog then rejects. The entry must keep
                 // 0x123456: the reset takes effect only with OK.
                 d->findChild<QPushButton *>(QStringLiteral("Default"))->click();
             }),
             sheet::kCancelled);
    QCOMPARE(ss.PaletteEntry(3), ColorRef(0x123456));
    QCOMPARE(withDialog(ss, &SS::ColorPaletteDlg, [](QDialog *d) {
                 d->findChild<QPushButton *>(QStringLiteral("Default"))->click();
                 clickOk(d);
             }),
             0);
    QCOMPARE(ss.PaletteEntry(3), red);
    // An index past the end of the palette is refused with an error code.
    QCOMPARE(ss.SetPaletteEntry(57, 0), sheet::kErrArgument);
}

QTEST_MAIN(TestSheetDialogs)
#include "tst_sheetdialogs.moc"
