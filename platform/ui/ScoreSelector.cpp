#include "platform/ui/ScoreSelector.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include "platform/ui/QtText.h"

namespace ui {

ScoreSelector::ScoreSelector(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setCurrentIndex(-1);
  // activated is the user's choice only; currentIndexChanged also follows the program's.
  connect(this, &QComboBox::activated, this, [this](int) { emit Chosen(); });
}

void ScoreSelector::SetEntries(const std::vector<std::string>& entries) {
  const QSignalBlocker blocker(this);
  clear();
  for (const std::string& entry : entries) addItem(ToQString(entry));
  setCurrentIndex(-1);
}

void ScoreSelector::SetValue(std::string_view text) {
  const QSignalBlocker blocker(this);
  setCurrentIndex(text.empty() ? -1 : findText(ToQString(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

std::string ScoreSelector::Value() const { return HasChoice() ? FromQString(currentText()) : std::string(); }

void ScoreSelector::keyPressEvent(QKeyEvent* event) {
  if (TakeArrowKey(event, arrows_)) return;
  if (IsEnterKey(event)) return event->accept();  // an open list takes its keys in its own popup
  QComboBox::keyPressEvent(event);
}

}  // namespace ui
