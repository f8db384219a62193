/*
 * Draws one button that stands for two, an "up" and a "down" half sharing the same place. The
 * halves are plain objects holding a name and a visible flag; the flags decide whether the widget
 * shows and which signals a click sends. Enabling is shared, so switching either half switches
 * both.
 */
#include "forms/TwinButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

TwinHalf::TwinHalf(TwinButton *owner, const QString &name) : QObject(owner), m_owner(owner)
{
    setObjectName(name);
}

void TwinHalf::setVisible(bool on)
{
    if (m_visible == on)
        return;
    // The flag must change before the owner is told, since halvesChanged reads it back.
    m_visible = on;
    m_owner->halvesChanged();
}

bool TwinHalf::isEnabled() const
{
    return m_owner->isEnabled();
}

void TwinHalf::setEnabled(bool on)
{
    m_owner->setEnabled(on);
}

TwinButton::TwinButton(QWidget *parent, const QString &upName, const QString &downName, const QString &glyph,
                       const QString &tip)
    : QWidget(parent), m_glyph(glyph)
{
    setObjectName(upName);
    m_up = new TwinHalf(this, upName);
    m_down = new TwinHalf(this, downName);
    setToolTip(tip);
    setAccessibleName(tip);
    setFocusPolicy(Qt::NoFocus);
    // A glyph that starts with ":/" is a resource path stem for two pictures; otherwise it is the
    // text to draw.
    if (glyph.startsWith(QLatin1String(":/"))) {
        m_upPicture.load(glyph + QStringLiteral("_up.png"));
        m_downPicture.load(glyph + QStringLiteral("_down.png"));
    }
}

void TwinButton::halvesChanged()
{
    setVisible(m_up->isVisible() || m_down->isVisible());
    update();
}

void TwinButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    const bool sunken = looksPressed() || m_pressed;
    opt.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
    // Without a down picture the up picture serves both states.
    const QPixmap &pic = sunken && !m_downPicture.isNull() ? m_downPicture : m_upPicture;
    if (!pic.isNull()) {
        const QPixmap scaled = pic.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!isEnabled())
            p.setOpacity(0.4);
        p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        return;
    }
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(9, height() * 11 / 20));
    if (m_glyph == QLatin1String("I"))
        f.setItalic(true);
    if (m_glyph == QLatin1String("U"))
        f.setUnderline(true);
    p.setFont(f);
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Disabled, QPalette::ButtonText));
    QRect r = rect();
    if (sunken)
        r.translate(1, 1);
    p.drawText(r, Qt::AlignCenter, m_glyph);
}

void TwinButton::mousePressEvent(QMouseEvent *e)
{
    // Remembered until the release, so a press and its release report to the same half even if a
    // slot switches the halves in between.
    m_pressOnUp = m_up->isVisible();
    m_pressed = true;
    // The shift turns Qt's modifier bits into small numbers: Shift 1, Ctrl 2, Alt 4.
    if (m_pressOnUp)
        emit upMouseDown(int(e->button()), int(e->modifiers() >> 25), e->position().toPoint().x(), e->position().toPoint().y());
    update();
}

void TwinButton::mouseReleaseEvent(QMouseEvent *e)
{
    const bool wasUp = m_pressOnUp;
    const bool inside = rect().contains(e->position().toPoint());
    m_pressed = false;
    update();
    // A slot of upMouseUp may delete this button; the guard then becomes null and upClicked is not
    // sent.
    QPointer<TwinButton> guard(this);
    if (wasUp) {
        emit upMouseUp(int(e->button()), int(e->modifiers() >> 25), e->position().toPoint().x(), e->position().toPoint().y());
        if (guard && inside)
            emit upClicked();
    } else if (inside) {
        emit downClicked();
    }
}

void TwinButton::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        update();
}
