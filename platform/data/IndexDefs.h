// TIndexDef / TIndexDefs: the index definitions of a dataset. Options are the framework's set,
// stored as a byte whose bits the engine reads: bit 0 primary, bit 1 unique, bit 2 descending,
// bit 3 case-insensitive, bit 4 expression, bit 5 non-maintained. Fields, DescFields and
// CaseInsFields are ";"-separated field names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/NamedList.h"

namespace db {

using TIndexOptions = uint8_t;
inline constexpr TIndexOptions ixPrimary = 1 << 0;
inline constexpr TIndexOptions ixUnique = 1 << 1;
inline constexpr TIndexOptions ixDescending = 1 << 2;
inline constexpr TIndexOptions ixCaseInsensitive = 1 << 3;
inline constexpr TIndexOptions ixExpression = 1 << 4;
inline constexpr TIndexOptions ixNonMaintained = 1 << 5;

class TIndexDef {
 public:
  std::string Name;
  std::string Fields;
  std::string DescFields;
  std::string CaseInsFields;
  TIndexOptions Options = 0;

  // Whether field `name` (one of Fields) sorts descending / ignoring case: named in the list, or
  // the list empty and the option set.
  bool IsDescending(const std::string& name) const;
  bool IsCaseInsensitive(const std::string& name) const;
};

class TIndexDefs : public TNamedList<TIndexDef> {
 public:
  // A duplicate name raises.
  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options = 0);
  // The first index whose leading fields are `fields` (";"-separated); raises
  // "No index for fields '%s'" when none.
  TIndexDef& FindIndexForFields(const std::string& fields) const;

  bool Updated = false;
};

}  // namespace db
