/*
 * Keeps an integer within a range and moves it by arrow buttons or by the arrow keys of an
 * attached text box. Clicks and filtered keys both end in press(), which starts from the number in
 * the box; the setters start from the stored value. All of them go through assign(), the one place
 * that clamps, writes the box and emits Change.
 */
#include "controls/updown/UpDown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace {

// The leading whole number of a text (blanks before it skipped), 0 when it has none; far too
// large numbers stay at the ends of the int range.
long long leadingNumber(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    long long v = 0;
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        v = v * 10 + (text.at(i).unicode() - '0');
        // Capping after each digit keeps the next multiplication by ten far inside long long,
        // however many digits follow.
        if (v > INT_MAX)
            v = INT_MAX;
        ++i;
    }
    return negative ? -v : v;
}

} // namespace

UpDown::UpDown(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    for (QToolButton *b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(80);
        b->setAutoRaise(false);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setAccessibleName(QStringLiteral("Up"));
    m_down->setAccessibleName(QStringLiteral("Down"));
    connect(m_up, &QToolButton::clicked, this, &UpDown::stepUp);
    connect(m_down, &QToolButton::clicked, this, &UpDown::stepDown);
}

void UpDown::resizeEvent(QResizeEvent *)
{
    // The lower button takes the odd pixel: a height of 21 gives 10 above and 11 below.
    const int h = height();
    const int top = h / 2;
    m_up->setGeometry(0, 0, width(), top);
    m_down->setGeometry(0, top, width(), h - top);
}

void UpDown::setAccessibleNames(const QString &name)
{
    setAccessibleName(name);
    m_up->setAccessibleName(name + QStringLiteral(" up"));
    m_down->setAccessibleName(name + QStringLiteral(" down"));
}

// The box is written before Change goes out, so a handler finds the value and the box in
// agreement. With raise set, both happen even when the value stays the same.
void UpDown::assign(int v, bool raise, bool showInBuddy)
{
    v = std::clamp(v, m_min, std::max(m_min, m_max));
    const bool changed = v != m_value;
    m_value = v;
    if (showInBuddy && (changed || raise))
        syncBuddy();
    if (changed || raise)
        emit Change();
}

// A minimum above the maximum pushes the maximum up: with 0..10, setMin(20) gives 20..20 and moves
// the value to 20. setMax() mirrors this downwards.
void UpDown::setMin(int v)
{
    m_min = v;
    if (m_max < m_min)
        m_max = m_min;
    assign(m_value, false, false);
}

void UpDown::setMax(int v)
{
    m_max = v;
    if (m_min > m_max)
        m_min = m_max;
    assign(m_value, false, false);
}

void UpDown::setRange(int min, int max)
{
    m_min = std::min(min, max);
    m_max = std::max(min, max);
    assign(m_value, false, false);
}

void UpDown::setValue(int v)
{
    assign(v, false, true);
}

void UpDown::setBuddy(QLineEdit *box)
{
    // The old box loses the filter first, or its arrow keys would still reach eventFilter(). Null
    // detaches the spinner.
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = box;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void UpDown::syncBuddy()
{
    if (QLineEdit *box = buddy())
        box->setText(QString::number(m_value));
}

void UpDown::press(int direction)
{
    if (!isEnabled())
        return;
    QLineEdit *box = buddy();
    const long long from = box ? leadingNumber(box->text()) : m_value;
    // The sum is formed in long long so that it cannot overflow before the clamp. With "7" in the
    // box, increment 5 and range 0..10, it is 12 and becomes 10.
    const long long to = std::clamp<long long>(from + static_cast<long long>(direction) * m_increment, m_min, m_max);
    // Every press is a change, also one that the range keeps where it was.
    assign(static_cast<int>(to), true, true);
}

void UpDown::stepUp()
{
    press(+1);
}

void UpDown::stepDown()
{
    press(-1);
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled()) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Ctrl and Alt combinations go on to the box. A plain arrow returns true, which keeps the
        // box from handling it as well.
        if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (ke->key() == Qt::Key_Up) {
            stepUp();
            return true;
        }
        if (ke->key() == Qt::Key_Down) {
            stepDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
