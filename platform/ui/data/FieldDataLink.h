// FieldDataLink: the data link of a control that shows one field of the current row (edit box,
// label, list, radio group, memo). It finds its field by name (without regard to case) whenever
// the dataset opens or its layout changes, and tells the control through callbacks:
// DataChange when the row or the field's value changed (the control reloads its display),
// EditingChange when the dataset enters or leaves edit mode, UpdateData when the dataset asks the
// controls for their pending values before a post. The control calls Modified() when the user
// changed its display and Edit() before it does; Reset() drops a pending change.
//
// The link never copies rows: the control reads its field from the dataset's current buffer.
#pragma once

#include <functional>
#include <string>

#include "platform/data/DataLink.h"

namespace db {
class TDataSource;
class TField;
}  // namespace db

namespace ui {

class FieldDataLink : public db::TDataLink {
 public:
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string name);
  // The bound field; nullptr while inactive or when the dataset has no field of that name.
  db::TField* Field() const { return field_; }

  // Puts the dataset into edit mode (through the data source's AutoEdit); true when editing.
  bool Edit();
  // Whether the field can be written now: bound, not read-only, dataset modifiable.
  bool CanModify() const;
  bool IsModified() const { return modified_; }
  // The user changed the control's display; UpdateData will be asked for before a post.
  void Modified() { modified_ = true; }
  // Drops a pending change and reloads the display.
  void Reset();

  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(db::TField* field) override;
  void UpdateData() override;

 private:
  void Bind();
  static void Fire(const std::function<void()>& f) {
    if (f) f();
  }

  std::string fieldName_;
  db::TField* field_ = nullptr;
  bool modified_ = false;
};

// What every single-field data-aware control offers: its data source, the name of its field and
// the bound field. The control sets the link's callbacks.
class DataBound {
 public:
  void SetDataSource(db::TDataSource* source) { link_.SetDataSource(source); }
  void SetDataField(std::string name) { link_.SetFieldName(std::move(name)); }
  db::TField* Field() const { return link_.Field(); }
  FieldDataLink& DataLink() { return link_; }

 protected:
  FieldDataLink link_;
};

}  // namespace ui
