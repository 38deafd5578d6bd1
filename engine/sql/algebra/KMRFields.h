// TKMRFields: a list of field references (table name, possibly empty, and field name) as GROUP BY,
// join keys and the column lists of set operations name them. Names keep the case written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/values/expressions/KMRExprSQLServices.h"

struct TKMRFieldRef {
  std::string TableName;
  std::string FieldName;
};

class TKMRFields : public TKMRExprFields {
 public:
  void Add(const std::string& tableName, const std::string& fieldName) override {
    Items.push_back(TKMRFieldRef{tableName, fieldName});
  }
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }

  std::vector<TKMRFieldRef> Items;
};
