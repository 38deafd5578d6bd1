// Test double of a relational-algebra operator (TKMRExprAO): named output columns of a table, the
// values of one current row, optional inputs and the kind flags, and a record of the conditions
// attached to it. FindFields matches names and tables ignoring case ("*" matches every column).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRVariant.h"

struct ExprFakeColumn {
  std::string Table;
  std::string Name;
  TKMRAdvancedFieldType Type = aftInteger;
  int32_t Size = 0;
};

class ExprFakeOperator : public TKMRExprAO {
 public:
  std::vector<ExprFakeColumn> Columns;
  std::vector<std::unique_ptr<TKMRVariant>> Row;  // one value per column
  TKMRExprAO* First = nullptr;
  TKMRExprAO* Second = nullptr;
  bool Join = false;
  bool Outer = false;
  bool GroupBy = false;
  std::vector<std::unique_ptr<TKMRExpression>> Conditions;

  ExprFakeOperator() = default;
  explicit ExprFakeOperator(std::vector<ExprFakeColumn> columns);

  // Sets the current row: one text per column, "NULL" for a NULL, each set into a value of the
  // column's storage type through the conversion rules.
  void SetRow(const std::vector<std::string>& texts);

  int32_t FindFields(const std::string& fieldName, const std::string& tableName, bool excludeHidden, bool flag,
                     TKMRIntegerArray& result, bool secondFlag) override;
  TKMRFieldMatches MatchFields(const std::string& fieldName, const std::string& tableName, bool excludeHidden,
                               bool flag, bool secondFlag) override;
  std::string GetFieldName(int32_t n) override;
  int32_t GetOutputFieldNo(int32_t n) override { return n; }
  TKMRAdvancedFieldType GetFieldType(int32_t n) override;
  int32_t GetFieldSize(int32_t n) override;
  int32_t GetFieldPrecision(int32_t) override { return 0; }
  void GetFieldValue(int32_t n, TKMRVariant& value) override;
  void AddCondition(std::unique_ptr<TKMRExpression> condition) override;
  TKMRExprAO* FirstInput() override { return First; }
  TKMRExprAO* SecondInput() override { return Second; }
  bool IsJoin() const override { return Join; }
  bool IsOuterJoin() const override { return Outer; }
  bool IsGroupBy() const override { return GroupBy; }

  // The dumps of the attached conditions, in order.
  std::vector<std::string> ConditionDumps() const;
};

// Collects the (table, field) pairs ExtractJoinConditions hands over.
class ExprFakeFields : public TKMRExprFields {
 public:
  std::vector<std::string> Items;  // "table.field"
  void Add(const std::string& tableName, const std::string& fieldName) override {
    Items.push_back(tableName + "." + fieldName);
  }
};
