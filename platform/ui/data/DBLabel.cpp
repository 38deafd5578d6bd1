/*
 * Copies the bound field's text into the label on each data change of the link, clearing it
 * without a field.
 */
#include "platform/ui/data/DBLabel.h"

#include "platform/data/Field.h"
#include "platform/ui/QtText.h"

namespace ui {

DBLabel::DBLabel(QWidget* parent) : QLabel(parent) {
  link_.ReadOnly = true;
  link_.OnDataChange = [this] {
    db::TField* field = link_.Field();
    setText(field != nullptr ? ToQString(field->AsString()) : QString());
  };
}

}  // namespace ui
