// Mouse input on the pupil register as a user gives it: a course chosen on its radio button's
// indicator, an order number picked from the "Orden" cell's pick list.
#pragma once

namespace ui {
class RadioGroup;
}  // namespace ui

namespace shell {
class TFrmalumnos;
}  // namespace shell

namespace shell::test {

// Clicks the item's indicator (only the indicator and the text take clicks) and runs the events.
void Choose(ui::RadioGroup* group, int index);

// Picks `value` in the "Orden" cell of the grid's row `row` through the cell's pick list.
void PickOrder(TFrmalumnos& form, int row, int value);

}  // namespace shell::test
