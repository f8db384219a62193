#pragma once

// Small services every subsystem calls: the fatal error reporter and the trap that leads to
// it, window icons, help, window placement and two text helpers.

#include "platform/Failure.h"
#include "shared/Globals.h"

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// ---- failures ----

// Builds the fatal report's text. `location` is the name of the program's active window, or
// empty when none is active; it is left out for "ReadINIFile".
QString BuildUntrappedErrorMessage(const QString &procedure, const RuntimeError &err, const QString &location);

// Shows the fatal report for a failure in `procedure` and ends the program at once: no
// window's close handling runs, nothing is asked and no setting is written. In test mode it
// halts instead (a breakpoint under a debugger, otherwise exit status 3).
[[noreturn]] void ShowUntrappedError(const QString &procedure, const RuntimeError &err);

// How the program ends after the report (tests replace it; the replacement must not return,
// e.g. it throws an object that is not a std::exception).
void SetFatalExitHook(std::function<void(int status)> hook);

// Runs `body` as a procedure that traps its failures: unless TestMode is set when it starts,
// a failure inside goes to ShowUntrappedError with the procedure's name. With TestMode set the
// failure is not caught here and goes on to the runtime's own handling.
template <class F>
void Trap(const char *procedure, F &&body)
{
    if (TestMode) {
        body();
        return;
    }
    try {
        body();
    } catch (const RuntimeError &e) {
        ShowUntrappedError(QString::fromLatin1(procedure), e);
    } catch (const std::exception &e) {
        ShowUntrappedError(QString::fromLatin1(procedure), RuntimeError(51, QStringLiteral("QUORIX"), QString::fromLocal8Bit(e.what())));
    }
}

// The runtime's own message for a failure nobody trapped, then the end of the program.
[[noreturn]] void ShowRuntimeErrorAndExit(const RuntimeError &err);

// ---- window icon ----
// Gives `w` the icon QUORIX.ico from the root of the source drive; a missing or unreadable
// icon ends the program through the reporter under "LoadProjectPics".
void LoadProjectPics(QWidget *w);

// ---- help ----
namespace HelpCode {
constexpr int Contents = 1, Index = 2, Close = 3, UsingHelp = 4, TechSupport = 5, Workspace = 6, Setup = 7;
}
void DoHelp(int code);
void FormHelp(QWidget *w, int code);
// F1 on `w` shows help topic `contextId` of the help file set at start-up.
void SetHelpContextId(QWidget *w, int contextId);
int HelpContextId(const QWidget *w);

// ---- window placement ----
void RestoreWindowPos(QWidget *w, const QString &section);
void SaveWindowPos(QWidget *w, const QString &section);
// Centres a window on its screen.
void CenterWindow(QWidget *w);

// ---- text helpers ----
QString FileNameFromPath(const QString &path);
// For a typed character code: lets Backspace (8), digits and one "." through; anything else
// is set to 0 and beeps.
void NumericKeyPress(int &keyAscii, const QString &currentText);

// An event filter that applies NumericKeyPress to a line edit's typed characters. Keys that
// carry no printable text (Enter, Esc, Tab, arrows) pass.
class NumericKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Reads a number the way the runtime's Val does: leading blanks skipped, the leading decimal
// number of the text, 0 when it does not begin with one.
double Val(const QString &text);
// True when the whole text (blanks around allowed) states a number; `value` receives it.
bool ParseWholeNumber(const QString &text, double *value);

// The application's settings name in the per-user store.
inline const char *const kAppKey = "QUORIX";
