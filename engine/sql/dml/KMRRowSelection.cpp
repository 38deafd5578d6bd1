/*
 * Turns the SELECT behind an UPDATE or DELETE into a list of bookmarks. Parse builds the SELECT,
 * Open makes an operator tree of it with the base table's operator as the left child, and Collect
 * walks that child and tests whatever condition stayed on the top operator. EndRun either drops
 * the tree or leaves it for the next Open, which then only refreshes the parameter constants and
 * binds again. Parse has to come first, and Table and Collect need a successful Open because they
 * dereference root_.
 */
#include "engine/sql/dml/KMRRowSelection.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOTableExpr.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRParameterConstants.h"
#include "engine/sql/processor/KMRSQLSelect.h"
#include "engine/sql/processor/KMRTableReference.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/lexer/KMRLexer.h"

namespace {

bool HasSubquery(const TKMRExprNode* node) {
  if (node == nullptr) return false;
  if (IsSubqueryNode(node)) return true;
  for (size_t i = 0; i < node->ChildCount(); ++i)
    if (HasSubquery(node->Child(i))) return true;
  return false;
}

// Adds the constants under node that hold a parameter's value.
void CollectParameterNodes(TKMRExprNode* node, std::vector<TKMRExprNodeConst*>& nodes) {
  // A match does not end the walk, so parameter constants below it are gathered too; an empty
  // condition adds nothing.
  if (node == nullptr) return;
  if (auto* constant = dynamic_cast<TKMRExprNodeConst*>(node); constant != nullptr && constant->Parameter != nullptr)
    nodes.push_back(constant);
  for (const auto& child : node->Children) CollectParameterNodes(child.get(), nodes);
}

}  // namespace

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
  // A SELECT without a WHERE has no subquery either, so it can be kept.
  keepable_ = !select_->Where || !HasSubquery(select_->Where->Root.get());
}

std::string TKMRRowSelection::TableName() const { return select_->TableRefs.front()->TableName; }

bool TKMRRowSelection::AllRows() const { return !select_->Where; }

bool TKMRRowSelection::InMemory() const { return select_->TableRefs.front()->InMemory != 0; }

void TKMRRowSelection::Close() {
  // These are raw pointers into the conditions that root_ owns, so they are dropped together with
  // it.
  parameterNodes_.clear();
  root_.reset();
}

void TKMRRowSelection::CollectParameterConstants(TKMRParameterConstants& constants) const {
  if (select_->Where) constants.Collect(select_->Where->Root.get());
}

void TKMRRowSelection::Open(TKMRSQLQueryContext& query) {
  // The table is tested as well as root_, because the end of a transaction may have closed a kept
  // table while the operators are still here; then everything below is built anew.
  if (root_ && Table().ResultTable && Table().ResultTable->Active()) {
    // The operators hold copies of the parsed condition: their constants take the values the
    // parse's constants took for this run.
    for (TKMRExprNodeConst* constant : parameterNodes_) constant->Value.Assign(*constant->Parameter, true);
    Bind();
    return;
  }
  parameterNodes_.clear();
  root_.reset();
  const TKMRSQLSelect& s = *select_;
  // A negative TopCount stands for a SELECT without a row limit.
  const bool plain = s.TableRefs.size() == 1 && s.TableRefs.front()->Kind == TKMRTableReferenceKind::Table &&
                     s.GroupBy.Items.empty() && !s.Having && s.TopCount < 0;
  if (!plain)
    RaiseKMR(kSQLResultNotChangeableCode,
             "Rows of table '%s' cannot be changed through a grouped, joined or derived selection",
             {s.TableRefs.empty() ? std::string() : s.TableRefs.front()->TableName});
  root_ = select_->BuildAlgebra(query, true, nullptr, nullptr, false);
  // Bind, Table and Collect all reach the base table through root_->Left, so any other shape of
  // tree is refused here.
  if (dynamic_cast<TKMRAOTableExpr*>(root_.get()) == nullptr || dynamic_cast<TKMRAOTable*>(root_->Left.get()) == nullptr)
    RaiseKMR(kSQLResultNotChangeableCode,
             "Rows of table '%s' cannot be changed through a grouped, joined or derived selection", {TableName()});
  // Taken before the first bind, which may hand conjuncts over to the cursor's filter.
  for (const TKMRAO* op : {root_.get(), root_->Left.get()})
    if (op->Condition) CollectParameterNodes(op->Condition->Root.get(), parameterNodes_);
  Bind();
}

void TKMRRowSelection::Bind() {
  // Materialising again hands the cursor the same filter and forgets the rows it found before.
  if (root_->Condition) root_->Condition->BindToOperators(root_.get(), nullptr, nullptr);
  root_->Left->Materialize(false, nullptr, nullptr);
}

void TKMRRowSelection::EndRun(int32_t rowsChanged) {
  // The base table the selection reads is a table component (made by the SELECT's plan).
  auto* table = root_ ? dynamic_cast<TKMRTable*>(Table().ResultTable.get()) : nullptr;
  const TKMRDatabase* database = table != nullptr ? table->Database() : nullptr;
  // An UPDATE that changed 3 rows inside a transaction keeps its selection; one that changed none,
  // or ran outside a transaction, falls through to Close.
  if (keepable_ && rowsChanged > 0 && table != nullptr && table->Active() && database != nullptr &&
      !database->Temporary() && database->InTransaction()) {
    table->ClosesWithTransaction = true;
    return;
  }
  Close();
}

TKMRAO& TKMRRowSelection::Table() const { return *root_->Left; }

std::vector<db::TBookmark> TKMRRowSelection::Collect(const std::function<void()>& onRow) {
  std::vector<db::TBookmark> rows;
  TKMRAO& table = Table();
  // The condition is tested before both the bookmark and onRow, so the two stay in step: the nth
  // call of onRow belongs to the nth bookmark. UPDATE depends on this to find the values of a row
  // again.
  for (table.First(); !table.Eof(); table.Next()) {
    if (root_->Condition && !root_->Condition->GetBoolean()) continue;
    rows.push_back(table.ResultTable->GetBookmark());
    if (onRow) onRow();
  }
  return rows;
}
