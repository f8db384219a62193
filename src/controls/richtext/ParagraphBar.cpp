/*
 * Shows and changes the character and paragraph format of one attached text control. User actions
 * go from the widgets straight to the control's setters, and the control's selectionChanged and
 * formatChanged signals come back to refresh(), which reloads the widgets from the control. The
 * control therefore holds the real state and the bar only mirrors it. The bar starts disabled and
 * works once setTextControl() has given it a control; a flag keeps refresh() from re-entering
 * itself and blocks the font and size handlers while it runs.
 */
#include "ParagraphBar.h"

#include "TextControl.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace richtext {

namespace {

// Small drawn icons: lines for the alignments and lists, arrows for the indents.
QIcon alignIcon(int kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    const int lens[] = {14, 10, 14, 8, 12};
    for (int i = 0; i < 5; ++i) {
        const int len = kind == 3 ? 14 : lens[i];
        const int y = 2 + i * 3;
        int x = 1;
        if (kind == 1) x = 15 - len;
        if (kind == 2) x = (16 - len) / 2;
        p.drawLine(x, y, x + len - 1, y);
    }
    return QIcon(pm);
}

QIcon listIcon(bool numbers)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f;
    f.setPixelSize(6);
    p.setFont(f);
    for (int i = 0; i < 3; ++i) {
        const int y = 3 + i * 5;
        if (numbers)
            p.drawText(QRect(0, y - 3, 5, 6), Qt::AlignCenter, QString::number(i + 1));
        else
            p.fillRect(QRect(1, y - 1, 3, 3), Qt::black);
        p.drawLine(6, y, 15, y);
    }
    return QIcon(pm);
}

QIcon indentIcon(bool increase)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The three middle lines start at x = 7 to leave room for the arrow, which spans x 1 to 5.
    for (int i = 0; i < 5; ++i)
        p.drawLine(i == 0 || i == 4 ? 1 : 7, 2 + i * 3, 15, 2 + i * 3);
    QPolygon tri;
    if (increase)
        tri << QPoint(1, 5) << QPoint(5, 8) << QPoint(1, 11);
    else
        tri << QPoint(5, 5) << QPoint(1, 8) << QPoint(5, 11);
    p.setBrush(Qt::black);
    p.drawPolygon(tri);
    return QIcon(pm);
}

} // namespace

ParagraphBar::ParagraphBar(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(tr("Paragraph Bar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(2);

    m_font = new QFontComboBox(this);
    m_font->setAccessibleName(tr("Font"));
    m_font->setEditable(true);
    m_font->setMinimumContentsLength(14);
    lay->addWidget(m_font);
    m_size = new QComboBox(this);
    m_size->setAccessibleName(tr("Font Size"));
    m_size->setEditable(true);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        m_size->addItem(QString::number(s));
    m_size->setMinimumContentsLength(3);
    lay->addWidget(m_size);
    lay->addSpacing(6);

    QFont bf = font();
    m_bold = addButton(tr("Bold"), QStringLiteral("B"), {}, true);
    bf.setBold(true);
    m_bold->setFont(bf);
    m_italic = addButton(tr("Italic"), QStringLiteral("I"), {}, true);
    QFont itf = font();
    itf.setItalic(true);
    m_italic->setFont(itf);
    m_underline = addButton(tr("Underline"), QStringLiteral("U"), {}, true);
    QFont uf = font();
    uf.setUnderline(true);
    m_underline->setFont(uf);
    lay->addSpacing(6);
    const QString alignNames[4] = {tr("Align Left"), tr("Align Right"), tr("Center"), tr("Justify")};
    // Display order only: centre is shown before right, while m_align stays indexed by the
    // control's own alignment value, which the click handlers and refresh() rely on.
    const int order[4] = {0, 2, 1, 3};
    for (int k : order)
        m_align[k] = addButton(alignNames[k], QString(), alignIcon(k), true);
    lay->addSpacing(6);
    m_bullets = addButton(tr("Bullets"), QString(), listIcon(false), true);
    m_numbers = addButton(tr("Numbering"), QString(), listIcon(true), true);
    QToolButton *dec = addButton(tr("Decrease Indent"), QString(), indentIcon(false), false);
    QToolButton *inc = addButton(tr("Increase Indent"), QString(), indentIcon(true), false);
    lay->addStretch(1);

    connect(m_font, &QFontComboBox::textActivated, this, [this] { applyFont(); });
    connect(m_size, &QComboBox::textActivated, this, [this] { applySize(); });
    // Leaving the field also applies a typed size, so one entry can reach applySize() more than
    // once; setting the same value again is expected.
    connect(m_size->lineEdit(), &QLineEdit::editingFinished, this, [this] { applySize(); });
    connect(m_bold, &QToolButton::clicked, this, [this](bool on) { if (m_control) m_control->setFontBold(on); });
    connect(m_italic, &QToolButton::clicked, this, [this](bool on) { if (m_control) m_control->setFontItalic(on); });
    connect(m_underline, &QToolButton::clicked, this, [this](bool on) { if (m_control) m_control->setFontUnderline(on); });
    // Clicking the alignment already in force would uncheck its button, so refresh() sets all four
    // again from the control. The list buttons below need the same to stay mutually exclusive.
    for (int k = 0; k < 4; ++k)
        connect(m_align[k], &QToolButton::clicked, this, [this, k] { if (m_control) m_control->setAlignment(k); refresh(); });
    connect(m_bullets, &QToolButton::clicked, this, [this](bool on) { if (m_control) m_control->setListStyle(on ? 1 : 0); refresh(); });
    connect(m_numbers, &QToolButton::clicked, this, [this](bool on) { if (m_control) m_control->setListStyle(on ? 2 : 0); refresh(); });
    auto indentBy = [this](int dir) {
        if (!m_control)
            return;
        // Indents move between whole multiples of the step, and the integer division drops any
        // remainder. With step 720 and an indent of 1000, increasing gives (1 + 1) * 720 = 1440
        // and decreasing gives 0. Negative indents count as 0 and the result never goes below it.
        const int step = m_control->Language() == 49 ? 567 : 720;
        const int cur = std::max(0, m_control->IndentL());
        m_control->setIndentL(std::max(0, (cur / step + dir) * step));
    };
    connect(dec, &QToolButton::clicked, this, [indentBy] { indentBy(-1); });
    connect(inc, &QToolButton::clicked, this, [indentBy] { indentBy(+1); });
    setEnabled(false);
}

QToolButton *ParagraphBar::addButton(const QString &name, const QString &text, const QIcon &icon, bool checkable)
{
    auto *b = new QToolButton(this);
    b->setAccessibleName(name);
    b->setToolTip(name);
    // button() looks buttons up by this object name, so callers must pass the translated label.
    b->setObjectName(name);
    if (!icon.isNull())
        b->setIcon(icon);
    else
        b->setText(text);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    // Clicking a button leaves the keyboard focus, and so the user's typing, where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(24, 24);
    // The constructor must have installed the QHBoxLayout before the first call, since the cast is
    // unchecked.
    static_cast<QHBoxLayout *>(layout())->addWidget(b);
    return b;
}

QToolButton *ParagraphBar::button(const QString &accessibleName) const
{
    return findChild<QToolButton *>(accessibleName);
}

void ParagraphBar::setTextControl(TextControl *control)
{
    if (m_control == control)
        return;
    // Drops the previous control's connections first, or its signals would go on refreshing a bar
    // that now shows another control.
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    m_control = control;
    if (control) {
        m_conns << connect(control, &TextControl::selectionChanged, this, &ParagraphBar::refresh);
        m_conns << connect(control, &TextControl::formatChanged, this, &ParagraphBar::refresh);
        m_conns << connect(control, &QObject::destroyed, this, [this] { setEnabled(false); });
    }
    setEnabled(control != nullptr);
    refresh();
}

void ParagraphBar::refresh()
{
    if (!m_control || m_refreshing)
        return;
    m_refreshing = true;
    const QString family = m_control->FontName();
    // A field being edited is left alone, so a signal from the control cannot overwrite half-typed
    // text.
    if (!m_font->lineEdit() || !m_font->lineEdit()->hasFocus())
        m_font->setEditText(family);
    const double size = m_control->FontSize();
    // A size of zero or less has no single value to show and leaves the field empty.
    if (!m_size->lineEdit()->hasFocus())
        m_size->setEditText(size > 0 ? QString::number(size) : QString());
    // Only state 1 shows as pressed; any other state appears unchecked. setChecked() does not emit
    // clicked, so nothing is written back to the control.
    m_bold->setChecked(m_control->fontFlagState(TextControl::Bold) == 1);
    m_italic->setChecked(m_control->fontFlagState(TextControl::Italic) == 1);
    m_underline->setChecked(m_control->fontFlagState(TextControl::Underline) == 1);
    const int a = m_control->Alignment();
    for (int k = 0; k < 4; ++k)
        m_align[k]->setChecked(a == k);
    const int list = m_control->ListStyle();
    m_bullets->setChecked(list == 1);
    m_numbers->setChecked(list == 2);
    m_refreshing = false;
}

void ParagraphBar::applyFont()
{
    if (m_control && !m_refreshing) {
        m_control->setFontName(m_font->currentText());
        // Hands the focus back so the user can go on typing in the text.
        m_control->setFocus();
    }
}

void ParagraphBar::applySize()
{
    if (!m_control || m_refreshing)
        return;
    bool ok = false;
    // The user's locale is tried first, then the plain form with a decimal point, so where the
    // comma is the decimal sign "10,5" gives 10.5 at once. Text that fails both, or a value
    // outside 1 to 1638, is not applied, and refresh() restores the control's size unless the
    // field still has focus.
    const double s = QLocale().toDouble(m_size->currentText(), &ok);
    const double v = ok ? s : m_size->currentText().toDouble(&ok);
    if (ok && v >= 1 && v <= 1638)
        m_control->setFontSize(v);
    refresh();
}

void ParagraphBar::mousePressEvent(QMouseEvent *e)
{
    // Buttons are reported as 1 left, 2 right and 4 for any other. The modifiers form a bit mask
    // of Shift 1, Control 2 and Alt 4, so Shift with Control gives 3.
    int b = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 4;
    int shift = ((e->modifiers() & Qt::ShiftModifier) ? 1 : 0) | ((e->modifiers() & Qt::ControlModifier) ? 2 : 0)
                | ((e->modifiers() & Qt::AltModifier) ? 4 : 0);
    emit MouseDown(b, shift, int(e->position().x()), int(e->position().y()));
    QWidget::mousePressEvent(e);
}

} // namespace richtext
