// TKMRExprNodeStringFunction: concatenation (any number of terms, the engine addition, so a NULL
// term is skipped), UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POSITION and SUBSTRING. A value that
// is not a text is converted to STRING first; wide texts stay wide. Trimming removes characters
// with codes up to 32. LENGTH and POSITION read a NULL as the empty text and give INTEGER;
// SUBSTRING counts from 1 (a start below 1 counts as 1). A concatenation of 8-bit texts is joined
// in a buffer of the node kept from row to row (KMRExprTextJoin.h); the node's result then borrows
// it until the next evaluation.
//
// Errors: 30131 "Unknown operator: '%s'" for a code the class does not compute.
#pragma once

#include "engine/values/expressions/KMRExprNode.h"
#include "engine/values/expressions/KMRExprTextJoin.h"

class TKMRExprNodeStringFunction : public TKMRExprNode {
 public:
  explicit TKMRExprNodeStringFunction(TKMRExprOperator op);
  TKMRExprNodeStringFunction(TKMRExprOperator op, TKMRExprNodePtr operand);
  TKMRExprNodeStringFunction(TKMRExprOperator op, TKMRExprNodePtr first, TKMRExprNodePtr second);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  TKMRAdvancedFieldType GetResultType() override;
  // Concatenation first wraps each term of another type in a CAST to its own type (once).
  int32_t GetResultSize() override;

 private:
  // Value := a copy of the first child's value, as STRING when it is no text; true when not NULL.
  bool TakeFirstAsText();
  int32_t Length(const TKMRVariant& source);

  TKMRExprTextJoin join_;  // concatenations of texts
};
