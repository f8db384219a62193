/*
 * Turns the BIFF5 stream of a compound file into a workbook model. The entry points at the end
 * reset the book, pick the stream and hand it to a Reader, whose run() reads the globals first
 * (fonts, formats, sheet offsets, names), then builds the cell formats, creates the sheets, reads
 * each from its offset and last places the defined names. That order matters: cells refer to
 * formats by number, and formulas refer to names and sheets by number. A fatal error travels back
 * as false with its text in m_error and empties the book; smaller losses become warnings.
 */
#include "formats/biff/Biff.h"
#include "formats/biff/Codepage.h"
#include "formats/biff/Compound.h"
#include "formats/biff/NameList.h"
#include "formats/biff/Records.h"

#include "formats/numfmt/NumberFormat.h"

#include <QFile>
#include <QHash>
#include <QMap>

#include <cmath>

namespace quorix::biff {

namespace fm = quorix::formula;
using namespace quorix::wb;

namespace {

// Tested by the path-based reader before the file is loaded; bytes passed in directly do not meet
// this limit.
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;
constexpr int kMaxSheets = 1024;

// One record with its CONTINUE data joined on. Without such data, the bytes are a view on the
// stream and are valid only as long as the stream is; offset is where the record's header begins.
struct Record {
    std::uint16_t type = 0;
    QByteArray data;
    qsizetype offset = 0;
};

// One XF record, still in the file's terms. The defaults mark all six attribute groups as its own,
// so the placeholder pushed for a record that is too short takes nothing from a style.
struct XfRec {
    int font = 0, format = 0;
    bool locked = true, hidden = false, isStyle = false;
    int parent = 0xFFF;
    int used = 0x3F; // format, font, alignment, border, pattern, protection
    int align = 0, orient = 0;
    std::uint32_t b1 = 0, b2 = 0;
};

// The tokens of a shared or array formula, stored once for the whole range. readSheet() files them
// under the range's top left cell, which is how the member cells point to them.
struct SharedBody {
    Range range;
    QByteArray rpn;
    bool isArray = false;
};

// A cell whose formula is only a pointer to a master cell. It waits until the sheet has been read,
// because the body comes in a later record than the first formula that uses it.
struct PendingExp {
    int row, col, xf;
    int masterRow, masterCol;
    Value cached;
};

// NAME records in order (built-ins by their text), and the sheets.
using BookNames = NameList;

// The position in the table is the code: 6 gives Print_Area and 7 Print_Titles, the two that
// applyNames() treats apart. A code past the table still gets a distinct name, such as Builtin_13.
QString builtinNameText(int code)
{
    static const char *const names[] = {"Consolidate_Area", "Auto_Open", "Auto_Close", "Extract",
                                        "Database", "Criteria", "Print_Area", "Print_Titles",
                                        "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate",
                                        "Sheet_Title"};
    if (code >= 0 && code < 13)
        return QString::fromLatin1(names[code]);
    return QStringLiteral("Builtin_%1").arg(code);
}

// Unpacks a number of four bytes. Bit 1 says that the upper 30 bits are a signed integer,
// otherwise they are the top of a double; bit 0 asks for a division by 100. So 0x134B has both
// bits set, shifts to 1234 and yields 12.34, while 0x3FF00000 has neither and yields 1.0.
double rkToDouble(std::uint32_t rk)
{
    double d;
    if (rk & 0x02) {
        d = double(std::int32_t(rk) >> 2);
    } else {
        // The two flag bits are masked off and the rest moved into the upper half of the double,
        // leaving its low 34 bits zero.
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, 8);
    }
    return (rk & 0x01) ? d / 100.0 : d;
}

// One or more areas of a name's tokens, when they are nothing but 3-D references (with a
// tMemFunc wrapper and union operators between them, as Print_Titles has).
struct NameArea {
    int sheet;
    Range range;
};

// Walks the tokens and collects areas until one is of another kind. On false, out may still hold
// the areas found before that token, so the result must be looked at first. A sheet of -1 means
// that the token named none.
bool simpleAreas(const QByteArray &rpn, QList<NameArea> *out)
{
    Bytes b(rpn);
    qsizetype i = 0;
    while (i < b.size()) {
        const int ptg = b.u8(i);
        // Operand tokens exist in three classes, 0x20, 0x40 and 0x60 apart from the same low five
        // bits. They fold onto the first: 0x44 and 0x64 both become 0x24.
        const int base = ptg < 0x20 ? ptg : ((ptg & 0x1F) | 0x20);
        if (ptg == 0x10) { // union
            ++i;
        } else if (base == 0x29) { // tMemFunc
            // Only the token and its two-byte length are stepped over, so the references it wraps
            // are read by the next turns of this loop.
            i += 3;
        } else if (base == 0x24 && b.has(i + 1, 3)) { // tRef: the sheet is the name's own
            // The row has 14 bits (0..16383); the two above it are relative-reference flags and
            // would spoil the number if left in.
            const int row = b.u16(i + 1) & 0x3FFF, col = b.u8(i + 3);
            out->append({-1, Range(row, col, row, col)});
            i += 4;
        } else if (base == 0x25 && b.has(i + 1, 6)) { // tArea, as some writers put print areas
            const int r1 = b.u16(i + 1) & 0x3FFF, r2 = b.u16(i + 3) & 0x3FFF;
            const int c1 = b.u8(i + 5), c2 = b.u8(i + 6);
            out->append({-1, Range(r1, c1, r2, c2).normalized()});
            i += 7;
        } else if (base == 0x3A && b.has(i + 1, 17)) { // tRef3d
            const int sheet = b.i16(i + 11);
            const int row = b.u16(i + 15) & 0x3FFF, col = b.u8(i + 17);
            out->append({sheet, Range(row, col, row, col)});
            i += 18;
        } else if (base == 0x3B && b.has(i + 1, 20)) { // tArea3d
            const int sheet = b.i16(i + 11);
            const int r1 = b.u16(i + 15) & 0x3FFF, r2 = b.u16(i + 17) & 0x3FFF;
            const int c1 = b.u8(i + 19), c2 = b.u8(i + 20);
            out->append({sheet, Range(r1, c1, r2, c2).normalized()});
            i += 21;
        } else {
            return false;
        }
    }
    return !out->isEmpty();
}

// Reads one stream into one book. It keeps references to both, so they must outlive it, and its
// tables and position only grow, so a second stream needs a new Reader.
class Reader {
public:
    Reader(const QByteArray &stream, Workbook &book, const ReadOptions &options)
        : m_s(stream), m_book(book), m_options(options) {}
    ReadResult run();

private:
    bool next(Record &rec);
    // Keeps the first message, which is nearest to the cause, and returns false so that a caller
    // can report and leave in one statement.
    bool fail(const QString &msg)
    {
        if (m_error.isEmpty())
            m_error = msg;
        return false;
    }
    bool readGlobals();
    bool readSheet(int index, qsizetype offset);
    void buildFormats();
    void readName(const Record &rec);
    void applyNames();
    Value formulaCached(Bytes &b);
    void putCell(Sheet &sh, int sheet, int row, int col, int xf, const Value &v);
    // Translates the file's XF number into the model's format number, with the default format 0
    // for a number the file never defined. It gives useful results only after buildFormats().
    int formatFor(int xf) const
    {
        return xf >= 0 && xf < m_xfFormat.size() ? m_xfFormat[xf] : 0;
    }
    // Decodes len bytes with the current code page. Text that would run past the record comes back
    // empty with b.overrun set; the caller decides whether that is fatal.
    QString text8(Bytes &b, qsizetype pos, qsizetype len)
    {
        if (!b.has(pos, len)) {
            b.overrun = true;
            return QString();
        }
        return m_cp.decode(b.mid(pos, len));
    }
    void readObj(Sheet &sh, const Record &rec);
    // A warning given once per workbook.
    void note(const QString &w)
    {
        if (!m_warnings.contains(w))
            m_warnings << w;
    }

    const QByteArray &m_s;
    Workbook &m_book;
    ReadOptions m_options;
    qsizetype m_pos = 0;
    QString m_error;
    QStringList m_warnings;
    // In force until a CODEPAGE record replaces it, so only strings read after that record are
    // decoded with the new page.
    Codepage m_cp{1252};

    QVector<Font> m_fonts;
    QMap<int, QString> m_formatStrings;
    QVector<XfRec> m_xfs;
    QVector<int> m_xfFormat;
    struct SheetEntry {
        qsizetype offset;
        QString name;
        int kind;
        bool hidden;
    };
    QVector<SheetEntry> m_sheets;
    // builtin is -1 for an ordinary name and -2 for a damaged one; scope is a sheet index from 0,
    // or -1 for the whole workbook.
    struct NameRec {
        QString name;
        int builtin = -1;
        int scope = -1;
        bool hidden = false;
        int optionBits = 0;
        QByteArray rpn;
    };
    // Runs in step with m_nameTable.names: each NAME record adds one entry to both, because
    // formulas refer to names by their number.
    QVector<NameRec> m_names;
    BookNames m_nameTable;
};

// Reads the record at m_pos and moves past it and its continuations. Running out of data is a
// failure here, not a normal end: both reading loops stop at an EOF record, so a well-formed
// stream never asks for more.
bool Reader::next(Record &rec)
{
    if (m_pos + 4 > m_s.size())
        return fail(QStringLiteral("The workbook stream is cut short."));
    Bytes h(reinterpret_cast<const unsigned char *>(m_s.constData()) + m_pos, 4);
    rec.type = h.u16(0);
    const int len = h.u16(2);
    rec.offset = m_pos;
    if (m_pos + 4 + len > m_s.size())
        return fail(QStringLiteral("The workbook stream is cut short."));
    // A view on the stream, which outlives the record; CONTINUE data makes a copy.
    rec.data = QByteArray::fromRawData(m_s.constData() + m_pos + 4, len);
    m_pos += 4 + len;
    // Long records go on in CONTINUE records; text boxes keep theirs apart.
    if (rec.type != R_TXO && rec.type != R_OBJ) {
        // A header of another type is left unread for the next call. Fewer than four bytes after
        // the record also end the loop without an error.
        while (m_pos + 4 <= m_s.size()) {
            Bytes n(reinterpret_cast<const unsigned char *>(m_s.constData()) + m_pos, 4);
            if (n.u16(0) != R_CONTINUE)
                break;
            const int clen = n.u16(2);
            if (m_pos + 4 + clen > m_s.size())
                return fail(QStringLiteral("The workbook stream is cut short."));
            rec.data += m_s.mid(m_pos + 4, clen);
            m_pos += 4 + clen;
        }
    }
    return true;
}

ReadResult Reader::run()
{
    ReadResult res;
    // Every way out of run() passes here, so a failure halfway through a sheet cannot leave a
    // partly filled book behind.
    auto finish = [&](bool ok) {
        res.ok = ok;
        if (!ok) {
            res.error = m_error.isEmpty() ? QStringLiteral("The file is damaged.") : m_error;
            m_book.reset();
        } else {
            res.typeCode = kTypeExcel57;
            res.warnings = m_warnings;
        }
        return res;
    };
    if (!readGlobals())
        return finish(false);
    // Must come before the sheets, whose cells look up their format through the table made here.
    buildFormats();
    m_book.beginUpdate();
    // Sheets: the first is the one reset() made.
    for (int i = 0; i < m_sheets.size(); ++i) {
        if (i == 0)
            m_book.sheet(0).setName(m_sheets[i].name);
        else
            m_book.addSheet(m_sheets[i].name);
        m_book.sheet(i).hidden = m_sheets[i].hidden;
        // All sheets are created and entered in the name table before the first is read, since a
        // formula on the first sheet may refer to the last.
        m_nameTable.sheets << m_sheets[i].name;
    }
    bool ok = true;
    for (int i = 0; i < m_sheets.size() && ok; ++i)
        ok = readSheet(i, m_sheets[i].offset);
    if (ok)
        applyNames();
    m_book.endUpdate();
    return finish(ok);
}

// Reads the stream's first part, from its BOF to its EOF. It mostly collects raw tables for later
// steps, while workbook-wide settings and the palette go straight into the book. Record types
// without a case are skipped.
bool Reader::readGlobals()
{
    Record rec;
    if (!next(rec))
        return false;
    if (rec.type != R_BOF) {
        if (rec.type == 0x0009 || rec.type == 0x0209 || rec.type == 0x0409)
            return fail(QStringLiteral("The file is an Excel 2, 3 or 4 worksheet; only Excel 5/7 workbooks can be opened."));
        return fail(QStringLiteral("The file is not an Excel workbook (no BOF record)."));
    }
    Bytes bof(rec.data);
    const int vers = bof.u16(0), dt = bof.u16(2);
    if (vers == kBiff8)
        return fail(QStringLiteral("The file is an Excel 97 or later workbook; only Excel 5/7 workbooks can be opened."));
    // A version field of 0 is let through and treated as BIFF5.
    if (vers != kBiff5 && vers != 0)
        return fail(QStringLiteral("The file is not an Excel 5/7 workbook (unknown BIFF version 0x%1).").arg(vers, 4, 16, QLatin1Char('0')));
    if (dt != kBofGlobals)
        return fail(QStringLiteral("The file is not an Excel 5/7 workbook (no workbook globals)."));
    for (;;) {
        if (!next(rec))
            return false;
        Bytes b(rec.data);
        switch (rec.type) {
        case R_EOF:
            if (m_sheets.isEmpty())
                return fail(QStringLiteral("The workbook has no sheets."));
            return true;
        case R_FILEPASS:
            return fail(QStringLiteral("The workbook is protected by a password (encrypted) and cannot be opened."));
        case R_CODEPAGE:
            m_cp = Codepage(b.u16(0));
            break;
        case R_DATEMODE:
            m_book.date1904 = b.u16(0) != 0;
            break;
        case R_PROTECT: m_book.protectStructure = b.u16(0) != 0; break;
        case R_WINDOWPROTECT: m_book.protectWindows = b.u16(0) != 0; break;
        case R_PASSWORD: m_book.passwordHash = b.u16(0); break;
        case R_FONT: {
            Font f;
            f.heightTwips = b.u16(0);
            const int grbit = b.u16(2);
            f.italic = grbit & 0x02;
            f.strikeout = grbit & 0x08;
            f.outline = grbit & 0x10;
            f.shadow = grbit & 0x20;
            f.color = b.u16(4);
            // The weight is a number, with 400 for normal and 700 for bold; 600 and above count as
            // bold.
            f.bold = b.u16(6) >= 600;
            f.script = b.u16(8);
            f.underline = b.u8(10);
            f.family = b.u8(11);
            f.charset = b.u8(12);
            const int cch = b.u8(14);
            f.name = text8(b, 15, cch);
            if (f.color > 0x7FFF)
                f.color = kColorAuto;
            // Fonts are kept in file order, because XF records refer to them by position.
            m_fonts.push_back(f);
            break;
        }
        case R_FORMAT: {
            const int ifmt = b.u16(0);
            const int cch = b.u8(2);
            m_formatStrings[ifmt] = text8(b, 3, cch);
            break;
        }
        case R_XF: {
            if (rec.data.size() < 16) {
                m_warnings << QStringLiteral("A cell format record is too short.");
                // An empty entry takes the place of the short record, or every later XF would move
                // down by one and cells would get their neighbours' formats.
                m_xfs.push_back(XfRec());
                break;
            }
            XfRec x;
            x.font = b.u16(0);
            x.format = b.u16(2);
            // The low bits are flags and the upper twelve the number of the style: 0x0151 means
            // locked, not hidden, a cell format, with XF 21 as its style.
            const int tp = b.u16(4);
            x.locked = tp & 0x01;
            x.hidden = tp & 0x02;
            x.isStyle = tp & 0x04;
            x.parent = tp >> 4;
            x.align = b.u8(6);
            // Byte 7 holds the orientation in its low two bits and the flags of the groups the
            // format owns in the other six. 0x0C gives orientation 0 and flags 3: number format
            // and font are its own, the rest comes from the style.
            x.orient = b.u8(7) & 0x03;
            x.used = b.u8(7) >> 2;
            x.b1 = b.u32(8);
            x.b2 = b.u32(12);
            m_xfs.push_back(x);
            break;
        }
        case R_PALETTE: {
            // The file's palette starts at colour index 8, so its first entry sets colour 8. The
            // count is held to the palette's size, and the loop also ends where the record's data
            // does.
            const int n = std::min<int>(b.u16(0), Palette::kSize);
            for (int i = 0; i < n && b.has(2 + 4 * i, 4); ++i) {
                const ColorRef c = b.u32(2 + 4 * i) & 0xFFFFFF; // bytes R, G, B, 0: a COLORREF
                m_book.palette().setColor(ColorIndex(8 + i), c);
            }
            break;
        }
        case R_BOUNDSHEET: {
            if (m_sheets.size() >= kMaxSheets)
                return fail(QStringLiteral("The workbook has too many sheets."));
            SheetEntry e;
            // The position of the sheet's BOF, counted from the start of the stream; readSheet()
            // jumps there.
            e.offset = b.u32(0);
            const int grbit = b.u16(4);
            // Either of the two low bits hides the sheet, so hidden and very hidden become the
            // same.
            e.hidden = (grbit & 0x03) != 0;
            e.kind = (grbit >> 8) & 0xFF;
            e.name = text8(b, 7, b.u8(6));
            if (b.overrun)
                return fail(QStringLiteral("A sheet record is damaged."));
            m_sheets.push_back(e);
            break;
        }
        case R_NAME:
            readName(rec);
            break;
        case R_BOF:
            return fail(QStringLiteral("The workbook globals do not end before a sheet begins."));
        default:
            break;
        }
    }
}

// A NAME record has 14 fixed bytes, then cch bytes of name, then cce bytes of tokens. For a
// built-in name the name part holds a code instead of text.
void Reader::readName(const Record &rec)
{
    Bytes b(rec.data);
    NameRec n;
    const int grbit = b.u16(0);
    const int cch = b.u8(3);
    const int cce = b.u16(4);
    const int itab = b.u16(8);
    n.hidden = grbit & 0x01;
    // The hidden and built-in bits have fields of their own and are taken out; the others are
    // carried along unchanged.
    n.optionBits = grbit & ~0x0021;
    if (grbit & 0x20) {
        n.builtin = b.u8(14);
        n.name = builtinNameText(n.builtin);
    } else {
        n.name = text8(b, 14, cch);
    }
    n.rpn = b.mid(14 + cch, cce);
    // The file counts sheets from 1 and uses 0 for the workbook: 3 becomes sheet 2, and 0 becomes
    // -1.
    n.scope = itab > 0 ? itab - 1 : -1;
    if (b.overrun) {
        m_warnings << QStringLiteral("A defined name record is damaged and was left out.");
        n.rpn.clear();
        n.builtin = -2; // keeps the numbering of the names that follow
    }
    m_names.push_back(n);
    m_nameTable.names << n.name;
}

// Gives print areas and print titles to their sheets and turns the remaining names into
// DefinedName entries. It needs the sheets to exist, because sheet numbers are tested against the
// book's count.
void Reader::applyNames()
{
    for (const NameRec &n : m_names) {
        if (n.builtin == -2)
            continue;
        QList<NameArea> areas;
        bool simple = simpleAreas(n.rpn, &areas);
        // An area without a sheet of its own needs a name of sheet scope to place it.
        for (const NameArea &a : areas)
            if (a.sheet < 0 && n.scope < 0)
                simple = false;
        if ((n.builtin == 6 || n.builtin == 7) && simple) {
            for (const NameArea &a : areas) {
                // The name's own sheet goes before the one written in the reference.
                const int sh = n.scope >= 0 ? n.scope : a.sheet;
                if (sh < 0 || sh >= m_book.sheetCount())
                    continue;
                Sheet &s = m_book.sheet(sh);
                if (n.builtin == 6) {
                    // With several areas the first one stays; later ones do not overwrite it.
                    if (!s.printArea)
                        s.printArea = a.range;
                } else if (a.range.isWholeRows() && !a.range.isWholeColumns()) {
                    // Titles are told apart by shape: whole rows repeat at the top and whole
                    // columns at the left. An area that is both or neither sets nothing.
                    s.printTitleRows = a.range;
                } else if (a.range.isWholeColumns() && !a.range.isWholeRows()) {
                    s.printTitleCols = a.range;
                }
            }
            continue;
        }
        DefinedName d;
        d.name = n.name;
        d.builtin = n.builtin;
        d.scopeSheet = n.scope < m_book.sheetCount() ? n.scope : -1;
        d.hidden = n.hidden;
        d.optionBits = n.optionBits;
        // A plain reference to one area on an existing sheet is stored as sheet and range;
        // anything else is decoded as an expression. Tokens that cannot be decoded are kept as
        // they are in an opaque expression, so the name survives.
        if (d.builtin < 0 && simple && areas.size() == 1 && areas[0].sheet >= 0 && areas[0].sheet < m_book.sheetCount()) {
            d.sheet = areas[0].sheet;
            d.range = areas[0].range;
        } else {
            fm::DecodeResult dr = fm::decodeBiff5(n.rpn, 0, 0, m_nameTable, fm::TokenMode::Name);
            d.expr = dr.ok() ? dr.expr : Expr::makeOpaque(n.rpn, QString());
        }
        m_book.namesRef().push_back(d);
    }
}

// Resolves fonts, number formats and style inheritance into complete cell formats, then records
// the model's number for each XF. The record tables must be complete, since an XF may point to a
// style that stands after it.
void Reader::buildFormats()
{
    auto fontAt = [&](int index) {
        // File numbers skip 4, so font 5 is the fifth record, at position 4. A number outside the
        // table falls back to the first font, or to a default one when the file has none.
        const int i = index < 4 ? index : index - 1; // there is no font 4
        return i >= 0 && i < m_fonts.size() ? m_fonts[i] : (m_fonts.isEmpty() ? Font() : m_fonts[0]);
    };
    auto formatText = [&](int index) {
        // A format string from the file goes before the built-in one of the same number; an
        // unknown number becomes General.
        const auto it = m_formatStrings.constFind(index);
        if (it != m_formatStrings.constEnd())
            return it.value();
        const QString b = numfmt::builtinFormat(index);
        return b.isEmpty() ? QStringLiteral("General") : b;
    };
    auto toFormat = [&](const XfRec &own, const XfRec *parent) {
        // A cell format takes each group of attributes whose bit is clear from its style.
        auto pick = [&](int bit) -> const XfRec & {
            // Styles, and cell formats without a usable style, answer for every group themselves.
            // Since a parent must be a style, inheritance goes one level deep and cannot run in a
            // circle.
            if (own.isStyle || !parent || (own.used & (1 << bit)))
                return own;
            return *parent;
        };
        CellFormat f;
        f.numberFormat = formatText(pick(0).format);
        f.font = fontAt(pick(1).font);
        const XfRec &al = pick(2);
        // Three bits can hold 7, which the cap turns into 6 before the cast. The vertical value is
        // held to 0..3 in the same way.
        f.alignment.horizontal = HAlign(std::min(al.align & 0x07, 6));
        f.alignment.wrap = al.align & 0x08;
        f.alignment.vertical = VAlign(std::min((al.align >> 4) & 0x07, 3));
        f.alignment.orientation = al.orient;
        const XfRec &bd = pick(3);
        // Each edge packs three bits of line style and seven bits of colour. For the bottom edge,
        // 0x80400000 gives style 1 from bits 22 to 24 and colour 64 from bits 25 to 31.
        f.borders.bottom = {int((bd.b1 >> 22) & 0x07), ColorIndex((bd.b1 >> 25) & 0x7F)};
        f.borders.top = {int(bd.b2 & 0x07), ColorIndex((bd.b2 >> 9) & 0x7F)};
        f.borders.left = {int((bd.b2 >> 3) & 0x07), ColorIndex((bd.b2 >> 16) & 0x7F)};
        f.borders.right = {int((bd.b2 >> 6) & 0x07), ColorIndex((bd.b2 >> 23) & 0x7F)};
        const XfRec &pt = pick(4);
        f.pattern.fg = ColorIndex(pt.b1 & 0x7F);
        f.pattern.bg = ColorIndex((pt.b1 >> 7) & 0x7F);
        f.pattern.pattern = int((pt.b1 >> 16) & 0x3F);
        const XfRec &pr = pick(5);
        f.locked = pr.locked;
        f.hidden = pr.hidden;
        return f;
    };
    QVector<CellFormat> formats;
    formats.reserve(m_xfs.size());
    for (const XfRec &x : m_xfs) {
        const XfRec *parent = nullptr;
        if (!x.isStyle && x.parent >= 0 && x.parent < m_xfs.size() && m_xfs[x.parent].isStyle)
            parent = &m_xfs[x.parent];
        formats.push_back(toFormat(x, parent));
    }
    // The default cell format (XF 15 in files Excel writes) is the model's format 0.
    if (m_xfs.size() > 15)
        m_book.formats().setDefaultFormat(formats[15]);
    else if (!formats.isEmpty())
        m_book.formats().setDefaultFormat(formats[0]);
    // The default format has been set before any is interned. The table gets one entry for each XF
    // in file order, as cells refer to XFs by position.
    m_xfFormat.clear();
    for (const CellFormat &f : formats)
        m_xfFormat.push_back(m_book.formats().intern(f));
}

// The result fills bytes 6 to 13. When the last two are 0xFFFF, a pattern no finite double has,
// byte 6 gives the kind and byte 8 the value: 1 and 1 mean TRUE. Otherwise the eight bytes are the
// number itself.
Value Reader::formulaCached(Bytes &b)
{
    if (b.u16(12) == 0xFFFF) {
        switch (b.u8(6)) {
        case 0: return Value::text(QString()); // the text follows in a STRING record
        case 1: return Value::boolean(b.u8(8) != 0);
        case 2: {
            const auto e = fm::errorFromCode(b.u8(8));
            return Value::error(e ? *e : ErrorCode::NA);
        }
        case 3: return Value::text(QString());
        default: return Value();
        }
    }
    const double d = b.f64(6);
    return std::isfinite(d) ? Value::number(d) : Value::error(ErrorCode::Num);
}

// Replaces whatever the cell held, its formula included, so that of two records for one cell the
// later one counts.
void Reader::putCell(Sheet &sh, int, int row, int col, int xf, const Value &v)
{
    Cell &c = sh.ensureCell(row, col);
    c.format = formatFor(xf);
    c.value = v;
    c.formula.reset();
}

// Reads one sheet from its BOF to the matching EOF, then settles the formulas that share a body.
// Damaged texts and formulas end the whole reading, whereas cells outside the sheet are dropped
// with a warning.
bool Reader::readSheet(int index, qsizetype offset)
{
    Sheet &sh = m_book.sheet(index);
    const SheetEntry &entry = m_sheets[index];
    if (offset < 0 || offset + 4 > m_s.size())
        return fail(QStringLiteral("The sheet \"%1\" lies outside the file.").arg(entry.name));
    // Sheets are found by their offset alone, so their order in the stream does not matter.
    m_pos = offset;
    Record rec;
    if (!next(rec))
        return false;
    if (rec.type != R_BOF)
        return fail(QStringLiteral("The sheet \"%1\" does not begin where the workbook says.").arg(entry.name));
    Bytes bof(rec.data);
    const int dt = bof.u16(2);
    // The records of such a sheet are still walked to its EOF, but none is taken over.
    if (dt != kBofWorksheet) {
        m_warnings << QStringLiteral("The chart or macro sheet \"%1\" was read as an empty sheet.").arg(entry.name);
    }
    QMap<std::uint32_t, SharedBody> shared;
    QVector<PendingExp> pending;
    int lastFormulaRow = -1, lastFormulaCol = -1;
    bool pendingString = false;
    int depth = 0;
    bool frozen = false;
    int activePane = 3; // top left: the only pane of an unsplit window
    for (;;) {
        if (!next(rec))
            return false;
        Bytes b(rec.data);
        if (rec.type == R_BOF) { // an embedded chart's substream
            // Embedded substreams nest, so only the EOF met at depth 0 belongs to the sheet.
            // Without the count, the first chart would cut off all that follows it.
            ++depth;
            continue;
        }
        if (rec.type == R_EOF) {
            if (depth == 0)
                break;
            --depth;
            continue;
        }
        if (depth > 0 || dt != kBofWorksheet)
            continue;
        if (pendingString && rec.type != R_STRING && rec.type != R_SHRFMLA && rec.type != R_ARRAY)
            pendingString = false; // the text result follows its formula (and its shared body)
        // Takes row and column from the first four bytes, where all cell records have them. False
        // means that the record is too short or the cell lies outside the sheet, and the case then
        // skips it.
        auto cellPos = [&](int &row, int &col) {
            row = b.u16(0);
            col = b.u16(2);
            if (b.overrun || row >= kMaxRows || col >= kMaxCols) {
                m_warnings << QStringLiteral("A cell outside the sheet was left out.");
                return false;
            }
            return true;
        };
        int row = 0, col = 0;
        switch (rec.type) {
        case R_NUMBER:
            if (cellPos(row, col) && rec.data.size() >= 14) {
                const double d = b.f64(6);
                putCell(sh, index, row, col, b.u16(4), std::isfinite(d) ? Value::number(d) : Value::error(ErrorCode::Num));
            }
            break;
        case R_RK:
            if (cellPos(row, col) && rec.data.size() >= 10)
                putCell(sh, index, row, col, b.u16(4), Value::number(rkToDouble(b.u32(6))));
            break;
        case R_MULRK: {
            if (!cellPos(row, col))
                break;
            // The cell count comes from the record's length: row, first column and last column
            // take six bytes, each cell six more. A record of 24 bytes holds three cells.
            const int n = (int(rec.data.size()) - 6) / 6;
            for (int i = 0; i < n && col + i < kMaxCols; ++i)
                putCell(sh, index, row, col + i, b.u16(4 + 6 * i), Value::number(rkToDouble(b.u32(6 + 6 * i))));
            break;
        }
        case R_BLANK:
            if (cellPos(row, col)) {
                // Sets the format alone and leaves the value as it is, unlike putCell().
                Cell &c = sh.ensureCell(row, col);
                c.format = formatFor(b.u16(4));
            }
            break;
        case R_MULBLANK: {
            if (!cellPos(row, col))
                break;
            // As in MULRK, but with two bytes for each cell: a record of 12 bytes formats three.
            const int n = (int(rec.data.size()) - 6) / 2;
            for (int i = 0; i < n && col + i < kMaxCols; ++i) {
                Cell &c = sh.ensureCell(row, col + i);
                c.format = formatFor(b.u16(4 + 2 * i));
            }
            break;
        }
        case R_LABEL:
        case R_RSTRING:
            if (cellPos(row, col)) {
                const QString t = text8(b, 8, b.u16(6));
                if (b.overrun)
                    return fail(QStringLiteral("A text cell of the sheet \"%1\" is damaged.").arg(entry.name));
                putCell(sh, index, row, col, b.u16(4), Value::text(t));
                if (rec.type == R_RSTRING)
                    note(QStringLiteral("Text with several fonts in one cell is kept in the cell's own font."));
            }
            break;
        case 0x001C: // NOTE
            note(QStringLiteral("Cell notes are not kept."));
            break;
        case R_BOOLERR:
            if (cellPos(row, col) && rec.data.size() >= 8) {
                Value v;
                // Byte 7 says whether byte 6 is an error code or a truth value. An unknown error
                // code is read as NA.
                if (b.u8(7)) {
                    const auto e = fm::errorFromCode(b.u8(6));
                    v = Value::error(e ? *e : ErrorCode::NA);
                } else {
                    v = Value::boolean(b.u8(6) != 0);
                }
                putCell(sh, index, row, col, b.u16(4), v);
            }
            break;
        case R_FORMULA:
        case R_FORMULA_OLD:
        case R_FORMULA_OLD2: {
            if (!cellPos(row, col) || rec.data.size() < 22)
                break;
            const int xf = b.u16(4);
            const Value cached = formulaCached(b);
            const int cce = b.u16(20);
            const QByteArray rpn = b.mid(22, cce);
            if (b.overrun)
                return fail(QStringLiteral("A formula of the sheet \"%1\" is damaged.").arg(entry.name));
            // The text of a string result arrives in a later STRING record, so the cell's position
            // is remembered and the value stays empty until then.
            pendingString = b.u16(12) == 0xFFFF && b.u8(6) == 0;
            lastFormulaRow = row;
            lastFormulaCol = col;
            // Leaving here skips the decoding, but only after the position has been noted, so a
            // text result still finds its cell.
            if (!m_options.formulas) { // the result the file gives, as a value
                putCell(sh, index, row, col, xf, cached);
                break;
            }
            // The five bytes are the token and the row and column of the master cell. The stored
            // value goes in at once and remains if the body turns out to be missing.
            if (rpn.size() == 5 && static_cast<unsigned char>(rpn[0]) == 0x01) { // tExp: shared or array
                Bytes e(rpn);
                pending.push_back({row, col, xf, e.u16(1), e.u16(3), cached});
                putCell(sh, index, row, col, xf, cached);
                break;
            }
            fm::DecodeResult dr = fm::decodeBiff5(rpn, row, col, m_nameTable, fm::TokenMode::Cell);
            // Tokens that cannot be decoded stay with the cell as an opaque expression, beside the
            // value the file stored.
            Expr expr = dr.ok() ? std::move(dr.expr) : Expr::makeOpaque(rpn, QString());
            if (!dr.ok())
                m_warnings << QStringLiteral("The formula in %1 of \"%2\" is kept as it was read: %3")
                                  .arg(cellAddress(row, col), entry.name, dr.error);
            Cell &c = sh.ensureCell(row, col);
            c.format = formatFor(xf);
            c.value = cached;
            c.formula = std::make_shared<Formula>(Formula{std::move(expr)});
            break;
        }
        case R_STRING:
            if (pendingString && lastFormulaRow >= 0) {
                const QString t = text8(b, 2, b.u16(0));
                if (Cell *c = sh.cell(lastFormulaRow, lastFormulaCol))
                    c->value = Value::text(t);
                pendingString = false;
            }
            break;
        case R_SHRFMLA:
        case R_ARRAY: {
            SharedBody body;
            body.range = Range(b.u16(0), b.u8(4), b.u16(2), b.u8(5)).normalized();
            // The tokens start at byte 10 or 14, with their length in the two bytes just before. A
            // body that runs past the record is not stored, and its cells then keep their values.
            const qsizetype at = rec.type == R_SHRFMLA ? 10 : 14;
            const int cce = b.u16(at - 2);
            body.rpn = b.mid(at, cce);
            body.isArray = rec.type == R_ARRAY;
            if (!b.overrun)
                shared.insert(Sheet::key(body.range.r1, body.range.c1), body);
            break;
        }
        case R_ROW: {
            const int r = b.u16(0);
            if (r >= kMaxRows || rec.data.size() < 16)
                break;
            const int h = b.u16(6);
            const int grbit = b.u16(12);
            // Bit 0x8000 marks a row of default height. A height equal to the sheet's default is
            // not stored either, so only true exceptions are kept.
            if (!(h & 0x8000) && (h & 0x7FFF) != sh.defaultRowHeight)
                sh.setRowHeight(r, h & 0x7FFF);
            if (grbit & 0x20)
                sh.hiddenRows[r] = true;
            // The row's format number counts only when this bit is set; it is in the low twelve
            // bits.
            if (grbit & 0x80)
                sh.setRowFormat(r, formatFor(b.u16(14) & 0x0FFF));
            break;
        }
        case R_COLINFO: {
            const int c1 = b.u16(0), c2 = std::min<int>(b.u16(2), kLastCol);
            // Widths are in 1/256 of a character: a default of 8 characters compares as 2048.
            const int width = b.u16(4), xf = b.u16(6), grbit = b.u16(8);
            if (b.overrun)
                break;
            for (int c = c1; c <= c2; ++c) {
                if (width != sh.defaultColWidthChars * 256) // a column kept for its format alone
                    sh.setColWidth(c, width);
                if (grbit & 0x01)
                    sh.hiddenCols[c] = true;
                if (formatFor(xf) != 0) // the default format needs no column format
                    sh.setColFormat(c, formatFor(xf));
            }
            break;
        }
        case R_DEFCOLWIDTH:
            sh.defaultColWidthChars = std::clamp<int>(b.u16(0), 0, 255);
            break;
        case R_DEFAULTROWHEIGHT:
            if (rec.data.size() >= 4 && b.u16(2) > 0 && b.u16(2) < 8192)
                sh.defaultRowHeight = b.u16(2);
            break;
        case R_CALCMODE:
            // The calculation mode is stored with each sheet but belongs to the workbook, so the
            // first sheet decides.
            if (index == 0)
                m_book.autoRecalc = b.u16(0) != 0; // 0 manual; 1 and -1 automatic
            break;
        case R_PROTECT: sh.protection.enabled = b.u16(0) != 0; break;
        case R_PASSWORD: sh.protection.passwordHash = b.u16(0); break;
        case R_OBJPROTECT: sh.protection.objects = b.u16(0) != 0; break;
        case R_SCENPROTECT: sh.protection.scenarios = b.u16(0) != 0; break;
        case R_PRINTHEADERS: sh.print.headings = b.u16(0) != 0; break;
        case R_PRINTGRIDLINES: sh.print.gridlines = b.u16(0) != 0; break;
        case R_HCENTER: sh.print.hCenter = b.u16(0) != 0; break;
        case R_VCENTER: sh.print.vCenter = b.u16(0) != 0; break;
        case R_WSBOOL: sh.print.fitToPage = (b.u16(0) & 0x0100) != 0; break;
        case R_LEFTMARGIN: sh.print.leftMargin = b.f64(0); break;
        case R_RIGHTMARGIN: sh.print.rightMargin = b.f64(0); break;
        case R_TOPMARGIN: sh.print.topMargin = b.f64(0); break;
        case R_BOTTOMMARGIN: sh.print.bottomMargin = b.f64(0); break;
        // The first byte is the length of the text; an empty record means no header, and the same
        // holds for the footer.
        case R_HEADER: sh.print.header = rec.data.isEmpty() ? QString() : text8(b, 1, b.u8(0)); break;
        case R_FOOTER: sh.print.footer = rec.data.isEmpty() ? QString() : text8(b, 1, b.u8(0)); break;
        case R_SETUP:
            if (rec.data.size() >= 34) {
                sh.print.paperSize = b.u16(0);
                sh.print.scale = b.u16(2);
                sh.print.fitWide = b.u16(6);
                sh.print.fitTall = b.u16(8);
                const int grbit = b.u16(10);
                if (!(grbit & 0x04)) { // printer settings valid
                    sh.print.landscape = !(grbit & 0x02);
                }
                sh.print.noColor = grbit & 0x08;
                sh.print.headerMargin = b.f64(16);
                sh.print.footerMargin = b.f64(24);
            }
            break;
        case R_WINDOW2: {
            const int g = b.u16(0);
            sh.view.showFormulas = g & 0x01;
            sh.view.gridlines = g & 0x02;
            sh.view.headings = g & 0x04;
            sh.view.showZeros = g & 0x10;
            sh.view.topRow = std::min<int>(b.u16(2), kLastRow);
            sh.view.leftCol = std::min<int>(b.u16(4), kLastCol);
            // When several sheets carry this bit, the last one read becomes the active sheet.
            if (g & 0x400)
                m_book.activeSheet = index;
            frozen = g & 0x08;
            break;
        }
        case R_PANE:
            if (rec.data.size() >= 9) {
                activePane = b.u8(8) & 0x03;
                // Only for frozen panes are the two numbers counts of columns and rows; for a
                // plain split they are distances and are passed over. This relies on WINDOW2
                // coming before PANE.
                if (frozen) {
                    sh.view.frozenCols = std::min<int>(b.u16(0), kLastCol);
                    sh.view.frozenRows = std::min<int>(b.u16(2), kLastRow);
                }
            }
            break;
        case R_SCL: {
            // Zoom is stored as a fraction: 3 over 4 becomes 75 percent. A zero in either part
            // leaves the sheet's zoom alone.
            const int num = b.u16(0), den = b.u16(2);
            if (den > 0 && num > 0)
                sh.view.zoom = std::clamp(num * 100 / den, 10, 400);
            break;
        }
        case R_SELECTION: {
            // Each pane has its own selection record, and only that of the active pane fits the
            // model's single selection. It relies on PANE having been read.
            if (b.u8(0) != activePane) // the selection of another pane
                break;
            CellRef act{std::min<int>(b.u16(1), kLastRow), std::min<int>(b.u16(3), kLastCol)};
            const int n = b.u16(7);
            QVector<Range> sel;
            // Each range takes six bytes, two words for the rows and two bytes for the columns.
            // The loop stops at the data's end or after 256 ranges, whatever count the record
            // claims.
            for (int i = 0; i < n && b.has(9 + 6 * i, 6) && i < 256; ++i) {
                Range r(b.u16(9 + 6 * i), b.u8(13 + 6 * i), b.u16(11 + 6 * i), b.u8(14 + 6 * i));
                r = r.normalized();
                if (r.valid())
                    sel.push_back(r);
            }
            sh.view.activeCell = act;
            if (!sel.isEmpty())
                sh.view.selection = sel;
            break;
        }
        case R_OBJ:
            readObj(sh, rec);
            break;
        case R_COORDLIST: // the vertices of the polygon just read, 0..16384 of its bounds
            if (!sh.objects.isEmpty() && sh.objects.back().type == ObjectType::Polygon
                && sh.objects.back().points.isEmpty()) {
                // The points belong to the object stored last, so this record must directly follow
                // its polygon among the objects kept. At most 4096 points are taken.
                auto &pts = sh.objects.back().points;
                for (qsizetype i = 0; i + 4 <= rec.data.size() && pts.size() < 4096; i += 4)
                    pts.push_back({b.u16(i), b.u16(i + 2)});
            }
            break;
        default:
            break;
        }
    }
    // Cells of shared and array formulas get the body, read at their own position.
    for (const PendingExp &p : pending) {
        // The pointer must lead to a body whose range contains this cell; otherwise the cell keeps
        // only the value stored earlier.
        const auto it = shared.constFind(Sheet::key(p.masterRow, p.masterCol));
        Cell &c = sh.ensureCell(p.row, p.col);
        if (it == shared.constEnd() || !it->range.contains(p.row, p.col)) {
            m_warnings << QStringLiteral("The shared formula of %1 was not found; its value is kept.")
                              .arg(cellAddress(p.row, p.col));
            continue;
        }
        // A shared formula's body is relative to each cell; an array formula's is one formula
        // written at its first cell.
        fm::DecodeResult dr = it->isArray
            ? fm::decodeBiff5(it->rpn, it->range.r1, it->range.c1, m_nameTable, fm::TokenMode::Cell)
            : fm::decodeBiff5(it->rpn, p.row, p.col, m_nameTable, fm::TokenMode::Shared);
        if (!dr.ok()) {
            m_warnings << QStringLiteral("The shared formula of %1 could not be read; its value is kept.")
                              .arg(cellAddress(p.row, p.col));
            continue;
        }
        // Many cells point to one array formula, but it is entered for its range only once. The
        // expression is copied here, before the cell's own formula takes it by move below.
        if (it->isArray && !sh.arrayAt(p.row, p.col))
            sh.arrayFormulas.push_back({it->range, dr.expr});
        c.formula = std::make_shared<Formula>(Formula{std::move(dr.expr)});
    }
    sh.pruneArrayFormulas();
    return true;
}

// Takes over a drawing object of a supported type: the common part of 34 bytes first, then the
// fill and line attributes, whose places depend on the type. A record that is too short is dropped
// without a warning.
void Reader::readObj(Sheet &sh, const Record &rec)
{
    Bytes b(rec.data);
    if (rec.data.size() < 34)
        return;
    const int ot = b.u16(4);
    if (ot != 1 && ot != 2 && ot != 3 && ot != 4 && ot != 9) {
        note(QStringLiteral("Drawing objects other than lines, rectangles, ovals, arcs and polygons "
                            "(text boxes, pictures, charts, buttons) are not kept."));
        return;
    }
    DrawingObject o;
    o.type = ObjectType(ot);
    o.id = b.u16(6);
    o.locked = b.u16(8) & 0x0001;
    o.printable = b.u16(8) & 0x0010;
    // Each corner is a cell plus an offset within it, first the top left and then the bottom
    // right.
    o.col1 = b.u16(10); o.dx1 = b.u16(12); o.row1 = b.u16(14); o.dy1 = b.u16(16);
    o.col2 = b.u16(18); o.dx2 = b.u16(20); o.row2 = b.u16(22); o.dy2 = b.u16(24);
    const int cbMacro = b.u16(26);
    Q_UNUSED(cbMacro);
    const qsizetype p = 34;
    // A line has its line attributes right at byte 34. The filled shapes have four bytes of fill
    // there, which moves the line attributes to byte 38.
    if (ot == 1) {
        o.lineColor = b.u8(p);
        o.lineStyle = b.u8(p + 1);
        o.lineWeight = b.u8(p + 2);
        o.lineAuto = b.u8(p + 3) & 0x01;
        o.lineDirection = b.u8(p + 6);
    } else {
        o.fillBg = b.u8(p);
        o.fillFg = b.u8(p + 1);
        o.fillPattern = b.u8(p + 2);
        o.fillAuto = b.u8(p + 3) & 0x01;
        o.lineColor = b.u8(p + 4);
        o.lineStyle = b.u8(p + 5);
        o.lineWeight = b.u8(p + 6);
        o.lineAuto = b.u8(p + 7) & 0x01;
    }
    // Checked after the last read and before the object is stored, so a partly read object never
    // reaches the sheet.
    if (b.overrun)
        return;
    if (o.col1 > kLastCol || o.col2 > kLastCol || o.row1 > kLastRow || o.row2 > kLastRow)
        return;
    if (sh.objects.size() < 10000)
        sh.objects.push_back(o);
}

} // namespace

namespace {

// Takes the file's bytes so that they can go as soon as the stream is out of them.
ReadResult readWorkbookBytes(QByteArray file, Workbook &book, const ReadOptions &options)
{
    // Done before the container is opened, so each early return below leaves an empty book.
    book.reset();
    ReadResult res;
    QList<CompoundStream> streams;
    QStringList names;
    QString error;
    const bool extracted = readCompoundStreams(file, {QStringLiteral("Book"), QStringLiteral("Workbook")},
                                               &streams, &names, &error);
    // Frees the bytes before the reading starts when the caller has moved them in; a caller that
    // keeps its own array still holds them.
    file = QByteArray();
    if (!extracted) {
        res.error = QStringLiteral("The file is not an Excel 5/7 workbook: %1.").arg(error);
        return res;
    }
    const CompoundStream *book5 = nullptr, *workbook = nullptr;
    // Only two names were asked for, so a stream that is not "Book" is "Workbook". The pointers
    // lead into the list, which must stay unchanged until run() is done.
    for (const CompoundStream &s : streams) {
        if (s.name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)
            book5 = &s;
        else
            workbook = &s;
    }
    // A file may hold both streams, one for each Excel generation; "Book" is then the one in the
    // older format.
    const CompoundStream *use = book5;
    if (!use && workbook) {
        // Excel 97 and later name their stream "Workbook"; some Excel 5/7 writers do too.
        Bytes b(workbook->data);
        // At the start of the stream, bytes 0 and 1 are the record type and 4 and 5, just behind
        // the four-byte header, the version.
        if (b.u16(0) == R_BOF && b.u16(4) == kBiff8) {
            res.error = QStringLiteral("The file is an Excel 97 or later workbook; only Excel 5/7 workbooks can be opened.");
            return res;
        }
        if (b.u16(0) != R_BOF || b.u16(4) != kBiff5) {
            res.error = QStringLiteral("The file is not an Excel 5/7 workbook (its \"Workbook\" stream is of another kind).");
            return res;
        }
        use = workbook;
    }
    if (!use) {
        res.error = QStringLiteral("The file is not an Excel workbook (it holds no \"Book\" stream).");
        return res;
    }
    Reader reader(use->data, book, options);
    return reader.run();
}

} // namespace

ReadResult readWorkbook(const QByteArray &file, Workbook &book)
{
    return readWorkbookBytes(file, book, ReadOptions());
}

ReadResult readWorkbookFile(const QString &path, Workbook &book)
{
    return readWorkbookFile(path, book, ReadOptions());
}

ReadResult readWorkbookFile(const QString &path, Workbook &book, const ReadOptions &options)
{
    // Comes before the file is opened, so that a failure here also leaves an empty book rather
    // than the previous content.
    book.reset();
    ReadResult res;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        res.error = QStringLiteral("The file cannot be opened: %1.").arg(f.errorString());
        return res;
    }
    if (f.size() > kMaxFileSize) {
        res.error = QStringLiteral("The file is too large for an Excel 5/7 workbook.");
        return res;
    }
    QByteArray bytes = f.readAll();
    // readAll() returns what it has got even when reading fails midway, so the error state must be
    // asked for separately.
    if (f.error() != QFileDevice::NoError) {
        res.error = QStringLiteral("The file cannot be read: %1.").arg(f.errorString());
        return res;
    }
    f.close();
    return readWorkbookBytes(std::move(bytes), book, options);
}

} // namespace quorix::biff
