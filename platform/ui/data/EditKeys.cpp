/*
 * Judges a key press by its key code, shortcuts and text alone, without looking at any box.
 */
#include "platform/ui/data/EditKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace ui {

bool ChangesText(const QKeyEvent& event) {
  if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Undo) ||
      event.matches(QKeySequence::Redo))
    return true;
  switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      break;
  }
  const QString text = event.text();
  // Ctrl and Meta combinations count as commands, not typing; Shift and Alt do not disqualify a
  // printable character.
  return !text.isEmpty() && text.at(0).isPrint() &&
         !(event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

}  // namespace ui
