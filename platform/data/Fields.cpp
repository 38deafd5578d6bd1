#include "platform/data/Fields.h"

#include <algorithm>

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/NameText.h"

namespace db {

void TFields::IndexError() { DatabaseError(kSFieldIndexError); }

TField* TFields::FindField(const std::string& name) const {
  for (TField* f : items_)
    if (SameName(f->FieldName(), name)) return f;
  return nullptr;
}

int32_t TFields::IndexOf(const TField* field) const {
  auto it = std::find(items_.begin(), items_.end(), field);
  return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

// A field is in the list of its dataset only (TField::DataSet), so a field bound elsewhere or to
// none needs no search. A field is in the list once: a dataset's own fields leave it last first.
void TFields::Add(TField* field) {
  if (field->DataSet() == nullptr || IndexOf(field) < 0) items_.push_back(field);
}

void TFields::Remove(TField* field) {
  if (!items_.empty() && items_.back() == field) {
    items_.pop_back();
    return;
  }
  auto it = std::find(items_.begin(), items_.end(), field);
  if (it != items_.end()) items_.erase(it);
}

}  // namespace db
