// TFieldDef / TFieldDefs: the definitions a dataset's fields are made from. FieldNo is the
// definition's own number (1-based, given when added, kept when others are removed): a field
// takes it from its definition, never from its position. Updated says whether the list reflects
// the dataset (a property change marks it stale; the dataset reads it again on demand).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/FieldType.h"

namespace db {

class TFieldDef {
 public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;
  bool Required = false;
  bool ReadOnly = false;
  int32_t FieldNo = 0;
  int32_t Precision = 0;
};

class TFieldDefs {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TFieldDef& operator[](int32_t index) const;  // EDatabaseError out of range
  // Adds a definition numbered after the highest so far; a duplicate name raises.
  TFieldDef& Add(const std::string& name, TFieldType type, int32_t size = 0, bool required = false);
  TFieldDef* Find(const std::string& name) const;  // case-insensitive; nullptr when absent
  int32_t IndexOf(const std::string& name) const;
  void Delete(int32_t index);
  void Clear();
  void Assign(const TFieldDefs& other);

  bool Updated = false;

 private:
  std::vector<std::unique_ptr<TFieldDef>> items_;
};

}  // namespace db
