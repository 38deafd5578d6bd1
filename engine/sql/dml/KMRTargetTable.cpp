/*
 * Prepares the table component for a statement's target and hands ownership to the caller, who
 * still has to open it.
 */
#include "engine/sql/dml/KMRTargetTable.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"

std::unique_ptr<TKMRTable> MakeTargetTable(TKMRSQLQueryContext& query, const std::string& databaseFile,
                                           const std::string& tableName, uint8_t inMemory) {
  if (!databaseFile.empty())
    RaiseKMR(kSQLStatementNotAvailableCode, "Statement '%s' is not available at line %d, column %d",
             {std::string("a table of another database file"), 1, 1});
  auto table = std::make_unique<TKMRTable>();
  table->SetSessionName(query.GetSessionName());
  table->SetDatabaseName(query.GetDatabaseName());
  table->SetTableName(tableName);
  table->SetInMemory(inMemory != 0 || query.GetInMemory());
  return table;
}
