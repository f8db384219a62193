#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A settings file in the common sections-and-keys layout, read and written with the
// profile-string rules:
//  - section and key names match without regard to case; the first match wins;
//  - a line splits at its first "="; blanks around the key name are ignored;
//  - a write replaces that key's line in place, adds a missing key at the end of its section
//    and a missing section at the end of the file; every other byte stays as it was
//    (comments, unknown keys, CR LF line ends);
//  - values are read and written raw (a leading blank stays).
// The text is kept in the encoding it was read in: UTF-8 when the bytes are valid UTF-8,
// Windows-1252 otherwise; a new file is UTF-8.
class ProfileDocument
{
public:
    ProfileDocument() = default;

    // Loads `path`. A missing file gives an empty document (no error).
    // Returns false (with `error`) only when the file exists but cannot be read.
    bool load(const QString &path, QString *error = nullptr);
    void setBytes(const QByteArray &bytes);
    QByteArray bytes() const;

    // Value of section/key, or a null QString when the section or key is missing.
    QString value(const QString &section, const QString &key) const;
    // Every key and value of a section, in file order (first occurrence of a key wins).
    QList<QPair<QString, QString>> sectionPairs(const QString &section) const;
    QStringList sectionNames() const;

    // Sets section/key to value. CR, LF and NUL are dropped from key and value first, so a
    // value can never add lines, keys or sections to the file.
    void setValue(const QString &section, const QString &key, const QString &value);
    // Removes one key line (first match). Returns whether a line was removed.
    bool removeKey(const QString &section, const QString &key);

    // Writes the document to `path` atomically (temporary file in the same folder, then rename),
    // following a symbolic link to its target and keeping the file's permissions.
    // A file that exists and may not be written is left alone: returns false with `refused` set.
    bool save(const QString &path, QString *error = nullptr, bool *refused = nullptr) const;

    bool isWindows1252() const { return m_cp1252; }

private:
    struct Line {
        QString text;      // without the line end
        QString eol;       // "\r\n", "\n", "\r" or "" (last line without a line end)
    };
    int findSection(const QString &section) const;           // index of the [section] line or -1
    int sectionEnd(int headerIndex) const;                    // index of the next section header
    int findKey(int headerIndex, const QString &key) const;   // line index or -1
    static bool parseHeader(const QString &line, QString *name);
    static bool parseKey(const QString &line, QString *key, QString *value);
    QString defaultEol() const;

    QList<Line> m_lines;
    bool m_cp1252 = false;
    bool m_bom = false; // a UTF-8 file that began with a byte-order mark keeps it
};

// The two profile-string calls the program uses. `maxChars` cuts the value as a fixed-size
// buffer would (127 for a 128-character buffer); trailing blanks are not touched here.
QString GetPrivateProfileString(const QString &section, const QString &key, const QString &fallback,
                                const QString &file, int maxChars = 127);
// Returns false when the file could not be written (a read-only file is refused quietly).
bool WritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                               const QString &file);

// Text encoding helpers shared by the readers of outside text.
QString DecodeUtf8OrWindows1252(const QByteArray &bytes, bool *wasCp1252 = nullptr, bool *hadBom = nullptr);
QByteArray EncodeWindows1252(const QString &text);
