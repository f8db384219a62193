#include "controls/picbutton/PictureButton.h"

#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(const QPixmap &released, const QPixmap &pressed, QWidget *parent)
    : QAbstractButton(parent), m_released(released), m_pressed(pressed)
{
    setFocusPolicy(Qt::NoFocus);
}

void PictureButton::setToolTipAndName(const QString &text)
{
    setToolTip(text);
    setAccessibleName(text);
}

QSize PictureButton::sizeHint() const
{
    return m_released.isNull() ? QSize(24, 22) : m_released.deviceIndependentSize().toSize();
}

bool PictureButton::hitButton(const QPoint &pos) const
{
    if (m_wholeButton)
        return rect().contains(pos);
    return !(pos.x() <= 0 || pos.x() > width() || pos.y() < 0 || pos.y() > height());
}

void PictureButton::mousePressEvent(QMouseEvent *e)
{
    // A press shows the pressed picture wherever it lands on the button.
    m_wholeButton = true;
    QAbstractButton::mousePressEvent(e);
    m_wholeButton = false;
}

void PictureButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go on the button clicks while it shows its pressed picture.
    m_wholeButton = true;
    QAbstractButton::mouseReleaseEvent(e);
    m_wholeButton = false;
}

void PictureButton::mouseMoveEvent(QMouseEvent *e)
{
    // Only a drag with the left button alone changes the picture.
    if (e->buttons() != Qt::LeftButton) {
        e->accept();
        return;
    }
    QAbstractButton::mouseMoveEvent(e);
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap &pm = currentPicture();
    if (!pm.isNull())
        p.drawPixmap(rect(), pm);
    if (!isEnabled()) {
        // A command that cannot run now: the picture greyed.
        p.fillRect(rect(), QColor(0xC0, 0xC0, 0xC0, 150));
    }
}
