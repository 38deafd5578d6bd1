// DBComboBox: a drop-down list (no typing) on one field of the current row. The entry whose text
// equals the field's value is selected; none for Null or a value that is not among the entries.
// Choosing an entry puts the dataset into edit mode and writes the entry's text into the field
// at once; when the field cannot be written the choice is undone.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "platform/ui/data/FieldDataLink.h"

namespace db {
class TDataSource;
}

namespace ui {

class DBComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit DBComboBox(QWidget* parent = nullptr);

  void SetDataSource(db::TDataSource* source) { link_.SetDataSource(source); }
  void SetDataField(std::string name) { link_.SetFieldName(std::move(name)); }
  db::TField* Field() const { return link_.Field(); }
  // Replaces the entries (Windows-1252 texts) and selects the field's value among them.
  void SetItems(const std::vector<std::string>& items);

 private:
  void Load();
  void Choose(int index);

  FieldDataLink link_;
};

}  // namespace ui
