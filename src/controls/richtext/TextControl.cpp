/*
 * Implements a letter editor as a scroll area over a QTextDocument, with painting, input,
 * formatting, pictures, tables, clipboard, files and printing. Keys, mouse and setters work mainly
 * through one cursor, m_cursor, and finish with onCursorMoved(), which repaints and emits the
 * signals the bars follow. Callers give lengths in twips, the layout uses units of 1/96 inch, and
 * docToView() leads to pixels. Pictures fixed on a page live beside the text in m_letter.fixed and
 * reach the undo stack through changeFixedObjects(). A new document must pass through
 * adoptDocument() before use.
 */
#include "TextControl.h"
#include "controls/WindowsKeys.h"
#include "platform/AtomicFile.h"

#include "Colorref.h"
#include "Dialogs.h"
#include "ParagraphBar.h"
#include "ParagraphFrames.h"
#include "Ruler.h"
#include "StatusBar.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <set>
#include <cmath>

namespace richtext {

void installTextControlAccessibility();

namespace {

QString normalizeBreaks(QString s)
{
    // The pair goes first. If single carriage returns were replaced before it, "a\r\nb" would
    // become two breaks and gain an empty paragraph.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Inserts text with "\n" as paragraph ends through one cursor.
void insertWithBreaks(QTextCursor &c, const QString &text)
{
    if (c.hasSelection()) {
        // The new text takes the format of the text it replaces, as typing over it does, and an
        // empty text deletes.
        const QTextCharFormat replaced = c.charFormat();
        // The format was read before this line because removing the text can change what the
        // cursor reports.
        c.removeSelectedText();
        // A picture's format is not carried over, since it describes an image and not the look of
        // text.
        if (!replaced.isImageFormat())
            c.setCharFormat(replaced);
    }
    // Empty parts are kept by split(), so "a\n\nb" gives three parts and two new blocks, with an
    // empty paragraph between them.
    const QStringList parts = normalizeBreaks(text).split(QLatin1Char('\n'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            c.insertBlock();
        if (!parts[i].isEmpty())
            c.insertText(parts[i]);
    }
}

// Tables do not nest: rich text holding a table goes into a cell as its plain text.
bool startsInTable(const QTextCursor &c)
{
    // Works on a copy, so the caller's selection is untouched. What counts is where the selection
    // begins, since inserted content lands there.
    QTextCursor at = c;
    at.setPosition(c.selectionStart());
    return at.currentTable() != nullptr;
}

// Any child frame of the root counts as a table here.
bool holdsTable(const QTextDocument &d) { return !d.rootFrame()->childFrames().isEmpty(); }

// Turns Qt's internal separators into newlines: paragraph and line separators and the two marks
// around table cells. Each character is replaced by exactly one, so the result is as long as the
// selection it came from.
QString plainOf(QString s)
{
    for (QChar &ch : s) {
        switch (ch.unicode()) {
        case 0x2029: case 0x2028: case 0xfdd0: case 0xfdd1:
            ch = QLatin1Char('\n');
            break;
        case 0x00a0:
            ch = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return s;
}

QString familyOf(const QTextCharFormat &f)
{
    // The family list takes precedence over the older single-family property. An empty result
    // means the format names no font; FontName() then falls back to the document's default.
    const QVariant v = f.property(QTextFormat::FontFamilies);
    const QStringList l = v.toStringList();
    if (!l.isEmpty())
        return l.first();
    return f.property(QTextFormat::FontFamily).toString();
}

} // namespace

// ================================================================================================
// construction and the document

TextControl::TextControl(QWidget *parent) : QAbstractScrollArea(parent), m_locale(QLocale())
{
    installTextControlAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAccessibleName(tr("Letter text"));
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // Promises Qt that paintEvent() covers the whole exposed area, which both draw methods do by
    // filling it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setSingleStep(16);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPointSizeF(12);
    // Set before adoptDocument() so that its first layout already uses this font.
    doc()->setDefaultFont(f);
    adoptDocument(doc());
}

TextControl::~TextControl()
{
    // The document dies before the bars are told nothing; they hold QPointers to us.
    if (doc())
        doc()->disconnect(this);
}

void TextControl::setLetter(letter::LetterDoc &&d)
{
    // The old document is cut off first, so that nothing it emits while being replaced reaches
    // this control.
    if (doc())
        doc()->disconnect(this);
    // Must be read before the move below puts another document in the place of this one.
    const QFont font = doc() ? doc()->defaultFont() : QFont();
    m_letter = std::move(d);
    // A letter may arrive without a document. It is reset here because the following lines use
    // doc() without a check.
    if (!m_letter.doc)
        m_letter.clear();
    // A letter that names no default font gets the control's (Times New Roman 12 pt).
    if (doc()->defaultFont() == QFont())
        doc()->setDefaultFont(font);
    adoptDocument(doc());
    emit Change();
    emit viewChanged();
}

// Prepares a document for editing. Layout comes before the undo stack and the modified flag are
// reset, so the setup does not count as an edit, and the connections come after it, so the setup
// raises no Change. Calling it twice for one document would double the connections; setLetter()
// disconnects the old one first.
void TextControl::adoptDocument(QTextDocument *doc)
{
    doc->setUndoRedoEnabled(true);
    applyPageLayout(doc, m_page);
    doc->clearUndoRedoStacks();
    doc->setModified(false);
    // A cursor is bound to its document, so the old one cannot be reused. The same goes for the
    // index of a selected picture.
    m_cursor = QTextCursor(doc);
    m_selectedFixed = -1;
    applyTextOptions();
    connect(doc, &QTextDocument::contentsChanged, this, &TextControl::onContentsChanged);
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateScrollBars(); });
    // The rectangle that comes with the signal is in document coordinates, which page view spreads
    // over sheets, so the whole viewport is repainted.
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, viewport(),
            [this] { viewport()->update(); });
    connect(doc, &QTextDocument::cursorPositionChanged, this, [this] { onCursorMoved(); });
    // The trailing slash marks the path as a folder; without it, relative names would be resolved
    // against its parent.
    if (!m_imagePath.isEmpty())
        doc->setBaseUrl(QUrl::fromLocalFile(m_imagePath + QLatin1Char('/')));
    updateScrollBars();
    viewport()->update();
    onCursorMoved();
}

void TextControl::onContentsChanged()
{
    // Qt sends contentsChanged for text and for formatting alike, so both Change and formatChanged
    // go out from here.
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(this, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&ev);
    }
    emit Change();
    emit formatChanged();
}

void TextControl::setTextCursor(const QTextCursor &c)
{
    // A cursor of another document, or a null one, is ignored: its positions mean nothing here.
    if (c.document() != doc())
        return;
    m_cursor = c;
    onCursorMoved();
}

// The common end of caret and selection changes. Moving m_cursor with its own methods notifies
// nobody, so code that does so must call this afterwards. It does not scroll; ensureCaretVisible()
// is a separate step.
void TextControl::onCursorMoved()
{
    restartBlink();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent ev(this, m_cursor.position());
        QAccessible::updateAccessibility(&ev);
        if (m_cursor.hasSelection()) {
            QAccessibleTextSelectionEvent sel(this, m_cursor.selectionStart(), m_cursor.selectionEnd());
            QAccessible::updateAccessibility(&sel);
        }
    }
    emit selectionChanged();
    emit formatChanged();
}

void TextControl::applyTextOptions()
{
    QTextOption opt = doc()->defaultTextOption();
    QTextOption::Flags flags = opt.flags();
    const QTextOption::Flags shown = QTextOption::ShowTabsAndSpaces
                                     | QTextOption::ShowLineAndParagraphSeparators;
    flags = m_controlChars ? (flags | shown) : (flags & ~shown);
    // Setting the option makes Qt lay out the whole document again, so it is skipped when nothing
    // changed.
    if (opt.flags() != flags) {
        opt.setFlags(flags);
        doc()->setDefaultTextOption(opt);
    }
}

void TextControl::relayout()
{
    // The scroll range depends on the page count, which is only right once the new page size has
    // been applied.
    applyPageLayout(doc(), m_page);
    updateScrollBars();
    viewport()->update();
    emit viewChanged();
}

// ================================================================================================
// bars

void TextControl::setRuler(Ruler *ruler)
{
    m_ruler = ruler;
    if (ruler)
        ruler->setTextControl(this);
}

void TextControl::setButtonBar(ParagraphBar *bar)
{
    m_buttonBar = bar;
    if (bar)
        bar->setTextControl(this);
}

void TextControl::setStatusBar(StatusBar *bar)
{
    m_statusBar = bar;
    if (bar)
        bar->setTextControl(this);
}

void TextControl::activateBars()
{
    // The ruler is not touched here: it belongs to one control, while these two bars are shared
    // and follow the focus.
    if (m_buttonBar)
        m_buttonBar->setTextControl(this);
    if (m_statusBar)
        m_statusBar->setTextControl(this);
}

// ================================================================================================
// view

void TextControl::setViewMode(int mode)
{
    // Any value other than NormalView selects page view.
    const int m = mode == NormalView ? NormalView : PageView;
    if (m == m_viewMode)
        return;
    m_viewMode = m;
    // The ranges must fit the new view before the caret is scrolled into it, or the scroll bars
    // would cut the target off.
    updateScrollBars();
    ensureCaretVisible();
    viewport()->update();
    emit viewChanged();
}

void TextControl::setZoomFactor(int percent)
{
    const int z = std::clamp(percent, kMinZoom, kMaxZoom);
    if (z == m_zoom)
        return;
    // Keep the point at the top of the view in view.
    const double oldScale = viewScale();
    const double top = verticalScrollBar()->value() / oldScale;
    m_zoom = z;
    // The range has to grow before the value is set, else the value is cut to the old maximum. At
    // 96 dpi, 300 pixels at 100 percent are 300 units and become 450 pixels at 150 percent.
    updateScrollBars();
    verticalScrollBar()->setValue(int(top * viewScale()));
    viewport()->update();
    emit viewChanged();
}

void TextControl::setScrollBars(int which)
{
    // Bit 1 stands for the horizontal bar and bit 2 for the vertical one, so 2 shows only the
    // vertical bar and 3 allows both. An allowed bar still hides when the content fits.
    m_scrollBars = std::clamp(which, 0, 3);
    setHorizontalScrollBarPolicy((m_scrollBars & 1) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((m_scrollBars & 2) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TextControl::setControlChars(bool on)
{
    m_controlChars = on;
    applyTextOptions();
    viewport()->update();
}

void TextControl::setTableGridLines(bool on)
{
    m_gridLines = on;
    viewport()->update();
}

void TextControl::setInsertionMode(bool insert)
{
    if (insert == m_insertMode)
        return;
    m_insertMode = insert;
    viewport()->update();
    emit insertionModeChanged(insert);
}

int TextControl::languageOf(const QLocale &l)
{
    // Every German locale (Germany, Austria, Switzerland, ...) is 49: A4 and centimetres.
    if (l.language() == QLocale::German)
        return 49;
    // The other codes go by country and not by language: French in France gives 33, while French
    // in Switzerland falls to the default of 1.
    switch (l.territory()) {
    case QLocale::UnitedKingdom: return 44;
    case QLocale::France: return 33;
    case QLocale::Italy: return 39;
    case QLocale::Spain: return 34;
    case QLocale::Netherlands: return 31;
    default: return 1;
    }
}

int TextControl::Language() const { return languageOf(m_locale); }

double TextControl::viewScale() const
{
    // Result is viewport pixels per layout unit. 150 percent on a 144 dpi screen gives 1.5 * 144 /
    // 96 = 2.25. The lower bound keeps the scale above zero, since other methods divide by it.
    const double dpi = std::max(1, viewport()->logicalDpiX());
    return m_zoom / 100.0 * dpi / 96.0;
}

double TextControl::pageLeftUnits() const
{
    const double s = viewScale();
    const double vw = viewport()->width() / s;
    if (m_viewMode == PageView) {
        const double w = m_page.pageSizeUnits().width();
        // Centres the sheet while it is narrower than the view and otherwise keeps the usual gap,
        // so its left edge can be scrolled to.
        return std::max(gapUnits(), (vw - w) / 2.0);
    }
    return 8.0;
}

double TextControl::pageTopUnits(int pageIndex) const
{
    // There is a gap above each sheet: with a height of 1000 and a gap of 20, the first starts at
    // 20 and the second at 1040.
    const double h = m_page.pageSizeUnits().height();
    return gapUnits() + pageIndex * (h + gapUnits());
}

// The document is one continuous column; page view cuts it into pieces of one text height and puts
// each on its sheet. With a text height of 900, y = 1000 lies 100 below the top of the second
// page's text area. The scroll offset is taken off last, in pixels.
QPointF TextControl::docToView(const QPointF &d) const
{
    const double s = viewScale();
    const QRectF text = m_page.textRectUnits();
    QPointF v;
    if (m_viewMode == PageView) {
        const int n = std::clamp(int(std::floor(d.y() / text.height())), 0, kMaxPages - 1);
        v = QPointF(pageLeftUnits() + text.left() + d.x(),
                    pageTopUnits(n) + text.top() + (d.y() - n * text.height()));
    } else {
        v = QPointF(pageLeftUnits() + d.x(), d.y());
    }
    return QPointF(v.x() * s - horizontalScrollBar()->value(), v.y() * s - verticalScrollBar()->value());
}

// The inverse of docToView(). Points in a margin or between sheets have no counterpart in the
// document, so page view moves them to the nearest y of the chosen page's text.
QPointF TextControl::viewToDoc(const QPointF &vp, int *pageIndex) const
{
    const double s = viewScale();
    const QPointF v((vp.x() + horizontalScrollBar()->value()) / s,
                    (vp.y() + verticalScrollBar()->value()) / s);
    const QRectF text = m_page.textRectUnits();
    if (m_viewMode == PageView) {
        const double h = m_page.pageSizeUnits().height();
        const int pages = CurrentPages();
        int n = int(std::floor((v.y() - gapUnits()) / (h + gapUnits())));
        // Limits to pages that exist, so a click above the first or below the last sheet still
        // finds a page.
        n = std::clamp(n, 0, pages - 1);
        if (pageIndex)
            *pageIndex = n;
        double y = v.y() - pageTopUnits(n) - text.top();
        // Staying 0.01 below the full height keeps the point on this page; the full height would
        // already be the first line of the next.
        y = std::clamp(y, 0.0, text.height() - 0.01);
        return QPointF(v.x() - pageLeftUnits() - text.left(), n * text.height() + y);
    }
    if (pageIndex)
        *pageIndex = std::clamp(int(v.y() / text.height()), 0, kMaxPages - 1);
    return QPointF(v.x() - pageLeftUnits(), std::max(0.0, v.y()));
}

void TextControl::updateScrollBars()
{
    if (!doc())
        return;
    const double s = viewScale();
    const int pages = CurrentPages();
    double w, h;
    if (m_viewMode == PageView) {
        const QSizeF sheet = m_page.pageSizeUnits();
        w = sheet.width() + 2 * gapUnits();
        // One gap above each sheet plus one below the last, matching pageTopUnits().
        h = pages * (sheet.height() + gapUnits()) + gapUnits();
    } else {
        const QRectF text = m_page.textRectUnits();
        w = text.width() + 16;
        // The larger value wins, so that the empty rest of the last page can be scrolled to as
        // well.
        h = std::max(doc()->documentLayout()->documentSize().height(), double(pages) * text.height());
    }
    const QSize vs = viewport()->size();
    horizontalScrollBar()->setPageStep(vs.width());
    verticalScrollBar()->setPageStep(vs.height());
    // The range is what does not fit: content of 1500 pixels in a view of 600 gives 0 to 900.
    // Smaller content gives an empty range.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(w * s)) - vs.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(h * s)) - vs.height()));
    // Tells listeners such as the status bar about a new page count, even when typing caused it.
    // The count is stored before the signal goes out, so a slot that leads back here does not emit
    // it again.
    if (pages != m_lastPages) {
        m_lastPages = pages;
        emit viewChanged();
    }
}

// The position is reported as if the sheets were stacked without gaps. With a height of 1000 and a
// gap of 20, a view top of 1040 is the start of the second sheet and counts as 1000 units.
int TextControl::ScrollPosY() const
{
    const double s = viewScale();
    const double v = verticalScrollBar()->value() / s;
    if (m_viewMode == PageView) {
        const double h = m_page.pageSizeUnits().height();
        const int n = std::max(0, int(std::floor((v - gapUnits()) / (h + gapUnits()))));
        // A view top inside a gap counts as the end of the sheet above it, or as 0 before the
        // first sheet.
        const double within = std::clamp(v - pageTopUnits(n), 0.0, h);
        return int(std::lround(unitsToTwips(n * h + within)));
    }
    return int(std::lround(unitsToTwips(v)));
}

void TextControl::setScrollPosY(int twips)
{
    const double s = viewScale();
    double v = twipsToUnits(std::max(0, twips));
    if (m_viewMode == PageView) {
        const double h = m_page.pageSizeUnits().height();
        // The way back from ScrollPosY(): with a height of 1000 and a gap of 20, 1500 units fall
        // on the second sheet, which starts at 1040, so the view goes to 1540.
        const int n = int(v / h);
        v = pageTopUnits(n) + (v - n * h);
    }
    verticalScrollBar()->setValue(int(v * s));
}

int TextControl::ScrollPosX() const
{
    return int(std::lround(unitsToTwips(horizontalScrollBar()->value() / viewScale())));
}

// Gives the caret place for a text position in viewport pixels, scroll offset included. Painting
// of the blink, input methods and the hit test for inline pictures depend on it.
QRect TextControl::cursorRectOf(int position) const
{
    const QTextBlock block = doc()->findBlock(std::clamp(position, 0, TextLength()));
    if (!block.isValid() || !block.layout())
        return {};
    const QTextLayout *tl = block.layout();
    // Line lookup needs a position relative to its block, not to the document.
    const int rel = std::clamp(position, 0, TextLength()) - block.position();
    QTextLine line = tl->lineForTextPosition(rel);
    const QRectF br = doc()->documentLayout()->blockBoundingRect(block);
    QRectF r;
    if (line.isValid()) {
        const double x = line.cursorToX(rel);
        r = QRectF(br.left() + x, br.top() + line.y(), 1, line.height());
    } else {
        r = QRectF(br.left(), br.top(), 1, 14);
    }
    const QPointF tl2 = docToView(r.topLeft());
    const double s = viewScale();
    // Rounds outwards to whole pixels, and the width is at least one pixel at small zoom, so the
    // caret never shrinks away.
    return QRectF(tl2, QSizeF(std::max(1.0, s), r.height() * s)).toAlignedRect();
}

void TextControl::ensureCaretVisible()
{
    // The added border makes the scrolling stop with 20 pixels to spare at the sides and 4 above
    // and below.
    const QRect r = caretRect().adjusted(-20, -4, 20, 4);
    if (r.isNull())
        return;
    const QRect vp = viewport()->rect();
    // The rectangle is in viewport pixels, so the overshoot is the distance to scroll: a top of
    // -30 lowers the value by 30. If both ends stick out, the top and left win.
    if (r.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + r.top());
    else if (r.bottom() > vp.height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() - vp.height());
    if (r.left() < 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.left());
    else if (r.right() > vp.width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.right() - vp.width());
}

double TextControl::textOriginX() const
{
    // The x of the text's left edge in the viewport, with scrolling applied. Ruler::originX()
    // builds on it to line its scale up with the text.
    return docToView(QPointF(0, 0)).x();
}

int TextControl::positionAt(const QPoint &p) const
{
    const QPointF d = viewToDoc(p);
    // A fuzzy hit takes the nearest position when the point is beside the text. The callers still
    // treat a negative result as no hit.
    return doc()->documentLayout()->hitTest(d, Qt::FuzzyHit);
}

// ================================================================================================
// painting

void TextControl::drawContent(QPainter &p, const QRectF &clip, bool withCaret)
{
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    ctx.palette = palette();
    // The paper is drawn white whatever the colour theme, so the default text colour is fixed to
    // black; a dark theme would otherwise give light text on it.
    ctx.palette.setColor(QPalette::Text, Qt::black);
    ctx.palette.setColor(QPalette::Base, Qt::white);
    ctx.cursorPosition = -1;
    // A selection replaces the caret, and the caret shows only with the focus and in the bright
    // half of the blink.
    if (withCaret && hasFocus() && m_caretOn && !m_cursor.hasSelection()) {
        // Overwrite mode marks the character that typing would replace by inverting it. At the end
        // of a paragraph there is none to replace, so the normal caret is used.
        if (m_insertMode || m_cursor.atBlockEnd()) {
            ctx.cursorPosition = m_cursor.position();
        } else {
            QAbstractTextDocumentLayout::Selection over;
            over.cursor = m_cursor;
            over.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            over.format.setBackground(Qt::black);
            over.format.setForeground(Qt::white);
            ctx.selections.append(over);
        }
    }
    if (m_cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = m_cursor;
        // Without the focus the selection stays visible in the palette's inactive colours.
        const QPalette::ColorGroup g = hasFocus() ? QPalette::Active : QPalette::Inactive;
        sel.format.setBackground(palette().brush(g, QPalette::Highlight));
        sel.format.setForeground(palette().brush(g, QPalette::HighlightedText));
        ctx.selections.append(sel);
    }
    // Frames and table grid lines follow the text, so they are painted over the backgrounds the
    // layout draws.
    doc()->documentLayout()->draw(&p, ctx);
    drawParagraphFrames(&p, doc(), clip);
    if (m_gridLines)
        drawTableGridLines(&p, doc(), clip);
}

void TextControl::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Runs before the draw methods, which take page count and block positions from the layout.
    applyPageLayout(doc(), m_page);
    if (m_viewMode == PageView)
        drawPageView(p, e->rect());
    else
        drawNormalView(p, e->rect());
}

void TextControl::drawPageView(QPainter &p, const QRect &exposed)
{
    p.fillRect(exposed, QColor(0x80, 0x80, 0x80));
    const double s = viewScale();
    const QSizeF sheet = m_page.pageSizeUnits();
    const QRectF text = m_page.textRectUnits();
    const int pages = CurrentPages();
    const double x0 = pageLeftUnits();
    const double vy0 = (exposed.top() + verticalScrollBar()->value()) / s;
    // QRect::bottom() names the last row inside the rectangle, so one is added to get its lower
    // edge.
    const double vy1 = (exposed.bottom() + 1 + verticalScrollBar()->value()) / s;
    const double step = sheet.height() + gapUnits();
    // Only sheets that touch the exposed strip are drawn, which keeps a blinking caret cheap in a
    // long letter. The clamp covers strips lying wholly in a gap or below the last sheet.
    const int first = std::clamp(int(std::floor((vy0 - gapUnits()) / step)), 0, pages - 1);
    const int last = std::clamp(int(std::floor((vy1 - gapUnits()) / step)), 0, pages - 1);
    const QList<PagePicture> pics = pagePictures();

    for (int n = first; n <= last; ++n) {
        p.save();
        p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        p.scale(s, s);
        // From here to the restore the origin is the sheet's top left corner, in layout units.
        p.translate(x0, pageTopUnits(n));
        const QRectF paper(QPointF(0, 0), sheet);
        // Shadow, paper, edge.
        const double sh = 4.0 / std::max(0.25, s) ;
        p.fillRect(paper.translated(sh, sh), QColor(0x40, 0x40, 0x40));
        p.fillRect(paper, Qt::white);
        // A pen of width 0 stays one pixel wide at any zoom.
        QPen edge(QColor(0x30, 0x30, 0x30), 0);
        p.setPen(edge);
        p.drawRect(paper);
        // Corner marks of the text area, as word processors show the margins.
        QPen marks(QColor(0xA0, 0xA0, 0xA0), 0);
        p.setPen(marks);
        const double m = 12;
        const QRectF t = text;
        p.drawLine(QPointF(t.left() - m, t.top()), t.topLeft());
        p.drawLine(QPointF(t.left(), t.top() - m), t.topLeft());
        p.drawLine(QPointF(t.right() + m, t.top()), t.topRight());
        p.drawLine(QPointF(t.right(), t.top() - m), t.topRight());
        p.drawLine(QPointF(t.left() - m, t.bottom()), t.bottomLeft());
        p.drawLine(QPointF(t.left(), t.bottom() + m), t.bottomLeft());
        p.drawLine(QPointF(t.right() + m, t.bottom()), t.bottomRight());
        p.drawLine(QPointF(t.right(), t.bottom() + m), t.bottomRight());

        // The page's text band with caret and selection.
        const double bandTop = n * text.height();
        p.save();
        p.setClipRect(paper, Qt::IntersectClip);
        // Moves the page's piece of the column to its text area. For the second page with a text
        // height of 900, the piece from 900 to 1800 is shifted up by 900.
        p.translate(text.left(), text.top() - bandTop);
        // The clip is as wide as the sheet, so frames and bars may reach into the margins, but
        // only one text height tall, so lines of the neighbouring pages do not show.
        const QRectF clip(-text.left(), bandTop, sheet.width(), text.height());
        p.setClipRect(clip, Qt::IntersectClip);
        drawContent(p, clip, true);
        p.restore();
        // Pictures fixed on this page, and the selection frame of the chosen one.
        for (int i = 0; i < pics.size(); ++i) {
            const PagePicture &pic = pics[i];
            if (pic.page != n)
                continue;
            const QRectF r(twipsToUnits(pic.x), twipsToUnits(pic.y), twipsToUnits(pic.width),
                           twipsToUnits(pic.height));
            p.drawImage(r, pic.image);
            if (i == m_selectedFixed) {
                p.setPen(QPen(palette().color(QPalette::Highlight), 0, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                // Divided by the scale so that the handles measure 5 pixels at any zoom.
                const double hs = 5.0 / s;
                for (const QPointF &c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                    p.fillRect(QRectF(c - QPointF(hs / 2, hs / 2), QSizeF(hs, hs)),
                               palette().color(QPalette::Highlight));
            }
        }
        p.restore();
    }
}

void TextControl::drawNormalView(QPainter &p, const QRect &exposed)
{
    p.fillRect(exposed, Qt::white);
    const double s = viewScale();
    const QRectF text = m_page.textRectUnits();
    p.save();
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    p.scale(s, s);
    p.translate(pageLeftUnits(), 0);
    // The exposed strip in document units, with 2 units to spare at the bottom for rounding. It
    // spans the full width, since drawing is limited by height.
    const QRectF clip(-pageLeftUnits(), (exposed.top() + verticalScrollBar()->value()) / s,
                      (viewport()->width() + horizontalScrollBar()->value()) / s + pageLeftUnits(),
                      exposed.height() / s + 2);
    drawContent(p, clip, true);
    // Page breaks.
    const int pages = CurrentPages();
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 0, Qt::DashLine));
    // Breaks lie between pages, so counting starts at 1 and a letter of one page gets no line.
    for (int n = 1; n < pages; ++n) {
        const double y = n * text.height();
        if (y >= clip.top() - 1 && y <= clip.bottom() + 1)
            p.drawLine(QPointF(-pageLeftUnits(), y), QPointF(text.width() + 8, y));
    }
    // Fixed pictures at their place relative to the text.
    const QList<PagePicture> pics = pagePictures();
    for (int i = 0; i < pics.size(); ++i) {
        const PagePicture &pic = pics[i];
        // Fixed pictures are placed from the corner of the sheet, but here the text starts at the
        // origin and the margins are missing, so these are subtracted.
        const QRectF r(twipsToUnits(pic.x) - text.left(),
                       pic.page * text.height() + twipsToUnits(pic.y) - text.top(),
                       twipsToUnits(pic.width), twipsToUnits(pic.height));
        if (!r.intersects(clip))
            continue;
        p.drawImage(r, pic.image);
        if (i == m_selectedFixed) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 0, Qt::DashLine));
            p.drawRect(r);
        }
    }
    p.restore();
}

QList<PagePicture> TextControl::pagePictures() const
{
    QList<PagePicture> out;
    out.reserve(m_letter.fixed.size());
    // The letter counts pages from 1 and the painter from 0. QImage shares its pixels on copying,
    // so building this list at each paint is cheap.
    for (const letter::FixedObject &f : m_letter.fixed)
        out.append(PagePicture{f.image, f.page - 1, f.x, f.y, f.width, f.height});
    return out;
}

void TextControl::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
    // A resize can shift the centred sheet without any scrolling, and the ruler needs to hear of
    // it.
    emit viewChanged();
}

void TextControl::showEvent(QShowEvent *e)
{
    QAbstractScrollArea::showEvent(e);
    updateScrollBars();
}

void TextControl::scrollContentsBy(int, int)
{
    // The default would move the viewport widget's pixels; here the offset is part of the
    // painting, so a repaint does the scrolling.
    viewport()->update();
    emit viewChanged();
}

// Serves two timers: one scrolls while a selection is dragged outside the view, the other blinks
// the caret.
void TextControl::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_autoScroll.timerId()) {
        const QRect vr = viewport()->rect();
        // The step equals the distance of the mouse from the edge, so pulling further away scrolls
        // faster: 30 pixels below the view scrolls 30 pixels per tick.
        const int dy = m_dragPoint.y() < vr.top() ? m_dragPoint.y() - vr.top()
                       : m_dragPoint.y() > vr.bottom() ? m_dragPoint.y() - vr.bottom() : 0;
        const int dx = m_dragPoint.x() < vr.left() ? m_dragPoint.x() - vr.left()
                       : m_dragPoint.x() > vr.right() ? m_dragPoint.x() - vr.right() : 0;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
        // The mouse is outside, so the nearest point inside the view is tested; the selection then
        // grows to the text just scrolled in.
        const QPoint inside(std::clamp(m_dragPoint.x(), 0, vr.right()), std::clamp(m_dragPoint.y(), 0, vr.bottom()));
        const int pos = positionAt(inside);
        if (pos >= 0 && pos != m_cursor.position()) {
            m_cursor.setPosition(pos, QTextCursor::KeepAnchor);
            onCursorMoved();
        }
        return;
    }
    if (e->timerId() == m_blink.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update(caretRect().adjusted(-2, -2, 2, 2));
        return;
    }
    QAbstractScrollArea::timerEvent(e);
}

void TextControl::restartBlink()
{
    // The caret is made visible at once, so it does not vanish while it is being moved.
    m_caretOn = true;
    const int t = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers a full cycle of on and off, hence the half. A time of 0 means the
    // platform wants a steady caret.
    if (hasFocus() && t > 0)
        m_blink.start(t / 2, this);
    else
        m_blink.stop();
}

void TextControl::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    // Makes the shared bars show this control as soon as it can be typed in.
    activateBars();
    restartBlink();
    viewport()->update();
}

void TextControl::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    m_blink.stop();
    viewport()->update();
}

// ================================================================================================
// keyboard

void TextControl::moveCaret(QTextCursor::MoveOperation op, QTextCursor::MoveMode mode, int n)
{
    m_cursor.movePosition(op, mode, n);
    // A caret movement drops the picture selection, so that the next Delete works on the text
    // again.
    m_selectedFixed = -1;
    ensureCaretVisible();
    onCursorMoved();
}

void TextControl::movePage(bool down, QTextCursor::MoveMode mode)
{
    // Measured before scrolling: the caret is then set to the text that appears at the same spot
    // of the view, so it seems to stay while the text moves by one view height.
    const QRect cr = caretRect();
    const int h = viewport()->height();
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (down ? h : -h));
    const QPoint target(cr.center().x(), std::clamp(cr.center().y(), 0, h - 1));
    const int pos = positionAt(target);
    if (pos >= 0)
        m_cursor.setPosition(pos, mode);
    ensureCaretVisible();
    onCursorMoved();
}

void TextControl::typeText(const QString &text)
{
    if (text.isEmpty())
        return;
    // Overwriting deletes and inserts; the edit block makes Undo take back both in one step.
    m_cursor.beginEditBlock();
    // Selects as many characters as are typed, but stops at the paragraph's end, so the break is
    // kept. Typing "abc" in front of the last two letters replaces these two and adds the third.
    // An existing selection is replaced as in insert mode.
    if (!m_insertMode && !m_cursor.hasSelection() && !m_cursor.atBlockEnd()) {
        for (int i = 0; i < text.size() && !m_cursor.atBlockEnd(); ++i)
            m_cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    }
    m_cursor.insertText(text);
    m_cursor.endEditBlock();
    ensureCaretVisible();
    onCursorMoved();
}

// Offers the key to the owner first, then tries caret movement, commands, deletion, Enter and Tab,
// and types the key's text last. The order keeps shortcuts from being taken for text.
void TextControl::keyPressEvent(QKeyEvent *e)
{
    int code = controls::WindowsKeyCode(e->key());
    // A KeyDown handler can set the code to 0 to swallow the key. Keys that have no code to begin
    // with are therefore told apart by this copy and go on as usual.
    const int original = code;
    emit KeyDown(code, controls::WindowsShiftState(e->modifiers()));
    if (original != 0 && code == 0) {
        e->accept();
        return;
    }
    const auto sel = QTextCursor::KeepAnchor;
    const auto mv = QTextCursor::MoveAnchor;
    struct Nav { QKeySequence::StandardKey key; QTextCursor::MoveOperation op; QTextCursor::MoveMode mode; };
    // Matching by standard key follows the shortcuts of the platform. The select entries run the
    // same movement but keep the anchor.
    static const Nav navs[] = {
        {QKeySequence::MoveToNextChar, QTextCursor::Right, mv},
        {QKeySequence::MoveToPreviousChar, QTextCursor::Left, mv},
        {QKeySequence::MoveToNextWord, QTextCursor::WordRight, mv},
        {QKeySequence::MoveToPreviousWord, QTextCursor::WordLeft, mv},
        {QKeySequence::MoveToNextLine, QTextCursor::Down, mv},
        {QKeySequence::MoveToPreviousLine, QTextCursor::Up, mv},
        {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, mv},
        {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, mv},
        {QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfBlock, mv},
        {QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfBlock, mv},
        {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, mv},
        {QKeySequence::MoveToEndOfDocument, QTextCursor::End, mv},
        {QKeySequence::SelectNextChar, QTextCursor::Right, sel},
        {QKeySequence::SelectPreviousChar, QTextCursor::Left, sel},
        {QKeySequence::SelectNextWord, QTextCursor::WordRight, sel},
        {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft, sel},
        {QKeySequence::SelectNextLine, QTextCursor::Down, sel},
        {QKeySequence::SelectPreviousLine, QTextCursor::Up, sel},
        {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, sel},
        {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, sel},
        {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock, sel},
        {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock, sel},
        {QKeySequence::SelectStartOfDocument, QTextCursor::Start, sel},
        {QKeySequence::SelectEndOfDocument, QTextCursor::End, sel},
    };
    for (const Nav &n : navs) {
        if (e->matches(n.key)) {
            moveCaret(n.op, n.mode);
            e->accept();
            return;
        }
    }
    if (e->matches(QKeySequence::MoveToNextPage) || e->matches(QKeySequence::SelectNextPage)) {
        // The branch is entered for both variants, so the selecting one is asked for again to
        // choose the mode.
        movePage(true, e->matches(QKeySequence::SelectNextPage) ? sel : mv);
        return;
    }
    if (e->matches(QKeySequence::MoveToPreviousPage) || e->matches(QKeySequence::SelectPreviousPage)) {
        movePage(false, e->matches(QKeySequence::SelectPreviousPage) ? sel : mv);
        return;
    }
    if (e->matches(QKeySequence::Undo)) { Undo(); return; }
    if (e->matches(QKeySequence::Redo)) { Redo(); return; }
    if (e->matches(QKeySequence::Cut)) { Clip(1); return; }
    if (e->matches(QKeySequence::Copy)) { Clip(2); return; }
    if (e->matches(QKeySequence::Paste)) { Clip(3); return; }
    if (e->matches(QKeySequence::SelectAll)) { selectAll(); return; }
    // A mixed selection reports -1 and is switched on as a whole; only one that has the format
    // throughout is switched off.
    if (e->matches(QKeySequence::Bold)) { setFontBold(fontFlagState(Bold) != 1); return; }
    if (e->matches(QKeySequence::Italic)) { setFontItalic(fontFlagState(Italic) != 1); return; }
    if (e->matches(QKeySequence::Underline)) { setFontUnderline(fontFlagState(Underline) != 1); return; }

    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
        // A selected fixed picture takes the key before the text does, even if text is selected
        // too.
        if (m_selectedFixed >= 0) {
            removeFixedObject(m_selectedFixed);
            return;
        }
        const bool back = e->key() == Qt::Key_Backspace;
        const bool word = e->modifiers() & Qt::ControlModifier;
        // With Ctrl the word is first selected and then removed like any selection.
        if (!m_cursor.hasSelection() && word)
            m_cursor.movePosition(back ? QTextCursor::PreviousWord : QTextCursor::NextWord, sel);
        if (m_cursor.hasSelection())
            m_cursor.removeSelectedText();
        else if (back)
            m_cursor.deletePreviousChar();
        else
            m_cursor.deleteChar();
        ensureCaretVisible();
        onCursorMoved();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Shift+Enter breaks the line inside the paragraph, so both lines keep sharing indents,
        // spacing and list entry. Plain Enter starts a new paragraph.
        if (e->modifiers() & Qt::ShiftModifier)
            typeText(QString(QChar::LineSeparator));
        else {
            m_cursor.insertBlock();
            ensureCaretVisible();
            onCursorMoved();
        }
        return;
    }
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        if (QTextTable *t = m_cursor.currentTable()) {
            // In a table the Tab key walks the cells.
            const QTextTableCell c = t->cellAt(m_cursor);
            // Cells are numbered row by row. In a table of 3 columns, row 1 and column 2 is cell
            // 5; Tab goes to 6, which is row 2 and column 0.
            int idx = c.row() * t->columns() + c.column() + (e->key() == Qt::Key_Backtab ? -1 : 1);
            // Tab in the last cell and Shift+Tab in the first stay where they are; no row is
            // added.
            idx = std::clamp(idx, 0, t->rows() * t->columns() - 1);
            m_cursor = t->cellAt(idx / t->columns(), idx % t->columns()).firstCursorPosition();
            ensureCaretVisible();
            onCursorMoved();
            return;
        }
        if (e->key() == Qt::Key_Tab && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            typeText(QStringLiteral("\t"));
            return;
        }
    }
    if (e->key() == Qt::Key_Escape) {
        m_selectedFixed = -1;
        viewport()->update();
        // Left unaccepted, so that a dialog around the control can still close on Escape.
        e->ignore();
        return;
    }
    const QString t = e->text();
    // Text must start with a printable character or a tab. What remains is ignored and so handed
    // to the parent widget.
    if (!t.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        && (t.at(0).isPrint() || t.at(0) == QLatin1Char('\t'))) {
        typeText(t);
        return;
    }
    e->ignore();
}

void TextControl::inputMethodEvent(QInputMethodEvent *e)
{
    if (!e->commitString().isEmpty() || e->replacementLength()) {
        if (e->replacementLength()) {
            // Only text of the caret's paragraph is replaced; a range reaching outside it is
            // ignored rather than cutting whatever lies at the positions it names.
            const QTextBlock b = m_cursor.block();
            // The input method names the range relative to the caret. The wider type keeps the
            // sums from overflowing before they are checked.
            const long long from = m_cursor.position() + static_cast<long long>(e->replacementStart());
            const long long to = from + e->replacementLength();
            // The end must lie before the end of the block, whose length includes the paragraph
            // break, so the break itself cannot be replaced.
            if (from >= b.position() && from <= to && to < b.position() + b.length()) {
                m_cursor.setPosition(int(from));
                m_cursor.setPosition(int(to), QTextCursor::KeepAnchor);
            }
        }
        typeText(e->commitString());
    }
    QTextLayout *tl = m_cursor.block().layout();
    if (tl) {
        // Text still being composed is shown by the layout only and is not part of the document or
        // its undo stack. An empty string removes it again after the commit.
        tl->setPreeditArea(m_cursor.position() - m_cursor.block().position(), e->preeditString());
        // The preedit text changes the line widths without an edit, so the paragraph is marked for
        // a new layout.
        doc()->markContentsDirty(m_cursor.block().position(), m_cursor.block().length());
    }
    e->accept();
}

QVariant TextControl::inputMethodQuery(Qt::InputMethodQuery q) const
{
    switch (q) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return caretRect();
    case Qt::ImFont: return m_cursor.charFormat().font();
    // Positions are relative to the paragraph because the surrounding text handed out below is
    // just that paragraph.
    case Qt::ImCursorPosition: return m_cursor.position() - m_cursor.block().position();
    case Qt::ImAnchorPosition: return m_cursor.anchor() - m_cursor.block().position();
    case Qt::ImSurroundingText: return m_cursor.block().text();
    case Qt::ImCurrentSelection: return SelText();
    case Qt::ImMaximumTextLength: return QVariant();
    default: return QAbstractScrollArea::inputMethodQuery(q);
    }
}

// ================================================================================================
// mouse

QRectF TextControl::fixedPictureViewRect(int i) const
{
    // Follows the placing of drawPageView() and drawNormalView(). If one of them changes, this
    // must too, or clicks miss the picture.
    const letter::FixedObject &f = m_letter.fixed.at(i);
    const double s = viewScale();
    QRectF r(twipsToUnits(f.x), twipsToUnits(f.y), twipsToUnits(f.width), twipsToUnits(f.height));
    const int page = std::max(0, f.page - 1);
    if (m_viewMode == PageView) {
        r.translate(pageLeftUnits(), pageTopUnits(page));
    } else {
        const QRectF text = m_page.textRectUnits();
        r.translate(pageLeftUnits() - text.left(), page * text.height() - text.top());
    }
    return QRectF(r.left() * s - horizontalScrollBar()->value(), r.top() * s - verticalScrollBar()->value(),
                  r.width() * s, r.height() * s);
}

int TextControl::fixedPictureAt(const QPointF &vp) const
{
    // Pictures are painted in list order, so the search runs backwards to find the one on top.
    for (int i = int(m_letter.fixed.size()) - 1; i >= 0; --i)
        if (fixedPictureViewRect(i).contains(vp))
            return i;
    return -1;
}

void TextControl::mousePressEvent(QMouseEvent *e)
{
    setFocus(Qt::MouseFocusReason);
    int button = 0;
    if (e->button() == Qt::LeftButton) button = 1;
    else if (e->button() == Qt::RightButton) button = 2;
    else if (e->button() == Qt::MiddleButton) button = 4;
    const double s = viewScale();
    // Coordinates go out in twips with the zoom removed, measured from the corner of the viewport
    // without the scroll offset.
    emit MouseDown(button, controls::WindowsShiftState(e->modifiers()), int(std::lround(e->position().x() / s * kTwipsPerUnit)),
                   int(std::lround(e->position().y() / s * kTwipsPerUnit)));
    // Remembered for any button, so that mouseReleaseEvent() can emit Click for right and middle
    // presses too.
    m_pressInside = true;
    if (e->button() != Qt::LeftButton)
        return;
    // Pictures are tested before the text, since they are painted over it and would otherwise be
    // out of reach.
    const int fixed = fixedPictureAt(e->position());
    if (fixed >= 0) {
        selectFixedObject(fixed);
        m_dragFixed = fixed;
        m_dragFixedStart = e->position();
        // Where the drag began serves twice: moves are computed from it, and the release uses it
        // to build the undo state.
        m_dragFixedOrigin = QPoint(m_letter.fixed[fixed].x, m_letter.fixed[fixed].y);
        return;
    }
    if (m_selectedFixed >= 0) {
        m_selectedFixed = -1;
        viewport()->update();
    }
    const int pos = positionAt(e->position().toPoint());
    if (pos < 0)
        return;
    // The timer is started by the double click, so a third press within the system's interval
    // arrives here.
    if (m_tripleClick.isValid() && !m_tripleClick.hasExpired(QGuiApplication::styleHints()->mouseDoubleClickInterval())) {
        // The third click selects the paragraph.
        m_tripleClick.invalidate();
        m_cursor.setPosition(pos);
        m_cursor.movePosition(QTextCursor::StartOfBlock);
        m_cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        onCursorMoved();
        return;
    }
    // A click on an inline picture selects it (the picture is then the current object).
    if (!(e->modifiers() & Qt::ShiftModifier)) {
        // The hit test returns the nearer edge of a character, so a click on a picture gives the
        // position before or behind it. Both neighbours are checked.
        for (int p : {pos - 1, pos}) {
            if (p < 0 || p >= TextLength() || doc()->characterAt(p) != QChar::ObjectReplacementCharacter)
                continue;
            QTextCursor k(doc());
            // A cursor reports the format of the character before it, so it stands at p + 1 to
            // learn about p.
            k.setPosition(p + 1);
            if (!k.charFormat().isImageFormat())
                continue;
            const QRect a = cursorRectOf(p), b = cursorRectOf(p + 1);
            const QPoint at = e->position().toPoint();
            // The carets before and behind the picture enclose it if they are on one line; the
            // click must lie between them.
            if (a.top() == b.top() && at.x() >= a.left() && at.x() <= b.left() && at.y() >= a.top()
                && at.y() <= a.bottom()) {
                m_cursor.setPosition(p);
                m_cursor.setPosition(p + 1, QTextCursor::KeepAnchor);
                onCursorMoved();
                return;
            }
        }
    }
    m_cursor.setPosition(pos, (e->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor
                                                                   : QTextCursor::MoveAnchor);
    m_dragging = true;
    onCursorMoved();
}

void TextControl::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragFixed >= 0 && (e->buttons() & Qt::LeftButton)) {
        const double s = viewScale();
        // The distance is taken from the start of the drag and not from the last move, so rounding
        // to whole twips does not add up.
        const QPointF d = (e->position() - m_dragFixedStart) / s * kTwipsPerUnit;
        letter::FixedObject &f = m_letter.fixed[m_dragFixed];
        const PageGeometry g = m_page.sanitized();
        // At least one twip stays on the sheet, so the picture cannot be lost: one that is 3000
        // wide may go to -2999. The list is changed directly here; the undo entry follows on
        // release.
        f.x = std::clamp(int(m_dragFixedOrigin.x() + d.x()), -f.width + 1, g.width - 1);
        f.y = std::clamp(int(m_dragFixedOrigin.y() + d.y()), -f.height + 1, g.height - 1);
        viewport()->update();
        return;
    }
    if (!m_dragging || !(e->buttons() & Qt::LeftButton))
        return;
    m_dragPoint = e->position().toPoint();
    // Outside the view the selection goes on growing while the view scrolls.
    if (viewport()->rect().contains(m_dragPoint))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, this);
    const int pos = positionAt(e->position().toPoint());
    // Small moves within one character change nothing and cause no signals.
    if (pos >= 0 && pos != m_cursor.position()) {
        m_cursor.setPosition(pos, QTextCursor::KeepAnchor);
        ensureCaretVisible();
        onCursorMoved();
    }
}

void TextControl::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_dragFixed >= 0) {
        const letter::FixedObject &f = m_letter.fixed[m_dragFixed];
        // A plain click on a picture leaves its place alone and so makes no undo step.
        if (f.x != m_dragFixedOrigin.x() || f.y != m_dragFixedOrigin.y()) {
            // The moves have already altered the list, so the old state is rebuilt from the
            // current one by putting the starting place back.
            QList<letter::FixedObject> before = m_letter.fixed;
            before[m_dragFixed].x = m_dragFixedOrigin.x();
            before[m_dragFixed].y = m_dragFixedOrigin.y();
            const int keep = m_dragFixed;
            // Clears the picture selection, which is why the index is put back afterwards and the
            // moved picture stays selected.
            changeFixedObjects(m_letter.fixed, &before);
            m_selectedFixed = keep;
        }
        m_dragFixed = -1;
    }
    m_dragging = false;
    m_autoScroll.stop();
    // A press that started here and was dragged out before the release does not count as a click.
    if (m_pressInside && rect().contains(e->position().toPoint()))
        emit Click();
    m_pressInside = false;
}

void TextControl::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int pos = positionAt(e->position().toPoint());
    if (pos < 0)
        return;
    m_cursor.setPosition(pos);
    m_cursor.select(QTextCursor::WordUnderCursor);
    // Starts the time in which mousePressEvent() takes a further press as the third click.
    m_tripleClick.start();
    onCursorMoved();
}

void TextControl::contextMenuEvent(QContextMenuEvent *e)
{
    // The right button belongs to the owner (it toggles the zoom); no menu of our own.
    e->accept();
}

void TextControl::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // A wheel notch is 120, so each one changes the zoom by 10 percentage points; the division
        // drops movements smaller than a notch. setZoomFactor() keeps the limits.
        const int steps = e->angleDelta().y() / 120;
        if (steps)
            setZoomFactor(m_zoom + steps * 10);
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

// ================================================================================================
// page

void TextControl::setPageWidth(int t) { m_page.width = std::clamp(t, PageGeometry::kMinSide, PageGeometry::kMaxSide); relayout(); }
void TextControl::setPageHeight(int t) { m_page.height = std::clamp(t, PageGeometry::kMinSide, PageGeometry::kMaxSide); relayout(); }
void TextControl::setPageMarginL(int t) { m_page.marginL = std::clamp(t, 0, PageGeometry::kMaxSide); relayout(); }
void TextControl::setPageMarginT(int t) { m_page.marginT = std::clamp(t, 0, PageGeometry::kMaxSide); relayout(); }
void TextControl::setPageMarginR(int t) { m_page.marginR = std::clamp(t, 0, PageGeometry::kMaxSide); relayout(); }
void TextControl::setPageMarginB(int t) { m_page.marginB = std::clamp(t, 0, PageGeometry::kMaxSide); relayout(); }

// Sets six values with one relayout, where the single setters lay out the letter once for each.
void TextControl::setPageGeometry(const PageGeometry &g)
{
    m_page.width = std::clamp(g.width, PageGeometry::kMinSide, PageGeometry::kMaxSide);
    m_page.height = std::clamp(g.height, PageGeometry::kMinSide, PageGeometry::kMaxSide);
    m_page.marginL = std::clamp(g.marginL, 0, PageGeometry::kMaxSide);
    m_page.marginT = std::clamp(g.marginT, 0, PageGeometry::kMaxSide);
    m_page.marginR = std::clamp(g.marginR, 0, PageGeometry::kMaxSide);
    m_page.marginB = std::clamp(g.marginB, 0, PageGeometry::kMaxSide);
    relayout();
}

int TextControl::CurrentPages() const
{
    // Counted anew at each call, from the text and the fixed pictures together, so it follows
    // edits without being told.
    return pageCount(doc(), m_page, pagePictures());
}

int TextControl::caretPage() const
{
    const QTextBlock b = m_cursor.block();
    const QRectF br = doc()->documentLayout()->blockBoundingRect(b);
    double y = br.top();
    // The block's top is not enough: a long paragraph may begin on an earlier page than the line
    // with the caret.
    if (b.layout()) {
        const QTextLine l = b.layout()->lineForTextPosition(m_cursor.position() - b.position());
        if (l.isValid())
            y += l.y();
    }
    const double h = m_page.textRectUnits().height();
    // With a text height of 900, y = 1000 gives 1 + 1 = 2.
    return std::clamp(int(y / h) + 1, 1, CurrentPages());
}

int TextControl::caretLine() const
{
    // Lines counted from the top of the caret's page; the cells of a table row share their lines.
    const QTextBlock cb = m_cursor.block();
    auto *layout = doc()->documentLayout();
    double caretY = layout->blockBoundingRect(cb).top();
    if (cb.layout()) {
        const QTextLine l = cb.layout()->lineForTextPosition(m_cursor.position() - cb.position());
        if (l.isValid())
            caretY += l.y();
    }
    const double h = m_page.textRectUnits().height();
    const double top = (caretPage() - 1) * h;
    // Line tops are collected as quarters of a unit. Equal heights, as in the cells of one table
    // row, fall together and count once, and small rounding differences disappear.
    std::set<long long> tops;
    for (QTextBlock b = doc()->begin(); b.isValid(); b = b.next()) {
        const QRectF br = layout->blockBoundingRect(b);
        // Paragraphs that end above the caret's page cannot add a line to it.
        if (br.bottom() < top)
            continue;
        // The count ends at the caret, so a block that starts below its line ends the search.
        if (br.top() > caretY + 0.5)
            break;
        const QTextLayout *tl = b.layout();
        // The block a table's start marker closes shows no line of its own.
        if (!tl || (doc()->characterAt(b.position() + b.length() - 1).unicode() == 0xfdd0
                    && !QTextCursor(b).currentTable()))
            continue;
        for (int i = 0; i < tl->lineCount(); ++i) {
            const double y = br.top() + tl->lineAt(i).y();
            // A paragraph running over from the previous page adds only its lines on this page.
            // The half unit absorbs rounding.
            if (y >= top - 0.5 && y <= caretY + 0.5)
                tops.insert(std::llround(y * 4));
        }
    }
    return std::max<int>(1, int(tops.size()));
}

int TextControl::caretColumn() const
{
    const QTextBlock b = m_cursor.block();
    const int rel = m_cursor.position() - b.position();
    if (b.layout()) {
        const QTextLine l = b.layout()->lineForTextPosition(rel);
        // Counts from 1 within the line as it is wrapped on screen; without layout it counts
        // within the paragraph.
        if (l.isValid())
            return rel - l.textStart() + 1;
    }
    return rel + 1;
}

// ================================================================================================
// text and selection

QString TextControl::Text() const { return doc()->toPlainText(); }

// The document counts its final paragraph break as a character, so an empty letter has length 0.
// It is also the last position a caret can take.
int TextControl::TextLength() const { return doc()->characterCount() - 1; }

void TextControl::setText(const QString &text)
{
    QTextCursor c(doc());
    // The edit block turns the removals and the insertion into one undo step.
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    // The new text takes the look of the old first character. The helper moves one character on
    // because a cursor reports the format of the one before it.
    const QTextCharFormat first = [&] {
        QTextCursor f(doc());
        f.movePosition(QTextCursor::NextCharacter);
        return f.charFormat();
    }();
    c.removeSelectedText();
    // Tables and other frames survive select-all removal only partially; take them out whole.
    while (!doc()->rootFrame()->childFrames().isEmpty()) {
        QTextFrame *f = doc()->rootFrame()->childFrames().first();
        QTextCursor fc(doc());
        // A frame is enclosed by marks just outside its first and last position. Selecting these
        // as well removes the table itself and not just the text of its cells.
        fc.setPosition(f->firstPosition() - 1);
        fc.setPosition(f->lastPosition() + 1, QTextCursor::KeepAnchor);
        fc.removeSelectedText();
    }
    // Taking out the frames can leave text behind that the first removal did not reach, so the
    // rest is cleared again.
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    c.setCharFormat(first);
    insertWithBreaks(c, text);
    c.endEditBlock();
    // A fresh cursor puts the caret at the start of the new text.
    m_cursor = QTextCursor(doc());
    onCursorMoved();
}

// The lower end of the selection, whichever way it was made; without one it is the caret.
int TextControl::SelStart() const { return m_cursor.selectionStart(); }
int TextControl::SelLength() const { return m_cursor.selectionEnd() - m_cursor.selectionStart(); }

void TextControl::setSelStart(int pos)
{
    // Also drops the selection, so a caller sets the start first and the length after it.
    m_cursor.setPosition(std::clamp(pos, 0, TextLength()));
    m_selectedFixed = -1;
    onCursorMoved();
}

void TextControl::setSelLength(int length)
{
    const int start = m_cursor.selectionStart();
    // A negative length selects to the end of the text, and a length beyond the end is cut. The
    // caret ends up at the end of the selection.
    const int end = length < 0 ? TextLength() : std::clamp(start + length, start, TextLength());
    m_cursor.setPosition(start);
    m_cursor.setPosition(end, QTextCursor::KeepAnchor);
    onCursorMoved();
}

// Has the same length as SelLength(), because plainOf() replaces characters one for one.
QString TextControl::SelText() const { return plainOf(m_cursor.selectedText()); }

void TextControl::setSelText(const QString &text)
{
    m_cursor.beginEditBlock();
    insertWithBreaks(m_cursor, text);
    m_cursor.endEditBlock();
    onCursorMoved();
}

void TextControl::selectAll()
{
    m_cursor.select(QTextCursor::Document);
    onCursorMoved();
}

// ================================================================================================
// character formats

QTextCursor TextControl::formatCursor() const
{
    // With m_formatSelection off, character formats apply to the whole text and are read from it
    // as well, whatever is selected.
    if (!m_formatSelection) {
        QTextCursor c(doc());
        c.select(QTextCursor::Document);
        return c;
    }
    return m_cursor;
}

// The list holds at least one entry, and the getters rely on that when they call first(). Without
// a selection it is the format that typing would use.
QList<QTextCharFormat> TextControl::selectionCharFormats() const
{
    const QTextCursor c = formatCursor();
    QList<QTextCharFormat> out;
    if (!c.hasSelection()) {
        out.append(c.charFormat());
        return out;
    }
    const int a = c.selectionStart(), b = c.selectionEnd();
    for (QTextBlock blk = doc()->findBlock(a); blk.isValid() && blk.position() < b; blk = blk.next()) {
        for (QTextBlock::iterator it = blk.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragments that only touch an end of the selection do not belong to it and would make
            // a uniform selection look mixed.
            if (f.position() + f.length() <= a || f.position() >= b)
                continue;
            out.append(f.charFormat());
        }
    }
    // A selection of nothing but empty paragraphs has no fragments; the format at its end stands
    // in.
    if (out.isEmpty()) {
        QTextCursor k(doc());
        k.setPosition(b);
        out.append(k.charFormat());
    }
    return out;
}

void TextControl::mergeCharFormat(const QTextCharFormat &fmt)
{
    QTextCursor c = formatCursor();
    if (!m_formatSelection) {
        c.mergeCharFormat(fmt);
        // The whole text is changed through the other cursor. Merging here too makes the next
        // typed text follow, even in an empty letter.
        m_cursor.mergeCharFormat(fmt);
    } else {
        m_cursor.mergeCharFormat(fmt);
    }
    viewport()->update();
    emit formatChanged();
}

QString TextControl::FontName() const
{
    const QList<QTextCharFormat> fs = selectionCharFormats();
    QString name = familyOf(fs.first());
    // An empty name means that the selection mixes several fonts. A selection without a font of
    // its own gets the default family below.
    for (const QTextCharFormat &f : fs)
        if (familyOf(f) != name)
            return {};
    if (name.isEmpty())
        name = doc()->defaultFont().family();
    return name;
}

void TextControl::setFontName(const QString &family)
{
    if (family.isEmpty())
        return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    mergeCharFormat(f);
}

double TextControl::FontSize() const
{
    const QList<QTextCharFormat> fs = selectionCharFormats();
    auto sizeOf = [this](const QTextCharFormat &f) {
        const double s = f.fontPointSize();
        // Unset sizes are resolved before comparing, so text without a size and text set to the
        // default size count as equal.
        return s > 0 ? s : doc()->defaultFont().pointSizeF();
    };
    const double s = sizeOf(fs.first());
    // Zero reports mixed sizes; setFontSize() rejects it, so writing the value back changes
    // nothing.
    for (const QTextCharFormat &f : fs)
        if (sizeOf(f) != s)
            return 0;
    return s;
}

void TextControl::setFontSize(double points)
{
    // Written as a negated range so that NaN fails the test as well.
    if (!(points >= 1 && points <= 1638))
        return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeCharFormat(f);
}

// Three states: 1 when the whole selection has the format, 0 when none of it has, and -1 when it
// is mixed.
int TextControl::fontFlagState(FontFlag which) const
{
    auto get = [which](const QTextCharFormat &f) {
        switch (which) {
        // Semi-bold and heavier weights count as bold, although setFontBold() sets just two
        // weights.
        case Bold: return f.fontWeight() >= QFont::DemiBold;
        case Italic: return f.fontItalic();
        case Underline: return f.fontUnderline();
        case Strikethru: return f.fontStrikeOut();
        }
        return false;
    };
    const QList<QTextCharFormat> fs = selectionCharFormats();
    const bool v = get(fs.first());
    for (const QTextCharFormat &f : fs)
        if (get(f) != v)
            return -1;
    return v ? 1 : 0;
}

// The plain getters report a mixed selection as false; fontFlagState() is needed to tell the
// difference.
bool TextControl::FontBold() const { return fontFlagState(Bold) == 1; }
bool TextControl::FontItalic() const { return fontFlagState(Italic) == 1; }
bool TextControl::FontUnderline() const { return fontFlagState(Underline) == 1; }
bool TextControl::FontStrikethru() const { return fontFlagState(Strikethru) == 1; }

void TextControl::setFontBold(bool on)
{
    // The format holds a single property. Merging it leaves the font, size and colour of a mixed
    // selection as they are.
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeCharFormat(f);
}
void TextControl::setFontItalic(bool on) { QTextCharFormat f; f.setFontItalic(on); mergeCharFormat(f); }
void TextControl::setFontUnderline(bool on) { QTextCharFormat f; f.setFontUnderline(on); mergeCharFormat(f); }
void TextControl::setFontStrikethru(bool on) { QTextCharFormat f; f.setFontStrikeOut(on); mergeCharFormat(f); }

qint32 TextControl::ForeColor() const
{
    const QList<QTextCharFormat> fs = selectionCharFormats();
    auto colorOf = [](const QTextCharFormat &f) -> qint32 {
        // Text without a colour counts as black, the colour drawContent() uses for it.
        if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.foreground().style() == Qt::NoBrush)
            return 0;
        return toColorref(f.foreground().color());
    };
    const qint32 c = colorOf(fs.first());
    // -1 cannot be a colour, so it stands for a mixed selection. setForeColor() ignores negative
    // values, so handing it back does no harm to the text.
    for (const QTextCharFormat &f : fs)
        if (colorOf(f) != c)
            return -1;
    return c;
}

void TextControl::setForeColor(qint32 colorref)
{
    if (colorref < 0)
        return;
    QTextCharFormat f;
    f.setForeground(fromColorref(colorref));
    mergeCharFormat(f);
}

qint32 TextControl::TextBkColor() const
{
    const QList<QTextCharFormat> fs = selectionCharFormats();
    auto colorOf = [](const QTextCharFormat &f) -> qint32 {
        // No background reads as white, the colour of the paper.
        if (!f.hasProperty(QTextFormat::BackgroundBrush) || f.background().style() == Qt::NoBrush)
            return 0xFFFFFF;
        return toColorref(f.background().color());
    };
    const qint32 c = colorOf(fs.first());
    for (const QTextCharFormat &f : fs)
        if (colorOf(f) != c)
            return -1;
    return c;
}

void TextControl::setTextBkColor(qint32 colorref)
{
    if (colorref < 0)
        return;
    QTextCharFormat f;
    f.setBackground(fromColorref(colorref));
    mergeCharFormat(f);
}

// ================================================================================================
// paragraph formats

QList<QTextBlockFormat> TextControl::selectionBlockFormats() const
{
    QList<QTextBlockFormat> out;
    const int a = m_cursor.selectionStart(), b = m_cursor.selectionEnd();
    for (QTextBlock blk = doc()->findBlock(a); blk.isValid(); blk = blk.next()) {
        out.append(blk.blockFormat());
        // A block's length includes its break. A block at 10 with length 5 covers 10 to 14, so a
        // selection ending at 14 stops there, while one ending at 15 takes in the next block too.
        if (blk.position() + blk.length() > b)
            break;
    }
    if (out.isEmpty())
        out.append(m_cursor.blockFormat());
    return out;
}

// Changes the paragraphs touched by the selection through a callback on a copy of each format. It
// uses its own cursor, so the user's selection stays, and one edit block, so Undo takes back all
// of them together.
void TextControl::mergeBlockFormat(const std::function<void(QTextBlockFormat &)> &modify)
{
    const int a = m_cursor.selectionStart(), b = m_cursor.selectionEnd();
    QTextCursor c(doc());
    c.beginEditBlock();
    for (QTextBlock blk = doc()->findBlock(a); blk.isValid(); blk = blk.next()) {
        QTextBlockFormat f = blk.blockFormat();
        modify(f);
        c.setPosition(blk.position());
        // Sets the format instead of merging it. A merge would keep properties the callback has
        // cleared, and setFrameBits() removes frames by clearing them.
        c.setBlockFormat(f);
        if (blk.position() + blk.length() > b)
            break;
    }
    c.endEditBlock();
    viewport()->update();
    emit formatChanged();
}

namespace {
// Returns the value the paragraphs share, or differ when they do not agree. The list must not be
// empty.
template <typename Get> int common(const QList<QTextBlockFormat> &fs, Get get, int differ = -1)
{
    const int v = get(fs.first());
    for (const QTextBlockFormat &f : fs)
        if (get(f) != v)
            return differ;
    return v;
}
int alignOf(const QTextBlockFormat &f)
{
    // The mask drops vertical and absolute flags; what is not right, centred or justified counts
    // as left.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight) return 1;
    if (a & Qt::AlignHCenter) return 2;
    if (a & Qt::AlignJustify) return 3;
    return 0;
}
// Rounding to the nearest twip hides the small errors of storing lengths in floating-point units.
int tw(double units) { return int(std::lround(unitsToTwips(units))); }
} // namespace

int TextControl::Alignment() const { return common(selectionBlockFormats(), alignOf); }

void TextControl::setAlignment(int alignment)
{
    static const Qt::Alignment map[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify};
    if (alignment < 0 || alignment > 3)
        return;
    // The absolute flag keeps left and right as named in paragraphs that run from right to left,
    // where Qt would swap them.
    mergeBlockFormat([&](QTextBlockFormat &f) { f.setAlignment(map[alignment] | Qt::AlignAbsolute); });
}

int TextControl::IndentL() const
{
    return common(selectionBlockFormats(), [](const QTextBlockFormat &f) { return tw(f.leftMargin()); });
}
void TextControl::setIndentL(int t)
{
    mergeBlockFormat([&](QTextBlockFormat &f) {
        // The tab stops stay where they are on the ruler.
        const double left = twipsToUnits(std::clamp(t, 0, 31680));
        // Stops are stored relative to the left indent. Raising it from 0 to 48 gives a delta of
        // -48, so a stop at 100 is stored as 52 and still stands 100 from the text edge.
        const double delta = f.leftMargin() - left;
        if (delta != 0 && !f.tabPositions().isEmpty()) {
            QList<QTextOption::Tab> tabs;
            for (QTextOption::Tab tab : f.tabPositions()) {
                tab.position += delta;
                // Stops that the new indent has reached or passed are dropped.
                if (tab.position > 0)
                    tabs.append(tab);
            }
            f.setTabPositions(tabs);
        }
        f.setLeftMargin(left);
    });
}
int TextControl::IndentR() const
{
    return common(selectionBlockFormats(), [](const QTextBlockFormat &f) { return tw(f.rightMargin()); });
}
void TextControl::setIndentR(int t)
{
    mergeBlockFormat([&](QTextBlockFormat &f) { f.setRightMargin(twipsToUnits(std::clamp(t, 0, 31680))); });
}
int TextControl::IndentFL() const
{
    // -1 is a valid first-line indent, so INT_MIN reports paragraphs that differ. Callers must
    // test for it before calculating, as the ruler does.
    return common(selectionBlockFormats(), [](const QTextBlockFormat &f) { return tw(f.textIndent()); }, INT_MIN);
}
void TextControl::setIndentFL(int t)
{
    // Negative values are allowed here, unlike for the other indents, since they make a hanging
    // first line.
    mergeBlockFormat([&](QTextBlockFormat &f) { f.setTextIndent(twipsToUnits(std::clamp(t, -31680, 31680))); });
}
int TextControl::SpaceBefore() const
{
    return common(selectionBlockFormats(), [](const QTextBlockFormat &f) { return tw(f.topMargin()); });
}
void TextControl::setSpaceBefore(int t)
{
    mergeBlockFormat([&](QTextBlockFormat &f) { f.setTopMargin(twipsToUnits(std::clamp(t, 0, 31680))); });
}
int TextControl::SpaceAfter() const
{
    return common(selectionBlockFormats(), [](const QTextBlockFormat &f) { return tw(f.bottomMargin()); });
}
void TextControl::setSpaceAfter(int t)
{
    mergeBlockFormat([&](QTextBlockFormat &f) { f.setBottomMargin(twipsToUnits(std::clamp(t, 0, 31680))); });
}
int TextControl::LineSpacing() const
{
    return common(selectionBlockFormats(), [](const QTextBlockFormat &f) {
        // Fixed, minimum and other kinds of line height have no percentage and read as 100.
        return f.lineHeightType() == QTextBlockFormat::ProportionalHeight ? int(f.lineHeight()) : 100;
    });
}
void TextControl::setLineSpacing(int percent)
{
    const int p = std::clamp(percent, 50, 500);
    mergeBlockFormat([&](QTextBlockFormat &f) {
        // Plain single spacing is stored as such, the state of an untouched paragraph, and not as
        // 100 percent.
        if (p == 100)
            f.setLineHeight(0, QTextBlockFormat::SingleHeight);
        else
            f.setLineHeight(p, QTextBlockFormat::ProportionalHeight);
    });
}

// Qt measures a paragraph's tab stops from the start of each line, that is from the left indent
// (and, on the first line, the first-line indent too); word processors and the ruler measure
// them from the text area's left edge. The members convert with the left indent, which is exact
// for every line of paragraphs without a first-line indent.
QList<TabStop> TextControl::Tabs() const
{
    // Reads the caret's paragraph only, while setTabs() writes to all paragraphs of the selection.
    const QTextBlockFormat bf = m_cursor.blockFormat();
    QList<TabStop> out;
    for (const QTextOption::Tab &t : bf.tabPositions())
        out.append(TabStop{tw(t.position + bf.leftMargin()), t.type});
    return out;
}

void TextControl::setTabs(const QList<TabStop> &tabs)
{
    QList<TabStop> sorted = tabs;
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.position < b.position; });
    mergeBlockFormat([&](QTextBlockFormat &f) {
        QList<QTextOption::Tab> list;
        for (const TabStop &t : sorted) {
            // Worked out for each paragraph with its own indent: a stop 96 units from the text
            // edge is stored as 48 in a paragraph indented by 48. Stops at or left of the indent
            // are left out.
            const double rel = twipsToUnits(std::clamp(t.position, 0, 31680)) - f.leftMargin();
            if (rel > 0)
                list.append(QTextOption::Tab(rel, t.type));
        }
        f.setTabPositions(list);
    });
}

int TextControl::ListStyle() const
{
    const QTextList *l = m_cursor.currentList();
    if (!l)
        return 0;
    // The five numbering and lettering styles count as 2 and the remaining list styles, the
    // bullets, as 1; 0 means the caret is in no list.
    const auto s = l->format().style();
    return (s == QTextListFormat::ListDecimal || s == QTextListFormat::ListLowerAlpha
            || s == QTextListFormat::ListUpperAlpha || s == QTextListFormat::ListLowerRoman
            || s == QTextListFormat::ListUpperRoman) ? 2 : 1;
}

void TextControl::setListStyle(int style)
{
    m_cursor.beginEditBlock();
    if (style == 0) {
        const int a = m_cursor.selectionStart(), b = m_cursor.selectionEnd();
        for (QTextBlock blk = doc()->findBlock(a); blk.isValid() && blk.position() <= b; blk = blk.next()) {
            if (QTextList *l = blk.textList()) {
                // Taking a paragraph out of a list makes Qt pass the list's indent on to the
                // paragraph, which is why it is set to 0 below. The format must be read after this
                // call, or writing it back would restore the membership.
                l->remove(blk);
                QTextCursor c(blk);
                QTextBlockFormat f = blk.blockFormat();
                f.setIndent(0);
                c.setBlockFormat(f);
            }
        }
    } else {
        QTextListFormat lf;
        lf.setStyle(style == 2 ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        lf.setIndent(1);
        // An existing list is restyled as a whole, including items outside the selection.
        // Otherwise the selected paragraphs form a new list.
        if (QTextList *l = m_cursor.currentList())
            l->setFormat(lf);
        else
            m_cursor.createList(lf);
    }
    m_cursor.endEditBlock();
    emit formatChanged();
}

int TextControl::FrameStyle() const
{
    const QList<QTextBlockFormat> fs = selectionBlockFormats();
    // Starts with all bits set and keeps those common to the selected paragraphs, so a side that
    // only some of them have is reported as missing.
    int bits = 0xFF;
    for (const QTextBlockFormat &f : fs)
        bits &= frameBitsOf(f);
    return bits;
}

void TextControl::setFrameStyle(int word)
{
    // The word is applied to each paragraph's own bits, so parts it does not mention may go on
    // differing between paragraphs.
    mergeBlockFormat([&](QTextBlockFormat &f) { setFrameBits(f, applyFrameStyleWord(frameBitsOf(f), word)); });
}

int TextControl::FrameLineWidth() const
{
    return common(selectionBlockFormats(), [](const QTextBlockFormat &f) { return frameWidthOf(f); });
}
void TextControl::setFrameLineWidth(int t)
{
    mergeBlockFormat([&](QTextBlockFormat &f) { richtext::setFrameWidth(f, t); });
}
int TextControl::FrameDistance() const
{
    return common(selectionBlockFormats(), [](const QTextBlockFormat &f) { return frameDistanceOf(f); });
}
void TextControl::setFrameDistance(int t)
{
    // The namespace is needed: inside the class the plain name finds this method and not the free
    // function.
    mergeBlockFormat([&](QTextBlockFormat &f) { richtext::setFrameDistance(f, t); });
}

// ================================================================================================
// pictures

QString TextControl::ImageFilters()
{
    QStringList pats;
    for (const QByteArray &f : QImageReader::supportedImageFormats()) {
        const QString s = QString::fromLatin1(f).toLower();
        // Both spellings are listed because name filters can be case-sensitive.
        pats << QStringLiteral("*.") + s << QStringLiteral("*.") + s.toUpper();
    }
    pats.removeDuplicates();
    return QStringLiteral("Images (%1);;All Files (*)").arg(pats.join(QLatin1Char(' ')));
}

namespace {
// Reads a picture into memory, decoded and as raw bytes. The bytes are kept so that the letter can
// save the original file data. On failure error holds a text for the user and the other outputs
// are not to be used.
bool readPicture(const QString &file, QImage &image, QByteArray &data, QByteArray &format, QString &error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Can't open file: ") + file;
        return false;
    }
    constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;
    // Checked before reading, so that an oversized file is never pulled into memory.
    if (f.size() > kMaxBytes) {
        error = QStringLiteral("Picture too large: ") + file;
        return false;
    }
    data = f.readAll();
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    // The limit is in megabytes and applies to the decoded image, since a small file can unpack to
    // a huge one.
    r.setAllocationLimit(256);
    // The reader has no file name to go by, so the format is found from the content and not from
    // the extension.
    format = r.format().toLower();
    image = r.read();
    if (image.isNull()) {
        error = QStringLiteral("Not a picture: ") + file + QStringLiteral(" (") + r.errorString() + QLatin1Char(')');
        return false;
    }
    return true;
}
} // namespace

bool TextControl::ObjectInsertFixed(int type, const QString &file, int x, int y, int zoomX, int zoomY,
                                    int, int, int, int, int, int, int, int)
{
    // Type 0, a picture, is the one kind supported; anything else is reported and refused.
    if (type != 0) {
        reportError(QStringLiteral("Only pictures can be inserted."));
        return false;
    }
    letter::FixedObject pic;
    QString err;
    if (!readPicture(file, pic.image, pic.data, pic.format, err)) {
        reportError(err);
        return false;
    }
    const double zx = std::clamp(zoomX, 1, 1000) / 100.0, zy = std::clamp(zoomY, 1, 1000) / 100.0;
    // One image pixel counts as one layout unit. At 15 twips to the unit, 200 pixels at 50 percent
    // are 1500 twips. The minimum of 1 keeps a tiny picture from losing its size.
    pic.width = std::max(1, int(std::lround(pic.image.width() * kTwipsPerUnit * zx)));
    pic.height = std::max(1, int(std::lround(pic.image.height() * kTwipsPerUnit * zy)));
    const PageGeometry g = m_page.sanitized();
    const long long yy = std::max(0, y);
    int index = 0;
    if (m_viewMode == PageView) {
        // In page view y runs down over the stacked sheets without gaps: with a sheet height of
        // 16838, y = 20000 is on the second sheet at 3162.
        index = int(std::min<long long>(yy / g.height, kMaxPages - 1));
        pic.y = int(yy - static_cast<long long>(index) * g.height);
        pic.x = x;
    } else {
        // In normal view no margins are shown, so x and y count from the text's corner and y runs
        // over text heights. The margins are added to get the place on the sheet.
        const int textH = g.height - g.marginT - g.marginB;
        index = int(std::min<long long>(yy / textH, kMaxPages - 1));
        pic.y = g.marginT + int(yy - static_cast<long long>(index) * textH);
        pic.x = g.marginL + x;
    }
    // The letter counts its pages from 1.
    pic.page = index + 1;
    QList<letter::FixedObject> after = m_letter.fixed;
    after.append(pic);
    changeFixedObjects(after);
    return true;
}

bool TextControl::ObjectInsertAsChar(int type, const QString &file, int pos, int zoomX, int zoomY, int, int)
{
    if (type != 0) {
        reportError(QStringLiteral("Only pictures can be inserted."));
        return false;
    }
    QImage img;
    QByteArray data, format;
    QString err;
    if (!readPicture(file, img, data, format, err)) {
        reportError(err);
        return false;
    }
    // The picture becomes a resource of the letter with its bytes, so a save embeds it.
    const QString name = m_letter.addPicture(img, data, format);
    QTextImageFormat f;
    f.setName(name);
    // The size goes into the format, so zooming scales the display while the stored image keeps
    // its resolution.
    f.setWidth(img.width() * std::clamp(zoomX, 1, 1000) / 100.0);
    f.setHeight(img.height() * std::clamp(zoomY, 1, 1000) / 100.0);
    // A negative position inserts at the caret; another one moves the caret there first and drops
    // the selection.
    if (pos >= 0)
        m_cursor.setPosition(std::clamp(pos, 0, TextLength()));
    m_cursor.insertImage(f);
    onCursorMoved();
    return true;
}

bool TextControl::ObjectCurrent() const
{
    if (m_selectedFixed >= 0)
        return true;
    if (SelLength() != 1)
        return false;
    QTextCursor c(doc());
    c.setPosition(m_cursor.selectionEnd());
    // The cursor at the selection's end reports the format of its last character, which is the
    // only one here. Both the placeholder character and the image format are required.
    return c.charFormat().isImageFormat()
           && doc()->characterAt(m_cursor.selectionStart()) == QChar::ObjectReplacementCharacter;
}

// Replaces the layer without an undo entry and without Change, unlike changeFixedObjects(). Undo
// entries made earlier still hold their own lists.
void TextControl::setFixedObjects(const QList<letter::FixedObject> &objects)
{
    m_letter.fixed = objects;
    m_selectedFixed = -1;
    updateScrollBars();
    viewport()->update();
}

void TextControl::selectFixedObject(int index)
{
    // An index outside the list clears the selection.
    m_selectedFixed = (index >= 0 && index < m_letter.fixed.size()) ? index : -1;
    viewport()->update();
    emit selectionChanged();
}

void TextControl::removeFixedObject(int index)
{
    if (index < 0 || index >= m_letter.fixed.size())
        return;
    // Works on a copy, because changeFixedObjects() needs the current list as the state to go back
    // to.
    QList<letter::FixedObject> after = m_letter.fixed;
    after.removeAt(index);
    changeFixedObjects(after);
}

namespace {

// A change of the fixed layer on the document's undo stack, so that Undo takes back an inserted,
// removed or moved picture in turn with the text edits.
class FixedLayerUndo : public QAbstractUndoItem
{
public:
    FixedLayerUndo(std::function<void(const QList<letter::FixedObject> &)> apply,
                   QList<letter::FixedObject> before, QList<letter::FixedObject> after)
        : m_apply(std::move(apply)), m_before(std::move(before)), m_after(std::move(after)) {}
    // Each entry holds the complete layer before and after the change, so it does not depend on
    // indexes. The images are shared, not duplicated.
    void undo() override { m_apply(m_before); }
    void redo() override { m_apply(m_after); }

private:
    std::function<void(const QList<letter::FixedObject> &)> m_apply;
    QList<letter::FixedObject> m_before, m_after;
};

} // namespace

void TextControl::applyFixedObjects(const QList<letter::FixedObject> &objects)
{
    m_letter.fixed = objects;
    if (m_selectedFixed >= m_letter.fixed.size())
        m_selectedFixed = -1;
    updateScrollBars();
    viewport()->update();
    // The document sees nothing of the fixed layer, so Change is emitted here by hand.
    emit Change();
}

void TextControl::changeFixedObjects(const QList<letter::FixedObject> &after,
                                     const QList<letter::FixedObject> *before)
{
    // A caller that has already changed the list, as a drag does, passes the earlier state;
    // otherwise the current list is it.
    const QList<letter::FixedObject> old = before ? *before : m_letter.fixed;
    // Indexes can shift when the list changes, so a kept selection might point at another picture.
    m_selectedFixed = -1;
    // Applied by hand because appendUndoItem() only stores the entry and does not run its redo().
    applyFixedObjects(after);
    // The item lives on the document's stack and dies with the document, before the control.
    doc()->appendUndoItem(new FixedLayerUndo([this](const QList<letter::FixedObject> &l) {
        m_selectedFixed = -1;
        applyFixedObjects(l);
    }, old, after));
}

// ================================================================================================
// tables

bool TextControl::TableCanInsert() const
{
    if (m_cursor.currentTable())
        return false;
    if (m_cursor.hasSelection()) {
        // Either end of a selection can lie in a table while the caret does not, so both are
        // tested.
        QTextCursor a(doc()), b(doc());
        a.setPosition(m_cursor.selectionStart());
        b.setPosition(m_cursor.selectionEnd());
        if (a.currentTable() || b.currentTable())
            return false;
    }
    return true;
}

bool TextControl::TableInsert(double rows, int columns, int pos)
{
    // Rounds to the nearest whole number, with halves going to the even one: 2.5 gives 2. The
    // negated range also turns away NaN.
    const double r = std::nearbyint(rows);
    if (!(r >= 1 && r <= 100) || columns < 1 || columns > 12) {
        QApplication::beep();
        return false;
    }
    QTextCursor c = m_cursor;
    if (pos >= 0)
        c.setPosition(std::clamp(pos, 0, TextLength()));
    // With a given position the selection no longer matters, since setPosition() dropped it from
    // the copied cursor; without one both of its ends must be outside tables.
    if (c.currentTable() || (pos < 0 && !TableCanInsert())) {
        QApplication::beep();
        return false;
    }
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QList<QTextLength> cols;
    // Columns share the width equally: four columns get 25 percent each. As percentages they
    // follow a change of the margins.
    for (int i = 0; i < columns; ++i)
        cols.append(QTextLength(QTextLength::PercentageLength, 100.0 / columns));
    tf.setColumnWidthConstraints(cols);
    c.beginEditBlock();
    c.removeSelectedText();
    QTextTable *t = c.insertTable(int(r), columns, tf);
    c.endEditBlock();
    // Puts the caret into the first cell, ready for typing. The table belongs to the document.
    m_cursor = t->cellAt(0, 0).firstCursorPosition();
    onCursorMoved();
    return true;
}

// ================================================================================================
// editing

void TextControl::Clip(int action)
{
    switch (action) {
    case 1:
        if (m_cursor.hasSelection()) {
            // The clipboard takes ownership of the data. It is filled before the text is removed,
            // as it is made from the selection.
            QGuiApplication::clipboard()->setMimeData(mimeFromSelection());
            m_cursor.removeSelectedText();
        }
        break;
    case 2:
        if (m_cursor.hasSelection())
            QGuiApplication::clipboard()->setMimeData(mimeFromSelection());
        break;
    case 3:
        if (const QMimeData *m = QGuiApplication::clipboard()->mimeData())
            insertFromMime(m);
        break;
    case 4:
        // Deleting prefers a selected fixed picture; cutting and copying deal with text only.
        if (m_selectedFixed >= 0)
            removeFixedObject(m_selectedFixed);
        else
            m_cursor.removeSelectedText();
        break;
    default:
        // An unknown action leaves at once, without scrolling or signals.
        return;
    }
    ensureCaretVisible();
    onCursorMoved();
}

// Offers the selection as plain text, HTML and, if it survives a round trip, RTF. The caller takes
// ownership of the result.
QMimeData *TextControl::mimeFromSelection() const
{
    auto *m = new QMimeData;
    const QTextDocumentFragment frag(m_cursor);
    m->setText(plainOf(m_cursor.selectedText()));
    m->setHtml(frag.toHtml());
    // Our rich text as well, so that a paste keeps the formatting the HTML subset drops.
    letter::LetterDoc part;
    QTextCursor(part.doc.get()).insertFragment(frag);
    // The pictures of the selection go with it.
    for (QTextBlock b = part.doc->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            if (!cf.isImageFormat())
                continue;
            const QString name = cf.toImageFormat().name();
            // A fragment carries only the name of a picture. The image itself must be handed to
            // the temporary document, or the writer would find nothing under that name.
            part.doc->addResource(QTextDocument::ImageResource, QUrl(name),
                                  doc()->resource(QTextDocument::ImageResource, QUrl(name)));
            // The original bytes go along when the letter has them.
            if (m_letter.pictures.contains(name))
                part.pictures.insert(name, m_letter.pictures.value(name));
        }
    }
    letter::WriteOptions wo;
    // A part of a letter should not bring page size and margins into the place where it is pasted.
    wo.withPage = false;
    // Offered only when it reads back to the same text, so no program ever pastes less.
    const QByteArray rtf = letter::writeRtf(part, wo);
    letter::LetterDoc check;
    if (letter::readRtf(rtf, check).ok && check.doc->toPlainText() == part.doc->toPlainText())
        m->setData(QStringLiteral("text/rtf"), rtf);
    return m;
}

// Tries the richest format first: RTF, then HTML, then an image, then plain text. The first that
// works sets done and stops the rest. The edit block makes the paste one undo step; the caller
// reports the cursor change.
void TextControl::insertFromMime(const QMimeData *m)
{
    // Decided before inserting, since the cursor moves with the insertion.
    const bool inTable = startsInTable(m_cursor);
    m_cursor.beginEditBlock();
    bool done = false;
    for (const QString &type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
        if (m->hasFormat(type)) {
            if (inTable) {
                letter::LetterDoc probe;
                // RTF with a table is passed over inside a cell, which leaves the paste to the
                // formats further down.
                if (letter::readRtf(m->data(type), probe, readOptions()).ok && holdsTable(*probe.doc))
                    continue;
            }
            if (insertRichText(m->data(type))) {
                done = true;
                break;
            }
        }
    }
    if (!done && m->hasHtml()) {
        QTextDocument probe;
        if (inTable)
            probe.setHtml(m->html());
        // Outside a table, or without one in the HTML, the formatted text goes in. Otherwise its
        // plain text is used, taken from the clipboard if offered there and from the parsed HTML
        // if not.
        if (!inTable || !holdsTable(probe))
            m_cursor.insertFragment(QTextDocumentFragment::fromHtml(m->html(), doc()));
        else
            insertWithBreaks(m_cursor, m->hasText() ? m->text() : probe.toPlainText());
        done = true;
    }
    if (!done && m->hasImage()) {
        const QImage img = qvariant_cast<QImage>(m->imageData());
        if (!img.isNull()) {
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            // A clipboard image has no file behind it, so it is encoded as PNG to give the letter
            // bytes it can save.
            img.save(&buf, "PNG");
            QTextImageFormat f;
            f.setName(m_letter.addPicture(img, png, "png"));
            f.setWidth(img.width());
            f.setHeight(img.height());
            m_cursor.insertImage(f);
            done = true;
        }
    }
    if (!done && m->hasText())
        insertWithBreaks(m_cursor, m->text());
    m_cursor.endEditBlock();
}

void TextControl::Undo()
{
    // Passing the cursor lets Qt place it where the change was undone, so the user sees what
    // happened.
    doc()->undo(&m_cursor);
    ensureCaretVisible();
    onCursorMoved();
}

void TextControl::Redo()
{
    doc()->redo(&m_cursor);
    ensureCaretVisible();
    onCursorMoved();
}

bool TextControl::CanUndo() const { return doc()->isUndoAvailable(); }
bool TextControl::CanRedo() const { return doc()->isRedoAvailable(); }

bool TextControl::findText(const QString &text, bool matchCase, bool wholeWord, bool backwards)
{
    if (text.isEmpty())
        return false;
    QTextDocument::FindFlags flags;
    if (matchCase) flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord) flags |= QTextDocument::FindWholeWords;
    if (backwards) flags |= QTextDocument::FindBackward;
    // Searching from the current selection continues behind it, or before it when going backwards,
    // so repeated calls step through the matches.
    QTextCursor found = doc()->find(text, m_cursor, flags);
    // Wraps around once and searches from the other end. If the text occurs once, the same match
    // is found again and the call succeeds.
    if (found.isNull()) {
        QTextCursor from(doc());
        if (backwards)
            from.movePosition(QTextCursor::End);
        found = doc()->find(text, from, flags);
    }
    if (found.isNull())
        return false;
    m_cursor = found;
    ensureCaretVisible();
    onCursorMoved();
    return true;
}

bool TextControl::replaceNext(const QString &text, const QString &with, bool matchCase, bool wholeWord)
{
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Replaces only if the selection is the searched text, so the first call merely finds a match
    // and the next one replaces it. The cursor then stands behind the replacement, and the search
    // goes on from there.
    if (m_cursor.hasSelection() && SelText().compare(text, cs) == 0)
        setSelText(with);
    return findText(text, matchCase, wholeWord);
}

int TextControl::replaceAll(const QString &text, const QString &with, bool matchCase, bool wholeWord)
{
    if (text.isEmpty())
        return 0;
    QTextDocument::FindFlags flags;
    if (matchCase) flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord) flags |= QTextDocument::FindWholeWords;
    int n = 0;
    // This cursor edits nothing; it holds the edit block open around the loop, so that Undo takes
    // back all replacements at once.
    QTextCursor edit(doc());
    edit.beginEditBlock();
    // Starts at the beginning of the text, whatever the caret position, and does not wrap. As each
    // search starts behind the last replacement, changing "a" to "aa" comes to an end.
    QTextCursor c(doc());
    while (true) {
        c = doc()->find(text, c, flags);
        if (c.isNull())
            break;
        insertWithBreaks(c, with);   // replaces the match, leaves c after the replacement
        ++n;
    }
    edit.endEditBlock();
    onCursorMoved();
    return n;
}

// ================================================================================================
// the control's dialogs

void TextControl::FindReplace(int mode)
{
    // The dialog is kept between calls and reused; a new one is made when there is none yet or it
    // has been destroyed.
    auto *d = qobject_cast<FindReplaceDialog *>(m_findDialog.data());
    if (!d) {
        d = new FindReplaceDialog(this, mode);
        m_findDialog = d;
    }
    d->setMode(mode);
    // The search field has one line, so a selection over several paragraphs is not offered as
    // search text.
    if (m_cursor.hasSelection() && !SelText().contains(QLatin1Char('\n')))
        d->findEdit()->setText(SelText());
    d->show();
    d->raise();
    d->activateWindow();
}

bool TextControl::FontDialog() { return runCharacterDialog(this); }
bool TextControl::ParagraphDialog() { return runParagraphDialog(this); }
bool TextControl::TableAttrDialog() { return runTableDialog(this); }

// ================================================================================================
// files

void TextControl::reportError(const QString &description)
{
    // Stored before the signal, so a handler can already read it.
    m_lastError = description;
    bool cancel = false;
    emit Error(description, cancel);
    // A handler of Error can set cancel to show the message in its own way; beep and message box
    // are then left out. The box is modal and blocks the caller until it is closed.
    if (!cancel) {
        QApplication::beep();
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), description,
                        QMessageBox::Ok, window());
        box.exec();
    }
}

int TextControl::LoadSaveAttribute(int i) const
{
    // These values belong to the letter's file. They are separate from m_page, which lays out the
    // screen, so setting them changes nothing visible.
    const letter::PageSetupTw &p = m_letter.page;
    switch (i) {
    case 0: return p.width;
    case 1: return p.height;
    case 2: return p.marginL;
    case 3: return p.marginT;
    case 4: return p.marginR;
    case 5: return p.marginB;
    default: return 0;
    }
}

void TextControl::setLoadSaveAttribute(int i, int value)
{
    letter::PageSetupTw &p = m_letter.page;
    switch (i) {
    case 0: p.width = value; break;
    case 1: p.height = value; break;
    case 2: p.marginL = value; break;
    case 3: p.marginT = value; break;
    case 4: p.marginR = value; break;
    case 5: p.marginB = value; break;
    default: break; // other attributes (37 and the like) carry nothing here
    }
}

letter::ReadOptions TextControl::readOptions() const
{
    letter::ReadOptions o;
    o.imagePath = m_imagePath;
    return o;
}

bool TextControl::setViewImagePath(const QString &folder)
{
    // An empty path is allowed and clears the folder. A path that is no folder is refused and the
    // old setting stays.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return false;
    m_imagePath = folder;
    if (folder.isEmpty())
        doc()->setBaseUrl(QUrl());
    else
        doc()->setBaseUrl(QUrl::fromLocalFile(QDir(folder).absolutePath() + QLatin1Char('/')));
    return true;
}

bool TextControl::Load(const QString &file, qint64 offset, int format)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        reportError(QStringLiteral("Can't open file: ") + file);
        return false;
    }
    // The offset lets a letter start behind a header in the same file. It may equal the file size,
    // which gives an empty body.
    if (offset < 0 || offset > f.size() || !f.seek(offset)) {
        reportError(QStringLiteral("Can't load file: ") + file);
        return false;
    }
    // Checked against the reader's own limit before the bytes are read.
    if (f.size() - offset > readOptions().maxInputBytes) {
        reportError(QStringLiteral("Can't load file: ") + file + QStringLiteral(" (the file is too large)"));
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll() returns what it got even after a failure, so the error state decides whether the
    // data is complete.
    if (f.error() != QFileDevice::NoError) {
        reportError(QStringLiteral("Can't load file: ") + file);
        return false;
    }
    return loadBytes(bytes, format, file);
}

bool TextControl::loadBytes(const QByteArray &bytes, int format, const QString &path)
{
    // Parsed into a separate letter, so the current one stays untouched when reading fails.
    letter::LetterDoc loaded;
    letter::ReadResult r;
    switch (format) {
    // Formats 0 and 5 are both RTF; they differ in whether the page setup comes from the text.
    case 0:
    case 5: r = letter::readRtf(bytes, loaded, readOptions()); break;
    case 1: r = letter::readPlainText(bytes, loaded); break;
    case 4: r = letter::readHtml(bytes, loaded, readOptions()); break;
    default:
        r.error = QStringLiteral("Unknown file format %1: ").arg(format) + path;
        break;
    }
    if (!r.ok) {
        reportError(r.error.isEmpty() ? QStringLiteral("Can't load file: ") + path : r.error);
        return false;
    }
    // The container body carries no page attributes of its own: keep those the caller set.
    if (format == 0)
        loaded.page = m_letter.page;
    else
        loaded.page = loaded.page.validated();
    setLetter(std::move(loaded));
    return true;
}

// The counterpart of loadBytes() with the same format numbers. An unknown format is reported here,
// so Save() only has to return.
QByteArray TextControl::saveBytes(int format, bool *ok)
{
    QString err;
    QByteArray out;
    bool good = true;
    letter::WriteOptions wo;
    switch (format) {
    // Leaves out the page setup, matching loadBytes(), which does not take one from format 0.
    case 0: wo.withPage = false; out = letter::writeRtf(m_letter, wo); break;
    case 1: out = letter::writePlainText(m_letter); break;
    case 4: out = letter::writeHtml(m_letter, wo); break;
    case 5: out = letter::writeRtf(m_letter, wo); break;
    default: good = false; err = QStringLiteral("Unknown file format %1.").arg(format); break;
    }
    if (ok)
        *ok = good;
    if (!good)
        reportError(err);
    return out;
}

bool TextControl::Save(const QString &file, qint64 offset, int format)
{
    bool good = false;
    const QByteArray body = saveBytes(format, &good);
    if (!good)
        return false;
    // A body behind a header already in the file: the header is kept and the whole file is
    // written anew in one go, so that a failure leaves the old file as it was.
    QByteArray all;
    if (offset > 0) {
        QFile old(file);
        if (old.open(QIODevice::ReadOnly))
            all = old.read(offset);
        // A missing or short file is filled up with zero bytes: with 10 bytes present and an
        // offset of 16, six are added, so the body starts where Load() will look for it.
        if (all.size() < offset)
            all.append(QByteArray(int(offset - all.size()), '\0'));
    }
    all.append(body);
    if (!WriteFileAtomically(file, all)) {
        reportError(QStringLiteral("Can't save file: ") + file);
        return false;
    }
    return true;
}

bool TextControl::RTFImport(const QString &file)
{
    QFile f(file);
    // Failure to open or a file over the limit gives false without a message, unlike Load().
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxImportBytes)
        return false;
    const QByteArray bytes = f.readAll();
    // Inside a cell a text holding a table is reduced to its plain text; other texts go in with
    // their formatting.
    if (startsInTable(m_cursor)) {
        letter::LetterDoc probe;
        if (letter::readRtf(bytes, probe, readOptions()).ok && holdsTable(*probe.doc)) {
            m_cursor.beginEditBlock();
            insertWithBreaks(m_cursor, probe.doc->toPlainText());
            m_cursor.endEditBlock();
            onCursorMoved();
            return true;
        }
    }
    const bool ok = insertRichText(bytes);
    onCursorMoved();
    return ok;
}

// Inserts at the cursor and, when reading fails, returns false before changing anything. The
// callers report the cursor change.
bool TextControl::insertRichText(const QByteArray &rtf)
{
    letter::LetterDoc source;
    if (!letter::readRtf(rtf, source, readOptions()).ok)
        return false;
    // The reader names its pictures from 1 up, as this letter's own may be named: each gets a
    // fresh name here before the text comes over.
    QHash<QString, QString> renamed;
    for (auto it = source.pictures.cbegin(); it != source.pictures.cend(); ++it) {
        const QVariant res = source.doc->resource(QTextDocument::ImageResource, QUrl(it.key()));
        // The resource may be stored as an image or as a pixmap, so the second form is tried when
        // the first gives nothing.
        QImage img = res.value<QImage>();
        if (img.isNull())
            img = res.value<QPixmap>().toImage();
        renamed.insert(it.key(), m_letter.addPicture(img, it.value().data, it.value().format));
    }
    if (!renamed.isEmpty()) {
        struct Rename {
            int position, length;
            QTextImageFormat format;
        };
        // Changes are collected first and applied after the loop, because setting a format while
        // walking the fragments can invalidate the iterator.
        QList<Rename> edits;
        for (QTextBlock b = source.doc->begin(); b.isValid(); b = b.next())
            for (auto f = b.begin(); !f.atEnd(); ++f) {
                const QTextFragment frag = f.fragment();
                if (!frag.charFormat().isImageFormat())
                    continue;
                QTextImageFormat img = frag.charFormat().toImageFormat();
                const auto to = renamed.constFind(img.name());
                if (to == renamed.cend())
                    continue;
                img.setName(*to);
                edits.append({frag.position(), frag.length(), img});
            }
        QTextCursor c(source.doc.get());
        for (const Rename &e : edits) {
            // The new name has the same text length, so the recorded positions stay valid from one
            // change to the next.
            c.setPosition(e.position);
            c.setPosition(e.position + e.length, QTextCursor::KeepAnchor);
            c.setCharFormat(e.format);
        }
    }
    m_cursor.insertFragment(QTextDocumentFragment(source.doc.get()));
    return true;
}

bool TextControl::TextImport(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxImportBytes)
        return false;
    const QString text = letter::decodePlainText(f.readAll());
    // The selection's removal and the inserted paragraphs become one undo step.
    m_cursor.beginEditBlock();
    insertWithBreaks(m_cursor, text);
    m_cursor.endEditBlock();
    onCursorMoved();
    return true;
}

// ================================================================================================
// printing

void TextControl::setPrintZoom(int percent) { m_printZoom = std::clamp(percent, 1, 1000); }

bool TextControl::PrintPage(int n)
{
    // Works only while a print job has supplied an active painter; otherwise the page is refused.
    if (!m_printPainter || !m_printPainter->isActive())
        return false;
    // Printing uses the screen's page geometry and its own zoom factor, so the zoom of the view
    // has no effect on paper.
    return printPage(m_printPainter, m_printPainter->device(), doc(), m_page, n, m_printZoom,
                     pagePictures());
}

} // namespace richtext
