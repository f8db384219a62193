/*
 * Gives the record numbers of the stream and two helpers for record data, both little-endian.
 * Bytes reads fields at offsets from a buffer it does not own, and Out appends fields in call
 * order and owns the result. A reader can fetch a run of fields and test overrun once at the end,
 * since a failed read yields 0 instead of stopping.
 */
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace quorix::biff {

// Record types of the Excel 5/7 stream.
enum : std::uint16_t {
    R_DIMENSIONS = 0x0200, R_BLANK = 0x0201, R_NUMBER = 0x0203, R_LABEL = 0x0204,
    R_BOOLERR = 0x0205, R_FORMULA = 0x0006, R_FORMULA_OLD = 0x0206, R_FORMULA_OLD2 = 0x0406,
    R_STRING = 0x0207, R_ROW = 0x0208, R_BOF = 0x0809, R_INDEX = 0x020B,
    R_EOF = 0x000A, R_CALCCOUNT = 0x000C, R_CALCMODE = 0x000D, R_PRECISION = 0x000E,
    R_REFMODE = 0x000F, R_DELTA = 0x0010, R_ITERATION = 0x0011, R_PROTECT = 0x0012,
    R_PASSWORD = 0x0013, R_HEADER = 0x0014, R_FOOTER = 0x0015, R_EXTERNCOUNT = 0x0016,
    R_EXTERNSHEET = 0x0017, R_NAME = 0x0018, R_WINDOWPROTECT = 0x0019, R_SELECTION = 0x001D,
    R_DATEMODE = 0x0022, R_LEFTMARGIN = 0x0026, R_RIGHTMARGIN = 0x0027, R_TOPMARGIN = 0x0028,
    R_BOTTOMMARGIN = 0x0029, R_PRINTHEADERS = 0x002A, R_PRINTGRIDLINES = 0x002B,
    R_FILEPASS = 0x002F, R_FONT = 0x0031, R_CONTINUE = 0x003C, R_WINDOW1 = 0x003D,
    R_BACKUP = 0x0040, R_PANE = 0x0041, R_CODEPAGE = 0x0042, R_DEFCOLWIDTH = 0x0055,
    R_OBJPROTECT = 0x0063, R_COLINFO = 0x007D, R_WSBOOL = 0x0081, R_GRIDSET = 0x0082,
    R_HCENTER = 0x0083, R_VCENTER = 0x0084, R_BOUNDSHEET = 0x0085, R_PALETTE = 0x0092,
    R_STANDARDWIDTH = 0x0099, R_SCL = 0x00A0, R_SETUP = 0x00A1, R_COORDLIST = 0x00A9,
    R_MULRK = 0x00BD, R_MULBLANK = 0x00BE, R_RSTRING = 0x00D6, R_DBCELL = 0x00D7,
    R_SCENPROTECT = 0x00DD, R_XF = 0x00E0, R_SST = 0x00FC, R_DEFAULTROWHEIGHT = 0x0225,
    R_WINDOW2 = 0x023E, R_RK = 0x027E, R_STYLE = 0x0293, R_FORMAT = 0x041E,
    R_SHRFMLA = 0x04BC, R_ARRAY = 0x0221, R_OBJ = 0x005D, R_TXO = 0x01B6,
    R_GUTS = 0x0080, R_SAVERECALC = 0x005F,
};

constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBofGlobals = 0x0005;
constexpr std::uint16_t kBofWorksheet = 0x0010;

// A bounds-checked view on a record's data: reads past the end give 0 and set `overrun`.
class Bytes {
public:
    // Only the pointer and size are kept, so d must outlive the view and stay unmodified.
    Bytes(const QByteArray &d) : m_p(reinterpret_cast<const unsigned char *>(d.constData())), m_n(d.size()) {}
    Bytes(const unsigned char *p, qsizetype n) : m_p(p), m_n(n) {}
    qsizetype size() const { return m_n; }
    // A field may end exactly at the end of the data: with 8 bytes, u16(6) passes and u16(7)
    // fails.
    bool has(qsizetype pos, qsizetype len) const { return pos >= 0 && len >= 0 && pos + len <= m_n; }
    std::uint8_t u8(qsizetype i) const { return has(i, 1) ? m_p[i] : fail(); }
    std::uint16_t u16(qsizetype i) const { return has(i, 2) ? qFromLittleEndian<quint16>(m_p + i) : fail(); }
    std::int16_t i16(qsizetype i) const { return std::int16_t(u16(i)); }
    std::uint32_t u32(qsizetype i) const { return has(i, 4) ? qFromLittleEndian<quint32>(m_p + i) : fail(); }
    double f64(qsizetype i) const
    {
        if (!has(i, 8))
            return fail();
        // Going through an integer puts the bytes in host order first; memcpy then moves the bits
        // without breaking aliasing rules.
        const quint64 bits = qFromLittleEndian<quint64>(m_p + i);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    QByteArray mid(qsizetype pos, qsizetype len) const
    {
        if (!has(pos, len)) {
            overrun = true;
            return QByteArray();
        }
        // A deep copy, which may outlive the view's buffer.
        return QByteArray(reinterpret_cast<const char *>(m_p + pos), len);
    }
    // Mutable because the reads are const. The class never resets it, so it stays set after later
    // good reads.
    mutable bool overrun = false;

private:
    // The 0 widens to the caller's return type, so the integer reads and f64 share it.
    std::uint8_t fail() const { overrun = true; return 0; }
    const unsigned char *m_p;
    qsizetype m_n;
};

// Appends little-endian values to a record being built.
class Out {
public:
    QByteArray data;
    // The mask lets u16 pass its value whole: u16(0x0809) appends 09, then 08, and bits above the
    // low 16 are dropped.
    Out &u8(unsigned v) { data.append(char(v & 0xFF)); return *this; }
    Out &u16(unsigned v) { u8(v); u8(v >> 8); return *this; }
    Out &u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); return *this; }
    Out &f64(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        // Low half first, matching Bytes::f64: 1.0 ends in the bytes F0 3F.
        u32(std::uint32_t(bits & 0xFFFFFFFFu));
        u32(std::uint32_t(bits >> 32));
        return *this;
    }
    Out &bytes(const QByteArray &b) { data.append(b); return *this; }
};

} // namespace quorix::biff
