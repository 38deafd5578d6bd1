/*
 * Parses ALTER TABLE and the shorter RENAME statement into an action kind plus name and column
 * lists, then carries that action out on a table component. Execute reads only what Parse left
 * behind, so Parse has to run first. The two renames act directly on the table and finish there.
 * The other actions first edit the stored definitions of the closed table, and a single
 * restructure then applies all the edits together.
 */
#include "engine/sql/ddl/KMRDDLAlterTable.h"

#include <exception>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRAdvFieldDef.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/ddl/KMRDDLErrorWrap.h"

namespace {

constexpr const char* kActionExpected = "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";

}  // namespace

// The token current on entry stands before the table name, so it is stepped over without being
// compared. From the action word on, each branch must leave the current token just past its own
// clause, because CheckEnd refuses whatever remains.
void TKMRDDLAlterTable::Parse() {
  GetCurrentToken();
  if (!NextToken()) RaiseKMR(30261, "Blank SQL command");
  ParseTableName();
  if (!HasToken() || Token.TokenType != tktReservedWord) RaiseFound(30253, kActionExpected);
  if (IsWord(ReservedWordId("ADD")) || IsWord(ReservedWordId("MODIFY"))) {
    // ActionKind is chosen before the token moves on, since IsWord looks at the current token.
    // Both words share ParseColumnList, which insists on an opening parenthesis.
    ActionKind = IsWord(ReservedWordId("ADD")) ? Add : Modify;
    ExpectNextToken({}, 0, "");
    ParseColumnList();
  } else if (IsWord(ReservedWordId("DROP"))) {
    ParseDrop();
  } else if (IsWord(ReservedWordId("RENAME"))) {
    ParseRename();
  } else {
    RaiseFound(30252, kActionExpected);
  }
  CheckEnd();
}

// The token after DROP decides how the clause ends: "DROP (a, b)" must be closed by a parenthesis,
// while the COLUMN form is complete as soon as ParseNameList returns.
void TKMRDDLAlterTable::ParseDrop() {
  ActionKind = Drop;
  ExpectNextToken({}, 0, "");
  const bool parenthesised = Token.TokenType == tktLeftParenthesis;
  if (!parenthesised && !IsWord(ReservedWordId("COLUMN")))
    RaiseFound(30246, "Unexpected token '%s' found at line %d, column %d");
  ExpectNextToken({}, 0, "");
  ParseNameList(DropNames);
  if (!parenthesised) return;
  if (!HasToken() || Token.TokenType != tktRightParenthesis) RaiseTokenExpected(30246, ")");
  NextToken();
}

void TKMRDDLAlterTable::ParseRename() {
  ExpectNextToken({}, 0, "");
  // TO directly after RENAME means the table itself is renamed. A column written TO therefore
  // needs COLUMN before it, as in "RENAME COLUMN TO TO x".
  if (IsWord(ReservedWordId("TO"))) {
    ActionKind = RenameTo;
    ExpectNextToken({}, 0, "");
    NewTableName = TokenName();
    NextToken();
    return;
  }
  ActionKind = RenameColumn;
  if (IsWord(ReservedWordId("COLUMN"))) ExpectNextToken({}, 0, "");
  // Each list gets exactly one entry here, which keeps them equally long; Execute walks both with
  // the same index.
  OldNames.emplace_back(Token.Text);
  ExpectNextToken({}, 0, "");
  if (!IsWord(ReservedWordId("TO"))) RaiseTokenExpected(30352, "TO");
  ExpectNextToken({}, 0, "");
  NewNames.emplace_back(Token.Text);
  NextToken();
}

// Here the current token is already the start of the table name, so nothing is skipped. Setting
// RenameTo lets the inherited Execute do the work.
void TKMRDDLRenameTable::Parse() {
  if (!GetCurrentToken()) RaiseKMR(30354, "Blank SQL command");
  ActionKind = RenameTo;
  ParseTableName();
  if (!HasToken() || !IsWord(ReservedWordId("TO"))) RaiseTokenExpected(30355, "TO");
  ExpectNextToken({}, 0, "");
  NewTableName = TokenName();
  NextToken();
  CheckEnd();
}

void TKMRDDLAlterTable::ApplyColumns(TKMRTable& table) const {
  for (const auto& column : Columns) {
    // The lookup sees columns added earlier in this loop, so a name given twice in one ADD is
    // found the second time and raises 30351 unless that element has IF NOT EXISTS.
    TKMRAdvFieldDef* existing = table.StoredAdvFieldDefs.FindFieldDef(column->Name);
    if (ActionKind == Add) {
      if (existing != nullptr) {
        if (column->IfNotExists != 0) continue;
        RaiseKMR(30351, "Field by name '%s' already exists", {column->Name});
      }
      column->CopyTo(table.StoredAdvFieldDefs.Add());
    } else {
      if (existing == nullptr) RaiseKMR(30259, "Field '%s' not found", {column->Name});
      // The field keeps its id, so its data follows it.
      column->CopyTo(*existing);
    }
  }
  BuildIndexDefs(table);
}

void TKMRDDLAlterTable::Execute(TKMRSQLQueryContext&, bool, bool, uint8_t&, TKMRExprAO*, TKMRCursor*) {
  std::unique_ptr<TKMRTable> table = MakeTable(false);
  WrapDDLErrors(30265, "Error altering table: '%s'", [&] {
    // Opening once loads the definitions as stored.
    table->SuppressCreateIfMissing = true;
    table->Open();
    table->Close();
    // Returning from a rename leaves the lambda and skips the restructure below; Drop and the
    // default branch break out to reach it.
    switch (ActionKind) {
      case RenameColumn:
        for (size_t i = 0; i < OldNames.size(); ++i) table->RenameField(OldNames[i], NewNames[i]);
        return;
      case RenameTo: table->RenameTable(NewTableName); return;
      case Drop:
        for (const std::string& name : DropNames) table->StoredAdvFieldDefs.Delete(name);
        break;
      default: ApplyColumns(*table); break;
    }
    // A restructure that fails, by its answer or by an error (a value that does not convert),
    // has put the table back as it was.
    std::string log;
    // Stays false when RestructureTable throws, so a false answer and an exception both end in
    // 30347, which the wrapper then embeds in 30265.
    bool restructured = false;
    try {
      restructured = table->RestructureTable(log);
    } catch (const std::exception& e) {
      log += e.what();
    }
    if (!restructured) RaiseKMR(30347, "Restructure table error: '%s'", {log});
  });
}
