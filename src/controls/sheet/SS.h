#pragma once

// SS: the spreadsheet control of a form window.
//
// A grid of our own on QAbstractScrollArea over one workbook (formats/workbook). It paints only
// the cells in view, edits them in place or in its edit bar, and carries the members the forms
// code calls by their names.
//
// Conventions of the members:
//  - rows and columns count from 1 (the model inside counts from 0); MaxRow and MaxCol bound
//    the view, the keyboard and the mouse, never access by name or address;
//  - members that can fail return a result code: 0 done, kCancelled (23) when the user cancelled
//    a dialog, anything else a failure, whose text ErrorNumberToText gives (LastError() holds the
//    text of the last failure, with details such as a parser's reason);
//  - a property X is read with X() and written with SetX(value);
//  - lengths are twips (1440 per inch): RangeToTwips, TwipsToRC, row heights, the mouse position
//    of MouseUp, GetFont's size; SetFont takes points, or twips when the size is negative;
//    PrintRightMargin and the other margins are inches; column widths are 1/256 of a character;
//  - colours are COLORREF values 0x00BBGGRR; PaletteEntry(i) is palette slot i of 1..56;
//  - addresses are the model's canonical texts: "D8" for one cell, "A1:H40" for a range, several
//    ranges joined with ",";
//  - while EnableProtection is on, the user's input (typing, Delete, paste, fill, drag, Sort3 and
//    the Edit... members that change content) leaves locked cells alone and fails with
//    kErrLocked; the program's own writes (Text, Formula, Number, the format members and
//    dialogs) pass;
//  - events are Qt signals named after them; SelChange is raised for every change of the
//    selection, the user's or the program's, while DoSelChange is on.

#include "formats/workbook/Workbook.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QLabel;
class QTabBar;
class QPainter;
class QPagedPaintDevice;

namespace sheet {

namespace wb = quorix::wb;

using wb::ColorRef;

class SheetLayout;
struct PaintCache;
class CellEditor;
struct SheetPrintJob;

// Result codes.
constexpr int kOk = 0;
constexpr int kCancelled = 23;
constexpr int kErrArgument = 20001;      // a value out of range, a bad row or column
constexpr int kErrLocked = 20002;        // "Locked cells cannot be changed."
constexpr int kErrName = 20003;          // a name or reference that names no cells
constexpr int kErrFormula = 20004;       // a formula that does not parse
constexpr int kErrRead = 20005;          // the file cannot be read
constexpr int kErrWrite = 20006;         // the file cannot be written
constexpr int kErrNoObject = 20007;      // no drawing object is selected
constexpr int kErrSelection = 20008;     // the selection does not fit the operation
constexpr int kErrOffSheet = 20009;      // cells would go beyond the sheet or MaxRow/MaxCol
constexpr int kErrEmptyPrint = 20010;    // nothing to print
constexpr int kErrPrinter = 20011;       // the printer or the output file failed
constexpr int kErrNotAvailable = 20012;  // not possible here (for example while editing)

// Kinds of TypeRC (a formula reports the negative of its result's kind).
constexpr int kTypeEmpty = 0, kTypeNumber = 1, kTypeText = 2, kTypeBoolean = 3, kTypeError = 4;

// Drawing modes of Mode.
constexpr int kModeNormal = 0, kModeLine = 1, kModeRectangle = 2, kModeOval = 3, kModeArc = 4,
              kModePolygon = 8;

// The number formats of the toolbar buttons.
extern const char *const kFormatCurrency2; // "$#,##0.00_);($#,##0.00)"
extern const char *const kFormatPercent;   // "0%"
extern const char *const kFormatFixed;     // "#,##0.00"
extern const char *const kFormatFraction;  // "# ?/?"

class SS : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit SS(QWidget *parent = nullptr);
    ~SS() override;

    // ---- the workbook ---------------------------------------------------------------------
    wb::Workbook &workbook() { return *m_book; }
    const wb::Workbook &workbook() const { return *m_book; }
    int activeSheetIndex() const { return m_book->activeSheet; } // 0-based, the model's
    QString LastError() const { return m_lastError; }
    QString ErrorNumberToText(int code) const;
    // What the control tells the user itself ("Locked cells cannot be changed.", a formula's
    // error, "Circular reference in A1."): by default a warning box with AppName as caption.
    std::function<void(const QString &message)> messageHandler;

    // An empty workbook of one sheet (ends an open edit with CancelEdit).
    void InitTable();
    // Reads an Excel 5/7 workbook; fileType gets 4. On failure the control keeps an empty
    // workbook and LastError() says why.
    int Read(const QString &path, int &fileType);
    // Writes the workbook (type 4, Excel 5/7) atomically; a failure leaves the old file.
    int Write(const QString &path, int fileType);
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString &name) { m_tableName = name; }
    QString Tag() const { return m_tag; }
    void SetTag(const QString &tag) { m_tag = tag; }
    QString AppName() const { return m_appName; }
    void SetAppName(const QString &name) { m_appName = name; }

    // Sheets: 1-based.
    int NumSheets() const;
    int Sheet() const { return m_book->activeSheet + 1; }
    int SetSheet(int sheet);
    int EditInsertSheets();  // a new sheet before the active one
    int EditDeleteSheets();  // the active sheet, never the last one

    // ---- addressing -------------------------------------------------------------------------
    QString Selection() const;
    // A defined name, an address or a range (also beyond MaxRow/MaxCol); a name that is not
    // defined fails with kErrName.
    int SetSelection(const QString &text);
    int SetSelection(int row1, int col1, int row2, int col2);
    // Corners of selection range index (0 the first); also for a whole column, whose last
    // row is MaxRow.
    int GetSelection(int index, int &row1, int &col1, int &row2, int &col2) const;
    // Makes a cell of the selection active, or selects it alone; 0, 0 or a cell off the
    // sheet fails and changes nothing.
    int SetActiveCell(int row, int col);
    void ShowActiveCell();
    int Row() const { return m_active.row + 1; }
    int Col() const { return m_active.col + 1; }
    int SelStartRow() const;
    int SelStartCol() const;
    int SelEndRow() const;
    int SelEndCol() const;
    // Ranges selected; 0 while drawing objects are selected.
    int SelectionCount() const;
    int MaxRow() const { return m_maxRow; }
    int SetMaxRow(int rows);
    int MaxCol() const { return m_maxCol; }
    int SetMaxCol(int cols);
    int TopRow() const;
    int SetTopRow(int row);
    int LeftCol() const;
    int SetLeftCol(int col);
    // Position and size of a range in twips from the top left of the cell area; shown says
    // whether any of it is in view.
    int RangeToTwips(int row1, int col1, int row2, int col2, int &x, int &y, int &width,
                     int &height, bool &shown) const;
    // The cell at a point given in twips from the top left of the control (as MouseUp gives
    // it); row or column 0 when the point is on a heading, -1 when outside the cells.
    int TwipsToRC(int x, int y, int &row, int &col) const;
    int LastRow() const;              // last row with a cell, 0 for an empty sheet
    int LastCol() const;
    int LastColForRow(int row) const; // last used column of a row, 0 when none

    // ---- content ----------------------------------------------------------------------------
    // The active cell. Text put: a plain number becomes a number, anything else stays a label
    // (also a text beginning with "="). Number put: a number. Formula put: an entry as typed.
    QString Text() const;
    int SetText(const QString &text);
    QString Formula() const;
    int SetFormula(const QString &formula);
    double Number() const;
    int SetNumber(double value);
    // By cell, without moving the selection.
    QString TextRC(int row, int col) const;
    int SetTextRC(int row, int col, const QString &text);
    QString FormulaRC(int row, int col) const;
    int SetFormulaRC(int row, int col, const QString &formula);
    double NumberRC(int row, int col) const;
    int SetNumberRC(int row, int col, double value);
    int TypeRC(int row, int col) const;
    QString GetValidationRule() const { return QString(); } // the format has none

    int Recalc();
    // False holds automatic recalculation until it is set again.
    bool DoStartRecalc() const { return m_doStartRecalc; }
    void SetDoStartRecalc(bool on);
    bool AutoRecalc() const;
    void SetAutoRecalc(bool on);

    // ---- editing ----------------------------------------------------------------------------
    bool IsEditing() const;
    // Ends an open in-cell edit: commit (EndEdit; false when the entry is refused) or cancel
    // (CancelEdit).
    bool EndCellEdit();
    void CancelCellEdit();
    int EditCut();
    int EditCopy();
    int EditPaste();
    int EditClear(int what);   // 0 all, 1 formats, 3 contents
    int EditInsert(int shift); // 1 block (cells move down), 2 cells move right, 3 rows, 4 columns
    int EditDelete(int shift); // 1 block (cells move up), 2 cells move left, 3 rows, 4 columns
    int EditCopyRight();
    int EditCopyDown();
    // Sorts rows (byRows) or columns of the range by up to three keys, numbered from the
    // range's first column (row); a negative key sorts descending, 0 none.
    int Sort3(int row1, int col1, int row2, int col2, bool byRows, int key1, int key2, int key3);

    // ---- formats of the selection ------------------------------------------------------------
    int GetFont(QString &name, int &sizeTwips, bool &bold, bool &italic, bool &underline,
                bool &strikeout, ColorRef &color, bool &outline, bool &shadow) const;
    int SetFont(const QString &name, double size, bool bold, bool italic, bool underline,
                bool strikeout, ColorRef color, bool outline, bool shadow);
    // Horizontal 1 general, 2 left, 3 centre, 4 right, 5 fill, 6 justify, 7 centre across the
    // selection; vertical 1 top, 2 centre, 3 bottom, 4 justify; orientation 0 none,
    // 1 stacked, 2 upwards, 3 downwards.
    int GetAlignment(int &horizontal, bool &wrap, int &vertical, int &orientation) const;
    int SetAlignment(int horizontal, bool wrap, int vertical, int orientation);
    QString NumberFormat() const;
    int SetNumberFormat(const QString &format);
    int FormatCurrency2();
    int FormatPercent();
    int FormatFixed();
    int FormatFraction();
    // Styles 0 none, 1 thin, 2 medium, 3 dashed, 4 dotted, 5 thick, 6 double, 7 hair; -1 keeps
    // that side. Outline goes round the selection, the sides onto every cell; shade 1 gives the
    // selection a grey pattern, 0 takes it off, -1 keeps it.
    int SetBorder(int outline, int left, int right, int top, int bottom, int shade,
                  ColorRef crOutline, ColorRef crLeft, ColorRef crRight, ColorRef crTop,
                  ColorRef crBottom);
    // Pattern 0 none, 1 solid, 2..18 hatchings. On the selected drawing objects while
    // SelectionCount is 0.
    int GetPattern(int &pattern, ColorRef &fg, ColorRef &bg) const;
    int SetPattern(int pattern, ColorRef fg, ColorRef bg);
    // One call for the whole selection (rows, columns, the sheet): each cell keeps face, size
    // and style and takes the colour; a fill turns pattern 0 into solid and keeps background.
    int SetTextColor(ColorRef color);
    int SetFillColor(ColorRef color);
    ColorRef PaletteEntry(int index) const;
    int SetPaletteEntry(int index, ColorRef color);
    int ColWidth(int col) const;                        // 1/256 of a character
    int SetColWidth(int col1, int col2, int width);     // width 0..255 characters * 256
    int RowHeight(int row) const;                       // twips
    int SetRowHeight(int row1, int row2, int twips);    // 0..409 points

    // ---- protection ---------------------------------------------------------------------------
    int GetProtection(bool &locked, bool &hidden) const;
    int SetProtection(bool locked, bool hidden);
    int GetProtectionRC(int row, int col, bool &locked, bool &hidden) const;
    int SetProtectionRC(int row, int col, bool locked, bool hidden);
    bool EnableProtection() const;
    void SetEnableProtection(bool on); // the sheet's PROTECT, saved with it

    // ---- view, permissions ----------------------------------------------------------------
    bool DoSelChange() const { return m_doSelChange; }
    void SetDoSelChange(bool on) { m_doSelChange = on; }
    bool ShowEditBar() const { return m_showEditBar; }
    void SetShowEditBar(bool on);
    bool ShowEditBarCellRef() const { return m_showEditBarCellRef; }
    void SetShowEditBarCellRef(bool on);
    bool ShowColHeading() const;
    void SetShowColHeading(bool on);
    bool ShowRowHeading() const;
    void SetShowRowHeading(bool on);
    bool ShowTabs() const { return m_showTabs; }
    void SetShowTabs(bool on);
    bool ShowGridLines() const;
    void SetShowGridLines(bool on);
    bool ShowFormulas() const;
    void SetShowFormulas(bool on);
    bool ShowTypeMarkers() const { return m_showTypeMarkers; }
    void SetShowTypeMarkers(bool on);
    int ShowSelections() const { return m_showSelections; } // 0 off, 1 on, 2 automatic
    void SetShowSelections(int mode);
    int ShowHScrollBar() const { return m_showHScroll; }
    void SetShowHScrollBar(int mode);
    int ShowVScrollBar() const { return m_showVScroll; }
    void SetShowVScrollBar(int mode);
    int ViewScale() const;
    int SetViewScale(int percent); // 10..400
    bool AllowFormulas() const { return m_allowFormulas; }
    void SetAllowFormulas(bool on) { m_allowFormulas = on; }
    bool AllowFillRange() const { return m_allowFillRange; }
    void SetAllowFillRange(bool on) { m_allowFillRange = on; }
    bool AllowDelete() const { return m_allowDelete; }
    void SetAllowDelete(bool on) { m_allowDelete = on; }
    bool AllowDesigner() const { return m_allowDesigner; }
    void SetAllowDesigner(bool on) { m_allowDesigner = on; }
    bool AllowSelections() const { return m_allowSelections; }
    void SetAllowSelections(bool on) { m_allowSelections = on; }
    bool AllowMoveRange() const { return m_allowMoveRange; }
    void SetAllowMoveRange(bool on) { m_allowMoveRange = on; }
    bool AllowResize() const { return m_allowResize; }
    void SetAllowResize(bool on) { m_allowResize = on; }
    bool AllowInCellEditing() const { return m_allowInCellEditing; }
    void SetAllowInCellEditing(bool on) { m_allowInCellEditing = on; }
    bool EnterMovesDown() const { return m_enterMovesDown; }
    void SetEnterMovesDown(bool on) { m_enterMovesDown = on; }
    void SetFocus();

    // ---- printing ---------------------------------------------------------------------------
    QString PrintArea() const;         // "" when none
    int SetPrintArea(const QString &area); // "" removes it
    int SetPrintAreaFromSelection();
    int SetPrintTitlesFromSelection(); // whole rows or whole columns, else kErrSelection
    bool PrintScaleFitToPage() const;
    void SetPrintScaleFitToPage(bool on);
    int PrintScaleFitHPages() const;
    void SetPrintScaleFitHPages(int pages);
    int PrintScaleFitVPages() const;
    void SetPrintScaleFitVPages(int pages);
    bool PrintHCenter() const;
    void SetPrintHCenter(bool on);
    bool PrintVCenter() const;
    void SetPrintVCenter(bool on);
    bool PrintLandscape() const;
    void SetPrintLandscape(bool on);
    bool PrintNoColor() const;
    void SetPrintNoColor(bool on);
    double PrintRightMargin() const;   // inches
    void SetPrintRightMargin(double inches);
    // Prints through QPrintDialog (showDialog) or on the default printer.
    int FilePrint(bool showDialog);
    int FilePrintPreview();
    // Pages of the print area (else the used range), and page n (1-based) onto a painter that
    // is open on a paged device; used by print, preview and the PDF writer alike.
    int PrintPageCount(QPagedPaintDevice *device) const;
    int PrintToPdf(const QString &path);

    // ---- drawing objects ---------------------------------------------------------------------
    int Mode() const { return m_mode; }
    int SetMode(int mode); // 0 normal; 1 line, 2 rectangle, 3 oval, 4 arc, 8 polygon: draws one
    int ObjGetSelectionCount() const;
    int ObjGetSelection(int index) const; // the identifier of selected object index, 0 if none
    int ObjGetType(int id) const;          // 1 line, 2 rectangle, 3 oval, 4 arc, 8 polygon; 0
    int ObjSelect(int id, bool add = false);
    void ObjDeselectAll();
    int ObjDelete(); // the selected objects
    int GetLineStyle(int &style, ColorRef &color, int &weight) const; // the first selected object
    int SetLineStyle(int style, ColorRef color, int weight);          // every selected object
    int ObjGetLineStyle(int id, int &style, ColorRef &color, int &weight) const;
    int ObjSetLineStyle(int id, int style, ColorRef color, int weight);
    int ObjGetPattern(int id, int &pattern, ColorRef &fg, ColorRef &bg) const;
    int ObjSetPattern(int id, int pattern, ColorRef fg, ColorRef bg);
    int ObjBringToFront();
    int ObjSendToBack();

    // ---- dialogs: 0 applied, 23 cancelled (nothing changed), else a failure ---------------
    int GotoDlg();
    int CalculationDlg();
    int DefinedNameDlg();
    int SortDlg();
    int FilePageSetupDlg();
    int FilePrintSetupDlg();
    int FormatAlignmentDlg();
    int FormatFontDlg();
    int FormatBorderDlg();
    int FormatPatternDlg();
    int FormatNumberDlg();
    int ColWidthDlg();
    int RowHeightDlg();
    int ColorPaletteDlg();
    int ProtectionDlg();
    int LineStyleDlg();
    int ObjNameDlg();
    int ObjOptionsDlg();

signals:
    void SelChange();
    // The user starts an entry; *cancel = true keeps the cell as it is.
    void StartEdit(const QString &editString, bool *cancel);
    // The user commits an entry; *cancel = true refuses it and keeps the editor open.
    void EndEdit(const QString &editString, bool *cancel);
    void CancelEdit();
    void KeyDown(int keyCode, int shift); // Windows virtual-key codes; shift 1 Shift 2 Ctrl 4 Alt
    void GotFocus();
    void Click(int row, int col);
    void RClick(int row, int col);
    void DblClick(int row, int col);
    void MouseUp(int button, int shift, int x, int y); // button 1 left 2 right 4 middle; twips
    // The workbook changed (content, format, structure, names or settings).
    void Changed();
    void ModeChanged(int mode);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

public:
    // ---- for the control's own parts (painter, accessibility, dialogs, tests) ----------------
    const SheetLayout &layout() const;
    wb::Sheet &currentSheet() { return m_book->sheet(m_book->activeSheet); }
    const wb::Sheet &currentSheet() const { return m_book->sheet(m_book->activeSheet); }
    const QVector<wb::Range> &selectionRanges() const { return m_sel; }
    wb::CellRef activeCell() const { return m_active; }
    QRect cellRectPixels(int row, int col) const; // 0-based, viewport coordinates
    QWidget *editBar() const;
    QLineEdit *cellEditor() const;
    double pixelsPerTwip() const;
    // Begins an edit of the active cell as typing or F2 would (text replaces or appends).
    bool beginEdit(const QString &initial, bool replace);
    const QVector<int> &selectedObjects() const { return m_selObjects; }

private:
    friend class SheetAccessible;
    friend class CellEditor;

    void attachBook();
    void bookChanged(wb::ChangeKind kind, int sheet, const wb::Range &range);
    void relayout();
    void updateScrollBars();
    void updateEditBar();
    void updateTabs();
    void placeChildren();
    void selectionChanged();
    int fail(int code, const QString &detail = QString()) const;
    bool commitEdit();
    void endEditWidgets();
    bool userMayChange(const wb::Range &range) const;
    bool anyLocked(const wb::Range &range) const;
    wb::Range clampToMax(wb::Range r) const;
    wb::Range primaryRange() const;
    void moveActive(int dRow, int dCol, bool extend);
    void moveWithinSelection(bool backwards, bool vertical);
    void nextUnlocked(bool backwards, bool vertical);
    void setCursorCell(int row, int col, bool extend);
    void selectRanges(const QVector<wb::Range> &ranges, wb::CellRef active);
    int applyToSelection(const std::function<void(const wb::Range &)> &fn);
    int cellAtPixel(const QPoint &p, int &row, int &col) const; // 0-based; heading: -1
    void scrollToCell(int row, int col);
    void deleteSelectionContents();
    QPoint gridOrigin() const; // top left of the cell area in the viewport
    QPointF pixelToTwips(const QPoint &p) const; // sheet twips from the sheet's top left
    void finishDrawing(const QPoint &from, const QPoint &to);
    void finishPolygon();
    void moveSelectedObjects(const QPoint &deltaPixels);
    void tellUser(const QString &message) const;
    int refuseLocked() const;
    int visibleRowsBelowTop() const;

    std::unique_ptr<wb::Workbook> m_book;
    std::unique_ptr<SheetLayout> m_layout;
    std::unique_ptr<PaintCache> m_paintCache;
    QString m_tableName, m_tag, m_appName;
    mutable QString m_lastError;

    QVector<wb::Range> m_sel;
    wb::CellRef m_active;
    wb::CellRef m_anchor;
    int m_topRow = 0, m_leftCol = 0; // first scrolled row and column (0-based)
    int m_maxRow = wb::kMaxRows, m_maxCol = wb::kMaxCols;

    bool m_doSelChange = true;
    bool m_doStartRecalc = true;
    bool m_showEditBar = false, m_showEditBarCellRef = true, m_showTabs = false;
    bool m_showTypeMarkers = false;
    int m_showSelections = 2, m_showHScroll = 2, m_showVScroll = 2;
    bool m_allowFormulas = true, m_allowFillRange = true, m_allowDelete = true;
    bool m_allowDesigner = true, m_allowSelections = true, m_allowMoveRange = true;
    bool m_allowResize = true, m_allowInCellEditing = true, m_enterMovesDown = true;
    bool m_showColHeading = true, m_showRowHeading = true;
    bool m_autoRecalcWanted = true;

    int m_mode = kModeNormal;
    QVector<int> m_selObjects; // object ids

    // Editing.
    QLineEdit *m_editor = nullptr;     // in the cell
    QWidget *m_editBarWidget = nullptr;
    QLabel *m_editRef = nullptr;
    QLineEdit *m_editBar = nullptr;
    QTabBar *m_tabs = nullptr;
    bool m_editing = false;
    bool m_editFromBar = false;
    wb::CellRef m_editCell;
    bool m_inCommit = false;

    // Mouse.
    enum class Drag { None, Select, RowHeads, ColHeads, ResizeCol, ResizeRow, Fill, Move, Draw,
                      MoveObject };
    Drag m_drag = Drag::None;
    int m_dragIndex = -1;
    QPoint m_pressPos;
    QPoint m_dragPos;
    wb::Range m_fillTarget;
    QVector<QPointF> m_polygon; // twips, while a polygon is drawn
};

} // namespace sheet
