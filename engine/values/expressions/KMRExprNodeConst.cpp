/*
 * Holds the leaf of an expression tree that yields a stored value; CopyOf makes the node with its
 * own copy, and both OfParameter and Clone build on it.
 */
#include "engine/values/expressions/KMRExprNodeConst.h"

#include "engine/values/variant/KMRFieldTypesCatalog.h"

TKMRExprNodeConst::TKMRExprNodeConst(TKMRBaseFieldType type) : TKMRExprNode(eoNone, 1, 0) { Value.Clear(type); }

std::unique_ptr<TKMRExprNodeConst> TKMRExprNodeConst::CopyOf(const TKMRVariant& value) {
  auto node = std::make_unique<TKMRExprNodeConst>();
  node->Value.Assign(value, true);
  return node;
}

std::unique_ptr<TKMRExprNodeConst> TKMRExprNodeConst::OfParameter(const TKMRVariant& value) {
  auto node = CopyOf(value);
  node->Parameter = &value;
  return node;
}

TKMRExprNodePtr TKMRExprNodeConst::Clone() const {
  auto copy = CopyOf(Value);
  // CopyOf leaves Parameter null, so it is carried over separately.
  copy->Parameter = Parameter;
  CloneInto(*copy);
  return copy;
}

TKMRAdvancedFieldType TKMRExprNodeConst::GetResultType() { return BaseToAdvancedType(Value.DataType); }

int32_t TKMRExprNodeConst::GetResultSize() {
  if (Value.IsNull() || !IsStringBaseType(Value.DataType)) return 0;
  const int32_t chars = Value.CharLength();
  // A wide text of 5 characters gives 10, an 8-bit one gives 5.
  return IsWideBaseType(Value.DataType) ? chars * 2 : chars;
}

// A constant names no column, so it fits everywhere.
bool TKMRExprNodeConst::CanBindTo(TKMRExprAO*, TKMRExprAO*, bool, TKMRCursor*) { return true; }
