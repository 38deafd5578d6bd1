// TKMRExprNodeArithmetic: sums of any number of terms, negation, products, quotients and the
// sixteen numeric functions (ABS to SQRT, ROUND with its decimal rounding modes). +, -, * and /
// are the engine value's own arithmetic (integer results wrap, NULL rules of the value); the
// numeric functions read their argument as a number, so a NULL argument fails with "Value is
// Null" (30016), and a result that is not a number (SQRT(-1), LOG(0)) raises "Invalid floating
// point operation". CEIL and FLOOR of a value outside the INTEGER range raise "Integer overflow".
//
// A sum whose terms are 8-bit texts is joined in a buffer of the node kept from row to row
// (KMRExprTextJoin.h); the node's result then borrows it until the next evaluation.
//
// Errors: 30121 "Unknown operator: '%s'" for a code the class does not compute.
#pragma once

#include "engine/values/expressions/KMRExprNode.h"
#include "engine/values/expressions/KMRExprTextJoin.h"

class TKMRExprNodeArithmetic : public TKMRExprNode {
 public:
  explicit TKMRExprNodeArithmetic(TKMRExprOperator op);
  TKMRExprNodeArithmetic(TKMRExprOperator op, TKMRExprNodePtr operand);
  TKMRExprNodeArithmetic(TKMRExprOperator op, TKMRExprNodePtr first, TKMRExprNodePtr second);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  TKMRAdvancedFieldType GetResultType() override;

 private:
  void Round();
  // Sums, products and the quotient of the children in order.
  void Combine();
  // current := current op next, the engine value's way (Value holds the result afterwards).
  void Step(const TKMRVariant*& current, const TKMRVariant& next);
  TKMRExprTextJoin join_;  // sums of texts
};

// Makes target an own copy of source; an own buffer of the same size is reused.
void CopyVariant(TKMRVariant& target, const TKMRVariant& source);

// The rounding mode a ROUND mode word (its reserved-word id) selects; None for another word.
uint8_t RoundingModeOfWord(int32_t reservedWordId);
