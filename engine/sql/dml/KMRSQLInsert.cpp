/*
 * Parses an INSERT and stores its rows as one statement. Parse fills either Rows or Select, and
 * Execute resolves the target fields and checks the widths before the row statement begins. Rows
 * then come from a streamed SELECT, from the executed SELECT's cursor or component, or from the
 * VALUES expressions. Each source first offers its row to TKMRDirectRowChanges where that is
 * usable, and falls back to Insert, field assignment and Post on the table component. RowsAffected
 * is set only after all rows are in.
 */
#include "engine/sql/dml/KMRSQLInsert.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/dml/KMRAssignVariantToField.h"
#include "engine/sql/dml/KMRDirectRowChanges.h"
#include "engine/sql/dml/KMRStatementRunner.h"
#include "engine/sql/dml/KMRStreamedSelect.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/sql/processor/KMRSQLSelect.h"
#include "engine/storage/table/KMRCursorPositionScope.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/lexer/KMRLexer.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/Field.h"

namespace {

constexpr int16_t kInto = ReservedWordId("INTO");
constexpr int16_t kMemory = ReservedWordId("MEMORY");
constexpr int16_t kPassword = ReservedWordId("PASSWORD");
constexpr int16_t kSelect = ReservedWordId("SELECT");
constexpr int16_t kValues = ReservedWordId("VALUES");
// Reserved words are accepted as table names, which is why Parse tests for MEMORY before it takes
// the name.
constexpr TKMRTokenKinds kTableNameKinds = {tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                                            tktParameter};
constexpr const char* kTableExpected = "Table name expected, but '%s' found at line %d, column %d";
constexpr const char* kEndFound = "Unexpected end of SQL command found at line %d, column %d";

// The number of target fields comes first in the message: two fields and three values read "2 <>
// 3".
[[noreturn]] void RaiseCount(size_t names, size_t values, int32_t line, int32_t column) {
  RaiseKMR(20259, "Number of field names does not equal the number of field values: %d <> %d. Found at line %d, column %d",
           {static_cast<int32_t>(names), static_cast<int32_t>(values), line, column});
}

// Whether the result's rows can be read in place through its cursor: its columns are the ones
// the component shows, and none is a BLOB or memo (whose values the component reads through
// their streams).
bool ReadsInPlace(const TKMRCursor& rows, size_t width) {
  // The same index addresses a column of the component and of the cursor, so the two counts have
  // to agree.
  if (static_cast<size_t>(rows.VisibleFieldDefs.GetCount()) != width) return false;
  for (int32_t j = 0; j < rows.VisibleFieldDefs.GetCount(); ++j)
    if (IsBlobBaseType(rows.VisibleFieldDefs.GetItem(j)->BaseType)) return false;
  return true;
}

}  // namespace

TKMRSQLInsert::TKMRSQLInsert(TKMRLexer& lexer, TKMRSQLQueryContext& query) : TKMRSQLCommand(lexer, query) {}

TKMRSQLInsert::~TKMRSQLInsert() = default;

void TKMRSQLInsert::Parse() {
  if (!GetCurrentToken()) RaiseKMR(30204, "Blank SQL command");
  if (!NextToken()) RaiseKMR(30205, kEndFound, {Token.Line, Token.Column});
  if (!IsWord(kInto)) RaiseTokenExpected(30206, "INTO");
  ExpectNextToken(kTableNameKinds, 30207, kTableExpected);
  if (IsWord(kMemory)) {
    InMemory = 1;
    ExpectNextToken(kTableNameKinds, 30208, kTableExpected);
  }
  TableName = TokenName();
  if (!NextToken()) RaiseKMR(30209, kEndFound, {Token.Line, Token.Column});
  // Only the dot shows that the name just read was a database file: "a.b" ends with DatabaseFile a
  // and TableName b.
  if (Token.TokenType == tktDot) {
    DatabaseFile = TableName;
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktParameter}, 30493, kTableExpected);
    TableName = TokenName();
    if (!NextToken()) RaiseKMR(30209, kEndFound, {Token.Line, Token.Column});
  }
  if (IsWord(kPassword)) {
    ExpectNextToken({tktQuotedString, tktParameter}, 30210,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    Password = TokenName();
    if (!NextToken()) RaiseKMR(30211, kEndFound, {Token.Line, Token.Column});
  }
  // A parenthesis here may open a column list or the SELECT itself, and one token of lookahead
  // decides: "(SELECT ..." goes to ParseSelect, "(a, b)" to ParseColumns.
  if (Token.TokenType == tktLeftParenthesis) {
    TToken next;
    if (Lexer.LookAheadToken(next) && IsReservedWord(next, kSelect)) {
      NextToken();
      ParseSelect(true);
    } else {
      ParseColumns();
    }
  }
  // Select is already set if the parenthesis above held it. Otherwise a column list may have been
  // read, and VALUES or a SELECT, with or without its own parenthesis, has to follow.
  if (!Select) {
    if (HasToken() && IsWord(kValues)) {
      ParseValues();
    } else {
      bool parenthesised = false;
      if (HasToken() && Token.TokenType == tktLeftParenthesis) {
        parenthesised = true;
        NextToken();
      }
      if (!HasToken() || !IsWord(kSelect)) RaiseKMR(30213, kEndFound, {Token.Line, Token.Column});
      ParseSelect(parenthesised);
    }
  }
  // Nothing may follow: a second row without its comma must not be dropped silently.
  if (GetCurrentToken())
    RaiseFound(20260, "End of SQL command expected, but '%s' found at line %d, column %d");
  if (Select || !DatabaseFile.empty() || InMemory != 0 || Query.GetInMemory()) return;
  for (const Row& row : Rows)
    for (const auto& value : row.Values) constants_.Collect(value->Root.get());
  // This comes after the loop because the values of every row have to be collected before the
  // lexer's parameters are checked against them.
  keepable_ = constants_.Covers(Lexer);
}

bool TKMRSQLInsert::ReadyToRunAgain(TKMRSQLQueryContext& query) {
  // The table is opened only if the parameter values could be taken.
  return constants_.TakeValues() && target_.OpenUnchanged(query, DatabaseFile, TableName, InMemory);
}

// Starts on the opening parenthesis and ends on the token after the closing one. A name must
// follow the parenthesis and each comma, so "()" and "(a,)" are refused.
void TKMRSQLInsert::ParseColumns() {
  for (;;) {
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord}, 2156,
                    "Field name expected, but '%s' found at line %d, column %d");
    Columns.emplace_back(Token.Text);
    ExpectNextToken({tktRightParenthesis, tktComma}, 30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    if (Token.TokenType == tktRightParenthesis) break;
  }
  if (!NextToken()) RaiseKMR(30213, kEndFound, {Token.Line, Token.Column});
}

void TKMRSQLInsert::ParseValues() {
  ExpectNextToken({tktLeftParenthesis}, 30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  for (;;) {
    Row row;
    // Token still stands on the row's opening parenthesis, which gives the position a count error
    // reports.
    row.Line = Token.Line;
    row.Column = Token.Column;
    for (;;) {
      if (!NextToken()) RaiseKMR(30203, kEndFound, {Token.Line, Token.Column});
      auto value = std::make_unique<TKMRExpression>();
      value->ParseValue(&Query, Lexer);
      // The expression moved the shared lexer on by itself, so Token has to be read again before
      // it is tested.
      GetCurrentToken();
      if (value->IsEmpty()) RaiseFound(30357, "Error parsing parameter '%s' at line %d, column %d");
      row.Values.push_back(std::move(value));
      if (!HasToken()) RaiseKMR(30203, kEndFound, {Token.Line, Token.Column});
      if (Token.TokenType == tktRightParenthesis) break;
      if (Token.TokenType != tktComma) RaiseFound(30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    }
    Rows.push_back(std::move(row));
    // Without a comma the list ends here, with Token on whatever follows; Parse then refuses any
    // token that is left.
    if (!NextToken() || Token.TokenType != tktComma) return;
    ExpectNextToken({tktLeftParenthesis}, 30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  }
}

// With parenthesised set, the caller has already passed the opening parenthesis, and the closing
// one must stand right after the SELECT.
void TKMRSQLInsert::ParseSelect(bool parenthesised) {
  Select = TKMRSQLCommand::Create<TKMRSQLSelect>(Lexer, Query);
  GetCurrentToken();
  if (!parenthesised) return;
  if (!HasToken() || Token.TokenType != tktRightParenthesis)
    RaiseKMR(20256, "Missing symbol ')' at line %d, column %d", {Token.Line, Token.Column});
  NextToken();
}

void TKMRSQLInsert::Execute(TKMRSQLQueryContext& query, bool open, bool, uint8_t& readOnly, TKMRExprAO*, TKMRCursor*) {
  RowsAffected = 0;
  TKMRKeptTarget::RunScope run(target_, RowsAffected);
  target_.Open(query, DatabaseFile, TableName, InMemory);
  TKMRTable* target = &target_.Table();
  // Every target field is known, and every row's width checked, before the first row.
  std::vector<db::TField*>& fields = fields_;
  // The field pointers belong to one opening of the target. While its open number is unchanged
  // they are used again; after another opening they are looked up anew.
  if (fieldsOpen_ != target_.Opens()) {
    fields.clear();
    if (Columns.empty())
      for (int32_t i = 0; i < target->FieldCount(); ++i) fields.push_back(&target->Fields()[i]);
    else
      for (const std::string& column : Columns) fields.push_back(&target->FieldByName(column));
    fieldsOpen_ = target_.Opens();
  }
  auto checkWidth = [&](size_t values, int32_t line, int32_t column) {
    // Without a column list a row may be shorter than the table: for three fields, two values pass
    // and go to the first two, while four are refused. With a list the count has to match exactly.
    if (Columns.empty() ? values > fields.size() : values != fields.size()) RaiseCount(fields.size(), values, line, column);
  };
  // The first width target fields. The width must have passed checkWidth, or the end iterator
  // would lie beyond the vector.
  auto leading = [&](size_t width) {
    return std::vector<db::TField*>(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(width));
  };
  // A SELECT of plain fields of another table is read row by row as its rows are stored
  // directly, without a copy of its result.
  std::unique_ptr<TKMRStreamedSelect> streamed;
  std::unique_ptr<TKMRDirectRowChanges> streamedInto;
  if (Select && DatabaseFile.empty() && InMemory == 0 && !query.GetInMemory() &&
      TKMRStreamedSelect::Suits(*Select, TableName)) {
    streamed = std::make_unique<TKMRStreamedSelect>(*Select, query);
    if (streamed->Usable()) {
      checkWidth(streamed->Width(), 1, 1);
      streamedInto = std::make_unique<TKMRDirectRowChanges>(*target, leading(streamed->Width()));
    }
    // If either the reading or the storing side is unusable, both are dropped. From here on, a set
    // streamed means that streamedInto is usable too, and otherwise the SELECT is executed in the
    // ordinary way.
    if (!streamedInto || !streamedInto->Usable()) {
      streamedInto.reset();
      streamed.reset();
    }
  }
  TKMRTable* source = nullptr;
  if (Select && !streamed) {
    Select->Execute(query, open, false, readOnly, nullptr, nullptr);
    source = Select->ResultTable();
    checkWidth(static_cast<size_t>(source->FieldCount()), 1, 1);
  } else if (!Select) {
    // All rows are checked before the first is stored, so a third row of the wrong width raises
    // while the table is still untouched.
    for (const Row& row : Rows) checkWidth(row.Values.size(), row.Line, row.Column);
  }

  TKMRRowStatementOptions options;
  options.InTransaction = target->Database() != nullptr && target->Database()->InTransaction();
  options.LockedCode = 20224;
  int32_t inserted = 0;
  // Stores one row through the table component; store assigns column j. With a width of 2 on a
  // table of three fields, only the first two are assigned.
  auto postRow = [&](const std::function<void(size_t)>& store, size_t width) {
    target->Insert();
    try {
      for (size_t j = 0; j < width; ++j) store(j);
      target->Post();
    } catch (...) {
      // Cancel takes the table out of the unfinished insert before the error goes on to the row
      // statement.
      target->Cancel();
      throw;
    }
    ++inserted;
  };
  // One row of values read: straight into the target's record, or through the fields where the
  // direct way cannot store them.
  std::vector<const TKMRVariant*> readRow;
  auto insertRead = [&](TKMRDirectRowChanges& direct, std::vector<TKMRVariant>& values) {
    readRow.clear();
    // The pointers lead into the caller's values, which the next row overwrites, so they are
    // gathered again for each row.
    for (const TKMRVariant& value : values) readRow.push_back(&value);
    if (direct.Insert(readRow)) {
      ++inserted;
      return;
    }
    postRow([&](size_t j) { AssignVariantToField(&values[j], *fields[j]); }, values.size());
  };
  RunRowStatement(*target->Cursor(), options, [&] {
    if (streamed) {
      std::vector<TKMRVariant> values(streamed->Width());
      for (streamed->First(); !streamed->Eof(); streamed->Next()) {
        streamed->Read(values);
        insertRead(*streamedInto, values);
      }
      return;
    }
    if (source != nullptr) {
      const size_t width = static_cast<size_t>(source->FieldCount());
      TKMRCursor* rows = Select->GetResultCursor();
      TKMRDirectRowChanges direct(*target, leading(width));
      // If any of these tests fails, for instance on a BLOB column, the rows are read through the
      // source component below.
      if (direct.Usable() && rows != nullptr && ReadsInPlace(*rows, width)) {
        // Each row's values are read in place from the result's record.
        TKMRCursorPositionScope record(*rows, true);
        std::vector<TKMRVariant> values(width);
        rows->First();
        while (rows->GetRecord(grmNext) == grOK) {
          for (size_t j = 0; j < width; ++j) rows->GetFieldValue(values[j], static_cast<int32_t>(j), false);
          insertRead(direct, values);
        }
        return;
      }
      TKMRVariant value;
      for (source->First(); !source->Eof(); source->Next())
        postRow(
            [&](size_t j) {
              source->ReadFieldValue(value, static_cast<int32_t>(j), false);
              AssignVariantToField(&value, *fields[j]);
            },
            width);
      return;
    }
    // Each row's values are computed once; a row the direct way cannot store goes through the
    // fields with them.
    std::vector<const TKMRVariant*> values;
    for (Row& row : Rows) {
      const size_t width = row.Values.size();
      values.clear();
      // A null pointer means that the expression gave no value. It keeps its place so that
      // values[j] still belongs to fields[j], and it raises 30356 if the row goes through the
      // fields.
      for (size_t j = 0; j < width; ++j) values.push_back(row.Values[j]->GetValue(true));
      // Kept with the target from one run of the statement to the next.
      TKMRDirectRowChanges& direct = target_.DirectChanges(fields, width);
      if (direct.Usable() && direct.Insert(values)) {
        ++inserted;
        continue;
      }
      postRow(
          [&](size_t j) {
            if (values[j] == nullptr)
              RaiseKMR(30356, "Parameter Value undefined (FieldName='%s', Type='%s')",
                       {fields[j]->FieldName(), std::string(db::FieldTypeName(fields[j]->DataType()))});
            AssignVariantToField(values[j], *fields[j]);
          },
          width);
    }
  });
  // Reached only when the row statement returned without an error.
  if (streamed) streamed->Finish();
  RowsAffected = inserted;
}
