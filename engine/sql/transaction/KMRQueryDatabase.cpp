/*
 * Resolves the query's session and then its database by name on every call, keeping no pointer
 * between calls.
 */
#include "engine/sql/transaction/KMRQueryDatabase.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"

TKMRDatabase& QueryDatabase(TKMRSQLQueryContext& query) {
  TKMRSession& session = SessionList().FindSession(query.GetSessionName());
  TKMRDatabase* database = session.FindDatabase(query.GetDatabaseName());
  // The lookup answers nil for an unknown name; raising here lets callers use the reference
  // without a test.
  if (database == nullptr)
    RaiseKMR(kSQLQueryDatabaseMissingCode, "Database '%s' of the query is not open", {query.GetDatabaseName()});
  return *database;
}
