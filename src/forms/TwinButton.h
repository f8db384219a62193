#pragma once

// A picture button of the forms toolbars with its pressed twin: two halves at one place, the
// up half over the pressed half. Each half has its own visibility, as two stacked images had:
// the up half shown draws the button up; the up half hidden with the pressed half shown draws
// it pressed; both hidden hide the button. The halves are QObjects named like the images they
// stand for ("imgSave" and "imgSaveDown"), so that code finds and shows them by those names.

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class TwinButton;

class TwinHalf : public QObject
{
    Q_OBJECT
public:
    TwinHalf(TwinButton *owner, const QString &name);
    bool isVisible() const { return m_visible; }
    void setVisible(bool on);
    bool isEnabled() const;
    void setEnabled(bool on);
    TwinButton *button() const { return m_owner; }

private:
    TwinButton *m_owner;
    bool m_visible = true;
};

class TwinButton : public QWidget
{
    Q_OBJECT
public:
    // `glyph` is drawn as the picture (a short text or symbol), or names two pictures
    // (":/toolbar/new" for ":/toolbar/new_up.png" and ":/toolbar/new_down.png"); `tip` is the
    // tooltip and the accessible name.
    TwinButton(QWidget *parent, const QString &upName, const QString &downName, const QString &glyph,
               const QString &tip);

    TwinHalf *up() const { return m_up; }
    TwinHalf *down() const { return m_down; }
    // Drawn pressed: the up half hidden, the pressed half shown.
    bool looksPressed() const { return !m_up->isVisible() && m_down->isVisible(); }
    void halvesChanged();

signals:
    // Mouse events of the half that is on top (the up half when it is shown).
    void upMouseDown(int button, int shift, int x, int y);
    void upMouseUp(int button, int shift, int x, int y);
    void upClicked();
    void downClicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    TwinHalf *m_up;
    TwinHalf *m_down;
    QString m_glyph;
    QPixmap m_upPicture, m_downPicture;
    bool m_pressOnUp = false;
    bool m_pressed = false;
};
