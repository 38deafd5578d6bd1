#include "platform/ui/AnswerCell.h"

#include <QKeyEvent>

#include "platform/rtl/CaseMapping.h"
#include "platform/ui/QtText.h"

namespace ui {

AnswerCell::AnswerCell(QWidget* parent) : QLineEdit(parent) {
  setAlignment(Qt::AlignCenter);
  setContextMenuPolicy(Qt::NoContextMenu);  // its menu pastes
  setAcceptDrops(false);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  filter_ = [](char typed) -> std::optional<char> {
    if (static_cast<unsigned char>(typed) < 0x20 || typed == '\x7F') return std::nullopt;
    return rtl::AnsiCharUpper(typed);
  };
}

std::string AnswerCell::Text() const { return FromQString(text()); }

// QLineEdit::setText cuts the text to maxLength; the box keeps the default (no practical limit),
// because typing, not the length limit, is what keeps a typed answer to one character.
void AnswerCell::SetText(std::string_view text) { setText(ToQString(text)); }

void AnswerCell::CaretToStart() {
  setSelection(0, 0);
  deselect();
  setCursorPosition(0);
}

void AnswerCell::Refuse() {
  setFocus(Qt::OtherFocusReason);
  CaretToStart();
  emit Refused();
}

void AnswerCell::keyPressEvent(QKeyEvent* event) {
  if (TakeArrowKey(event, arrows_)) return;
  event->accept();
  if (IsEnterKey(event) || event->key() == Qt::Key_Backspace) return Refuse();
  if (event->matches(QKeySequence::Paste)) return;
  if (event->key() == Qt::Key_Delete || event->text().isEmpty()) return QLineEdit::keyPressEvent(event);
  const std::string typed = FromQString(event->text());
  const std::optional<char> accepted = typed.size() == 1 ? filter_(typed[0]) : std::nullopt;
  if (!accepted) return Refuse();
  setText(QString(ToQString(std::string_view(&*accepted, 1))));
  emit Entered(*accepted);
}

void AnswerCell::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);  // selects the whole text when reached by Tab
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
    CaretToStart();
}

void AnswerCell::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  emit Clicked();
}

}  // namespace ui
