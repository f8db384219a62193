/*
 * Reads and edits INI-style files while keeping untouched lines, line endings and encoding as they
 * were. ProfileDocument holds the file as a list of lines, each with its own ending, and searches
 * that list on every request instead of keeping a parsed table. load passes the bytes to setBytes,
 * which records the encoding and BOM; save joins the lines through bytes in the same encoding.
 * GetPrivateProfileString and WritePrivateProfileString load a fresh document for each call, so
 * nothing is cached between them.
 */
#include "platform/ProfileFile.h"
#include "platform/AtomicFile.h"
#include "formats/cp1252/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

namespace {

// Drops line breaks and NUL so that one field stays on one line: "a\r\n[b]" becomes "a[b]" and
// cannot start a new section.
QString cleanField(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            continue;
        out.append(c);
    }
    return out;
}

} // namespace

QString DecodeUtf8OrWindows1252(const QByteArray &bytes, bool *wasCp1252, bool *hadBom)
{
    if (hadBom)
        *hadBom = bytes.startsWith("\xEF\xBB\xBF");
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held for a later call. A lone byte E9 is thus not UTF-8 and sends the whole text to
    // Windows-1252, while pure ASCII counts as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (wasCp1252)
            *wasCp1252 = false;
        // Removes a BOM the decoder may have left, which would otherwise become part of the first
        // line and hide a header there.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    if (wasCp1252)
        *wasCp1252 = true;
    return quorix::cp1252::decode(bytes);
}

QByteArray EncodeWindows1252(const QString &text)
{
    // The five undefined bytes were read as their own controls and go back as they were.
    return quorix::cp1252::encode(text, quorix::cp1252::Undefined::RoundTrip);
}

bool ProfileDocument::load(const QString &path, QString *error)
{
    m_lines.clear();
    m_cp1252 = false;
    m_bom = false;
    QFile f(path);
    // A missing file is an empty document, not an error, so a first write can create it.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    setBytes(f.readAll());
    return true;
}

// Splits the text at "\r\n", "\r" or "\n" and stores the ending with its line, so mixed endings
// survive a save. "a=1\r\nb=2" gives two lines, the second with an empty ending.
void ProfileDocument::setBytes(const QByteArray &bytes)
{
    m_lines.clear();
    const QString text = DecodeUtf8OrWindows1252(bytes, &m_cp1252, &m_bom);
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            Line l;
            l.text = text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
                l.eol = QStringLiteral("\r\n");
                ++i;
            } else {
                l.eol = QString(c);
            }
            m_lines.append(l);
            start = i + 1;
        }
    }
    // Text that ends with a line break gets no extra empty line.
    if (start < n)
        m_lines.append(Line{text.mid(start), QString()});
}

QByteArray ProfileDocument::bytes() const
{
    QString text;
    for (const Line &l : m_lines) {
        text += l.text;
        text += l.eol;
    }
    // The encoding found on loading decides the output; the BOM is written for UTF-8 alone.
    if (m_cp1252)
        return EncodeWindows1252(text);
    return m_bom ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : text.toUtf8();
}

// Takes the text between "[" and the first "]", trimmed; whatever follows is ignored, so "[ Fonts
// ] x" names "Fonts". On false, name is not touched.
bool ProfileDocument::parseHeader(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

// Splits at the first "=", so "a=b=c" has key "a" and value "b=c". The key is trimmed but the
// value keeps its blanks. Lines with no key or starting with ";" are not entries.
bool ProfileDocument::parseKey(const QString &line, QString *key, QString *value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    const QString k = line.left(eq).trimmed();
    if (k.isEmpty() || k.startsWith(QLatin1Char(';')))
        return false;
    *key = k;
    *value = line.mid(eq + 1);
    return true;
}

// Returns the line index of the first header with this name, or -1. A later section of the same
// name is not reached by value, setValue or removeKey.
int ProfileDocument::findSection(const QString &section) const
{
    QString name;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (parseHeader(m_lines[i].text, &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The section ends at the next header or at the end of the document; the index returned is one
// past its last line.
int ProfileDocument::sectionEnd(int headerIndex) const
{
    QString name;
    for (int i = headerIndex + 1; i < m_lines.size(); ++i) {
        if (parseHeader(m_lines[i].text, &name))
            return i;
    }
    return m_lines.size();
}

int ProfileDocument::findKey(int headerIndex, const QString &key) const
{
    const int end = sectionEnd(headerIndex);
    QString k, v;
    for (int i = headerIndex + 1; i < end; ++i) {
        if (parseKey(m_lines[i].text, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ProfileDocument::value(const QString &section, const QString &key) const
{
    const int h = findSection(section);
    if (h < 0)
        return QString();
    const int i = findKey(h, key);
    if (i < 0)
        return QString();
    QString k, v;
    parseKey(m_lines[i].text, &k, &v);
    // A null string means the key is missing, an empty one that it has no value.
    // GetPrivateProfileString uses its fallback on null alone, so an empty value must not come out
    // as null.
    return v.isNull() ? QStringLiteral("") : v;
}

QList<QPair<QString, QString>> ProfileDocument::sectionPairs(const QString &section) const
{
    QList<QPair<QString, QString>> out;
    const int h = findSection(section);
    if (h < 0)
        return out;
    const int end = sectionEnd(h);
    QString k, v;
    for (int i = h + 1; i < end; ++i) {
        if (!parseKey(m_lines[i].text, &k, &v))
            continue;
        // The first of several equal keys wins, as in findKey, so this list agrees with value.
        bool seen = false;
        for (const auto &p : out)
            seen = seen || p.first.compare(k, Qt::CaseInsensitive) == 0;
        if (!seen)
            out.append({k, v});
    }
    return out;
}

QStringList ProfileDocument::sectionNames() const
{
    QStringList out;
    QString name;
    for (const Line &l : m_lines)
        if (parseHeader(l.text, &name))
            out << name;
    return out;
}

// New lines take the first ending found in the document, or "\n" when there is none.
QString ProfileDocument::defaultEol() const
{
    for (const Line &l : m_lines)
        if (!l.eol.isEmpty())
            return l.eol;
    return QStringLiteral("\n");
}

void ProfileDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString s = cleanField(section);
    const QString k = cleanField(key);
    const QString v = cleanField(value);
    const QString eol = defaultEol();
    const QString keyLine = k + QLatin1Char('=') + v;

    int h = findSection(s);
    if (h < 0) {
        // Without an ending on the last line, the new header would be joined to it on saving.
        if (!m_lines.isEmpty() && m_lines.last().eol.isEmpty())
            m_lines.last().eol = eol;
        m_lines.append(Line{QLatin1Char('[') + s + QLatin1Char(']'), eol});
        m_lines.append(Line{keyLine, eol});
        return;
    }
    const int i = findKey(h, k);
    if (i >= 0) {
        // Keep the key's own spelling and the blanks before "=" as they stand.
        const QString &old = m_lines[i].text;
        // Everything up to and including "=" stays: setting "Size =10" to 12 gives "Size =12".
        m_lines[i].text = old.left(old.indexOf(QLatin1Char('=')) + 1) + v;
        return;
    }
    // Add after the last non-blank line of the section.
    int end = sectionEnd(h);
    // Steps back over trailing blank lines so that they still separate this section from the next.
    // The header is the limit, so in an empty section the key goes right below it.
    int at = end;
    while (at - 1 > h && m_lines[at - 1].text.trimmed().isEmpty())
        --at;
    if (at > 0 && m_lines[at - 1].eol.isEmpty())
        m_lines[at - 1].eol = eol;
    m_lines.insert(at, Line{keyLine, eol});
}

// Removes the first matching line; a later duplicate of the key then becomes the one that is
// found.
bool ProfileDocument::removeKey(const QString &section, const QString &key)
{
    const int h = findSection(section);
    if (h < 0)
        return false;
    const int i = findKey(h, key);
    if (i < 0)
        return false;
    m_lines.removeAt(i);
    return true;
}

bool ProfileDocument::save(const QString &path, QString *error, bool *refused) const
{
    if (refused)
        *refused = false;
    QString target = path;
    QFileInfo fi(path);
    // For a symbolic link, the checks and the write below apply to the file it points to.
    if (fi.isSymLink()) {
        const QString t = fi.symLinkTarget();
        if (!t.isEmpty())
            target = t;
    }
    // A file without any write permission is read-only for everyone, root included, as the
    // read-only attribute was.
    QFileInfo ti(target);
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A file that does not exist yet passes. refused lets the caller tell a read-only file from a
    // write that failed.
    if (ti.exists() && (!ti.isWritable() || !(ti.permissions() & anyWrite))) {
        if (refused)
            *refused = true;
        if (error)
            *error = QStringLiteral("The file %1 may not be written.").arg(target);
        return false;
    }
    return WriteFileAtomically(target, bytes(), error, /*allowInPlace=*/true);
}

QString GetPrivateProfileString(const QString &section, const QString &key, const QString &fallback,
                                const QString &file, int maxChars)
{
    ProfileDocument doc;
    // The result is ignored because a file that cannot be read leaves the document empty, which
    // leads to the fallback.
    doc.load(file);
    QString v = doc.value(section, key);
    if (v.isNull())
        v = fallback;
    // A negative limit means no limit. The fallback is cut as well.
    if (maxChars >= 0 && v.size() > maxChars) {
        int cut = maxChars;
        // Avoids keeping half of a surrogate pair: if a limit of 5 falls inside a pair, 4 units
        // are returned.
        if (cut > 0 && v.at(cut - 1).isHighSurrogate())
            --cut;
        v.truncate(cut);
    }
    return v;
}

bool WritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                               const QString &file)
{
    ProfileDocument doc;
    // Stops here when an existing file cannot be read; saving the empty document would replace its
    // contents with this one key.
    if (!doc.load(file))
        return false;
    doc.setValue(section, key, value);
    return doc.save(file);
}
