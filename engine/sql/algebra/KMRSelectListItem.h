// TKMRSelectListItem: one item of a SELECT's select list as the parser leaves it and the
// operators read it: a plain field reference (table and field name), a "*" (alone or after a
// table qualifier), or a computed value with its expression. The item owns its expression until
// an operator takes it over (TakeExpression); plain fields hold none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/expressions/KMRExpression.h"

class TKMRSelectListItem : public TKMRExprSelectItem {
 public:
  std::string TableName;   // the qualifier written before the field, empty when none
  uint8_t AllFields = 0;   // "*", alone or after a table qualifier
  std::string FieldName;
  uint8_t IsExpression = 0;  // a computed value, not a plain field reference
  uint8_t Duplicate = 0;     // a plain field selected again, kept as a computed copy
  std::unique_ptr<TKMRExpression> Expression;
  std::string Alias;

  std::string GetTableName() const override { return TableName; }
  std::string GetFieldName() const override { return FieldName; }
  bool IsComputed() const override { return IsExpression != 0; }
  TKMRExpression* GetExpression() const override { return Expression.get(); }
  std::string GetAlias() const override { return Alias; }
};
