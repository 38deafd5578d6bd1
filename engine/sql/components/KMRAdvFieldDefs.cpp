/*
 * Keeps a list of field definitions that several lists may share until one of them is about to
 * change. Calls that hand out or remove a definition go through Lend, which gives the list its own
 * copy and sets the lent mark; Assign reads that mark on its source to choose between sharing and
 * copying.
 */
#include "engine/sql/components/KMRAdvFieldDefs.h"

#include "engine/foundation/KMRExcept.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/List.h"

namespace {

// An own copy of each definition.
template <class Items>
std::shared_ptr<Items> CopyOf(const Items& items) {
  auto copy = std::make_shared<Items>();
  copy->reserve(items.size());
  for (const auto& item : items) {
    copy->push_back(std::make_unique<TKMRAdvFieldDef>());
    copy->back()->Assign(*item);
  }
  return copy;
}

}  // namespace

TKMRAdvFieldDefs::Items& TKMRAdvFieldDefs::Lend() const {
  if (!items_)
    items_ = std::make_shared<Items>();
  else if (items_.use_count() > 1)
    items_ = CopyOf(*items_);
  lent_ = true;
  return *items_;
}

// The index is checked before Lend, so a bad one neither copies the list nor marks it lent.
TKMRAdvFieldDef& TKMRAdvFieldDefs::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::EListError(index);
  return *Lend()[static_cast<size_t>(index)];
}

const TKMRAdvFieldDef& TKMRAdvFieldDefs::Read(int32_t index) const {
  if (index < 0 || index >= Count()) throw rtl::EListError(index);
  return *(*items_)[static_cast<size_t>(index)];
}

TKMRAdvFieldDef& TKMRAdvFieldDefs::Add() {
  Items& items = Lend();
  // Each definition has its own allocation, so references handed out earlier survive the vector's
  // growth.
  items.push_back(std::make_unique<TKMRAdvFieldDef>());
  return *items.back();
}

void TKMRAdvFieldDefs::Assign(const TKMRAdvFieldDefs& source) {
  if (&source == this) return;
  if (!source.lent_) {
    AssignShared(source);
    return;
  }
  Clear();
  // The source's items_ cannot be null here: lent_ is set only by Lend, which makes the list
  // first, and is reset wherever the list is dropped or replaced.
  items_ = CopyOf(*source.items_);
}

void TKMRAdvFieldDefs::AssignShared(const TKMRAdvFieldDefs& source) {
  if (&source == this) return;
  items_ = source.items_;
  lent_ = false;
  // From here on both lists copy before lending; a reference taken from the source earlier would
  // bypass that and change both.
  source.lent_ = false;
}

int32_t TKMRAdvFieldDefs::IndexOf(std::string_view name) const {
  if (!items_) return -1;
  const std::string wanted = rtl::AnsiUpperCase(name);
  for (size_t i = 0; i < items_->size(); ++i)
    if (rtl::AnsiUpperCase((*items_)[i]->Name) == wanted) return static_cast<int32_t>(i);
  return -1;
}

TKMRAdvFieldDef* TKMRAdvFieldDefs::FindFieldDef(std::string_view name) const {
  const int32_t i = IndexOf(name);
  // The position found before Lend still holds after it, since a copy keeps the order.
  return i < 0 ? nullptr : Lend()[static_cast<size_t>(i)].get();
}

void TKMRAdvFieldDefs::Delete(std::string_view name) {
  const int32_t i = IndexOf(name);
  if (i < 0) RaiseKMR(30349, "Field '%s' not found", {std::string(name)});
  Items& items = Lend();
  items.erase(items.begin() + i);
}
