#pragma once

// What the forms mode's Find, option and popup dialogs need of the active form window. The
// form windows implement these over their sheet control; tests give them a plain workbook.

#include "formats/workbook/Workbook.h"

#include <array>
#include <functional>

namespace quorix::forms {

namespace wb = quorix::wb;

// Find Next works on the active sheet. Rows and columns are the model's, from 0.
class FindTarget {
public:
    virtual ~FindTarget() = default;
    virtual const wb::Workbook &book() const = 0;
    virtual int sheetIndex() const = 0;
    virtual wb::CellRef activeCell() const = 0;
    // Makes the cell the active cell (and the selection), as one move.
    virtual void moveActiveCell(wb::CellRef cell) = 0;
    // Whether the cell is wholly in view.
    virtual bool cellFullyInView(wb::CellRef cell) const = 0;
    // Scrolls so that the row and column are the first ones shown.
    virtual void scrollTo(int topRow, int leftCol) = 0;
    virtual void focusSheet() = 0;
};

// The six permissions of "Allow Options", in the dialog's order: Selections, Fill Range, Move
// Range, Resize Rows & Columns, Formula Editing, In Cell Editing.
using AllowOptions = std::array<bool, 6>;

// "Show Options": six display switches (Gridlines, Column Headings, Row Headings, Edit Bar,
// Formulas, Cell Types) and three settings of 0 off, 1 on, 2 automatic (Show Selections,
// horizontal and vertical scroll bar).
struct ShowOptions {
    std::array<bool, 6> switches{};
    std::array<int, 3> modes{};
    bool operator==(const ShowOptions &) const = default;
};

class OptionsTarget {
public:
    virtual ~OptionsTarget() = default;
    // A master form takes no options from these dialogs: they show its values, OK is off.
    virtual bool isMaster() const = 0;
    virtual AllowOptions allowOptions() const = 0;
    virtual void setAllowOptions(const AllowOptions &options) = 0;
    virtual ShowOptions showOptions() const = 0;
    virtual void setShowOptions(const ShowOptions &options) = 0;
};

// The active form window's targets, or null while no form window is active.
using FindTargetProvider = std::function<FindTarget *()>;
using OptionsTargetProvider = std::function<OptionsTarget *()>;

} // namespace quorix::forms
