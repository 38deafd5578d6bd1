// MakeTargetTable: the table component through which a statement reads or changes one table of
// the query's database: the query's session and database, the table name, and in memory when
// MEMORY was written or the query is in memory. Not opened. A table of another database file is
// refused (20921), as the SELECT refuses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TKMRSQLQueryContext;
class TKMRTable;

std::unique_ptr<TKMRTable> MakeTargetTable(TKMRSQLQueryContext& query, const std::string& databaseFile,
                                           const std::string& tableName, uint8_t inMemory);
