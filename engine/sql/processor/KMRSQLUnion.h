// TKMRSQLUnion: the statement object of every query: a query expression, a tree of SELECTs joined
// by UNION, INTERSECT, EXCEPT or MINUS (INTERSECT binds tighter; all are left-associative), with
// an ORDER BY for the whole. The processor makes one for a statement that begins with SELECT or
// "(", a derived table in FROM makes one, and the expression parser one per subquery (through
// TKMRSQLQueryContext::CreateUnion).
//
// Parsing stops at the first token that cannot continue the query expression. The ORDER BY
// written after the last SELECT of a set operation orders the whole result. A SELECT inside a set
// operation may not have an INTO target (20272).
//
// A statement's query without INTO whose parameters feed only constants (KMRParameterConstants.h)
// may be kept parsed by the processor between runs: a run again takes the new values into its
// constants and builds its operators anew from the parse, on the tables' definitions of that
// run. The parse reads no definition of any table, so none can have changed under it.
#pragma once

#include <memory>

#include "engine/sql/processor/KMRParameterConstants.h"
#include "engine/sql/processor/KMRQueryExprNode.h"
#include "engine/sql/processor/KMRResultDataSet.h"
#include "engine/sql/processor/KMRSQLCursorCommand.h"
#include "engine/values/expressions/KMRExprSQLServices.h"

class TKMRSQLUnion : public TKMRSQLCursorCommand, public TKMRExprUnion {
 public:
  TKMRSQLUnion(TKMRLexer& lexer, TKMRSQLQueryContext& query);
  ~TKMRSQLUnion() override;

  // Makes a query expression and parses it from the lexer's current token, counting one level of
  // query nesting while it parses.
  static std::unique_ptr<TKMRSQLUnion> Create(TKMRLexer& lexer, TKMRSQLQueryContext& query);

  void Parse() override;
  bool ConditionsApplied() override;
  std::unique_ptr<TKMRAO> BuildAlgebra(TKMRSQLQueryContext& query, bool requestLive, TKMRExprAO* outerOperator,
                                       TKMRCursor* outerCursor, bool allowOpenConditions) override;
  // A single SELECT's live tree, ordered by the statement's ORDER BY; nil for a set operation and
  // for a DISTINCT the table cannot index as distinct keys (the rows are then a copy).
  std::unique_ptr<TKMRAO> BuildLiveAlgebra(TKMRSQLQueryContext& query) override;
  using TKMRSQLCursorCommand::Execute;
  // Each SELECT is built once in the run: its build takes its select list and WHERE over.
  void RunsOnce() override;
  // For the statement's query, after its parse from the lexer's current statement: whether it
  // may be kept parsed (KeptAfterRun).
  void DecideKeeping(TKMRLexer& lexer);
  bool KeptAfterRun() const override { return keepable_; }
  bool ReadyToRunAgain(TKMRSQLQueryContext& query) override;
  // Frees what the last run built (its operators, their result and the tables they read); the
  // parse stays for the next run.
  void ReleaseRun();

  // What the expression layer calls. A subquery's rows are always a copy.
  void Execute(TKMRCursor* outerCursor, TKMRExprAO* outerOperator) override;
  TKMRExprDataSet* GetResultTable() override;
  std::unique_ptr<TKMRExprAO> BuildAlgebra(TKMRExprAO* outerOperator) override;

  std::unique_ptr<TKMRQueryExprNode> RootNode;

 private:
  std::unique_ptr<TKMRResultDataSet> resultView_;  // the last run's result as a subquery reads it
  TKMRParameterConstants constants_;
  bool keepable_ = false;
  std::unique_ptr<TKMRAO> BuildNode(TKMRQueryExprNode& node, TKMRSQLQueryContext& query, bool requestLive,
                                    TKMRExprAO* outerOperator, TKMRCursor* outerCursor, bool allowOpenConditions);
  std::unique_ptr<TKMRQueryExprNode> ParseQueryExpression();
  std::unique_ptr<TKMRQueryExprNode> ParseTerm();
  std::unique_ptr<TKMRQueryExprNode> ParsePrimary();
  // The set keyword at the current token with its ALL and CORRESPONDING options; the operand
  // parsed by parseOperand becomes the right side of a new set node over node.
  template <typename ParseOperand>
  void ParseSetOperation(std::unique_ptr<TKMRQueryExprNode>& node, TKMRQueryExprKind kind, ParseOperand parseOperand);
};
