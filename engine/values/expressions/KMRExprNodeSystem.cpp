/*
 * Supplies an expression with a table's last autoincrement value or a running row number, chosen
 * by the operator code the constructor sets. The LASTAUTOINC form opens its table and resolves the
 * field's type while being constructed, so later calls can use both without checking; the ROWNUM
 * form touches no table and keeps only a counter.
 */
#include "engine/values/expressions/KMRExprNodeSystem.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "platform/rtl/Checked.h"

TKMRExprNodeSystem::TKMRExprNodeSystem() : TKMRExprNode(eoRowNum, 1, 0) {}

TKMRExprNodeSystem::TKMRExprNodeSystem(TKMRExprQuery& query, const std::string& fieldName,
                                       const std::string& tableName, bool inMemory, const std::string& databaseName,
                                       const std::string& sessionName)
    : TKMRExprNode(eoLastAutoInc, 1, 0),
      TableName(tableName),
      FieldName(fieldName),
      InMemory(inMemory ? 1 : 0),
      DatabaseName(databaseName),
      SessionName(sessionName),
      Query(&query) {
  Table = query.OpenTable(SessionName, DatabaseName, TableName, InMemory != 0);
  FieldType = Table->FindFieldType(FieldName);
  // Raising here leaves the constructor, so the destructor never runs; the already built Table
  // member is still destroyed, which closes the table.
  if (FieldType == aftUnknown) RaiseKMR(30337, "Field '%s' not found", {FieldName});
}

TKMRExprNodeSystem::~TKMRExprNodeSystem() = default;

// A LASTAUTOINC copy goes through the full constructor again: it opens a table of its own and can
// raise the same errors.
TKMRExprNodePtr TKMRExprNodeSystem::Clone() const {
  std::unique_ptr<TKMRExprNodeSystem> copy;
  if (Op == eoLastAutoInc && Query != nullptr)
    copy = std::make_unique<TKMRExprNodeSystem>(*Query, FieldName, TableName, InMemory != 0, DatabaseName,
                                                SessionName);
  else
    copy = std::make_unique<TKMRExprNodeSystem>();
  CloneInto(*copy);
  return copy;
}

TKMRVariant& TKMRExprNodeSystem::GetValue() {
  switch (Op) {
    case eoLastAutoInc:
      Value.Clear(bftLargeInt);
      Value.SetAsLargeInt(Table->LastAutoInc(FieldName));
      break;
    case eoRowNum:
      // Counting comes before storing, so the first call gives 1; reading the value twice for one
      // row uses up two numbers.
      RowCount = rtl::CheckedAdd(RowCount, 1);
      Value.Clear(bftInteger);
      Value.SetAsInteger(RowCount);
      break;
    default: RaiseKMR(30338, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
  return Value;
}

TKMRAdvancedFieldType TKMRExprNodeSystem::GetResultType() {
  switch (Op) {
    case eoLastAutoInc: return FieldType;
    case eoRowNum: return aftInteger;
    default: return aftUnknown;
  }
}
