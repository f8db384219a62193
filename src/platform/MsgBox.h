#pragma once

#include <QString>
#include <functional>

class QWidget;

// Message boxes with the runtime's button and icon codes. The caption is the application title
// unless the caller names another. "\r\n" in a prompt is shown as a line break.
namespace Mb {
constexpr int OKOnly = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5;
constexpr int Critical = 16, Question = 32, Exclamation = 48, Information = 64;
constexpr int DefaultButton2 = 256, DefaultButton3 = 512;
// Answers
constexpr int OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
} // namespace Mb

// "Korvel Fairmarch Business Letters"
QString AppTitle();

int MsgBox(const QString &prompt, int buttons = Mb::OKOnly, const QString &title = QString());

// What a message box showed, for tests and the answer hook.
struct MsgBoxCall {
    QString prompt;   // as given (with "\r\n")
    int buttons = 0;
    QString title;
};

// Tests (and scripted runs) answer message boxes through this hook instead of a window.
// The hook returns the answer. Set an empty function to show real boxes again.
void SetMsgBoxHook(std::function<int(const MsgBoxCall &)> hook);
// The default answer of a box (its default button), used when a hook has no opinion.
int DefaultAnswer(int buttons);

// The computer's beep. Counted, so that tests can see it.
void Beep();
int BeepCount();
