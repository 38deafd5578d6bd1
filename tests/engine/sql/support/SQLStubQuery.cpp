#include "tests/engine/sql/support/SQLStubQuery.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLCursorCommand.h"
#include "platform/data/Field.h"
#include "platform/rtl/Format.h"

std::unique_ptr<TKMRExprTable> SQLStubQuery::OpenTable(const std::string&, const std::string&, const std::string& tableName,
                                                       bool) {
  RaiseKMR(30000, "Table '%s' is not available to this test", {tableName});
}

void SQLStubQuery::AddParam(const std::string& name, const std::string& value) {
  TKMRSQLParam& param = Params.AddParam();
  param.Name = name;
  param.SetAsString(value);
}

SQLParsed::SQLParsed(SQLStubQuery& query, const std::string& text) : processor_(query) {
  // The lexer gets the address of the query's parameters, so the query must outlive this object.
  processor_.Lexer = std::make_unique<TKMRLexer>(text, false, &query.Params);
}

bool SQLParsed::Next() { return processor_.ParseNextStatement(*processor_.Lexer); }

std::optional<SQLError> ParseError(SQLStubQuery& query, const std::string& text) {
  try {
    // Built inside the try, so that an engine error from creating the lexer is caught too.
    SQLParsed parsed(query, text);
    while (parsed.Next()) {
    }
  } catch (const EKMRException& e) {
    return SQLError{e.NativeError(), e.what()};
  }
  return std::nullopt;
}

std::string SQLMessage(const std::string& text, int32_t code) {
  // Code 700 is padded with two spaces to fill the five places.
  return text + rtl::Format(" - Native error: %5d", {code});
}

std::vector<std::string> ResultLines(const TKMRSQLProcessor& processor) {
  auto* command = dynamic_cast<TKMRSQLCursorCommand*>(processor.Statement.get());
  TKMRTable* result = command == nullptr ? nullptr : command->ResultTable();
  if (result == nullptr) return {};
  std::vector<std::string> lines;
  std::string header;
  for (int32_t i = 0; i < result->FieldCount(); ++i) header += (i ? "|" : "") + result->Fields()[i].DisplayName();
  lines.push_back(header);
  // Reading moves the result table's own cursor and leaves it at the end.
  for (result->First(); !result->Eof(); result->Next()) {
    std::string line;
    for (int32_t i = 0; i < result->FieldCount(); ++i) line += (i ? "|" : "") + result->Fields()[i].AsString();
    lines.push_back(line);
  }
  return lines;
}
