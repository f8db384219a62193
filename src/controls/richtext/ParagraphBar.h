#pragma once

// ParagraphBar: the formatting bar of the letters. One bar serves every letter control: it
// shows and changes the formatting at the caret of the control that has the focus (or was
// joined to it last, TextControl::setButtonBar/activateBars).
//
// It offers: font family, font size, bold, italic, underline, the four alignments, bullets,
// numbering, and decrease/increase indent (by half an inch or one centimetre, the control's unit).

#include <QPointer>
#include <QWidget>

class QComboBox;
class QFontComboBox;
class QToolButton;

namespace richtext {

class TextControl;

class ParagraphBar : public QWidget
{
    Q_OBJECT
public:
    explicit ParagraphBar(QWidget *parent = nullptr);
    void setTextControl(TextControl *control);
    TextControl *textControl() const { return m_control; }

    // Brings the buttons in line with the control's caret (called on its changes).
    void refresh();

    QFontComboBox *fontBox() const { return m_font; }
    QComboBox *sizeBox() const { return m_size; }
    QToolButton *button(const QString &accessibleName) const;

signals:
    // A press on the bar itself (not on one of its buttons); x, y in pixels.
    void MouseDown(int button, int shift, int x, int y);

protected:
    void mousePressEvent(QMouseEvent *) override;

private:
    QToolButton *addButton(const QString &name, const QString &text, const QIcon &icon, bool checkable);
    void applyFont();
    void applySize();

    QPointer<TextControl> m_control;
    QList<QMetaObject::Connection> m_conns;
    QFontComboBox *m_font = nullptr;
    QComboBox *m_size = nullptr;
    QToolButton *m_bold = nullptr, *m_italic = nullptr, *m_underline = nullptr;
    QToolButton *m_align[4] = {};
    QToolButton *m_bullets = nullptr, *m_numbers = nullptr;
    bool m_refreshing = false;
};

} // namespace richtext
