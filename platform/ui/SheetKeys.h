// The keys that the answer sheets' item controls (AnswerCell, ScoreSelector) handle alike:
// - Left and Right, with any modifier, belong to the sheet: the control hands them to the sheet's
//   arrow handler and never acts on them itself (no caret move, no step of a list's value);
// - Enter and Return are taken by the control, so that they never reach the form and press its
//   default button.
#pragma once

#include <functional>

class QKeyEvent;

namespace ui {

// Called with -1 for Left and +1 for Right; the sheet moves the focus (or does nothing).
using ArrowHandler = std::function<void(int step)>;

// If the event is Left or Right: hands it to `handler` (when set), accepts it and returns true.
bool TakeArrowKey(QKeyEvent* event, const ArrowHandler& handler);

// Whether the event is Enter or Return.
bool IsEnterKey(const QKeyEvent* event);

}  // namespace ui
