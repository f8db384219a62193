// The spell checker: dictionaries, word positions, the checking session and its corrections.

#include "controls/spell/SpellChecker.h"
#include "controls/spell/SpellDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace spell;

// Checks spelling from the single word up to the dialog. SpellChecker finds misspelt words and
// their positions; CheckSession walks through a text, asks for a decision on each find and emits
// CorrectSpelling for every replacement. The question goes to a callback set with setPrompt or,
// without one, to a modal SpellDialog. Each session is given a pointer to its checker, so the
// checker is declared first and outlives it. Both the en_US and de_DE dictionaries must be
// available, as nothing here skips without them.
class TestSpell : public QObject
{
    Q_OBJECT
private slots:
    void dictionariesByLanguage();
    void findsWordsWithPositions_data();
    void findsWordsWithPositions();
    void sessionReportsPositionsAsChecked();
    void changeAllAndIgnoreAll();
    void cancelStops();
    void dialogOffersSuggestions();
};

void TestSpell::dictionariesByLanguage()
{
    QCOMPARE(SpellChecker::languageFor(49), QStringLiteral("de_DE"));
    QCOMPARE(SpellChecker::languageFor(1), QStringLiteral("en_US"));
    SpellChecker en(QStringLiteral("en_US"));
    QVERIFY(en.isValid());
    QVERIFY(en.check(QStringLiteral("quick")));
    QVERIFY(!en.check(QStringLiteral("quikc")));
    SpellChecker de(QStringLiteral("de_DE"));
    QVERIFY(de.isValid());
    QVERIFY(de.check(QStringLiteral("Straße")));
    QVERIFY(de.check(QStringLiteral("Größe")));
    QVERIFY(!de.check(QStringLiteral("Strase")));
    SpellChecker none(QStringLiteral("xx_XX"));
    QVERIFY(!none.isValid());
    // Without a dictionary nothing is reported, rather than every word being called wrong.
    QVERIFY(none.misspellings(QStringLiteral("Teh")).isEmpty());
}

void TestSpell::findsWordsWithPositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("simple") << "Teh quikc fox" << QStringList{"Teh", "quikc"} << QList<int>{0, 4};
    // The line break counts as one position: "Dear Sir," fills 0 to 8, the break is 9, so "sned"
    // starts at 13.
    QTest::newRow("paragraphs") << "Dear Sir,\nwe sned you teh offer." << QStringList{"sned", "teh"} << QList<int>{13, 22};
    // A word with a digit in it is left alone, whether a number, an ordinal or a code.
    QTest::newRow("numbers and codes skipped") << "Invoice 12345 of 3rd May, ref A1B2" << QStringList{} << QList<int>{};
    // The apostrophe inside "don't" belongs to the word, while the quotes around 'quikc' don't:
    // the find starts at 10, after the quote at 9.
    QTest::newRow("apostrophes") << "We don't 'quikc' it." << QStringList{"quikc"} << QList<int>{10};
    // Each mark separates words and takes one position: mark 0, "Teh" 1 to 3, break 4, "fox" 5 to
    // 7, mark 8, "quikc" from 9.
    QTest::newRow("picture and table marks") << QString("\xEF\xBF\xBC" "Teh\nfox" "\xE2\x80\xA9" "quikc") << QStringList{"Teh", "quikc"} << QList<int>{1, 9};
    // Positions count QString's 16-bit units. The first character takes two of them and the space
    // one, so the word starts at 3.
    QTest::newRow("outside the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80 Teh") << QStringList{"Teh"} << QList<int>{3};
}

void TestSpell::findsWordsWithPositions()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QList<int>, starts);
    SpellChecker en;
    const QList<Misspelling> found = en.misspellings(text);
    QStringList gotWords;
    QList<int> gotStarts;
    for (const Misspelling &m : found) {
        gotWords << m.word;
        gotStarts << m.start;
        // Start and length must cut exactly the reported word out of the text, since corrections
        // are applied by position.
        QCOMPARE(text.mid(m.start, m.length), m.word);
    }
    QCOMPARE(gotWords, words);
    QCOMPARE(gotStarts, starts);
    if (!found.isEmpty()) {
        // The search starts inside the first find. It must not report the tail of that word, so a
        // second result is valid only if the text has another misspelling.
        const Misspelling second = en.nextMisspelling(text, found.first().start + 1);
        QCOMPARE(second.isValid(), found.size() > 1);
    }
}

void TestSpell::sessionReportsPositionsAsChecked()
{
    SpellChecker en;
    CheckSession s(&en);
    QList<PromptInfo> asked;
    s.setPrompt([&](const PromptInfo &info) {
        asked << info;
        const QString want = info.word.word == QLatin1String("Teh") ? QStringLiteral("The") : QStringLiteral("quick");
        // If the wanted word isn't among the suggestions the replacement is empty, and the
        // comparison with "got" then fails.
        return Decision{Decision::Change, info.suggestions.contains(want) ? want : QString()};
    });
    QList<std::tuple<int, int, QString>> got;
    connect(&s, &CheckSession::CorrectSpelling, [&](int a, int b, const QString &w) { got.append({a, b, w}); });
    QVERIFY(s.CheckTextStream(true, QStringLiteral("Teh quikc fox")));
    QCOMPARE(asked.size(), 2);
    // Swapped letters come first among the suggestions.
    QCOMPARE(asked[0].suggestions.value(0), QStringLiteral("The"));
    QCOMPARE(asked[1].suggestions.value(0), QStringLiteral("quick"));
    // contextStart is the word's offset inside the context, not inside the whole text.
    QCOMPARE(asked[1].context.mid(asked[1].contextStart, 5), QStringLiteral("quikc"));
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0], std::make_tuple(0, 3, QStringLiteral("The")));
    // The second number is the end, one past the last letter: 4 + 5 = 9.
    QCOMPARE(got[1], std::make_tuple(4, 9, QStringLiteral("quick")));
    QCOMPARE(s.misspellingsFound(), 2);
}

void TestSpell::changeAllAndIgnoreAll()
{
    SpellChecker en;
    CheckSession s(&en);
    int prompts = 0;
    s.setPrompt([&](const PromptInfo &info) {
        ++prompts;
        if (info.word.word == QLatin1String("teh"))
            return Decision{Decision::ChangeAll, QStringLiteral("the")};
        return Decision{Decision::IgnoreAll, {}};
    });
    QStringList changes;
    connect(&s, &CheckSession::CorrectSpelling, [&](int a, int, const QString &w) { changes << QString::number(a) + w; });
    QVERIFY(s.CheckTextStream(false, QStringLiteral("teh Zorbl teh Zorbl teh")));
    // Five misspelt words but two questions: the answers for "teh" and "Zorbl" also settle their
    // later occurrences.
    QCOMPARE(prompts, 2);
    // Each entry is the start position followed by the new word. A change for all still emits one
    // signal per occurrence, and the ignored words emit none.
    QCOMPARE(changes, (QStringList{"0the", "10the", "20the"}));
    // Ignore All lasts for the checker's life.
    QVERIFY(en.check(QStringLiteral("Zorbl")));
}

void TestSpell::cancelStops()
{
    SpellChecker en;
    CheckSession s(&en);
    int prompts = 0;
    s.setPrompt([&](const PromptInfo &) {
        ++prompts;
        return Decision{Decision::Cancel, {}};
    });
    // False tells the caller that checking was broken off. The second word is not asked about.
    QVERIFY(!s.CheckTextStream(false, QStringLiteral("Teh quikc")));
    QCOMPARE(prompts, 1);
}

void TestSpell::dialogOffersSuggestions()
{
    SpellChecker en;
    CheckSession s(&en);
    QStringList changes;
    connect(&s, &CheckSession::CorrectSpelling, [&](int, int, const QString &w) { changes << w; });
    // Press the dialog's buttons as a user would: Change on the first word, then Ignore.
    int round = 0;
    // Runs from a timer inside the dialog's own event loop and tries again every 10 ms until a
    // modal dialog is up. It captures itself by reference, which takes a named std::function that
    // lives until the check returns.
    std::function<void()> press = [&] {
        auto *dlg = qobject_cast<SpellDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            QTimer::singleShot(10, press);
            return;
        }
        if (round++ == 0) {
            QVERIFY(dlg->suggestions()->count() > 0);
            // The replacement field starts out with the first suggestion, and picking another one
            // in the list updates it.
            QCOMPARE(dlg->changeTo()->text(), dlg->suggestions()->item(0)->text());
            QVERIFY(dlg->context()->text().contains(QStringLiteral("Teh")));
            const auto hits = dlg->suggestions()->findItems(QStringLiteral("The"), Qt::MatchExactly);
            QCOMPARE(hits.size(), 1);
            dlg->suggestions()->setCurrentItem(hits.first());
            QCOMPARE(dlg->changeTo()->text(), QStringLiteral("The"));
            for (auto *b : dlg->findChildren<QPushButton *>())
                if (b->accessibleName() == QLatin1String("Change"))
                    b->click();
            // Queued again for the second word. The Ignore branch queues nothing, as no word is
            // left after it.
            QTimer::singleShot(10, press);
        } else {
            for (auto *b : dlg->findChildren<QPushButton *>())
                if (b->accessibleName() == QLatin1String("Ignore"))
                    b->click();
        }
    };
    // Must be queued before the check starts, because CheckTextStream doesn't return while the
    // dialog waits for an answer.
    QTimer::singleShot(10, press);
    QVERIFY(s.CheckTextStream(true, QStringLiteral("Teh quikc")));
    QCOMPARE(round, 2);
    // Ignoring "quikc" emits no correction, so only the first word's change arrives.
    QCOMPARE(changes, QStringList{QStringLiteral("The")});
}

QTEST_MAIN(TestSpell)
#include "tst_spell.moc"
