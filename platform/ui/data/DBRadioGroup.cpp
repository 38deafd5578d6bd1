#include "platform/ui/data/DBRadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

#include "platform/data/Field.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"

namespace ui {

DBRadioGroup::DBRadioGroup(QWidget* parent) : QGroupBox(parent), grid_(new QGridLayout(this)) {
  link_.OnDataChange = [this] { Load(); };
  connect(&buttons_, &QButtonGroup::idClicked, this, [this](int index) {
    if (!RunGuarded([this, index] { Choose(index); })) Load();
  });
}

void DBRadioGroup::SetItems(std::vector<Item> items, int columns) {
  for (QAbstractButton* button : buttons_.buttons()) {
    buttons_.removeButton(button);
    delete button;
  }
  items_ = std::move(items);
  if (columns < 1) columns = 1;
  const int rows = (static_cast<int>(items_.size()) + columns - 1) / columns;
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* button = new QRadioButton(ToQString(items_[i].caption), this);
    buttons_.addButton(button, static_cast<int>(i));
    grid_->addWidget(button, static_cast<int>(i) % rows, static_cast<int>(i) / rows);
  }
  Load();
}

QRadioButton* DBRadioGroup::Button(int index) const { return static_cast<QRadioButton*>(buttons_.button(index)); }

void DBRadioGroup::Load() {
  db::TField* field = link_.Field();
  int checked = -1;
  if (field != nullptr && !field->IsNull()) {
    const std::string value = field->AsString();
    for (size_t i = 0; i < items_.size() && checked < 0; ++i)
      if (items_[i].value == value) checked = static_cast<int>(i);
  }
  if (checked >= 0) {
    buttons_.button(checked)->setChecked(true);
    return;
  }
  // An exclusive group keeps one button checked; unchecking needs it non-exclusive for a moment.
  buttons_.setExclusive(false);
  for (QAbstractButton* button : buttons_.buttons()) button->setChecked(false);
  buttons_.setExclusive(true);
}

void DBRadioGroup::Choose(int index) {
  if (!link_.Edit()) {
    Load();
    return;
  }
  link_.Field()->SetAsString(items_[static_cast<size_t>(index)].value);
}

}  // namespace ui
