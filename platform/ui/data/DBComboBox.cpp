/*
 * Ties the list to the field in both directions: Load shows the field's value and Choose writes
 * the user's choice, with Load undoing a choice that fails or is refused.
 */
#include "platform/ui/data/DBComboBox.h"

#include "platform/data/Field.h"
#include "platform/ui/Guard.h"

namespace ui {

DBComboBox::DBComboBox(QWidget* parent) : DropDownList(parent) {
  link_.OnDataChange = [this] { Load(); };
  connect(this, &DropDownList::Chosen, this, [this] {
    if (!RunGuarded([this] { Choose(); })) Load();
  });
}

void DBComboBox::SetItems(const std::vector<std::string>& items) {
  SetEntries(items);
  Load();
}

void DBComboBox::Load() {
  db::TField* field = link_.Field();
  SetValue(field != nullptr ? field->AsString() : std::string());
}

void DBComboBox::Choose() {
  // Copied before Edit, so that a reload during Edit cannot replace the choice.
  const std::string chosen = Value();
  if (!link_.Edit()) return Load();
  link_.Field()->SetAsString(chosen);
}

}  // namespace ui
