/*
 * Deletes rows by parsing the statement a second time as a SELECT. Parse copies the tokens behind
 * "SELECT *" into a lexer of their own, and the row selection parses them there. Execute opens the
 * selection and then the target, and inside one row statement takes the quickest way that applies:
 * all records at once, the first row again and again, or bookmark by bookmark. RowsAffected stays
 * 0 until the row statement has returned, so a failed run also ends its selection with 0 changed
 * rows.
 */
#include "engine/sql/dml/KMRSQLDelete.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/dml/KMRDirectRowChanges.h"
#include "engine/sql/dml/KMRStatementRunner.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/values/lexer/KMRLexer.h"

TKMRSQLDelete::TKMRSQLDelete(TKMRLexer& lexer, TKMRSQLQueryContext& query) : TKMRSQLCommand(lexer, query) {}

TKMRSQLDelete::~TKMRSQLDelete() = default;

void TKMRSQLDelete::Parse() {
  GetCurrentToken();
  const TToken first = Token;
  selectLexer_ = std::make_unique<TKMRLexer>("", false, nullptr);
  selectLexer_->AddCommand();
  // The made tokens start as copies of the statement's first token and so keep its line and column
  // for error messages. "DELETE FROM t WHERE a = 1" is parsed as "SELECT * FROM t WHERE a = 1".
  TToken select = first;
  select.TokenType = tktReservedWord;
  select.ReservedWord = ReservedWordId("SELECT");
  select.Text = "SELECT";
  select.Value = nullptr;
  selectLexer_->AddToken(select);
  TToken star = first;
  star.TokenType = tktString;
  star.ReservedWord = kNoReservedWord;
  star.Text = "*";
  star.Value = nullptr;
  selectLexer_->AddToken(star);
  bool any = false;
  while (NextToken()) {
    selectLexer_->AddToken(Token);
    TToken copy;
    // The token is read back from the second lexer because the condition is parsed from that
    // lexer's value, which has to be paired with the one in the original statement.
    if (Token.Value != nullptr && selectLexer_->GetCurrentToken(copy)) constants_.AddCopy(copy.Value, Token.Value);
    any = true;
  }
  if (!any) RaiseKMR(30224, "Unexpected end of SQL command found at line %d, column %d", {first.Line, first.Column});
  rows_.Parse(*selectLexer_, Query);
  if (rows_.InMemory() || Query.GetInMemory()) return;
  rows_.CollectParameterConstants(constants_);
  keepable_ = constants_.Covers(Lexer);
}

bool TKMRSQLDelete::ReadyToRunAgain(TKMRSQLQueryContext& query) {
  // The values are taken first; if that fails, the target is not opened at all. The 0 fits because
  // Parse leaves keepable_ false for memory tables.
  return constants_.TakeValues() && target_.OpenUnchanged(query, "", rows_.TableName(), 0);
}

void TKMRSQLDelete::Execute(TKMRSQLQueryContext& query, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  RowsAffected = 0;
  // Leaving the function destroys these in reverse order, so the selection ends before the
  // target's run does. A selection that is refused raises before the target is opened.
  TKMRKeptTarget::RunScope run(target_, RowsAffected);
  TKMRRowSelectionScope selection(rows_, query, RowsAffected);
  target_.Open(query, "", rows_.TableName(), rows_.InMemory() ? 1 : 0);
  TKMRTable* target = &target_.Table();
  TKMRRowStatementOptions options;
  options.InTransaction = target->Database() != nullptr && target->Database()->InTransaction();
  options.LockTableData = true;
  options.LockedCode = 20223;
  int32_t deleted = 0;
  RunRowStatement(*target->Cursor(), options, [&] {
    if (rows_.AllRows()) {
      // On a file no other user shares every row goes at once, without being read.
      if (auto* cursor = dynamic_cast<TKMRLocalCursor*>(target->Cursor()); cursor != nullptr) {
        const int64_t all = cursor->DeleteAllRecords();
        // A negative count means the records were not deleted this way and the next way is tried;
        // 0 is a finished run on an empty table.
        if (all >= 0) {
          deleted = static_cast<int32_t>(all);
          return;
        }
      }
      // No other writer can add a row under the statement lock: the rows are deleted from the
      // first on, as many as the table holds, without a walk for bookmarks.
      if (!options.InTransaction) {
        const int32_t count = target->RecordCount();
        for (target->First(); deleted < count && !target->IsEmpty(); ++deleted) target->Delete();
        return;
      }
    }
    // Every matching row is known before the first goes.
    const std::vector<db::TBookmark> bookmarks = rows_.Collect(nullptr);
    TKMRDirectRowChanges direct(*target, {});
    for (const db::TBookmark& bookmark : bookmarks) {
      // When the direct way is not usable or declines the row, the table component deletes the
      // same bookmark, and the row is counted once either way.
      if (direct.Usable() && direct.Delete(bookmark)) {
        ++deleted;
        continue;
      }
      target->GotoBookmark(bookmark);
      target->Delete();
      ++deleted;
    }
  });
  RowsAffected = deleted;
}
