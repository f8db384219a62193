/*
 * Runs Qt's file, colour, font and print dialogs from one set of public properties and writes the
 * accepted choice back into them. Each Show method first asks the process-wide hook, which
 * replaces the dialog entirely when set; ShowFont then tries the installed font dialog before Qt's
 * own. ShowOpen and ShowSave both finish in afterFileChosen, whichever way the name was obtained.
 * Properties carry over to the next call, so a caller must reset those it does not want to
 * inherit.
 */
#include "platform/CommonDialog.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {
CommonDialog::Hook &hook()
{
    static CommonDialog::Hook h;
    return h;
}
// A function-local static is built on first use, so another source file can install its dialog
// during static initialisation, whatever the order in which files are initialised.
FontDialogImpl &fontImpl()
{
    static FontDialogImpl f;
    return f;
}
} // namespace

void SetFontDialogImpl(FontDialogImpl impl)
{
    fontImpl() = std::move(impl);
}

// Constructor and destructor are defined here, where QPrinter is a complete type, because the
// unique_ptr member needs that to delete it.
CommonDialog::CommonDialog() = default;
CommonDialog::~CommonDialog() = default;

void CommonDialog::SetHook(Hook h)
{
    hook() = std::move(h);
}

// Swaps the red and blue bytes and drops alpha: 0xFFFF8000 (orange) becomes 0x000080FF, and
// FromColorRef turns it back into 0xFFFF8000.
int CommonDialog::ToColorRef(unsigned int qrgb)
{
    const int r = (qrgb >> 16) & 0xFF, g = (qrgb >> 8) & 0xFF, b = qrgb & 0xFF;
    return r | (g << 8) | (b << 16);
}

unsigned int CommonDialog::FromColorRef(int c)
{
    if (c < 0)
        return 0xFF000000u; // a system colour: drawn as black
    const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Takes the text in pairs; a last description without patterns is dropped. "Images
// (*.bmp)|*.bmp;*.JPG" gives "Images (*.bmp *.BMP *.JPG *.jpg)".
QStringList CommonDialog::QtFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        QStringList pats;
        for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p.isEmpty())
                continue;
            if (!pats.contains(p))
                pats << p;
            if (p != QLatin1String("*.*") && p != QLatin1String("*")) {
                if (!pats.contains(p.toLower()))
                    pats << p.toLower();
                if (!pats.contains(p.toUpper()))
                    pats << p.toUpper();
            }
        }
        // Qt matches "*.*" only against names containing a dot, so it is widened to "*".
        for (QString &p : pats)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        // Qt reads the patterns from the last parentheses of the filter text.
        QString shown = desc;
        const int open = shown.lastIndexOf(QLatin1Char('('));
        // A pattern list already in the description is cut off so it does not show twice. With
        // open > 0, a description that consists only of parentheses keeps its text.
        if (open > 0 && shown.endsWith(QLatin1Char(')')))
            shown = shown.left(open).trimmed();
        out << QStringLiteral("%1 (%2)").arg(shown, pats.join(QLatin1Char(' ')));
    }
    return out;
}

// Returns true in every case, so the Show methods can end with it as their accepted result.
bool CommonDialog::afterFileChosen()
{
    const QFileInfo fi(FileName);
    FileTitle = fi.fileName();
    if (!(Flags & OFNNoChangeDir)) {
        const QString dir = fi.absolutePath();
        // The folder is checked because a name from the hook or a save need not lie in an existing
        // one.
        if (QFileInfo(dir).isDir())
            QDir::setCurrent(dir);
    }
    return true;
}

bool CommonDialog::ShowOpen()
{
    if (hook()) {
        if (!hook()(*this, Kind::Open))
            return false;
        return afterFileChosen();
    }
    QFileDialog dlg(parent, DialogTitle.isEmpty() ? QStringLiteral("Open") : DialogTitle);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode((Flags & OFNFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = QtFilters(Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= filters.size())
            dlg.selectNameFilter(filters[FilterIndex - 1]);
    }
    QString dir = InitDir.isEmpty() ? QDir::currentPath() : InitDir;
    dlg.setDirectory(dir);
    // A FileName with "*" is a pattern left by the caller, not a file to preselect.
    if (!FileName.isEmpty() && !FileName.contains(QLatin1Char('*')))
        dlg.selectFile(FileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    FileName = dlg.selectedFiles().first();
    // FilterIndex counts from 1; a filter not found in the list gives -1 + 1 = 0, which preselects
    // nothing next time.
    FilterIndex = filters.indexOf(dlg.selectedNameFilter()) + 1;
    return afterFileChosen();
}

bool CommonDialog::ShowSave()
{
    if (hook()) {
        if (!hook()(*this, Kind::Save))
            return false;
        return afterFileChosen();
    }
    QFileDialog dlg(parent, DialogTitle.isEmpty() ? QStringLiteral("Save As") : DialogTitle);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is switched off unless the flag
    // requests it.
    if (!(Flags & OFNOverwritePrompt))
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!DefaultExt.isEmpty())
        dlg.setDefaultSuffix(DefaultExt);
    const QStringList filters = QtFilters(Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= filters.size())
            dlg.selectNameFilter(filters[FilterIndex - 1]);
    }
    dlg.setDirectory(InitDir.isEmpty() ? QDir::currentPath() : InitDir);
    // Only the bare name is passed, so the folder set just above stays in force.
    if (!FileName.isEmpty() && !FileName.contains(QLatin1Char('*')))
        dlg.selectFile(QFileInfo(FileName).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    FileName = dlg.selectedFiles().first();
    FilterIndex = filters.indexOf(dlg.selectedNameFilter()) + 1;
    return afterFileChosen();
}

bool CommonDialog::ShowColor()
{
    if (hook())
        return hook()(*this, Kind::Color);
    // The colour dialog has its own title: DialogTitle is the file dialogs' (and may still hold
    // the last one's, such as "Insert Text").
    const QColor c = QColorDialog::getColor(QColor::fromRgb(FromColorRef(Color)), parent, QStringLiteral("Color"));
    // Qt reports Cancel as an invalid colour; Color then keeps its value.
    if (!c.isValid())
        return false;
    Color = ToColorRef(c.rgb());
    return true;
}

bool CommonDialog::ShowFont()
{
    if (hook())
        return hook()(*this, Kind::Font);
    if (fontImpl())
        return fontImpl()(*this);
    QFont f(FontName);
    // Qt accepts only point sizes above 0; a FontSize of 0 leaves the default size.
    if (FontSize > 0)
        f.setPointSizeF(FontSize);
    f.setBold(FontBold);
    f.setItalic(FontItalic);
    f.setUnderline(FontUnderline);
    f.setStrikeOut(FontStrikethru);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, f, parent, QStringLiteral("Font"));
    if (!ok)
        return false;
    FontName = chosen.family();
    FontSize = chosen.pointSizeF();
    FontBold = chosen.bold();
    FontItalic = chosen.italic();
    FontUnderline = chosen.underline();
    FontStrikethru = chosen.strikeOut();
    return true;
}

// The printer lives as long as this object, so settings made in the print dialog are still there
// for the caller and for the next ShowPrinter.
QPrinter *CommonDialog::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

bool CommonDialog::ShowPrinter()
{
    if (hook())
        return hook()(*this, Kind::Printer);
    QPrinter *p = printer();
    p->setCopyCount(Copies > 0 ? Copies : 1);
    QPrintDialog dlg(p, parent);
    // Qt's "Print to File (PDF)" entry stays: on a machine without print queues it is the only
    // printer. Printing the selection is offered only when the caller allows it.
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, !(Flags & PDNoSelection));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, !(Flags & PDNoPageNums));
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (Max > 0)
        dlg.setMinMax(Min > 0 ? Min : 1, Max);
    // An unset or reversed page range is not handed to the printer.
    if (FromPage > 0 && ToPage >= FromPage)
        p->setFromTo(FromPage, ToPage);
    dlg.setPrintRange((Flags & PDPageNums) ? QAbstractPrintDialog::PageRange : QAbstractPrintDialog::AllPages);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Copies = p->copyCount();
    if (dlg.printRange() == QAbstractPrintDialog::PageRange) {
        Flags |= PDPageNums;
        FromPage = p->fromPage();
        ToPage = p->toPage();
    } else {
        // Reached for all pages and for a selection alike; FromPage and ToPage keep their old
        // values, so callers must look at PDPageNums first.
        Flags &= ~PDPageNums;
    }
    return true;
}
