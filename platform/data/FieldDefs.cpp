#include "platform/data/FieldDefs.h"

#include <algorithm>

#include "platform/data/DatabaseError.h"
#include "platform/data/NameText.h"

namespace db {

TFieldDef& TFieldDefs::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) DatabaseError(kSFieldIndexError);
  return *items_[static_cast<size_t>(index)];
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int32_t size, bool required) {
  if (Find(name) != nullptr) DatabaseErrorFmt(kSDuplicateFieldName, {name});
  NativeDataSize(type, size);  // rejects a negative size
  int32_t next = 1;
  for (const auto& d : items_) next = std::max(next, d->FieldNo + 1);
  auto def = std::make_unique<TFieldDef>();
  def->Name = name;
  def->DataType = type;
  def->Size = type == ftGuid ? kGuidSize : size;
  def->Required = required;
  def->FieldNo = next;
  items_.push_back(std::move(def));
  return *items_.back();
}

TFieldDef* TFieldDefs::Find(const std::string& name) const {
  int32_t i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

int32_t TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameName(items_[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

void TFieldDefs::Delete(int32_t index) {
  (void)(*this)[index];
  items_.erase(items_.begin() + index);
}

void TFieldDefs::Clear() { items_.clear(); }

void TFieldDefs::Assign(const TFieldDefs& other) {
  if (&other == this) return;
  items_.clear();
  for (const auto& d : other.items_) items_.push_back(std::make_unique<TFieldDef>(*d));
}

}  // namespace db
