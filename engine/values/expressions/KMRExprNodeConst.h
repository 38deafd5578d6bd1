// TKMRExprNodeConst: a constant of an expression (a literal, a parameter's value, a locate key).
// Its Value holds the constant; evaluating it returns that value unchanged.
#pragma once

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprNodeConst : public TKMRExprNode {
 public:
  // A NULL constant of the given storage type.
  explicit TKMRExprNodeConst(TKMRBaseFieldType type = bftUnknown);
  // A constant holding an own copy of the value.
  static std::unique_ptr<TKMRExprNodeConst> CopyOf(const TKMRVariant& value);
  // A constant holding an own copy of a parameter token's value, remembering where it came from.
  static std::unique_ptr<TKMRExprNodeConst> OfParameter(const TKMRVariant& value);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override { return Value; }
  // The catalog's declared type of the value's storage type.
  TKMRAdvancedFieldType GetResultType() override;
  // 0 for NULL or a value that is no text; bytes of an 8-bit text, twice the characters of a wide one.
  int32_t GetResultSize() override;
  bool CanBindTo(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, TKMRCursor* cursor) override;

  // The parameter value (a lexer's) the constant was copied from, nil for any other constant; a
  // copy of the node keeps it. A statement kept parsed copies the parameter's next value into the
  // constant through it instead of parsing its text again. Never owned; valid while that lexer is.
  const TKMRVariant* Parameter = nullptr;
};
