/*
 * Each test builds one SetupSandbox, opens the screen through it, then checks the recorded boxes
 * and dialogs and the settings file. The constructor points environment variables and program
 * globals into a temporary folder, installs the hooks, and writes and loads a known settings file;
 * the destructor takes the hooks out again. Because that state belongs to the whole process, two
 * sandboxes must not be alive together. Answers have to be queued before the action that raises
 * the box.
 */
#pragma once

// A private application folder, per-user store and settings file for the setup screen's
// tests, with message boxes and dialogs answered by the test.

#include "platform/CommonDialog.h"
#include "platform/MsgBox.h"
#include "platform/UserStore.h"
#include "shared/Globals.h"
#include "startup/frmSetup.h"
#include "startup/modGlobal.h"
#include "startup/modSetup.h"
#include "startup/modStart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Holds what a dialog was asked for, not what came back. The hook fills it by position, so the
// fields must keep this order.
struct DialogCall {
    CommonDialog::Kind kind;
    QString filter, title, initDir;
    QString fontName;
    double fontSize = 0;
    int color = 0;
    int flags = 0;
};

class SetupSandbox
{
public:
    SetupSandbox()
    {
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("QUORIX_APPDIR", app().toUtf8());
        // QFile creates files but no folders, so this must come before writeIni.
        QDir().mkpath(app());
        UserStore::ResetCache();
        AppFolder = app();
        TestMode = false;
        LogoState() = LogoRunState(); // a new run
        SetMsgBoxHook([this](const MsgBoxCall &c) {
            boxes << c;
            // Answers are used up in order, one per box. With none left the box gets the default
            // for its buttons, so a test that queues nothing still runs on.
            return answers.isEmpty() ? DefaultAnswer(c.buttons) : answers.takeFirst();
        });
        CommonDialog::SetHook([this](CommonDialog &cd, CommonDialog::Kind k) {
            // The fields are copied before dialogAnswer runs, because that callback may write its
            // choices into the same object.
            DialogCall call{k, cd.Filter, cd.DialogTitle, cd.InitDir, cd.FontName, cd.FontSize, cd.Color, cd.Flags};
            dialogs << call;
            return dialogAnswer ? dialogAnswer(cd, k) : false;
        });
        writeIni(standardIni());
        ReadINIFile();
        LettersDir = Paths[4];
        FormsDir = Paths[5];
        // The window icon comes from the sample source drive.
        Paths[1] = QStringLiteral(QUORIX_SOURCE_DIR "/disc");
    }
    ~SetupSandbox()
    {
        // Frees a window the test left behind while the hooks, the main menu and the folder still
        // exist. The hooks capture this, so they must be gone before the members are.
        if (SetupWindow())
            delete SetupWindow();
        SetMsgBoxHook({});
        CommonDialog::SetHook({});
        UserStore::ResetCache();
        QDir::setCurrent(QStringLiteral(QUORIX_SOURCE_DIR));
    }

    QString app() const { return dir.path() + QStringLiteral("/app"); }
    QString ini() const { return app() + QStringLiteral("/QUORIX.ini"); }

    static QByteArray standardIni()
    {
        return QByteArrayLiteral(
            "[filespec]\r\n"
            "CDDrive=/nowhere\r\n"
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
            "UseMDIHelp=NO\r\n"
            "CenterWindows=NO\r\n"
            "ResetWindows=NO\r\n"
            "\r\n"
            "[user]\r\n"
            "Name1=Acme Widgets\r\n"
            "FontName1=Times New Roman\r\n"
            "FontSize1= 16\r\n"
            "FontBold1=True\r\n"
            "FontItalic1=False\r\n"
            "FontUnderline1=False\r\n"
            "FontStrikeThru1=False\r\n"
            "FontColor1=0\r\n"
            "Name2=1 Main Street\r\n"
            "FontName2=Arial\r\n"
            "FontSize2= 11\r\n"
            "FontBold2=False\r\n"
            "FontItalic2=False\r\n"
            "FontUnderline2=False\r\n"
            "FontStrikeThru2=False\r\n"
            "FontColor2=-2147483640\r\n");
    }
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
    QByteArray readFile(const QString &name) const
    {
        QFile f(app() + QLatin1Char('/') + name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Writes a picture of the given size (a blue frame on white with a red diagonal).
    QString makePicture(const QString &name, int w, int h, const char *format = nullptr) const
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        for (int x = 0; x < w; ++x) {
            img.setPixel(x, 0, qRgb(0, 0, 255));
            img.setPixel(x, h - 1, qRgb(0, 0, 255));
            // The diagonal scales x to the height: at 200 by 100, x = 199 gives row 99. It is
            // drawn after the frame and covers it where they meet.
            img.setPixel(x, std::min(h - 1, x * h / std::max(1, w)), qRgb(255, 0, 0));
        }
        const QString path = dir.path() + QLatin1Char('/') + name;
        img.save(path, format);
        return path;
    }

    // Opens the screen as the main menu's Setup does, without waiting for it to close.
    frmSetup *open()
    {
        auto *w = new frmSetup(&mainMenu);
        w->show();
        // Keyboard focus follows the active window, and the tests check the focus widget.
        QApplication::setActiveWindow(w);
        QTest::qWait(1);
        return w;
    }

    // Declared first and so destroyed last, which keeps the folder until the other members are
    // gone.
    QTemporaryDir dir;
    QWidget mainMenu;
    QList<MsgBoxCall> boxes;
    QList<int> answers;
    QList<DialogCall> dialogs;
    std::function<bool(CommonDialog &, CommonDialog::Kind)> dialogAnswer;
};

// Moves the focus as the user does (Tab from the keyboard, a click with the mouse).
inline void focusTo(QWidget *w, Qt::FocusReason reason = Qt::TabFocusReason)
{
    w->setFocus(reason);
    QCoreApplication::processEvents();
}
