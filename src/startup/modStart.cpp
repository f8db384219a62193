/*
 * Carries out the start-up sequence and moves the settings between QUORIX.ini and the program's
 * global variables. RunProgram builds the application object, calls Main, and enters the event
 * loop only when Main has left a main menu window behind. Main sets AppFolder before anything else
 * that needs it, because IniFilePath, and through it both ReadINIFile and WriteINIFile, builds on
 * that folder. Reading fills Paths, CompanyLines and the option globals, while writing puts back a
 * smaller set of keys in the same spellings that the reader compares against. Exceptions thrown
 * before the event loop are caught in RunProgram, later ones in notify.
 */
#include "startup/modStart.h"

#include "platform/MsgBox.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/SingleInstance.h"
#include "startup/modGlobal.h"
#include "startup/modMain.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

QuorixApplication::QuorixApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// Event delivery passes through here, so an exception from a slot or event handler is caught
// before it unwinds into Qt's own code. A RuntimeError keeps its number and text; other exceptions
// are reported as error 51. The handlers yield no bool, so ShowRuntimeErrorAndExit must not
// return.
bool QuorixApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const RuntimeError &e) {
        ShowRuntimeErrorAndExit(e);
    } catch (const std::exception &e) {
        ShowRuntimeErrorAndExit(RuntimeError(51, QStringLiteral("QUORIX"), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ShowRuntimeErrorAndExit(RuntimeError(51, QStringLiteral("QUORIX"), QStringLiteral("Internal error")));
    }
}

int RunProgram(int argc, char **argv)
{
    // Must exist before Main runs: the message boxes and applicationDirPath both depend on a live
    // application object.
    QuorixApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QUORIX"));
    // The program ends when the main menu window is unloaded, not when its last visible window
    // closes (the main menu is hidden while the workspace is open).
    QApplication::setQuitOnLastWindowClosed(false);
    // Main runs outside the event loop, where notify cannot catch anything, so the same
    // translation into a runtime error is repeated here.
    try {
        Main();
    } catch (const RuntimeError &e) {
        ShowRuntimeErrorAndExit(e);
    } catch (const std::exception &e) {
        ShowRuntimeErrorAndExit(RuntimeError(51, QStringLiteral("QUORIX"), QString::fromLocal8Bit(e.what())));
    }
    // Without a main menu there would be no window whose unloading ends the loop, so the program
    // returns 0 instead of entering it.
    if (!MainMenuWindow())
        return 0;
    return app.exec();
}

QString ResolveAppFolder()
{
    // An empty variable counts the same as one that is not set.
    QString dir = qEnvironmentVariable("QUORIX_APPDIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    // A relative folder is resolved against the current folder, then tidied so that callers can
    // append "/name". Started in /opt, "data/../run/" becomes "/opt/run".
    dir = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    return dir;
}

QString IniFilePath()
{
    // Built anew from AppFolder at each call, so AppFolder must already be set.
    return PathUtil::FindNoCase(AppFolder + QStringLiteral("/QUORIX.ini"));
}

void Main()
{
    // Main starts before the settings are read, so it always traps.
    const bool savedTestMode = TestMode;
    // False is needed only while Trap is entered. The body restores the saved value first, so the
    // procedures called from it do not inherit the forced setting.
    TestMode = false;
    Trap("Main", [&] {
        TestMode = savedTestMode;
        AppFolder = ResolveAppFolder();
        ElasticEnabled = true;
        // Comes before the settings are read, so a second copy ends without touching them.
        CheckIfRunning();
        ReadINIFile();
        // Copied only after ReadINIFile has filled and expanded Paths. WriteINIFile later saves
        // LettersDir and FormsDir, not the Paths entries.
        LettersDir = Paths[4];
        FormsDir = Paths[5];
        HelpFile = AppFolder + QStringLiteral("/QUORIX.hlp");
        ShowMainMenu();
        // Set last, so it stays unset when an earlier step leaves the body by an exception.
        StartupDone = true;
    });
}

void CheckIfRunning()
{
    Trap("CheckIfRunning", [] {
        // A false result means that another copy holds the name. _Exit ends the process on the
        // spot, without destructors or exit handlers, so control never returns to Main.
        if (!SingleInstance::Acquire(QStringLiteral("QUORIX"))) {
            MsgBox(AppTitle() + QStringLiteral(" is already running!"), Mb::OKOnly | Mb::Information, AppTitle());
            std::_Exit(0);
        }
    });
}

namespace {

// Removes blanks at the end only; leading blanks and tabs stay. " 12  " becomes " 12".
QString rtrimBlanks(QString s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

// Case and surrounding white space do not matter, but other words do: " yes " is true, while
// "True", "1" and an empty value are false.
bool yesRule(const QString &v)
{
    return v.trimmed().toUpper() == QLatin1String("YES");
}

// Looks for "/" alone, so backslashes must be converted beforehand. An empty value becomes "/".
QString ensureTrailingSlash(const QString &s)
{
    return s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/');
}

// Keeps the loaded settings together with their file name, so that fail can name the exact place
// of a bad value.
struct IniReader {
    ProfileDocument doc;
    QString file;
    QString read(const QString &section, const QString &key) const
    {
        QString v = doc.value(section, key);
        if (v.isNull())
            v = QString();
        // Values are held to 127 UTF-16 units. If the last unit kept would be the first half of a
        // surrogate pair, the cut moves to 126 so that no half character remains. Trailing blanks
        // are removed after the cut.
        if (v.size() > 127) {
            int cut = 127;
            if (v.at(cut - 1).isHighSurrogate())
                --cut;
            v.truncate(cut);
        }
        return rtrimBlanks(v);
    }
    [[noreturn]] void fail(int number, const QString &section, const QString &key, const QString &value, const QString &why) const
    {
        // All the pieces go into one arg call, so a "%1" inside a setting's value is not taken for
        // a placeholder.
        QString text = QStringLiteral("%1: the value \"%2\" of %3 in [%4] of %5 %6")
                           .arg(number == ErrNo::Overflow ? QStringLiteral("Overflow") : QStringLiteral("Type mismatch"),
                                value, key, section, file, why);
        if (!QFileInfo::exists(file))
            text += QStringLiteral(" The settings file does not exist.");
        RaiseError(number, text, QStringLiteral("QUORIX"));
    }
};

} // namespace

void ReadINIFile()
{
    // ReadINIFile starts before the test-mode setting is read, so it always traps.
    const bool savedTestMode = TestMode;
    TestMode = false;
    Trap("ReadINIFile", [&] {
        TestMode = savedTestMode;
        IniReader ini;
        ini.file = IniFilePath();
        QString err;
        // A failed load raises error 75 before any setting from the file has been assigned.
        if (!ini.doc.load(ini.file, &err))
            RaiseError(75, QStringLiteral("Path/File access error: %1 (%2)").arg(ini.file, err), QStringLiteral("QUORIX"));

        // [filespec]: backslashes of Windows-style folder values become "/" first.
        const QString fs = QStringLiteral("filespec");
        auto folder = [&](const char *key) { return ini.read(fs, QString::fromLatin1(key)).replace(QLatin1Char('\\'), QLatin1Char('/')); };
        Paths[0].clear();
        // The drive loses one closing slash because the source folders bring their own leading
        // one.
        QString cd = folder("CDDrive");
        if (cd.endsWith(QLatin1Char('/')))
            cd.chop(1);
        Paths[1] = cd;
        Paths[2] = ensureTrailingSlash(folder("LettersSrc"));
        Paths[3] = ensureTrailingSlash(folder("FormsSrc"));
        Paths[4] = ensureTrailingSlash(folder("LettersDest"));
        Paths[5] = ensureTrailingSlash(folder("FormsDest"));
        // "/Letters/" stands for the folder of that name below the application folder. The
        // comparison is case-sensitive and relies on the slash conversion and the added closing
        // slash, so "\Letters" matches as well.
        if (Paths[4] == QLatin1String("/Letters/"))
            Paths[4] = AppFolder + QStringLiteral("/Letters/");
        if (Paths[5] == QLatin1String("/Forms/"))
            Paths[5] = AppFolder + QStringLiteral("/Forms/");
        // With CDDrive "D:\" and LettersSrc "\Letters", the parts are "D:" and "/Letters/", which
        // join to "D:/Letters/".
        Paths[2] = Paths[1] + Paths[2];
        Paths[3] = Paths[1] + Paths[3];

        const QString cfg = QStringLiteral("configuration");
        {
            const QString t = ini.read(cfg, QStringLiteral("FormTimer"));
            double v = 0;
            if (!ParseWholeNumber(t, &v))
                ini.fail(ErrNo::TypeMismatch, cfg, QStringLiteral("FormTimer"), t, QStringLiteral("is not a number."));
            // Rounded before the range check, so the check sees the very number that is stored.
            v = std::nearbyint(v);
            if (v < -32768 || v > 32767)
                ini.fail(ErrNo::Overflow, cfg, QStringLiteral("FormTimer"), t, QStringLiteral("lies outside -32768 to 32767."));
            FormTimer = static_cast<int>(v);
        }
        // Kept as text; no check that it is a number takes place here.
        SalesTaxPct = ini.read(cfg, QStringLiteral("SalesTaxPct"));
        UseLogo = yesRule(ini.read(cfg, QStringLiteral("Logo")));
        AspectRatio = yesRule(ini.read(cfg, QStringLiteral("AspectRatio")));
        ini.read(cfg, QStringLiteral("LogoHeight"));
        ini.read(cfg, QStringLiteral("LogoWidth"));
        // From here on the mode comes from the file and replaces the value restored at the top.
        TestMode = ini.read(cfg, QStringLiteral("mode")).trimmed().toUpper() == QLatin1String("TEST");
        UseMDIHelp = yesRule(ini.read(cfg, QStringLiteral("UseMDIHelp")));
        CenterWindows = yesRule(ini.read(cfg, QStringLiteral("CenterWindows")));
        ResetWindows = yesRule(ini.read(cfg, QStringLiteral("ResetWindows")));

        const QString user = QStringLiteral("user");
        // Company lines are numbered from 1 to 4, matching the digit at the end of each key;
        // element 0 is not filled.
        for (int n = 1; n <= 4; ++n) {
            const QString d = QString::number(n);
            CompanyLine &line = CompanyLines[n];
            line.Name = ini.read(user, QStringLiteral("Name") + d);
            line.FontName = ini.read(user, QStringLiteral("FontName") + d);
            line.FontSize = static_cast<float>(Val(ini.read(user, QStringLiteral("FontSize") + d)));
            // The style flags need the exact text "True", as WriteINIFile writes it; "true" or
            // "YES" reads as false.
            line.FontBold = ini.read(user, QStringLiteral("FontBold") + d) == QLatin1String("True");
            line.FontItalic = ini.read(user, QStringLiteral("FontItalic") + d) == QLatin1String("True");
            line.FontUnderline = ini.read(user, QStringLiteral("FontUnderline") + d) == QLatin1String("True");
            line.FontStrikeThru = ini.read(user, QStringLiteral("FontStrikeThru") + d) == QLatin1String("True");
            const QString ct = ini.read(user, QStringLiteral("FontColor") + d);
            // The range is checked while the number is still a double, because converting an
            // out-of-range double to int is undefined.
            const double c = std::nearbyint(Val(ct));
            if (c < std::numeric_limits<qint32>::min() || c > std::numeric_limits<qint32>::max())
                ini.fail(ErrNo::Overflow, user, QStringLiteral("FontColor") + d, ct, QStringLiteral("lies outside the range of a colour number."));
            line.FontColor = static_cast<int>(c);
        }
    });
}

QString FormatFontSize(float size)
{
    // Seven significant digits suit a single-precision value and drop needless zeros. A negative
    // size has its minus sign where others have the blank: -3 gives "-3".
    QString t = QString::number(static_cast<double>(size), 'g', 7);
    if (size >= 0)
        t.prepend(QLatin1Char(' '));
    return t;
}

void WriteINIFile()
{
    Trap("WriteINIFile", [] {
        const QString file = IniFilePath();
        // Works on the file's present content and replaces just the keys set below. CDDrive,
        // FormTimer and mode, for example, are read at start-up but not written here.
        ProfileDocument doc;
        if (!doc.load(file))
            return; // an unreadable file is left alone, like one that may not be written
        const QString cfg = QStringLiteral("configuration");
        auto yesNo = [](bool b) { return b ? QStringLiteral("YES") : QStringLiteral("NO"); };
        doc.setValue(cfg, QStringLiteral("SalesTaxPct"), SalesTaxPct);
        doc.setValue(cfg, QStringLiteral("Logo"), yesNo(UseLogo));
        doc.setValue(cfg, QStringLiteral("AspectRatio"), yesNo(AspectRatio));
        doc.setValue(cfg, QStringLiteral("CenterWindows"), yesNo(CenterWindows));
        doc.setValue(cfg, QStringLiteral("ResetWindows"), yesNo(ResetWindows));
        doc.setValue(cfg, QStringLiteral("UseMDIHelp"), yesNo(UseMDIHelp));
        const QString fs = QStringLiteral("filespec");
        // Saves the expanded folder, so a file that said "/Letters/" afterwards holds the full
        // path, which ReadINIFile takes as it is.
        doc.setValue(fs, QStringLiteral("LettersDest"), LettersDir);
        doc.setValue(fs, QStringLiteral("FormsDest"), FormsDir);
        const QString user = QStringLiteral("user");
        auto tf = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
        for (int n = 1; n <= 4; ++n) {
            const QString d = QString::number(n);
            const CompanyLine &line = CompanyLines[n];
            doc.setValue(user, QStringLiteral("Name") + d, line.Name);
            doc.setValue(user, QStringLiteral("FontName") + d, line.FontName);
            doc.setValue(user, QStringLiteral("FontSize") + d, FormatFontSize(line.FontSize));
            doc.setValue(user, QStringLiteral("FontBold") + d, tf(line.FontBold));
            doc.setValue(user, QStringLiteral("FontItalic") + d, tf(line.FontItalic));
            doc.setValue(user, QStringLiteral("FontUnderline") + d, tf(line.FontUnderline));
            doc.setValue(user, QStringLiteral("FontStrikeThru") + d, tf(line.FontStrikeThru));
            doc.setValue(user, QStringLiteral("FontColor") + d, QString::number(line.FontColor));
        }
        // A file that may not be written is skipped quietly.
        doc.save(file);
    });
}
