// DBLabel: a label that shows one field of the current row (empty for Null) and follows every
// change of the row or the value. It never writes.
#pragma once

#include <QLabel>
#include <string>

#include "platform/ui/data/FieldDataLink.h"

namespace db {
class TDataSource;
}

namespace ui {

class DBLabel : public QLabel {
  Q_OBJECT

 public:
  explicit DBLabel(QWidget* parent = nullptr);

  void SetDataSource(db::TDataSource* source) { link_.SetDataSource(source); }
  void SetDataField(std::string name) { link_.SetFieldName(std::move(name)); }
  db::TField* Field() const { return link_.Field(); }

 private:
  FieldDataLink link_;
};

}  // namespace ui
