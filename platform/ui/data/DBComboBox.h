// DBComboBox: the forms' drop-down list (DropDownList.h: no typing, no entry chosen until one
// matches) on one field of the current row. The entry whose text equals the field's value is
// chosen; none for Null or a value that is not among the entries. A user's choice puts the
// dataset into edit mode and writes the entry's text into the field at once; when the field
// cannot be written the choice is undone.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/DropDownList.h"
#include "platform/ui/data/FieldDataLink.h"

namespace ui {

class DBComboBox : public DropDownList, public DataBound {
  Q_OBJECT

 public:
  explicit DBComboBox(QWidget* parent = nullptr);

  // Replaces the entries and chooses the field's value among them.
  void SetItems(const std::vector<std::string>& items);

 private:
  void Load();
  void Choose();
};

}  // namespace ui
