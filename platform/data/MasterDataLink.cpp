/*
 * Resolves the master's field names to field objects and signals the detail through two callbacks.
 * A change of names, active state or layout resolves them afresh in UpdateFields, while a record
 * change only tests the fields already found.
 */
#include "platform/data/MasterDataLink.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/NameText.h"

namespace db {

void TMasterDataLink::SetFieldNames(const std::string& names) {
  if (names == fieldNames_) return;
  fieldNames_ = names;
  UpdateFields();
}

void TMasterDataLink::UpdateFields() {
  // Cleared first and refilled from a local list, so a name that is not found leaves the link with
  // no fields rather than some of them or stale pointers.
  fields_.clear();
  if (Active() && DataSet() != nullptr) {
    std::vector<TField*> found;
    for (const auto& name : SplitNames(fieldNames_)) found.push_back(&DataSet()->FieldByName(name));
    fields_ = std::move(found);
  }
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::ActiveChanged() { UpdateFields(); }

void TMasterDataLink::CheckBrowseMode() {
  if (detail_ != nullptr && detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() { UpdateFields(); }

void TMasterDataLink::RecordChanged(TField* field) {
  if (!Active() || fields_.empty() || !OnMasterChange) return;
  if (field == nullptr) {
    OnMasterChange();
    return;
  }
  for (TField* f : fields_)
    if (f == field) {
      OnMasterChange();
      // One change gives one call, even when the field is named twice.
      return;
    }
}

}  // namespace db
