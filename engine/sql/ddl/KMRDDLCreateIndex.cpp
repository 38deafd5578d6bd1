/*
 * Reads one index description and adds it to an existing table. Parse fills the Index record and
 * the table name, and Execute opens the table, passes the columns on as semicolon-separated name
 * lists and closes it again.
 */
#include "engine/sql/ddl/KMRDDLCreateIndex.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRTable.h"

namespace {

constexpr const char* kIndexKeyword = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kOnKeyword = "'ON' keyword expected, but '%s' found at line %d, column %d";

}  // namespace

void TKMRDDLCreateIndex::Parse() {
  if (!GetCurrentToken()) RaiseKMR(30266, "Blank SQL command");
  if (IsWord(ReservedWordId("UNIQUE"))) {
    Index.Unique = 1;
    ExpectNextToken({tktReservedWord}, 30267, kIndexKeyword);
    if (!IsWord(ReservedWordId("INDEX"))) RaiseFound(30268, kIndexKeyword);
  }
  // With or without UNIQUE, the current token is now the one before the name. Reserved words are
  // accepted as index names.
  ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord}, 30269,
                  "index name expected, but '%s' found at line %d, column %d");
  Index.Name = Token.Text;
  ExpectNextToken({tktReservedWord}, 30270, kOnKeyword);
  if (!IsWord(ReservedWordId("ON"))) RaiseFound(30271, kOnKeyword);
  ExpectNextToken({}, 0, "");
  ParseTableName();
  if (!HasToken() || Token.TokenType != tktLeftParenthesis)
    RaiseFound(30273, "'(' symbol expected, but '%s' found at line %d, column %d");
  ParseIndexColumns(Index.Columns, 30274, 30277);
  CheckEnd();
}

void TKMRDDLCreateIndex::Execute(TKMRSQLQueryContext&, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  std::unique_ptr<TKMRTable> table = MakeTable(false);
  table->SuppressCreateIfMissing = true;
  table->Open();
  // For a unique index on (a DESC, b NOCASE) the arguments after the name are "a;b", 2, "a" and
  // "b": all columns, the unique option, the descending ones and the case-insensitive ones.
  table->AddIndex(Index.Name, JoinIndexColumns(Index.Columns, nullptr, ';'), static_cast<uint8_t>(Index.Unique != 0 ? 2 : 0),
                  JoinIndexColumns(Index.Columns, &TKMRSQLIndexColumn::Descending, ';'),
                  JoinIndexColumns(Index.Columns, &TKMRSQLIndexColumn::CaseInsensitive, ';'));
  table->Close();
}
