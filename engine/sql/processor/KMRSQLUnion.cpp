/*
 * Parses a query expression into a binary tree whose leaves are SELECTs and turns that tree into
 * operators on request. Parsing goes down from expression to term to primary, one method per
 * binding strength, all reading the same current token. The tree in RootNode is what the build,
 * run and keeping methods read, so Parse must have finished before them. For a subquery, Execute
 * runs the tree and leaves a view on the result, which GetResultTable hands out until the next run
 * or ReleaseRun.
 */
#include "engine/sql/processor/KMRSQLUnion.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOUnion.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/sql/processor/KMRSQLSelect.h"

namespace {

constexpr int16_t kSelect = ReservedWordId("SELECT");
constexpr int16_t kUnion = ReservedWordId("UNION");
constexpr int16_t kMinus = ReservedWordId("MINUS");
constexpr int16_t kExcept = ReservedWordId("EXCEPT");
constexpr int16_t kIntersect = ReservedWordId("INTERSECT");
constexpr int16_t kAll = ReservedWordId("ALL");
constexpr int16_t kCorresponding = ReservedWordId("CORRESPONDING");
constexpr int16_t kBy = ReservedWordId("BY");

}  // namespace

TKMRSQLUnion::TKMRSQLUnion(TKMRLexer& lexer, TKMRSQLQueryContext& query) : TKMRSQLCursorCommand(lexer, query) {}

TKMRSQLUnion::~TKMRSQLUnion() = default;

std::unique_ptr<TKMRSQLUnion> TKMRSQLUnion::Create(TKMRLexer& lexer, TKMRSQLQueryContext& query) {
  TToken start;
  lexer.GetCurrentToken(start);
  // Held as a local so that it spans the parse done by the next line, also when that parse raises.
  TKMRSQLNestingScope scope(query, TKMRSQLNestingScope::Kind::Query, start);
  return TKMRSQLCommand::Create<TKMRSQLUnion>(lexer, query);
}

void TKMRSQLUnion::Parse() {
  GetCurrentToken();
  RootNode = ParseQueryExpression();
  ParseOrderBy();
  // A SELECT's own parse takes a trailing ORDER BY, so in A UNION B ORDER BY 1 ParseOrderBy finds
  // nothing and the entries sit in B. A lone SELECT has no Right and keeps its ordering in its
  // leaf.
  if (SortSpecs.empty() && RootNode->Right && RootNode->Right->Kind == TKMRQueryExprKind::Leaf) {
    // The ORDER BY after the last SELECT of a set operation orders the whole result.
    SortSpecs.swap(RootNode->Right->Select->SortSpecs);
  }
  if (RootNode->Kind != TKMRQueryExprKind::Leaf) {
    RootNode->ForEachSelect([](const TKMRSQLSelect& select) {
      if (!select.IntoTableName.empty())
        RaiseKMR(20272,
                 "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select "
                 "...) instead");
    });
    return;
  }
  // The INTO target of a lone SELECT counts as the statement's own; DecideKeeping looks for it
  // here.
  const TKMRSQLSelect& select = *RootNode->Select;
  IntoTableName = select.IntoTableName;
  IntoDatabaseName = select.IntoDatabaseName;
  InMemory = select.InMemory;
  IntoImmediate = select.IntoImmediate;
}

std::unique_ptr<TKMRQueryExprNode> TKMRSQLUnion::ParseQueryExpression() {
  // Each pass makes the tree so far the left side of a new node, so A EXCEPT B UNION C groups as
  // (A EXCEPT B) UNION C.
  std::unique_ptr<TKMRQueryExprNode> node = ParseTerm();
  for (;;) {
    if (IsWord(kUnion))
      ParseSetOperation(node, TKMRQueryExprKind::Union, [this] { return ParseTerm(); });
    else if (IsWord(kMinus) || IsWord(kExcept))
      ParseSetOperation(node, TKMRQueryExprKind::Except, [this] { return ParseTerm(); });
    else
      return node;
  }
}

// Takes every INTERSECT before ParseQueryExpression sees the token, so A UNION B INTERSECT C
// becomes Union(A, Intersect(B, C)).
std::unique_ptr<TKMRQueryExprNode> TKMRSQLUnion::ParseTerm() {
  std::unique_ptr<TKMRQueryExprNode> node = ParsePrimary();
  while (IsWord(kIntersect)) ParseSetOperation(node, TKMRQueryExprKind::Intersect, [this] { return ParsePrimary(); });
  return node;
}

std::unique_ptr<TKMRQueryExprNode> TKMRSQLUnion::ParsePrimary() {
  if (Token.TokenType == tktLeftParenthesis) {
    TKMRSQLNestingScope scope(Query, TKMRSQLNestingScope::Kind::Query, Token);
    NextToken();
    std::unique_ptr<TKMRQueryExprNode> inner = ParseQueryExpression();
    if (Token.TokenType == tktRightParenthesis) NextToken();
    return inner;
  }
  if (!IsWord(kSelect)) RaiseTokenExpected(30194, "SELECT");
  auto leaf = std::make_unique<TKMRQueryExprNode>();
  leaf->Select = TKMRSQLCommand::Create<TKMRSQLSelect>(Lexer, Query);
  // The SELECT moved the shared lexer on by itself; this object's Token is stale until it is read
  // again.
  GetCurrentToken();
  return leaf;
}

// The operand parser decides the grouping: ParseTerm for UNION and EXCEPT, ParsePrimary for
// INTERSECT. With ParseTerm, A INTERSECT B INTERSECT C would group from the right.
template <typename ParseOperand>
void TKMRSQLUnion::ParseSetOperation(std::unique_ptr<TKMRQueryExprNode>& node, TKMRQueryExprKind kind,
                                     ParseOperand parseOperand) {
  auto set = std::make_unique<TKMRQueryExprNode>();
  set->Kind = kind;
  ExpectNextToken({}, 0, "");
  if (IsWord(kAll)) {
    set->All = 1;
    ExpectNextToken({}, 0, "");
  }
  if (IsWord(kCorresponding)) {
    set->Corresponding = 1;
    ExpectNextToken({}, 0, "");
    if (IsWord(kBy)) {
      NextToken();
      if (Token.TokenType != tktLeftParenthesis) RaiseTokenExpected(30193, "(");
      NextToken();
      // Made only when BY is written, so a nil ByList tells CORRESPONDING alone from CORRESPONDING
      // BY (a, b).
      set->ByList = std::make_unique<std::vector<std::string>>();
      ParseNameList(*set->ByList);
      if (Token.TokenType == tktRightParenthesis) NextToken();
    }
  }
  // The caller's node is empty while the operand is parsed; if that raises, the tree so far goes
  // with the new node.
  set->Left = std::move(node);
  set->Right = parseOperand();
  node = std::move(set);
}

// Call this only when the tree will not be built again after the next build, which empties the
// select lists of the leaves.
void TKMRSQLUnion::RunsOnce() {
  RootNode->ForEachSelect([](TKMRSQLSelect& select) { select.BuildOnlyOnce(); });
}

void TKMRSQLUnion::DecideKeeping(TKMRLexer& lexer) {
  // A result that becomes a table of its own is made once as a rule: it is not kept.
  if (!IntoTableName.empty()) return;
  // The constants of all SELECTs are gathered before the one test, because keepable_ speaks for
  // the whole statement. With an INTO target neither step runs and it stays false.
  RootNode->ForEachSelect([this](const TKMRSQLSelect& select) { select.CollectParameterConstants(constants_); });
  keepable_ = constants_.Covers(lexer);
}

bool TKMRSQLUnion::ReadyToRunAgain(TKMRSQLQueryContext&) { return constants_.TakeValues(); }

void TKMRSQLUnion::ReleaseRun() {
  // The view was made over the root's result table, so it goes before the root.
  resultView_.reset();
  ReleaseRoot();
}

bool TKMRSQLUnion::ConditionsApplied() {
  bool applied = true;
  // Once one SELECT answers false, the && keeps the later ones from being asked.
  RootNode->ForEachSelect([&](TKMRSQLSelect& select) { applied = applied && select.ConditionsApplied(); });
  return applied;
}

std::unique_ptr<TKMRAO> TKMRSQLUnion::BuildAlgebra(TKMRSQLQueryContext& query, bool requestLive,
                                                   TKMRExprAO* outerOperator, TKMRCursor* outerCursor,
                                                   bool allowOpenConditions) {
  // A lone SELECT ordered here builds as a live one would: its root keeps the operator the
  // ordering is given to.
  std::unique_ptr<TKMRAO> root =
      BuildNode(*RootNode, query, requestLive || !SortSpecs.empty(), outerOperator, outerCursor, allowOpenConditions);
  ApplyOrderBy(*root);
  return root;
}

std::unique_ptr<TKMRAO> TKMRSQLUnion::BuildLiveAlgebra(TKMRSQLQueryContext& query) {
  if (RootNode->Kind != TKMRQueryExprKind::Leaf) return nullptr;
  std::unique_ptr<TKMRAO> root = RootNode->Select->BuildLiveAlgebra(query);
  if (!root) return nullptr;
  ApplyOrderBy(*root);
  // A root that is not a table operator gives a null pointer here and fails the test like a table
  // that cannot index the distinct keys; the tree just built is then freed.
  auto* table = dynamic_cast<TKMRAOTable*>(root.get());
  return table != nullptr && table->DistinctKeysIndexable() ? std::move(root) : nullptr;
}

std::unique_ptr<TKMRAO> TKMRSQLUnion::BuildNode(TKMRQueryExprNode& node, TKMRSQLQueryContext& query, bool requestLive,
                                                TKMRExprAO* outerOperator, TKMRCursor* outerCursor,
                                                bool allowOpenConditions) {
  if (node.Kind == TKMRQueryExprKind::Leaf)
    return node.Select->BuildAlgebra(query, requestLive, outerOperator, outerCursor, allowOpenConditions);
  // Operands are built with requestLive true whatever the caller asked for, down to the leaves, so
  // the caller's flag matters only when the whole tree is one SELECT.
  std::unique_ptr<TKMRAO> left = BuildNode(*node.Left, query, true, outerOperator, outerCursor, allowOpenConditions);
  std::unique_ptr<TKMRAO> right = BuildNode(*node.Right, query, true, outerOperator, outerCursor, allowOpenConditions);
  const TKMRSetKind kind = node.Kind == TKMRQueryExprKind::Union       ? TKMRSetKind::Union
                           : node.Kind == TKMRQueryExprKind::Intersect ? TKMRSetKind::Intersect
                                                                       : TKMRSetKind::Except;
  // ALL is passed inverted: plain UNION gives true, UNION ALL false. The node goes on owning
  // ByList, so a later build finds it again.
  return std::make_unique<TKMRAOUnion>(std::move(left), std::move(right), kind, node.Corresponding != 0, node.All == 0,
                                       node.ByList.get());
}

void TKMRSQLUnion::Execute(TKMRCursor* outerCursor, TKMRExprAO* outerOperator) {
  // The old view is dropped first, since the run below replaces the result it was made over.
  resultView_.reset();
  uint8_t readOnly = 1;
  TKMRSQLCursorCommand::Execute(Query, true, false, readOnly, outerOperator, outerCursor);
  // A component's rows are read through its field objects (its BLOB fields through their streams).
  if (RootTable() != nullptr) ResultTable();
  resultView_ = std::make_unique<TKMRResultDataSet>(*Root->ResultTable);
}

TKMRExprDataSet* TKMRSQLUnion::GetResultTable() { return resultView_.get(); }

// Builds without running, on this object's own query and with no outer cursor; the caller owns the
// operators.
std::unique_ptr<TKMRExprAO> TKMRSQLUnion::BuildAlgebra(TKMRExprAO* outerOperator) {
  return BuildAlgebra(Query, true, outerOperator, nullptr, true);
}
