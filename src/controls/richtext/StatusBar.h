#pragma once

// StatusBar: the status line of the letters. One status bar serves every letter control (the
// one with the focus, or joined last). It shows the page ("Page 2 of 3"), the caret's line on
// that page and column ("Line 4", "Col 17"), "INS" or "OVR", and the zoom ("100%").

#include <QPointer>
#include <QWidget>

class QLabel;

namespace richtext {

class TextControl;

class StatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);
    void setTextControl(TextControl *control);
    TextControl *textControl() const { return m_control; }
    void refresh();

    // The texts shown, in order: page, line, column, mode, zoom.
    QStringList texts() const;

private:
    void showText(QLabel *label, const QString &text);
    QPointer<TextControl> m_control;
    QList<QMetaObject::Connection> m_conns;
    QLabel *m_page, *m_line, *m_col, *m_mode, *m_zoom;
};

} // namespace richtext
