// TKMRAdvFieldDefs: the ordered, owning list of a table's extended field definitions. Names are
// found upper-cased (the program's 8-bit case mapping), so without regard to case.
//
// Errors: Delete of an unknown name raises EKMRException 30349 "Field '%s' not found".
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/sql/components/KMRAdvFieldDef.h"

class TKMRAdvFieldDefs {
 public:
  TKMRAdvFieldDefs() = default;
  TKMRAdvFieldDefs(const TKMRAdvFieldDefs&) = delete;
  TKMRAdvFieldDefs& operator=(const TKMRAdvFieldDefs&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Position 0 .. Count - 1; outside raises the run-time list's index error.
  TKMRAdvFieldDef& operator[](int32_t index) const;
  // Appends a definition with the defaults of TKMRAdvFieldDef.
  TKMRAdvFieldDef& Add();
  void Clear() { items_.clear(); }
  // Clear, then a copy of each of source's definitions.
  void Assign(const TKMRAdvFieldDefs& source);
  void Delete(std::string_view name);
  TKMRAdvFieldDef* FindFieldDef(std::string_view name) const;
  // The position of the definition of that name, -1 when none.
  int32_t IndexOf(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TKMRAdvFieldDef>> items_;
};
