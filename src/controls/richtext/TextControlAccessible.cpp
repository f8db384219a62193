// Accessibility of the editing control: its text, selection and caret through Qt's text
// interfaces, as QTextEdit offers them, so assistive technology can read and edit a letter.

#include "TextControl.h"

#include <QAccessibleWidget>
#include <QTextBlock>
#include <QTextDocument>

namespace richtext {

// One object answers for three bases, and interface_cast() hands out the one that is asked for.
// Text, caret and selection are read from the control at each call, so no copy here has to follow
// edits.
class TextControlAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface
{
public:
    explicit TextControlAccessible(TextControl *c) : QAccessibleWidget(c, QAccessible::EditableText) {}

    // The cast holds because the constructor takes a TextControl and factory() compares the class
    // name first.
    TextControl *control() const { return static_cast<TextControl *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The pointer leaves as void *, so the caller cannot adjust it. The cast must pick the
        // right base here, since the bases lie at different addresses in the object.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return control()->Text();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int index, int *start, int *end) const override
    {
        const QTextCursor c = control()->textCursor();
        // There is one selection at most, index 0. Other indexes and a bare caret report the empty
        // range 0, 0.
        if (index != 0 || !c.hasSelection()) {
            *start = *end = 0;
            return;
        }
        *start = c.selectionStart();
        *end = c.selectionEnd();
    }
    int selectionCount() const override { return control()->textCursor().hasSelection() ? 1 : 0; }
    // With a single selection to offer, adding a range replaces the present one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            control()->setSelStart(control()->textCursor().position());
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        QTextCursor c = control()->textCursor();
        const int n = control()->TextLength();
        // The first call drops the anchor, the second moves just the caret, so start > end selects
        // backwards. QTextCursor refuses positions outside the document, hence the clamps: with n
        // = 10, the range 4 to 99 becomes 4 to 10.
        c.setPosition(std::clamp(start, 0, n));
        c.setPosition(std::clamp(end, 0, n), QTextCursor::KeepAnchor);
        control()->setTextCursor(c);
    }
    int cursorPosition() const override { return control()->textCursor().position(); }
    void setCursorPosition(int position) override { control()->setSelStart(position); }
    QString text(int start, int end) const override
    {
        const QString t = control()->Text();
        // Start is clamped first because it is the lower bound for end. For a text of 5
        // characters, 3 and 1 become 3 and 3, an empty string.
        start = std::clamp(start, 0, int(t.size()));
        end = std::clamp(end, start, int(t.size()));
        return t.mid(start, end - start);
    }
    int characterCount() const override { return control()->TextLength(); }
    QRect characterRect(int offset) const override
    {
        TextControl *c = control();
        QRect r = c->cursorRectOf(offset);
        // The width comes from the distance to the next caret position. QRect's right edge is
        // inclusive: carets at 10 and 18 give right = 17, 8 wide. At a line's end the next caret
        // is not further right on the same line, and the plain caret rectangle stays.
        const QRect next = c->cursorRectOf(offset + 1);
        if (next.top() == r.top() && next.left() > r.left())
            r.setRight(next.left() - 1);
        return QRect(c->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return control()->positionAt(control()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        setSelection(0, startIndex, endIndex);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        QTextCursor c(control()->document());
        // A cursor's charFormat() describes the character before it, so the character at offset is
        // read from offset + 1.
        c.setPosition(std::clamp(offset + 1, 0, control()->TextLength()));
        const QTextCharFormat f = c.charFormat();
        *startOffset = offset;
        *endOffset = offset + 1;
        QStringList attrs;
        const QStringList fams = f.fontFamilies().toStringList();
        if (!fams.isEmpty())
            attrs << QStringLiteral("font-family:\"%1\"").arg(fams.first());
        // The point size is 0 when the format sets none, and the attribute is then left out.
        if (f.fontPointSize() > 0)
            attrs << QStringLiteral("font-size:%1pt").arg(f.fontPointSize());
        if (f.fontWeight() >= QFont::DemiBold)
            attrs << QStringLiteral("font-weight:bold");
        if (f.fontItalic())
            attrs << QStringLiteral("font-style:italic");
        return attrs.join(QLatin1Char(';'));
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        // The selection has to be set first, as setSelText() works on it.
        setSelection(0, startOffset, endOffset);
        control()->setSelText(QString());
    }
    void insertText(int offset, const QString &text) override
    {
        control()->setSelStart(offset);
        control()->setSelText(text);
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        setSelection(0, startOffset, endOffset);
        control()->setSelText(text);
    }
};

namespace {

// Qt passes the meta-object's class name, namespace included, and tries the base classes' names in
// turn, so subclasses get here too. A null result lets Qt ask other factories.
QAccessibleInterface *factory(const QString &classname, QObject *object)
{
    if (classname == QLatin1String("richtext::TextControl") && object && object->isWidgetType())
        return new TextControlAccessible(static_cast<TextControl *>(object));
    return nullptr;
}

struct Registrar
{
    Registrar() { QAccessible::installFactory(factory); }
};

} // namespace

// Installed when the control's translation unit is linked; TextControl's constructor calls this.
void installTextControlAccessibility()
{
    // A function-local static is built on the first call, so later controls do not install the
    // factory again.
    static Registrar r;
}

} // namespace richtext
