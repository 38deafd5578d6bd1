// TKMRResultDataSet: the result table of a query expression as a subquery reads it
// (TKMRExprDataSet): its visible fields (those of its cursor), row by row. Values compare
// case-sensitively; a NULL equals a NULL in Locate and sorts before every value in LocateValue.
#pragma once

#include "engine/values/expressions/KMRExprSQLServices.h"

class TKMROperandTable;

class TKMRResultDataSet : public TKMRExprDataSet {
 public:
  // table is open: a statement's result store or table component.
  explicit TKMRResultDataSet(TKMROperandTable& table) : table_(table) {}

  void First() override;
  void Next() override;
  bool Eof() override;
  int64_t RecordCount() override;
  int32_t FieldCount() override;
  std::string FieldName(int32_t n) override;
  bool Locate(const std::string& fieldName, const rtl::OleVariant& value) override;
  void ReadFieldValue(int32_t n, TKMRVariant& value) override;
  bool LocateValue(const std::string& fieldName, uint8_t op, const TKMRVariant& value) override;

 private:
  int32_t FieldIndex(const std::string& fieldName);
  TKMROperandTable& table_;
};
