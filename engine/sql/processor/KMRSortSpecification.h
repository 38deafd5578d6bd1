// TKMRSortSpecification: one entry of an ORDER BY as written: an optional table name, a field
// name (or a column number, or a select-list alias) and the direction.
#pragma once

#include <cstdint>
#include <string>

struct TKMRSortSpecification {
  std::string TableName;
  std::string FieldName;
  uint8_t Descending = 0;
};
