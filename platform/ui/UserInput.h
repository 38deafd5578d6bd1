// Which events are the user's input (mouse buttons and moves, keys, wheel, shortcuts, context
// menus, touch and tablet): the events that a window held back from the user swallows, while
// repaints and every other event go on.
#pragma once

#include <QEvent>

namespace ui {

bool IsUserInput(QEvent::Type type);

}  // namespace ui
