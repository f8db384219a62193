// The control's own dialogs. Each returns 0 when OK applied it and 23 when it was cancelled
// (nothing changed); a value out of range gets a message and the dialog stays open.

#include "SS.h"

#include "SheetLayout.h"

#include "formats/numfmt/NumberFormat.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace sheet {

using namespace quorix::wb;

namespace {

class Dlg : public QDialog
{
public:
    Dlg(SS *ss, const QString &title, const QString &name) : QDialog(ss), m_ss(ss)
    {
        setWindowTitle(title);
        setObjectName(name);
        setMinimumWidth(320);
        auto *v = new QVBoxLayout(this);
        body = new QWidget(this);
        form = new QFormLayout(body);
        v->addWidget(body);
        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        v->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &Dlg::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &Dlg::reject);
    }
    void accept() override
    {
        const QString e = check ? check() : QString();
        if (!e.isEmpty()) {
            if (m_ss->messageHandler)
                m_ss->messageHandler(e);
            else
                QMessageBox::warning(this, windowTitle(), e);
            return; // the dialog stays
        }
        QDialog::accept();
    }
    int run() { return exec() == QDialog::Accepted ? kOk : kCancelled; }

    QWidget *body;
    QFormLayout *form;
    QDialogButtonBox *buttons;
    std::function<QString()> check;

private:
    SS *m_ss;
};

template <class W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    w->setAccessibleName(name);
    return w;
}

QIcon swatch(ColorRef c)
{
    QPixmap pm(16, 12);
    pm.fill(QColor(colorRefRed(c), colorRefGreen(c), colorRefBlue(c)));
    return QIcon(pm);
}

// The 56 palette colours, plus "Automatic" (-1) when asked for.
QComboBox *colorCombo(SS *ss, const QString &name, qint64 current, bool withAuto)
{
    auto *cb = named(new QComboBox, name);
    if (withAuto)
        cb->addItem(QStringLiteral("Automatic"), qint64(-1));
    for (int i = 1; i <= 56; ++i) {
        const ColorRef c = ss->PaletteEntry(i);
        cb->addItem(swatch(c), QStringLiteral("Colour %1").arg(i), qint64(c));
    }
    const int at = cb->findData(current);
    cb->setCurrentIndex(at >= 0 ? at : 0);
    return cb;
}

// A number typed in the C locale; nothing when it is none.
std::optional<double> number(const QLineEdit *e)
{
    bool ok = false;
    const double d = e->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString numberText(double d)
{
    return QString::number(d, 'g', 10);
}

const char *const kBorderStyles[] = {"None", "Thin", "Medium", "Dashed", "Dotted", "Thick", "Double", "Hair"};

QComboBox *borderCombo(const QString &name)
{
    auto *cb = named(new QComboBox, name);
    cb->addItem(QStringLiteral("Unchanged"), -1);
    for (int i = 0; i < 8; ++i)
        cb->addItem(QLatin1String(kBorderStyles[i]), i);
    return cb;
}

QComboBox *patternCombo(int current)
{
    auto *cb = named(new QComboBox, QStringLiteral("Pattern"));
    cb->addItem(QStringLiteral("None"), 0);
    cb->addItem(QStringLiteral("Solid"), 1);
    for (int i = 2; i <= 18; ++i)
        cb->addItem(QStringLiteral("Pattern %1").arg(i), i);
    cb->setCurrentIndex(std::clamp(current, 0, 18));
    return cb;
}

// Whether a number format reads: quotes and brackets close, at most four sections.
QString formatProblem(const QString &f)
{
    if (f.trimmed().isEmpty())
        return QStringLiteral("Enter a number format.");
    if (f.size() > 255)
        return QStringLiteral("A number format can be at most 255 characters long.");
    bool quote = false;
    int depth = 0, sections = 1;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'"')
            quote = !quote;
        else if (!quote && c == u'[')
            ++depth;
        else if (!quote && c == u']')
            --depth;
        else if (!quote && c == u';' && depth == 0)
            ++sections;
        if (depth < 0 || depth > 1)
            break;
    }
    if (quote || depth != 0 || sections > 4)
        return QStringLiteral("The number format \"%1\" is not valid.").arg(f);
    return QString();
}

} // namespace

int SS::GotoDlg()
{
    Dlg d(this, QStringLiteral("Go To"), QStringLiteral("GotoDlg"));
    auto *names = named(new QListWidget, QStringLiteral("Names"));
    for (const DefinedName &n : m_book->names())
        if (n.builtin < 0 && n.range)
            names->addItem(n.name);
    auto *ref = named(new QLineEdit(Selection()), QStringLiteral("Reference"));
    connect(names, &QListWidget::currentTextChanged, ref, &QLineEdit::setText);
    d.form->addRow(QStringLiteral("&Go to:"), names);
    d.form->addRow(QStringLiteral("&Reference:"), ref);
    d.check = [&]() -> QString {
        const QString t = ref->text().trimmed();
        for (const QString &part : t.split(u',', Qt::SkipEmptyParts))
            if (!m_book->resolve(part.trimmed(), m_book->activeSheet))
                return QStringLiteral("Reference is not valid.");
        return t.isEmpty() ? QStringLiteral("Reference is not valid.") : QString();
    };
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    const int sel = SetSelection(ref->text().trimmed());
    if (sel == kOk)
        ShowActiveCell();
    return sel;
}

int SS::CalculationDlg()
{
    Dlg d(this, QStringLiteral("Calculation"), QStringLiteral("CalculationDlg"));
    auto *autoCalc = named(new QRadioButton(QStringLiteral("&Automatic")), QStringLiteral("Automatic"));
    auto *manual = named(new QRadioButton(QStringLiteral("&Manual")), QStringLiteral("Manual"));
    (AutoRecalc() ? autoCalc : manual)->setChecked(true);
    d.form->addRow(autoCalc);
    d.form->addRow(manual);
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    SetAutoRecalc(autoCalc->isChecked());
    return kOk;
}

int SS::DefinedNameDlg()
{
    Dlg d(this, QStringLiteral("Define Name"), QStringLiteral("DefinedNameDlg"));
    auto *list = named(new QListWidget, QStringLiteral("Names"));
    auto refill = [&] {
        list->clear();
        for (const DefinedName &n : m_book->names())
            if (n.builtin < 0)
                list->addItem(n.name);
    };
    refill();
    auto *name = named(new QLineEdit, QStringLiteral("Name"));
    auto *refersTo = named(new QLineEdit, QStringLiteral("Refers to"));
    {
        const Range r = primaryRange();
        refersTo->setText(QStringLiteral("%1!$%2$%3").arg(currentSheet().name(), columnName(r.c1)).arg(r.r1 + 1)
                          + (r.isSingleCell() ? QString()
                                              : QStringLiteral(":$%1$%2").arg(columnName(r.c2)).arg(r.r2 + 1)));
    }
    connect(list, &QListWidget::currentTextChanged, &d, [&](const QString &n) {
        name->setText(n);
        if (const DefinedName *dn = m_book->findName(n))
            if (dn->range && dn->sheet >= 0 && dn->sheet < m_book->sheetCount())
                refersTo->setText(m_book->sheet(dn->sheet).name() + u'!' + rangeAddress(*dn->range));
    });
    auto *del = named(new QPushButton(QStringLiteral("&Delete")), QStringLiteral("Delete"));
    bool deleted = false;
    connect(del, &QPushButton::clicked, &d, [&] {
        if (m_book->removeName(name->text().trimmed())) {
            deleted = true;
            name->clear();
            refill();
        }
    });
    d.form->addRow(QStringLiteral("&Names:"), list);
    d.form->addRow(QStringLiteral("N&ame:"), name);
    d.form->addRow(QStringLiteral("&Refers to:"), refersTo);
    d.form->addRow(del);
    d.check = [&]() -> QString {
        const QString n = name->text().trimmed();
        if (n.isEmpty() && deleted)
            return QString();
        if (!Workbook::isValidName(n))
            return QStringLiteral("The name \"%1\" is not valid.").arg(n);
        if (!m_book->resolve(refersTo->text().trimmed(), m_book->activeSheet))
            return QStringLiteral("Reference is not valid.");
        return QString();
    };
    const int rc = d.run();
    if (rc != kOk)
        return deleted ? kOk : rc; // a deletion stays
    const QString n = name->text().trimmed();
    if (n.isEmpty())
        return kOk;
    const auto at = m_book->resolve(refersTo->text().trimmed(), m_book->activeSheet);
    m_book->setName(n, at->sheet, at->range.normalized());
    return kOk;
}

int SS::SortDlg()
{
    const Range r = primaryRange();
    Dlg d(this, QStringLiteral("Sort"), QStringLiteral("SortDlg"));
    auto *byRows = named(new QRadioButton(QStringLiteral("Sort &rows")), QStringLiteral("Rows"));
    auto *byCols = named(new QRadioButton(QStringLiteral("Sort &columns")), QStringLiteral("Columns"));
    byRows->setChecked(true);
    d.form->addRow(byRows);
    d.form->addRow(byCols);
    QSpinBox *keys[3];
    QCheckBox *desc[3];
    for (int i = 0; i < 3; ++i) {
        keys[i] = named(new QSpinBox, QStringLiteral("Key %1").arg(i + 1));
        keys[i]->setRange(0, 256);
        keys[i]->setSpecialValueText(QStringLiteral("(none)"));
        keys[i]->setValue(i == 0 ? 1 : 0);
        desc[i] = named(new QCheckBox(QStringLiteral("Descending")), QStringLiteral("Descending %1").arg(i + 1));
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(keys[i]);
        h->addWidget(desc[i]);
        d.form->addRow(QStringLiteral("Key &%1:").arg(i + 1), row);
    }
    d.check = [&]() -> QString {
        const int span = byRows->isChecked() ? r.colCount() : r.rowCount();
        for (QSpinBox *k : keys)
            if (k->value() > span)
                return QStringLiteral("A sort key lies outside the selection.");
        return keys[0]->value() == 0 ? QStringLiteral("Choose the first key.") : QString();
    };
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    int k[3];
    for (int i = 0; i < 3; ++i)
        k[i] = keys[i]->value() * (desc[i]->isChecked() ? -1 : 1);
    const Range s = clampToMax(r);
    return Sort3(s.r1 + 1, s.c1 + 1, s.r2 + 1, s.c2 + 1, byRows->isChecked(), k[0], k[1], k[2]);
}

int SS::FilePageSetupDlg()
{
    PrintSettings ps = currentSheet().print;
    Dlg d(this, QStringLiteral("Page Setup"), QStringLiteral("FilePageSetupDlg"));
    auto *header = named(new QLineEdit(ps.header), QStringLiteral("Header"));
    auto *footer = named(new QLineEdit(ps.footer), QStringLiteral("Footer"));
    auto *left = named(new QLineEdit(numberText(ps.leftMargin)), QStringLiteral("Left"));
    auto *right = named(new QLineEdit(numberText(ps.rightMargin)), QStringLiteral("Right"));
    auto *top = named(new QLineEdit(numberText(ps.topMargin)), QStringLiteral("Top"));
    auto *bottom = named(new QLineEdit(numberText(ps.bottomMargin)), QStringLiteral("Bottom"));
    auto *hCenter = named(new QCheckBox(QStringLiteral("Center &horizontally")), QStringLiteral("Center horizontally"));
    auto *vCenter = named(new QCheckBox(QStringLiteral("Center &vertically")), QStringLiteral("Center vertically"));
    auto *grid = named(new QCheckBox(QStringLiteral("&Gridlines")), QStringLiteral("Gridlines"));
    auto *heads = named(new QCheckBox(QStringLiteral("Row and column h&eadings")), QStringLiteral("Headings"));
    auto *noColor = named(new QCheckBox(QStringLiteral("&Black and white")), QStringLiteral("Black and white"));
    auto *landscape = named(new QCheckBox(QStringLiteral("&Landscape")), QStringLiteral("Landscape"));
    auto *scaleBy = named(new QRadioButton(QStringLiteral("&Scale (percent):")), QStringLiteral("Scale by"));
    auto *fitTo = named(new QRadioButton(QStringLiteral("&Fit to pages wide by tall:")), QStringLiteral("Fit to"));
    auto *scale = named(new QLineEdit(QString::number(ps.scale)), QStringLiteral("Scale"));
    auto *wide = named(new QLineEdit(QString::number(ps.fitWide)), QStringLiteral("Pages wide"));
    auto *tall = named(new QLineEdit(QString::number(ps.fitTall)), QStringLiteral("Pages tall"));
    auto *area = named(new QLineEdit(PrintArea()), QStringLiteral("Print area"));
    auto *titleRows = named(new QLineEdit(currentSheet().printTitleRows
                                              ? QStringLiteral("%1:%2").arg(currentSheet().printTitleRows->r1 + 1).arg(currentSheet().printTitleRows->r2 + 1)
                                              : QString()),
                            QStringLiteral("Rows to repeat"));
    auto *titleCols = named(new QLineEdit(currentSheet().printTitleCols
                                              ? QStringLiteral("%1:%2").arg(columnName(currentSheet().printTitleCols->c1), columnName(currentSheet().printTitleCols->c2))
                                              : QString()),
                            QStringLiteral("Columns to repeat"));
    hCenter->setChecked(ps.hCenter);
    vCenter->setChecked(ps.vCenter);
    grid->setChecked(ps.gridlines);
    heads->setChecked(ps.headings);
    noColor->setChecked(ps.noColor);
    landscape->setChecked(ps.landscape);
    (ps.fitToPage ? fitTo : scaleBy)->setChecked(true);
    d.form->addRow(QStringLiteral("&Header:"), header);
    d.form->addRow(QStringLiteral("Foo&ter:"), footer);
    d.form->addRow(QStringLiteral("Left margin (inches):"), left);
    d.form->addRow(QStringLiteral("Right margin (inches):"), right);
    d.form->addRow(QStringLiteral("Top margin (inches):"), top);
    d.form->addRow(QStringLiteral("Bottom margin (inches):"), bottom);
    d.form->addRow(scaleBy, scale);
    auto *fitRow = new QWidget;
    auto *fh = new QHBoxLayout(fitRow);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->addWidget(wide);
    fh->addWidget(new QLabel(QStringLiteral("by")));
    fh->addWidget(tall);
    d.form->addRow(fitTo, fitRow);
    for (QWidget *w : {static_cast<QWidget *>(landscape), static_cast<QWidget *>(hCenter), static_cast<QWidget *>(vCenter),
                       static_cast<QWidget *>(grid), static_cast<QWidget *>(heads), static_cast<QWidget *>(noColor)})
        d.form->addRow(w);
    d.form->addRow(QStringLiteral("Print &area:"), area);
    d.form->addRow(QStringLiteral("&Rows to repeat:"), titleRows);
    d.form->addRow(QStringLiteral("&Columns to repeat:"), titleCols);
    std::optional<Range> newRows, newCols, newArea;
    d.check = [&]() -> QString {
        for (QLineEdit *e : {left, right, top, bottom})
            if (const auto v = number(e); !v || *v < 0 || *v > 10)
                return QStringLiteral("Margins must lie between 0 and 10 inches.");
        if (const auto v = number(scale); !v || *v < 10 || *v > 400)
            return QStringLiteral("The scale must lie between 10 and 400 percent.");
        for (QLineEdit *e : {wide, tall})
            if (const auto v = number(e); !v || *v < 0 || *v > 32767 || *v != std::floor(*v))
                return QStringLiteral("Pages wide and tall must be whole numbers from 0 to 32767.");
        if (header->text().size() > 255 || footer->text().size() > 255)
            return QStringLiteral("A header or footer can be at most 255 characters long.");
        newArea.reset();
        newRows.reset();
        newCols.reset();
        if (!area->text().trimmed().isEmpty()) {
            const auto a = m_book->resolve(area->text().trimmed(), m_book->activeSheet);
            if (!a || a->sheet != m_book->activeSheet)
                return QStringLiteral("The print area is not a valid reference.");
            newArea = a->range.normalized();
        }
        if (!titleRows->text().trimmed().isEmpty()) {
            const auto a = parseRange(titleRows->text());
            if (!a || !a->isWholeRows() || a->isWholeColumns())
                return QStringLiteral("Rows to repeat must be whole rows, such as 1:2.");
            newRows = a->normalized();
        }
        if (!titleCols->text().trimmed().isEmpty()) {
            const auto a = parseRange(titleCols->text());
            if (!a || !a->isWholeColumns() || a->isWholeRows())
                return QStringLiteral("Columns to repeat must be whole columns, such as A:B.");
            newCols = a->normalized();
        }
        return QString();
    };
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    ps.header = header->text();
    ps.footer = footer->text();
    ps.leftMargin = *number(left);
    ps.rightMargin = *number(right);
    ps.topMargin = *number(top);
    ps.bottomMargin = *number(bottom);
    ps.hCenter = hCenter->isChecked();
    ps.vCenter = vCenter->isChecked();
    ps.gridlines = grid->isChecked();
    ps.headings = heads->isChecked();
    ps.noColor = noColor->isChecked();
    ps.landscape = landscape->isChecked();
    ps.fitToPage = fitTo->isChecked();
    ps.scale = int(*number(scale));
    ps.fitWide = int(*number(wide));
    ps.fitTall = int(*number(tall));
    wb::Sheet &sh = currentSheet();
    sh.print = ps;
    sh.printArea = newArea;
    sh.printTitleRows = newRows;
    sh.printTitleCols = newCols;
    m_book->notify(ChangeKind::Names, m_book->activeSheet, Range());
    return kOk;
}

int SS::FilePrintSetupDlg()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(PrintLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog d(&printer, this);
    d.setObjectName(QStringLiteral("FilePrintSetupDlg"));
    if (d.exec() != QDialog::Accepted)
        return kCancelled;
    SetPrintLandscape(printer.pageLayout().orientation() == QPageLayout::Landscape);
    return kOk;
}

int SS::FormatAlignmentDlg()
{
    int h = 1, v = 3, o = 0;
    bool wrap = false;
    GetAlignment(h, wrap, v, o);
    Dlg d(this, QStringLiteral("Alignment"), QStringLiteral("FormatAlignmentDlg"));
    auto *hg = new QButtonGroup(&d);
    const char *hNames[] = {"&General", "&Left", "&Center", "&Right", "&Fill", "&Justify", "Center &across selection"};
    auto *hBox = new QGroupBox(QStringLiteral("Horizontal"));
    auto *hl = new QVBoxLayout(hBox);
    for (int i = 0; i < 7; ++i) {
        QString text = QLatin1String(hNames[i]);
        auto *b = named(new QRadioButton(text), text.remove(u'&'));
        hg->addButton(b, i + 1);
        hl->addWidget(b);
    }
    hg->button(std::clamp(h, 1, 7))->setChecked(true);
    auto *vg = new QButtonGroup(&d);
    const char *vNames[] = {"&Top", "C&enter", "&Bottom", "J&ustify"};
    auto *vBox = new QGroupBox(QStringLiteral("Vertical"));
    auto *vl = new QVBoxLayout(vBox);
    for (int i = 0; i < 4; ++i) {
        QString text = QLatin1String(vNames[i]);
        auto *b = named(new QRadioButton(text), QStringLiteral("Vertical ") + text.remove(u'&'));
        vg->addButton(b, i + 1);
        vl->addWidget(b);
    }
    vg->button(std::clamp(v, 1, 4))->setChecked(true);
    auto *wrapBox = named(new QCheckBox(QStringLiteral("&Wrap text")), QStringLiteral("Wrap text"));
    wrapBox->setChecked(wrap);
    auto *orient = named(new QComboBox, QStringLiteral("Orientation"));
    orient->addItems({QStringLiteral("Horizontal"), QStringLiteral("Stacked"), QStringLiteral("Upward"),
                      QStringLiteral("Downward")});
    orient->setCurrentIndex(std::clamp(o, 0, 3));
    d.form->addRow(hBox);
    d.form->addRow(vBox);
    d.form->addRow(wrapBox);
    d.form->addRow(QStringLiteral("&Orientation:"), orient);
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    return SetAlignment(hg->checkedId(), wrapBox->isChecked(), vg->checkedId(), orient->currentIndex());
}

int SS::FormatFontDlg()
{
    QString name;
    int size = 200;
    bool bold, italic, underline, strike, outline, shadow;
    ColorRef color;
    GetFont(name, size, bold, italic, underline, strike, color, outline, shadow);
    const Font &cur = m_book->format(m_book->activeSheet, m_active.row, m_active.col).font;
    Dlg d(this, QStringLiteral("Font"), QStringLiteral("FormatFontDlg"));
    auto *face = named(new QFontComboBox, QStringLiteral("Font"));
    face->setEditable(true);
    face->setCurrentFont(QFont(name));
    face->setEditText(name);
    auto *sz = named(new QLineEdit(QString::number(size / 20.0, 'g', 6)), QStringLiteral("Size"));
    auto *b = named(new QCheckBox(QStringLiteral("&Bold")), QStringLiteral("Bold"));
    auto *i = named(new QCheckBox(QStringLiteral("&Italic")), QStringLiteral("Italic"));
    auto *u = named(new QCheckBox(QStringLiteral("&Underline")), QStringLiteral("Underline"));
    auto *s = named(new QCheckBox(QStringLiteral("S&trikeout")), QStringLiteral("Strikeout"));
    auto *o = named(new QCheckBox(QStringLiteral("&Outline")), QStringLiteral("Outline"));
    auto *sh = named(new QCheckBox(QStringLiteral("S&hadow")), QStringLiteral("Shadow"));
    b->setChecked(bold);
    i->setChecked(italic);
    u->setChecked(underline);
    s->setChecked(strike);
    o->setChecked(outline);
    sh->setChecked(shadow);
    auto *col = colorCombo(this, QStringLiteral("Color"), cur.color == kColorAuto ? -1 : qint64(color), true);
    d.form->addRow(QStringLiteral("&Font:"), face);
    d.form->addRow(QStringLiteral("&Size:"), sz);
    for (QCheckBox *c : {b, i, u, s, o, sh})
        d.form->addRow(c);
    d.form->addRow(QStringLiteral("&Color:"), col);
    d.check = [&]() -> QString {
        const auto v = number(sz);
        if (!v || *v < 1 || *v > 409)
            return QStringLiteral("The size must lie between 1 and 409 points.");
        if (face->currentText().trimmed().isEmpty() || face->currentText().size() > 31)
            return QStringLiteral("Enter a font name of at most 31 characters.");
        return QString();
    };
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    FontChange ch;
    ch.name = face->currentText().trimmed();
    ch.heightTwips = int(std::nearbyint(*number(sz) * 20));
    ch.bold = b->isChecked();
    ch.italic = i->isChecked();
    ch.underline = u->isChecked() ? 1 : 0;
    ch.strikeout = s->isChecked();
    ch.outline = o->isChecked();
    ch.shadow = sh->isChecked();
    const qint64 c = col->currentData().toLongLong();
    if (c < 0)
        ch.colorIndex = kColorAuto;
    else
        ch.color = ColorRef(c);
    return applyToSelection([&](const Range &r) { m_book->setFont(m_book->activeSheet, r, ch); });
}

int SS::FormatBorderDlg()
{
    Dlg d(this, QStringLiteral("Border"), QStringLiteral("FormatBorderDlg"));
    QComboBox *sides[5];
    const char *names[] = {"Outline", "Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 5; ++i) {
        sides[i] = borderCombo(QLatin1String(names[i]));
        d.form->addRow(QStringLiteral("&%1:").arg(QLatin1String(names[i])), sides[i]);
    }
    auto *col = colorCombo(this, QStringLiteral("Color"), 0, false);
    auto *shade = named(new QCheckBox(QStringLiteral("&Shade")), QStringLiteral("Shade"));
    shade->setTristate(true);
    shade->setCheckState(Qt::PartiallyChecked);
    d.form->addRow(QStringLiteral("&Color:"), col);
    d.form->addRow(shade);
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    const ColorRef c = ColorRef(col->currentData().toLongLong());
    const int sh = shade->checkState() == Qt::PartiallyChecked ? -1 : shade->isChecked() ? 1 : 0;
    return SetBorder(sides[0]->currentData().toInt(), sides[1]->currentData().toInt(), sides[2]->currentData().toInt(),
                     sides[3]->currentData().toInt(), sides[4]->currentData().toInt(), sh, c, c, c, c, c);
}

int SS::FormatPatternDlg()
{
    int pattern = 0;
    ColorRef fg = 0, bg = 0xFFFFFF;
    GetPattern(pattern, fg, bg);
    Dlg d(this, QStringLiteral("Pattern"), QStringLiteral("FormatPatternDlg"));
    auto *pat = patternCombo(pattern);
    auto *fgc = colorCombo(this, QStringLiteral("Foreground"), fg, false);
    auto *bgc = colorCombo(this, QStringLiteral("Background"), bg, false);
    d.form->addRow(QStringLiteral("&Pattern:"), pat);
    d.form->addRow(QStringLiteral("&Foreground:"), fgc);
    d.form->addRow(QStringLiteral("&Background:"), bgc);
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    return SetPattern(pat->currentData().toInt(), ColorRef(fgc->currentData().toLongLong()),
                      ColorRef(bgc->currentData().toLongLong()));
}

int SS::FormatNumberDlg()
{
    Dlg d(this, QStringLiteral("Number Format"), QStringLiteral("FormatNumberDlg"));
    auto *list = named(new QListWidget, QStringLiteral("Formats"));
    QStringList formats;
    for (int i = 0; i < 50; ++i) {
        const QString f = quorix::numfmt::builtinFormat(i);
        if (!f.isEmpty() && !formats.contains(f))
            formats << f;
    }
    for (const QString &f : {QString::fromLatin1(kFormatCurrency2), QString::fromLatin1(kFormatPercent),
                             QString::fromLatin1(kFormatFixed), QString::fromLatin1(kFormatFraction)})
        if (!formats.contains(f))
            formats << f;
    list->addItems(formats);
    auto *code = named(new QLineEdit(NumberFormat()), QStringLiteral("Code"));
    connect(list, &QListWidget::currentTextChanged, code, &QLineEdit::setText);
    auto *sample = named(new QLabel, QStringLiteral("Sample"));
    auto updateSample = [&] {
        const Value v = m_book->value(m_book->activeSheet, m_active.row, m_active.col);
        const double n = v.isNumber() ? v.toNumber() : 1234.5;
        sample->setText(formatProblem(code->text()).isEmpty() ? quorix::numfmt::formatNumber(n, code->text()).text : QString());
    };
    connect(code, &QLineEdit::textChanged, &d, updateSample);
    updateSample();
    d.form->addRow(QStringLiteral("&Formats:"), list);
    d.form->addRow(QStringLiteral("&Code:"), code);
    d.form->addRow(QStringLiteral("Sample:"), sample);
    d.check = [&] { return formatProblem(code->text()); };
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    return SetNumberFormat(code->text());
}

int SS::ColWidthDlg()
{
    Dlg d(this, QStringLiteral("Column Width"), QStringLiteral("ColWidthDlg"));
    const Range r = primaryRange();
    auto *w = named(new QLineEdit(numberText(ColWidth(r.c1 + 1) / 256.0)), QStringLiteral("Width"));
    auto *standard = named(new QCheckBox(QStringLiteral("&Standard width")), QStringLiteral("Standard width"));
    d.form->addRow(QStringLiteral("&Column width (characters):"), w);
    d.form->addRow(standard);
    d.check = [&]() -> QString {
        if (standard->isChecked())
            return QString();
        const auto v = number(w);
        return !v || *v < 0 || *v > 255 ? QStringLiteral("The column width must lie between 0 and 255.") : QString();
    };
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    const int units = standard->isChecked() ? currentSheet().defaultColWidthChars * 256
                                            : int(std::nearbyint(*number(w) * 256));
    m_book->beginUpdate();
    for (const Range &s : m_sel)
        SetColWidth(s.c1 + 1, s.c2 + 1, units);
    m_book->endUpdate();
    return kOk;
}

int SS::RowHeightDlg()
{
    Dlg d(this, QStringLiteral("Row Height"), QStringLiteral("RowHeightDlg"));
    const Range r = primaryRange();
    auto *h = named(new QLineEdit(numberText(RowHeight(r.r1 + 1) / 20.0)), QStringLiteral("Height"));
    auto *standard = named(new QCheckBox(QStringLiteral("&Standard height")), QStringLiteral("Standard height"));
    d.form->addRow(QStringLiteral("&Row height (points):"), h);
    d.form->addRow(standard);
    d.check = [&]() -> QString {
        if (standard->isChecked())
            return QString();
        const auto v = number(h);
        return !v || *v < 0 || *v > 409 ? QStringLiteral("The row height must lie between 0 and 409 points.") : QString();
    };
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    const int twips = standard->isChecked() ? currentSheet().defaultRowHeight : int(std::nearbyint(*number(h) * 20));
    m_book->beginUpdate();
    for (const Range &s : m_sel) {
        const int last = s.isWholeColumns() ? std::min(s.r2, std::max(currentSheet().lastRow(), 0)) : s.r2;
        SetRowHeight(s.r1 + 1, last + 1, twips);
    }
    m_book->endUpdate();
    return kOk;
}

int SS::ColorPaletteDlg()
{
    Dlg d(this, QStringLiteral("Color Palette"), QStringLiteral("ColorPaletteDlg"));
    QVector<ColorRef> colors;
    for (int i = 1; i <= 56; ++i)
        colors << PaletteEntry(i);
    auto *gridW = new QWidget;
    auto *g = new QGridLayout(gridW);
    g->setSpacing(2);
    QVector<QToolButton *> buttons;
    for (int i = 0; i < 56; ++i) {
        auto *b = named(new QToolButton, QStringLiteral("Colour %1").arg(i + 1));
        b->setIcon(swatch(colors[i]));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        g->addWidget(b, i / 8, i % 8);
        buttons << b;
    }
    buttons.first()->setChecked(true);
    auto *edit = named(new QPushButton(QStringLiteral("&Edit...")), QStringLiteral("Edit"));
    auto *reset = named(new QPushButton(QStringLiteral("&Default")), QStringLiteral("Default"));
    connect(edit, &QPushButton::clicked, &d, [&] {
        for (int i = 0; i < 56; ++i)
            if (buttons[i]->isChecked()) {
                const ColorRef c = colors[i];
                const QColor picked = QColorDialog::getColor(QColor(colorRefRed(c), colorRefGreen(c), colorRefBlue(c)), &d);
                if (picked.isValid()) {
                    colors[i] = colorRef(picked.red(), picked.green(), picked.blue());
                    buttons[i]->setIcon(swatch(colors[i]));
                }
            }
    });
    connect(reset, &QPushButton::clicked, &d, [&] {
        for (int i = 0; i < 56; ++i) {
            colors[i] = Palette::standard().color(ColorIndex(i + Palette::kFirstIndex));
            buttons[i]->setIcon(swatch(colors[i]));
        }
    });
    d.form->addRow(gridW);
    d.form->addRow(edit);
    d.form->addRow(reset);
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    for (int i = 0; i < 56; ++i)
        m_book->palette().setColor(ColorIndex(i + Palette::kFirstIndex), colors[i] & 0xFFFFFF);
    m_book->notify(ChangeKind::Format, m_book->activeSheet, Range::wholeSheet());
    return kOk;
}

int SS::ProtectionDlg()
{
    bool locked = true, hidden = false;
    GetProtection(locked, hidden);
    Dlg d(this, QStringLiteral("Cell Protection"), QStringLiteral("ProtectionDlg"));
    auto *l = named(new QCheckBox(QStringLiteral("&Locked")), QStringLiteral("Locked"));
    auto *h = named(new QCheckBox(QStringLiteral("&Hidden")), QStringLiteral("Hidden"));
    l->setChecked(locked);
    h->setChecked(hidden);
    d.form->addRow(l);
    d.form->addRow(h);
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    return SetProtection(l->isChecked(), h->isChecked());
}

int SS::LineStyleDlg()
{
    if (m_selObjects.isEmpty())
        return fail(kErrNoObject);
    int style = 0, weight = 0;
    ColorRef color = 0;
    GetLineStyle(style, color, weight);
    Dlg d(this, QStringLiteral("Line Style"), QStringLiteral("LineStyleDlg"));
    auto *st = named(new QComboBox, QStringLiteral("Style"));
    st->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"), QStringLiteral("Dash dot"),
                  QStringLiteral("Dash dot dot"), QStringLiteral("None")});
    st->setCurrentIndex(std::clamp(style, 0, 5));
    auto *wt = named(new QComboBox, QStringLiteral("Weight"));
    wt->addItems({QStringLiteral("Hairline"), QStringLiteral("Single"), QStringLiteral("Double"), QStringLiteral("Triple")});
    wt->setCurrentIndex(std::clamp(weight, 0, 3));
    auto *col = colorCombo(this, QStringLiteral("Color"), color, false);
    d.form->addRow(QStringLiteral("&Style:"), st);
    d.form->addRow(QStringLiteral("&Weight:"), wt);
    d.form->addRow(QStringLiteral("&Color:"), col);
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    return SetLineStyle(st->currentIndex(), ColorRef(col->currentData().toLongLong()), wt->currentIndex());
}

int SS::ObjNameDlg()
{
    if (m_selObjects.isEmpty())
        return fail(kErrNoObject);
    wb::Sheet &sh = currentSheet();
    DrawingObject *obj = nullptr;
    for (DrawingObject &o : sh.objects)
        if (o.id == m_selObjects.first())
            obj = &o;
    if (!obj)
        return fail(kErrNoObject);
    Dlg d(this, QStringLiteral("Object Name"), QStringLiteral("ObjNameDlg"));
    auto *name = named(new QLineEdit(obj->name), QStringLiteral("Name"));
    d.form->addRow(QStringLiteral("&Name:"), name);
    d.check = [&]() -> QString {
        const QString n = name->text().trimmed();
        if (n.isEmpty() || n.size() > 255)
            return QStringLiteral("Enter a name of at most 255 characters.");
        for (const DrawingObject &o : currentSheet().objects)
            if (o.id != m_selObjects.first() && o.name.compare(n, Qt::CaseInsensitive) == 0)
                return QStringLiteral("Another object is already named \"%1\".").arg(n);
        return QString();
    };
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    for (DrawingObject &o : currentSheet().objects)
        if (o.id == m_selObjects.first())
            o.name = name->text().trimmed();
    m_book->notify(ChangeKind::Format, m_book->activeSheet, Range());
    return kOk;
}

int SS::ObjOptionsDlg()
{
    if (m_selObjects.isEmpty())
        return fail(kErrNoObject);
    bool printable = true, locked = true;
    for (const DrawingObject &o : currentSheet().objects)
        if (o.id == m_selObjects.first()) {
            printable = o.printable;
            locked = o.locked;
        }
    Dlg d(this, QStringLiteral("Object Options"), QStringLiteral("ObjOptionsDlg"));
    auto *p = named(new QCheckBox(QStringLiteral("&Print object")), QStringLiteral("Print object"));
    auto *l = named(new QCheckBox(QStringLiteral("&Locked")), QStringLiteral("Locked"));
    p->setChecked(printable);
    l->setChecked(locked);
    d.form->addRow(p);
    d.form->addRow(l);
    const int rc = d.run();
    if (rc != kOk)
        return rc;
    for (DrawingObject &o : currentSheet().objects)
        if (m_selObjects.contains(o.id)) {
            o.printable = p->isChecked();
            o.locked = l->isChecked();
        }
    m_book->notify(ChangeKind::Format, m_book->activeSheet, Range());
    return kOk;
}

} // namespace sheet
