/*
 * Turns numeric button and icon codes into message boxes and the pressed button back into an
 * answer code. MsgBox packs its arguments into a MsgBoxCall and offers it first to the installed
 * hook, then to the logging run, and opens a real window if neither answers. DefaultAnswer decodes
 * the same button code without a window. The hook and the beep counter are state shared by the
 * whole process.
 */
#include "platform/MsgBox.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace {

// A static inside the function is built on first use, so the hook can be set or read during the
// start-up of other statics too.
std::function<int(const MsgBoxCall &)> &hook()
{
    static std::function<int(const MsgBoxCall &)> h;
    return h;
}

int beeps = 0;

// A run started with QUORIX_MSGBOX_LOG answers every box with its default button and appends
// the box to that file; the end-to-end tests drive the real program this way.
bool logAndAnswer(const MsgBoxCall &call, int *answer)
{
    const QString log = qEnvironmentVariable("QUORIX_MSGBOX_LOG");
    if (log.isEmpty())
        return false;
    // The box is answered with its default even when the log cannot be opened.
    QFile f(log);
    if (f.open(QIODevice::Append | QIODevice::Text)) {
        QTextStream ts(&f);
        ts << "--- box " << call.buttons << " [" << call.title << "]\n" << QString(call.prompt).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
    }
    *answer = DefaultAnswer(call.buttons);
    return true;
}

} // namespace

QString AppTitle()
{
    return QStringLiteral("Korvel Fairmarch Business Letters");
}

void SetMsgBoxHook(std::function<int(const MsgBoxCall &)> h)
{
    hook() = std::move(h);
}

// The low three bits choose the button set and bits 8 and 9 the default. For 292 (4 + 32 + 256)
// the kind is 4, YesNo, and def is 1, so the answer is No.
int DefaultAnswer(int buttons)
{
    const int kind = buttons & 7;
    const int def = (buttons & 0x300) >> 8; // 0 first, 1 second, 2 third
    switch (kind) {
    case Mb::OKCancel: return def == 1 ? Mb::Cancel : Mb::OK;
    case Mb::AbortRetryIgnore: return def == 0 ? Mb::Abort : def == 1 ? Mb::Retry : Mb::Ignore;
    case Mb::YesNoCancel: return def == 0 ? Mb::Yes : def == 1 ? Mb::No : Mb::Cancel;
    case Mb::YesNo: return def == 1 ? Mb::No : Mb::Yes;
    case Mb::RetryCancel: return def == 1 ? Mb::Cancel : Mb::Retry;
    default: return Mb::OK;
    }
}

int MsgBox(const QString &prompt, int buttons, const QString &title)
{
    MsgBoxCall call{prompt, buttons, title.isEmpty() ? AppTitle() : title};
    if (hook())
        return hook()(call);
    int answer = 0;
    if (logAndAnswer(call, &answer))
        return answer;

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(call.title);
    QString text = prompt;
    // Pairs are replaced before single "\r" characters are removed, so "\r\n" gives one line break
    // and a lone "\r" gives none.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    text.remove(QLatin1Char('\r'));
    box.setText(text);
    // The icon is a value within these bits, not a set of flags: 48 is Exclamation, though it
    // equals 16 + 32.
    switch (buttons & 0x70) {
    case Mb::Critical: box.setIcon(QMessageBox::Critical); break;
    case Mb::Question: box.setIcon(QMessageBox::Question); break;
    case Mb::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Mb::Information: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct B { QMessageBox::StandardButton sb; int answer; };
    // Order matters: the default number counts along this list, and its last entry is the final
    // fallback answer.
    QList<B> list;
    switch (buttons & 7) {
    case Mb::OKCancel: list = {{QMessageBox::Ok, Mb::OK}, {QMessageBox::Cancel, Mb::Cancel}}; break;
    case Mb::AbortRetryIgnore: list = {{QMessageBox::Abort, Mb::Abort}, {QMessageBox::Retry, Mb::Retry}, {QMessageBox::Ignore, Mb::Ignore}}; break;
    case Mb::YesNoCancel: list = {{QMessageBox::Yes, Mb::Yes}, {QMessageBox::No, Mb::No}, {QMessageBox::Cancel, Mb::Cancel}}; break;
    case Mb::YesNo: list = {{QMessageBox::Yes, Mb::Yes}, {QMessageBox::No, Mb::No}}; break;
    case Mb::RetryCancel: list = {{QMessageBox::Retry, Mb::Retry}, {QMessageBox::Cancel, Mb::Cancel}}; break;
    default: list = {{QMessageBox::Ok, Mb::OK}}; break;
    }
    QMessageBox::StandardButtons sbs;
    for (const B &b : list)
        sbs |= b.sb;
    box.setStandardButtons(sbs);
    const int def = (buttons & 0x300) >> 8;
    // A default number past the end, such as the third of two buttons, sets no default here.
    if (def < list.size())
        box.setDefaultButton(list[def].sb);
    // Escape answers Cancel where there is one, else the only button.
    for (const B &b : list)
        if (b.answer == Mb::Cancel)
            box.setEscapeButton(b.sb);
    if (list.size() == 1)
        box.setEscapeButton(list[0].sb);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const B &b : list)
        if (b.sb == pressed)
            return b.answer;
    // Reached when the result matches no listed button: Cancel if the box has one, else the last
    // button, such as No for YesNo.
    for (const B &b : list)
        if (b.answer == Mb::Cancel)
            return Mb::Cancel;
    return list.last().answer;
}

void Beep()
{
    // The count grows for the life of the process; nothing here resets it.
    ++beeps;
    QApplication::beep();
}

int BeepCount()
{
    return beeps;
}
