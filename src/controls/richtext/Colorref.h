#pragma once

// COLORREF values (0x00BBGGRR), as the letter code and its settings hold colours.

#include <QColor>

namespace richtext {

inline qint32 toColorref(const QColor &c)
{
    return qint32(c.red() | (c.green() << 8) | (c.blue() << 16));
}

inline QColor fromColorref(qint32 v)
{
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

} // namespace richtext
