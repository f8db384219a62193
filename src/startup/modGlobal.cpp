/*
 * Reports fatal failures, shows help, places windows and reads numbers from text for the program's
 * windows. A failure raised inside Trap goes to ShowUntrappedError, which reports it and ends the
 * process through endProgram, where a replaceable hook comes first. Window placement is a round
 * trip: SaveWindowPos stores outer frame sizes in twips, RestoreWindowPos reads them back, and
 * OuterSizeFixer corrects the size once the frame is known. Globals such as TestMode, ResetWindows
 * and CenterWindows steer these steps, so they must be set before the calls.
 */
#include "startup/modGlobal.h"

#include "platform/HelpViewer.h"
#include "platform/MsgBox.h"
#include "platform/Paths.h"
#include "platform/Twips.h"
#include "platform/UserStore.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cmath>
#include <cstdlib>

namespace {

std::function<void(int)> &exitHook()
{
    static std::function<void(int)> h;
    return h;
}

bool debuggerAttached()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    const int i = all.indexOf("TracerPid:");
    if (i < 0)
        return false;
    const QByteArray rest = all.mid(i + 10, 16).trimmed();
    return rest.toInt() != 0;
}

[[noreturn]] void endProgram(int status)
{
    // A hook that throws leaves here; if it returns, _Exit still ends the process. _Exit skips
    // destructors and atexit handlers, so nothing more is saved on this path.
    if (exitHook())
        exitHook()(status);
    std::_Exit(status);
}

} // namespace

void SetFatalExitHook(std::function<void(int)> hook)
{
    exitHook() = std::move(hook);
}

QString BuildUntrappedErrorMessage(const QString &procedure, const RuntimeError &err, const QString &location)
{
    const QString crlf = QStringLiteral("\r\n");
    QString m;
    m += QStringLiteral("An untrapped error has occurred. Please make a ") + crlf;
    m += QStringLiteral("note of the following information.") + crlf;
    m += crlf;
    m += QStringLiteral("Error number: ") + QString::number(err.number()) + crlf;
    m += QStringLiteral("Source: ") + err.source() + crlf;
    m += QStringLiteral("Description: ") + err.description() + crlf;
    if (procedure != QLatin1String("ReadINIFile") && !location.isEmpty())
        m += QStringLiteral("Location: ") + location + crlf;
    m += QStringLiteral("Procedure: ") + procedure + crlf;
    m += crlf;
    m += QStringLiteral("Program will terminate");
    return m;
}

void ShowUntrappedError(const QString &procedure, const RuntimeError &err)
{
    // The help window stands for the system's help program and is none of the program's windows.
    QString location;
    // Read before the message box opens, so that the report names the window that was active when
    // the failure came and not the report itself.
    QWidget *w = QApplication::activeWindow();
    if (w && w != CurrentHelpWindow())
        location = w->objectName();
    MsgBox(BuildUntrappedErrorMessage(procedure, err, location), Mb::OKOnly | Mb::Critical, AppTitle());
    if (TestMode) {
        if (debuggerAttached())
            std::raise(SIGTRAP);
        endProgram(3);
    }
    endProgram(1);
}

void ShowRuntimeErrorAndExit(const RuntimeError &err)
{
    MsgBox(QStringLiteral("Run-time error '%1':\r\n\r\n%2").arg(err.number()).arg(err.description()),
           Mb::OKOnly | Mb::Critical, AppTitle());
    endProgram(1);
}

// ---- icon ----

void LoadProjectPics(QWidget *w)
{
    Trap("LoadProjectPics", [&] {
        const QString path = PathUtil::FindNoCase(Paths[1] + QStringLiteral("/QUORIX.ico"));
        if (!QFile::exists(path))
            RaiseError(ErrNo::FileNotFound, QStringLiteral("File not found: %1").arg(path));
        // The file is decoded first as a check, since a QIcon made from a file name does not
        // report a failed load. The decoded image is also the fallback below.
        QImageReader reader(path);
        const QImage img = reader.read();
        if (img.isNull())
            RaiseError(ErrNo::InvalidPicture, QStringLiteral("Invalid picture: %1 (%2)").arg(path, reader.errorString()));
        QIcon icon(path);
        if (icon.isNull())
            icon = QIcon(QPixmap::fromImage(img));
        w->setWindowIcon(icon);
    });
}

// ---- help ----

void DoHelp(int code)
{
    HelpShown = code != HelpCode::Close;
    switch (code) {
    case HelpCode::Contents: WinHelp(HelpFile, HelpCmd::Tab, 0); break;
    case HelpCode::Index: WinHelp(HelpFile, HelpCmd::PartialKey, 0, QString()); break;
    case HelpCode::Close: WinHelp(HelpFile, HelpCmd::Quit, 0); break;
    case HelpCode::UsingHelp: WinHelp(HelpFile, HelpCmd::HelpOnHelp, 0); break;
    case HelpCode::TechSupport: WinHelp(HelpFile, HelpCmd::Context, 5); break;
    case HelpCode::Workspace: WinHelp(HelpFile, HelpCmd::Context, AppMode == 1 ? 2 : 3); break;
    case HelpCode::Setup: WinHelp(HelpFile, HelpCmd::Context, 4); break;
    default: break;
    }
}

void FormHelp(QWidget *, int code)
{
    DoHelp(code);
}

void SetHelpContextId(QWidget *w, int contextId)
{
    w->setProperty("HelpContextID", contextId);
    // The shortcut is made once per window and found again by its object name. A second F1
    // shortcut on the same window would make the key ambiguous, and activated would no longer
    // fire.
    auto *existing = w->findChild<QShortcut *>(QStringLiteral("HelpContextShortcut"), Qt::FindDirectChildrenOnly);
    if (existing)
        return;
    auto *sc = new QShortcut(QKeySequence(Qt::Key_F1), w);
    sc->setObjectName(QStringLiteral("HelpContextShortcut"));
    sc->setContext(Qt::WindowShortcut);
    QObject::connect(sc, &QShortcut::activated, w, [w] {
        // The id is read when F1 is pressed, so a later SetHelpContextId takes effect without
        // reconnecting. An unset property reads as 0, and F1 then does nothing.
        const int id = HelpContextId(w);
        if (id > 0)
            WinHelp(HelpFile, HelpCmd::Context, id);
    });
}

int HelpContextId(const QWidget *w)
{
    return w->property("HelpContextID").toInt();
}

// ---- placement ----

namespace {

QRect screenRectFor(const QWidget *w)
{
    QScreen *s = w->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// The window frame is known only once the window is on the screen, and under X11 only once the
// window manager has framed it, which may be some time after the window was shown: until then
// the outer size equals the inner one. Restored sizes are outer sizes; this filter corrects the
// inner size as soon as the frame is known after the window is first shown (and gives up after
// a second for a window that gets no frame).
class OuterSizeFixer : public QObject
{
public:
    // The window is the parent, so the fixer dies with it and m_w cannot dangle while tick runs.
    OuterSizeFixer(QWidget *w, QSize outer) : QObject(w), m_w(w), m_outer(outer)
    {
        w->installEventFilter(this);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Only the first Show counts. The position is noted here, after RestoreWindowPos has done
        // its moving, and tick is queued to run from the event loop, not inside the show event.
        if (o == m_w && e->type() == QEvent::Show && !m_started) {
            m_started = true;
            m_pos = m_w->pos();
            QMetaObject::invokeMethod(this, [this] { tick(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void tick()
    {
        QWidget *w = m_w;
        const QSize frame = w->frameGeometry().size() - w->geometry().size();
        const bool known = frame.width() > 0 || frame.height() > 0;
        // Each look without a frame counts as one try, so the 100th, after 99 waits of about 10
        // ms, ends the waiting.
        if (!known && ++m_tries < 100) {
            if (!m_timer.isActive())
                m_timer.start();
            return;
        }
        m_timer.stop();
        w->removeEventFilter(this);
        if (known && !(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            // resize() takes the inner size: a saved outer size of 800 by 600 with a frame of 10
            // by 30 gives 790 by 570. Neither side goes below 1.
            w->resize((m_outer - frame).expandedTo(QSize(1, 1)));
            w->move(m_pos);
        }
        deleteLater();
    }

    QWidget *m_w;
    QSize m_outer;
    QPoint m_pos;
    QTimer m_timer;
    int m_tries = 0;
    bool m_started = false;
};

// Reads a stored setting as a whole number in the 16-bit range; `ok` must not be null. Halves
// round to the even neighbour in the default rounding mode, so "2.5" gives 2. Rounding comes
// before the range check: "32767.4" passes as 32767, while "32767.5" becomes 32768 and is refused.
int toInt16(const QString &text, bool *ok)
{
    double v = 0;
    *ok = ParseWholeNumber(text, &v);
    if (!*ok)
        return 0;
    v = std::nearbyint(v);
    if (v < -32768 || v > 32767) {
        *ok = false;
        return 0;
    }
    return static_cast<int>(v);
}

} // namespace

void CenterWindow(QWidget *w)
{
    const QRect scr = screenRectFor(w);
    const QSize outer = w->frameGeometry().size();
    // On a 1920 by 1080 screen an outer size of 800 by 600 gives top 240 and left 560. The
    // screen's origin is added afterwards, which matters on a second monitor.
    const int top = (scr.height() - outer.height()) / 2;
    const int left = (scr.width() - outer.width()) / 2;
    w->move(scr.left() + left, scr.top() + top);
}

// With ResetWindows set the stored values are ignored and the window keeps its current size.
// Otherwise they are gathered into one outer rectangle and applied after the loop; a bad value
// stops the reading and ends in CenterWindow.
void RestoreWindowPos(QWidget *w, const QString &section)
{
    if (!ResetWindows) {
        SettingsSection = section;
        const auto pairs = UserStore::GetAllSettings(QString::fromLatin1(kAppKey), section);
        bool failed = pairs.isEmpty(); // the section does not exist
        int state = -1;
        QRect outer = w->frameGeometry();
        bool sized = false;
        for (const auto &p : pairs) {
            bool ok = false;
            // Converted before the key is looked at, so a value that is not a number fails the
            // restore even under an unknown key.
            const int v = toInt16(p.second, &ok);
            if (!ok) {
                failed = true;
                break;
            }
            const QString key = p.first;
            if (key.compare(QLatin1String("State"), Qt::CaseInsensitive) == 0) {
                if (v != 0 && v != 1 && v != 2) {
                    failed = true;
                    break;
                }
                state = v;
            } else if (key.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0) {
                if (!CenterWindows)
                    outer.moveTop(Twips::ToPixelsY(v));
            } else if (key.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0) {
                if (!CenterWindows)
                    outer.moveLeft(Twips::ToPixelsX(v));
            } else if (key.compare(QLatin1String("Height"), Qt::CaseInsensitive) == 0) {
                if (v <= 0) {
                    failed = true;
                    break;
                }
                outer.setHeight(Twips::ToPixelsY(v));
                sized = true;
            } else if (key.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0) {
                if (v <= 0) {
                    failed = true;
                    break;
                }
                outer.setWidth(Twips::ToPixelsX(v));
                sized = true;
            }
        }
        // What was read before a failure stays applied. The normal geometry is set first and the
        // state last, so a maximised window comes back to its saved size when restored.
        const QSize frame = w->isVisible() ? w->frameGeometry().size() - w->geometry().size() : QSize(0, 0);
        if (sized) {
            w->resize((outer.size() - frame).expandedTo(QSize(1, 1)));
            // A window not yet visible has no known frame, so it gets the full outer size for now
            // and the fixer takes the frame off after the first show.
            if (!w->isVisible())
                new OuterSizeFixer(w, outer.size());
        }
        w->move(outer.topLeft());
        // Keep the window on a screen that exists.
        const QRect scr = screenRectFor(w);
        // Touching the screen is enough; only a rectangle wholly outside it, such as one saved on
        // a monitor since removed, counts as a failure.
        if (!scr.intersects(QRect(outer.topLeft(), outer.size())))
            failed = true;
        if (state == 2)
            w->setWindowState(w->windowState() | Qt::WindowMaximized);
        else if (state == 1)
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
        else if (state == 0)
            w->setWindowState(w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        if (failed) {
            CenterWindow(w);
            return;
        }
    }
    if (CenterWindows)
        CenterWindow(w);
}

void SaveWindowPos(QWidget *w, const QString &section)
{
    SettingsSection = section;
    const QString app = QString::fromLatin1(kAppKey);
    const Qt::WindowStates st = w->windowState();
    const bool minimised = st & Qt::WindowMinimized;
    const bool maximised = st & Qt::WindowMaximized;
    // A minimised window is stored as 0, so it comes back in its normal state. RestoreWindowPos
    // accepts 1, but it is not written here.
    UserStore::SaveSetting(app, section, QStringLiteral("State"), minimised ? QStringLiteral("0") : maximised ? QStringLiteral("2") : QStringLiteral("0"));
    // Outside the normal state the frame is not the size to return to, so the position and size
    // saved earlier stay in the store.
    if (!minimised && !maximised) {
        const QRect r = w->frameGeometry();
        UserStore::SaveSetting(app, section, QStringLiteral("Top"), QString::number(Twips::FromPixelsY(r.top())));
        UserStore::SaveSetting(app, section, QStringLiteral("Left"), QString::number(Twips::FromPixelsX(r.left())));
        UserStore::SaveSetting(app, section, QStringLiteral("Height"), QString::number(Twips::FromPixelsY(r.height())));
        UserStore::SaveSetting(app, section, QStringLiteral("Width"), QString::number(Twips::FromPixelsX(r.width())));
    }
}

// ---- text helpers ----

QString FileNameFromPath(const QString &path)
{
    return PathUtil::FileNameOf(path);
}

void NumericKeyPress(int &keyAscii, const QString &currentText)
{
    bool pass = false;
    if (keyAscii == 8)
        pass = true;
    else if (keyAscii == '.')
        pass = !currentText.contains(QLatin1Char('.'));
    else
        pass = keyAscii >= '0' && keyAscii <= '9';
    if (!pass) {
        keyAscii = 0;
        Beep();
    }
}

bool NumericKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *ke = static_cast<QKeyEvent *>(event);
    if (ke->key() == Qt::Key_Backspace)
        return false;
    const QString t = ke->text();
    // Control characters and Ctrl or Alt combinations go through untouched, which keeps shortcuts
    // such as Ctrl+C working in the edit.
    if (t.isEmpty() || !t.at(0).isPrint() || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    auto *edit = qobject_cast<QLineEdit *>(watched);
    QString text = edit ? edit->text() : QString();
    // Typing replaces the selection, so the selected part must not count: with ".5" selected in
    // "1.5", a new "." is allowed.
    if (edit && edit->hasSelectedText())
        text.remove(edit->selectionStart(), edit->selectedText().size());
    int code = t.at(0).unicode();
    NumericKeyPress(code, text);
    return code == 0;
}

double Val(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
        ++i;
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    int end = i;
    // The exponent counts only if digits follow: "2e" stays 2, while "1d3" becomes 1000 once d is
    // replaced by e.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E') || text[i] == QLatin1Char('d') || text[i] == QLatin1Char('D'))) {
        int j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        int ed = 0;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            ++j;
            ++ed;
        }
        if (ed > 0)
            end = j;
    }
    QString num = text.mid(start, end - start);
    num.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    bool ok = false;
    const double v = num.toDouble(&ok);
    return ok ? v : 0;
}

// Accepts fractions as well: "12.5" succeeds with 12.5, and toInt16 does its own rounding. On
// failure `value` is left untouched; it may be null when only the check is wanted.
bool ParseWholeNumber(const QString &text, double *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok); // C locale
    if (!ok || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}
