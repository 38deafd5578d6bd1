// TKMRSQLQueryContext: what the SQL processor and its statements need of the query component that
// runs them: its database and session names, its InMemory and RequestLive options and its
// parameters. It is the query the expression parser sees (TKMRExprQuery) as well: a subquery or a
// derived table becomes a query expression of this processor (CreateUnion).
//
// It also keeps the nesting of query expressions of the statement being parsed: every query
// expression (a statement, a subquery, a derived table) and every parenthesised query or table
// reference counts one level while it is parsed. Past kMaxQueryNesting query levels, or
// kMaxReferenceNesting parenthesised table references, the parse fails with 20920 "Query is
// nested too deeply at line %d, column %d" instead of costing exponential time (a subquery is
// parsed more than once) or overflowing the stack.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/lexer/KMRLexer.h"

class TKMRSQLParams;

class TKMRSQLQueryContext : public TKMRExprQuery {
 public:
  static constexpr int32_t kMaxQueryNesting = 8;
  static constexpr int32_t kMaxReferenceNesting = 32;

  virtual bool GetRequestLive() const = 0;
  virtual TKMRSQLParams& GetParams() = 0;

  // A new query expression parsed from the lexer's current token (TKMRSQLUnion).
  std::unique_ptr<TKMRExprUnion> CreateUnion(TKMRLexer& lexer) final;

  // How many query expressions were parsed through this context: a hook for tests of the cost
  // of nesting.
  int64_t UnionParseCount() const { return unionParses_; }

 private:
  friend class TKMRSQLNestingScope;
  int32_t queryDepth_ = 0;
  int32_t referenceDepth_ = 0;
  int64_t unionParses_ = 0;
};

// One level of nesting for the lifetime of a parse rule; raises 20920 at the token when the
// bound is passed.
class TKMRSQLNestingScope {
 public:
  enum class Kind { Query, Reference };
  TKMRSQLNestingScope(TKMRSQLQueryContext& context, Kind kind, const TToken& token);
  ~TKMRSQLNestingScope();
  TKMRSQLNestingScope(const TKMRSQLNestingScope&) = delete;
  TKMRSQLNestingScope& operator=(const TKMRSQLNestingScope&) = delete;

 private:
  int32_t& depth_;
};
