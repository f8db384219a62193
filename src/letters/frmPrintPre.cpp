/*
 * Lays out two page boxes, a scroll bar and a Close button in a window of fixed size, and turns
 * the scroll bar's value into a pair of page numbers. The constructor saves the control's print
 * zoom before setting the preview's own; showScreen then gives each box its page, and the box has
 * the control print onto it whenever it is painted. The button, Esc and a window close all end in
 * closePreview, which puts the zoom back once. The destructor does it when none of them ran.
 */
#include "letters/frmPrintPre.h"

#include "controls/richtext/TextControl.h"
#include "letters/modPrint.h"
#include "platform/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

namespace {

QRect twipsRect(int x, int y, int w, int h)
{
    return {Twips::ToPixelsX(x), Twips::ToPixelsY(y), Twips::ToPixelsX(w), Twips::ToPixelsY(h)};
}

} // namespace

PreviewPageBox::PreviewPageBox(richtext::TextControl *tx, QWidget *parent) : QWidget(parent), m_tx(tx)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Qt no longer clears the box before painting, so paintEvent has to cover the whole rectangle
    // itself, also when it draws no page.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPageBox::setPage(int page)
{
    m_page = page;
    update();
}

void PreviewPageBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // With three pages the second screen asks for pages 3 and 4, and the right box stops here,
    // still white.
    if (!m_tx || m_page > m_tx->CurrentPages())
        return;
    p.setClipRect(rect());
    m_tx->setPrintDevice(&p);
    m_tx->PrintPage(m_page);
    // The painter ends with this method, so the control must let go of it before returning.
    m_tx->setPrintDevice(nullptr);
}

frmPrintPre::frmPrintPre(richtext::TextControl *tx, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_tx(tx)
{
    setObjectName(QStringLiteral("frmPrintPre"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setModal(true);
    setFixedSize(Twips::ToPixelsX(6915), Twips::ToPixelsY(4650));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(120, 240, 1572, 252));
    Cancel = new QPushButton(QStringLiteral("Close"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setAccessibleName(QStringLiteral("Close"));
    Cancel->setGeometry(twipsRect(5040, 120, 1452, 372));
    Cancel->setDefault(true);
    Picture1 = new PreviewPageBox(tx, this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAccessibleName(QStringLiteral("Left page"));
    Picture1->setGeometry(twipsRect(120, 600, PreviewBoxWidth, PreviewBoxHeight));
    Picture2 = new PreviewPageBox(tx, this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setAccessibleName(QStringLiteral("Right page"));
    Picture2->setGeometry(twipsRect(3360, 600, PreviewBoxWidth, PreviewBoxHeight));
    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->setAccessibleName(QStringLiteral("Pages"));
    // As tall as the window's inner height.
    VScroll1->setGeometry(Twips::ToPixelsX(6600), 0, Twips::ToPixelsX(252), height());
    VScroll1->setSingleStep(1);
    VScroll1->setPageStep(5);
    VScroll1->setRange(0, 0);
    if (tx) {
        VScroll1->setMaximum(PreviewScrollMax(tx->CurrentPages()));
        SavedPrintZoom = tx->PrintZoom();
        tx->setPrintZoom(PreviewZoom(tx->PageWidth(), tx->PageHeight()));
    }
    // Connected only after the range is set; the first screen is therefore drawn by the direct
    // call below.
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { showScreen(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { closePreview(); });
    showScreen();
}

frmPrintPre::~frmPrintPre()
{
    // However the window goes, the control prints at its own zoom again.
    if (!m_closed && m_tx)
        m_tx->setPrintZoom(SavedPrintZoom);
}

int frmPrintPre::screen() const
{
    return VScroll1->value();
}

void frmPrintPre::showScreen()
{
    const int v = screen();
    Label1->setText(PreviewLabel(v));
    // Value 0 shows pages 1 and 2, value 2 shows pages 5 and 6.
    Picture1->setPage(2 * v + 1);
    Picture2->setPage(2 * v + 2);
}

void frmPrintPre::closePreview()
{
    if (!m_closed) {
        // Set before done(), so a second way in, or the destructor, leaves the zoom alone.
        m_closed = true;
        if (m_tx)
            m_tx->setPrintZoom(SavedPrintZoom);
    }
    done(QDialog::Rejected);
}

// QDialog's own reject would close without closePreview, and the zoom would come back only in the
// destructor.
void frmPrintPre::reject()
{
    closePreview();
}

void frmPrintPre::closeEvent(QCloseEvent *e)
{
    closePreview();
    e->accept();
}
