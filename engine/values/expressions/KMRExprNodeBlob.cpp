/*
 * Decodes the Base64 text of its single child on each evaluation and keeps the bytes in the node's
 * own Value.
 */
#include "engine/values/expressions/KMRExprNodeBlob.h"

#include "engine/foundation/KMRBase64.h"
#include "engine/values/expressions/KMRExprText.h"

TKMRExprNodeBlob::TKMRExprNodeBlob(TKMRExprNodePtr text) : TKMRExprNode(eoMimeToBin, 1, 0) {
  AddChild(std::move(text));
}

TKMRExprNodePtr TKMRExprNodeBlob::Clone() const {
  auto copy = std::make_unique<TKMRExprNodeBlob>(nullptr);
  // Drops whatever the constructor added for the null operand, so that the cloned text becomes
  // child 0, which GetValue reads.
  copy->Children.clear();
  CloneInto(*copy);
  return copy;
}

TKMRVariant& TKMRExprNodeBlob::GetValue() {
  const TKMRVariant& text = Child(0)->GetValue();
  if (text.IsNull()) {
    Value.Clear(bftBlob);
    return Value;
  }
  std::string holder;
  const std::string bytes = TStringFormat_MIME64::DecodeFromText(AnsiTextOf(text, holder));
  // Text that decodes to no bytes gives the same cleared value as a NULL text.
  if (bytes.empty())
    Value.Clear(bftBlob);
  else
    Value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, bftBlob);
  return Value;
}
