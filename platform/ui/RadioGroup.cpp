#include "platform/ui/RadioGroup.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>

#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"

namespace ui {

// An item whose check state only the group sets: a click (or Space, or an arrow key, which Qt
// turns into a click) becomes a request to the group.
class RadioItem : public QRadioButton {
 public:
  RadioItem(RadioGroup& group, int index, const QString& text)
      : QRadioButton(text, &group), group_(group), index_(index) {
    setAutoExclusive(false);
  }

 protected:
  void nextCheckState() override {
    RunGuarded([this] { group_.UserChoose(index_); });
  }

  // Arrow keys move to the neighbour item and choose it, as in a group of exclusive buttons.
  void keyPressEvent(QKeyEvent* event) override {
    int step = 0;
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Left: step = -1; break;
      case Qt::Key_Down:
      case Qt::Key_Right: step = 1; break;
      default: return QRadioButton::keyPressEvent(event);
    }
    const int next = index_ + step;
    if (next < 0 || next >= group_.Count()) return event->accept();
    event->accept();
    group_.Item(next)->setFocus(Qt::OtherFocusReason);
    group_.Item(next)->click();
  }

 private:
  RadioGroup& group_;
  int index_;
};

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent), grid_(new QGridLayout(this)) {}

void RadioGroup::SetCaption(const std::string& caption) { setTitle(ToQString(caption)); }

void RadioGroup::SetItems(const std::vector<std::string>& items) {
  for (QRadioButton* button : buttons_) delete button;
  buttons_.clear();
  index_ = -1;
  for (size_t i = 0; i < items.size(); ++i) buttons_.push_back(new RadioItem(*this, int(i), ToQString(items[i])));
  Relayout();
}

void RadioGroup::SetColumns(int columns) {
  columns_ = std::max(1, columns);
  Relayout();
}

void RadioGroup::Relayout() {
  for (QRadioButton* button : buttons_) grid_->removeWidget(button);
  const int count = Count();
  const int rows = (count + columns_ - 1) / columns_;
  for (int i = 0; i < count; ++i) grid_->addWidget(buttons_[size_t(i)], rows ? i % rows : 0, rows ? i / rows : 0);
  // Tab reaches the items in their order, whatever the columns.
  for (int i = 1; i < count; ++i) setTabOrder(buttons_[size_t(i - 1)], buttons_[size_t(i)]);
}

void RadioGroup::SetItemIndex(int index) {
  index_ = index >= 0 && index < Count() ? index : -1;
  ShowIndex();
}

void RadioGroup::ShowIndex() {
  for (int i = 0; i < Count(); ++i) buttons_[size_t(i)]->setChecked(i == index_);
}

void RadioGroup::UserChoose(int index) {
  if (index == index_) return ShowIndex();
  if (changing_ && !changing_(index)) return ShowIndex();
  index_ = index;
  ShowIndex();
  emit Changed(index);
}

void RadioGroup::SetItemColor(int index, const QColor& color) {
  QRadioButton* button = buttons_.at(size_t(index));
  QPalette palette = button->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  button->setPalette(palette);
}

QColor RadioGroup::ItemColor(int index) const { return buttons_.at(size_t(index))->palette().color(QPalette::WindowText); }

}  // namespace ui
