// TKMRExprNodeSystem: the two system values. LASTAUTOINC(table, field) holds its table open from
// creation to destruction (through the query, KMRExprSQLServices.h) and gives the last
// autoincrement value the session produced for the field, as LARGEINT. ROWNUM counts its own
// evaluations: every evaluation gives the next number, from 1, as INTEGER.
//
// Errors: 30337 "Field '%s' not found" when the table lacks the field; 30338 "Unknown operator:
// '%s'" for another code; opening the table raises what the table component raises.
#pragma once

#include <memory>
#include <string>

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprQuery;
class TKMRExprTable;

class TKMRExprNodeSystem : public TKMRExprNode {
 public:
  std::string TableName, FieldName;
  uint8_t InMemory = 0;
  std::string DatabaseName, SessionName;
  TKMRExprQuery* Query = nullptr;  // borrowed; opens the table
  std::unique_ptr<TKMRExprTable> Table;
  TKMRAdvancedFieldType FieldType = aftUnknown;
  int32_t RowCount = 0;

  // ROWNUM.
  TKMRExprNodeSystem();
  // LASTAUTOINC: opens the table and looks the field up.
  TKMRExprNodeSystem(TKMRExprQuery& query, const std::string& fieldName, const std::string& tableName,
                     bool inMemory, const std::string& databaseName, const std::string& sessionName);
  ~TKMRExprNodeSystem() override;

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  TKMRAdvancedFieldType GetResultType() override;
  int32_t GetResultSize() override { return 0; }
};
