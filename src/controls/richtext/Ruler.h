#pragma once

// Ruler: the horizontal ruler above a letter's text. It shows the page's margins and a scale in
// the control's unit (centimetres for Language 49, else inches), and the caret paragraph's left,
// right and first-line indents and its tab stops. Dragging a marker changes the paragraph(s) of
// the selection; a click on the scale sets a left tab there; dragging a tab off the ruler
// removes it. Joined to its control by TextControl::setRuler (one ruler per control).

#include <QPointer>
#include <QWidget>

namespace richtext {

class TextControl;

class Ruler : public QWidget
{
    Q_OBJECT
public:
    explicit Ruler(QWidget *parent = nullptr);
    void setTextControl(TextControl *control);
    TextControl *textControl() const { return m_control; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Marker positions in ruler coordinates (for tests and assistive tools).
    enum Marker { None, FirstLine, LeftIndent, BothIndents, RightIndent, TabMarker };
    double markerX(Marker m, int tabIndex = 0) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    double originX() const;           // the text area's left edge in ruler coordinates
    double scale() const;             // pixels per twip
    int twipsAt(double x) const;      // snapped twips from the text's left edge
    Marker hit(const QPoint &p, int *tab) const;

    QPointer<TextControl> m_control;
    QMetaObject::Connection m_c1, m_c2, m_c3;
    Marker m_drag = None;
    int m_dragTab = -1;
    int m_flAbsolute = 0;
};

} // namespace richtext
