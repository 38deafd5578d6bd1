// TKMRExprNodeField: a field reference of an expression. It binds either to a column of a
// relational-algebra operator of the SQL executor (reading the operator's current row) or to a
// field of an engine cursor (reading a record buffer: the value borrows the buffer's bytes, only
// MEMO and WIDEMEMO values are read into new strings). A reference of an outer query binds to the
// outer operator or the outer cursor and is marked IsOuter.
//
// Errors (EKMRException): 30197 "Field '%s' not found" (table.field) when BindToOperators finds
// the field nowhere, 30115 "Field '%s' not found" when BindToCursor does not, 30202 "Value is
// Null" for BindToCursor without a cursor, 30196 "Dataset and AO not assigned" when evaluating an
// unbound reference, 30284 "Cannot determine expression type" without a binding.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprNodeField final : public TKMRExprNode {
 public:
  TKMRCursor* Cursor = nullptr;   // borrowed
  TKMRExprAO* Operator = nullptr;     // borrowed
  void* RecordBuffer = nullptr;   // the buffer the value is read from when bound to a cursor
  std::string TableName, FieldName, ColumnName;
  int32_t FieldNo = -1;
  int32_t Offset = 0;
  TKMRAdvancedFieldType DeclaredType = aftUnknown;
  TKMRBaseFieldType StorageType = bftUnknown;
  int32_t Size = 0;
  int32_t Precision = 0;
  uint8_t IsOuter = 0;
  uint8_t BindFlag = 0;

  // With a cursor the reference binds to it at once (BindToCursor(cursor, nil, nil)). The names
  // are copied straight into the node (the parser hands views into the statement's text).
  TKMRExprNodeField(TKMRCursor* cursor, std::string_view tableName, std::string_view fieldName);

  // The physical field number of the name (or of ColumnName) in the cursor, -1 when absent.
  int32_t FindInCursor(TKMRCursor* cursor);
  bool BindToOperator(TKMRExprAO* op);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  void BindToOperators(TKMRExprAO* op, TKMRExprAO* secondOp, TKMRCursor* outerCursor) override;
  void BindToCursor(TKMRCursor* cursor, TKMRExprAO* op, TKMRCursor* outerCursor) override;
  void SetRecordBuffer(void* buffer, bool outer) override;
  TKMRAdvancedFieldType GetResultType() override;
  int32_t GetResultSize() override;
  bool CanBindTo(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, TKMRCursor* cursor) override;
  void ApplySelectListAliases(const TKMRExprSelectItems& items) override;
  bool ReferencesOnlyFields(const std::vector<std::string>& upperNames) override;

 private:
  // Reads a MEMO or WIDEMEMO field of the record buffer whole into a new STRING or WIDESTRING.
  void ReadMemo(bool wide);
};

// Whether node is a field reference; the class is final, so its exact type tells (no cast).
inline bool IsFieldNode(const TKMRExprNode* node) { return node != nullptr && typeid(*node) == typeid(TKMRExprNodeField); }
