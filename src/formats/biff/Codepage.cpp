#include "formats/biff/Codepage.h"

#include <QStringDecoder>

namespace quorix::biff {

namespace {

// 0x80..0x9F of cp1252; 0 for the five bytes it leaves undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

QChar decode1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return kHigh[b - 0x80] ? QChar(kHigh[b - 0x80]) : QChar(b);
    return QChar(b);
}

int encode1252(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

} // namespace

Codepage::Codepage(int codepage) : m_codepage(codepage) {}

QString Codepage::decode(const char *bytes, qsizetype n) const
{
    if (m_codepage != 1252 && m_codepage != 367 && m_codepage != 0) {
        const QByteArray name = (m_codepage == 10000 ? QByteArray("macintosh")
                                                     : "windows-" + QByteArray::number(m_codepage));
        QStringDecoder dec(name.constData());
        if (dec.isValid())
            return dec.decode(QByteArrayView(bytes, n));
    }
    QString s;
    s.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        s.append(decode1252(static_cast<unsigned char>(bytes[i])));
    return s;
}

bool Codepage::canEncode1252(const QString &s, QChar *bad)
{
    for (QChar ch : s) {
        if (::quorix::biff::encode1252(ch) < 0) {
            if (bad)
                *bad = ch;
            return false;
        }
    }
    return true;
}

QByteArray Codepage::encode1252(const QString &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (QChar ch : s) {
        const int b = ::quorix::biff::encode1252(ch);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

} // namespace quorix::biff
