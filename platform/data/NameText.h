// Field, index and parameter names compare without regard to ASCII case (the process locale never
// decides); lists of names are separated by ";".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The byte as names compare it: an ASCII lower-case letter as its upper case, others as they are.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// The bytes of two names of the same length, n of them, equal without regard to ASCII case.
bool SameNameBytes(const char* a, const char* b, size_t n);

// One bit of 64 for a name, from its length and first byte: names SameName finds equal have the
// same bit, so a name whose bit a set of names lacks is none of them.
inline uint64_t NameBit(std::string_view name) {
  const size_t key = name.size() * 7 + (name.empty() ? 0 : static_cast<uint8_t>(UpperAscii(name[0])));
  return uint64_t{1} << (key & 63);
}

// Inline: names of different lengths, the common case of a search, differ without a call.
inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameNameBytes(a.data(), b.data(), a.size());
}
// "a;b; c" → {"a", "b", "c"} (each trimmed of blanks; empty parts dropped).
std::vector<std::string> SplitNames(std::string_view names);

// The positions of a list's names, found as SameName finds them: for a name the list holds more
// than once, its first position. Built once for a run of look-ups over a list that does not change
// meanwhile (binding every field of a dataset to its definition), in place of a scan per look-up.
// It keeps views of the names: the list and its names must outlive it unchanged.
class TNameIndex {
 public:
  TNameIndex() = default;
  // name(i) for i in 0 .. count - 1, with room for `more` names added later without growing.
  template <class NameAt>
  TNameIndex(int32_t count, NameAt name, int32_t more = 0) {
    Reserve(count + more);
    for (int32_t i = 0; i < count; ++i) Add(name(i), i);
  }
  // Room for count names without growing.
  void Reserve(int32_t count);
  // A name appended to the list at position (a name already indexed keeps its first position).
  void Add(std::string_view name, int32_t position);
  // -1 when the list has no such name.
  int32_t Find(std::string_view name) const;

 private:
  struct Slot {
    std::string_view Name;
    size_t Hash = 0;
    int32_t Position = -1;  // -1: empty
  };
  static size_t HashOf(std::string_view name);
  // The slot holding the name, else the empty slot where it goes (open addressing).
  size_t SlotOf(std::string_view name, size_t hash) const;

  std::vector<Slot> slots_;  // a power of two long, at most half full
  int32_t used_ = 0;
};

}  // namespace db
