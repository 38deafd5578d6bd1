// DBLabel: a label that shows one field of the current row (empty for Null) and follows every
// change of the row or the value. It never writes.
#pragma once

#include <QLabel>
#include <string>

#include "platform/ui/data/FieldDataLink.h"

namespace ui {

class DBLabel : public QLabel, public DataBound {
  Q_OBJECT

 public:
  explicit DBLabel(QWidget* parent = nullptr);
};

}  // namespace ui
