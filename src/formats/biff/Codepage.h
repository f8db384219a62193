#pragma once

#include <QByteArray>
#include <QString>

namespace quorix::biff {

// 8-bit text of the file. Code page 1252 (and 367, ASCII) by our own table, so no codec
// plugin is needed; other Windows code pages through Qt's converters when present, else 1252.
class Codepage {
public:
    explicit Codepage(int codepage = 1252);
    int codepage() const { return m_codepage; }
    QString decode(const char *bytes, qsizetype n) const;
    QString decode(const QByteArray &b) const { return decode(b.constData(), b.size()); }

    // Code page 1252 only (what we write). False when a character has no cp1252 byte.
    static bool canEncode1252(const QString &s, QChar *bad = nullptr);
    static QByteArray encode1252(const QString &s); // characters cp1252 lacks become "?"

private:
    int m_codepage;
};

} // namespace quorix::biff
