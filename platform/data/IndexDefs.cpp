#include "platform/data/IndexDefs.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/NameText.h"

namespace db {

namespace {

bool ListHas(const std::string& list, const std::string& name) {
  for (const auto& n : SplitNames(list))
    if (SameName(n, name)) return true;
  return false;
}

}  // namespace

bool TIndexDef::IsDescending(const std::string& name) const {
  return DescFields.empty() ? (Options & ixDescending) != 0 : ListHas(DescFields, name);
}

bool TIndexDef::IsCaseInsensitive(const std::string& name) const {
  return CaseInsFields.empty() ? (Options & ixCaseInsensitive) != 0 : ListHas(CaseInsFields, name);
}

TIndexDef& TIndexDefs::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) DatabaseError(kSFieldIndexError);
  return *items_[static_cast<size_t>(index)];
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  if (Find(name) != nullptr) DatabaseErrorFmt(kSDuplicateIndexName, {name});
  auto def = std::make_unique<TIndexDef>();
  def->Name = name;
  def->Fields = fields;
  def->Options = options;
  items_.push_back(std::move(def));
  return *items_.back();
}

TIndexDef* TIndexDefs::Find(const std::string& name) const {
  int32_t i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

int32_t TIndexDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameName(items_[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) const {
  const auto wanted = SplitNames(fields);
  for (const auto& d : items_) {
    const auto have = SplitNames(d->Fields);
    if (wanted.empty() || have.size() < wanted.size()) continue;
    bool match = true;
    for (size_t i = 0; i < wanted.size() && match; ++i) match = SameName(wanted[i], have[i]);
    if (match) return *d;
  }
  DatabaseErrorFmt(kSNoIndexForFields, {fields});
}

void TIndexDefs::Delete(int32_t index) {
  (void)(*this)[index];
  items_.erase(items_.begin() + index);
}

void TIndexDefs::Clear() { items_.clear(); }

void TIndexDefs::Assign(const TIndexDefs& other) {
  if (&other == this) return;
  items_.clear();
  for (const auto& d : other.items_) items_.push_back(std::make_unique<TIndexDef>(*d));
}

}  // namespace db
