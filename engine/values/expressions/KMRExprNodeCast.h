// TKMRExprNodeCast: CAST of a value to a declared type, optionally with a size. A text target
// (CHAR, STRING, WIDECHAR, WIDESTRING, GUID) keeps at most the size's number of characters, 4096
// without a size. Conversion errors of the value pass through.
//
// Errors: 30466 "Unsupported data type '%s'" when the size of a cast to text is asked for an
// operand type without a text width.
#pragma once

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprNodeCast : public TKMRExprNode {
 public:
  TKMRAdvancedFieldType TargetType = aftUnknown;
  TKMRExprNode* SizeExpr = nullptr;  // also the second child, or nil

  TKMRExprNodeCast(TKMRExprNodePtr operand, TKMRExprNodePtr sizeExpr, TKMRAdvancedFieldType targetType);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  TKMRAdvancedFieldType GetResultType() override { return TargetType; }
  int32_t GetResultSize() override;
};

// The text types of CAST: CHAR, STRING, WIDECHAR, WIDESTRING, GUID.
bool IsCastTextType(TKMRAdvancedFieldType type);
