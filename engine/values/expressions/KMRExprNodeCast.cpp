/*
 * Converts a copy of the operand inside the node's own Value and then shortens text results to a
 * limit. GetResultSize answers separately how wide the result can be: from the size expression if
 * there is one, else from the operand's own size or a fixed width for its type. The size
 * expression is an ordinary child and is evaluated anew on each call that needs it.
 */
#include "engine/values/expressions/KMRExprNodeCast.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

constexpr int32_t kDefaultCastLength = 4096;

}  // namespace

bool IsCastTextType(TKMRAdvancedFieldType type) {
  return type == aftChar || type == aftString || type == aftWideChar || type == aftWideString || type == aftGuid;
}

TKMRExprNodeCast::TKMRExprNodeCast(TKMRExprNodePtr operand, TKMRExprNodePtr sizeExpr, TKMRAdvancedFieldType targetType)
    : TKMRExprNode(eoCast, 1, 0), TargetType(targetType) {
  AddChild(std::move(operand));
  if (sizeExpr) SizeExpr = AddChild(std::move(sizeExpr));
}

TKMRExprNodePtr TKMRExprNodeCast::Clone() const {
  auto copy = std::make_unique<TKMRExprNodeCast>(nullptr, nullptr, TargetType);
  copy->Children.clear();
  CloneInto(*copy);
  // Points at the copy's own second child; without this the clone would fall back to the default
  // length.
  if (SizeExpr != nullptr && copy->ChildCount() > 1) copy->SizeExpr = copy->Child(1);
  return copy;
}

TKMRVariant& TKMRExprNodeCast::GetValue() {
  // ConvertTo works in place, so it runs on a copy and leaves the operand node's value as it was.
  CopyVariant(Value, Child(0)->GetValue());
  Value.ConvertTo(AdvancedToBaseType(TargetType));
  if (IsCastTextType(TargetType) && !Value.IsNull()) {
    const int32_t limit = SizeExpr != nullptr ? SizeExpr->GetValue().GetAsInteger() : kDefaultCastLength;
    // A negative limit leaves the text uncut, and 0 empties it. With a limit of 3, 'ABCDE' becomes
    // 'ABC'. Wide text is counted in 16-bit units, other text in bytes.
    if (limit >= 0) {
      if (Value.IsWide()) {
        std::u16string text = Value.GetAsWideString();
        if (text.size() > static_cast<size_t>(limit)) Value.SetAsWideString(text.substr(0, static_cast<size_t>(limit)));
      } else {
        std::string text = Value.GetAsString();
        if (text.size() > static_cast<size_t>(limit)) Value.SetAsString(text.substr(0, static_cast<size_t>(limit)));
      }
    }
  }
  return Value;
}

int32_t TKMRExprNodeCast::GetResultSize() {
  // An explicit size is returned for a target of any type, before the text check.
  if (SizeExpr != nullptr) return SizeExpr->GetValue().GetAsInteger();
  if (!IsCastTextType(TargetType)) return 0;
  const TKMRAdvancedFieldType operandType = Child(0)->GetResultType();
  switch (operandType) {
    case aftChar:
    case aftString:
    case aftWideChar:
    case aftWideString:
    case aftBytes:
    case aftVarBytes:
    case aftBlob:
    case aftGraphic: return Child(0)->GetResultSize();
    // The integer widths fit the longest value with its sign: -128 needs 4, -32768 needs 6 and
    // -2147483648 needs 11. Unsigned types need no sign, so 255 takes 3 and 4294967295 takes 10.
    case aftShortInt:
    case aftAutoIncShortInt: return 4;
    case aftSmallInt:
    case aftAutoIncSmallInt: return 6;
    case aftInteger:
    case aftAutoInc:
    case aftAutoIncInteger: return 11;
    case aftLargeInt:
    case aftAutoIncLargeInt: return 20;
    case aftByte:
    case aftAutoIncByte: return 3;
    case aftWord:
    case aftAutoIncWord: return 5;
    case aftCardinal:
    case aftAutoIncCardinal: return 10;
    case aftSingle:
    case aftFloat:
    case aftExtended: return 26;
    case aftLogical: return 5;
    case aftCurrency: return 21;
    case aftDate:
    case aftTime:
    case aftDateTime:
    case aftTimeStamp: return 26;
    case aftMemo:
    case aftFormattedMemo:
    case aftWideMemo: return 4096;
    case aftGuid: return 38;
    // Only the size request fails for such an operand; GetValue does not consult this table.
    default: RaiseKMR(30466, "Unsupported data type '%s'", {AdvancedTypeName(operandType)});
  }
}
