// DBGridColumn: one column of a DBGrid: the field it shows (found by name, without regard to
// case, whenever the dataset opens), its title (drawn centred unless TitleAlignment says
// otherwise), width in pixels, the alignment of its cells, whether it is shown and whether its
// cells may be edited. A non-empty PickList makes the cell editor a list of those texts; with
// AlwaysShowEditButton the list's drop-down button is drawn in every cell of the column, not
// only while editing.
#pragma once

#include <QFont>
#include <Qt>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace db {
class TField;
}

namespace ui {

struct DBGridColumn {
  std::string FieldName;
  std::string Title;
  int Width = 64;
  Qt::Alignment Alignment = Qt::AlignLeft;
  Qt::Alignment TitleAlignment = Qt::AlignHCenter;
  std::optional<QFont> TitleFont;  // the grid's title font when empty
  bool Visible = true;
  bool ReadOnly = false;
  std::vector<std::string> PickList;
  bool AlwaysShowEditButton = false;

  // Called when a value typed or picked in a cell of this column is accepted, before the grid
  // writes it into the field. The handler may change the text, or set handled to write nothing.
  std::function<void(DBGridColumn& column, std::string& text, bool& handled)> OnUpdateData;

  // The bound field while the grid's dataset is open (nullptr when it has none of that name).
  db::TField* Field() const { return field_; }

 private:
  friend class DBGrid;
  db::TField* field_ = nullptr;
};

}  // namespace ui
