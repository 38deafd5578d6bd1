/*
 * Makes subqueries and derived tables query expressions of the same context, and bounds how deeply
 * they nest: a scope object takes one level when it is made and gives it back when it is
 * destroyed.
 */
#include "engine/sql/processor/KMRSQLQueryContext.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/processor/KMRSQLUnion.h"

std::unique_ptr<TKMRExprUnion> TKMRSQLQueryContext::CreateUnion(TKMRLexer& lexer) {
  return TKMRSQLUnion::Create(lexer, *this);
}

TKMRSQLNestingScope::TKMRSQLNestingScope(TKMRSQLQueryContext& context, Kind kind, const TToken& token)
    : depth_(kind == Kind::Query ? context.queryDepth_ : context.referenceDepth_) {
  const int32_t bound =
      kind == Kind::Query ? TKMRSQLQueryContext::kMaxQueryNesting : TKMRSQLQueryContext::kMaxReferenceNesting;
  // The check comes before the increment because a constructor that raises runs no destructor, so
  // nothing would take the level back.
  if (depth_ >= bound)
    RaiseKMR(kSQLNestedTooDeeplyCode, "Query is nested too deeply at line %d, column %d", {token.Line, token.Column});
  ++depth_;
  if (kind == Kind::Query) ++context.unionParses_;
}

TKMRSQLNestingScope::~TKMRSQLNestingScope() { --depth_; }
