// TKMRExprNodeBlob: MIMETOBIN, the bytes of a Base64 text (the engine's lenient decoder,
// KMRBase64.h) as a BLOB value; a NULL text gives a NULL BLOB.
#pragma once

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprNodeBlob : public TKMRExprNode {
 public:
  explicit TKMRExprNodeBlob(TKMRExprNodePtr text);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  TKMRAdvancedFieldType GetResultType() override { return aftString; }
  int32_t GetResultSize() override { return 0; }
};
