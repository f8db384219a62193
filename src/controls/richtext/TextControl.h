#pragma once

// TextControl: the rich-text editing control of a letter window.
//
// A word-processor view of one letter on Qt's text engine (QTextDocument/QTextCursor), with a
// normal view (the text in one column, page breaks as dashed lines) and a page view (sheets with
// margins, gaps and shadows). Both views and every printout draw through the one page painter
// (PagePainter.h), so screen and paper agree; the zoom is a view transform and never changes the
// layout.
//
// Conventions of the members (they keep the names the letter code uses):
//  - lengths are twips (1440 per inch); booleans are C++ bools;
//  - colours are COLORREF values 0x00BBGGRR; -1 means "the selection holds more than one";
//  - text positions are cursor positions: Text() has exactly one character per position (a
//    paragraph end "\n", a table cell boundary "\n", an inline picture U+FFFC; a character
//    outside the BMP takes two, as in UTF-16).
//  - every edit, also one made through these members, emits Change() synchronously.
//
// The control knows nothing of the program: errors of loading and saving are reported once
// through Error(description, cancelDisplay); when no handler sets cancelDisplay the control
// beeps and shows the description itself.

#include "formats/letter/LetterDoc.h"
#include "PagePainter.h"
#include "ParagraphBar.h"
#include "Ruler.h"
#include "StatusBar.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QTextCursor>
#include <QTextOption>

#include <array>
#include <functional>
#include <memory>

class QTextDocument;
class QPainter;
class QMimeData;
class QDialog;

namespace richtext {

// A tab stop as the ruler and the paragraph members see it.
struct TabStop
{
    int position = 0;                     // twips from the text area's left edge
    QTextOption::TabType type = QTextOption::LeftTab;
    bool operator==(const TabStop &) const = default;
};

class TextControl : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TextControl(QWidget *parent = nullptr);
    ~TextControl() override;

    // ---- the document ------------------------------------------------------------------------
    // The letter: its text (a QTextDocument in 1/96-inch units), the pictures fixed on its pages,
    // the original bytes of its pictures and, in letter().page, the page as the last load read it
    // (the same values as LoadSaveAttribute). The control owns it.
    QTextDocument *document() const { return m_letter.doc.get(); }
    const letter::LetterDoc &letter() const { return m_letter; }
    // Takes over a letter that was read elsewhere (for example parsed before the window was
    // created). LoadSaveAttribute(0..5) take its page; the undo history starts empty; Change()
    // is emitted once. The control's own page (PageWidth ...) is left as it is.
    void setLetter(letter::LetterDoc &&doc);
    QTextCursor textCursor() const { return m_cursor; }
    void setTextCursor(const QTextCursor &c);

    // ---- joining the bars (RulerHandle, ButtonBarHandle, StatusBarHandle) --------------------
    // One ruler belongs to one control. The paragraph bar and the status bar are shared by every
    // control: the control that has the focus (or was joined last) drives them.
    void setRuler(Ruler *ruler);
    void setButtonBar(ParagraphBar *bar);
    void setStatusBar(StatusBar *bar);
    Ruler *ruler() const { return m_ruler; }
    ParagraphBar *buttonBar() const { return m_buttonBar; }
    StatusBar *statusBar() const { return m_statusBar; }
    // Makes this control the one the shared bars show and act on.
    void activateBars();

    // ---- view --------------------------------------------------------------------------------
    enum { NormalView = 0, PageView = 1 };
    int ViewMode() const { return m_viewMode; }
    void setViewMode(int mode);                 // 0 normal, anything else page view
    // Zoom in percent, a view transform; clamped to [kMinZoom, kMaxZoom].
    static constexpr int kMinZoom = 10;
    static constexpr int kMaxZoom = 400;
    int ZoomFactor() const { return m_zoom; }
    void setZoomFactor(int percent);
    // 0 none, 1 horizontal, 2 vertical, 3 both (shown as needed).
    int ScrollBars() const { return m_scrollBars; }
    void setScrollBars(int which);
    // Vertical scroll position in twips: in page view from the top of the first sheet (sheets
    // counted without the gaps between them), in normal view from the top of the text.
    int ScrollPosY() const;
    void setScrollPosY(int twips);
    int ScrollPosX() const;
    bool ControlChars() const { return m_controlChars; }    // show tabs, spaces, paragraph ends
    void setControlChars(bool on);
    bool TableGridLines() const { return m_gridLines; }     // dotted lines of borderless tables
    void setTableGridLines(bool on);
    // true: typing inserts; false: typing overwrites (the Insert key's toggle is the owner's).
    bool InsertionMode() const { return m_insertMode; }
    void setInsertionMode(bool insert);
    bool FormatSelection() const { return m_formatSelection; }
    // true: the font members act on the selection (or the caret); false: on the whole text.
    void setFormatSelection(bool on) { m_formatSelection = on; }

    // The user's language as a country code: 49 for every German locale (A4 and centimetres in
    // the letter dialogs), 44 United Kingdom, 33 France, ..., 1 otherwise. Taken from QLocale()
    // at construction; injectable for tests.
    int Language() const;
    void setLanguageLocale(const QLocale &locale) { m_locale = locale; }
    QLocale languageLocale() const { return m_locale; }
    // Maps a locale to the Language value.
    static int languageOf(const QLocale &locale);

    // ---- page --------------------------------------------------------------------------------
    // Sizes are clamped to [PageGeometry::kMinSide, kMaxSide] and margins to [0, kMaxSide] as
    // they are set (so no caller ever reads a 0 page side); margins that together leave too
    // little text area are shrunk for the layout only (PageGeometry::sanitized).
    int PageWidth() const { return m_page.width; }
    int PageHeight() const { return m_page.height; }
    int PageMarginL() const { return m_page.marginL; }
    int PageMarginT() const { return m_page.marginT; }
    int PageMarginR() const { return m_page.marginR; }
    int PageMarginB() const { return m_page.marginB; }
    void setPageWidth(int twips);
    void setPageHeight(int twips);
    void setPageMarginL(int twips);
    void setPageMarginT(int twips);
    void setPageMarginR(int twips);
    void setPageMarginB(int twips);
    PageGeometry pageGeometry() const { return m_page; }
    void setPageGeometry(const PageGeometry &page);

    // ---- text and selection --------------------------------------------------------------------
    QString Text() const;
    // Replaces the whole text (formatting of the first character carries on); CR LF, LF or CR
    // each end a paragraph. Pictures fixed on the pages stay.
    void setText(const QString &text);
    int SelStart() const;
    void setSelStart(int pos);                  // collapses the selection at pos
    int SelLength() const;
    void setSelLength(int length);              // from SelStart; -1 selects to the end
    QString SelText() const;                    // paragraph ends as "\n"
    void setSelText(const QString &text);       // replaces the selection; CR LF ends a paragraph
    int TextLength() const;                     // number of positions (Text().size())

    // ---- character formatting (the selection, or the caret's format for the next typing) ------
    QString FontName() const;                   // "" when mixed; the requested family
    void setFontName(const QString &family);
    double FontSize() const;                    // points; 0 when mixed
    void setFontSize(double points);
    bool FontBold() const;                      // true when all of the selection is bold
    void setFontBold(bool on);
    bool FontItalic() const;
    void setFontItalic(bool on);
    bool FontUnderline() const;
    void setFontUnderline(bool on);
    bool FontStrikethru() const;
    void setFontStrikethru(bool on);
    // Mixed state of a boolean attribute: 1 all on, 0 all off, -1 mixed (for the bar).
    enum FontFlag { Bold, Italic, Underline, Strikethru };
    int fontFlagState(FontFlag which) const;
    qint32 ForeColor() const;                   // COLORREF, -1 mixed; black when none is set
    void setForeColor(qint32 colorref);
    qint32 TextBkColor() const;                 // COLORREF, -1 mixed; white when none is set
    void setTextBkColor(qint32 colorref);

    // ---- paragraph formatting (the paragraphs of the selection) ------------------------------
    // Alignment: 0 left, 1 right, 2 centre, 3 justified; -1 when the paragraphs differ.
    int Alignment() const;
    void setAlignment(int alignment);
    // Indents in twips (-1 when the paragraphs differ): left, right, first line (relative to the
    // left indent, may be negative; INT_MIN when they differ).
    int IndentL() const;
    void setIndentL(int twips);
    int IndentR() const;
    void setIndentR(int twips);
    int IndentFL() const;
    void setIndentFL(int twips);
    int SpaceBefore() const;                    // twips, -1 when they differ
    void setSpaceBefore(int twips);
    int SpaceAfter() const;
    void setSpaceAfter(int twips);
    int LineSpacing() const;                    // percent of single spacing; -1 when they differ
    void setLineSpacing(int percent);
    // Tab stops of the caret's paragraph, from the text area's left edge (setting applies to
    // every selected paragraph; changing the left indent keeps them in place). In the document
    // they are Qt tab positions, which count from the paragraph's left indent.
    QList<TabStop> Tabs() const;
    void setTabs(const QList<TabStop> &tabs);
    // Lists: 0 none, 1 bullets, 2 numbers (the caret's paragraph).
    int ListStyle() const;
    void setListStyle(int style);
    // Paragraph frames (ParagraphFrames.h). FrameStyle reads the bits common to all selected
    // paragraphs and takes a style word (low byte on, high byte parts off). Width and distance
    // are twips, -1 when they differ.
    int FrameStyle() const;
    void setFrameStyle(int word);
    int FrameLineWidth() const;
    void setFrameLineWidth(int twips);
    int FrameDistance() const;
    void setFrameDistance(int twips);

    // ---- pictures ----------------------------------------------------------------------------
    // Type 0, a picture file fixed on a page at x, y (twips): in page view from the top-left of
    // the first sheet with the sheets stacked without gaps (y past a sheet's height lands on the
    // next sheets), in normal view from the top-left of the text. zoomX, zoomY are percent of the
    // picture's size (its pixels at 96 dpi). The remaining values are accepted and unused.
    // Returns false when the file is not a readable picture, reported through Error (and
    // lastError()).
    bool ObjectInsertFixed(int type, const QString &file, int x, int y, int zoomX = 100,
                           int zoomY = 100, int = 0, int = 0, int = 0, int = 0, int = 0, int = 0,
                           int = 0, int = 0);
    // Type 0, a picture flowing with the text as one character at pos (-1: the caret), zoomX,
    // zoomY percent. The picture's bytes become a document resource, so a save embeds them.
    // Failures as for ObjectInsertFixed.
    bool ObjectInsertAsChar(int type, const QString &file, int pos = -1, int zoomX = 100,
                            int zoomY = 100, int = 0, int = 0);
    // True when the selection is exactly one inline picture or a fixed picture is selected.
    bool ObjectCurrent() const;
    // Text flow around pictures: not offered, always 0.
    int ObjectTextflow() const { return 0; }
    // Text distances of a picture (1 left .. 4 bottom): without text flow there are none; 0.
    int ObjectDistance(int side) const { return 0; }
    void setObjectDistance(int, int) {}
    // The Open-dialog filter of the picture formats Qt reads here, e.g.
    // "Images (*.bmp *.BMP *.png *.PNG ...);;All Files (*)".
    static QString ImageFilters();
    // The fixed layer (pages from 1, twips from the sheet's corner). Inserting, removing and
    // moving a picture are steps of the undo history, as text edits are; setFixedObjects
    // replaces the layer outside the history.
    const QList<letter::FixedObject> &fixedObjects() const { return m_letter.fixed; }
    void setFixedObjects(const QList<letter::FixedObject> &objects);
    int selectedFixedObject() const { return m_selectedFixed; }    // index, -1 none
    void selectFixedObject(int index);
    void removeFixedObject(int index);

    // The description of the last failure of a member (also those reported through Error).
    QString lastError() const { return m_lastError; }

    // ---- tables ------------------------------------------------------------------------------
    // No nested tables: true when the caret (and the selection) is outside every table.
    bool TableCanInsert() const;
    // Inserts a rows x columns table at the caret (pos -1) or at pos. Rows are rounded half to
    // even. Refuses (beep, nothing inserted, false) counts outside 1..100 rows, 1..12 columns,
    // and positions inside a table.
    bool TableInsert(double rows, int columns, int pos = -1);

    // ---- editing -----------------------------------------------------------------------------
    // 1 cut, 2 copy, 3 paste, 4 delete the selection.
    void Clip(int action);
    void cut() { Clip(1); }
    void copy() { Clip(2); }
    void paste() { Clip(3); }
    void deleteSelection() { Clip(4); }
    void selectAll();
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    // Finds text from the caret on (wrapping once to the start); selects and shows it.
    bool findText(const QString &text, bool matchCase, bool wholeWord, bool backwards = false);
    // Replaces the selection when it matches, then finds the next one.
    bool replaceNext(const QString &text, const QString &with, bool matchCase, bool wholeWord);
    // Replaces every occurrence as one undo step; returns how many.
    int replaceAll(const QString &text, const QString &with, bool matchCase, bool wholeWord);

    // The control's own dialogs. FindReplace: 1 search, 2 replace (modeless, one per control).
    void FindReplace(int mode);
    bool FontDialog();
    bool ParagraphDialog();
    bool TableAttrDialog();

    // ---- files -------------------------------------------------------------------------------
    // format: 0 the control's own data (our rich text) from byte offset on (container body);
    // 1 plain text, 4 HTML, 5 rich text (whole file). Before a load by format, the page
    // attributes are cleared; a load fills LoadSaveAttribute(0..5) from the file (0 = not in the
    // file); a save writes them. Failures emit Error once and return false; a failed load
    // leaves the letter as it was, a failed save leaves the file as it was.
    bool Load(const QString &file, qint64 offset = 0, int format = 0);
    bool Save(const QString &file, qint64 offset = 0, int format = 0);
    // The same from and to memory (a container read once). Save appends nothing: it returns the
    // bytes of the body.
    bool loadBytes(const QByteArray &bytes, int format, const QString &pathForMessages = {});
    QByteArray saveBytes(int format, bool *ok = nullptr);
    // Inserting a file at the caret: rich text through our reader, or plain text. A file larger
    // than kMaxImportBytes is refused (false, nothing inserted): text run together into one
    // paragraph of hundreds of megabytes is more than the layout can hold.
    static constexpr qint64 kMaxImportBytes = 16LL * 1024 * 1024;
    bool RTFImport(const QString &file);
    bool TextImport(const QString &file);
    // i 0..5: page width, page height, left, top, right, bottom margin (twips, 0 or less: none).
    int LoadSaveAttribute(int i) const;
    void setLoadSaveAttribute(int i, int value);
    // Folder where pictures named by the document are looked for (HTML's relative images).
    // Refuses (returns false, keeps the old value) a non-empty folder that does not exist.
    QString ViewImagePath() const { return m_imagePath; }
    bool setViewImagePath(const QString &folder);

    // ---- pages and printing ------------------------------------------------------------------
    int CurrentPages() const;
    // The painter PrintPage draws on (a printer's, a PDF writer's, a preview box's); it must be
    // active. The control does not own it.
    void setPrintDevice(QPainter *painter) { m_printPainter = painter; }
    QPainter *PrintDevice() const { return m_printPainter; }
    // Draws page n (from 1) onto the print device at PrintZoom percent; false when there is no
    // device or no such page.
    bool PrintPage(int n);
    int PrintZoom() const { return m_printZoom; }
    void setPrintZoom(int percent);             // clamped to 1..1000
    // The pictures of the fixed layer as the page painter takes them.
    QList<PagePicture> pagePictures() const;

    // ---- geometry for the ruler and tests ----------------------------------------------------
    // Screen pixels per layout unit (zoom and screen dpi).
    double viewScale() const;
    // The x of the text area's left edge in viewport coordinates.
    double textOriginX() const;
    // Caret line and column (from 1) and page (from 1), for the status bar.
    int caretLine() const;
    int caretColumn() const;
    int caretPage() const;
    // Maps a viewport point to a document position (-1 outside the text).
    int positionAt(const QPoint &viewportPos) const;
    // The caret's rectangle in viewport coordinates, and that of any cursor position.
    QRect caretRect() const { return cursorRectOf(m_cursor.position()); }
    QRect cursorRectOf(int position) const;

signals:
    void Change();
    void Click();
    // Key codes as the letter code knows them (45 Insert, 46 Delete, 65 'A', ...); shift is the
    // sum of 1 Shift, 2 Ctrl, 4 Alt. A handler that sets keyCode to 0 takes the key away (for
    // example Ctrl+Z and Ctrl+Y, the control's own undo and redo keys, while undo is blocked).
    void KeyDown(int &keyCode, int shift);
    // button 1 left, 2 right, 4 middle; x, y in twips in the control.
    void MouseDown(int button, int shift, int x, int y);
    void Error(const QString &description, bool &cancelDisplay);

    // Notifications for the bars.
    void selectionChanged();            // caret moved or selection changed
    void formatChanged();               // the selection's format may have changed
    void viewChanged();                 // zoom, view mode, scrolling, page geometry, size
    void insertionModeChanged(bool insert);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void inputMethodEvent(QInputMethodEvent *) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery) const override;
    void contextMenuEvent(QContextMenuEvent *) override;
    bool focusNextPrevChild(bool) override { return false; }
    void wheelEvent(QWheelEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    friend class TextControlAccessible;

    void adoptDocument(QTextDocument *doc);
    void applyFixedObjects(const QList<letter::FixedObject> &objects);
    void changeFixedObjects(const QList<letter::FixedObject> &after,
                            const QList<letter::FixedObject> *before = nullptr);
    QTextDocument *doc() const { return m_letter.doc.get(); }
    void onContentsChanged();
    void onCursorMoved();
    void updateScrollBars();
    void ensureCaretVisible();
    void restartBlink();
    void reportError(const QString &description);
    letter::ReadOptions readOptions() const;
    void applyTextOptions();
    void relayout();

    // View geometry in layout units (unscaled view space).
    double gapUnits() const { return 16.0 / viewScale(); }   // 16 screen pixels
    double pageLeftUnits() const;       // x of the sheets (page view) / text (normal view)
    double pageTopUnits(int pageIndex) const;
    QPointF docToView(const QPointF &docPt) const;     // layout doc -> scaled viewport
    QPointF viewToDoc(const QPointF &viewPt, int *pageIndex = nullptr) const;
    int fixedPictureAt(const QPointF &viewPt) const;
    QRectF fixedPictureViewRect(int index) const;

    void mergeCharFormat(const QTextCharFormat &fmt);
    void mergeBlockFormat(const std::function<void(QTextBlockFormat &)> &modify);
    QTextCursor formatCursor() const;
    QList<QTextCharFormat> selectionCharFormats() const;
    QList<QTextBlockFormat> selectionBlockFormats() const;
    void insertFromMime(const QMimeData *mime);
    // Inserts rich text at the caret. Its pictures join this letter under names of their own
    // (with their bytes), so that none takes the place of a picture the letter already has.
    bool insertRichText(const QByteArray &rtf);
    QMimeData *mimeFromSelection() const;
    void moveCaret(QTextCursor::MoveOperation op, QTextCursor::MoveMode mode, int n = 1);
    void movePage(bool down, QTextCursor::MoveMode mode);
    void typeText(const QString &text);
    void drawNormalView(QPainter &p, const QRect &exposed);
    void drawPageView(QPainter &p, const QRect &exposed);
    void drawContent(QPainter &p, const QRectF &clip, bool withCaret);

    letter::LetterDoc m_letter;
    QTextCursor m_cursor;
    PageGeometry m_page;
    int m_selectedFixed = -1;
    QString m_imagePath;
    QString m_lastError;
    QLocale m_locale;

    int m_viewMode = PageView;
    int m_zoom = 100;
    int m_scrollBars = 3;
    bool m_controlChars = false;
    bool m_gridLines = true;
    bool m_insertMode = true;
    bool m_formatSelection = true;
    int m_printZoom = 100;
    QPainter *m_printPainter = nullptr;

    QPointer<Ruler> m_ruler;
    QPointer<ParagraphBar> m_buttonBar;
    QPointer<StatusBar> m_statusBar;
    QPointer<QDialog> m_findDialog;

    QBasicTimer m_blink;
    QBasicTimer m_autoScroll;
    QPoint m_dragPoint;
    QElapsedTimer m_tripleClick;
    bool m_caretOn = true;
    bool m_dragging = false;
    bool m_pressInside = false;
    int m_dragFixed = -1;
    QPointF m_dragFixedStart;
    QPoint m_dragFixedOrigin;
    int m_lastPages = 1;
};

} // namespace richtext
