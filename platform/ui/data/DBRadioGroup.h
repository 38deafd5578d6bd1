// DBRadioGroup: a framed group of radio buttons on one field of the current row. Each item has a
// caption and the value it stands for; the item whose value equals the field's text is checked,
// none for Null or a value no item has. Clicking an item puts the dataset into edit mode and
// writes its value into the field at once; when the field cannot be written the check follows
// the field again. Items are laid out in Columns columns, filled top to bottom.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <string>
#include <vector>

#include "platform/ui/data/FieldDataLink.h"

class QGridLayout;
class QRadioButton;

namespace db {
class TDataSource;
}

namespace ui {

class DBRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  struct Item {
    std::string caption;
    std::string value;
  };

  explicit DBRadioGroup(QWidget* parent = nullptr);

  void SetDataSource(db::TDataSource* source) { link_.SetDataSource(source); }
  void SetDataField(std::string name) { link_.SetFieldName(std::move(name)); }
  db::TField* Field() const { return link_.Field(); }
  void SetItems(std::vector<Item> items, int columns = 1);
  // The checked item, -1 for none.
  int ItemIndex() const { return buttons_.checkedId(); }
  QRadioButton* Button(int index) const;

 private:
  void Load();
  void Choose(int index);

  FieldDataLink link_;
  std::vector<Item> items_;
  QButtonGroup buttons_;
  QGridLayout* grid_;
};

}  // namespace ui
