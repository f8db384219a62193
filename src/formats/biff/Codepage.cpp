/*
 * Turns 8-bit file text into QString through a Qt decoder named after the code page number, such
 * as windows-1251 for 1251, falling back to cp1252 where Qt does not know the name.
 */
#include "formats/biff/Codepage.h"
#include "formats/cp1252/Cp1252.h"

#include <QStringDecoder>

namespace quorix::biff {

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
    return cp1252::decode(QByteArrayView(bytes, n));
}

} // namespace quorix::biff
