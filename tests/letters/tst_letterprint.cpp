// Printing and previewing letters, and the page, image, frame and table dialogs of the letter
// window, driven as a user drives them. Printing goes through the common dialog's hook to a PDF
// file, read back with pdfinfo and pdftotext.

#include "LetterSupport.h"

#include "controls/richtext/ParagraphFrames.h"
#include "letters/frmFrames.h"
#include "letters/frmImage.h"
#include "letters/frmPage.h"
#include "letters/frmPrintPre.h"
#include "letters/frmTable.h"
#include "letters/modPrint.h"
#include "letters/modUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextTable>
#include <QtEndian>
#include <QtTest>

#include <functional>

namespace {

// Returns what the program wrote to standard output, or an empty string when it cannot be started
// or runs longer than 60 seconds.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Gives -1 when pdfinfo reports no page count, for example for a file that does not exist.
// pdfMarkers() then loops over nothing and returns an empty list, which fails a comparison with
// expected pages.
int pdfPages(const QString &pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfPageSize(const QString &pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]+)")).match(info);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The marker words of each page of a PDF, in page order.
QStringList pdfMarkers(const QString &pdf)
{
    QStringList out;
    const int n = pdfPages(pdf);
    for (int i = 1; i <= n; ++i) {
        const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(i),
                                                                   QStringLiteral("-l"), QString::number(i), pdf,
                                                                   QStringLiteral("-")});
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Marker(\\d+)")).match(text);
        // A page without a marker still adds an entry, so positions in the list keep matching page
        // numbers.
        out << (m.hasMatch() ? m.captured(1) : QStringLiteral("?"));
    }
    return out;
}

// A letter of `pages` pages, each beginning with "Marker<n>".
QByteArray pagesRtf(int pages)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int p = 1; p <= pages; ++p) {
        // \pagebb starts the paragraph on a new page and \pard clears the previous paragraph's
        // settings first. Page 1 needs no break, which would otherwise risk an empty page in
        // front.
        rtf += p > 1 ? "\\pard\\pagebb " : "\\pard ";
        rtf += "Marker" + QByteArray::number(p) + " on its page.\\par ";
    }
    return rtf + "}";
}

// Runs `body` on the modal dialog of type T as soon as it is shown.
template <class T>
void onModal(std::function<void(T *)> body)
{
    // Must be called before the action that opens the dialog, since that action blocks in the
    // dialog's own event loop. The timer fires inside that loop and, while no dialog of type T is
    // active, the function object schedules itself again every 10 ms. It is held by a shared
    // pointer because it has to outlive this call.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [body, attempt] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Becomes null if `body` causes the dialog to be destroyed, so the lines after it do
            // not touch a dead object.
            QPointer<T> guard = d;
            body(d);
            // A failed check returns early: never leave the dialog waiting.
            if (guard && guard->isVisible())
                guard->reject();
            return;
        }
        QTimer::singleShot(10, *attempt);
    };
    QTimer::singleShot(0, *attempt);
}

// The mask drops the alpha byte, so only the colour is compared.
bool allWhite(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return false;
    return true;
}

// Page n of the control as it prints, drawn onto an image.
QImage printedPage(richtext::TextControl *tx, int n)
{
    // The white background gives untouched pixels a defined value, so two renderings of the same
    // page can be compared as whole images. The device is taken away again before the painter goes
    // out of scope, as the control would otherwise keep a pointer to it.
    QImage img(200, 260, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    tx->setPrintDevice(&p);
    tx->PrintPage(n);
    tx->setPrintDevice(nullptr);
    return img;
}

// An image whose text flows around it, with distances of its own.
class FlowingImage : public ImageTarget
{
public:
    int ObjectTextflow() const override { return 1; }
    int ObjectDistance(int side) const override { return distances[side - 1]; }
    void setObjectDistance(int side, int twips) override
    {
        distances[side - 1] = twips;
        ++sets;
    }
    // Left, top, right and bottom in twips. At 1440 per inch the dialog shows them as 0.10, 0.20,
    // 0.00 and 3.00, the last lying exactly on the upper limit.
    int distances[4] = {144, 288, 0, 4320};
    int sets = 0;
};

} // namespace

// Drives printing, the preview and four dialogs against a real letter window or a substitute
// image. A modal dialog blocks its caller, so a test first registers its steps with onModal() and
// then triggers the menu item or procedure; printing tests register answerPrinter() instead.
// Checks on the letter follow after the dialog has returned. The default locale and DialogUnits
// decide units and paper, and the Last...Border texts and BorderReEdit carry the image dialog's
// state between boxes.
class TestLetterPrint : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestMode = false; }
    // Runs after a failed test too, so a German locale or centimetre units cannot leak into the
    // next one.
    void cleanup()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DialogUnits = 1;
    }
    // Gives the first test the same locale that cleanup() leaves for the later ones.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void printCopiesCollated();
    void printRangeAndCancel();
    void printFailureIsReported();
    void previewScreensAndZoom();
    void previewOnePageAndEsc();
    void pageDialogShowsThePage_data();
    void pageDialogShowsThePage();
    void pageDialogEdits();
    void pageDialogRejectsBadInput_data();
    void pageDialogRejectsBadInput();
    void changedPageIsSaved();
    void imageBordersChecked();
    void imageNextBoxAfterNo();
    void imageBackFromAnotherWindow();
    void imageOkChecksEveryBox();
    void imageWithoutTextFlow();
    void framesDialog();
    void tableDialog();
    void menusFollowTheSelection();
};

// A letter window holding a letter of `pages` pages.
static frmLetters *newLetter(LettersFixture &fx, int pages)
{
    FileNewProc();
    frmLetters *w = fx.last();
    if (w && pages > 0)
        w->TXTextControl1->loadBytes(pagesRtf(pages), 5);
    return w;
}

// Answers the printer dialog: what it was prepared with goes to `seen`.
struct PrinterAnswer {
    bool accept = true;
    int copies = 1;
    int from = 0, to = 0;   // 0: all pages
    QString file;
    CommonDialog seen;
    QSizeF paperPoints;
    int calls = 0;
};

// The hook keeps a reference to `a`, so a test can change the answer between two prints, and `a`
// has to exist for as long as something may be printed.
static void answerPrinter(PrinterAnswer &a)
{
    CommonDialog::SetHook([&a](CommonDialog &d, CommonDialog::Kind k) {
        // Other kinds of common dialog are not answered here.
        if (k != CommonDialog::Kind::Printer)
            return false;
        ++a.calls;
        // Copied before the answer overwrites Copies, Flags and the page range in the same object.
        a.seen.Copies = d.Copies;
        a.seen.FromPage = d.FromPage;
        a.seen.ToPage = d.ToPage;
        a.seen.Min = d.Min;
        a.seen.Max = d.Max;
        a.seen.Flags = d.Flags;
        a.seen.CancelError = d.CancelError;
        // Read before the switch to PDF output, so it is the paper the program itself chose for
        // the letter.
        a.paperPoints = d.printer()->pageLayout().pageSize().size(QPageSize::Point);
        if (!a.accept)
            return false;
        d.printer()->setOutputFormat(QPrinter::PdfFormat);
        d.printer()->setOutputFileName(a.file);
        d.Copies = a.copies;
        // The flag must go with the two page numbers; they are also filled in when the whole
        // letter is to be printed, so alone they do not say that a range was chosen.
        if (a.from > 0) {
            d.Flags |= CommonDialog::PDPageNums;
            d.FromPage = a.from;
            d.ToPage = a.to;
        }
        return true;
    });
}

// Two copies of three pages must come out as 1 2 3 1 2 3, made by the program itself page by page.
// The dialog must arrive prepared with the letter's page range and paper.
void TestLetterPrint::printCopiesCollated()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils are not installed");
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 3);
    QVERIFY(w);
    QCOMPARE(w->TXTextControl1->CurrentPages(), 3);
    PrinterAnswer a;
    a.copies = 2;
    a.file = fx.user + QStringLiteral("/two.pdf");
    answerPrinter(a);
    w->mnuFile_Print->trigger();
    QCOMPARE(a.calls, 1);
    // The dialog was prepared for this letter.
    QCOMPARE(a.seen.Copies, 1);
    QCOMPARE(a.seen.Min, 1);
    QCOMPARE(a.seen.Max, 3);
    QCOMPARE(a.seen.FromPage, 1);
    QCOMPARE(a.seen.ToPage, 3);
    QCOMPARE(a.seen.Flags, 0x100004);
    QVERIFY(a.seen.CancelError);
    // US Letter in points: 8.5 * 72 = 612 and 11 * 72 = 792.
    QCOMPARE(a.paperPoints, QSizeF(612, 792));
    QCOMPARE(pdfPages(a.file), 6);
    QVERIFY2(pdfPageSize(a.file).startsWith(QStringLiteral("612 x 792")), qPrintable(pdfPageSize(a.file)));
    QCOMPARE(pdfMarkers(a.file), (QStringList{"1", "2", "3", "1", "2", "3"}));
    // No driver copies on top of ours.
    QCOMPARE(fx.sb.boxes.size(), 0);

    // An A4 letter goes out on A4 paper.
    w->TXTextControl1->setPageWidth(11906);
    w->TXTextControl1->setPageHeight(16837);
    a.copies = 1;
    a.file = fx.user + QStringLiteral("/a4.pdf");
    FilePrintProc(w);
    QVERIFY2(pdfPageSize(a.file).contains(QStringLiteral("A4")), qPrintable(pdfPageSize(a.file)));
    QCOMPARE(pdfMarkers(a.file), (QStringList{"1", "2", "3"}));
}

void TestLetterPrint::printRangeAndCancel()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils are not installed");
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 3);
    PrinterAnswer a;
    a.copies = 2;
    a.from = 2;
    a.to = 2;
    a.file = fx.user + QStringLiteral("/range.pdf");
    answerPrinter(a);
    FilePrintProc(w);
    // One page in two copies; the two numbers of a range are inclusive.
    QCOMPARE(pdfMarkers(a.file), (QStringList{"2", "2"}));
    // A range past the end prints what there is.
    a.from = 3;
    a.to = 9;
    a.copies = 1;
    a.file = fx.user + QStringLiteral("/tail.pdf");
    FilePrintProc(w);
    QCOMPARE(pdfMarkers(a.file), (QStringList{"3"}));

    // A cancelled dialog is no error: no file appears and no message is shown.
    a.accept = false;
    a.file = fx.user + QStringLiteral("/cancel.pdf");
    FilePrintProc(w);
    QVERIFY(!QFile::exists(fx.user + QStringLiteral("/cancel.pdf")));
    QVERIFY(fx.sb.boxes.isEmpty());
}

// The output folder does not exist, so printing cannot start. Exactly one message is expected, and
// it must contain the file's path.
void TestLetterPrint::printFailureIsReported()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 2);
    PrinterAnswer a;
    a.file = fx.user + QStringLiteral("/no/such/folder/out.pdf");
    answerPrinter(a);
    FilePrintProc(w);
    QCOMPARE(fx.sb.boxes.size(), 1);
    QVERIFY2(fx.sb.boxes[0].prompt.contains(a.file), qPrintable(fx.sb.boxes[0].prompt));
    QVERIFY(!QFile::exists(a.file));
}

void TestLetterPrint::previewScreensAndZoom()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 8);
    richtext::TextControl *tx = w->TXTextControl1;
    QCOMPARE(tx->CurrentPages(), 8);
    // Drawn before the preview and compared again afterwards, to show that the reduced preview
    // zoom leaves no trace in normal printing.
    const QImage before = printedPage(tx, 2);
    // The checks inside the body count only if it ran, so the flag is verified once the dialog has
    // returned.
    bool ran = false;
    onModal<frmPrintPre>([&](frmPrintPre *pre) {
        ran = true;
        QCOMPARE(pre->windowTitle(), QStringLiteral("Print Preview"));
        QVERIFY(!(pre->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(pre->Label1->text(), QStringLiteral("Pages  1 - 2"));
        QCOMPARE(pre->Cancel->text(), QStringLiteral("Close"));
        QCOMPARE(pre->VScroll1->minimum(), 0);
        // Eight pages, two to a screen, make four screens, so the scroll bar runs from 0 to 3.
        QCOMPARE(pre->VScroll1->maximum(), 3);
        QCOMPARE(pre->VScroll1->singleStep(), 1);
        QCOMPARE(pre->VScroll1->pageStep(), 5);
        QCOMPARE(pre->VScroll1->height(), pre->height());
        QCOMPARE(pre->SavedPrintZoom, 100);
        // The preview works by lowering the control's own print zoom, so the former value, 100
        // here, has to be kept in SavedPrintZoom and put back on closing.
        QCOMPARE(tx->PrintZoom(), 24);   // US Letter
        QVERIFY(!allWhite(pre->Picture1->grab().toImage()));
        QVERIFY(!allWhite(pre->Picture2->grab().toImage()));
        // Drawing the two pictures must not leave a print device set on the control.
        QVERIFY(!tx->PrintDevice());
        // One step down by the scroll bar's arrow.
        QTest::mouseClick(pre->VScroll1, Qt::LeftButton, {}, QPoint(pre->VScroll1->width() / 2, pre->VScroll1->height() - 4));
        QCOMPARE(pre->VScroll1->value(), 1);
        // Scroll value v shows pages 2v + 1 and 2v + 2: 1 gives 3 and 4, and 3 gives 7 and 8.
        QCOMPARE(pre->Label1->text(), QStringLiteral("Pages  3 - 4"));
        QCOMPARE(pre->Picture1->page(), 3);
        QCOMPARE(pre->Picture2->page(), 4);
        pre->VScroll1->setValue(3);
        QCOMPARE(pre->Label1->text(), QStringLiteral("Pages  7 - 8"));
        QVERIFY(!allWhite(pre->Picture2->grab().toImage()));
        pre->Cancel->click();
    });
    w->mnuFile_PrintPreview->trigger();
    QVERIFY(ran);
    QCOMPARE(tx->PrintZoom(), 100);
    QCOMPARE(printedPage(tx, 2), before);
}

// A German locale makes the new letter A4, which gets a zoom of 23 instead of 24. With a single
// page the label still reads 1 - 2, the scroll bar has no range and the second picture stays
// blank. Escape and closing the window must both restore the zoom.
void TestLetterPrint::previewOnePageAndEsc()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    frmLetters *w = newLetter(fx, 1);
    richtext::TextControl *tx = w->TXTextControl1;
    tx->setPrintZoom(100);
    const QImage before = printedPage(tx, 1);
    bool ran = false;
    onModal<frmPrintPre>([&](frmPrintPre *pre) {
        ran = true;
        QCOMPARE(pre->Label1->text(), QStringLiteral("Pages  1 - 2"));
        QCOMPARE(pre->VScroll1->maximum(), 0);
        QCOMPARE(tx->PrintZoom(), 23);   // A4
        QVERIFY(!allWhite(pre->Picture1->grab().toImage()));
        QVERIFY(allWhite(pre->Picture2->grab().toImage()));
        QTest::keyClick(pre, Qt::Key_Escape);
    });
    FilePrintPreviewProc(w);
    QVERIFY(ran);
    QCOMPARE(tx->PrintZoom(), 100);
    QCOMPARE(printedPage(tx, 1), before);

    // Closing through the window manager takes the same path.
    ran = false;
    onModal<frmPrintPre>([&](frmPrintPre *pre) {
        ran = true;
        pre->close();
    });
    FilePrintPreviewProc(w);
    QVERIFY(ran);
    QCOMPARE(tx->PrintZoom(), 100);
}

// A width of 0 keeps the page a new letter gets under that locale. The locale also chooses the
// unit and decimal sign, while the paper name depends on the size alone.
void TestLetterPrint::pageDialogShowsThePage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("widthText");
    QTest::addColumn<QString>("heightText");
    QTest::addColumn<QString>("paper");
    const QLocale de(QLocale::German, QLocale::Germany), en(QLocale::English, QLocale::UnitedStates);
    // Centimetres count as 567 twips: 16837 / 567 = 29.695, just below the half, shows as 29,69
    // rather than the 29,70 of the nominal A4 height.
    QTest::newRow("de A4") << de << 0 << 0 << "cm" << "21,00" << "29,69" << "A4";
    QTest::newRow("en Letter") << en << 0 << 0 << "inch" << "8.50" << "11.00" << "Letter";
    QTest::newRow("en A4 in inches") << en << 11906 << 16837 << "inch" << "8.27" << "11.69" << "A4";
    QTest::newRow("de Letter in cm") << de << 12240 << 15840 << "cm" << "21,59" << "27,94" << "Letter";
    QTest::newRow("en A5") << en << 8418 << 11906 << "inch" << "5.85" << "8.27" << "A5";
    // 12000 / 1440 = 8.33 and 15000 / 1440 = 10.42 match no listed paper.
    QTest::newRow("en own size") << en << 12000 << 15000 << "inch" << "8.33" << "10.42" << "User Defined";
}

void TestLetterPrint::pageDialogShowsThePage()
{
    QFETCH(QLocale, locale);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, unit);
    QFETCH(QString, widthText);
    QFETCH(QString, heightText);
    QFETCH(QString, paper);
    LettersFixture fx;
    QVERIFY(fx.ok);
    QLocale::setDefault(locale);
    frmLetters *w = newLetter(fx, 1);
    richtext::TextControl *tx = w->TXTextControl1;
    if (width) {
        tx->setPageWidth(width);
        tx->setPageHeight(height);
    }
    // A value that two decimals cannot carry: 1000 / 1440 shows as 0.69, and 0.69 * 1440 is about
    // 994. If OK read every box back, the comparison below would fail.
    tx->setPageMarginL(1000);
    // Cleared after the page has been set up, so that a later change of the flag can only come
    // from the dialog.
    w->record()->Modified = false;
    const richtext::PageGeometry before = tx->pageGeometry();
    bool ran = false;
    onModal<frmPage>([&](frmPage *d) {
        ran = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Page Setup"));
        QCOMPARE(d->lblMeasurement.size(), 6);
        for (QLabel *l : d->lblMeasurement)
            QCOMPARE(l->text(), unit);
        QCOMPARE(d->txtPaperWidth->text(), widthText);
        QCOMPARE(d->txtPaperHeight->text(), heightText);
        QCOMPARE(d->cboPaperSize->currentText(), paper);
        QCOMPARE(d->cboPaperSize->count(), 6);
        QCOMPARE(d->txtLeftMargin->text(), Twips2DlgString(1000));
        QVERIFY(d->btnOK->isEnabled());
        QVERIFY(d->btnOK->isDefault());
        d->btnOK->click();
    });
    w->mnuFormat_Document->trigger();
    QVERIFY(ran);
    // OK without edits keeps the page to the twip and leaves the letter unchanged.
    QCOMPARE(tx->pageGeometry(), before);
    QVERIFY(!w->record()->Modified);
    QCOMPARE(PageSetup.PaperIndex, PaperIndexFor(before.width, before.height));
}

void TestLetterPrint::pageDialogEdits()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 1);
    richtext::TextControl *tx = w->TXTextControl1;
    w->record()->Modified = false;
    const richtext::PageGeometry before = tx->pageGeometry();

    // Cancel after edits changes nothing.
    onModal<frmPage>([&](frmPage *d) {
        d->txtPaperWidth->setText(QStringLiteral("5"));
        d->btnCancel->click();
    });
    LtrFormatDocument(w);
    QCOMPARE(tx->pageGeometry(), before);
    QVERIFY(!w->record()->Modified);

    // Typed sides that come near a paper select it when the box is left, and get its exact size.
    onModal<frmPage>([&](frmPage *d) {
        // The paper is matched when a box loses the focus, and focus events need an active window.
        QApplication::setActiveWindow(d);
        QVERIFY(QTest::qWaitForWindowActive(d));
        d->txtPaperWidth->setFocus();
        // Comma and point both work as decimal sign, whatever the locale. 8.27 * 1440 is about
        // 11909 and 11.69 * 1440 about 16834, both a few twips off A4, so the dialog takes A4's
        // exact 11906 by 16837.
        d->txtPaperWidth->setText(QStringLiteral("8,27"));
        d->txtPaperHeight->setText(QStringLiteral("11.69"));
        QCOMPARE(d->cboPaperSize->currentText(), QStringLiteral("Letter"));   // not before leaving
        QTest::keyClick(d->txtPaperWidth, Qt::Key_Tab);
        QCOMPARE(d->cboPaperSize->currentText(), QStringLiteral("A4"));
        QCOMPARE(d->txtPaperWidth->text(), QStringLiteral("8.27"));
        QCOMPARE(d->boxTwips(d->txtPaperWidth), std::optional<qint32>(11906));
        QCOMPARE(d->boxTwips(d->txtPaperHeight), std::optional<qint32>(16837));
        // A width that fits no paper.
        d->txtPaperWidth->setFocus();
        // 8.20 * 1440 = 11808 is 98 twips short of A4, too far to be taken for it.
        d->txtPaperWidth->setText(QStringLiteral("8.20"));
        QTest::keyClick(d->txtPaperWidth, Qt::Key_Tab);
        QCOMPARE(d->cboPaperSize->currentText(), QStringLiteral("User Defined"));
        // Choosing a paper rewrites both sides; "User Defined" leaves them.
        d->cboPaperSize->setCurrentIndex(4);
        // setCurrentIndex() does not emit activated(), which stands for a choice made by the user,
        // so the test emits it itself.
        emit d->cboPaperSize->activated(4);
        QCOMPARE(d->txtPaperWidth->text(), QStringLiteral("8.50"));
        QCOMPARE(d->txtPaperHeight->text(), QStringLiteral("14.00"));
        d->cboPaperSize->setCurrentIndex(5);
        emit d->cboPaperSize->activated(5);
        QCOMPARE(d->txtPaperHeight->text(), QStringLiteral("14.00"));
        d->txtTopMargin->setText(QStringLiteral("0,5"));
        d->btnOK->click();
    });
    LtrFormatDocument(w);
    // 8.5 * 1440 = 12240 and 14 * 1440 = 20160. The top margin typed as "0,5" becomes 720, while
    // the left margin, never edited, keeps its old value.
    QCOMPARE(tx->PageWidth(), 12240);
    QCOMPARE(tx->PageHeight(), 20160);
    QCOMPARE(tx->PageMarginT(), 720);
    QCOMPARE(tx->PageMarginL(), before.marginL);
    QCOMPARE(PageSetup.PaperIndex, 5);
    QVERIFY(w->record()->Modified);
}

// Each row changes one box of an otherwise valid US Letter page. A margin has to be a number above
// zero, but it is not measured against the paper: 8.5 inches on a page 8.5 inches wide still
// passes.
void TestLetterPrint::pageDialogRejectsBadInput_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty margin") << "txtLeftMargin" << "" << false;
    QTest::newRow("no number") << "txtTopMargin" << "abc" << false;
    QTest::newRow("zero margin") << "txtRightMargin" << "0" << false;
    QTest::newRow("negative margin") << "txtBottomMargin" << "-1" << false;
    QTest::newRow("margin equal to width") << "txtLeftMargin" << "8.5" << true;
    QTest::newRow("huge width") << "txtPaperWidth" << "9999999999" << false;
    // The limit applies after rounding to whole twips: 11.377 * 1440 = 16382.9 becomes 16383 and
    // passes, 11.378 gives 16384 and fails. For the height the last valid value is 32767.
    QTest::newRow("width 16383 twips") << "txtPaperWidth" << "11.377" << true;   // 16382.9
    QTest::newRow("width 16384 twips") << "txtPaperWidth" << "11.378" << false;
    QTest::newRow("height 32767 twips") << "txtPaperHeight" << "22.7548" << true;
    QTest::newRow("height 32768 twips") << "txtPaperHeight" << "22.7556" << false;
}

void TestLetterPrint::pageDialogRejectsBadInput()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    LettersFixture fx;
    QVERIFY(fx.ok);
    // Set before the dialog is constructed, because the constructor fills the boxes from it. Four
    // margins come first, then the height, then the width.
    PageSetup = {1440, 1440, 1440, 1440, 15840, 12240, 0};
    DialogUnits = 1;
    frmPage d;
    QVERIFY(d.btnOK->isEnabled());
    // The box is found by its object name, so the names in the data rows must equal those the
    // dialog gives its line edits.
    d.findChild<QLineEdit *>(box)->setText(text);
    QCOMPARE(d.btnOK->isEnabled(), valid);
    QCOMPARE(d.IsPageValid(), valid);
    QVERIFY(fx.sb.boxes.isEmpty());
}

// Follows an edited page into both file formats: 14 inches become 20160 twips and 1.25 inches
// become 1800. The container head is 30 bytes, with the version at 0, the left margin at 4, the
// height at 20 and the width at 24.
void TestLetterPrint::changedPageIsSaved()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 1);
    onModal<frmPage>([&](frmPage *d) {
        d->txtPaperHeight->setText(QStringLiteral("14"));
        d->txtLeftMargin->setText(QStringLiteral("1.25"));
        d->btnOK->click();
    });
    LtrFormatDocument(w);
    QVERIFY(w->record()->Modified);
    const QString rtf = fx.user + QStringLiteral("/page.rtf"), txm = fx.user + QStringLiteral("/page.txm");
    QVERIFY(SaveLetterFile(w, rtf));
    const QByteArray bytes = LettersFixture::read(rtf);
    QVERIFY(bytes.contains("\\paperw12240"));
    QVERIFY(bytes.contains("\\paperh20160"));
    QVERIFY(bytes.contains("\\margl1800"));
    QVERIFY(SaveLetterFile(w, txm));
    const QByteArray head = LettersFixture::read(txm).left(30);
    QCOMPARE(head.size(), 30);
    const auto i32 = [&](int at) { return qFromLittleEndian<qint32>(head.constData() + at); };
    QCOMPARE(i32(0), 23);
    QCOMPARE(i32(4), 1800);
    QCOMPARE(i32(20), 20160);
    QCOMPARE(i32(24), 12240);
}

void TestLetterPrint::imageBordersChecked()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    DialogUnits = 1;
    FlowingImage img;
    frmImage d(&img);
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("Image Attributes"));
    QCOMPARE(d.txtLeftBorder->text(), QStringLiteral("0.10"));
    QCOMPARE(d.txtBottomBorder->text(), QStringLiteral("3.00"));
    QVERIFY(d.fraBorders->isEnabled());
    QCOMPARE(d.lblMeasurement[2]->text(), QStringLiteral("inch"));

    // Typing: digits and one point only.
    d.txtTopBorder->setFocus();
    // Gaining the focus stores the box's text as the last accepted value, which a Yes in the
    // message restores.
    QCOMPARE(LastTopBorder, QStringLiteral("0.20"));
    d.txtTopBorder->clear();
    // The x, the comma and the second point are swallowed, leaving "3.01", just over the limit of
    // 3.
    QTest::keyClicks(d.txtTopBorder, QStringLiteral("3x.0,1."));
    QCOMPARE(d.txtTopBorder->text(), QStringLiteral("3.01"));
    // The counter is never reset here, so the test compares with its earlier value.
    const int beeps = BeepCount();
    // Queued before the key press, since the message appears as a consequence of leaving the box.
    fx.sb.answers = {Mb::Yes};
    QTest::keyClick(d.txtTopBorder, Qt::Key_Tab);
    QTRY_COMPARE(fx.sb.boxes.size(), 1);
    QCOMPARE(fx.sb.boxes[0].prompt,
             QStringLiteral("Top Border must be no more than 3\r\n\r\nDo you want to reset to last accepted value?"));
    QCOMPARE(fx.sb.boxes[0].buttons, Mb::YesNo | Mb::Exclamation);
    QCOMPARE(BeepCount(), beeps + 1);
    QCOMPARE(d.txtTopBorder->text(), QStringLiteral("0.20"));
    QTRY_VERIFY(d.txtTopBorder->hasFocus());

    // Empty, No, correct it, move on: the next box's Yes restores that box's own text.
    d.txtLeftBorder->setFocus();
    d.txtLeftBorder->clear();
    fx.sb.answers = {Mb::No};
    QTest::keyClick(d.txtLeftBorder, Qt::Key_Tab);
    QTRY_COMPARE(fx.sb.boxes.size(), 2);
    QCOMPARE(fx.sb.boxes[1].prompt.section(QLatin1Char('\r'), 0, 0), QStringLiteral("Left Border is required."));
    QTRY_VERIFY(d.txtLeftBorder->hasFocus());
    // After No the box stays open for correction, and its stored value must still be 0.10 although
    // it regained the focus while empty.
    QVERIFY(BorderReEdit);
    QCOMPARE(LastLeftBorder, QStringLiteral("0.10"));
    QTest::keyClicks(d.txtLeftBorder, QStringLiteral("1"));
    QTest::keyClick(d.txtLeftBorder, Qt::Key_Tab);
    // An accepted entry is rewritten with two decimals.
    QTRY_COMPARE(d.txtLeftBorder->text(), QStringLiteral("1.00"));
    QVERIFY(!BorderReEdit);
    QCOMPARE(fx.sb.boxes.size(), 2);
    d.txtRightBorder->setFocus();
    QCOMPARE(LastRightBorder, QStringLiteral("0.00"));
    // A point without digits counts as empty, so the message is "is required" and not the one
    // about the limit.
    d.txtRightBorder->setText(QStringLiteral("."));
    fx.sb.answers = {Mb::Yes};
    QTest::keyClick(d.txtRightBorder, Qt::Key_Tab);
    QTRY_COMPARE(fx.sb.boxes.size(), 3);
    QCOMPARE(fx.sb.boxes[2].prompt.section(QLatin1Char('\r'), 0, 0), QStringLiteral("Right Border is required."));
    QCOMPARE(d.txtRightBorder->text(), QStringLiteral("0.00"));

    // Cancel checks nothing and applies nothing.
    d.txtBottomBorder->setFocus();
    d.txtBottomBorder->setText(QStringLiteral("9"));
    QTest::mouseClick(d.btnCancel, Qt::LeftButton);
    // Gives a check that was merely delayed the time to show its message, so the unchanged count
    // of three proves that none came.
    QTest::qWait(20);
    QCOMPARE(fx.sb.boxes.size(), 3);
    QCOMPARE(img.sets, 0);
}

// After No, a corrected entry and Tab, the box the Tab lands on takes its own text as the last
// accepted one: the corrected box is accepted before the next one gains the focus.
void TestLetterPrint::imageNextBoxAfterNo()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    DialogUnits = 1;
    LastRightBorder = QStringLiteral("1.50");   // left by an earlier showing
    FlowingImage img;
    frmImage d(&img);
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.txtTopBorder->setFocus();
    d.txtTopBorder->clear();
    fx.sb.answers = {Mb::No};
    // Leaves the box backwards the first time, so the refused move and the later Tab have
    // different targets.
    QTest::keyClick(d.txtTopBorder, Qt::Key_Backtab);
    QTRY_COMPARE(fx.sb.boxes.size(), 1);
    QTRY_VERIFY(d.txtTopBorder->hasFocus());
    QTest::keyClicks(d.txtTopBorder, QStringLiteral("1"));
    QTest::keyClick(d.txtTopBorder, Qt::Key_Tab);
    QTRY_VERIFY(d.txtRightBorder->hasFocus());
    QTRY_COMPARE(d.txtTopBorder->text(), QStringLiteral("1.00"));
    // The stale 1.50 must have been replaced by the box's own 0.00; the Yes below would otherwise
    // bring back a value from an earlier dialog.
    QCOMPARE(LastRightBorder, QStringLiteral("0.00"));
    d.txtRightBorder->clear();
    fx.sb.answers = {Mb::Yes};
    QTest::keyClick(d.txtRightBorder, Qt::Key_Tab);
    QTRY_COMPARE(fx.sb.boxes.size(), 2);
    QCOMPARE(fx.sb.boxes[1].prompt.section(QLatin1Char('\r'), 0, 0), QStringLiteral("Right Border is required."));
    QTRY_COMPARE(d.txtRightBorder->text(), QStringLiteral("0.00"));
}

// Another window taking the focus and giving it back is no new visit of the box: its half-typed
// text does not become the last accepted one.
void TestLetterPrint::imageBackFromAnotherWindow()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    DialogUnits = 1;
    FlowingImage img;
    frmImage d(&img);
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.txtTopBorder->setFocus();
    QCOMPARE(LastTopBorder, QStringLiteral("0.20"));
    d.txtTopBorder->setText(QStringLiteral("9"));
    // Sent by hand with the window-change reason, because that reason is what separates this case
    // from a real move between boxes.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason), back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(d.txtTopBorder, &away);
    QApplication::sendEvent(d.txtTopBorder, &back);
    // Storing the text again here would make "9" the accepted value, and Yes could no longer bring
    // back 0.20.
    QCOMPARE(LastTopBorder, QStringLiteral("0.20"));
    fx.sb.answers = {Mb::Yes};
    QTest::keyClick(d.txtTopBorder, Qt::Key_Tab);
    QTRY_COMPARE(fx.sb.boxes.size(), 1);
    QTRY_COMPARE(d.txtTopBorder->text(), QStringLiteral("0.20"));
}

void TestLetterPrint::imageOkChecksEveryBox()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    // Switches the dialog to centimetres, at 567 twips each.
    DialogUnits = 2;
    FlowingImage img;
    img.distances[3] = 1134;   // 2 cm
    {
        frmImage d(&img);
        d.show();
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(d.lblMeasurement[0]->text(), QStringLiteral("cm"));
        // "9" and Enter: OK fires without the focus leaving the box.
        d.txtRightBorder->setFocus();
        d.txtRightBorder->setText(QStringLiteral("9"));
        fx.sb.answers = {Mb::No};
        QTest::keyClick(d.txtRightBorder, Qt::Key_Return);
        // Checked without waiting, because OK must test the boxes before it returns. Answering No
        // keeps the dialog open with nothing written.
        QCOMPARE(fx.sb.boxes.size(), 1);
        QCOMPARE(fx.sb.boxes[0].prompt.section(QLatin1Char('\r'), 0, 0), QStringLiteral("Right Border must be no more than 3"));
        QVERIFY(d.isVisible());
        QCOMPARE(img.sets, 0);
        QTRY_VERIFY(d.txtRightBorder->hasFocus());
        d.txtRightBorder->setText(QStringLiteral("2,5"));
        QTest::keyClick(d.txtRightBorder, Qt::Key_Return);
        QVERIFY(!d.isVisible());
    }
    // OK writes all four sides, also those that were not edited, so their values have to come from
    // the stored twips and not from the rounded text.
    QCOMPARE(img.sets, 4);
    // 2.5 * 567 = 1417.5, rounded up.
    QCOMPARE(img.distances[2], 1418);   // 2.5 cm
    QCOMPARE(img.distances[0], 144);    // shown as "0.25" cm and left alone: not read back as 142
    QCOMPARE(img.distances[3], 1134);
}

// The target here has no text flow, so the distances mean nothing: the boxes are empty and
// disabled. OK must then skip the "is required" check, which those empty boxes would otherwise
// fail.
void TestLetterPrint::imageWithoutTextFlow()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 1);
    bool ran = false;
    onModal<frmImage>([&](frmImage *d) {
        ran = true;
        QVERIFY(!d->fraBorders->isEnabled());
        for (QLineEdit *b : {d->txtLeftBorder, d->txtTopBorder, d->txtRightBorder, d->txtBottomBorder}) {
            QVERIFY(!b->isEnabled());
            QVERIFY(b->text().isEmpty());
        }
        for (QLabel *l : d->lblBorder + d->lblMeasurement)
            QVERIFY(!l->isEnabled());
        d->btnOK->click();
    });
    ShowImageDialog(w->TXTextControl1);
    QVERIFY(ran);
    QVERIFY(fx.sb.boxes.isEmpty());
}

void TestLetterPrint::framesDialog()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 0);
    richtext::TextControl *tx = w->TXTextControl1;
    tx->setText(QStringLiteral("one\r\ntwo"));
    tx->setSelStart(0);
    // The length -1 makes the selection cover both paragraphs, as the mixed distance further down
    // confirms.
    tx->setSelLength(-1);
    tx->setFrameStyle(richtext::FrameRight | richtext::FrameBottom | richtext::FrameDouble);
    tx->setFrameLineWidth(30);
    // The second paragraph has another distance: the box stays empty.
    tx->setSelStart(5);
    tx->setFrameDistance(100);
    tx->setSelStart(0);
    tx->setSelLength(-1);
    // -1 reports that the selected paragraphs differ. The dialog shows this as an empty box, and
    // OK with the box still empty must not level the two distances.
    QCOMPARE(tx->FrameDistance(), -1);

    // OK without clicks: only width and distance (none shown) apply.
    onModal<frmFrames>([&](frmFrames *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Paragraph Frames"));
        QVERIFY(!d->chkLeft->isChecked());
        QVERIFY(d->chkRight->isChecked());
        QVERIFY(d->chkBottom->isChecked());
        QVERIFY(d->chkDoubleLines->isChecked());
        QVERIFY(!d->chkConnectedFrames->isChecked());
        QCOMPARE(d->ClickedParts, 0);
        QCOMPARE(d->cboLineWidth->count(), 12);
        QCOMPARE(d->cboLineWidth->itemText(0), QStringLiteral(" 1 pt"));
        QCOMPARE(d->cboTextDistance->count(), 13);
        QCOMPARE(d->cboTextDistance->itemText(0), QStringLiteral(" 0 pt"));
        QCOMPARE(d->cboLineWidth->currentText(), QStringLiteral("1.5 pt"));
        QCOMPARE(d->cboTextDistance->currentText(), QString());
        d->cmdOK->click();
    });
    w->mnuFormat_Frames->trigger();
    QCOMPARE(tx->FrameStyle(), richtext::FrameRight | richtext::FrameBottom | richtext::FrameDouble);
    QCOMPARE(tx->FrameLineWidth(), 30);   // "1.5 pt" left as shown keeps its width, not 2 pt
    QCOMPARE(tx->FrameDistance(), -1);

    // Left on, right off; single lines; width and distance typed.
    onModal<frmFrames>([&](frmFrames *d) {
        // Real mouse clicks are used because ClickedParts records which boxes the user touched,
        // and only those parts of the style are applied.
        QTest::mouseClick(d->chkLeft, Qt::LeftButton);
        QTest::mouseClick(d->chkRight, Qt::LeftButton);
        QTest::mouseClick(d->chkDoubleLines, Qt::LeftButton);
        QCOMPARE(d->ClickedParts, richtext::FrameLeft | richtext::FrameRight | richtext::FrameDouble);
        d->cboLineWidth->setEditText(QStringLiteral("40"));
        d->cboTextDistance->setEditText(QStringLiteral("2,5 pt"));
        d->cmdOK->click();
    });
    w->mnuFormat_Frames->trigger();
    // Bottom was not clicked and stays; switching double lines off gives single lines.
    QCOMPARE(tx->FrameStyle(), richtext::FrameLeft | richtext::FrameBottom | richtext::FrameSingle);
    // The typed 40 is held to the list's largest width, 12 pt * 20 = 240 twips. "2,5 pt" becomes 2
    // pt, which is 40 twips.
    QCOMPARE(tx->FrameLineWidth(), 240);
    QCOMPARE(tx->FrameDistance(), 40);

    // Cancel changes nothing.
    onModal<frmFrames>([&](frmFrames *d) {
        QTest::mouseClick(d->chkTop, Qt::LeftButton);
        d->cboLineWidth->setEditText(QStringLiteral("1"));
        d->cmdCancel->click();
    });
    w->mnuFormat_Frames->trigger();
    QCOMPARE(tx->FrameStyle(), richtext::FrameLeft | richtext::FrameBottom | richtext::FrameSingle);
    QCOMPARE(tx->FrameLineWidth(), 240);
}

void TestLetterPrint::tableDialog()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 0);
    richtext::TextControl *tx = w->TXTextControl1;
    // Counts tables directly in the root frame; a table nested in another table's cell would not
    // be counted.
    const auto tables = [&] {
        int n = 0;
        for (QTextFrame *f : tx->document()->rootFrame()->childFrames())
            n += qobject_cast<QTextTable *>(f) != nullptr;
        return n;
    };
    onModal<frmTable>([&](frmTable *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Table Attributes"));
        QCOMPARE(d->cboRows->count(), 100);
        QCOMPARE(d->cboColumns->count(), 12);
        QCOMPARE(d->cboRows->currentText(), QStringLiteral("2"));
        QCOMPARE(d->cboColumns->currentText(), QStringLiteral("2"));
        d->btnOK->click();
    });
    w->mnuInsert_Table->trigger();
    QCOMPARE(tables(), 1);
    QTextTable *t = tx->textCursor().currentTable();
    QVERIFY(t);
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 2);

    // Moves out of the new table, so that a further table lands beside it and not inside a cell.
    tx->setSelStart(tx->TextLength());
    // Zero, too many rows, a number too large for an int and plain text. Each must give one beep
    // and leave the table count alone, even though the other box holds a valid value.
    const QStringList bad[] = {{"0", "2"}, {"100000", "2"}, {"3", "99999999999999999999"}, {"abc", "2"}};
    for (const QStringList &rc : bad) {
        const int beeps = BeepCount();
        onModal<frmTable>([&](frmTable *d) {
            d->cboRows->setEditText(rc[0]);
            d->cboColumns->setEditText(rc[1]);
            d->btnOK->click();
        });
        ShowTableDialog(tx);
        QCOMPARE(BeepCount(), beeps + 1);
        QCOMPARE(tables(), 1);
    }
    onModal<frmTable>([&](frmTable *d) {
        d->cboRows->setEditText(QStringLiteral("2.5"));
        d->cboColumns->setEditText(QStringLiteral("3.5"));
        d->btnOK->click();
    });
    ShowTableDialog(tx);
    QCOMPARE(tables(), 2);
    t = tx->textCursor().currentTable();
    // Halves round to the even number: 2.5 rows become 2 and 3.5 columns become 4.
    QCOMPARE(t->rows(), 2);
    QCOMPARE(t->columns(), 4);
}

void TestLetterPrint::menusFollowTheSelection()
{
    LettersFixture fx;
    QVERIFY(fx.ok);
    frmLetters *w = newLetter(fx, 0);
    richtext::TextControl *tx = w->TXTextControl1;
    // The items are enabled or disabled as their menu opens, so the signal has to be emitted again
    // after each change of the selection.
    emit w->mnuInsert->aboutToShow();
    QVERIFY(w->mnuInsert_Table->isEnabled());
    emit w->mnuFormat->aboutToShow();
    QVERIFY(!w->mnuFormat_Image->isEnabled());
    QVERIFY(w->mnuFormat_Frames->isEnabled());
    QVERIFY(w->mnuFormat_Document->isEnabled());
    QVERIFY(w->mnuFile_Print->isEnabled());
    QVERIFY(w->mnuFile_PrintPreview->isEnabled());
    tx->TableInsert(2, 2);
    emit w->mnuInsert->aboutToShow();
    // After the insertion the cursor stands in the new table, where inserting another one is not
    // offered.
    QVERIFY(!w->mnuInsert_Table->isEnabled());
    // A picture selected in the text.
    tx->setSelStart(tx->TextLength());
    const QString png = fx.user + QStringLiteral("/dot.png");
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QVERIFY(dot.save(png));
    QVERIFY(tx->ObjectInsertAsChar(0, png, tx->TextLength()));
    // The picture takes up a single character at the end of the text, so selecting the last
    // character selects the picture.
    tx->setSelStart(tx->TextLength() - 1);
    tx->setSelLength(1);
    emit w->mnuFormat->aboutToShow();
    QVERIFY(w->mnuFormat_Image->isEnabled());
}

QTEST_MAIN(TestLetterPrint)
#include "tst_letterprint.moc"
