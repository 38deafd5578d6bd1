/*
 * Owns index definitions through pointers, so a reference from Add or the index operator stays
 * good while the list grows, until Clear or Assign drops it.
 */
#include "engine/sql/components/KMRAdvIndexDefs.h"

#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/List.h"

TKMRAdvIndexDef& TKMRAdvIndexDefs::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::EListError(index);
  return *items_[static_cast<size_t>(index)];
}

TKMRAdvIndexDef& TKMRAdvIndexDefs::Add() {
  items_.push_back(std::make_unique<TKMRAdvIndexDef>());
  return *items_.back();
}

void TKMRAdvIndexDefs::Assign(const TKMRAdvIndexDefs& source, bool skipTemporary) {
  // Without this test, clearing the list would also empty the source.
  if (&source == this) return;
  items_.clear();
  for (const auto& item : source.items_) {
    if (skipTemporary &&
        (item->Temporary || rtl::AnsiUpperCase(item->Name).find("TEMPORARY") != std::string::npos))
      continue;
    Add().Assign(*item);
  }
}
