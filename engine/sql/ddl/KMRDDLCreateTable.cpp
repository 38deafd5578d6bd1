/*
 * Parses a table name with its column list and creates the table from them. MakeTable copies the
 * columns into the component, and the index definitions follow once the table is known not to
 * exist.
 */
#include "engine/sql/ddl/KMRDDLCreateTable.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/ddl/KMRDDLErrorWrap.h"

void TKMRDDLCreateTable::Parse() {
  GetCurrentToken();
  if (!NextToken()) RaiseKMR(30249, "Blank SQL command");
  IfNotExists = ParseIfNotExists(30486, 30487) ? 1 : 0;
  ParseTableName();
  ParseColumnList();
  CheckEnd();
}

void TKMRDDLCreateTable::Execute(TKMRSQLQueryContext&, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  std::unique_ptr<TKMRTable> table = MakeTable(true);
  if (table->Exists()) {
    if (IfNotExists != 0) return;
    RaiseKMR(30247, "Cannot create table. Table '%s' already exists", {TableName});
  }
  // The existence check stays outside the wrapper, so 30247 reaches the caller under its own code.
  WrapDDLErrors(30248, "Error creating table: '%s'", [&] {
    BuildIndexDefs(*table);
    table->CreateTable();
  });
}
