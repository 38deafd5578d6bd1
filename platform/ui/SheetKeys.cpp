/*
 * Consumes Left and Right for the sheet's controls even when no handler is set, and recognises the
 * main and the keypad Enter alike.
 */
#include "platform/ui/SheetKeys.h"

#include <QKeyEvent>

namespace ui {

bool TakeArrowKey(QKeyEvent* event, const ArrowHandler& handler) {
  if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) return false;
  event->accept();
  if (handler) handler(event->key() == Qt::Key_Left ? -1 : 1);
  return true;
}

bool IsEnterKey(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

}  // namespace ui
