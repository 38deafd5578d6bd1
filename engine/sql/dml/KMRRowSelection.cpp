#include "engine/sql/dml/KMRRowSelection.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOTableExpr.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRParameterConstants.h"
#include "engine/sql/processor/KMRSQLSelect.h"
#include "engine/sql/processor/KMRTableReference.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/lexer/KMRLexer.h"

TKMRRowSelection::TKMRRowSelection() = default;

TKMRRowSelection::~TKMRRowSelection() {
  // The operators read through the statement's expressions' bindings: they go first.
  root_.reset();
  select_.reset();
}

void TKMRRowSelection::Parse(TKMRLexer& lexer, TKMRSQLQueryContext& query) {
  lexer.SetTokenPosition(0);
  select_ = TKMRSQLCommand::Create<TKMRSQLSelect>(lexer, query);
  TToken rest;
  if (lexer.GetCurrentToken(rest))
    RaiseKMR(20260, "End of SQL command expected, but '%s' found at line %d, column %d",
             {rest.Text, rest.Line, rest.Column});
}

std::string TKMRRowSelection::TableName() const { return select_->TableRefs.front()->TableName; }

bool TKMRRowSelection::AllRows() const { return !select_->Where; }

bool TKMRRowSelection::InMemory() const { return select_->TableRefs.front()->InMemory != 0; }

void TKMRRowSelection::Close() { root_.reset(); }

void TKMRRowSelection::CollectParameterConstants(TKMRParameterConstants& constants) const {
  if (select_->Where) constants.Collect(select_->Where->Root.get());
}

void TKMRRowSelection::Open(TKMRSQLQueryContext& query) {
  root_.reset();
  const TKMRSQLSelect& s = *select_;
  const bool plain = s.TableRefs.size() == 1 && s.TableRefs.front()->Kind == TKMRTableReferenceKind::Table &&
                     s.GroupBy.Items.empty() && !s.Having && s.TopCount < 0;
  if (!plain)
    RaiseKMR(kSQLResultNotChangeableCode,
             "Rows of table '%s' cannot be changed through a grouped, joined or derived selection",
             {s.TableRefs.empty() ? std::string() : s.TableRefs.front()->TableName});
  root_ = select_->BuildAlgebra(query, true, nullptr, nullptr, false);
  if (dynamic_cast<TKMRAOTableExpr*>(root_.get()) == nullptr || dynamic_cast<TKMRAOTable*>(root_->Left.get()) == nullptr)
    RaiseKMR(kSQLResultNotChangeableCode,
             "Rows of table '%s' cannot be changed through a grouped, joined or derived selection", {TableName()});
  if (root_->Condition) root_->Condition->BindToOperators(root_.get(), nullptr, nullptr);
  root_->Left->Materialize(false, nullptr, nullptr);
}

TKMRAO& TKMRRowSelection::Table() const { return *root_->Left; }

std::vector<db::TBookmark> TKMRRowSelection::Collect(const std::function<void()>& onRow) {
  std::vector<db::TBookmark> rows;
  TKMRAO& table = Table();
  for (table.First(); !table.Eof(); table.Next()) {
    if (root_->Condition && !root_->Condition->GetBoolean()) continue;
    rows.push_back(table.ResultTable->GetBookmark());
    if (onRow) onRow();
  }
  return rows;
}
