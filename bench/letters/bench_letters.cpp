// Letter figures: the time to open a master of the sample disc into a letter window and show
// it (offscreen), and the time to spell-check a letter of 5,000 words without suggestions.

#include "controls/richtext/TextControl.h"
#include "controls/spell/SpellChecker.h"
#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "platform/MsgBox.h"
#include "shared/Globals.h"
#include "startup/modStart.h"
#include "workspace/modDocs.h"
#include "workspace/modMDI.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

static double median(std::vector<double> v)
{
    // Works on a copy, so the caller's samples stay in order. Fifteen samples give index 7 and
    // nine give index 4. The vector must not be empty, which is why the opening figure is printed
    // only after a check.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    // Set before the QApplication below, because its constructor loads the platform plugin. An
    // existing setting is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application object, so it is destroyed after it and the files vanish
    // only when the application is gone.
    QTemporaryDir dir;
    const QString appDir = dir.filePath(QStringLiteral("app"));
    const QString runDir = dir.filePath(QStringLiteral("run"));
    // Creates the folder that LettersDest names in the ini written below.
    QDir().mkpath(appDir + QStringLiteral("/Letters"));
    QDir().mkpath(runDir);
    // Qt expects the runtime directory to be closed to everyone but its owner.
    QFile::setPermissions(runDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QUORIX_APPDIR", appDir.toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", runDir.toUtf8());
    const QString disc = QStringLiteral(QUORIX_SOURCE_DIR) + QStringLiteral("/disc");
    {
        // The block ends the QFile's life, so the settings are on disk before Main() starts the
        // program.
        QFile f(appDir + QStringLiteral("/QUORIX.ini"));
        f.open(QIODevice::WriteOnly);
        f.write("[filespec]\nCDDrive=" + disc.toUtf8()
                + "\nLettersSrc=\\Masters\\Letters\\\nFormsSrc=\\Masters\\Forms\\\nLettersDest=\\Letters\\\n"
                  "FormsDest=\\Forms\\\n[configuration]\nFormTimer=500\nLogo=NO\nmode=\nUseMDIHelp=NO\n");
    }
    QApplication app(argc, argv);
    // Takes the place of the message boxes: prints the text and returns the default answer, as
    // nobody is there to click. Being set before Main(), it also catches start-up messages.
    SetMsgBoxHook([](const MsgBoxCall &c) {
        std::printf("message: %s\n", qPrintable(c.prompt));
        return DefaultAnswer(c.buttons);
    });
    Main();
    AppMode = 1;
    ShowWorkspace();
    if (!Workspace()) {
        std::printf("the workspace did not open\n");
        return 1;
    }

    // 1. A master of the sample disc, opened and shown.
    QString master;
    // Only the first match is used, and the iterator promises no order. Times from two machines
    // may therefore belong to different letters; the character count printed with them helps to
    // tell.
    QDirIterator it(disc + QStringLiteral("/Masters/Letters"), {QStringLiteral("*.rtf"), QStringLiteral("*.RTF")}, QDir::Files,
                    QDirIterator::Subdirectories);
    if (it.hasNext())
        master = it.next();
    std::vector<double> opens;
    int chars = 0;
    if (master.isEmpty())
        std::printf("no master letter on the sample disc\n");
    for (int i = 0; i < 15 && !master.isEmpty(); ++i) {
        QElapsedTimer t;
        t.start();
        FileOpenProc(master);
        frmLetters *w = nullptr;
        // Searches all slots from 1 for a window that is still loaded. There is no break, so the
        // highest such slot wins. As each letter is unloaded at the end of its round, this is the
        // one just opened.
        for (int s = 1; s < LetterWindows.size(); ++s)
            if (LetterWindows[s] && !LetterWindows[s]->unloaded())
                w = LetterWindows[s];
        if (!w) {
            std::printf("the master did not open: %s\n", qPrintable(master));
            break;
        }
        // repaint() draws immediately and processEvents() handles what the opening queued, so the
        // time runs until the letter is on screen.
        w->repaint();
        QCoreApplication::processEvents();
        opens.push_back(t.nsecsElapsed() / 1e6);
        // Read after the clock has been stopped and before the window is unloaded.
        chars = w->TXTextControl1->TextLength();
        UnloadLetter(w);
        QCoreApplication::processEvents();
    }
    // Neither the median nor min_element can be used on an empty vector, which is what remains if
    // there is no master or the first opening fails.
    if (!opens.empty())
        std::printf("open a master into a letter window and show it: median %.1f ms, best %.1f ms (%d characters; target 150 ms)\n",
                median(opens), *std::min_element(opens.begin(), opens.end()), chars);

    // 2. Spell check of 5,000 words, one in fifty misspelt, without suggestions.
    const QStringList words = QStringLiteral(
        "we thank you for your order of the third and are pleased to confirm that the goods will be shipped "
        "within ten days our invoice follows separately please let us know if there is anything else we can do").split(' ');
    QString text;
    // Positions 49, 99, ... 4999 get the wrong spelling, 100 in all, which is the number to hold
    // against the misspelt count printed at the end. Every fifteenth word closes a sentence and a
    // line.
    for (int i = 0; i < 5000; ++i) {
        QString word = words[i % words.size()];
        if (i % 50 == 49)
            word = QStringLiteral("recieve");
        text += word;
        text += (i % 15 == 14) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    FileNewProc();
    frmLetters *w = nullptr;
    for (int s = 1; s < LetterWindows.size(); ++s)
        if (LetterWindows[s] && !LetterWindows[s]->unloaded())
            w = LetterWindows[s];
    w->TXTextControl1->setText(text);
    spell::SpellChecker checker(spell::SpellChecker::languageFor(w->TXTextControl1->Language()));
    // One untimed check, so that any work the checker puts off until its first word does not fall
    // into the first sample.
    checker.check(QStringLiteral("warm"));
    std::vector<double> checks;
    int found = 0;
    for (int i = 0; i < 9; ++i) {
        // Every run has a new session, so ignored words and counts do not carry over in it, while
        // the warmed-up checker is shared.
        spell::CheckSession session(&checker);
        // Answers each misspelling with Ignore at once, so the check runs through the whole text
        // without waiting for a dialog.
        session.setPrompt([](const spell::PromptInfo &) { return spell::Decision{spell::Decision::Ignore, {}}; });
        QElapsedTimer t;
        t.start();
        session.CheckTextStream(false, w->TXTextControl1->Text());
        checks.push_back(t.nsecsElapsed() / 1e9);
        found = session.misspellingsFound();
    }
    std::printf("spell check of 5000 words without suggestions: median %.3f s, best %.3f s (%d misspelt; target 0.2 s)\n",
                median(checks), *std::min_element(checks.begin(), checks.end()), found);
    // Clears the changed mark of the letter filled above, so that closing the workspace has no
    // reason to ask about saving it.
    Docs[w->slot()].Modified = false;
    Workspace()->close();
    return 0;
}
