#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

// A spinner of two arrow buttons attached to a text box (its buddy).
//  - The box shows the spinner's value; a press steps from the number in the box (its leading
//    number, 0 when there is none) by Increment and keeps the result within Min..Max.
//  - Change is raised for every press, also when the value stood at a limit and could not move,
//    so that a handler can tell a press against a limit (the box's own typing is never judged
//    here: the window checks typed values itself).
//  - Setting Value, Min or Max from code raises Change at once, inside the setting call, when
//    the value changes. A value moved by a new range is not written into the box.
//  - Holding a button repeats the press; Up and Down in the buddy box press the arrows.
// The spinner takes no focus: the focus stays in its box.
class UpDown : public QWidget
{
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Value() const { return m_value; }
    int Increment() const { return m_increment; }
    void setMin(int v);
    void setMax(int v);
    void setRange(int min, int max);
    void setValue(int v);
    void setIncrement(int v) { m_increment = v > 0 ? v : 1; }

    // The box the spinner is attached to; it shows the value.
    void setBuddy(QLineEdit *box);
    QLineEdit *buddy() const { return qobject_cast<QLineEdit *>(m_buddy.data()); }

    // One press of the upper or lower arrow.
    void stepUp();
    void stepDown();

    // Names the spinner and its two arrows for assistive technology.
    void setAccessibleNames(const QString &name);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    void Change();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void press(int direction);
    void assign(int v, bool raise, bool showInBuddy);
    void syncBuddy();
    int m_min = 0, m_max = 10, m_value = 0, m_increment = 1;
    QPointer<QObject> m_buddy; // compared while the box may be going away
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
};
