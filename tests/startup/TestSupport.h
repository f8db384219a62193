#pragma once

// Helpers shared by the start-up tests: a private application folder and per-user store, and
// recording of message boxes and fatal ends.

#include "platform/MsgBox.h"
#include "platform/ProfileFile.h"
#include "platform/UserStore.h"
#include "startup/modGlobal.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

struct FatalEnd {
    int status;
};

class Sandbox
{
public:
    Sandbox()
    {
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("QUORIX_APPDIR", (dir.path() + QStringLiteral("/app")).toUtf8());
        QDir().mkpath(dir.path() + QStringLiteral("/app"));
        // The single-instance lock lies in the runtime folder: a private one, so that a copy of
        // the program running outside the tests does not end a test's start quietly.
        const QString run = dir.path() + QStringLiteral("/run");
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", run.toUtf8());
        UserStore::ResetCache();
        AppFolder = dir.path() + QStringLiteral("/app");
        SetMsgBoxHook([this](const MsgBoxCall &c) {
            boxes << c;
            return answers.isEmpty() ? DefaultAnswer(c.buttons) : answers.takeFirst();
        });
        SetFatalExitHook([](int status) { throw FatalEnd{status}; });
    }
    ~Sandbox()
    {
        SetMsgBoxHook({});
        SetFatalExitHook({});
        UserStore::ResetCache();
    }
    QString app() const { return dir.path() + QStringLiteral("/app"); }
    QString ini() const { return app() + QStringLiteral("/QUORIX.ini"); }
    void writeIni(const QByteArray &text) const
    {
        QFile f(ini());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }
    QByteArray readIni() const
    {
        QFile f(ini());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QTemporaryDir dir;
    QList<MsgBoxCall> boxes;
    QList<int> answers;
};

// A settings file with every key, as the program's installation writes it.
inline QByteArray StandardIni(const QString &disc)
{
    return QStringLiteral(
               "; settings\r\n"
               "[filespec]\r\n"
               "CDDrive=%1\r\n"
               "LettersSrc=\\Masters\\Letters\\\r\n"
               "FormsSrc=\\Masters\\Forms\\\r\n"
               "LettersDest=\\Letters\\\r\n"
               "FormsDest=\\Forms\\\r\n"
               "\r\n"
               "[configuration]\r\n"
               "FormTimer=500\r\n"
               "SalesTaxPct=7.25\r\n"
               "Logo=NO\r\n"
               "AspectRatio=YES\r\n"
               "mode=\r\n"
               "Extra=kept\r\n"
               "\r\n"
               "[user]\r\n"
               "Name1=Acme Widgets\r\n"
               "FontName1=Times New Roman\r\n"
               "FontSize1= 16\r\n"
               "FontBold1=True\r\n"
               "FontColor1=255\r\n")
        .arg(disc)
        .toUtf8();
}
