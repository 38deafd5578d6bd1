#include "platform/data/Fields.h"

#include <algorithm>

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/NameText.h"

namespace db {

TField& TFields::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) DatabaseError(kSFieldIndexError);
  return *items_[static_cast<size_t>(index)];
}

TField* TFields::FindField(const std::string& name) const {
  for (TField* f : items_)
    if (SameName(f->FieldName(), name)) return f;
  return nullptr;
}

int32_t TFields::IndexOf(const TField* field) const {
  auto it = std::find(items_.begin(), items_.end(), field);
  return it == items_.end() ? -1 : static_cast<int32_t>(it - items_.begin());
}

void TFields::Add(TField* field) {
  if (IndexOf(field) < 0) items_.push_back(field);
}

void TFields::Remove(TField* field) { items_.erase(std::remove(items_.begin(), items_.end(), field), items_.end()); }

}  // namespace db
