/*
 * Compares and splits names, and indexes them in an open-addressing hash table. Add and Find both
 * hash the name and let SlotOf walk to its slot or the first empty one. Reserve grows the table in
 * time for that walk to find an empty slot.
 */
#include "platform/data/NameText.h"

namespace db {

bool SameNameBytes(const char* a, const char* b, size_t n) {
  // A name is mostly written as it was defined: equal bytes need no case mapping.
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i] && UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

size_t TNameIndex::HashOf(std::string_view name) {
  // FNV-1a over the upper-case bytes: names that SameName matches hash alike.
  uint64_t h = 14695981039346656037ull;
  for (char c : name) h = (h ^ static_cast<uint8_t>(UpperAscii(c))) * 1099511628211ull;
  return static_cast<size_t>(h);
}

size_t TNameIndex::SlotOf(std::string_view name, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  // The walk stops only at a match or an empty slot, so it needs a table that is neither full nor
  // of length zero. The mask wraps correctly only for a power-of-two length.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.Position < 0 || (slot.Hash == hash && SameName(slot.Name, name))) return i;
  }
}

void TNameIndex::Reserve(int32_t count) {
  // Keeps at least half the slots free: 3 names want 8 slots, while 4 want 10 and get 16.
  const size_t wanted = 2 * static_cast<size_t>(count < 0 ? 0 : count) + 2;
  if (wanted <= slots_.size()) return;
  size_t size = 8;
  while (size < wanted) size *= 2;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  // A slot's place depends on the table's length, so each name is placed again, using its stored
  // hash.
  for (const Slot& slot : old)
    if (slot.Position >= 0) slots_[SlotOf(slot.Name, slot.Hash)] = slot;
}

void TNameIndex::Add(std::string_view name, int32_t position) {
  Reserve(used_ + 1);
  const size_t hash = HashOf(name);
  Slot& slot = slots_[SlotOf(name, hash)];
  if (slot.Position >= 0) return;
  slot = Slot{name, hash, position};
  ++used_;
}

int32_t TNameIndex::Find(std::string_view name) const {
  if (slots_.empty()) return -1;
  return slots_[SlotOf(name, HashOf(name))].Position;
}

std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> out;
  size_t i = 0;
  // After a trailing ";" i equals the length, where substr still gives an empty part, which is
  // dropped. The last part sets i one past the length, which ends the loop.
  while (i <= names.size()) {
    size_t j = names.find(';', i);
    if (j == std::string_view::npos) j = names.size();
    std::string_view part = names.substr(i, j - i);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    i = j + 1;
  }
  return out;
}

}  // namespace db
