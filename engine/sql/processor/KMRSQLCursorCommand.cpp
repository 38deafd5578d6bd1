#include "engine/sql/processor/KMRSQLCursorCommand.h"

#include <utility>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/storage/file/KMRRetry.h"
#include "engine/values/cursor/KMRCursor.h"
#include "platform/rtl/NumberText.h"

namespace {

constexpr int16_t kOrder = ReservedWordId("ORDER");
constexpr int16_t kBy = ReservedWordId("BY");
constexpr int16_t kAsc = ReservedWordId("ASC");
constexpr int16_t kDesc = ReservedWordId("DESC");

}  // namespace

void TKMRSQLCursorCommand::ParseOrderBy() {
  if (!IsWord(kOrder)) return;
  ExpectNextToken({}, 0, "");
  if (!IsWord(kBy)) RaiseTokenExpected(30188, "BY");
  ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktInt, tktReservedWord, tktParameter}, 30187,
                  "Field name expected, but '%s' found at line %d, column %d");
  for (;;) {
    TKMRSortSpecification spec;
    spec.FieldName = TokenName();
    NextToken();
    if (Token.TokenType == tktDot) {
      spec.TableName = spec.FieldName;
      ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter}, 30186,
                      "Unexpected token '%s' found at line %d, column %d");
      spec.FieldName = TokenName();
      NextToken();
    }
    if (IsWord(kAsc)) {
      NextToken();
    } else if (IsWord(kDesc)) {
      spec.Descending = 1;
      NextToken();
    }
    SortSpecs.push_back(std::move(spec));
    if (Token.TokenType != tktComma) return;
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktInt, tktReservedWord}, 30189,
                    "Unexpected token '%s' found at line %d, column %d");
  }
}

TKMRSQLCursorCommand::TKMRSQLCursorCommand(TKMRLexer& lexer, TKMRSQLQueryContext& query)
    : TKMRSQLCommand(lexer, query) {}

TKMRSQLCursorCommand::~TKMRSQLCursorCommand() = default;

void TKMRSQLCursorCommand::ReleaseRoot() {
  storeView_.reset();
  Root.reset();
}

void TKMRSQLCursorCommand::ApplyOrderBy(TKMRAO& root) const {
  if (SortSpecs.empty()) return;
  std::vector<int32_t> columns;
  columns.reserve(SortSpecs.size());
  for (const TKMRSortSpecification& spec : SortSpecs) {
    std::string name = spec.FieldName;
    int32_t number = 0;
    if (spec.TableName.empty() && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
      if (!rtl::TryStrToInt(name, number)) number = 0;
      root.GetDisplayNameAt(number - 1);  // refuses a number outside the output columns
      // The output column itself, also when another one shows the same name.
      columns.push_back(root.GetOutputFieldNo(number - 1));
      continue;
    }
    const TKMRFieldMatches found = root.MatchFields(name, spec.TableName, false, false, root.IsGrouping == 0);
    if (found.Count == 0) RaiseKMR(30195, "Column '%s' from ORDER BY clause not found", {spec.FieldName});
    columns.push_back(found.First);
  }
  // Each column is named by its stored name: one that another column shares would name both.
  for (int32_t n : columns) root.GiveColumnOwnName(n);
  auto stored = [&](size_t i) -> const std::string& { return root.Columns[static_cast<size_t>(columns[i])].Name; };
  bool oneByOne = true;
  for (size_t i = 0; i < columns.size(); ++i)
    oneByOne = oneByOne && !stored(i).empty() && stored(i).find(';') == std::string::npos;
  if (oneByOne) {
    TKMROrderLists order;
    for (size_t i = 0; i < columns.size(); ++i) order.Add(stored(i), SortSpecs[i].Descending != 0);
    root.Order = std::move(order);
    return;
  }
  // Names the lists read as other than one name each go the way of a joined list.
  std::string order, descending;
  for (size_t i = 0; i < columns.size(); ++i) {
    order += (order.empty() ? "" : ";") + stored(i);
    if (SortSpecs[i].Descending != 0) descending += (descending.empty() ? "" : ";") + stored(i);
  }
  root.SetOrderBy(order, descending, "");
}

void TKMRSQLCursorCommand::LockTablesRead(TKMRAO& root) {
  for (int32_t round = 1;; ++round) {
    if (root.LockTables()) return;
    if (!root.UnlockTables()) RaiseKMR(20226, "Cannot unlock table");
    if (round >= kLockRounds) RaiseKMR(20225, "Table is locked");
    StorageSleep(kLockRoundSleepMs);
  }
}

std::unique_ptr<TKMRAO> TKMRSQLCursorCommand::BuildLiveAlgebra(TKMRSQLQueryContext&) { return nullptr; }

void TKMRSQLCursorCommand::Execute(TKMRSQLQueryContext& query, bool, bool requestLive, uint8_t& readOnly,
                                   TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  RowsAffected = 0;
  ReleaseRoot();
  if (requestLive && outerOperator == nullptr && outerCursor == nullptr) Root = BuildLiveAlgebra(query);
  if (!Root) Root = BuildAlgebra(query, requestLive, outerOperator, outerCursor, false);
  const bool into = !IntoTableName.empty();
  const bool intoMemory = InMemory != 0 || query.GetInMemory();
  if (into) CheckIntoTableAbsent(query);
  if (into && Root->IsBaseTable == 0) {
    if (InMemory == 0 && IntoDatabaseName.empty()) IntoDatabaseName = query.GetDatabaseName();
    Root->SetIntoTarget(intoMemory, IntoImmediate != 0, IntoDatabaseName, IntoTableName);
  }
  LockTablesRead(*Root);
  try {
    Root->Materialize(true, outerOperator, outerCursor);
  } catch (...) {
    Root->UnlockTables();
    throw;
  }
  if (!Root->UnlockTables()) RaiseKMR(20227, "Cannot unlock table");
  // Edits reach a table only through a cursor on the base table or on the INTO table itself.
  readOnly = requestLive && (Root->IsBaseTable != 0 || Root->WritesIntoTarget()) ? 0 : 1;
  // A cursor read-only for another reason (a read-only database) stays so.
  TKMRCursor* cursor = GetResultCursor();
  if (cursor != nullptr && readOnly != 0) cursor->ReadOnly = true;
  if (into && !Root->WritesIntoTarget()) CopyIntoTable(query);
}

void TKMRSQLCursorCommand::SetUpIntoTable(TKMRTable& into, TKMRSQLQueryContext& query) const {
  const bool inMemory = InMemory != 0 || query.GetInMemory();
  into.SetSessionName(query.GetSessionName());
  into.SetDatabaseName(inMemory ? "MEMORY" : IntoDatabaseName.empty() ? query.GetDatabaseName() : IntoDatabaseName);
  into.SetInMemory(inMemory);
  into.SetTableName(IntoTableName);
}

void TKMRSQLCursorCommand::CheckIntoTableAbsent(TKMRSQLQueryContext& query) const {
  TKMRTable into;
  SetUpIntoTable(into, query);
  if (into.Exists())
    RaiseKMR(kSQLIntoTableExistsCode, "Table '%s' of INTO already exists", {IntoTableName});
}

void TKMRSQLCursorCommand::CopyIntoTable(TKMRSQLQueryContext& query) {
  TKMRTable into;
  SetUpIntoTable(into, query);
  // The copy is part of the statement: it shows no progress window of its own.
  into.BeforeImport = [](db::TDataSet&) {};
  into.AfterImport = [](db::TDataSet&) {};
  into.OnImportProgress = [](db::TDataSet&, int32_t, bool&) {};
  // The result's own indexes (ordering, distinct keys) are not the INTO table's.
  TKMRTable& source = *ResultTable();
  source.AdvIndexDefs.Clear();
  std::string log;
  if (!into.ImportTable(source, log)) {
    // The table this statement created but could not fill is not left behind.
    try {
      if (into.Active()) into.Close();
      if (into.Exists()) into.DeleteTable();
    } catch (...) {
      // The import's failure is the one to report.
    }
    RaiseKMR(10403, "Error importing table. Cannot copy data due to error: %s\r\n", {log});
  }
  source.First();
}

TKMRCursor* TKMRSQLCursorCommand::GetResultCursor() {
  TKMROperandTable* table = Root ? Root->ResultTable.get() : nullptr;
  return table == nullptr ? nullptr : table->Cursor();
}

TKMRTable* TKMRSQLCursorCommand::RootTable() const {
  // A base table, an INTO table and a result of a table component are components (NewOperandTable,
  // BuildReference); a temporary result is a store.
  return Root ? dynamic_cast<TKMRTable*>(Root->ResultTable.get()) : nullptr;
}

TKMRTable* TKMRSQLCursorCommand::ResultTable() const {
  TKMRTable* table = RootTable();
  TKMROperandTable* result = Root ? Root->ResultTable.get() : nullptr;
  if (table == nullptr && result != nullptr && result->Cursor() != nullptr) {
    if (!storeView_) {
      // Opened on the store's cursor as the query opens its dataset on it: the table is the
      // store's, and so are its rows, ordering and projection.
      auto view = std::make_unique<TKMRTable>();
      view->SetSessionName(result->SessionName());
      view->SetTemporary(true);
      view->SetTableName(result->TableName());
      view->SetReadOnly(true);
      view->SetExternalCursor(result->Cursor());
      view->Open();
      storeView_ = std::move(view);
    }
    table = storeView_.get();
  }
  // Read through its fields from here on.
  if (table != nullptr) table->MakeFields();
  return table;
}
