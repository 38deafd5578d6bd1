/*
 * Runs an UPDATE in two passes: it reads every matching row and computes its new values, then
 * writes them by bookmark. Parse reads the SET part itself and hands table, alias, password and
 * WHERE to the row selection as a made SELECT. Execute binds the SET expressions to the
 * selection's table operator, because the old values are read there, while the changes go to a
 * separately opened target. Outside a transaction a failed row statement is tried again from the
 * start. RowsAffected stays 0 until one attempt succeeds.
 */
#include "engine/sql/dml/KMRSQLUpdate.h"

#include <cstddef>
#include <deque>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/dml/KMRAssignVariantToField.h"
#include "engine/sql/dml/KMRDirectRowChanges.h"
#include "engine/sql/dml/KMRStatementRunner.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/storage/file/KMRRetry.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/lexer/KMRLexer.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/Field.h"
#include "platform/rtl/CaseMapping.h"

namespace {

constexpr int16_t kSet = ReservedWordId("SET");
constexpr int16_t kWhere = ReservedWordId("WHERE");
constexpr TKMRTokenKinds kTableNameKinds = {tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                                            tktParameter};
constexpr const char* kEndFound = "Unexpected end of SQL command found at line %d, column %d";

// The type is compared too, so a quoted "=" is not taken for the operator.
bool IsSymbol(const TToken& token, const char* text) { return token.TokenType == tktString && token.Text == text; }

TToken MadeToken(const TToken& at, TTokenType type, const std::string& text) {
  TToken token;
  token.TokenType = type;
  token.Text = text;
  // The word is looked up only for tokens meant as reserved words; a table whose name happens to
  // be one stays a plain name.
  token.ReservedWord = type == tktReservedWord ? FindReservedWord(text) : kNoReservedWord;
  token.Line = at.Line;
  token.Column = at.Column;
  return token;
}

}  // namespace

TKMRSQLUpdate::TKMRSQLUpdate(TKMRLexer& lexer, TKMRSQLQueryContext& query) : TKMRSQLCommand(lexer, query) {}

TKMRSQLUpdate::~TKMRSQLUpdate() = default;

void TKMRSQLUpdate::Parse() {
  if (!GetCurrentToken()) RaiseKMR(30216, "Blank SQL command");
  ExpectNextToken(kTableNameKinds, 30217, "Table name expected, but '%s' found at line %d, column %d");
  ParseTableName(DatabaseFile, TableName, InMemory, Alias, Password);
  if (!IsWord(kSet)) RaiseTokenExpected(30220, "SET");
  if (!NextToken()) RaiseKMR(30223, kEndFound, {Token.Line, Token.Column});
  // A parenthesis opens the row form, "(a, b) = (SELECT ...)"; anything else is a list such as "a
  // = 1, b = 2".
  if (Token.TokenType == tktLeftParenthesis)
    ParseRowForm();
  else
    ParseAssignments();
  BuildSelect(HasToken() && IsWord(kWhere));
  // The row form, a named database file and memory tables leave keepable_ false.
  if (RowForm != 0 || !DatabaseFile.empty() || InMemory != 0 || Query.GetInMemory()) return;
  for (auto& value : Values) constants_.Collect(value->Root.get());
  rows_.CollectParameterConstants(constants_);
  keepable_ = constants_.Covers(Lexer);
}

bool TKMRSQLUpdate::ReadyToRunAgain(TKMRSQLQueryContext& query) {
  return constants_.TakeValues() && target_.OpenUnchanged(query, DatabaseFile, TableName, InMemory);
}

// Starts on the opening parenthesis, gathers the column names up to the closing one, and leaves
// Token on what follows the subquery.
void TKMRSQLUpdate::ParseRowForm() {
  RowForm = 1;
  for (;;) {
    ExpectNextToken({}, 0, "");
    Columns.emplace_back(Token.Text);
    ExpectNextToken({}, 0, "");
    if (Token.TokenType == tktComma) continue;
    if (Token.TokenType != tktRightParenthesis) RaiseTokenExpected(30494, ")");
    break;
  }
  ExpectNextToken({}, 0, "");
  if (!IsSymbol(Token, "=")) RaiseTokenExpected(30495, "=");
  ExpectNextToken({}, 0, "");
  RowExpression = std::make_unique<TKMRExpression>();
  RowExpression->ParseSubquery(Query, Lexer);
  GetCurrentToken();
}

void TKMRSQLUpdate::ParseAssignments() {
  for (;;) {
    std::string column(Token.Text);
    ExpectNextToken({}, 0, "");
    // A column may be qualified with the table's own name (not with its alias).
    if (Token.TokenType == tktDot && rtl::AnsiSameText(column, TableName)) {
      ExpectNextToken({}, 0, "");
      column = Token.Text;
      ExpectNextToken({}, 0, "");
    }
    if (!IsSymbol(Token, "=")) RaiseTokenExpected(30221, "=");
    ExpectNextToken({}, 0, "");
    auto value = std::make_unique<TKMRExpression>();
    value->ParseValue(&Query, Lexer);
    GetCurrentToken();
    if (value->IsEmpty()) RaiseFound(30357, "Error parsing parameter '%s' at line %d, column %d");
    // Both lists grow together, so Values[i] is the new value of Columns[i].
    Columns.push_back(column);
    Values.push_back(std::move(value));
    if (!HasToken() || IsWord(kWhere)) return;
    if (Token.TokenType != tktComma) RaiseTokenExpected(30222, ",");
    if (!NextToken()) RaiseKMR(30223, kEndFound, {Token.Line, Token.Column});
  }
}

// Writes the SELECT for the row selection: "UPDATE t SET a = 1 WHERE b = 2" becomes "SELECT * FROM
// [t] WHERE b = 2". The made tokens take the position of the token after the SET part.
void TKMRSQLUpdate::BuildSelect(bool withWhere) {
  const TToken at = Token;
  selectLexer_ = std::make_unique<TKMRLexer>("", false, nullptr);
  selectLexer_->AddCommand();
  selectLexer_->AddToken(MadeToken(at, tktReservedWord, "SELECT"));
  selectLexer_->AddToken(MadeToken(at, tktString, "*"));
  selectLexer_->AddToken(MadeToken(at, tktReservedWord, "FROM"));
  if (InMemory != 0) selectLexer_->AddToken(MadeToken(at, tktReservedWord, "MEMORY"));
  if (!DatabaseFile.empty()) {
    selectLexer_->AddToken(MadeToken(at, tktQuotedString, DatabaseFile));
    selectLexer_->AddToken(MadeToken(at, tktDot, "."));
  }
  selectLexer_->AddToken(MadeToken(at, tktBracketedString, TableName));
  if (!Alias.empty()) selectLexer_->AddToken(MadeToken(at, tktBracketedString, Alias));
  if (!Password.empty()) {
    selectLexer_->AddToken(MadeToken(at, tktReservedWord, "PASSWORD"));
    selectLexer_->AddToken(MadeToken(at, tktQuotedString, Password));
  }
  // Token already stands on WHERE, so it is copied before the lexer moves on.
  if (withWhere)
    do {
      selectLexer_->AddToken(Token);
      TToken copy;
      // Pairs the parameter value held by the second lexer with the original one, as the condition
      // is parsed from the copy.
      if (Token.Value != nullptr && selectLexer_->GetCurrentToken(copy)) constants_.AddCopy(copy.Value, Token.Value);
    } while (NextToken());
  rows_.Parse(*selectLexer_, Query);
}

void TKMRSQLUpdate::Execute(TKMRSQLQueryContext& query, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  RowsAffected = 0;
  TKMRKeptTarget::RunScope run(target_, RowsAffected);
  TKMRRowSelectionScope selection(rows_, query, RowsAffected);
  target_.Open(query, DatabaseFile, TableName, InMemory);
  TKMRTable* target = &target_.Table();
  // Every column is found before any row changes.
  std::vector<db::TField*>& fields = fields_;
  // Field pointers hold for one opening of the target only, so they are looked up again when its
  // open number has changed.
  if (fieldsOpen_ != target_.Opens()) {
    fields.clear();
    for (const std::string& column : Columns) fields.push_back(&target->FieldByName(column));
    fieldsOpen_ = target_.Opens();
  }
  TKMRAO& source = rows_.Table();
  // Bound at every run, since Open may have built new operators.
  for (auto& value : Values) value->BindToOperators(&source, nullptr, nullptr);
  if (RowExpression) RowExpression->BindToOperators(&source, nullptr, nullptr);

  TKMRRowStatementOptions options;
  options.InTransaction = target->Database() != nullptr && target->Database()->InTransaction();
  options.LockTableData = true;
  options.LockedCode = 20223;
  for (int32_t attempt = 1;; ++attempt) {
    // Each attempt counts from 0, because it reads and changes all the rows again.
    int32_t changed = 0;
    try {
      RunRowStatement(*target->Cursor(), options, [&] {
        // The new values of every row, computed from the rows as read: width values a row, in
        // one store without an allocation per row or value; nil where the expression gave none.
        const size_t width = RowExpression ? Columns.size() : Values.size();
        // A deque leaves its elements in place as it grows at the end, so the pointers put in
        // rowValues stay valid; a growing vector would move them.
        std::deque<TKMRVariant> values;
        std::vector<const TKMRVariant*> rowValues;
        auto keep = [&](const TKMRVariant* value) {
          if (value == nullptr) {
            rowValues.push_back(nullptr);
            return;
          }
          TKMRVariant& copy = values.emplace_back();
          // The value is copied because the same expression is evaluated again for the next row.
          copy.Assign(*value, true);
          rowValues.push_back(&copy);
        };
        const std::vector<db::TBookmark> bookmarks = rows_.Collect([&] {
          if (RowExpression) {
            // The row expression is evaluated once per row, and its columns are then read from
            // that result.
            RowExpression->EvaluateRow();
            for (size_t i = 0; i < width; ++i) keep(RowExpression->GetRowValue(static_cast<int32_t>(i)));
          } else {
            for (auto& value : Values) keep(value->GetValue(true));
          }
        });
        TKMRDirectRowChanges direct(*target, fields);
        std::vector<const TKMRVariant*> row;
        for (size_t r = 0; r < bookmarks.size(); ++r) {
          // Collect called the evaluation once per bookmark, so the values of row r start at r *
          // width: with two columns, row 3 has entries 6 and 7.
          const auto first = rowValues.begin() + static_cast<std::ptrdiff_t>(r * width);
          if (direct.Usable()) {
            row.assign(first, first + static_cast<std::ptrdiff_t>(width));
            // A row the direct way declines is written through the component with the values
            // already computed.
            if (direct.Update(bookmarks[r], row)) {
              ++changed;
              continue;
            }
          }
          target->GotoBookmark(bookmarks[r]);
          target->Edit();
          try {
            for (size_t i = 0; i < fields.size(); ++i) AssignVariantToField(first[static_cast<std::ptrdiff_t>(i)], *fields[i]);
            target->Post();
          } catch (...) {
            // Ends the unfinished edit before the error leaves the row statement.
            target->Cancel();
            throw;
          }
          ++changed;
        }
      });
      RowsAffected = changed;
      return;
    } catch (...) {
      // Inside a transaction the rows changed so far stay in it: running again would repeat them.
      if (attempt >= kAttempts || options.InTransaction) throw;
    }
    StorageSleep(kAttemptPauseMs);
  }
}
