#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// A resizing container: it keeps its children in proportion to its own size and can show a
// picture stretched over its area.
//  - Align: 0 none, 5 fill the parent's client area (the parent's layout or resize handling
//    keeps it there).
//  - AutoSizeChildren: 0 leaves children where code puts them; any other value rescales them.
//    Going from 0 to rescaling takes the children's current rectangles as the new baseline,
//    and every resize is computed from that baseline as fractions, never step by step.
//  - FontResize: when true, child fonts grow and shrink with the height (off by default).
class ElasticPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ElasticPanel(QWidget *parent = nullptr);

    void setAlign(int align);
    int align() const { return m_align; }
    void setAutoSizeChildren(int mode);
    int autoSizeChildren() const { return m_autoSize; }
    void setFontResize(bool on) { m_fontResize = on; }
    bool fontResize() const { return m_fontResize; }
    void setPicture(const QPixmap &pm);
    QPixmap picture() const { return m_picture; }

    // Records the current rectangles of all children as the baseline.
    void takeBaseline();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void childEvent(QChildEvent *e) override;
    bool event(QEvent *e) override;

private:
    void rescale();
    int m_align = 0;
    int m_autoSize = 0;
    bool m_fontResize = false;
    QPixmap m_picture;
    QSize m_baseSize;
    struct Base {
        QRectF frac;
        qreal fontPt = 0;
    };
    QHash<QWidget *, Base> m_base;
    bool m_rescaling = false;
};
