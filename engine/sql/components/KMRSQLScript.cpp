/*
 * Hands the whole script to a local query component, freed on return or error.
 */
#include "engine/sql/components/KMRSQLScript.h"

#include "engine/sql/components/KMRQuery.h"

int32_t RunSQLScript(const std::string& databaseName, const std::string& script) {
  TKMRQuery query;
  query.SetDatabaseName(databaseName);
  query.SQL().SetText(script);
  query.ExecSQL();
  return query.RowsAffected();
}
