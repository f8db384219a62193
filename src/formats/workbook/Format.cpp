/*
 * Maps palette indexes to colours and back, and stores each distinct cell format under a small
 * index. A palette starts as a copy of the standard entries and can be edited, while the fixed
 * colours below index 8 cannot. The format table pairs a vector, from index to format, with a
 * hash, from format to index, and the two must change together. The hash functions serve that
 * lookup and must agree with operator==.
 */
#include "formats/workbook/Format.h"

#include <limits>

namespace quorix::wb {

namespace {

// The standard palette of Excel 5 (indexes 8..63).
constexpr std::array<ColorRef, Palette::kSize> kStandard = {
    colorRef(0, 0, 0),       colorRef(255, 255, 255), colorRef(255, 0, 0),     colorRef(0, 255, 0),
    colorRef(0, 0, 255),     colorRef(255, 255, 0),   colorRef(255, 0, 255),   colorRef(0, 255, 255),
    colorRef(128, 0, 0),     colorRef(0, 128, 0),     colorRef(0, 0, 128),     colorRef(128, 128, 0),
    colorRef(128, 0, 128),   colorRef(0, 128, 128),   colorRef(192, 192, 192), colorRef(128, 128, 128),
    colorRef(153, 153, 255), colorRef(153, 51, 102),  colorRef(255, 255, 204), colorRef(204, 255, 255),
    colorRef(102, 0, 102),   colorRef(255, 128, 128), colorRef(0, 102, 204),   colorRef(204, 204, 255),
    colorRef(0, 0, 128),     colorRef(255, 0, 255),   colorRef(255, 255, 0),   colorRef(0, 255, 255),
    colorRef(128, 0, 128),   colorRef(128, 0, 0),     colorRef(0, 128, 128),   colorRef(0, 0, 255),
    colorRef(0, 204, 255),   colorRef(204, 255, 255), colorRef(204, 255, 204), colorRef(255, 255, 153),
    colorRef(153, 204, 255), colorRef(255, 153, 204), colorRef(204, 153, 255), colorRef(227, 227, 227),
    colorRef(51, 102, 255),  colorRef(51, 204, 204),  colorRef(153, 204, 0),   colorRef(255, 204, 0),
    colorRef(255, 153, 0),   colorRef(255, 102, 0),   colorRef(102, 102, 153), colorRef(150, 150, 150),
    colorRef(0, 51, 102),    colorRef(51, 153, 102),  colorRef(0, 51, 0),      colorRef(51, 51, 0),
    colorRef(153, 51, 0),    colorRef(153, 51, 102),  colorRef(51, 51, 153),   colorRef(51, 51, 51),
};

// Same as the first eight standard entries, but kept apart so that setColor() does not reach them.
constexpr std::array<ColorRef, 8> kFixed = {
    colorRef(0, 0, 0),   colorRef(255, 255, 255), colorRef(255, 0, 0),   colorRef(0, 255, 0),
    colorRef(0, 0, 255), colorRef(255, 255, 0),   colorRef(255, 0, 255), colorRef(0, 255, 255),
};

} // namespace

Palette::Palette() : m_entries(kStandard) {}

const Palette &Palette::standard()
{
    static const Palette p;
    return p;
}

ColorRef Palette::color(ColorIndex index) const
{
    if (index < 8)
        return kFixed[index];
    if (index < 64)
        return m_entries[index - 8];
    // Index 64, kColorAuto and the other indexes above 65 fall through to black.
    if (index == kColorSysBackground)
        return colorRef(255, 255, 255);
    return colorRef(0, 0, 0);
}

void Palette::setColor(ColorIndex index, ColorRef c)
{
    // The top byte is masked off, as exactIndex() does with its argument, so that equal colours
    // compare equal.
    if (index >= 8 && index < 64)
        m_entries[index - 8] = c & 0xFFFFFF;
}

int Palette::exactIndex(ColorRef c) const
{
    c &= 0xFFFFFF;
    // The lowest index wins: in the standard palette blue stands at 12 and 39 and gives 12. If
    // only entry 10 is changed from red, pure red is found at fixed index 2.
    for (int i = 0; i < kSize; ++i)
        if (m_entries[i] == c)
            return i + 8;
    for (int i = 0; i < 8; ++i)
        if (kFixed[i] == c)
            return i;
    return -1;
}

int Palette::nearestIndex(ColorRef c) const
{
    int best = 8;
    long bestD = std::numeric_limits<long>::max();
    for (int i = 0; i < kSize; ++i) {
        const ColorRef e = m_entries[i];
        const long dr = colorRefRed(e) - colorRefRed(c), dg = colorRefGreen(e) - colorRefGreen(c),
                   db = colorRefBlue(e) - colorRefBlue(c);
        const long d = dr * dr + dg * dg + db * db;
        // Strictly less, so a tie keeps the lower index. In the standard palette (250, 5, 5) gives
        // 10, at distance 75.
        if (d < bestD) {
            bestD = d;
            best = i + 8;
        }
    }
    return best;
}

size_t qHash(const Font &f, size_t seed)
{
    return qHashMulti(seed, f.name, f.heightTwips, f.bold, f.italic, f.underline, f.strikeout,
                      f.outline, f.shadow, f.script, f.color, f.family, f.charset);
}

// The nested structs other than the font have no hash of their own, so their fields are listed.
// Leaving a field out only adds collisions; hashing something operator== ignores would break
// lookups.
size_t qHash(const CellFormat &f, size_t seed)
{
    const Borders &b = f.borders;
    return qHashMulti(seed, f.font, f.numberFormat, int(f.alignment.horizontal),
                      int(f.alignment.vertical), f.alignment.wrap, f.alignment.orientation,
                      b.left.style, b.left.color, b.right.style, b.right.color, b.top.style,
                      b.top.color, b.bottom.style, b.bottom.color, f.pattern.pattern, f.pattern.fg,
                      f.pattern.bg, f.locked, f.hidden);
}

FormatTable::FormatTable()
{
    clear();
}

void FormatTable::clear()
{
    m_formats.clear();
    m_index.clear();
    // Takes index 0 in the emptied table, which at() relies on. Indexes handed out before no
    // longer hold.
    intern(CellFormat());
}

int FormatTable::intern(const CellFormat &f)
{
    const auto it = m_index.constFind(f);
    if (it != m_index.constEnd())
        return it.value();
    const int i = int(m_formats.size());
    m_formats.push_back(f);
    m_index.insert(f, i);
    return i;
}

void FormatTable::setDefaultFormat(const CellFormat &f)
{
    // Without this, interning the old default would still return 0, which now means f. If f
    // already had another index, the insert below would redirect it to 0, hence the need for a
    // fresh table.
    m_index.remove(m_formats[0]);
    m_formats[0] = f;
    m_index.insert(f, 0);
}

const CellFormat &FormatTable::at(int index) const
{
    // An index out of range shows the default format. The reference points into the vector, so a
    // later intern() may invalidate it.
    if (index < 0 || index >= m_formats.size())
        return m_formats.front();
    return m_formats[index];
}

} // namespace quorix::wb
