#pragma once

// The letter's spell checker: Hunspell over a text, with word positions, and a checking session
// that walks the misspelt words, asks the user (our correction dialog, or a prompt that tests and
// tools supply) and reports every correction with its position in the text as it was checked.
//
// Positions are QString indexes (UTF-16 code units), which are the editing control's cursor
// positions. The checker knows nothing of the control: the owner applies the corrections.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Hunspell;

namespace spell {

// A word of the text that the dictionary does not know.
struct Misspelling {
    int start = -1;   // first position of the word
    int length = 0;
    QString word;
    bool isValid() const { return start >= 0; }
};

class Dictionary;

// One dictionary (a .aff/.dic pair). Loading a dictionary takes a moment, so checkers share
// them: a language is loaded once per run.
class SpellChecker
{
public:
    // language: "en_US", "de_DE", ... Looked up in the folders of dictionaryFolders().
    explicit SpellChecker(const QString &language = QStringLiteral("en_US"));
    ~SpellChecker();

    // Where dictionaries are looked for: the folders in QUORIX_HUNSPELL_DIR (":"-separated),
    // then the system's Hunspell folder.
    static QStringList dictionaryFolders();
    // The language a letter control's Language value selects: 49 German, anything else English.
    static QString languageFor(int controlLanguage);

    bool isValid() const;
    QString language() const { return m_language; }

    // True when the word is spelt right (or is not a word to check: digits in it, no letter).
    // Words the session was told to ignore or to add count as right.
    bool check(const QString &word) const;
    QStringList suggest(const QString &word) const;
    // Session-only additions (Ignore All, Add): forgotten when the checker goes.
    void ignoreAll(const QString &word);

    // The next misspelt word at or after position `from`, or an invalid one.
    Misspelling nextMisspelling(const QString &text, int from = 0) const;
    // Every misspelt word of the text, in order.
    QList<Misspelling> misspellings(const QString &text) const;

private:
    bool checkWord(const QString &word) const;
    QString m_language;
    std::shared_ptr<Dictionary> m_dict;
    QSet<QString> m_ignored;
};

// What the user decided about one misspelt word.
struct Decision {
    enum Action { Ignore, IgnoreAll, Change, ChangeAll, Cancel };
    Action action = Ignore;
    QString replacement; // for Change and ChangeAll
};

// What the prompt is shown for one misspelt word.
struct PromptInfo {
    Misspelling word;
    QStringList suggestions;   // empty when the check runs without suggestions
    QString context;           // the text around the word
    int contextStart = 0;      // the word's position within context
};

// One check of a text: CheckTextStream walks it from the start and emits CorrectSpelling for
// every change the user makes, with positions in the text as it was passed in (so the owner
// must map them onto its text when earlier corrections changed a length).
class CheckSession : public QObject
{
    Q_OBJECT
public:
    using Prompt = std::function<Decision(const PromptInfo &)>;

    explicit CheckSession(SpellChecker *checker, QObject *parent = nullptr);

    // The prompt asked for each misspelt word. Without one, the correction dialog is shown
    // (parented to dialogParent).
    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    QWidget *dialogParent = nullptr;

    // Checks text. withSuggestions: the prompt gets the dictionary's suggestions for each word.
    // Returns false when the user cancelled the check.
    bool CheckTextStream(bool withSuggestions, const QString &text);

    int misspellingsFound() const { return m_found; }

signals:
    void CorrectSpelling(int start, int stop, const QString &word);

private:
    SpellChecker *m_checker;
    Prompt m_prompt;
    int m_found = 0;
};

} // namespace spell
