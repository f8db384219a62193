/*
 * Turns a workbook model into an Excel 5/7 (BIFF5) record stream, wraps it in a compound file and
 * saves it to disk. Writer refuses what the format cannot hold, numbers formats, fonts and names,
 * then writes the workbook-wide records and one substream per sheet. The numbering has to be
 * complete before the first record goes out, because cells and formulas refer to XF, font, format
 * and name records by number. Errors travel up as text through Writer::error and WriteResult.
 * fitForExcel5 is a separate step that changes the model itself, shortening or replacing text
 * beforehand.
 */
#include "formats/biff/Biff.h"
#include "formats/biff/Codepage.h"
#include "formats/cp1252/Cp1252.h"
#include "formats/biff/Compound.h"
#include "formats/biff/NameList.h"
#include "formats/biff/Records.h"
#include "platform/AtomicFile.h"

#include "formats/numfmt/NumberFormat.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace quorix::biff {

namespace fm = quorix::formula;
using namespace quorix::wb;

namespace {

constexpr int kMaxRecordData = 2080; // longest record body of Excel 5; longer ones CONTINUE
// Compared in run() with the number of cell formats alone; the style XFs below kFirstCellXf come
// on top of it.
constexpr int kMaxXfs = 4000;
// XF records are numbered by their position in the stream. Positions 0-14 hold the style XFs, so
// the first cell format lands on 15. collectFormats registers model format 0 first, which makes 15
// the default format and a sound fallback in xfOf.
constexpr int kFirstCellXf = 15;
constexpr int kFirstUserFormat = 164;

// Every record starts with four bytes: type and body length, each 16 bits with the low byte first.
// The length leaves out these four bytes, so a body of 8 bytes gives 08 00.
void header(QByteArray &s, unsigned type, unsigned len)
{
    const char h[4] = {char(type & 0xFF), char(type >> 8), char(len & 0xFF), char(len >> 8)};
    s.append(h, 4);
}

void record(QByteArray &s, std::uint16_t type, const QByteArray &data)
{
    // An empty body has to take this branch: the loop below would not run for it, and records such
    // as EOF would vanish instead of being written as a bare header.
    if (data.size() <= kMaxRecordData) {
        header(s, type, unsigned(data.size()));
        s.append(data);
        return;
    }
    // Only the first piece carries the real type. A body of 5000 bytes becomes a record of 2080
    // bytes followed by CONTINUE records of 2080 and 840.
    for (qsizetype pos = 0; pos < data.size(); pos += kMaxRecordData) {
        const qsizetype n = std::min<qsizetype>(data.size() - pos, kMaxRecordData);
        header(s, pos == 0 ? type : unsigned(R_CONTINUE), unsigned(n));
        s.append(data.constData() + pos, n);
    }
}

void record(QByteArray &s, std::uint16_t type, const Out &o)
{
    record(s, type, o.data);
}

// A short record built in place and appended to the stream at once, header and all.
class Rec {
public:
    // The length bytes at 2 and 3 stay open until the destructor, since the body size is not known
    // yet.
    Rec(QByteArray &s, unsigned type) : m_s(s)
    {
        m_buf[0] = char(type & 0xFF);
        m_buf[1] = char(type >> 8);
    }
    // The record reaches the stream only here. A temporary is flushed at the end of its statement,
    // but a named Rec needs its own block if other records must follow it. A Rec must not be
    // copied, as each copy would append the record again.
    ~Rec()
    {
        const int len = m_n - 4;
        m_buf[2] = char(len & 0xFF);
        m_buf[3] = char(len >> 8);
        m_s.append(m_buf, m_n);
    }
    Rec &u8(unsigned v)
    {
        // Bytes past the end of the buffer are dropped, so the wider writers built on this one
        // need no bounds check of their own.
        if (m_n < int(sizeof m_buf))
            m_buf[m_n++] = char(v & 0xFF);
        return *this;
    }
    Rec &u16(unsigned v) { u8(v); return u8(v >> 8); }
    Rec &u32(std::uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
    // The double is copied into an integer and sent low half first, which gives little-endian
    // bytes whatever the byte order of the host.
    Rec &f64(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        u32(std::uint32_t(bits & 0xFFFFFFFFu));
        return u32(std::uint32_t(bits >> 32));
    }
    // Callers keep records within kMaxRecordData; anything beyond is cut, never overrun.
    Rec &bytes(const QByteArray &b)
    {
        const int n = int(std::min<qsizetype>(b.size(), qsizetype(sizeof m_buf) - m_n));
        std::memcpy(m_buf + m_n, b.constData(), size_t(n));
        m_n += n;
        return *this;
    }

private:
    QByteArray &m_s;
    char m_buf[4 + kMaxRecordData];
    // Fill position, counting the four header bytes; the destructor subtracts them to get the body
    // length.
    int m_n = 4;
};

void record16(QByteArray &s, std::uint16_t type, unsigned v)
{
    record(s, type, Out().u16(v));
}

// Gives the formula encoder its view of sheets and names. run() fills both lists before anything
// is encoded, and their order must match the EXTERNSHEET and NAME records, because the tokens hold
// positions and not names.
class WriteNames : public NameList {
public:
    // One EXTERNSHEET entry per sheet, in sheet order.
    int externSheetIndex(int firstSheet, int) const override
    {
        // Positions count from 1, so sheet 0 gives 1 and 0 means that there is no such sheet. The
        // second argument is ignored: the entry depends on the first sheet alone.
        return firstSheet >= 0 && firstSheet < sheets.size() ? firstSheet + 1 : 0;
    }
};

// Cuts before encoding. The code page uses one byte per character, so maxLen also bounds the byte
// count, and limits up to 255 fit the one-byte length fields that precede most of these strings.
QByteArray text8(const QString &s, int maxLen)
{
    return cp1252::encode(QStringView(s).left(maxLen), cp1252::Undefined::Refuse);
}

// Builds the token for an area on a sheet of this same workbook. A negative sheet reference marks
// it as internal: sheet 0 gives -1 (FFFF), sheet 2 gives -3 (FFFD). The first and last sheet that
// follow count from 0. Rows below 16384 leave the top two bits of the row words clear, which makes
// the reference absolute. The token is 21 bytes long.
QByteArray area3d(int sheet, const Range &r)
{
    Out o;
    o.u8(0x3B).u16(std::uint16_t(std::int16_t(-(sheet + 1))));
    for (int i = 0; i < 8; ++i)
        o.u8(0);
    o.u16(unsigned(sheet)).u16(unsigned(sheet)).u16(unsigned(r.r1)).u16(unsigned(r.r2)).u8(unsigned(r.c1)).u8(unsigned(r.c2));
    return o.data;
}

// The single-cell counterpart of area3d: same sheet fields, but one row and one column, 18 bytes
// in all.
QByteArray ref3d(int sheet, CellRef c)
{
    Out o;
    o.u8(0x3A).u16(std::uint16_t(std::int16_t(-(sheet + 1))));
    for (int i = 0; i < 8; ++i)
        o.u8(0);
    o.u16(unsigned(sheet)).u16(unsigned(sheet)).u16(unsigned(c.row)).u8(unsigned(c.col));
    return o.data;
}

// Serves one run() only: the tables below are filled as it goes and are not cleared. The workbook
// is held by reference and must outlive the writer.
class Writer {
public:
    explicit Writer(const Workbook &b) : m_book(b) {}
    bool run(QByteArray *stream);
    QString error;

private:
    bool check();
    void collectFormats();
    int xfOf(int format) const { return m_xfOfFormat.value(format, kFirstCellXf); }
    void writeGlobals(QByteArray &s, QVector<qsizetype> *sheetOffsetPatches);
    bool writeSheet(QByteArray &s, int index);
    bool writeName(QByteArray &s, const DefinedName &n);
    QByteArray xfRecord(const CellFormat &f, bool style) const;

    const Workbook &m_book;
    QVector<int> m_usedFormats;   // model format index per cell XF (from 15 on)
    QHash<int, int> m_xfOfFormat;
    QVector<Font> m_fonts;        // in file order (index 4 skipped when numbering)
    // Holds the first number given to a font, so a duplicate kept in m_fonts for its slot is never
    // referred to by its own position.
    QHash<Font, int> m_fontIndex; // file font index
    QVector<QString> m_formatText;
    QHash<QString, int> m_formatIndex;
    WriteNames m_names;
    // Has the same entries in the same order as m_names.names. A built-in name that a sheet's own
    // print settings replace is left out of both, so positions stay in step with the NAME records.
    QVector<const DefinedName *> m_written;
};

// Runs before anything is built, so the later steps can rely on sheet names that fit and are
// unique, on cells inside the grid and on plain texts that can be encoded.
bool Writer::check()
{
    if (m_book.sheetCount() > 255) {
        error = QStringLiteral("An Excel 5/7 workbook holds at most 255 sheets.");
        return false;
    }
    QSet<QString> seen;
    for (int i = 0; i < m_book.sheetCount(); ++i) {
        const Sheet &sh = m_book.sheet(i);
        const QString name = sh.name();
        if (name.isEmpty() || name.size() > 31) {
            error = QStringLiteral("The sheet name \"%1\" is longer than the 31 characters an Excel 5/7 workbook allows.").arg(name);
            if (name.isEmpty())
                error = QStringLiteral("A sheet has no name.");
            return false;
        }
        QChar bad;
        if (!cp1252::canEncode(name, cp1252::Undefined::Refuse, &bad)) {
            error = QStringLiteral("The sheet name \"%1\" holds a character (U+%2) that an Excel 5/7 workbook cannot store.")
                        .arg(name).arg(bad.unicode(), 4, 16, QLatin1Char('0'));
            return false;
        }
        // Excel compares sheet names without regard to case, so "Data" and "DATA" count as the
        // same name.
        if (seen.contains(name.toUpper())) {
            error = QStringLiteral("Two sheets are named \"%1\".").arg(name);
            return false;
        }
        seen.insert(name.toUpper());
        for (const auto &[k, c] : sh.cells()) {
            const int row = Sheet::keyRow(k), col = Sheet::keyCol(k);
            if (row >= kMaxRows || col >= kMaxCols) {
                error = QStringLiteral("The sheet \"%1\" has cells beyond row 16384 or column IV.").arg(name);
                return false;
            }
            // Formula cells are passed over: their text is only a cached result, which writeSheet
            // cuts to 255 characters, whereas a typed text would lose content.
            if (c.value.isText() && !c.formula) {
                const QString &t = c.value.toText();
                const QString where = QStringLiteral("%1 of sheet \"%2\"").arg(cellAddress(row, col), name);
                if (t.size() > 255) {
                    error = QStringLiteral("The text in %1 is longer than the 255 characters an Excel 5/7 cell holds.").arg(where);
                    return false;
                }
                if (!cp1252::canEncode(t, cp1252::Undefined::Refuse, &bad)) {
                    error = QStringLiteral("The text in %1 holds a character (U+%2) that an Excel 5/7 workbook cannot store.")
                                .arg(where).arg(bad.unicode(), 4, 16, QLatin1Char('0'));
                    return false;
                }
            }
        }
    }
    return true;
}

void Writer::collectFormats()
{
    // Cell formats in the order they are first used, so that a file read and written again
    // comes out the same.
    std::vector<char> seen(size_t(std::max(m_book.formats().size(), 1)), 0);
    // Registers a format on first sight. Negative values mean that a column, row or cell has no
    // format of its own, and an index beyond the table enlarges it.
    auto use = [&](int f) {
        if (f < 0)
            return;
        if (size_t(f) >= seen.size())
            seen.resize(size_t(f) + 1, 0);
        if (!seen[size_t(f)]) {
            seen[size_t(f)] = 1;
            m_usedFormats.push_back(f);
        }
    };
    // Format 0 comes first even if no cell uses it, so that it becomes XF 15, the number used
    // wherever nothing else applies.
    use(0);
    for (int i = 0; i < m_book.sheetCount(); ++i) {
        const Sheet &sh = m_book.sheet(i);
        for (int f : sh.colFormats())
            use(f);
        for (int f : sh.rowFormats())
            use(f);
        for (const auto &[k, c] : sh.cells())
            use(c.format);
    }
    for (int i = 0; i < m_usedFormats.size(); ++i)
        m_xfOfFormat.insert(m_usedFormats[i], kFirstCellXf + i);

    // Fonts 0-3: the default font and its bold, italic and bold italic forms.
    const Font base = m_book.formats().at(0).font;
    auto addFont = [&](const Font &f) {
        if (m_fontIndex.contains(f))
            return;
        const int n = int(m_fonts.size());
        m_fonts.push_back(f);
        // The file format has no font number 4. The fifth entry of m_fonts, at position 4, is
        // therefore known as 5, the next as 6, and so on.
        m_fontIndex.insert(f, n < 4 ? n : n + 1);
    };
    Font b = base; b.bold = true;
    Font it = base; it.italic = true;
    Font bi = b; bi.italic = true;
    addFont(base);
    // Positions 1-3 must be filled even by duplicates, or later fonts would slip into them. If the
    // default font is bold, its bold form equals font 0: it is stored at 1 but still looked up as
    // 0. The italic form takes 2, and the bold italic form, equal to it, is stored at 3 and looked
    // up as 2.
    for (const Font &f : {b, it, bi}) { // kept at 1-3 even when equal to another
        if (m_fontIndex.contains(f)) {
            m_fonts.push_back(f);
        } else {
            addFont(f);
        }
    }
    for (int f : m_usedFormats)
        addFont(m_book.formats().at(f).font);

    // Number formats: built-ins keep their numbers; all used ones get a FORMAT record.
    auto addFormat = [&](const QString &s) {
        if (m_formatIndex.contains(s))
            return;
        int idx = numfmt::builtinFormatIndex(s);
        // User formats are numbered from 164 plus the count of formats registered so far,
        // built-ins included. The numbers may therefore have gaps but do not repeat: after General
        // and one other built-in, the first user format gets 166.
        if (idx < 0 || idx > 49)
            idx = kFirstUserFormat + int(m_formatIndex.size());
        m_formatIndex.insert(s, idx);
        m_formatText.push_back(s);
    };
    addFormat(QStringLiteral("General"));
    for (int f : m_usedFormats)
        addFormat(m_book.formats().at(f).numberFormat);
}

// Packs one format into an XF record. It depends on the font and format numbers from
// collectFormats; a value missing there falls back to number 0. With style set it makes a style
// XF, otherwise a cell XF whose parent is XF 0.
QByteArray Writer::xfRecord(const CellFormat &f, bool style) const
{
    Out o;
    o.u16(unsigned(m_fontIndex.value(f.font, 0)));
    o.u16(unsigned(m_formatIndex.value(f.numberFormat, 0)));
    if (style)
        o.u16(0xFFF5); // locked, style, no parent
    else
        o.u16((f.locked ? 0x01u : 0u) | (f.hidden ? 0x02u : 0u)); // parent: the Normal style
    o.u8(unsigned(f.alignment.horizontal) | (f.alignment.wrap ? 0x08u : 0u) | (unsigned(f.alignment.vertical) << 4));
    // The six high bits tell the reader that a cell XF sets its own number format, font,
    // alignment, borders, pattern and protection rather than taking them from the parent style. A
    // style XF leaves them clear.
    o.u8((unsigned(f.alignment.orientation) & 0x03) | (style ? 0u : 0xFCu)); // a cell's own attributes
    // Colour fields are seven bits wide. Without the mask a larger index would spill into the
    // neighbouring field.
    const auto c7 = [](ColorIndex c) { return std::uint32_t(c) & 0x7F; };
    const Borders &bd = f.borders;
    // From the low bit up: foreground colour at 0, background at 7, pattern at 16, bottom line
    // style at 22 and bottom colour at 25, which fills the word to bit 31. Foreground 10 and
    // background 9 give 10 + 9 * 128 = 1162 in the low bits.
    const std::uint32_t b1 = c7(f.pattern.fg) | (c7(f.pattern.bg) << 7) | ((std::uint32_t(f.pattern.pattern) & 0x3F) << 16)
        | ((std::uint32_t(bd.bottom.style) & 0x07) << 22) | (c7(bd.bottom.color) << 25);
    // The other three borders: styles for top, left and right at bits 0, 3 and 6, then their
    // colours at 9, 16 and 23.
    const std::uint32_t b2 = (std::uint32_t(bd.top.style) & 0x07) | ((std::uint32_t(bd.left.style) & 0x07) << 3)
        | ((std::uint32_t(bd.right.style) & 0x07) << 6) | (c7(bd.top.color) << 9) | (c7(bd.left.color) << 16)
        | (c7(bd.right.color) << 23);
    o.u32(b1).u32(b2);
    return o.data;
}

// Writes the workbook-wide records up to the sheet references. The NAME records and the closing
// EOF are left to run(), because encoding a name can fail. For each sheet, patches receives the
// stream position of an offset that is not known yet.
void Writer::writeGlobals(QByteArray &s, QVector<qsizetype> *patches)
{
    record(s, R_BOF, Out().u16(kBiff5).u16(kBofGlobals).u16(0x0DBB).u16(0x07CC));
    record16(s, R_CODEPAGE, 1252);
    if (m_book.protectWindows)
        record16(s, R_WINDOWPROTECT, 1);
    if (m_book.protectStructure)
        record16(s, R_PROTECT, 1);
    // A hash of 0 stands for no password, so protection without one gets no PASSWORD record.
    if ((m_book.protectStructure || m_book.protectWindows) && m_book.passwordHash)
        record16(s, R_PASSWORD, m_book.passwordHash);
    record(s, R_WINDOW1, Out().u16(0x0168).u16(0x001E).u16(0x3A5C).u16(0x2328).u16(0x0038)
                             .u16(unsigned(std::clamp(m_book.activeSheet, 0, m_book.sheetCount() - 1)))
                             .u16(0).u16(1).u16(0x0258));
    record16(s, R_BACKUP, 0);
    record16(s, R_DATEMODE, m_book.date1904 ? 1 : 0);
    record16(s, R_PRECISION, 1);
    // The order of m_fonts decides the numbers that the XF records refer to, so duplicates are
    // written as well.
    for (const Font &f : m_fonts) {
        Out o;
        // Heights are in twentieths of a point, so this allows 1 to 409 points.
        o.u16(unsigned(std::clamp(f.heightTwips, 20, 8180)));
        o.u16((f.bold ? 0x01u : 0u) | (f.italic ? 0x02u : 0u) | (f.strikeout ? 0x08u : 0u) | (f.outline ? 0x10u : 0u) | (f.shadow ? 0x20u : 0u));
        o.u16(f.color);
        o.u16(f.bold ? 700 : 400);
        o.u16(unsigned(f.script));
        o.u8(unsigned(f.underline)).u8(unsigned(f.family)).u8(unsigned(f.charset)).u8(0);
        const QByteArray name = text8(f.name, 31);
        o.u8(unsigned(name.size())).bytes(name);
        record(s, R_FONT, o);
    }
    for (const QString &fmt : m_formatText) {
        const QByteArray t = text8(fmt, 255);
        record(s, R_FORMAT, Out().u16(unsigned(m_formatIndex.value(fmt))).u8(unsigned(t.size())).bytes(t));
    }
    const CellFormat &def = m_book.formats().at(0);
    const QByteArray styleXf = xfRecord(def, true);
    // These fill positions 0-14 with identical style XFs. The cell XFs after them must follow
    // m_usedFormats exactly, since m_xfOfFormat was numbered from that order.
    for (int i = 0; i < kFirstCellXf; ++i)
        record(s, R_XF, styleXf);
    for (int f : m_usedFormats)
        record(s, R_XF, xfRecord(m_book.formats().at(f), false));
    record(s, R_STYLE, Out().u16(0x8000).u8(0).u8(0xFF)); // Normal
    {
        Out o;
        o.u16(Palette::kSize);
        for (ColorRef c : m_book.palette().entries())
            o.u32(c & 0xFFFFFF); // bytes R, G, B, 0
        record(s, R_PALETTE, o);
    }
    for (int i = 0; i < m_book.sheetCount(); ++i) {
        // The record header takes 4 bytes and the offset is the first field of the body. If the
        // stream is 1000 bytes long here, the offset lies at 1004.
        patches->push_back(s.size() + 4);
        const QByteArray name = text8(m_book.sheet(i).name(), 31);
        record(s, R_BOUNDSHEET, Out().u32(0).u16(m_book.sheet(i).hidden ? 1 : 0).u8(unsigned(name.size())).bytes(name));
    }
    // Names refer to sheets through EXTERNSHEET entries: one per sheet.
    bool anyNames = !m_book.names().isEmpty();
    for (int i = 0; i < m_book.sheetCount(); ++i) {
        const Sheet &sh = m_book.sheet(i);
        anyNames = anyNames || sh.printArea || sh.printTitleRows || sh.printTitleCols;
    }
    // EXTERNSHEET entries are written as soon as there is a defined name or a sheet has print
    // settings, because print areas and titles also become NAME records.
    if (anyNames) {
        record16(s, R_EXTERNCOUNT, unsigned(m_book.sheetCount()));
        for (int i = 0; i < m_book.sheetCount(); ++i) {
            const QByteArray name = text8(m_book.sheet(i).name(), 31);
            // The 03 byte says that the sheet belongs to this workbook. The length counts the name
            // alone, without that byte.
            record(s, R_EXTERNSHEET, Out().u8(unsigned(name.size())).u8(0x03).bytes(name));
        }
    }
}

// A name bound to a range on an existing sheet becomes a direct 3-D token; anything else goes
// through the formula encoder, whose failure ends the save. The caller has already checked that a
// user-defined name can be encoded and is at most 255 characters long.
bool Writer::writeName(QByteArray &s, const DefinedName &n)
{
    QByteArray rpn;
    if (n.range && n.sheet >= 0 && n.sheet < m_book.sheetCount()) {
        rpn = n.range->isSingleCell() ? ref3d(n.sheet, n.range->topLeft()) : area3d(n.sheet, *n.range);
    } else {
        fm::EncodeResult er = fm::encodeBiff5(n.expr, 0, 0, m_names, fm::TokenMode::Name);
        if (!er.ok()) {
            error = QStringLiteral("The name \"%1\" cannot be saved: %2").arg(n.name, er.error);
            return false;
        }
        rpn = er.rpn;
    }
    // A built-in name is stored as a single code byte instead of text.
    const QByteArray name = n.builtin >= 0 ? QByteArray(1, char(n.builtin)) : text8(n.name, 255);
    // Scope counts from 1, with 0 for the whole workbook: a name local to the second sheet, index
    // 1, gets 2.
    const int tab = n.scopeSheet >= 0 ? n.scopeSheet + 1 : 0;
    Out o;
    // The hidden and built-in bits are cleared from the option bits and set again from their own
    // fields, so stale bits cannot contradict the model.
    o.u16((unsigned(n.optionBits) & ~0x0021u) | (n.hidden ? 0x0001u : 0u) | (n.builtin >= 0 ? 0x0020u : 0u)).u8(0).u8(unsigned(name.size())).u16(unsigned(rpn.size())).u16(unsigned(tab)).u16(unsigned(tab));
    o.u8(0).u8(0).u8(0).u8(0).bytes(name).bytes(rpn);
    record(s, R_NAME, o);
    return true;
}

// Writes one sheet from BOF to EOF in the order readers expect: settings, columns, dimensions,
// rows, cells, objects, then the window. The only failure is a formula that cannot be encoded or
// is too long, and run() then drops the whole stream.
bool Writer::writeSheet(QByteArray &s, int index)
{
    const Sheet &sh = m_book.sheet(index);
    record(s, R_BOF, Out().u16(kBiff5).u16(kBofWorksheet).u16(0x0DBB).u16(0x07CC));
    record16(s, R_CALCMODE, m_book.autoRecalc ? 1 : 0);
    record16(s, R_CALCCOUNT, 100);
    record16(s, R_REFMODE, 1);
    record16(s, R_ITERATION, 0);
    record(s, R_DELTA, Out().f64(0.001));
    record16(s, R_SAVERECALC, 1);
    record16(s, R_PRINTHEADERS, sh.print.headings ? 1 : 0);
    record16(s, R_PRINTGRIDLINES, sh.print.gridlines ? 1 : 0);
    record16(s, R_GRIDSET, 1);
    record(s, R_GUTS, Out().u16(0).u16(0).u16(0).u16(0));
    record(s, R_DEFAULTROWHEIGHT, Out().u16(0).u16(unsigned(sh.defaultRowHeight)));
    record16(s, R_WSBOOL, 0x04C1 | (sh.print.fitToPage ? 0x0100 : 0));
    if (!sh.print.header.isEmpty()) {
        const QByteArray t = text8(sh.print.header, 255);
        record(s, R_HEADER, Out().u8(unsigned(t.size())).bytes(t));
    }
    if (!sh.print.footer.isEmpty()) {
        const QByteArray t = text8(sh.print.footer, 255);
        record(s, R_FOOTER, Out().u8(unsigned(t.size())).bytes(t));
    }
    record16(s, R_HCENTER, sh.print.hCenter ? 1 : 0);
    record16(s, R_VCENTER, sh.print.vCenter ? 1 : 0);
    record(s, R_LEFTMARGIN, Out().f64(sh.print.leftMargin));
    record(s, R_RIGHTMARGIN, Out().f64(sh.print.rightMargin));
    record(s, R_TOPMARGIN, Out().f64(sh.print.topMargin));
    record(s, R_BOTTOMMARGIN, Out().f64(sh.print.bottomMargin));
    {
        Out o;
        // Bit 02 means portrait, so it is set when the sheet is not landscape. Scale and page
        // counts are clamped to the ranges the fields accept.
        o.u16(unsigned(sh.print.paperSize)).u16(unsigned(std::clamp(sh.print.scale, 10, 400))).u16(1)
            .u16(unsigned(std::clamp(sh.print.fitWide, 0, 32767))).u16(unsigned(std::clamp(sh.print.fitTall, 0, 32767)))
            .u16((sh.print.landscape ? 0u : 0x02u) | (sh.print.noColor ? 0x08u : 0u))
            .u16(600).u16(600).f64(sh.print.headerMargin).f64(sh.print.footerMargin).u16(1);
        record(s, R_SETUP, o);
    }
    if (sh.protection.enabled) {
        record16(s, R_PROTECT, 1);
        if (sh.protection.passwordHash)
            record16(s, R_PASSWORD, sh.protection.passwordHash);
    }
    if (sh.protection.objects)
        record16(s, R_OBJPROTECT, 1);
    if (sh.protection.scenarios)
        record16(s, R_SCENPROTECT, 1);
    record16(s, R_DEFCOLWIDTH, unsigned(sh.defaultColWidthChars));
    // Column information for runs of columns alike in width, format and hiding.
    auto colKey = [&](int c) {
        // Part of the key, so that a column given the default width explicitly is not merged with
        // untouched ones, which get no record.
        const bool custom = sh.colWidths().contains(c) || sh.colFormat(c) >= 0 || sh.hiddenCols.value(c);
        return std::tuple(custom, sh.colWidth(c), sh.colFormat(c), sh.hiddenCols.value(c));
    };
    for (int c = 0; c <= kLastCol;) {
        const auto k = colKey(c);
        int e = c;
        // Extends the run while the next column has the same key. If B to D alone share a width,
        // one record covers columns 1 to 3 and the plain runs on either side are skipped.
        while (e + 1 <= kLastCol && colKey(e + 1) == k)
            ++e;
        if (std::get<0>(k)) {
            const int f = std::get<2>(k);
            record(s, R_COLINFO, Out().u16(unsigned(c)).u16(unsigned(e)).u16(unsigned(std::get<1>(k)))
                                     .u16(unsigned(f >= 0 ? xfOf(f) : kFirstCellXf))
                                     .u16(std::get<3>(k) ? 1 : 0).u16(0));
        }
        c = e + 1;
    }
    const auto used = sh.usedRange();
    // The upper bounds are one past the last used row and column, and an empty sheet is written as
    // all zeros. Cells in B2:D5 give rows 1 to 5 and columns 1 to 4.
    record(s, R_DIMENSIONS, Out().u16(used ? unsigned(used->r1) : 0).u16(used ? unsigned(used->r2 + 1) : 0)
                                .u16(used ? unsigned(used->c1) : 0).u16(used ? unsigned(used->c2 + 1) : 0).u16(0));
    // Rows: those with cells, a height, a format or hidden.
    QMap<int, std::pair<int, int>> rowSpan;
    // Cells come first so that their real column span is in place; the loops after this add an
    // empty span only for rows still missing. The second bound is one past the last cell, so cells
    // from B to D give 1 and 4. The map also sorts the rows, whichever loop added them.
    for (int r = 0, last = sh.cells().lastRow(); r <= last; ++r)
        if (const auto &cells = sh.cells().row(r); !cells.empty())
            rowSpan.insert(r, {Sheet::keyCol(cells.front().first), Sheet::keyCol(cells.back().first) + 1});
    for (auto it = sh.rowHeights().cbegin(); it != sh.rowHeights().cend(); ++it)
        if (!rowSpan.contains(it.key()))
            rowSpan.insert(it.key(), {0, 0});
    for (auto it = sh.rowFormats().cbegin(); it != sh.rowFormats().cend(); ++it)
        if (!rowSpan.contains(it.key()))
            rowSpan.insert(it.key(), {0, 0});
    for (auto it = sh.hiddenRows.cbegin(); it != sh.hiddenRows.cend(); ++it)
        if (it.value() && !rowSpan.contains(it.key()))
            rowSpan.insert(it.key(), {0, 0});
    for (auto it = rowSpan.cbegin(); it != rowSpan.cend(); ++it) {
        const int r = it.key();
        const bool customHeight = sh.rowHeights().contains(r);
        const int rf = sh.rowFormat(r);
        unsigned grbit = 0x0100;
        if (customHeight)
            grbit |= 0x40;
        if (sh.hiddenRows.value(r))
            grbit |= 0x20;
        // Bit 80 tells the reader that the row's XF number counts; without it the default written
        // below has no effect.
        if (rf >= 0)
            grbit |= 0x80;
        record(s, R_ROW, Out().u16(unsigned(r)).u16(unsigned(it->first)).u16(unsigned(it->second))
                             .u16(unsigned(sh.rowHeight(r)) & 0x7FFF).u16(0).u16(0).u16(grbit)
                             .u16(unsigned(rf >= 0 ? xfOf(rf) : kFirstCellXf)));
    }
    for (const auto &[k, c] : sh.cells()) {
        const int r = Sheet::keyRow(k), col = Sheet::keyCol(k);
        const unsigned xf = unsigned(xfOf(c.format));
        if (c.formula) {
            const ArrayFormula *array = sh.arrayFormulas.isEmpty() ? nullptr : sh.arrayAt(r, col);
            fm::EncodeResult er;
            QByteArray arrayRecord;
            // The token 01 with row and column takes the place of the formula in each cell of the
            // array. Only the top left cell encodes the real expression, so an error in it is
            // reported once, at that cell.
            if (array) {
                // Each cell points at the array's first cell, which the ARRAY record follows.
                er.rpn = Out().u8(0x01).u16(unsigned(array->range.r1)).u16(unsigned(array->range.c1)).data;
                if (r == array->range.r1 && col == array->range.c1) {
                    fm::EncodeResult body = fm::encodeBiff5(array->expr, r, col, m_names, fm::TokenMode::Cell);
                    if (!body.ok()) {
                        er.error = body.error;
                    } else {
                        const Range &ar = array->range;
                        arrayRecord = Out().u16(unsigned(ar.r1)).u16(unsigned(ar.r2)).u8(unsigned(ar.c1)).u8(unsigned(ar.c2))
                                          .u16(0).u32(0).u16(unsigned(body.rpn.size())).bytes(body.rpn).data;
                    }
                }
            } else {
                er = fm::encodeBiff5(c.formula->expr, r, col, m_names, fm::TokenMode::Cell);
            }
            if (!er.ok()) {
                error = QStringLiteral("The formula in %1 of sheet \"%2\" cannot be saved: %3")
                            .arg(cellAddress(r, col), sh.name(), er.error);
                return false;
            }
            // The fields before the tokens take 22 bytes: row, column and XF 6, result 8, flags 2,
            // reserved 4, length 2. That leaves 2058 for tokens. The test must come before the Rec
            // below, which would cut the tokens after their full length had been written.
            if (er.rpn.size() > kMaxRecordData - 22) {
                error = QStringLiteral("The formula in %1 of sheet \"%2\" is too long for an Excel 5/7 workbook.")
                            .arg(cellAddress(r, col), sh.name());
                return false;
            }
            const Value &v = c.value;
            // Set when the result is a non-empty text, which does not fit the 8-byte result field
            // and needs a STRING record of its own.
            bool str = false;
            {
                // The block ends the Rec, and so puts FORMULA in the stream, before ARRAY and
                // STRING are appended. Readers tie those two to the formula just before them.
                Rec o(s, R_FORMULA);
                o.u16(unsigned(r)).u16(unsigned(col)).u16(xf);
                // A number fills all 8 result bytes. Other results end in FFFF, which no ordinary
                // double does, and carry their kind in the first byte: 0 text, 1 boolean, 2 error,
                // 3 empty text. TRUE becomes 01 00 01 00 00 00 FF FF.
                switch (v.type()) {
                case Value::Type::Number:
                    o.f64(v.toNumber());
                    break;
                case Value::Type::Text:
                    if (v.toText().isEmpty()) {
                        o.u8(3).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF);
                    } else {
                        o.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF);
                        str = true;
                    }
                    break;
                case Value::Type::Boolean:
                    o.u8(1).u8(0).u8(v.toBool() ? 1 : 0).u8(0).u8(0).u8(0).u16(0xFFFF);
                    break;
                case Value::Type::Error:
                    o.u8(2).u8(0).u8(unsigned(v.errorCode())).u8(0).u8(0).u8(0).u16(0xFFFF);
                    break;
                case Value::Type::Empty:
                    // The result field has no form for an empty value here, so it is written as
                    // the number 0.
                    o.f64(0);
                    break;
                }
                // The encoder starts a volatile formula's tokens with a volatile tAttr; kept
                // tokens and arrays are asked.
                const bool vol = array || c.formula->expr.kind == Expr::Kind::Opaque
                                     ? fm::isVolatile(c.formula->expr)
                                       : er.rpn.size() >= 2 && er.rpn[0] == char(0x19) && (er.rpn[1] & 0x01);
                o.u16(vol ? 0x01 : 0x00).u32(0).u16(unsigned(er.rpn.size())).bytes(er.rpn);
            }
            // The order is fixed: FORMULA, then ARRAY at the array's first cell, then the text
            // result.
            if (!arrayRecord.isEmpty())
                record(s, R_ARRAY, arrayRecord);
            if (str) {
                const QByteArray t = text8(v.toText(), 255);
                record(s, R_STRING, Out().u16(unsigned(t.size())).bytes(t));
            }
            continue;
        }
        switch (c.value.type()) {
        case Value::Type::Empty:
            // A cell without a value is still written, since its XF carries formatting that would
            // otherwise be lost.
            Rec(s, R_BLANK).u16(unsigned(r)).u16(unsigned(col)).u16(xf);
            break;
        case Value::Type::Number:
            Rec(s, R_NUMBER).u16(unsigned(r)).u16(unsigned(col)).u16(xf).f64(c.value.toNumber());
            break;
        case Value::Type::Text: {
            const QByteArray t = text8(c.value.toText(), 255);
            Rec(s, R_LABEL).u16(unsigned(r)).u16(unsigned(col)).u16(xf).u16(unsigned(t.size())).bytes(t);
            break;
        }
        case Value::Type::Boolean:
            // BOOLERR serves both kinds. The last byte tells them apart: 0 for a boolean, 1 for an
            // error code.
            Rec(s, R_BOOLERR).u16(unsigned(r)).u16(unsigned(col)).u16(xf).u8(c.value.toBool() ? 1 : 0).u8(0);
            break;
        case Value::Type::Error:
            Rec(s, R_BOOLERR).u16(unsigned(r)).u16(unsigned(col)).u16(xf).u8(unsigned(c.value.errorCode())).u8(1);
            break;
        }
    }
    // Drawing objects, anchored on cells.
    int objIndex = 0;
    for (const DrawingObject &o : sh.objects) {
        ++objIndex;
        Out r;
        const unsigned grbit = (o.locked ? 0x0001u : 0u) | (o.printable ? 0x0010u : 0u)
                               | (o.fillAuto ? 0x2000u : 0u) | (o.lineAuto ? 0x4000u : 0u);
        // Objects are counted from 1 within the sheet, and the count also stands in for an id that
        // is not positive.
        r.u32(unsigned(objIndex)).u16(unsigned(o.type)).u16(unsigned(o.id > 0 ? o.id : objIndex)).u16(grbit);
        r.u16(unsigned(o.col1)).u16(unsigned(o.dx1)).u16(unsigned(o.row1)).u16(unsigned(o.dy1));
        r.u16(unsigned(o.col2)).u16(unsigned(o.dx2)).u16(unsigned(o.row2)).u16(unsigned(o.dy2));
        r.u16(0).u16(0).u16(0).u16(0); // no macro, no name
        // The tail of the record depends on the type. A line has only a line style and a
        // direction, while the other types have a fill before the line style, and polygons add
        // their point count.
        if (o.type == ObjectType::Line) {
            r.u8(o.lineColor & 0x7F).u8(unsigned(o.lineStyle)).u8(unsigned(o.lineWeight)).u8(o.lineAuto ? 1 : 0);
            r.u16(0).u8(unsigned(o.lineDirection)).u8(0);
        } else {
            r.u8(o.fillBg & 0x7F).u8(o.fillFg & 0x7F).u8(unsigned(o.fillPattern)).u8(o.fillAuto ? 1 : 0);
            r.u8(o.lineColor & 0x7F).u8(unsigned(o.lineStyle)).u8(unsigned(o.lineWeight)).u8(o.lineAuto ? 1 : 0);
            r.u16(0);
            if (o.type == ObjectType::Polygon) {
                r.u16(0x0001); // closed
                for (int i = 0; i < 9; ++i)
                    r.u16(0);
                r.u16(unsigned(o.points.size()));
            }
        }
        record(s, R_OBJ, r);
        // The corner points follow their OBJ record directly, as x and y pairs. A polygon without
        // points gets no list.
        if (o.type == ObjectType::Polygon && !o.points.isEmpty()) {
            Out pts;
            for (const auto &[x, y] : o.points)
                pts.u16(unsigned(x)).u16(unsigned(y));
            record(s, R_COORDLIST, pts);
        }
    }
    // Window: gridlines, headings, zeros, and this sheet selected when it is the active one.
    const bool active = index == m_book.activeSheet;
    unsigned g = 0x20 | 0x80; // default gridline colour, outline symbols
    if (sh.view.showFormulas) g |= 0x01;
    if (sh.view.gridlines) g |= 0x02;
    if (sh.view.headings) g |= 0x04;
    if (sh.view.showZeros) g |= 0x10;
    // Marks the sheet as both selected and shown. The active sheet with gridlines, headings and
    // zeros, nothing frozen, ends up with 06B6.
    if (active) g |= 0x600;
    const int fr = std::clamp(sh.view.frozenRows, 0, kLastRow), fc = std::clamp(sh.view.frozenCols, 0, kLastCol);
    if (fr || fc) g |= 0x08 | 0x100; // frozen, without a split line
    record(s, R_WINDOW2, Out().u16(g).u16(unsigned(sh.view.topRow)).u16(unsigned(sh.view.leftCol)).u32(0));
    if (sh.view.zoom != 100 && sh.view.zoom > 0)
        record(s, R_SCL, Out().u16(unsigned(sh.view.zoom)).u16(100));
    // Panes: 3 top left (the only one when nothing is frozen), 2 bottom left, 1 top right,
    // 0 bottom right.
    const unsigned pane = (fr && fc) ? 0 : fr ? 2 : fc ? 1 : 3;
    // The scrolling pane cannot start inside the frozen part. With 2 frozen rows and a top row of
    // 0 it starts at row 2; with a top row of 40 it starts at 40.
    if (fr || fc)
        record(s, R_PANE, Out().u16(unsigned(fc)).u16(unsigned(fr)).u16(unsigned(std::max(fr, sh.view.topRow)))
                              .u16(unsigned(std::max(fc, sh.view.leftCol))).u8(pane).u8(0));
    {
        Out o;
        // Without a selection the active cell stands in as the only range. At most 256 ranges are
        // kept: 9 fixed bytes plus 256 * 6 is 1545, which fits a single record.
        const QVector<Range> sel = sh.view.selection.isEmpty() ? QVector<Range>{Range(sh.view.activeCell)}
                                                                : sh.view.selection.mid(0, 256);
        // Index of the range that holds the active cell. The last match wins when ranges overlap,
        // and 0 is used if none contains it.
        int act = 0;
        for (int i = 0; i < sel.size(); ++i)
            if (sel[i].contains(sh.view.activeCell))
                act = i;
        o.u8(pane).u16(unsigned(sh.view.activeCell.row)).u16(unsigned(sh.view.activeCell.col)).u16(unsigned(act))
            .u16(unsigned(sel.size()));
        for (const Range &r : sel)
            o.u16(unsigned(r.r1)).u16(unsigned(r.r2)).u8(unsigned(r.c1)).u8(unsigned(r.c2));
        record(s, R_SELECTION, o);
    }
    record(s, R_EOF, QByteArray());
    return true;
}

// Drives the whole save: check, number, write globals and names, then the sheets. The caller's
// stream is assigned only at the very end, so a failure leaves it as it was and the reason in
// error.
bool Writer::run(QByteArray *stream)
{
    if (!check())
        return false;
    collectFormats();
    if (m_usedFormats.size() > kMaxXfs) {
        error = QStringLiteral("The workbook uses %1 different cell formats; an Excel 5/7 workbook holds at most %2.")
                    .arg(m_usedFormats.size()).arg(kMaxXfs);
        return false;
    }
    for (int i = 0; i < m_book.sheetCount(); ++i)
        m_names.sheets << m_book.sheet(i).name();
    // Names in the order of their records: formulas refer to them by position.
    for (const DefinedName &n : m_book.names()) {
        // Codes 6 and 7 are the built-in print area and print titles. Dropping the old name here
        // avoids two records for the same purpose, as the loop after the names writes the sheet's
        // current settings.
        if (n.builtin >= 0) { // kept as read, unless the sheet has its own print area or titles now
            const int sh = n.scopeSheet;
            const bool replaced = sh >= 0 && sh < m_book.sheetCount()
                && ((n.builtin == 6 && m_book.sheet(sh).printArea)
                    || (n.builtin == 7 && (m_book.sheet(sh).printTitleRows || m_book.sheet(sh).printTitleCols)));
            if (replaced)
                continue;
        }
        m_written.push_back(&n);
        m_names.names << n.name;
    }

    QByteArray s;
    qsizetype cells = 0;
    for (int i = 0; i < m_book.sheetCount(); ++i)
        cells += qsizetype(m_book.sheet(i).cells().size());
    // A hint to avoid repeated reallocation, not a limit: 1000 cells reserve 65536 + 32000 bytes.
    // The part for cells is capped at 256 MB.
    s.reserve((1 << 16) + std::min<qsizetype>(cells * 32, 256 << 20)); // about one record a cell
    QVector<qsizetype> patches;
    writeGlobals(s, &patches);
    for (const DefinedName *n : m_written) {
        QChar bad;
        if (n->builtin < 0 && (!cp1252::canEncode(n->name, cp1252::Undefined::Refuse, &bad) || n->name.size() > 255)) {
            error = QStringLiteral("The name \"%1\" cannot be stored in an Excel 5/7 workbook.").arg(n->name);
            return false;
        }
        if (!writeName(s, *n))
            return false;
    }
    // Print areas and titles come after the names in m_written. Placed earlier, they would shift
    // the positions that formulas use for the other names.
    for (int i = 0; i < m_book.sheetCount(); ++i) {
        const Sheet &sh = m_book.sheet(i);
        auto builtin = [&](int code, const QByteArray &rpn) {
            Out o;
            o.u16(0x0020).u8(0).u8(1).u16(unsigned(rpn.size())).u16(unsigned(i + 1)).u16(unsigned(i + 1));
            o.u8(0).u8(0).u8(0).u8(0).u8(unsigned(code)).bytes(rpn);
            record(s, R_NAME, o);
        };
        if (sh.printArea)
            builtin(0x06, area3d(i, *sh.printArea));
        if (sh.printTitleRows || sh.printTitleCols) {
            QByteArray rpn;
            if (sh.printTitleCols)
                rpn += area3d(i, *sh.printTitleCols);
            if (sh.printTitleRows)
                rpn += area3d(i, *sh.printTitleRows);
            if (sh.printTitleCols && sh.printTitleRows) {
                // With both titles present the two 21-byte areas and the union operator make 43
                // bytes. The size is taken before the operator is appended, hence the + 1, and the
                // operator comes last because the tokens are in postfix order.
                rpn.prepend(Out().u8(0x29).u16(unsigned(rpn.size() + 1)).data); // tMemFunc around the list
                rpn.append(char(0x10));                                           // union
            }
            builtin(0x07, rpn);
        }
    }
    record(s, R_EOF, QByteArray());
    for (int i = 0; i < m_book.sheetCount(); ++i) {
        // Fills in the offset left as 0 in BOUNDSHEET with the place where the sheet's BOF is
        // about to go. It has to happen before writeSheet makes the stream grow, and the data
        // pointer is taken anew each time because growth can move the buffer.
        const quint32 off = quint32(s.size());
        qToLittleEndian<quint32>(off, reinterpret_cast<uchar *>(s.data() + patches[i]));
        if (!writeSheet(s, i))
            return false;
    }
    // Other writers pad the stream to 4096 bytes so that it lives in regular sectors.
    if (s.size() < 4096)
        s.append(QByteArray(4096 - s.size(), '\0'));
    *stream = s;
    return true;
}

} // namespace

// Changes the workbook in place and returns one line for each sheet name or text it altered; an
// empty list means nothing changed. Formula cells keep their cached text.
QStringList fitForExcel5(Workbook &book)
{
    QStringList changes;
    auto fit = [](QString t, int maxLen, QStringList *what) {
        if (!cp1252::canEncode(t, cp1252::Undefined::Refuse)) {
            QString out;
            for (QChar ch : t)
                out += cp1252::fromUnicode(ch.unicode(), cp1252::Undefined::Refuse) >= 0 ? ch : QChar(u'?');
            t = out;
            what->append(QStringLiteral("characters Excel 5/7 cannot store replaced by \"?\""));
        }
        if (t.size() > maxLen) {
            t.truncate(maxLen);
            what->append(QStringLiteral("cut to %1 characters").arg(maxLen));
        }
        return t;
    };
    for (int s = 0; s < book.sheetCount(); ++s) {
        Sheet &sh = book.sheet(s);
        QStringList what;
        const QString name = fit(sh.name(), 31, &what);
        if (!what.isEmpty()) {
            // Reported under the old name, before the rename; the lines for cells that follow
            // already use the new one.
            changes << QStringLiteral("sheet name \"%1\": %2").arg(sh.name(), what.join(QStringLiteral(", ")));
            sh.setName(name);
        }
        for (auto &[k, c] : sh.cells()) {
            if (c.formula || !c.value.isText())
                continue;
            what.clear();
            const QString t = fit(c.value.toText(), 255, &what);
            if (what.isEmpty())
                continue;
            changes << QStringLiteral("%1!%2: text %3").arg(sh.name(), cellAddress(Sheet::keyRow(k), Sheet::keyCol(k)),
                                                         what.join(QStringLiteral(", ")));
            // Only the value is replaced, so the cell keeps its format.
            c.value = Value::text(t);
        }
    }
    // One notice for the whole workbook after all changes, and none if nothing was touched.
    if (!changes.isEmpty())
        book.notify(ChangeKind::Content, -1, Range());
    return changes;
}

// Produces the bare record stream without the compound file around it. On failure the stream is
// left unchanged and the error says why.
WriteResult writeBiffStream(const Workbook &book, QByteArray *stream)
{
    WriteResult res;
    Writer w(book);
    res.ok = w.run(stream);
    res.error = w.error;
    return res;
}

WriteResult writeWorkbook(const Workbook &book, QByteArray *file)
{
    QByteArray stream;
    WriteResult res = writeBiffStream(book, &stream);
    if (!res.ok)
        return res;
    QString err;
    // Excel 5/7 readers look for the workbook under the stream name "Book"; later versions of the
    // format use another name.
    if (!writeCompoundFile(QStringLiteral("Book"), stream, file, &err)) {
        res.ok = false;
        res.error = err;
    }
    return res;
}

// Builds the complete file in memory before touching the path, so a workbook that cannot be stored
// does not disturb an existing file there. Type codes other than Excel 5/7 are turned down first.
WriteResult writeWorkbookFile(const Workbook &book, const QString &path, int typeCode)
{
    WriteResult res;
    if (typeCode != kTypeExcel57) {
        res.error = QStringLiteral("Only Excel 5/7 workbooks (type 4) can be written.");
        return res;
    }
    QByteArray bytes;
    res = writeWorkbook(book, &bytes);
    if (!res.ok)
        return res;
    QString why;
    if (!WriteFileAtomically(path, bytes, &why)) {
        res.ok = false;
        res.error = QStringLiteral("The file cannot be written: %1.").arg(why);
        return res;
    }
    res.ok = true;
    return res;
}

} // namespace quorix::biff
