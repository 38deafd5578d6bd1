// TKMRSQLInsert: INSERT INTO [MEMORY] [file.]table [PASSWORD p] [(columns)] VALUES (...)[, (...)]
// or INSERT INTO table [(columns)] [(] SELECT ... [)]. Every VALUES row and the SELECT's columns
// must match the column list, or the table's field count without one (20259), and every column
// must exist, before the first row is stored; tokens after the statement raise 20260. All rows go
// in as one statement: outside a transaction a failing row leaves the table as it was.
//
// The rows go straight through the target's cursor (KMRDirectRowChanges.h), a SELECT's rows read
// in place through its result cursor unless a column of the result is a BLOB or memo; a row with
// a value only a field object stores goes through the table component, with the same result.
//
// The VALUES form on a table of the query's database file, whose parameters feed only constants,
// is kept parsed by the processor between runs (KMRParameterConstants.h), with its table
// (KMRKeptTarget.h) and the table's fields it writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/dml/KMRKeptTarget.h"
#include "engine/sql/processor/KMRParameterConstants.h"
#include "engine/sql/processor/KMRSQLCommand.h"

class TKMRExpression;
class TKMRSQLSelect;

namespace db {
class TField;
}

class TKMRSQLInsert : public TKMRSQLCommand {
 public:
  TKMRSQLInsert(TKMRLexer& lexer, TKMRSQLQueryContext& query);
  ~TKMRSQLInsert() override;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  bool KeptAfterRun() const override { return keepable_; }
  bool ReadyToRunAgain(TKMRSQLQueryContext& query) override;

  std::string TableName, DatabaseFile, Password;
  std::vector<std::string> Columns;  // empty without a column list
  // Each row's values and the token at which the row begins (for the count error's position).
  struct Row {
    std::vector<std::unique_ptr<TKMRExpression>> Values;
    int32_t Line = 0, Column = 0;
  };
  std::vector<Row> Rows;
  std::unique_ptr<TKMRSQLSelect> Select;

 private:
  void ParseColumns();
  void ParseValues();
  void ParseSelect(bool parenthesised);

  TKMRKeptTarget target_;
  // The target's fields the values go to, in order, taken at the target's open number fieldsOpen_.
  std::vector<db::TField*> fields_;
  uint64_t fieldsOpen_ = 0;
  TKMRParameterConstants constants_;
  bool keepable_ = false;
};
