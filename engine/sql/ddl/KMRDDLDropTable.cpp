/*
 * Parses a table name and deletes the table if it is there. The existence test runs with or
 * without IF EXISTS, so Parse checks those words but stores nothing about them.
 */
#include "engine/sql/ddl/KMRDDLDropTable.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/ddl/KMRDDLErrorWrap.h"

void TKMRDDLDropTable::Parse() {
  GetCurrentToken();
  if (!NextToken()) RaiseKMR(30251, "Blank SQL command");
  if (IsWord(ReservedWordId("IF"))) {
    ExpectNextToken({}, 0, "");
    if (!IsWord(ReservedWordId("EXISTS"))) RaiseTokenExpected(30485, "EXISTS");
    ExpectNextToken({}, 0, "");
  }
  ParseTableName();
  CheckEnd();
}

void TKMRDDLDropTable::Execute(TKMRSQLQueryContext&, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  std::unique_ptr<TKMRTable> table = MakeTable(false);
  WrapDDLErrors(30250, "Error dropping table: '%s'", [&] {
    // Exists is called inside the wrapper, so an error during the lookup also becomes 30250.
    if (table->Exists()) table->DeleteTable();
  });
}
