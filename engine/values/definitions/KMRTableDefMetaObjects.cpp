#include "engine/values/definitions/KMRTableDefMetaObjects.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/definitions/KMRTableDefStream.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/List.h"

void TKMRMetaObjectDefs::CheckIndex(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit) throw rtl::EListError(index);
}

void TKMRMetaObjectDefs::Add(std::unique_ptr<TKMRMetaObjectDef> item) {
  OwnItems().emplace_back(std::move(item));
  ++listChanges_;
  namesUnique_ = false;
}

std::unique_ptr<TKMRMetaObjectDef> TKMRMetaObjectDefs::CreateItem() const {
  RaiseKMR(30339, "The method '%s' not overrided in class '%s'", {"InternalAddCreated", ClassName()});
}

std::unique_ptr<TKMRMetaObjectDef> TKMRMetaObjectDefs::CloneItem(const TKMRMetaObjectDef& item) const {
  std::unique_ptr<TKMRMetaObjectDef> copy = CreateItem();
  copy->Assign(item);
  return copy;
}

TKMRMetaObjectDefs::ItemList& TKMRMetaObjectDefs::OwnItems() {
  if (!items_) {
    items_ = std::make_shared<ItemList>();
  } else if (items_.use_count() > 1) {
    items_ = std::make_shared<ItemList>(*items_);
  } else {
    // The last other holder let the list go: what it did with the list comes before our changes.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *items_;
}

void TKMRMetaObjectDefs::TakeListID() const {
  static std::atomic<uint64_t> lastListID{0};
  listID_ = lastListID.fetch_add(1, std::memory_order_relaxed) + 1;
}

TKMRMetaObjectDef* TKMRMetaObjectDefs::EditItem(int32_t index) {
  CheckIndex(index, GetCount());
  TKMRSharedDef& item = OwnItems()[static_cast<size_t>(index)];
  if (item.IsShared()) {
    item = TKMRSharedDef(CloneItem(*item));
    // Another item stands in the slot now.
    ++listChanges_;
  }
  namesUnique_ = false;
  return item.get();
}

TKMRMetaObjectDef* TKMRMetaObjectDefs::InternalAddCreated() {
  std::unique_ptr<TKMRMetaObjectDef> item = CreateItem();
  TKMRMetaObjectDef* p = item.get();
  Add(std::move(item));
  return p;
}

void TKMRMetaObjectDefs::LoadFromStream(rtl::TStream& stream) {
  Clear();
  const int32_t count = ReadDefValue<int32_t>(stream, 10159);
  CheckStoredCount(stream, count, MinStoredItemSize(), 10159);
  LoadedCount = count;
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TKMRMetaObjectDef> item = CreateItem();
    item->LoadFromStream(stream);
    Add(std::move(item));
  }
}

void TKMRMetaObjectDefs::SaveToStream(rtl::TStream& stream) const {
  WriteDefValue(stream, GetCount(), 10158);
  for (const auto& item : Items()) item->SaveToStream(stream);
}

namespace {

// A hash of the name as the list compares names (upper-cased by the program's case mapping),
// computed without making the upper-cased text.
uint64_t UpperNameHash(std::string_view name) {
  static const std::array<unsigned char, 256> upper = [] {
    std::array<unsigned char, 256> table{};
    for (size_t c = 0; c < table.size(); ++c)
      table[c] = static_cast<unsigned char>(rtl::AnsiCharUpper(static_cast<char>(c)));
    return table;
  }();
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= upper[static_cast<unsigned char>(c)];
    hash *= 1099511628211ull;
  }
  return hash;
}

// No two items share a name without regard to case. A table's definitions are copied at every
// open: the names' hashes sorted take one allocation, and only names of equal hashes are compared.
bool NamesUnique(const std::vector<TKMRSharedDef>& items) {
  if (items.size() < 2) return true;
  // The usual table's hashes sort on the stack.
  std::array<uint64_t, 64> few;
  std::vector<uint64_t> many;
  uint64_t* hashes = few.data();
  if (items.size() > few.size()) {
    many.resize(items.size());
    hashes = many.data();
  }
  uint64_t* end = hashes;
  for (const auto& item : items) *end++ = UpperNameHash(item->Name);
  std::sort(hashes, end);
  if (std::adjacent_find(hashes, end) == end) return true;
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const auto& item : items) names.push_back(rtl::AnsiUpperCase(item->Name));
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

}  // namespace

void TKMRMetaObjectDefs::ShareItems(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  items_ = source.items_;
  ++listChanges_;
  namesUnique_ = source.namesUnique_;
}

void TKMRMetaObjectDefs::AddShared(const TKMRMetaObjectDefs& source, int32_t index) {
  source.CheckIndex(index, source.GetCount());
  OwnItems().push_back(source.Items()[static_cast<size_t>(index)]);
  ++listChanges_;
  namesUnique_ = false;
}

void TKMRMetaObjectDefs::ShareChecked(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  if (source.namesUnique_ || NamesUnique(source.Items())) {
    ShareItems(source);
    namesUnique_ = source.namesUnique_ = true;
    return;
  }
  // With a repeated name the list stops at its second occurrence, as the names taken so far say.
  Clear();
  std::unordered_set<std::string> taken;
  for (const TKMRSharedDef& item : source.Items()) {
    if (!taken.insert(rtl::AnsiUpperCase(item->Name)).second) RaiseKMR(10424, "Duplicate field name %s", {item->Name});
    OwnItems().push_back(item);
    ++listChanges_;
    namesUnique_ = false;
  }
}

void TKMRMetaObjectDefs::Assign(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  if (typeid(source) == typeid(*this)) {
    ShareChecked(source);
    return;
  }
  Clear();
  const bool unique = NamesUnique(source.Items());
  // With a repeated name the copy stops at its second occurrence, as the names copied so far say.
  std::unordered_set<std::string> copied;
  Reserve(source.GetCount());
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TKMRMetaObjectDef* s = source.GetItem(i);
    if (!unique && !copied.insert(rtl::AnsiUpperCase(s->Name)).second)
      RaiseKMR(10424, "Duplicate field name %s", {s->Name});
    InternalAddCreated()->Assign(*s);
  }
  namesUnique_ = true;
}

void TKMRMetaObjectDefs::CopyLoaded(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  if (typeid(source) == typeid(*this)) {
    ShareItems(source);
  } else {
    Clear();
    Reserve(source.GetCount());
    for (const auto& item : source.Items()) InternalAddCreated()->Assign(*item);
  }
  LoadedCount = source.LoadedCount;
}

void TKMRMetaObjectDefs::Delete(int32_t index) {
  CheckIndex(index, GetCount());
  ItemList& items = OwnItems();
  items.erase(items.begin() + index);
  ++listChanges_;
}

void TKMRMetaObjectDefs::Insert(int32_t index, std::unique_ptr<TKMRMetaObjectDef> item) {
  CheckIndex(index, GetCount() + 1);
  ItemList& items = OwnItems();
  items.insert(items.begin() + index, TKMRSharedDef(std::move(item)));
  ++listChanges_;
  namesUnique_ = false;
}

void TKMRMetaObjectDefs::Move(int32_t curIndex, int32_t newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex, GetCount());
  CheckIndex(newIndex, GetCount());
  ItemList& items = OwnItems();
  TKMRSharedDef item = std::move(items[static_cast<size_t>(curIndex)]);
  items.erase(items.begin() + curIndex);
  items.insert(items.begin() + newIndex, std::move(item));
  ++listChanges_;
}

void TKMRMetaObjectDefs::Clear() {
  // At once (every open and close of a table clears several lists).
  if (!items_ || items_->empty()) return;
  items_.reset();
  ++listChanges_;
}

void TKMRMetaObjectDefs::SetItem(int32_t index, std::unique_ptr<TKMRMetaObjectDef> item) {
  CheckIndex(index, GetCount());
  OwnItems()[static_cast<size_t>(index)] = TKMRSharedDef(std::move(item));
  ++listChanges_;
  namesUnique_ = false;
}

int32_t TKMRMetaObjectDefs::IndexOfName(std::string_view name) const {
  const ItemList& items = Items();
  // Compared character by character as their upper cases (no upper-case copy of either made):
  // names of another length never match.
  for (size_t i = 0; i < items.size(); ++i)
    if (rtl::AnsiSameText(items[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

const TKMRMetaObjectDef* TKMRMetaObjectDefs::FindByName(std::string_view name) const {
  const int32_t i = IndexOfName(name);
  return i < 0 ? nullptr : Items()[static_cast<size_t>(i)].get();
}

int32_t TKMRMetaObjectDefs::IndexOfID(int32_t objectID) const {
  const ItemList& items = Items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]->ObjectID == objectID) return static_cast<int32_t>(i);
  }
  return -1;
}

const TKMRMetaObjectDef* TKMRMetaObjectDefs::FindByID(int32_t objectID) const {
  const int32_t i = IndexOfID(objectID);
  return i < 0 ? nullptr : Items()[static_cast<size_t>(i)].get();
}
