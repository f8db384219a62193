// RTF reader: one pass over the bytes with an explicit group stack (no recursion), writing
// straight into a QTextDocument through one cursor. Hostile input is bounded: group depth,
// picture sizes, table columns, font and colour tables and every number are capped.

#include "formats/letter/LetterDoc.h"
#include "formats/letter/Rtf.h"
#include "formats/letter/RtfKeys.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <set>
#include <unordered_map>
#include <vector>

namespace letter {

namespace {

constexpr int kMaxFonts = 4096;
constexpr int kMaxColors = 4096;
// Has to stay below 256, because cellKey() packs the column number into eight bits.
constexpr int kMaxColumns = 63;
constexpr int kMaxLength = 31680 * 2; // 44 inches: the largest indent, width or offset kept
constexpr int kMaxTabs = 64;

enum class Dest : uint8_t {
  Body,      // document text
  Skip,      // ignored destination
  FontTable,
  ColorTable,
  Pict,
  Shape,     // \shp: holds \shpinst and \shprslt
  ShapeInst, // \shpinst: shape properties
  SpName,
  SpValue,
};

// Compared as a whole: text is gathered into one run while this value stays equal, and it is the
// key of the format cache. A new field therefore takes part in both by being a member, but the
// control words that set it must also be listed in changesCharFormat().
struct CharProps {
  int font = -1;       // font number; -1 = the default font
  // Counted in half points, so 24 is 12 pt.
  int halfPoints = 24; // \fs
  bool bold = false, italic = false, strike = false, caps = false, smallCaps = false;
  int underline = 0; // UnderlineKind
  int fg = 0, bg = 0; // colour table indexes; 0 = automatic
  int vert = 0;       // 1 super, -1 sub
  bool operator==(const CharProps &) const = default;
};

struct TabStop {
  int pos = 0;
  int kind = 0; // 0 left, 1 center, 2 right, 3 decimal
  int leader = 0;
};

// Lengths are in twips, 1440 to the inch. The exception is sl when slmult is set: it then counts
// 240ths of a line. Without slmult, a positive sl is a minimum height and a negative one an exact
// height.
struct ParaProps {
  int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
  bool slmult = false;
  int align = 0; // 0 left, 1 center, 2 right, 3 justify
  bool intbl = false;
  bool pageBreakBefore = false;
  bool keep = false, keepNext = false;
  std::vector<TabStop> tabs;       // \tx and \tb, twips from the text's left edge
  int tabKind = 0, tabLeader = 0; // for the next \tx
  bool tabLines = false;          // a bar tab (\tb) was given
  ParaBorders borders;
};

enum class BorderTarget : uint8_t { None, Para, Cell, Row };

struct CellDef {
  int right = 0;      // \cellx, twips from the row's left
  int borders = 0;    // BorderSide bits
  int shading = 0;    // colour index, \clcbpat
  int valign = 0;     // 0 top 1 center 2 bottom
};

struct RowDef {
  std::vector<CellDef> cells;
  CellDef pending; // borders/shading before the next \cellx
  int left = 0, gap = 108;
  int align = 0;
  int rowBorders = 0;
};

// Everything a group can change and its closing brace must undo. The whole value is pushed at "{"
// and restored at "}". Data that has to outlive its group, such as the font and colour tables or
// the row definition, belongs in Reader instead.
struct State {
  Dest dest = Dest::Body;
  int uc = 1;
  CharProps cp;
  ParaProps pp;
  int borderSide = 0; // BorderSide bit that \brdrs etc. apply to
  BorderTarget borderTarget = BorderTarget::None;
};

struct FontDef {
  QString name;
  int charset = -1;
  int codePage = 0;
};

struct PictState {
  QByteArray data;
  bool tooLarge = false;
  // The first digit of a byte whose second digit has not come yet; -1 when none is waiting.
  int hexHigh = -1;
  QByteArray format; // "png", "jpeg", "wmf", "emf", "dib", "bmp"
  int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
  bool inShape = false;
  int depth = 0; // group depth of the \pict group
};

// Position and picture of one \shp group, gathered while its properties are read. It becomes a
// FixedObject only when the group closes, because the picture and the coordinates may come in
// either order.
struct ShapeState {
  int left = 0, top = 0, right = 0, bottom = 0;
  int relH = 1, relV = 1; // 0 margin, 1 page, 2 column/paragraph
  int page = 0;
  bool hasPicture = false;
  FixedObject obj;
  QString spName, spValue;
};

// Maps a font's \fcharset number to the code page of its bytes, for example 204 to 1251 for
// Cyrillic. Charset 1 and numbers not listed use the page the document named.
int codePageForCharset(int cs, int ansiCpg) {
  switch (cs) {
  case 0: return 1252;
  case 1: return ansiCpg;
  case 2: return 1252; // symbol fonts: bytes as they are
  case 77: return 10000;
  case 128: return 932;
  case 129: return 949;
  case 134: return 936;
  case 136: return 950;
  case 161: return 1253;
  case 162: return 1254;
  case 163: return 1258;
  case 177: return 1255;
  case 178: return 1256;
  case 186: return 1257;
  case 204: return 1251;
  case 222: return 874;
  case 238: return 1250;
  case 254: return 437;
  case 255: return 850;
  default: return ansiCpg;
  }
}

// Stands in for a picture that has no decoded image, such as a metafile: a grey box with a frame
// and both diagonals. The size is held between 8 and 2000 pixels a side, so that a huge stated
// size can't claim much memory.
QImage placeholderImage(int wPx, int hPx, const QByteArray &format) {
  wPx = std::clamp(wPx, 8, 2000);
  hPx = std::clamp(hPx, 8, 2000);
  QImage img(wPx, hPx, QImage::Format_RGB32);
  img.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter p(&img);
  p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
  p.drawRect(0, 0, wPx - 1, hPx - 1);
  p.drawLine(0, 0, wPx - 1, hPx - 1);
  p.drawLine(0, hPx - 1, wPx - 1, 0);
  Q_UNUSED(format);
  return img;
}

// Parser state and the document being built. run() splits the input into braces, control words and
// text. Text travels in two stages: bytes gather in bytes_ until their code page is settled,
// decoded characters gather in text_ until the character format changes, and flushText() then
// inserts them at the cursor. Control words change st_, whose dest decides where text goes. Moving
// into or out of a table is put off until content or a paragraph end needs it, through
// enterContext().
class Reader {
public:
  // The four arguments are kept as references and must outlive the reader. The caller's cursor is
  // the one that moves.
  Reader(const QByteArray &bytes, QTextCursor &cursor, LetterDoc &doc, const ReadOptions &o)
      : in_(bytes), cur_(cursor), doc_(doc), opt_(o) {}

  ReadResult run();

private:
  // input
  const QByteArray &in_;
  qsizetype pos_ = 0;
  QTextCursor &cur_;
  LetterDoc &doc_;
  const ReadOptions &opt_;

  // States of the enclosing groups. The document's own outermost group is not pushed, so an empty
  // stack means that parsing is at the top level, and the next "}" there ends the document.
  std::vector<State> stack_;
  State st_;
  int skipChars_ = 0; // characters still to skip after \uN

  // tables of the header
  std::unordered_map<int, FontDef> fonts_;
  int curFont_ = -1;
  FontDef fontEntry_;
  bool fontEntryOpen_ = false;
  std::vector<QColor> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  // Tells an empty colour entry, which means automatic, from an explicit black whose three parts
  // are also 0.
  bool colorSet_ = false;
  int ansiCpg_ = 1252;
  int deff_ = 0;
  bool tabsFromIndent_ = false; // \tx counts from the left indent (our older files)

  // text being gathered
  QByteArray bytes_; // code-page bytes not yet decoded
  int bytesCp_ = 1252;
  QString text_;     // decoded text not yet inserted
  // The properties text_ was read with. By the time the text is inserted st_.cp may already hold
  // newer ones, so flushText() must use this copy.
  CharProps textProps_;
  CharProps fmtProps_;
  QTextCharFormat fmt_;
  bool fmtValid_ = false;
  std::vector<std::pair<CharProps, QTextCharFormat>> fmtCache_;

  // paragraph and table state
  bool parEmpty_ = true;      // nothing inserted in the current paragraph yet
  bool lastFromPar_ = false;  // the current block was started by \par
  bool breakBefore_ = false;  // \page: the next paragraph starts a page
  QTextTable *table_ = nullptr;
  int row_ = 0, col_ = 0;
  // Set after \cell and \row: the cursor still stands in the finished cell and moves when the next
  // content arrives. This way the last \cell of a row adds no extra column and the last \row no
  // empty row.
  bool cellPending_ = false;
  RowDef rowDef_;
  bool rowDefSeen_ = false;
  bool firstRowWidthsSet_ = false;

  // pictures and shapes
  std::vector<PictState> picts_;   // a stack, in case of odd nesting
  std::vector<ShapeState> shapes_;
  int pictCount_ = 0;

  // page
  PageSetupTw page_;
  // Page values from section words. The first positive value of each is kept, and run() uses it
  // where the document words gave none.
  PageSetupTw sectPage_;

  QString error_;

  // Keeps the first error, which is the one reported, and returns false so that a caller can
  // return the result directly. The loop in run() stops once error_ is set.
  bool fail(const QString &e) {
    if (error_.isEmpty()) error_ = e;
    return false;
  }

  bool inBodyText() const { return st_.dest == Dest::Body; }

  // -- text --
  void addByte(char c) {
    if (st_.dest != Dest::Body && st_.dest != Dest::FontTable && st_.dest != Dest::SpName &&
        st_.dest != Dest::SpValue)
      return;
    const int cp = currentCodePage();
    // A gathered run must belong to one code page, since it is decoded in one call. When the font
    // now in effect needs another page, the earlier bytes are decoded with theirs first.
    if (!bytes_.isEmpty() && cp != bytesCp_) decodeBytes();
    bytesCp_ = cp;
    bytes_.append(c);
  }
  // An explicit \cpg of the font wins over its charset, and the document's page is the last
  // resort. Inside the font table the entry being read decides, so that a font name is decoded
  // with that font's own page.
  int currentCodePage() const {
    if (st_.dest == Dest::FontTable) {
      if (fontEntry_.codePage > 0) return fontEntry_.codePage;
      if (fontEntry_.charset >= 0) return codePageForCharset(fontEntry_.charset, ansiCpg_);
      return ansiCpg_;
    }
    const int f = st_.cp.font >= 0 ? st_.cp.font : deff_;
    auto it = fonts_.find(f);
    if (it == fonts_.end()) return ansiCpg_;
    if (it->second.codePage > 0) return it->second.codePage;
    if (it->second.charset >= 0) return codePageForCharset(it->second.charset, ansiCpg_);
    return ansiCpg_;
  }
  // Bytes are decoded as a run and not one by one, because in pages such as 932 two bytes can form
  // one character. The result goes where st_.dest points now, so this has to run before the
  // destination or the character properties change; afterwards the text would land in the wrong
  // place or format.
  void decodeBytes() {
    if (bytes_.isEmpty()) return;
    const QString s = detail::decodeCodePage(bytes_, bytesCp_);
    // Emptied before addText(), which may call flushText() and through it this method again. With
    // the bytes still there they would be decoded over and over.
    bytes_.clear();
    addText(s);
  }
  void addText(const QString &s) {
    switch (st_.dest) {
    case Dest::Body:
      // A run holds text of a single format. Earlier text with other properties is inserted first,
      // and the new run then takes the properties in effect now.
      if (!text_.isEmpty() && !(textProps_ == st_.cp)) flushText();
      if (text_.isEmpty()) textProps_ = st_.cp;
      text_ += s;
      break;
    case Dest::FontTable: fontEntry_.name += s; fontEntryOpen_ = true; break;
    case Dest::SpName:
      if (!shapes_.empty() && shapes_.back().spName.size() < 256) shapes_.back().spName += s;
      break;
    case Dest::SpValue:
      if (!shapes_.empty() && shapes_.back().spValue.size() < 256) shapes_.back().spValue += s;
      break;
    default: break;
    }
  }
  // For characters given as Unicode, which need no code page. Pending bytes are decoded first to
  // keep the text in reading order.
  void addChar(char16_t c) {
    decodeBytes();
    addText(QString(QChar(c)));
  }
  void flushText() {
    decodeBytes();
    if (text_.isEmpty()) return;
    // The cursor may still stand in the previous cell, or in a table that the current paragraph is
    // no longer part of, so it is placed before anything is inserted.
    enterContext();
    if (!fmtValid_ || !(fmtProps_ == textProps_)) {
      // Letters use a handful of formats over and over: keep the last few built.
      auto hit = std::find_if(fmtCache_.begin(), fmtCache_.end(),
                              [&](const auto &e) { return e.first == textProps_; });
      if (hit != fmtCache_.end()) {
        fmt_ = hit->second;
      } else {
        fmt_ = charFormat(textProps_);
        // At 32 entries the one built first makes room, whether or not it was used recently.
        if (fmtCache_.size() >= 32) fmtCache_.erase(fmtCache_.begin());
        fmtCache_.emplace_back(textProps_, fmt_);
      }
      fmtProps_ = textProps_;
      fmtValid_ = true;
    }
    cur_.insertText(text_, fmt_);
    text_.clear();
    parEmpty_ = false;
    lastFromPar_ = false;
  }

  QTextCharFormat charFormat(const CharProps &c) const {
    QTextCharFormat f;
    const int fnum = c.font >= 0 ? c.font : deff_;
    auto it = fonts_.find(fnum);
    if (it != fonts_.end() && !it->second.name.isEmpty())
      f.setFontFamilies(QStringList{it->second.name});
    // The limits give sizes from 1 to 1638 pt; 24 half points become 12.0.
    f.setFontPointSize(std::clamp(c.halfPoints, 2, 3276) / 2.0);
    if (c.bold) f.setFontWeight(QFont::Bold);
    if (c.italic) f.setFontItalic(true);
    if (c.strike) f.setFontStrikeOut(true);
    if (c.caps) f.setFontCapitalization(QFont::AllUppercase);
    else if (c.smallCaps) f.setFontCapitalization(QFont::SmallCaps);
    if (c.underline) setUnderlineKind(f, UnderlineKind(c.underline));
    // Index 0, an index past the table and an entry without a colour all leave the format's colour
    // unset, so the default applies.
    if (c.fg > 0 && c.fg < int(colors_.size()) && colors_[c.fg].isValid())
      f.setForeground(colors_[c.fg]);
    if (c.bg > 0 && c.bg < int(colors_.size()) && colors_[c.bg].isValid())
      f.setBackground(colors_[c.bg]);
    if (c.vert > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vert < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return f;
  }

  QTextBlockFormat blockFormat(const ParaProps &p) const {
    QTextBlockFormat f;
    if (p.li) f.setLeftMargin(twipsToPx(p.li));
    if (p.ri) f.setRightMargin(twipsToPx(p.ri));
    if (p.fi) f.setTextIndent(twipsToPx(p.fi));
    if (p.sb) f.setTopMargin(twipsToPx(p.sb));
    if (p.sa) f.setBottomMargin(twipsToPx(p.sa));
    if (p.sl) {
      // With \slmult the value counts 240ths of a line: 360 gives 360 * 100 / 240 = 150 percent. A
      // negative value is taken by its size.
      if (p.slmult) f.setLineHeight(std::abs(p.sl) * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
      else if (p.sl > 0) f.setLineHeight(twipsToPx(p.sl), QTextBlockFormat::MinimumHeight);
      else f.setLineHeight(twipsToPx(-p.sl), QTextBlockFormat::FixedHeight);
    }
    switch (p.align) {
    case 1: f.setAlignment(Qt::AlignHCenter); break;
    case 2: f.setAlignment(Qt::AlignRight); break;
    case 3: f.setAlignment(Qt::AlignJustify); break;
    default: f.setAlignment(Qt::AlignLeft); break;
    }
    if (!p.tabs.empty()) {
      QList<QTextOption::Tab> tabs;
      QList<int> leaders;
      bool anyLeader = false;
      // With a left indent of 720, a stop at 2880 becomes 2880 - 720 = 2160 twips from the indent.
      // When tabsFromIndent_ is set, 2880 is used as it is. The leaders list runs parallel to the
      // tabs, one entry for each stop.
      for (const TabStop &t : p.tabs) {
        QTextOption::Tab tab;
        // RTF counts tab stops from the text's left edge, Qt from the paragraph's left indent.
        // A stop left of the indent gets a position of 0 or less, which Qt skips and a save
        // writes back where it was.
        tab.position = twipsToPx(tabsFromIndent_ ? t.pos : t.pos - p.li);
        switch (t.kind) {
        case 1: tab.type = QTextOption::CenterTab; break;
        case 2: tab.type = QTextOption::RightTab; break;
        case 3: tab.type = QTextOption::DelimiterTab; tab.delimiter = QLatin1Char('.'); break;
        default: tab.type = QTextOption::LeftTab; break;
        }
        tabs.append(tab);
        leaders.append(t.leader);
        anyLeader |= t.leader != 0;
      }
      f.setTabPositions(tabs);
      if (anyLeader) setTabLeaders(f, leaders);
    }
    if (p.tabLines) f.setProperty(PropTabLines, true);
    if (p.pageBreakBefore) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.keep) f.setNonBreakableLines(true);
    if (p.keepNext) f.setProperty(PropKeepNext, true);
    if (p.borders.sides) setBorders(f, p.borders);
    return f;
  }

  // -- paragraphs and tables --

  // Puts the cursor where the next content of the current paragraph goes: into the table
  // cell when the paragraph is in a table, after the table when it is not.
  void enterContext() {
    // Does nothing when the cursor is already in the right place, so callers can run it before any
    // insertion. Losing \intbl, for instance through \pard, is what ends a table; \row alone does
    // not.
    if (st_.pp.intbl) {
      if (!table_) startTable();
      if (cellPending_) moveToCell();
    } else if (table_) {
      leaveTable();
    }
  }

  void startTable() {
    // The latest \trowd and its \cellx words decide the columns. Without any cell definition the
    // table starts with one column, and moveToCell() adds more as cells come.
    const int cols = std::clamp(int(rowDef_.cells.size()), 1, kMaxColumns);
    QTextTableFormat tf;
    tf.setCellPadding(0);
    tf.setCellSpacing(0);
    tf.setBorderCollapse(true);
    tf.setBorder(rowDef_.rowBorders || anyCellBorder() ? 0.5 : 0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    // A row that starts left of the margin is placed at the margin itself.
    if (rowDef_.left) tf.setLeftMargin(twipsToPx(std::max(0, rowDef_.left)));
    if (rowDef_.align == 1) tf.setAlignment(Qt::AlignHCenter);
    else if (rowDef_.align == 2) tf.setAlignment(Qt::AlignRight);
    else tf.setAlignment(Qt::AlignLeft);
    tf.setProperty(PropTableGap, rowDef_.gap);
    applyWidths(tf, cols);
    // The empty paragraph that the last \par opened would stay in front of the table:
    // the table goes straight after the paragraph before it instead.
    if (parEmpty_ && lastFromPar_ && cur_.block().length() <= 1 &&
        cur_.block().previous().isValid() && !QTextCursor(cur_.block().previous()).currentTable())
      cur_.deletePreviousChar();
    lastFromPar_ = false;
    table_ = cur_.insertTable(1, cols, tf);
    row_ = 0;
    col_ = 0;
    cellPending_ = false;
    // From here on the cursor writes inside the first cell. Later cells are reached through
    // moveToCell().
    cur_ = table_->cellAt(0, 0).firstCursorPosition();
    applyCellFormats();
    parEmpty_ = true;
  }
  bool anyCellBorder() const {
    for (const CellDef &c : rowDef_.cells)
      if (c.borders) return true;
    return false;
  }
  void applyWidths(QTextTableFormat &tf, int cols) {
    if (rowDef_.cells.empty()) return;
    QList<QTextLength> widths;
    // \cellx gives right edges, so a width is the distance to the previous edge. With the left
    // edge at -108 and edges at 2772 and 5652, both columns get 2880 twips. A width has a floor of
    // 15 twips, one pixel at 96 dpi, which also covers edges that run backwards. Widths are set
    // when the table starts, so later rows do not change them.
    int prev = rowDef_.left;
    for (int i = 0; i < cols; ++i) {
      int right = i < int(rowDef_.cells.size()) ? rowDef_.cells[i].right : prev + 1440;
      int w = std::clamp(right - prev, 15, kMaxLength);
      widths.append(QTextLength(QTextLength::FixedLength, twipsToPx(w)));
      prev = right;
    }
    tf.setColumnWidthConstraints(widths);
    firstRowWidthsSet_ = true;
  }
  void applyCellFormats() {
    // Shading, borders and vertical alignment of the cells of the current row.
    if (!table_) return;
    // Uses row_ and the row definition in effect, so it must run once the row exists and its
    // \cellx words have been read. Table columns beyond the definition keep their format.
    for (int c = 0; c < table_->columns() && c < int(rowDef_.cells.size()); ++c) {
      const CellDef &d = rowDef_.cells[c];
      QTextTableCell cell = table_->cellAt(row_, c);
      if (!cell.isValid()) continue;
      QTextTableCellFormat cf = cell.format().toTableCellFormat();
      // \trgaph is the space between a cell's edge and its text on either side.
      cf.setLeftPadding(twipsToPx(rowDef_.gap));
      cf.setRightPadding(twipsToPx(rowDef_.gap));
      bool changed = true;
      if (d.shading > 0 && d.shading < int(colors_.size()) && colors_[d.shading].isValid()) {
        cf.setBackground(colors_[d.shading]);
        changed = true;
      }
      cf.setProperty(PropCellBorders, d.borders);
      // Qt draws a collapsed table's lines from its cells' own borders; the table's hairline
      // border alone draws none.
      const auto brush = QBrush(Qt::black);
      const auto solid = QTextFrameFormat::BorderStyle_Solid;
      if (d.borders & BorderTop) { cf.setTopBorder(1); cf.setTopBorderBrush(brush); cf.setTopBorderStyle(solid); }
      if (d.borders & BorderLeft) { cf.setLeftBorder(1); cf.setLeftBorderBrush(brush); cf.setLeftBorderStyle(solid); }
      if (d.borders & BorderBottom) { cf.setBottomBorder(1); cf.setBottomBorderBrush(brush); cf.setBottomBorderStyle(solid); }
      if (d.borders & BorderRight) { cf.setRightBorder(1); cf.setRightBorderBrush(brush); cf.setRightBorderStyle(solid); }
      changed = true;
      if (d.valign) {
        cf.setVerticalAlignment(d.valign == 1 ? QTextCharFormat::AlignMiddle
                                              : QTextCharFormat::AlignBottom);
        changed = true;
      }
      if (changed) cell.setFormat(cf);
    }
  }
  void moveToCell() {
    cellPending_ = false;
    // Rows are made one at a time, when the first content of a row arrives. The formats are
    // applied at once, while rowDef_ still describes this row.
    if (row_ >= table_->rows()) {
      table_->appendRows(1);
      applyCellFormats();
    }
    // A row may have more cells than the one that started the table. The table grows by one column
    // until kMaxColumns is reached; after that col_ stays on the last column.
    if (col_ >= table_->columns()) {
      if (table_->columns() >= kMaxColumns) col_ = table_->columns() - 1;
      else table_->appendColumns(1);
    }
    QTextTableCell cell = table_->cellAt(row_, col_);
    if (!cell.isValid()) return;
    if (cellWasUsed_.count(cellKey())) { // more cells than a table may have: the last one takes them
      cur_ = cell.lastCursorPosition();
      cur_.insertBlock();
    } else {
      cur_ = cell.firstCursorPosition();
    }
    parEmpty_ = true;
  }
  // Cells of the current table that a \cell has closed. moveToCell() looks here to see whether
  // text sent to the last column must be added as a new paragraph after what is there.
  std::set<qint64> cellWasUsed_;
  // Row and column in one number: row 2, column 3 gives 2 * 256 + 3 = 515.
  qint64 cellKey() const { return (qint64(row_) << 8) | col_; }

  void leaveTable() {
    // Qt keeps a block behind a table, so the position after its last one exists and lies outside
    // the table.
    cur_.setPosition(table_->lastPosition() + 1);
    table_ = nullptr;
    cellPending_ = false;
    cellWasUsed_.clear();
    firstRowWidthsSet_ = false;
    // A block's length counts its separator, so 1 means an empty paragraph. This is measured
    // because the block behind the table may already hold text.
    parEmpty_ = cur_.block().length() <= 1;
  }

  // RTF states a paragraph's format as whatever is in effect at its end, so the format is set when
  // the paragraph closes and not when it opens. It also uses up a page break that \page left
  // waiting.
  void finishParagraph() { // the paragraph's format, from the properties now in effect
    QTextBlockFormat bf = blockFormat(st_.pp);
    if (breakBefore_) {
      bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      breakBefore_ = false;
    }
    cur_.setBlockFormat(bf);
  }

  // The order matters. Text still held back belongs to this paragraph and goes in first. The
  // cursor is then placed again, because an empty paragraph has no text that would have done it.
  // The format must be set before insertBlock(), which moves the cursor on to the next paragraph.
  void onPar() {
    flushText();
    enterContext();
    finishParagraph();
    cur_.insertBlock();
    parEmpty_ = true;
    lastFromPar_ = true;
  }
  void onPage() {
    flushText();
    // Text before \page closes as a paragraph of its own; an empty paragraph is reused. The break
    // itself is set when the paragraph after it is finished.
    if (!parEmpty_) onPar();
    breakBefore_ = true;
  }
  // Closes the cell's last paragraph and notes the cell as used. In "a\cell b\cell\row" the first
  // \cell sets col_ to 1, "b" moves the cursor there, and the second sets it to 2. No third column
  // appears, because \row resets col_ before any content asks for that cell.
  void onCell() {
    flushText();
    if (!st_.pp.intbl) st_.pp.intbl = true; // \cell implies a table paragraph
    enterContext();
    finishParagraph();
    cellWasUsed_.insert(cellKey());
    ++col_;
    cellPending_ = true;
    parEmpty_ = true;
    lastFromPar_ = false;
  }
  // Steps to the start of the next row without creating it. If a paragraph outside the table
  // follows, enterContext() leaves the table and no empty row remains.
  void onRow() {
    flushText();
    if (!table_) return; // a row without cells
    ++row_;
    col_ = 0;
    cellPending_ = true;
    lastFromPar_ = false;
  }
  // Starts a fresh row definition and leaves an open table alone. The new definition takes effect
  // when moveToCell() adds a row or startTable() makes a table.
  void onTrowd() {
    rowDef_ = RowDef{};
    rowDefSeen_ = true;
    st_.borderTarget = BorderTarget::Row;
  }
  // \cellx ends a cell definition: the borders, shading and alignment read since the previous one
  // belong to this cell. They are then reset so that the next cell starts plain. Definitions past
  // kMaxColumns are dropped.
  void onCellx(int v) {
    if (rowDef_.cells.size() >= size_t(kMaxColumns)) return;
    CellDef c = rowDef_.pending;
    c.right = std::clamp(v, -kMaxLength, kMaxLength);
    rowDef_.cells.push_back(c);
    rowDef_.pending = CellDef{};
  }

  // -- pictures --
  void beginPict() {
    PictState p;
    // Reads the destination around the picture, so callers must switch st_.dest to Pict after this
    // call and not before.
    p.inShape = !shapes_.empty() && st_.dest == Dest::SpValue;
    // closeGroup() compares this with the stack size, to tell the end of the picture from the end
    // of a group inside it.
    p.depth = int(stack_.size());
    picts_.push_back(p);
  }
  void pictHex(char c) {
    if (picts_.empty()) return;
    PictState &p = picts_.back();
    if (p.tooLarge) return;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return;
    // Two digits make one byte: "4" waits in hexHigh, then "f" completes 0x4f. Characters that are
    // not hex digits return above without touching a waiting digit, so a pair may be split by
    // blanks.
    if (p.hexHigh < 0) {
      p.hexHigh = v;
    } else {
      // Once the limit is hit the data is freed and later digits are ignored. The picture itself
      // stays and is shown as a placeholder.
      if (p.data.size() >= opt_.maxPictureBytes) {
        p.tooLarge = true;
        p.data.clear();
        return;
      }
      p.data.append(char((p.hexHigh << 4) | v));
      p.hexHigh = -1;
    }
  }
  // Decodes the gathered picture, works out its size on the page and hands it to the open shape or
  // inserts it into the text. Metafiles are not decoded: they get a placeholder image but keep
  // their bytes and format name in the document. closeGroup() sets st_ to the enclosing group's
  // state before calling this, because the destination tested below is that group's.
  void endPict(bool inShapeDest) {
    PictState p = std::move(picts_.back());
    picts_.pop_back();
    if (p.format.isEmpty()) p.format = "wmf"; // \wmetafile is the default kind
    // Size on the page in twips.
    int wTw = 0, hTw = 0;
    QImage img;
    QByteArray bytes = p.data;
    const bool metafile = p.format == "wmf" || p.format == "emf";
    if (!p.tooLarge && !metafile) {
      QByteArray decodeBytes = bytes;
      QByteArray readerFormat = p.format;
      if (p.format == "dib") { // a packed DIB: give it a file header so the BMP reader takes it
        // A packed DIB starts with its info header, while a BMP file has 14 bytes before that:
        // "BM", the total size, four zero bytes and the offset of the pixels. The bit depth is at
        // byte 14 and the colour count at byte 32. A 40-byte header with 8 bits and a count of 0
        // means 256 colours, so the pixels start at 14 + 40 + 256 * 4 = 1078. Data shorter than 40
        // bytes gets no file header.
        if (bytes.size() >= 40) {
          QByteArray h("BM");
          const quint32 total = quint32(bytes.size() + 14);
          const quint32 hdr = quint32(qFromLittleEndian<quint32>(bytes.constData()));
          quint32 off = 14 + hdr;
          const quint16 bpp = qFromLittleEndian<quint16>(bytes.constData() + 14);
          quint32 clr = qFromLittleEndian<quint32>(bytes.constData() + 32);
          if (bpp <= 8 && clr == 0) clr = 1u << bpp;
          off += std::min<quint32>(clr, 256) * 4;
          char b4[4];
          qToLittleEndian<quint32>(total, b4); h.append(b4, 4);
          h.append(4, '\0');
          qToLittleEndian<quint32>(off, b4); h.append(b4, 4);
          decodeBytes = h + bytes;
        }
        readerFormat = "bmp";
      }
      QBuffer buf(&decodeBytes);
      buf.open(QIODevice::ReadOnly);
      QImageReader r(&buf, readerFormat);
      // Qt takes this limit in megabytes, at 4 bytes a pixel here. The added 1 keeps a small pixel
      // limit from giving 0, which would turn Qt's limit off.
      r.setAllocationLimit(int(std::min<qint64>(opt_.maxPicturePixels * 4 / (1024 * 1024) + 1, 2047)));
      // The size comes from the picture's header, so a picture with too many pixels is refused
      // before memory is spent on decoding it. The product is formed in 64 bits to avoid overflow.
      const QSize s = r.size();
      if (s.isValid() && qint64(s.width()) * s.height() <= opt_.maxPicturePixels) img = r.read();
      // What is stored from here on is the picture with its file header, so the format name has to
      // change with it.
      if (p.format == "dib") { p.format = "bmp"; bytes = decodeBytes; }
    }
    // Goal size, else the picture's own size (pixels at 96 dpi; metafiles in 0.01 mm).
    if (p.goalw > 0) wTw = p.goalw;
    else if (metafile && p.picw > 0) wTw = int(p.picw * 1440.0 / 2540.0);
    else if (!img.isNull()) wTw = img.width() * 15;
    else wTw = p.picw > 0 ? p.picw * 15 : 1440;
    // The height follows the same order as the width. A metafile's 2540 units of 0.01 mm are one
    // inch, 1440 twips; an image 96 pixels high also gives 96 * 15 = 1440. With nothing known, one
    // inch is used.
    if (p.goalh > 0) hTw = p.goalh;
    else if (metafile && p.pich > 0) hTw = int(p.pich * 1440.0 / 2540.0);
    else if (!img.isNull()) hTw = img.height() * 15;
    else hTw = p.pich > 0 ? p.pich * 15 : 1440;
    // The scale is in percent: 2880 at 50 gives 1440. The product is 64-bit because a stated width
    // of 1000000 pixels is 15000000 twips, and times 1000 that no longer fits an int.
    wTw = std::clamp(int(qint64(wTw) * std::clamp(p.scalex, 1, 1000) / 100), 15, kMaxLength);
    hTw = std::clamp(int(qint64(hTw) * std::clamp(p.scaley, 1, 1000) / 100), 15, kMaxLength);
    if (img.isNull()) img = placeholderImage(wTw / 15, hTw / 15, p.format);
    if (p.tooLarge) bytes.clear();
    if (img.isNull()) return;
    ++pictCount_;
    // A shape's picture is not put into the text. It waits in the shape until endShape() knows the
    // position.
    if (inShapeDest && !shapes_.empty()) {
      ShapeState &s = shapes_.back();
      s.hasPicture = true;
      s.obj.data = bytes;
      s.obj.format = p.format;
      s.obj.image = img;
      return;
    }
    if (st_.dest != Dest::Body) return;
    // Earlier text goes in first to keep the order. enterContext() is called again because
    // flushText() returns early when no text is waiting, and the picture may be the first content
    // of its cell.
    flushText();
    enterContext();
    const QString name = doc_.addPicture(img, bytes, p.format);
    QTextImageFormat f;
    f.setName(name);
    // The original bytes travel with the image format, beside the decoded image. They are empty
    // for a picture over the size limit, which then has only its placeholder.
    if (!bytes.isEmpty()) {
      f.setProperty(PropPictureData, bytes);
      f.setProperty(PropPictureFormat, p.format);
    }
    f.setWidth(twipsToPx(wTw));
    f.setHeight(twipsToPx(hTw));
    cur_.insertImage(f);
    parEmpty_ = false;
    lastFromPar_ = false;
  }

  // Takes over one name and value pair when its \sp group closes. Just three names with
  // whole-number values have an effect. Both strings are cleared in any case, or the next pair
  // would be appended to them.
  void endSp() {
    if (shapes_.empty()) return;
    ShapeState &s = shapes_.back();
    const QString n = s.spName.trimmed();
    bool ok = false;
    const int v = s.spValue.trimmed().toInt(&ok);
    if (ok) {
      if (n == QLatin1String("posrelh")) s.relH = v;
      else if (n == QLatin1String("posrelv")) s.relV = v;
      else if (n == QLatin1String("fixedPage")) s.page = v;
    }
    s.spName.clear();
    s.spValue.clear();
  }
  // Makes the shape a fixed object with coordinates from the page's corner. Positions not relative
  // to the page get the margin added: left 720 with a left margin of 1440 gives 2160. The margins
  // are those read so far. A shape without a picture leaves nothing behind.
  void endShape() {
    ShapeState s = std::move(shapes_.back());
    shapes_.pop_back();
    if (!s.hasPicture) return;
    const PageSetupTw pg = page_.sane(PageSetupTw::a4());
    FixedObject o = std::move(s.obj);
    o.x = std::clamp(s.left + (s.relH == 1 ? 0 : pg.marginL), -kMaxLength, kMaxLength);
    o.y = std::clamp(s.top + (s.relV == 1 ? 0 : pg.marginT), -kMaxLength, kMaxLength);
    o.width = std::clamp(s.right - s.left, 15, kMaxLength);
    o.height = std::clamp(s.bottom - s.top, 15, kMaxLength);
    o.page = std::clamp(s.page, 1, 100000);
    doc_.fixed.append(std::move(o));
  }

  // -- groups --
  bool openGroup() {
    // Pending bytes belong to the outer group, so they are decoded before the state is saved and
    // the new group can change it.
    decodeBytes();
    if (int(stack_.size()) >= opt_.maxGroupDepth)
      return fail(QStringLiteral("The RTF file is nested too deeply."));
    stack_.push_back(st_);
    skipChars_ = 0;
    return true;
  }
  // Ends a group in a fixed order: decode what is pending under the inner state, finish what the
  // inner destination was building, then restore the outer state. Restoring first would give the
  // last characters the format and destination of the outer group.
  void closeGroup() {
    decodeBytes();
    const Dest ending = st_.dest;
    if (ending == Dest::FontTable || ending == Dest::ColorTable) {
      fmtCache_.clear(); // formats name fonts and colours of these tables
      fmtValid_ = false;
    }
    switch (ending) {
    case Dest::FontTable:
      // Covers a last font whose name was not closed by a semicolon. An entry already stored has
      // left both conditions false.
      if (fontEntryOpen_ || !fontEntry_.name.isEmpty()) commitFont();
      break;
    case Dest::Pict:
      // Only the \pict group itself ends the picture, not a group inside it.
      if (!picts_.empty() && picts_.back().depth == int(stack_.size())) {
        const bool toShape = picts_.back().inShape;
        // endPict() decides by st_ where the picture goes, so the enclosing state is put in place
        // for the call. The inner state then returns, so that the common path below does the
        // actual restoring.
        State inner = st_;
        st_ = stack_.empty() ? State{} : stack_.back();
        // the picture goes where the enclosing group's text goes
        endPict(toShape);
        st_ = inner;
      }
      break;
    default: break;
    }
    if (stack_.empty()) return;
    State outer = stack_.back();
    stack_.pop_back();
    // The depth was noted while the group was open and its state was on the stack. One entry has
    // been popped since, hence the 1 added before comparing.
    if (!spDepth_.empty() && int(stack_.size()) + 1 == spDepth_.back()) {
      spDepth_.pop_back();
      endSp();
    }
    if (!shapeDepth_.empty() && int(stack_.size()) + 1 == shapeDepth_.back()) {
      shapeDepth_.pop_back();
      endShape();
    }
    st_ = std::move(outer);
    skipChars_ = 0;
  }
  std::vector<int> spDepth_;    // stack sizes (depth) of open \sp groups
  std::vector<int> shapeDepth_; // of open \shp groups
  int cellBorderSide_ = 0;

  // Stores the font being read and resets the entry. The name ends at the first semicolon. The
  // first definition of a font number wins, and a name read before any \f number is dropped.
  void commitFont() {
    QString n = fontEntry_.name;
    const int semi = n.indexOf(QLatin1Char(';'));
    if (semi >= 0) n.truncate(semi);
    fontEntry_.name = n.trimmed();
    if (curFont_ >= 0 && int(fonts_.size()) < kMaxFonts && !fonts_.count(curFont_))
      fonts_[curFont_] = fontEntry_;
    fontEntry_ = FontDef{};
    fontEntryOpen_ = false;
  }

  void onControlWord(std::string_view word, bool hasParam, int param);
  void setDest(Dest d) { st_.dest = d; }
  void setBorderStyle(BorderStyle s);
};

// Only paragraph borders carry a style. After a cell or row border word the style is ignored,
// because for those just the sides matter.
void Reader::setBorderStyle(BorderStyle s) {
  if (st_.borderTarget == BorderTarget::Para) {
    st_.pp.borders.style = s;
  }
}

// Control word handling ----------------------------------------------------------------------

// The words that set a property of CharProps.
bool changesCharFormat(Kw k) {
  switch (k) {
  case Kw::plain: case Kw::f: case Kw::fs: case Kw::b: case Kw::i: case Kw::strike:
  case Kw::striked: case Kw::caps: case Kw::scaps: case Kw::ul: case Kw::ulnone: case Kw::uld:
  case Kw::uldash: case Kw::uldashd: case Kw::uldashdd: case Kw::uldb: case Kw::ulw:
  case Kw::ulwave: case Kw::ulth: case Kw::cf: case Kw::cb: case Kw::chcbpat: case Kw::highlight:
  case Kw::super: case Kw::sub: case Kw::nosupersub:
    return true;
  default:
    return false;
  }
}

// Works through the destinations one by one, and each special one returns on its own. The large
// switch at the end is therefore reached for body text alone, and a word such as \f can mean
// "define a font" in the font table and "use a font" in the text.
void Reader::onControlWord(std::string_view w, bool hasParam, int param) {
  const Kw k = keyword(w);
  // For on/off words: \b counts as 1 and turns bold on, \b0 turns it off. Words that need a number
  // use param, which is 0 when none was given.
  const int p = hasParam ? param : 1;
  // Destinations first: these matter in any destination.
  if (st_.dest == Dest::Skip) return;
  if (st_.dest == Dest::Pict) {
    if (picts_.empty()) return;
    PictState &pic = picts_.back();
    switch (k) {
    case Kw::pngblip: pic.format = "png"; break;
    case Kw::jpegblip: pic.format = "jpeg"; break;
    case Kw::emfblip: pic.format = "emf"; break;
    case Kw::wmetafile: pic.format = "wmf"; break;
    case Kw::dibitmap: pic.format = "dib"; break;
    case Kw::wbitmap: pic.format = "wbitmap"; break;
    case Kw::macpict: pic.format = "pict"; break;
    case Kw::picw: pic.picw = std::clamp(param, 0, 1000000); break;
    case Kw::pich: pic.pich = std::clamp(param, 0, 1000000); break;
    case Kw::picwgoal: pic.goalw = std::clamp(param, 0, kMaxLength); break;
    case Kw::pichgoal: pic.goalh = std::clamp(param, 0, kMaxLength); break;
    case Kw::picscalex: pic.scalex = param; break;
    case Kw::picscaley: pic.scaley = param; break;
    default: break;
    }
    return;
  }
  if (st_.dest == Dest::ShapeInst) {
    if (shapes_.empty()) return;
    ShapeState &s = shapes_.back();
    switch (k) {
    case Kw::shpleft: s.left = std::clamp(param, -kMaxLength, kMaxLength); break;
    case Kw::shptop: s.top = std::clamp(param, -kMaxLength, kMaxLength); break;
    case Kw::shpright: s.right = std::clamp(param, -kMaxLength, kMaxLength); break;
    case Kw::shpbottom: s.bottom = std::clamp(param, -kMaxLength, kMaxLength); break;
    case Kw::shpbxpage: s.relH = 1; break;
    case Kw::shpbxmargin: s.relH = 0; break;
    case Kw::shpbxcolumn: s.relH = 2; break;
    case Kw::shpbypage: s.relV = 1; break;
    case Kw::shpbymargin: s.relV = 0; break;
    case Kw::shpbypara: s.relV = 2; break;
    case Kw::sp:
      st_.dest = Dest::ShapeInst;
      // Marks this group, so that closeGroup() takes over the name and value when it closes. The
      // destination stays ShapeInst to let \sn and \sv be recognised inside it.
      spDepth_.push_back(int(stack_.size()));
      break;
    case Kw::sn: st_.dest = Dest::SpName; break;
    case Kw::sv: st_.dest = Dest::SpValue; break;
    case Kw::shptxt: st_.dest = Dest::Skip; break;
    default: break;
    }
    return;
  }
  if (st_.dest == Dest::SpName || st_.dest == Dest::SpValue) {
    // A shape's picture comes as the value of a property. beginPict() goes first because it
    // recognises this case by the destination still being SpValue.
    if (k == Kw::pict && st_.dest == Dest::SpValue) {
      beginPict();
      st_.dest = Dest::Pict;
    }
    return;
  }
  if (st_.dest == Dest::Shape) {
    if (k == Kw::shpinst) st_.dest = Dest::ShapeInst;
    else if (k == Kw::shprslt) st_.dest = Dest::Skip;
    return;
  }
  if (st_.dest == Dest::ColorTable) {
    switch (k) {
    case Kw::red: red_ = std::clamp(param, 0, 255); colorSet_ = true; break;
    case Kw::green: green_ = std::clamp(param, 0, 255); colorSet_ = true; break;
    case Kw::blue: blue_ = std::clamp(param, 0, 255); colorSet_ = true; break;
    default: break;
    }
    return;
  }
  if (st_.dest == Dest::FontTable) {
    switch (k) {
    case Kw::f:
      // A new \f also ends an entry that no semicolon has closed, so its name does not run into
      // the next one.
      if (fontEntryOpen_) commitFont();
      curFont_ = param;
      fontEntryOpen_ = true;
      break;
    case Kw::fcharset: fontEntry_.charset = param; break;
    case Kw::cpg: fontEntry_.codePage = param; break;
    // The text of these groups would otherwise be added to the font's name. The destination
    // returns to the font table when the group closes.
    case Kw::panose: case Kw::falt: case Kw::fname: st_.dest = Dest::Skip; break;
    default: break;
    }
    return;
  }

  // Body (and header of the document).
  // A change of character format takes effect here: the bytes read so far are text in the
  // format before it.
  if (changesCharFormat(k)) decodeBytes();
  switch (k) {
  // destinations
  case Kw::fonttbl: setDest(Dest::FontTable); fontEntry_ = {}; fontEntryOpen_ = false; return;
  case Kw::colortbl: setDest(Dest::ColorTable); colors_.clear(); red_ = green_ = blue_ = 0; colorSet_ = false; return;
  case Kw::pict: flushText(); beginPict(); setDest(Dest::Pict); return;
  case Kw::shp:
    // Text before the shape is inserted while the destination is still Body. The depth noted next
    // lets closeGroup() call endShape() for this very group.
    flushText();
    shapes_.push_back(ShapeState{});
    shapeDepth_.push_back(int(stack_.size()));
    setDest(Dest::Shape);
    return;
  case Kw::shppict: return; // its \pict is the picture
  case Kw::nonshppict: case Kw::stylesheet: case Kw::info: case Kw::header: case Kw::headerl:
  case Kw::headerr: case Kw::headerf: case Kw::footer: case Kw::footerl: case Kw::footerr:
  case Kw::footerf: case Kw::footnote: case Kw::annotation: case Kw::fldinst: case Kw::xe:
  case Kw::tc: case Kw::pn: case Kw::object_data: case Kw::listtable:
  case Kw::listoverridetable: case Kw::revtbl: case Kw::rsidtbl: case Kw::generator:
  case Kw::themedata: case Kw::colorschememapping: case Kw::latentstyles: case Kw::datastore:
  case Kw::do_: case Kw::ftnsep: case Kw::ftnsepc: case Kw::aftnsep: case Kw::aftnsepc:
  case Kw::template_: case Kw::docvar: case Kw::bkmkstart: case Kw::bkmkend: case Kw::pgdsctbl:
  case Kw::mmathPr: case Kw::xmlnstbl: case Kw::userprops: case Kw::filetbl:
  case Kw::pntxta: case Kw::pntxtb: case Kw::objclass: case Kw::objname: case Kw::nesttableprops:
  case Kw::nonesttables: case Kw::picprop: case Kw::blipuid: case Kw::fchars: case Kw::lchars:
  case Kw::comment: case Kw::keywords: case Kw::title: case Kw::author: case Kw::operator_:
  case Kw::subject: case Kw::doccomm: case Kw::formfield: case Kw::atnid: case Kw::atnauthor:
  case Kw::atrfstart: case Kw::atrfend: case Kw::protusertbl: case Kw::wgrffmtfilter:
  case Kw::mailmerge: case Kw::background:
    // Must come before the switch to Skip, under which addText() drops what it is given, including
    // bytes that were read before this word.
    flushText();
    setDest(Dest::Skip);
    return;
  case Kw::fldrslt: case Kw::field: case Kw::listtext: case Kw::pntext: case Kw::object:
  case Kw::result: case Kw::upr: case Kw::ud: return; // their text is the text
  // document
  case Kw::ansicpg: if (param > 0) ansiCpg_ = param; return;
  case Kw::mac: ansiCpg_ = 10000; return;
  case Kw::pc: ansiCpg_ = 437; return;
  case Kw::pca: ansiCpg_ = 850; return;
  case Kw::deff: deff_ = param; return;
  case Kw::paperw: page_.width = param; return;
  case Kw::paperh: page_.height = param; return;
  case Kw::margl: page_.marginL = param; return;
  case Kw::margr: page_.marginR = param; return;
  case Kw::margt: page_.marginT = param; return;
  case Kw::margb: page_.marginB = param; return;
  case Kw::pgwsxn: if (sectPage_.width <= 0) sectPage_.width = param; return;
  case Kw::pghsxn: if (sectPage_.height <= 0) sectPage_.height = param; return;
  case Kw::marglsxn: if (sectPage_.marginL <= 0) sectPage_.marginL = param; return;
  case Kw::margrsxn: if (sectPage_.marginR <= 0) sectPage_.marginR = param; return;
  case Kw::margtsxn: if (sectPage_.marginT <= 0) sectPage_.marginT = param; return;
  case Kw::margbsxn: if (sectPage_.marginB <= 0) sectPage_.marginB = param; return;
  case Kw::uc: st_.uc = std::clamp(param, 0, 10); return;
  case Kw::u: {
    decodeBytes();
    int v = param;
    if (v < 0) v += 65536;
    if (v >= 0 && v <= 0xFFFF && v != 0) addChar(char16_t(v));
    skipChars_ = st_.uc;
    return;
  }
  // special characters
  case Kw::par: case Kw::sect: onPar(); return;
  // A line separator breaks the line but keeps the paragraph, so both parts share one paragraph
  // format.
  case Kw::line: addChar(0x2028); return;
  case Kw::tab: addChar(u'\t'); return;
  case Kw::page: onPage(); return;
  case Kw::column: onPar(); return;
  case Kw::emdash: addChar(0x2014); return;
  case Kw::endash: addChar(0x2013); return;
  case Kw::emspace: addChar(0x2003); return;
  case Kw::enspace: addChar(0x2002); return;
  case Kw::qmspace: addChar(0x2005); return;
  case Kw::bullet: addChar(0x2022); return;
  case Kw::lquote: addChar(0x2018); return;
  case Kw::rquote: addChar(0x2019); return;
  case Kw::ldblquote: addChar(0x201C); return;
  case Kw::rdblquote: addChar(0x201D); return;
  case Kw::zwj: addChar(0x200D); return;
  case Kw::zwnj: addChar(0x200C); return;
  case Kw::ltrmark: addChar(0x200E); return;
  case Kw::rtlmark: addChar(0x200F); return;
  case Kw::cell: case Kw::nestcell: onCell(); return;
  case Kw::row: case Kw::nestrow: onRow(); return;
  // character formats
  case Kw::plain: st_.cp = CharProps{}; return;
  case Kw::f: st_.cp.font = param; return;
  case Kw::fs: st_.cp.halfPoints = hasParam ? std::clamp(param, 2, 3276) : 24; return;
  case Kw::b: st_.cp.bold = p != 0; return;
  case Kw::i: st_.cp.italic = p != 0; return;
  case Kw::strike: case Kw::striked: st_.cp.strike = p != 0; return;
  case Kw::caps: st_.cp.caps = p != 0; return;
  case Kw::scaps: st_.cp.smallCaps = p != 0; return;
  case Kw::ul: st_.cp.underline = p ? int(UnderlineKind::Single) : 0; return;
  case Kw::ulnone: st_.cp.underline = 0; return;
  case Kw::uld: st_.cp.underline = p ? int(UnderlineKind::Dotted) : 0; return;
  case Kw::uldash: st_.cp.underline = p ? int(UnderlineKind::Dash) : 0; return;
  case Kw::uldashd: st_.cp.underline = p ? int(UnderlineKind::DashDot) : 0; return;
  case Kw::uldashdd: st_.cp.underline = p ? int(UnderlineKind::DashDotDot) : 0; return;
  case Kw::uldb: st_.cp.underline = p ? int(UnderlineKind::Double) : 0; return;
  case Kw::ulw: st_.cp.underline = p ? int(UnderlineKind::Words) : 0; return;
  case Kw::ulwave: st_.cp.underline = p ? int(UnderlineKind::Wave) : 0; return;
  case Kw::ulth: st_.cp.underline = p ? int(UnderlineKind::Thick) : 0; return;
  case Kw::cf: st_.cp.fg = std::max(0, param); return;
  case Kw::cb: case Kw::chcbpat: case Kw::highlight: st_.cp.bg = std::max(0, param); return;
  case Kw::super: st_.cp.vert = p ? 1 : 0; return;
  case Kw::sub: st_.cp.vert = p ? -1 : 0; return;
  case Kw::nosupersub: st_.cp.vert = 0; return;
  // paragraph formats
  case Kw::pard: {
    // This also clears the table flag. A paragraph that follows without \intbl leaves the table at
    // the next enterContext().
    st_.pp = ParaProps{};
    st_.borderTarget = BorderTarget::None;
    return;
  }
  case Kw::li: st_.pp.li = std::clamp(param, -kMaxLength, kMaxLength); return;
  case Kw::ri: st_.pp.ri = std::clamp(param, -kMaxLength, kMaxLength); return;
  case Kw::fi: st_.pp.fi = std::clamp(param, -kMaxLength, kMaxLength); return;
  case Kw::sb: st_.pp.sb = std::clamp(param, 0, kMaxLength); return;
  case Kw::sa: st_.pp.sa = std::clamp(param, 0, kMaxLength); return;
  // \sl1000 stands for automatic spacing. It is kept as 0, for which blockFormat() sets no line
  // height.
  case Kw::sl: st_.pp.sl = std::clamp(param, -kMaxLength, kMaxLength); if (st_.pp.sl == 1000) st_.pp.sl = 0; return;
  case Kw::slmult: st_.pp.slmult = p != 0; return;
  case Kw::ql: st_.pp.align = 0; return;
  case Kw::qc: st_.pp.align = 1; return;
  case Kw::qr: st_.pp.align = 2; return;
  case Kw::qj: st_.pp.align = 3; return;
  case Kw::intbl: st_.pp.intbl = true; return;
  // Level 0 is outside a table. Deeper levels are not told apart, so text of a nested table goes
  // into the one table being built.
  case Kw::itap: st_.pp.intbl = param > 0; return;
  case Kw::pagebb: st_.pp.pageBreakBefore = p != 0; return;
  case Kw::keep: st_.pp.keep = p != 0; return;
  case Kw::keepn: st_.pp.keepNext = p != 0; return;
  case Kw::tqc: st_.pp.tabKind = 1; return;
  case Kw::tqr: st_.pp.tabKind = 2; return;
  case Kw::tqdec: st_.pp.tabKind = 3; return;
  case Kw::tldot: st_.pp.tabLeader = 1; return;
  case Kw::tlhyph: st_.pp.tabLeader = 2; return;
  case Kw::tlul: st_.pp.tabLeader = 3; return;
  case Kw::tlth: st_.pp.tabLeader = 4; return;
  case Kw::tleq: st_.pp.tabLeader = 5; return;
  case Kw::tx: case Kw::tb: {
    // A bar tab draws the paragraph's tab lines; one at a tab stop's place adds no stop.
    const int pos = std::clamp(param, 0, kMaxLength);
    if (k == Kw::tb) st_.pp.tabLines = true;
    const bool known = std::any_of(st_.pp.tabs.begin(), st_.pp.tabs.end(),
                                   [&](const TabStop &t) { return t.pos == pos; });
    if (!(k == Kw::tb && known) && st_.pp.tabs.size() < size_t(kMaxTabs))
      st_.pp.tabs.push_back(TabStop{pos, st_.pp.tabKind, st_.pp.tabLeader});
    // Kind and leader hold for one stop: in \tqr\tx2880\tx4320 the first stop is a right tab and
    // the second a left tab again.
    st_.pp.tabKind = 0;
    st_.pp.tabLeader = 0;
    return;
  }
  // borders
  case Kw::brdrt: st_.borderTarget = BorderTarget::Para; st_.borderSide = BorderTop; st_.pp.borders.sides |= BorderTop; return;
  case Kw::brdrb: st_.borderTarget = BorderTarget::Para; st_.borderSide = BorderBottom; st_.pp.borders.sides |= BorderBottom; return;
  case Kw::brdrl: st_.borderTarget = BorderTarget::Para; st_.borderSide = BorderLeft; st_.pp.borders.sides |= BorderLeft; return;
  case Kw::brdrr: st_.borderTarget = BorderTarget::Para; st_.borderSide = BorderRight; st_.pp.borders.sides |= BorderRight; return;
  case Kw::brdrbtw: st_.borderTarget = BorderTarget::Para; st_.borderSide = BorderBetween; st_.pp.borders.sides |= BorderBetween; return;
  case Kw::brdrbar: st_.borderTarget = BorderTarget::Para; st_.borderSide = BorderBar; st_.pp.borders.sides |= BorderBar; return;
  case Kw::box: st_.borderTarget = BorderTarget::Para; st_.borderSide = BorderLeft | BorderTop | BorderRight | BorderBottom; st_.pp.borders.sides |= BorderLeft | BorderTop | BorderRight | BorderBottom; return;
  case Kw::brdrs: setBorderStyle(BorderStyle::Single); return;
  case Kw::brdrth: setBorderStyle(BorderStyle::Thick); return;
  case Kw::brdrdb: setBorderStyle(BorderStyle::Double); return;
  case Kw::brdrdot: setBorderStyle(BorderStyle::Dotted); return;
  case Kw::brdrdash: setBorderStyle(BorderStyle::Dashed); return;
  case Kw::brdrhair: setBorderStyle(BorderStyle::Hairline); return;
  case Kw::brdrnone:
    // Takes back the side that the word before it switched on, so \clbrdrt\brdrnone leaves the
    // cell without a top line.
    if (st_.borderTarget == BorderTarget::Cell) rowDef_.pending.borders &= ~cellBorderSide_;
    else if (st_.borderTarget == BorderTarget::Para) st_.pp.borders.sides &= ~st_.borderSide;
    return;
  case Kw::brdrw:
    if (st_.borderTarget == BorderTarget::Para) st_.pp.borders.widthTw = std::clamp(param, 1, 255);
    return;
  case Kw::brsp:
    if (st_.borderTarget == BorderTarget::Para) st_.pp.borders.spaceTw = std::clamp(param, 0, 31680);
    return;
  case Kw::brdrcf:
    if (st_.borderTarget == BorderTarget::Para) {
      // The colour itself is copied, not its index, so the colour table has to come earlier in the
      // file. Index 0 and unknown indexes leave the border colour as it was.
      if (param > 0 && param < int(colors_.size())) st_.pp.borders.color = colors_[param];
    }
    return;
  // tables
  case Kw::trowd: onTrowd(); return;
  case Kw::cellx: onCellx(param); return;
  case Kw::trleft: rowDef_.left = std::clamp(param, -kMaxLength, kMaxLength); return;
  case Kw::trgaph: rowDef_.gap = std::clamp(param, 0, 31680); return;
  case Kw::trqc: rowDef_.align = 1; return;
  case Kw::trqr: rowDef_.align = 2; return;
  case Kw::trql: rowDef_.align = 0; return;
  case Kw::trbrdrt: case Kw::trbrdrb: case Kw::trbrdrl: case Kw::trbrdrr: case Kw::trbrdrh:
  case Kw::trbrdrv:
    st_.borderTarget = BorderTarget::Row;
    rowDef_.rowBorders = 1;
    return;
  case Kw::clbrdrt: st_.borderTarget = BorderTarget::Cell; cellBorderSide_ = BorderTop; rowDef_.pending.borders |= BorderTop; return;
  case Kw::clbrdrb: st_.borderTarget = BorderTarget::Cell; cellBorderSide_ = BorderBottom; rowDef_.pending.borders |= BorderBottom; return;
  case Kw::clbrdrl: st_.borderTarget = BorderTarget::Cell; cellBorderSide_ = BorderLeft; rowDef_.pending.borders |= BorderLeft; return;
  case Kw::clbrdrr: st_.borderTarget = BorderTarget::Cell; cellBorderSide_ = BorderRight; rowDef_.pending.borders |= BorderRight; return;
  case Kw::clcbpat: rowDef_.pending.shading = std::max(0, param); return;
  case Kw::clvertalc: rowDef_.pending.valign = 1; return;
  case Kw::clvertalb: rowDef_.pending.valign = 2; return;
  case Kw::clvertalt: rowDef_.pending.valign = 0; return;
  default: return;
  }
}

// Our older builds wrote Qt's tab positions, which count from the left indent, as \tx. Their
// files begin with our header and have no generator group; today's name the writer.
bool tabsCountFromIndent(const QByteArray &rtf, qsizetype start) {
  static const QByteArray header = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil\\fcharset0 ";
  // The length is limited for files shorter than the header; such a short piece can't equal the
  // header and gives false.
  if (QByteArrayView(rtf).sliced(start).first(std::min(rtf.size() - start, header.size())) != header)
    return false;
  const qsizetype body = rtf.indexOf("\\viewkind1\n", start);
  // Searching backwards from the end of the header keeps the same bytes later in the text from
  // counting. A result before start, including -1 for not found, means that the header names no
  // generator.
  return body > 0 && rtf.lastIndexOf(detail::kRtfGenerator, body) < start;
}

// Reads the input once from front to back and turns it into calls on the methods above. The checks
// come in a set order: braces first, then control words and symbols, then plain bytes. An error,
// or a missing final brace, gives a failed result while the document already holds part of the
// text, so the caller has to clear it.
ReadResult Reader::run() {
  const char *d = in_.constData();
  const qsizetype n = in_.size();
  // The file must begin with "{\rtf" (blanks before it are allowed).
  qsizetype start = 0;
  while (start < n && (d[start] == ' ' || d[start] == '\r' || d[start] == '\n' || d[start] == '\t'))
    ++start;
  if (n - start < 5 || std::string_view(d + start, 5) != "{\\rtf")
    return {false, QStringLiteral("The file is not in Rich Text Format.")};
  pos_ = start;
  tabsFromIndent_ = tabsCountFromIndent(in_, start);
  bool started = false;
  bool ended = false;
  // Joins all insertions into one edit. The loop leaves by break and not by return, because each
  // way out below has to reach endEditBlock().
  cur_.beginEditBlock();
  while (pos_ < n && error_.isEmpty()) {
    const char c = d[pos_];
    if (c == '{') {
      ++pos_;
      // The outermost brace is not pushed, which is what lets an empty stack mark the document's
      // end. Bytes behind that end are not read.
      if (!started) { started = true; continue; } // the document group itself
      if (!openGroup()) break;
      continue;
    }
    if (c == '}') {
      ++pos_;
      if (stack_.empty()) { ended = true; break; }
      closeGroup();
      continue;
    }
    if (c == '\\') {
      ++pos_;
      if (pos_ >= n) break;
      const char c2 = d[pos_];
      if ((c2 >= 'a' && c2 <= 'z') || (c2 >= 'A' && c2 <= 'Z')) {
        const qsizetype ws = pos_;
        while (pos_ < n && pos_ - ws < 32 && ((d[pos_] >= 'a' && d[pos_] <= 'z') || (d[pos_] >= 'A' && d[pos_] <= 'Z')))
          ++pos_;
        const std::string_view word(d + ws, size_t(pos_ - ws));
        while (pos_ < n && ((d[pos_] >= 'a' && d[pos_] <= 'z') || (d[pos_] >= 'A' && d[pos_] <= 'Z')))
          ++pos_; // an overlong word: the rest of its letters are dropped
        bool neg = false, hasParam = false;
        long long v = 0;
        if (pos_ < n && d[pos_] == '-') { neg = true; ++pos_; }
        int digits = 0;
        while (pos_ < n && d[pos_] >= '0' && d[pos_] <= '9') {
          // Twelve digits fit easily into a long long, and further ones are read but not added.
          // The clamp below then makes the value fit an int, so an absurdly long number can't
          // overflow.
          if (digits < 12) v = v * 10 + (d[pos_] - '0');
          ++digits;
          ++pos_;
          hasParam = true;
        }
        if (neg) v = -v;
        v = std::clamp<long long>(v, -2147483647LL, 2147483647LL);
        // One blank after a word belongs to the word. In "\b  x" the second blank is text.
        if (pos_ < n && d[pos_] == ' ') ++pos_;
        // Handled ahead of the skip count because its data is raw: it may contain braces and
        // backslashes and has to be jumped over by length in any destination.
        if (word == "bin") {
          // Binary data follows: counts as one character when skipping, goes to a picture.
          if (v < 0 || v > n - pos_) {
            fail(QStringLiteral("The RTF file is damaged (binary data past its end)."));
            break;
          }
          if (st_.dest == Dest::Pict && !picts_.empty()) {
            PictState &pic = picts_.back();
            if (pic.data.size() + v > opt_.maxPictureBytes) { pic.tooLarge = true; pic.data.clear(); }
            else pic.data.append(d + pos_, qsizetype(v));
          }
          pos_ += qsizetype(v);
          if (skipChars_ > 0) --skipChars_;
          continue;
        }
        if (skipChars_ > 0) { --skipChars_; continue; }
        if (word == "rtf" && stack_.empty()) continue;
        onControlWord(word, hasParam, int(v));
        continue;
      }
      // control symbols
      ++pos_;
      switch (c2) {
      case '\'': {
        int val = -1;
        if (pos_ + 1 < n) {
          auto hex = [](char h) {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
          };
          const int hi = hex(d[pos_]), lo = hex(d[pos_ + 1]);
          // \'e9 gives 14 * 16 + 9 = 233. This is a byte in the font's code page and not a
          // character, so it goes through addByte(), where a second byte can join it.
          if (hi >= 0 && lo >= 0) val = hi * 16 + lo;
          pos_ += 2;
        } else {
          pos_ = n;
        }
        // Tested after both digits have been passed, or they would turn up as text.
        if (skipChars_ > 0) { --skipChars_; break; }
        if (val < 0) break;
        if (st_.dest == Dest::Pict) break;
        addByte(char(val));
        break;
      }
      case '*':
        // An ignorable destination: skipped unless we know the word that follows.
        if (pos_ < n && d[pos_] == '\\') {
          // Looks ahead with its own index and leaves pos_ alone, so a known word is read again by
          // the loop and handled in the usual way.
          qsizetype q = pos_ + 1, ws = q;
          while (q < n && q - ws < 32 && ((d[q] >= 'a' && d[q] <= 'z') || (d[q] >= 'A' && d[q] <= 'Z'))) ++q;
          const std::string_view word(d + ws, size_t(q - ws));
          const Kw k = keyword(word);
          if (!isKnownStarDestination(k)) st_.dest = Dest::Skip;
        } else {
          st_.dest = Dest::Skip;
        }
        break;
      case '\\': case '{': case '}':
        if (skipChars_ > 0) { --skipChars_; break; }
        if (st_.dest == Dest::Body || st_.dest == Dest::FontTable || st_.dest == Dest::SpName || st_.dest == Dest::SpValue)
          addByte(c2);
        break;
      case '~': if (skipChars_ > 0) { --skipChars_; break; } addChar(0x00A0); break;
      case '-': if (skipChars_ > 0) { --skipChars_; break; } addChar(0x00AD); break;
      case '_': if (skipChars_ > 0) { --skipChars_; break; } addChar(0x2011); break;
      // A backslash at the end of a line means the same as \par.
      case '\r': case '\n': if (st_.dest == Dest::Body) onPar(); break;
      case '\t': addChar(u'\t'); break;
      default: break; // \| \: and others
      }
      continue;
    }
    // plain bytes
    ++pos_;
    // Line breaks in the file only fold its lines. They are neither text nor counted as skipped
    // characters.
    if (c == '\r' || c == '\n') continue;
    if (st_.dest == Dest::Pict) { pictHex(c); continue; }
    if (st_.dest == Dest::ColorTable) {
      if (c == ';') {
        // Each semicolon ends one entry. In ";\red255\green0\blue0;" index 0 gets no colour and
        // index 1 is red, which is why empty entries are stored too: leaving them out would shift
        // the indexes behind them.
        if (int(colors_.size()) < kMaxColors)
          colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
        red_ = green_ = blue_ = 0;
        colorSet_ = false;
      }
      continue;
    }
    if (skipChars_ > 0) { --skipChars_; continue; }
    if (c == '\t') { addChar(u'\t'); continue; }
    if (uchar(c) < 0x20) continue;
    if (st_.dest == Dest::FontTable && c == ';') {
      // The last bytes of the name are still undecoded and must be added before the entry is
      // stored.
      decodeBytes();
      fontEntry_.name += QLatin1Char(';');
      commitFont();
      continue;
    }
    addByte(c);
  }
  // Reaching the end without the closing brace of the document means that the file was cut off,
  // and it is refused, not shown in part.
  if (error_.isEmpty() && !ended)
    fail(QStringLiteral("The RTF file is incomplete: it ends before its last group is closed."));
  if (!error_.isEmpty()) {
    cur_.endEditBlock();
    return {false, error_};
  }
  // The last paragraph: the text after the last \par, or nothing when the file ended with one.
  flushText();
  if (table_ && !st_.pp.intbl) leaveTable();
  if (table_) leaveTable();
  if (lastFromPar_ && parEmpty_ && cur_.block().length() <= 1 && cur_.block().previous().isValid()) {
    QTextCursor prev(cur_.block().previous());
    // Behind a table the empty paragraph stays, since deleting backwards from it would reach into
    // the table.
    if (!prev.currentTable()) {
      cur_.deletePreviousChar();
    }
  } else if (!parEmpty_) {
    // Text after the last \par has had no paragraph end to set its format, so that is done here.
    finishParagraph();
  }
  cur_.endEditBlock();
  // Page: the section's values where the document gave none.
  PageSetupTw pg = page_;
  // Filled in after parsing because document and section words may come in any order. Each value
  // is decided on its own.
  if (pg.width <= 0) pg.width = sectPage_.width;
  if (pg.height <= 0) pg.height = sectPage_.height;
  if (pg.marginL <= 0) pg.marginL = sectPage_.marginL;
  if (pg.marginR <= 0) pg.marginR = sectPage_.marginR;
  if (pg.marginT <= 0) pg.marginT = sectPage_.marginT;
  if (pg.marginB <= 0) pg.marginB = sectPage_.marginB;
  doc_.page = pg.validated();
  return {true, {}};
}

} // namespace

// Replaces what out held. On failure it is left empty, so a caller doesn't see the part that was
// read before the error.
ReadResult readRtf(const QByteArray &bytes, LetterDoc &out, const ReadOptions &options) {
  out.clear();
  if (bytes.size() > options.maxInputBytes)
    return {false, QStringLiteral("The file is too large to be read.")};
  QTextCursor cursor(out.doc.get());
  Reader r(bytes, cursor, out, options);
  ReadResult res = r.run();
  if (!res.ok) out.clear();
  return res;
}

ReadResult insertRtf(const QByteArray &bytes, QTextCursor &cursor, LetterDoc *pageAndFixed,
                     const ReadOptions &options) {
  // Parsing goes into a separate document, so a damaged file leaves the target and its cursor
  // untouched.
  LetterDoc tmp;
  ReadResult res = readRtf(bytes, tmp, options);
  if (!res.ok) return res;
  // Bring the pictures over as resources of the target document.
  QTextDocument *target = cursor.document();
  for (auto it = tmp.pictures.cbegin(); it != tmp.pictures.cend(); ++it) {
    // The images in the fragment refer to their pictures by name, so the pictures are registered
    // under the same names before the fragment is inserted.
    const QVariant img = tmp.doc->resource(QTextDocument::ImageResource, QUrl(it.key()));
    target->addResource(QTextDocument::ImageResource, QUrl(it.key()), img);
  }
  cursor.insertFragment(QTextDocumentFragment(tmp.doc.get()));
  // The page and the fixed objects replace those of the target, while the pictures are added to
  // the ones already there.
  if (pageAndFixed) {
    pageAndFixed->page = tmp.page;
    pageAndFixed->fixed = tmp.fixed;
    for (auto it = tmp.pictures.cbegin(); it != tmp.pictures.cend(); ++it)
      pageAndFixed->pictures.insert(it.key(), it.value());
  }
  return res;
}

} // namespace letter
