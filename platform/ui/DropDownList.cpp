/*
 * Wraps a non-editable combo box so that program changes stay silent and user choices are
 * signalled. SetEntries and SetValue block the object's signals while they work, and Chosen is
 * relayed from activated. The entered_ flag, shared by the two focus handlers, pairs each Exited
 * with an earlier Entered.
 */
#include "platform/ui/DropDownList.h"

#include <QApplication>
#include <QFocusEvent>
#include <QSignalBlocker>

#include "platform/rtl/CaseMapping.h"
#include "platform/ui/QtText.h"

namespace ui {

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setCurrentIndex(-1);
  // activated is the user's choice only; currentIndexChanged also follows the program's.
  connect(this, &QComboBox::activated, this, [this](int) { emit Chosen(); });
}

void DropDownList::SetEntries(const std::vector<std::string>& entries) {
  const QSignalBlocker blocker(this);
  clear();
  for (const std::string& entry : entries) addItem(ToQString(entry));
  // Adding the first item to an empty combo box selects it, so the choice is cleared after
  // filling.
  setCurrentIndex(-1);
}

void DropDownList::SetValue(std::string_view text, bool ignoreCase) {
  const QSignalBlocker blocker(this);
  int found = -1;
  const std::string wanted = ignoreCase ? rtl::AnsiUpperCase(text) : std::string(text);
  // An empty text skips the loop, so found stays -1 and the choice is cleared even if an entry is
  // empty.
  for (int i = 0; !text.empty() && i < count() && found < 0; ++i) {
    const std::string entry = FromQString(itemText(i));
    if ((ignoreCase ? rtl::AnsiUpperCase(entry) : entry) == wanted) found = i;
  }
  setCurrentIndex(found);
}

std::string DropDownList::Value() const { return HasChoice() ? FromQString(currentText()) : std::string(); }

void DropDownList::SetColor(const QColor& color) {
  color_ = color;
  Restyle();
}

void DropDownList::SetFrameColor(const QColor& color) {
  frame_ = color;
  Restyle();
}

// The style sheet is replaced whole, so both colours are written each time.
void DropDownList::Restyle() {
  setStyleSheet(QStringLiteral("QComboBox { background-color: %1; border: 1px solid %2; padding-left: 3px; } "
                               "QComboBox QAbstractItemView { background-color: %1; }")
                    .arg(color_.name(), frame_.name()));
}

void DropDownList::hidePopup() {
  QComboBox::hidePopup();
  emit ClosedUp();
}

void DropDownList::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // Focus coming back from the drop-down part or another window finds the flag still set and
  // signals nothing.
  if (entered_) return;
  entered_ = true;
  emit Entered();
}

void DropDownList::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // The drop-down part and other windows take the focus only for a while.
  const Qt::FocusReason reason = event->reason();
  // May be null when no widget has the focus; the reason alone then decides.
  const QWidget* next = QApplication::focusWidget();
  if (!entered_ || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
      (next && next->window() != window()))
    return;
  entered_ = false;
  emit Exited();
}

}  // namespace ui
