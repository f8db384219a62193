#pragma once

// The Format toolbar's two popups: the border popup (twelve preset buttons) and the colour
// popup (the active sheet's 56 palette colours in 7 rows of 8). Both are frameless popups shown
// under their toolbar button; a click anywhere else hides them and changes nothing. A preset
// button or a colour cell reports its choice and hides the popup.

#include "formats/workbook/Format.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QToolButton;

namespace quorix::forms {

class frmBorders : public QWidget
{
    Q_OBJECT
public:
    explicit frmBorders(QWidget *parent = nullptr);
    // The one border popup, created on first use.
    static frmBorders *Instance(QWidget *owner = nullptr);

    // Shows the popup under `button`; a click on preset i runs `apply` with i.
    void showUnder(QWidget *button, std::function<void(int)> apply);
    // What a click on button i does (also for tests and assistive technology).
    void clickPreset(int index);

    std::array<QToolButton *, 12> btnBorders{};

    // The presets' names, by index ("Thin bottom").
    static QString presetName(int index);

private:
    std::function<void(int)> m_apply;
};

// The palette grid: 7 x 8 colour cells of 200 twips; the marked cell has a frame.
class PaletteGrid : public QWidget
{
    Q_OBJECT
public:
    explicit PaletteGrid(QWidget *parent = nullptr);
    void setColors(const std::array<wb::ColorRef, 56> &colors, std::optional<int> mark);
    std::optional<int> mark() const { return m_mark; }
    wb::ColorRef color(int entry) const { return m_colors[size_t(entry - 1)]; }
    // The palette entry (1..56) under a point of the grid, or nothing.
    std::optional<int> entryAt(const QPoint &p) const;
    QSize sizeHint() const override;

signals:
    void picked(int entry);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::array<wb::ColorRef, 56> m_colors{};
    std::optional<int> m_mark;
    int m_cursor = 1; // the keyboard's cell
};

class frmColors : public QWidget
{
    Q_OBJECT
public:
    explicit frmColors(QWidget *parent = nullptr);
    static frmColors *Instance(QWidget *owner = nullptr);

    // Shows the palette under `button`, marking the last cell that holds `current` (none when
    // no cell does); choosing entry i runs `apply` with i.
    void showUnder(QWidget *button, const std::array<wb::ColorRef, 56> &palette,
                   wb::ColorRef current, std::function<void(int)> apply);
    void pick(int entry);

    PaletteGrid *Colors = nullptr;

private:
    std::function<void(int)> m_apply;
};

} // namespace quorix::forms
