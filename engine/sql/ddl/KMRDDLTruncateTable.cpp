/*
 * Reads a TRUNCATE statement to its end, then empties the table through a component made for that
 * one run, so a syntax error surfaces before any row is touched.
 */
#include "engine/sql/ddl/KMRDDLTruncateTable.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/ddl/KMRDDLErrorWrap.h"

void TKMRDDLTruncateTable::Parse() {
  GetCurrentToken();
  if (!NextToken()) RaiseKMR(30490, "Blank SQL command");
  if (IsWord(ReservedWordId("TABLE"))) ExpectNextToken({}, 0, "");
  ParseTableName();
  CheckEnd();
}

void TKMRDDLTruncateTable::Execute(TKMRSQLQueryContext&, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  std::unique_ptr<TKMRTable> table = MakeTable(false);
  WrapDDLErrors(30491, "Error truncating table: '%s'", [&] { table->EmptyTable(); });
}
