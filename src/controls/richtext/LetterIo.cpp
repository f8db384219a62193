/*
 * Converts letter bytes into a QTextDocument and back, for plain text (1) and HTML (4); other
 * format codes end in an error message. Reading fills a private document and hands it over only at
 * the end, so a failed read leaves the caller's result untouched. The functions keep no state
 * between calls.
 */
#include "LetterIo.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

namespace richtext::LetterIo {

bool decodePlain(const QByteArray &bytes, QString &text)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(b);
    // One invalid sequence sends the whole text to the fallback, not just the bad byte: E9
    // followed by a space is not UTF-8, so it comes out as é. Latin-1 maps every byte, so this
    // path cannot fail.
    if (utf8.hasError()) {
        QStringDecoder cp(QStringDecoder::Latin1);
        s = cp.decode(b);
    }
    text = s;
    return true;
}

bool read(const QByteArray &bytes, int format, const QString &imageFolder, Loaded &out, QString *error)
{
    auto doc = std::make_unique<QTextDocument>();
    // The trailing slash makes relative image names resolve inside the folder rather than beside
    // it.
    if (!imageFolder.isEmpty())
        doc->setBaseUrl(QUrl::fromLocalFile(imageFolder + QLatin1Char('/')));
    switch (format) {
    case 1: {
        QString text;
        decodePlain(bytes, text);
        // Pairs go first; otherwise each CRLF would become two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        doc->setPlainText(text);
        break;
    }
    case 4:
        doc->setHtml(QString::fromUtf8(bytes));
        break;
    default:
        if (error)
            *error = QStringLiteral("Rich text cannot be read yet.");
        return false;
    }
    out.document = std::move(doc);
    out.attributes = {};
    out.fixed.clear();
    return true;
}

QByteArray write(QTextDocument *doc, const QList<FixedPicture> &, int format,
                 const std::array<int, 6> &, bool *ok, QString *error)
{
    *ok = true;
    switch (format) {
    case 1: {
        QString t = doc->toPlainText();
        t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return t.toUtf8();
    }
    case 4:
        return doc->toHtml().toUtf8();
    default:
        *ok = false;
        if (error)
            *error = QStringLiteral("Rich text cannot be written yet.");
        return {};
    }
}

bool insertRtf(QTextCursor &, const QByteArray &, QString *error)
{
    if (error)
        *error = QStringLiteral("Rich text cannot be read yet.");
    return false;
}

QByteArray fragmentToRtf(const QTextDocumentFragment &, bool *ok)
{
    *ok = false;
    return {};
}

bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error)
{
    // Data goes to a temporary file until commit() replaces the target, so a failed or short write
    // leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace richtext::LetterIo
