// TKMRExprParseScope: the nesting guard of the expression parser. A grammar rule that can recurse
// holds one for its lifetime; it counts one level of nesting, and the links that a chain of binary
// operators (OR, *, /) adds to the tree's depth inside the rule. Going past either bound raises
// 30507 "Expression is nested too deeply at line %d, column %d".
#pragma once

#include "engine/values/expressions/KMRExpression.h"

// Counts one level of nesting for the lifetime of a rule, and the tree depth that chains of
// binary operators add inside it.
class TKMRExprParseScope {
 public:
  explicit TKMRExprParseScope(TKMRExpression& e) : e_(e) { e_.EnterNesting(); }
  ~TKMRExprParseScope() {
    e_.treeDepth_ -= links_;
    e_.LeaveNesting();
  }
  void AddLink() {
    e_.AddTreeDepth();
    ++links_;
  }

 private:
  TKMRExpression& e_;
  int32_t links_ = 0;
};

