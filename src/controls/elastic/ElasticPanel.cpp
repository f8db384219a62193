/*
 * Scales child widgets along with the panel. takeBaseline stores their geometry as fractions of
 * the panel's size, and rescale turns these back into pixels on each resize. The baseline is taken
 * when auto-sizing goes from off to on, so children must be in place by then; later ones are not
 * scaled. With align 5 the panel also takes its parent's whole rectangle when set, shown or
 * reparented.
 */
#include "controls/elastic/ElasticPanel.h"

#include <QChildEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

ElasticPanel::ElasticPanel(QWidget *parent) : QWidget(parent) {}

void ElasticPanel::setAlign(int align)
{
    m_align = align;
    if (align == 5 && parentWidget())
        setGeometry(parentWidget()->rect());
}

void ElasticPanel::setAutoSizeChildren(int mode)
{
    const bool was = m_autoSize != 0;
    m_autoSize = mode;
    if (!was && mode != 0)
        takeBaseline();
}

void ElasticPanel::setPicture(const QPixmap &pm)
{
    m_picture = pm;
    update();
}

void ElasticPanel::takeBaseline()
{
    m_base.clear();
    m_baseSize = size();
    // At least 1, so that a panel without size does not divide by zero.
    const qreal w = qMax(1, width()), h = qMax(1, height());
    for (QObject *o : children()) {
        auto *c = qobject_cast<QWidget *>(o);
        if (!c || c->isWindow())
            continue;
        const QRect r = c->geometry();
        Base b;
        b.frac = QRectF(r.x() / w, r.y() / h, r.width() / w, r.height() / h);
        b.fontPt = c->font().pointSizeF();
        m_base.insert(c, b);
    }
}

void ElasticPanel::rescale()
{
    if (m_autoSize == 0 || m_base.isEmpty() || m_rescaling)
        return;
    m_rescaling = true;
    const qreal w = width(), h = height();
    for (auto it = m_base.begin(); it != m_base.end(); ++it) {
        QWidget *c = it.key();
        const QRectF &f = it->frac;
        const int x = static_cast<int>(std::lround(f.x() * w));
        const int y = static_cast<int>(std::lround(f.y() * h));
        // Rounds the edges instead of the width, so neighbours still meet: halves of a 101-pixel
        // panel become 0 to 51 and 51 to 101.
        const int r = static_cast<int>(std::lround((f.x() + f.width()) * w));
        const int b = static_cast<int>(std::lround((f.y() + f.height()) * h));
        c->setGeometry(x, y, qMax(0, r - x), qMax(0, b - y));
        if (m_fontResize && it->fontPt > 0 && m_baseSize.height() > 0) {
            QFont fnt = c->font();
            // Works from the baseline font, so rounding does not build up over resizes; 10 pt at
            // height 200 becomes 15 pt at 300, and never less than 4.
            fnt.setPointSizeF(qMax<qreal>(4.0, it->fontPt * h / m_baseSize.height()));
            c->setFont(fnt);
        }
    }
    m_rescaling = false;
}

void ElasticPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    rescale();
}

void ElasticPanel::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), m_picture);
}

void ElasticPanel::childEvent(QChildEvent *e)
{
    QWidget::childEvent(e);
    // The child may already be partly destroyed, so its pointer serves only as a key; a leftover
    // entry would make rescale use a dead widget.
    if (e->removed())
        m_base.remove(static_cast<QWidget *>(e->child()));
}

bool ElasticPanel::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) {
        if (m_align == 5 && parentWidget())
            setGeometry(parentWidget()->rect());
    }
    return QWidget::event(e);
}
