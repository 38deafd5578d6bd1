// DBRadioGroup: the forms' radio group (RadioGroup.h: columns, item colours) on one field of the
// current row. Each item stands for a value; the item whose value equals the field's text is
// chosen, none for Null or a value no item has. A user's choice puts the dataset into edit mode
// and writes the item's value into the field at once; when the field cannot be written the choice
// is refused (the group keeps the changing handler for this).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/RadioGroup.h"
#include "platform/ui/data/FieldDataLink.h"

namespace ui {

class DBRadioGroup : public RadioGroup, public DataBound {
  Q_OBJECT

 public:
  struct ValueItem {
    std::string caption;
    std::string value;
  };

  explicit DBRadioGroup(QWidget* parent = nullptr);

  // Replaces the items and chooses the field's value among them.
  void SetValueItems(std::vector<ValueItem> items);

 private:
  void Load();

  std::vector<std::string> values_;
};

}  // namespace ui
