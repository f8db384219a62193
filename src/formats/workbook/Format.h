#pragma once

#include <QString>
#include <QVector>
#include <QHash>

#include <array>
#include <cstdint>

namespace quorix::wb {

// Colours inside the model are palette indexes, as in the file: 8..63 are the 56 entries of the
// workbook's palette, 0..7 the fixed colours black, white, red, green, blue, yellow, magenta,
// cyan. Outside the model (the control's surface) colours are COLORREFs, 0x00BBGGRR.
using ColorIndex = std::uint16_t;
constexpr ColorIndex kColorAuto = 0x7FFF;        // a font's automatic (window text) colour
constexpr ColorIndex kColorSysForeground = 64;   // pattern colour "automatic"
constexpr ColorIndex kColorSysBackground = 65;   // background colour "automatic"
using ColorRef = std::uint32_t;

constexpr ColorRef colorRef(int r, int g, int b) { return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16); }
constexpr int colorRefRed(ColorRef c) { return int(c & 0xFF); }
constexpr int colorRefGreen(ColorRef c) { return int((c >> 8) & 0xFF); }
constexpr int colorRefBlue(ColorRef c) { return int((c >> 16) & 0xFF); }

class Palette {
public:
    static constexpr int kSize = 56;
    static constexpr int kFirstIndex = 8;

    Palette(); // the standard Excel 5 palette
    static const Palette &standard();

    // entry(i) for palette indexes 8..63; the fixed indexes 0..7 and the system colours map to
    // their colours too (64 black, 65 white, kColorAuto black).
    ColorRef color(ColorIndex index) const;
    void setColor(ColorIndex index, ColorRef c); // 8..63; others are ignored
    // The entry holding exactly this colour (8..63 first, then 0..7), or -1.
    int exactIndex(ColorRef c) const;
    // The entry whose colour is nearest (squared distance in RGB), always 8..63.
    int nearestIndex(ColorRef c) const;
    bool operator==(const Palette &) const = default;
    const std::array<ColorRef, kSize> &entries() const { return m_entries; }

private:
    std::array<ColorRef, kSize> m_entries;
};

struct Font {
    QString name = QStringLiteral("Arial");
    int heightTwips = 200; // 10 pt
    bool bold = false;
    bool italic = false;
    int underline = 0; // 0 none, 1 single, 2 double, 0x21 single accounting, 0x22 double accounting
    bool strikeout = false;
    bool outline = false;
    bool shadow = false;
    int script = 0; // 0 none, 1 superscript, 2 subscript
    ColorIndex color = kColorAuto;
    int family = 0;
    int charset = 0;
    bool operator==(const Font &) const = default;
};
size_t qHash(const Font &f, size_t seed = 0);

enum class HAlign : std::uint8_t { General = 0, Left, Center, Right, Fill, Justify, CenterAcross };
enum class VAlign : std::uint8_t { Top = 0, Center, Bottom, Justify };

struct Alignment {
    HAlign horizontal = HAlign::General;
    VAlign vertical = VAlign::Bottom;
    bool wrap = false;
    int orientation = 0; // 0 none, 1 stacked letters, 2 rotated 90 degrees left, 3 right
    bool operator==(const Alignment &) const = default;
};

// Border line styles as in the file: 0 none, 1 thin, 2 medium, 3 dashed, 4 dotted, 5 thick,
// 6 double, 7 hair.
struct BorderLine {
    int style = 0;
    ColorIndex color = 8; // black
    bool operator==(const BorderLine &) const = default;
};

struct Borders {
    BorderLine left, right, top, bottom;
    bool operator==(const Borders &) const = default;
};

// Fill: pattern 0 none, 1 solid, 2..18 hatchings; fg is the pattern colour, bg the background.
struct Pattern {
    int pattern = 0;
    ColorIndex fg = kColorSysForeground;
    ColorIndex bg = kColorSysBackground;
    bool operator==(const Pattern &) const = default;
};

// A cell format: what an XF record of the file holds, with the number format as its text.
struct CellFormat {
    Font font;
    QString numberFormat = QStringLiteral("General");
    Alignment alignment;
    Borders borders;
    Pattern pattern;
    bool locked = true;
    bool hidden = false;
    bool operator==(const CellFormat &) const = default;
};
size_t qHash(const CellFormat &f, size_t seed = 0);

// The workbook's deduplicated cell formats. Index 0 is the default format and always exists.
class FormatTable {
public:
    FormatTable();
    int intern(const CellFormat &f);
    const CellFormat &at(int index) const;
    // Replaces format 0 (what cells without a format of their own show). Only right after
    // clear(), before other formats are interned.
    void setDefaultFormat(const CellFormat &f);
    int size() const { return int(m_formats.size()); }
    void clear();

private:
    QVector<CellFormat> m_formats;
    QHash<CellFormat, int> m_index;
};

} // namespace quorix::wb
