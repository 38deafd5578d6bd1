/*
 * Splits a dotted name into file, table and index, then deletes the index from the opened table.
 */
#include "engine/sql/ddl/KMRDDLDropIndex.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRTable.h"

void TKMRDDLDropIndex::Parse() {
  GetCurrentToken();
  if (!NextToken()) RaiseKMR(30278, "Unexpected end of SQL command found at line %d, column %d", {Token.Line, Token.Column});
  // Copied before ParseTableName moves on, so that 30498 can report where a lone name began.
  const TToken first = Token;
  ParseTableName();
  // The grammar reads file.table: here it is table.index, or a third name after one more dot.
  if (HasToken() && Token.TokenType == tktDot) {
    if (!NextToken())
      RaiseKMR(30281, "Unexpected end of SQL command found at line %d, column %d", {Token.Line, Token.Column});
    IndexName = TokenName();
    NextToken();
  } else {
    if (DatabaseFile.empty())
      RaiseKMR(30498, "Table name expected, but '%s' found at line %d, column %d", {TableName, first.Line, first.Column});
    // For "t.i" the name parser has put t in DatabaseFile and i in TableName, so both move down
    // one place and the file becomes empty. "f.t.i" took the branch above and keeps f and t as
    // they were read.
    IndexName = TableName;
    TableName = DatabaseFile;
    DatabaseFile.clear();
  }
  if (HasToken() && IsWord(ReservedWordId("PASSWORD"))) {
    ExpectNextToken({tktQuotedString, tktParameter}, 30282,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    Password = TokenName();
    NextToken();
  }
  CheckEnd();
}

void TKMRDDLDropIndex::Execute(TKMRSQLQueryContext&, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  std::unique_ptr<TKMRTable> table = MakeTable(false);
  table->SuppressCreateIfMissing = true;
  table->Open();
  table->DeleteIndex(IndexName);
  table->Close();
}
