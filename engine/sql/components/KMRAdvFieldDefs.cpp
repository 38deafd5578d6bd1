#include "engine/sql/components/KMRAdvFieldDefs.h"

#include "engine/foundation/KMRExcept.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/List.h"

TKMRAdvFieldDef& TKMRAdvFieldDefs::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::EListError(index);
  return *items_[static_cast<size_t>(index)];
}

TKMRAdvFieldDef& TKMRAdvFieldDefs::Add() {
  items_.push_back(std::make_unique<TKMRAdvFieldDef>());
  return *items_.back();
}

void TKMRAdvFieldDefs::Assign(const TKMRAdvFieldDefs& source) {
  if (&source == this) return;
  items_.clear();
  for (const auto& item : source.items_) Add().Assign(*item);
}

int32_t TKMRAdvFieldDefs::IndexOf(std::string_view name) const {
  const std::string wanted = rtl::AnsiUpperCase(name);
  for (size_t i = 0; i < items_.size(); ++i)
    if (rtl::AnsiUpperCase(items_[i]->Name) == wanted) return static_cast<int32_t>(i);
  return -1;
}

TKMRAdvFieldDef* TKMRAdvFieldDefs::FindFieldDef(std::string_view name) const {
  const int32_t i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
}

void TKMRAdvFieldDefs::Delete(std::string_view name) {
  const int32_t i = IndexOf(name);
  if (i < 0) RaiseKMR(30349, "Field '%s' not found", {std::string(name)});
  items_.erase(items_.begin() + i);
}
