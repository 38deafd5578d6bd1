/*
 * Keeps a control's field pointer and pending-change flag in step with the dataset. Dataset events
 * rebind or reset and then reach the control through callbacks; the user's change travels back
 * through UpdateData.
 */
#include "platform/ui/data/FieldDataLink.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace ui {

void FieldDataLink::SetFieldName(std::string name) {
  fieldName_ = std::move(name);
  Bind();
  Reset();
}

void FieldDataLink::Bind() {
  // Cleared first, so a closed dataset leaves no stale pointer.
  field_ = nullptr;
  if (Active() && !fieldName_.empty()) field_ = DataSet()->FindField(fieldName_);
}

bool FieldDataLink::Edit() {
  if (!CanModify()) return false;
  return db::TDataLink::Edit();
}

bool FieldDataLink::CanModify() const {
  return !ReadOnly && field_ != nullptr && !field_->ReadOnly && !field_->Calculated() && DataSet()->CanModify();
}

void FieldDataLink::Reset() {
  modified_ = false;
  Fire(OnDataChange);
}

void FieldDataLink::ActiveChanged() {
  Bind();
  modified_ = false;
  Fire(OnActiveChange);
  Fire(OnDataChange);
}

void FieldDataLink::EditingChanged() { Fire(OnEditingChange); }

void FieldDataLink::LayoutChanged() {
  Bind();
  RecordChanged(nullptr);
}

void FieldDataLink::RecordChanged(db::TField* field) {
  // Null means any field may have changed; another field's change keeps the pending edit.
  if (field != nullptr && field != field_) return;
  Reset();
}

void FieldDataLink::UpdateData() {
  if (!modified_ || field_ == nullptr) return;
  Fire(OnUpdateData);
  // Cleared last: if the callback throws, the change stays pending.
  modified_ = false;
}

}  // namespace ui
