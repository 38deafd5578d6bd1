#include "platform/ui/ScoreSelector.h"

#include <QKeyEvent>

namespace ui {

void ScoreSelector::keyPressEvent(QKeyEvent* event) {
  if (TakeArrowKey(event, arrows_)) return;
  if (IsEnterKey(event)) return event->accept();  // an open list takes its keys in its own popup
  DropDownList::keyPressEvent(event);
}

}  // namespace ui
