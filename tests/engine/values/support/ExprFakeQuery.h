// Test double of the SQL processor as the expression layer sees it (TKMRExprQuery): a query
// expression is read from the lexer from its SELECT up to the first unmatched ")" (or the end of
// the statement) and looked up by its text (tokens joined by blanks) among the registered
// selects, which give the result columns and the rows (computed at each run, so that a correlated
// select can read the outer operator). Counts creations, runs and operator trees; tables for
// LASTAUTOINC are registered by name with their fields' types and last values.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/values/expressions/KMRExprSQLServices.h"
#include "tests/engine/values/support/ExprFakeOperator.h"

using ExprFakeRows = std::vector<std::vector<std::optional<std::string>>>;

struct ExprFakeSelect {
  std::vector<ExprFakeColumn> Columns;
  std::function<ExprFakeRows(TKMRExprAO* outerOperator, TKMRCursor* outerCursor)> Rows;
  bool Correlated = false;  // its conditions cannot all be applied without the outer query
};

struct ExprFakeTableField {
  TKMRAdvancedFieldType Type = aftInteger;
  int64_t LastAutoInc = 0;
};

class ExprFakeQuery : public TKMRExprQuery {
 public:
  std::map<std::string, ExprFakeSelect> Selects;  // by text
  std::map<std::string, std::map<std::string, ExprFakeTableField>> Tables;
  std::string DatabaseName = "DB";
  std::string SessionName = "Default";
  bool InMemory = false;
  int CreateCount = 0;
  int ExecuteCount = 0;
  int BuildCount = 0;
  std::vector<std::string> OpenedTables;  // "session/database/table/memory"

  std::string GetDatabaseName() const override { return DatabaseName; }
  std::string GetSessionName() const override { return SessionName; }
  bool GetInMemory() const override { return InMemory; }
  std::unique_ptr<TKMRExprUnion> CreateUnion(TKMRLexer& lexer) override;
  std::unique_ptr<TKMRExprTable> OpenTable(const std::string& sessionName, const std::string& databaseName,
                                           const std::string& tableName, bool inMemory) override;

  // Registers a select of one column of the given type with fixed rows.
  void AddSelect(const std::string& text, TKMRAdvancedFieldType type, const std::vector<std::optional<std::string>>& values,
                 bool correlated = false);
};
