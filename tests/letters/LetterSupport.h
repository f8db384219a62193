#pragma once

// Helpers of the letter-window tests: a started program in letters mode on a private source
// drive, and access to the letter windows and their records.

#include "workspace/WorkspaceSupport.h"

#include "controls/richtext/TextControl.h"
#include "letters/frmLetters.h"
#include "letters/modLetters.h"
#include "platform/CommonDialog.h"
#include "workspace/modDocs.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>

// A source drive of our own (the sample disc's icon, masters written by the test) and a user
// folder beside it.
class LettersFixture
{
public:
    LettersFixture()
    {
        disc = root.path() + QStringLiteral("/cd");
        user = root.path() + QStringLiteral("/work");
        QDir().mkpath(disc + QStringLiteral("/Masters/Letters/Management/Meetings"));
        QDir().mkpath(user);
        for (const char *f : {"QUORIX.ico", "MainLetters.bmp"})
            QFile::copy(SampleDisc() + QLatin1Char('/') + QLatin1String(f), disc + QLatin1Char('/') + QLatin1String(f));
        QDir().mkpath(sb.app() + QStringLiteral("/Letters"));
        ok = StartProgram(sb, disc);
        if (ok)
            ok = OpenWorkspace(1) != nullptr;
        sb.boxes.clear();
    }
    ~LettersFixture()
    {
        CommonDialog::SetHook({});
        SetSpellPromptForTesting({});
        // Nothing may be asked while the program ends.
        for (int s = 1; s < Docs.size(); ++s)
            Docs[s].Modified = false;
        EndProgram();
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // The letter windows of the workspace, in the order they were opened.
    QList<frmLetters *> letters() const
    {
        QList<frmLetters *> out;
        if (frmMDI *ws = Workspace())
            for (QWidget *d : ws->documentWindows())
                if (auto *l = qobject_cast<frmLetters *>(d); l && !l->unloaded())
                    out << l;
        return out;
    }
    frmLetters *last() const
    {
        const auto l = letters();
        return l.isEmpty() ? nullptr : l.last();
    }
    QStringList prompts() const
    {
        QStringList out;
        for (const MsgBoxCall &c : sb.boxes)
            out << c.prompt;
        return out;
    }
    // Answers the next file dialogs with these paths ("" = Cancel); records what they proposed.
    void answerDialogs(const QStringList &paths)
    {
        pending = paths;
        proposed.clear();
        kinds.clear();
        CommonDialog::SetHook([this](CommonDialog &d, CommonDialog::Kind k) {
            proposed << (d.InitDir + QStringLiteral("|") + d.FileName);
            kinds << k;
            if (pending.isEmpty())
                return false;
            const QString p = pending.takeFirst();
            if (p.isEmpty())
                return false;
            d.FileName = p;
            return true;
        });
    }

    QTemporaryDir root;
    Sandbox sb;
    QString disc, user;
    bool ok = false;
    QStringList pending, proposed;
    QList<CommonDialog::Kind> kinds;
};

inline void TypeInto(frmLetters *w, const QString &text)
{
    w->TXTextControl1->setFocus();
    QTest::keyClicks(w->TXTextControl1, text);
}
