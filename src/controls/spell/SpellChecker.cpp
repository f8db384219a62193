/*
 * Finds misspelt words in a text with Hunspell and runs the dialogue that corrects them. A scanner
 * cuts the text at Unicode word boundaries and passes on what is worth checking; the checker looks
 * up its ignored words first and the dictionary second. Loaded dictionaries are shared between
 * checkers through a cache, while ignored words belong to one checker. A check session never
 * alters the text: it emits corrections, with positions in the text as passed in. Without a
 * dictionary, words count as right and a session does not start.
 */
#include "SpellChecker.h"

#include "SpellDialog.h"

#include <hunspell/hunspell.hxx>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <tuple>
#include <vector>

namespace spell {

// A loaded Hunspell dictionary with the conversion to and from its own encoding.
class Dictionary
{
public:
    Dictionary(const QString &aff, const QString &dic)
        : m_hun(std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData()))
    {
        // Spellings of the name differ, so "ISO8859-1" and "ISO-8859-1" both become "ISO88591"
        // before the comparison.
        const QString enc = QString::fromLatin1(m_hun->get_dict_encoding().c_str()).toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
        m_latin1 = enc == QLatin1String("ISO88591") || enc == QLatin1String("LATIN1");
    }

    // False when the dictionary's encoding cannot hold the word.
    bool encode(const QString &word, std::string &out) const
    {
        // Looked at beforehand because toLatin1() does not fail on such characters but replaces
        // them, and another word would be checked.
        if (m_latin1) {
            for (QChar c : word)
                if (c.unicode() > 0xFF)
                    return false;
            out = word.toLatin1().toStdString();
        } else {
            out = word.toUtf8().toStdString();
        }
        return true;
    }
    QString decode(const std::string &s) const
    {
        return m_latin1 ? QString::fromLatin1(s.data(), qsizetype(s.size())) : QString::fromUtf8(s.data(), qsizetype(s.size()));
    }

    bool spell(const QString &word) const
    {
        std::string w;
        if (!encode(word, w))
            return false; // no word of this dictionary can hold such a character
        return m_hun->spell(w);
    }
    QStringList suggest(const QString &word) const
    {
        std::string w;
        if (!encode(word, w))
            return {};
        QStringList out;
        for (const std::string &s : m_hun->suggest(w))
            out << decode(s);
        return out;
    }

private:
    std::unique_ptr<Hunspell> m_hun;
    bool m_latin1 = false;
};

namespace {

// The cache holds its own reference, so a dictionary stays loaded after its last checker goes. A
// language that was not found is not stored, and the next checker looks on disk again.
std::shared_ptr<Dictionary> loadDictionary(const QString &language)
{
    static QHash<QString, std::shared_ptr<Dictionary>> cache;
    auto it = cache.constFind(language);
    if (it != cache.constEnd())
        return *it;
    std::shared_ptr<Dictionary> dict;
    for (const QString &folder : SpellChecker::dictionaryFolders()) {
        const QString aff = folder + QLatin1Char('/') + language + QLatin1String(".aff");
        const QString dic = folder + QLatin1Char('/') + language + QLatin1String(".dic");
        // Both files have to be in the same folder, and the first folder with the pair wins.
        if (QFileInfo::exists(aff) && QFileInfo::exists(dic)) {
            dict = std::make_shared<Dictionary>(aff, dic);
            break;
        }
    }
    if (dict)
        cache.insert(language, dict);
    return dict;
}

// A single digit rules a word out, so "3rd" is passed over, and so are pieces without a letter,
// such as spaces and dashes.
bool isCheckable(QStringView word)
{
    bool letter = false;
    for (QChar c : word) {
        if (c.isDigit())
            return false;
        if (c.isLetter())
            letter = true;
    }
    return letter;
}

// Apostrophes around a word ('quoted') are not part of it.
void trimQuotes(int &start, int &end, const QString &text)
{
    // Handles the straight and both curly single quotes, at the ends only: 'abc' at 0 to 5 becomes
    // 1 to 4, and the one in "don't" stays. Nothing but quotes ends with start equal to end, which
    // the scanner rejects.
    auto quote = [](QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x2018); };
    while (start < end && quote(text.at(start)))
        ++start;
    while (end > start && quote(text.at(end - 1)))
        --end;
}

} // namespace

SpellChecker::SpellChecker(const QString &language) : m_language(language), m_dict(loadDictionary(language)) {}

SpellChecker::~SpellChecker() = default;

QStringList SpellChecker::dictionaryFolders()
{
    QStringList out;
    const QString env = qEnvironmentVariable("QUORIX_HUNSPELL_DIR");
    if (!env.isEmpty())
        out << env.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    out << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts");
    return out;
}

QString SpellChecker::languageFor(int controlLanguage)
{
    return controlLanguage == 49 ? QStringLiteral("de_DE") : QStringLiteral("en_US");
}

bool SpellChecker::isValid() const
{
    return m_dict != nullptr;
}

// Needs a loaded dictionary; the callers test for it first. Ignored words match in their exact
// spelling, upper and lower case included.
bool SpellChecker::checkWord(const QString &word) const
{
    if (m_ignored.contains(word))
        return true;
    return m_dict->spell(word);
}

bool SpellChecker::check(const QString &word) const
{
    // No dictionary means no complaints, rather than every word being marked wrong.
    if (!m_dict || !isCheckable(word))
        return true;
    return checkWord(word);
}

namespace {

// Optimal string alignment distance (edits, with a swap of two neighbours as one edit).
int editDistance(const QString &a, const QString &b)
{
    const int n = int(a.size()), m = int(b.size());
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. The first
    // row and column are pure insertions and deletions.
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (int i = 0; i <= n; ++i)
        d[size_t(i)][0] = i;
    for (int j = 0; j <= m; ++j)
        d[0][size_t(j)] = j;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1, d[size_t(i - 1)][size_t(j - 1)] + cost});
            // The swap: for "teh" and "the" the last two letters cross, so the cost is d[1][1] + 1
            // = 1 instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                v = std::min(v, d[size_t(i - 2)][size_t(j - 2)] + 1);
            d[size_t(i)][size_t(j)] = v;
        }
    return d[size_t(n)][size_t(m)];
}

// Two words made of the same letters give the same string: "teh" and "the" both become "eht".
QString sortedLetters(const QString &w)
{
    QString s = w.toLower();
    std::sort(s.begin(), s.end());
    return s;
}

} // namespace

QStringList SpellChecker::suggest(const QString &word) const
{
    if (!m_dict)
        return {};
    QStringList list = m_dict->suggest(word);
    // The dictionary's order puts short words first ("Teh" gives "Te" before "The"); typing
    // slips are mostly swapped or missed letters, so the closest words of the same letters lead.
    const QString lower = word.toLower();
    const QString letters = sortedLetters(word);
    // Compared from left to right, with false before true: distance, then same length, then same
    // letters. For "Teh", both "The" and "Te" are one edit away, but "The" gives (1, false, false)
    // and "Te" (1, true, true).
    auto rank = [&](const QString &s) {
        const int dist = editDistance(lower, s.toLower());
        return std::make_tuple(dist, s.size() != word.size(), sortedLetters(s) != letters);
    };
    // Stable, so suggestions of equal rank keep the dictionary's order.
    std::stable_sort(list.begin(), list.end(), [&](const QString &a, const QString &b) { return rank(a) < rank(b); });
    return list;
}

void SpellChecker::ignoreAll(const QString &word)
{
    m_ignored.insert(word);
}

namespace {

// Walks the words of a text once, from a position on.
class WordScanner
{
public:
    // Keeps a reference to the text, which has to outlive the scanner. A start inside a word is
    // moved back to that word's beginning, and next() then drops the word.
    WordScanner(const QString &text, int from) : m_text(text), m_finder(QTextBoundaryFinder::Word, text), m_from(qMax(0, from))
    {
        m_finder.setPosition(m_from);
        if (!m_finder.isAtBoundary())
            m_finder.toPreviousBoundary();
        m_pos = m_finder.position();
    }
    // The next checkable word, or false at the end.
    bool next(int &start, int &length)
    {
        while (m_pos >= 0 && m_pos < m_text.size()) {
            const int end0 = m_finder.toNextBoundary();
            if (end0 < 0)
                return false;
            int s = m_pos, e = end0;
            // Moves on to the untrimmed end, so the next call does not meet the cut-off quotes
            // again.
            m_pos = end0;
            trimQuotes(s, e, m_text);
            // With "one two" from position 1, "one" starts at 0 and is skipped, so "two" at 4 is
            // the first word returned.
            if (e > s && s >= m_from && isCheckable(QStringView(m_text).mid(s, e - s))) {
                start = s;
                length = e - s;
                return true;
            }
        }
        return false;
    }

private:
    const QString &m_text;
    QTextBoundaryFinder m_finder;
    int m_from;
    int m_pos = 0;
};

} // namespace

Misspelling SpellChecker::nextMisspelling(const QString &text, int from) const
{
    // Past the end there is nothing to scan; the default result has start -1 and so is not valid.
    if (!m_dict || from >= text.size())
        return {};
    WordScanner scan(text, from);
    int s = 0, n = 0;
    while (scan.next(s, n)) {
        const QString word = text.mid(s, n);
        if (!checkWord(word))
            return {s, n, word};
    }
    return {};
}

QList<Misspelling> SpellChecker::misspellings(const QString &text) const
{
    QList<Misspelling> out;
    if (!m_dict)
        return out;
    WordScanner scan(text, 0);
    int s = 0, n = 0;
    while (scan.next(s, n)) {
        const QString word = text.mid(s, n);
        if (!checkWord(word))
            out.append({s, n, word});
    }
    return out;
}

CheckSession::CheckSession(SpellChecker *checker, QObject *parent) : QObject(parent), m_checker(checker) {}

// Also returns false when there is no checker or no dictionary, before any word is looked at.
bool CheckSession::CheckTextStream(bool withSuggestions, const QString &text)
{
    m_found = 0;
    if (!m_checker || !m_checker->isValid())
        return false;
    // Lasts for this one check, unlike the ignored words, which stay with the checker. The key is
    // the exact spelling.
    QHash<QString, QString> changeAll;
    std::unique_ptr<SpellDialog> dialog;
    WordScanner scan(text, 0);
    int ws = 0, wn = 0;
    while (scan.next(ws, wn)) {
        const Misspelling m{ws, wn, text.mid(ws, wn)};
        // check() knows the ignored words too, so after Ignore All later occurrences are neither
        // asked about nor counted.
        if (m_checker->check(m.word))
            continue;
        ++m_found;
        const int pos = m.start + m.length;
        const auto known = changeAll.constFind(m.word);
        if (known != changeAll.constEnd()) {
            // Corrected without asking again. The second position is the one just after the word.
            emit CorrectSpelling(m.start, m.start + m.length, *known);
            continue;
        }
        PromptInfo info;
        info.word = m;
        if (withSuggestions)
            info.suggestions = m_checker->suggest(m.word);
        // The sentence around the word, within a few dozen characters each way.
        int cs = qMax(0, m.start - 40), ce = qMin<int>(text.size(), pos + 40);
        // A line or paragraph end cuts the context short. For a word at 100 with a line break at
        // 90, the context starts at 91 and the word lies at 9 within it.
        for (int i = m.start - 1; i >= cs; --i)
            if (text.at(i) == QLatin1Char('\n') || text.at(i) == QChar::ParagraphSeparator) {
                cs = i + 1;
                break;
            }
        for (int i = pos; i < ce; ++i)
            if (text.at(i) == QLatin1Char('\n') || text.at(i) == QChar::ParagraphSeparator) {
                ce = i;
                break;
            }
        info.context = text.mid(cs, ce - cs);
        info.contextStart = m.start - cs;

        Decision d;
        if (m_prompt) {
            d = m_prompt(info);
        } else {
            // Created at the first word that needs it and reused for the rest of the check.
            if (!dialog)
                dialog = std::make_unique<SpellDialog>(dialogParent);
            d = dialog->ask(info);
        }
        switch (d.action) {
        case Decision::Cancel:
            // Corrections already emitted stand; only the rest of the text is left unchecked.
            return false;
        case Decision::Ignore:
            break;
        case Decision::IgnoreAll:
            m_checker->ignoreAll(m.word);
            break;
        case Decision::ChangeAll:
            // Remembered for later occurrences, then falls through so that this one is corrected
            // as well.
            changeAll.insert(m.word, d.replacement);
            [[fallthrough]];
        case Decision::Change:
            // A replacement equal to the word is no change, so the owner hears nothing.
            if (d.replacement != m.word)
                emit CorrectSpelling(m.start, m.start + m.length, d.replacement);
            break;
        }
    }
    return true;
}

} // namespace spell
