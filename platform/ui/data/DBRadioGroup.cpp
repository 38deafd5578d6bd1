/*
 * Maps the chosen item to a field value by its index in values_, which runs parallel to the
 * captions. A user's choice must first get the link into edit mode, then is written at once. Load
 * goes the other way, from field to item.
 */
#include "platform/ui/data/DBRadioGroup.h"

#include "platform/data/Field.h"
#include "platform/ui/Guard.h"

namespace ui {

DBRadioGroup::DBRadioGroup(QWidget* parent) : RadioGroup(parent) {
  link_.OnDataChange = [this] { Load(); };
  SetChangingHandler([this](int) { return link_.Edit(); });
  connect(this, &RadioGroup::Changed, this, [this](int index) {
    // A failed write reloads, so the group shows the field's value again.
    if (!RunGuarded([this, index] { link_.Field()->SetAsString(values_[static_cast<size_t>(index)]); })) Load();
  });
}

void DBRadioGroup::SetValueItems(std::vector<ValueItem> items) {
  std::vector<std::string> captions;
  values_.clear();
  for (ValueItem& item : items) {
    captions.push_back(std::move(item.caption));
    values_.push_back(std::move(item.value));
  }
  SetItems(captions);
  Load();
}

void DBRadioGroup::Load() {
  db::TField* field = link_.Field();
  int chosen = -1;
  if (field != nullptr && !field->IsNull()) {
    const std::string value = field->AsString();
    // The search stops at the first match, so of items with equal values the earliest is chosen.
    for (size_t i = 0; i < values_.size() && chosen < 0; ++i)
      if (values_[i] == value) chosen = static_cast<int>(i);
  }
  SetItemIndex(chosen);
}

}  // namespace ui
