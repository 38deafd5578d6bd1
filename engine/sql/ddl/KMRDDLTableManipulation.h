// TKMRDDLTableManipulation: the base of the table definition statements (CREATE, DROP and
// TRUNCATE TABLE). It parses the table name, the column list of CREATE TABLE (column
// definitions with their types and options, PRIMARY KEY, UNIQUE INDEX and INDEX elements) and
// the statement's end, and turns the definitions into the table component's extended field and
// index definitions. The component's maintenance operations do the work and enforce the rules
// (no definition change inside a transaction, validation of the columns).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ddl/KMRSQLFieldDef.h"
#include "engine/sql/processor/KMRSQLCommand.h"

class TKMRTable;

// One column of an index element: name, ASC/DESC, CASE/NOCASE.
struct TKMRSQLIndexColumn {
  std::string Name;
  uint8_t Descending = 0;
  uint8_t CaseInsensitive = 0;
};

struct TKMRSQLIndexRecord {
  std::string Name;  // empty: named from its kind and columns
  uint8_t Unique = 0;
  uint8_t Primary = 0;
  std::vector<TKMRSQLIndexColumn> Columns;
  // The written name, else C_PK, C_Unique or i followed by "$" and each column name.
  std::string IndexName() const;
};

class TKMRDDLTableManipulation : public TKMRSQLCommand {
 public:
  using TKMRSQLCommand::TKMRSQLCommand;

  std::string Password, DatabaseFile, TableName, Alias;
  TSQLFieldDefs Columns;
  std::vector<TKMRSQLIndexRecord> Indexes;

 protected:
  // Raises 30246 "Unexpected token" when the statement goes on past what its grammar read.
  void CheckEnd();
  void ParseTableName();
  // At "(": column definitions and index elements up to ")", past which it moves.
  void ParseColumnList();
  // The table component of the statement (not opened); with columns, its extended field
  // definitions are the column definitions.
  std::unique_ptr<TKMRTable> MakeTable(bool withColumns);
  // The index records as the table's extended index definitions (stored ones too).
  void BuildIndexDefs(TKMRTable& table) const;
  // IF NOT EXISTS at the current token, passed over; false (nothing read) without IF.
  bool ParseIfNotExists(int32_t notCode, int32_t existsCode);
  // The names of the columns (those with flag set, when a flag is given) joined by separator.
  static std::string JoinIndexColumns(const std::vector<TKMRSQLIndexColumn>& columns,
                                      uint8_t TKMRSQLIndexColumn::*flag, char separator);
  // Index columns at "(", up to the token after ")".
  void ParseIndexColumns(std::vector<TKMRSQLIndexColumn>& columns, int32_t nameCode, int32_t endCode);

 private:
  void ParseColumnDefinition();
  void ParseFieldType(TSQLFieldDef& def);
  void ParseAutoincOptions(TSQLFieldDef& def);
  void ParseDefault(TSQLFieldDef& def);
  // A number as written, with an optional sign: an integer as LARGEINT, else a FLOAT; the column
  // type is applied when the table is made.
  void ParseBoundValue(TKMRVariant& value, int32_t endCode);
  int64_t ParseInteger();
};
