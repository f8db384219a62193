#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A picture that acts as a button: it shows its pressed picture while it is down and its
// released picture otherwise. A press shows the pressed picture; dragging out with the left
// button alone shows the released one, coming back the pressed one again; a release inside
// clicks. While the button is dragged, inside and outside follow the picture's own rule
// (hitButton): a point with x <= 0, x > width, y < 0 or y > height is outside, so the left
// column is outside and the top row inside. A press anywhere on the button, and letting go on
// it after a press, count the whole button. Its tooltip is also its accessible name.
class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    PictureButton(const QPixmap &released, const QPixmap &pressed, QWidget *parent = nullptr);

    void setToolTipAndName(const QString &text);
    // The picture shown now: the pressed one while down.
    const QPixmap &currentPicture() const { return isDown() ? m_pressed : m_released; }
    bool showsPressed() const { return isDown(); }

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint &pos) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QPixmap m_released, m_pressed;
    bool m_wholeButton = false; // hitButton during a press or release: the whole button
};
