// Test double of the query component as the SQL processor sees it: names, InMemory, RequestLive
// and parameters are plain fields; opening a table for LASTAUTOINC is refused. Helpers parse one
// statement through the processor's dispatch and catch an engine error as (code, message).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "engine/values/lexer/KMRSQLParams.h"

class SQLStubQuery : public TKMRSQLQueryContext {
 public:
  std::string DatabaseName = "DB";
  std::string SessionName = "Default";
  bool InMemory = false;
  bool RequestLive = false;
  TKMRSQLParams Params;

  std::string GetDatabaseName() const override { return DatabaseName; }
  std::string GetSessionName() const override { return SessionName; }
  bool GetInMemory() const override { return InMemory; }
  bool GetRequestLive() const override { return RequestLive; }
  TKMRSQLParams& GetParams() override { return Params; }
  std::unique_ptr<TKMRExprTable> OpenTable(const std::string& sessionName, const std::string& databaseName,
                                           const std::string& tableName, bool inMemory) override;

  // Adds a text parameter.
  void AddParam(const std::string& name, const std::string& value);
};

// An engine error caught: its native code and whole message.
struct SQLError {
  int32_t Code = 0;
  std::string Message;
};

// The statements of a text, parsed one after another through the processor's dispatch (not run);
// keeps the lexer alive with the last statement.
class SQLParsed {
 public:
  SQLParsed(SQLStubQuery& query, const std::string& text);
  // Parses the next statement; false when none is left.
  bool Next();
  TKMRSQLCommand* Statement() const { return processor_.Statement.get(); }

 private:
  TKMRSQLProcessor processor_;
};

// Parses every statement of the text; the error raised, or nothing.
std::optional<SQLError> ParseError(SQLStubQuery& query, const std::string& text);
// The result table of the processor's last statement: its display names joined by "|", then one
// line per row, the fields as text joined by "|"; nothing when there is no result table.
std::vector<std::string> ResultLines(const TKMRSQLProcessor& processor);

// The message of an error as the engine's formatting constructor writes it: text, then
// " - Native error: " and the code in five places.
std::string SQLMessage(const std::string& text, int32_t code);
