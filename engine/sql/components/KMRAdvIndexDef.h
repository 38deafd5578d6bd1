// TKMRAdvIndexDef: the extended definition of one index: its field lists (";"-separated; a ","
// counts as ";" when they are read), the framework's option bits, the key length of each column
// and whether the engine made it for one session only (never stored).
#pragma once

#include <cstdint>
#include <string>

class TKMRAdvIndexDef {
 public:
  std::string Name;
  std::string Fields;
  std::string DescFields;
  std::string CaseInsFields;
  // bit 0 primary, bit 1 unique, bit 2 descending, bit 3 case-insensitive.
  uint8_t Options = 0;
  // One integer per column: the characters of a text column that go into the key; an empty or
  // missing entry means 20.
  std::string MaxIndexedSizes;
  bool Temporary = false;

  void Assign(const TKMRAdvIndexDef& source) { *this = source; }
};
