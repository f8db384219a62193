#pragma once

#include <QByteArray>
#include <QString>

namespace quorix::biff {

// 8-bit text of the file. Code page 1252 (and 367, ASCII) by our own codec, so no codec
// plugin is needed; other Windows code pages through Qt's converters when present, else 1252.
// We write code page 1252 only, with formats/cp1252 in its Refuse mode.
class Codepage {
public:
    explicit Codepage(int codepage = 1252);
    int codepage() const { return m_codepage; }
    QString decode(const char *bytes, qsizetype n) const;
    QString decode(const QByteArray &b) const { return decode(b.constData(), b.size()); }

private:
    int m_codepage;
};

} // namespace quorix::biff
