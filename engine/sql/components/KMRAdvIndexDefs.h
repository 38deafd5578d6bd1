// TKMRAdvIndexDefs: the ordered, owning list of a table's extended index definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/components/KMRAdvIndexDef.h"

class TKMRAdvIndexDefs {
 public:
  TKMRAdvIndexDefs() = default;
  TKMRAdvIndexDefs(const TKMRAdvIndexDefs&) = delete;
  TKMRAdvIndexDefs& operator=(const TKMRAdvIndexDefs&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Position 0 .. Count - 1; outside raises the run-time list's index error.
  TKMRAdvIndexDef& operator[](int32_t index) const;
  TKMRAdvIndexDef& Add();
  void Clear() { items_.clear(); }
  // Clear, then a copy of each definition; with skipTemporary, the temporary ones and those whose
  // upper-cased name contains "TEMPORARY" are left out.
  void Assign(const TKMRAdvIndexDefs& source, bool skipTemporary);

 private:
  std::vector<std::unique_ptr<TKMRAdvIndexDef>> items_;
};
