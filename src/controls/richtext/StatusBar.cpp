/*
 * Shows the caret's page, line and column, the typing mode and the zoom of one text control in
 * five labels. setTextControl() moves the signal connections to the new control, and each signal
 * leads to refresh(), which reads all values again from the control, so nothing is cached. Without
 * a control the labels are blank.
 */
#include "StatusBar.h"

#include "TextControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace richtext {

StatusBar::StatusBar(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(tr("Status Bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 1, 6, 1);
    // Labels are added to the layout in the order of the calls below, which sets their order on
    // screen.
    auto mk = [this, lay](const QString &name, int minWidth) {
        auto *l = new QLabel(this);
        // What the label is for; its name follows the text it shows (see showText()).
        l->setAccessibleDescription(name);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(minWidth);
        l->setAlignment(Qt::AlignCenter);
        lay->addWidget(l);
        return l;
    };
    m_page = mk(tr("Page"), 100);
    m_line = mk(tr("Line"), 60);
    m_col = mk(tr("Column"), 60);
    lay->addStretch(1);
    m_mode = mk(tr("Insert Mode"), 40);
    m_zoom = mk(tr("Zoom"), 50);
    refresh();
}

void StatusBar::setTextControl(TextControl *control)
{
    // Every focus change joins the bar again, so the common case of the same control returns
    // before any rewiring.
    if (m_control == control)
        return;
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    m_control = control;
    if (control) {
        m_conns << connect(control, &TextControl::selectionChanged, this, &StatusBar::refresh);
        m_conns << connect(control, &TextControl::viewChanged, this, &StatusBar::refresh);
        m_conns << connect(control, &TextControl::insertionModeChanged, this, &StatusBar::refresh);
        m_conns << connect(control, &TextControl::Change, this, &StatusBar::refresh);
        // The zero timer delays the refresh until the control's destructor has finished. The
        // QPointer is null by then, so refresh() blanks the labels instead of asking a dying
        // control.
        m_conns << connect(control, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &StatusBar::refresh); });
    }
    refresh();
}

void StatusBar::refresh()
{
    // The accessible names are blanked together with the texts, so no value of a former control
    // stays behind.
    if (!m_control) {
        for (QLabel *l : {m_page, m_line, m_col, m_mode, m_zoom})
            showText(l, QString());
        return;
    }
    showText(m_page, tr("Page %1 of %2").arg(m_control->caretPage()).arg(m_control->CurrentPages()));
    showText(m_line, tr("Line %1").arg(m_control->caretLine()));
    showText(m_col, tr("Col %1").arg(m_control->caretColumn()));
    showText(m_mode, m_control->InsertionMode() ? tr("INS") : tr("OVR"));
    showText(m_zoom, QStringLiteral("%1%").arg(m_control->ZoomFactor()));
}

void StatusBar::showText(QLabel *label, const QString &text)
{
    // A screen reader reads the name: it is the text shown, never a fixed word.
    label->setText(text);
    label->setAccessibleName(text);
}

QStringList StatusBar::texts() const
{
    return {m_page->text(), m_line->text(), m_col->text(), m_mode->text(), m_zoom->text()};
}

} // namespace richtext
