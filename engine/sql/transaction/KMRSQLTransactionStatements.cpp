/*
 * Parses the three transaction statements and passes each on to the query's database. Parsing only
 * checks the words and, for COMMIT, notes FLUSH; nothing touches the database until Execute, where
 * a database that is not open raises before any request is made.
 */
#include "engine/sql/transaction/KMRSQLTransactionStatements.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/transaction/KMRQueryDatabase.h"

namespace {

constexpr int16_t kStart = ReservedWordId("START");
constexpr int16_t kTransaction = ReservedWordId("TRANSACTION");
constexpr int16_t kCommit = ReservedWordId("COMMIT");
constexpr int16_t kFlush = ReservedWordId("FLUSH");
constexpr int16_t kRollback = ReservedWordId("ROLLBACK");

}  // namespace

void TKMRSQLStartTransaction::Parse() {
  if (!GetCurrentToken()) RaiseKMR(30457, "Blank SQL command");
  if (!IsWord(kStart)) RaiseTokenExpected(30458, "START");
  if (!NextToken())
    RaiseKMR(30459, "Unexpected end of SQL command found at line %d, column %d", {Token.Line, Token.Column});
  if (!IsWord(kTransaction)) RaiseTokenExpected(30460, "TRANSACTION");
}

void TKMRSQLStartTransaction::Execute(TKMRSQLQueryContext& query, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  QueryDatabase(query).StartTransaction();
}

void TKMRSQLCommit::Parse() {
  // Cleared so that parsing again does not keep an earlier FLUSH.
  Flush = 0;
  if (!GetCurrentToken()) RaiseKMR(30461, "Blank SQL command");
  if (!IsWord(kCommit)) RaiseTokenExpected(30462, "COMMIT");
  // Reads to the end of the tokens and passes over other words, so COMMIT WORK FLUSH also sets
  // Flush.
  while (NextToken())
    if (IsWord(kFlush)) Flush = 1;
}

void TKMRSQLCommit::Execute(TKMRSQLQueryContext& query, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  QueryDatabase(query).Commit(Flush != 0);
}

// Stops at ROLLBACK itself; what follows is not looked at.
void TKMRSQLRollback::Parse() {
  if (!GetCurrentToken()) RaiseKMR(30463, "Blank SQL command");
  if (!IsWord(kRollback)) RaiseTokenExpected(30464, "ROLLBACK");
}

void TKMRSQLRollback::Execute(TKMRSQLQueryContext& query, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  QueryDatabase(query).Rollback();
}
