// TKMRQueryTable: a table an expression of a query reads facts of (the declared type of a field,
// the last autoincrement value of the session), opened read-only for its lifetime.
#pragma once

#include <memory>
#include <string>

#include "engine/values/expressions/KMRExprSQLServices.h"

class TKMRTable;

class TKMRQueryTable : public TKMRExprTable {
 public:
  TKMRQueryTable(const std::string& sessionName, const std::string& databaseName, const std::string& tableName,
                 bool inMemory);
  ~TKMRQueryTable() override;
  TKMRAdvancedFieldType FindFieldType(const std::string& fieldName) override;
  int64_t LastAutoInc(const std::string& fieldName) override;

 private:
  std::unique_ptr<TKMRTable> table_;
};
