#include "engine/values/expressions/KMRExprNodeAggregate.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/rtl/Checked.h"

namespace {

bool IsIntegerBaseType(TKMRBaseFieldType t) { return t >= bftShortInt && t <= bftCardinal; }

}  // namespace

TKMRExprNodeAggregated::TKMRExprNodeAggregated(TKMRExprOperator op) : TKMRExprNode(op, 1, 0) {}

TKMRExprNodeAggregated::TKMRExprNodeAggregated(TKMRExprOperator op, TKMRExprNodePtr argument, bool distinct)
    : TKMRExprNode(op, 1, 0), Distinct(distinct ? 1 : 0) {
  AddChild(std::move(argument));
}

std::unique_ptr<TKMRExprNodeAggregated> TKMRExprNodeAggregated::CreateCountAll(TKMRExprOperator op) {
  return std::unique_ptr<TKMRExprNodeAggregated>(new TKMRExprNodeAggregated(op));
}

TKMRExprNodePtr TKMRExprNodeAggregated::Clone() const {
  std::unique_ptr<TKMRExprNodeAggregated> copy(new TKMRExprNodeAggregated(Op));
  copy->Distinct = Distinct;
  CloneInto(*copy);
  return copy;
}

bool TKMRExprNodeAggregated::TakeDistinct(const TKMRVariant& v) {
  auto copy = std::make_unique<TKMRVariant>();
  CopyVariant(*copy, v);
  return taken_.insert(std::move(copy)).second;
}

void TKMRExprNodeAggregated::ResetAggregate() {
  Count = 0;
  taken_.clear();
  Value.Clear(bftUnknown);
  if (Op == eoAvg) Sum.Clear(bftUnknown);
}

void TKMRExprNodeAggregated::Accumulate() {
  if (Op == eoCountAll) {
    Count = rtl::CheckedAdd(Count, 1);
    return;
  }
  const TKMRVariant& v = Child(0)->GetValue();
  if (Distinct != 0 && (Op == eoSum || Op == eoAvg || Op == eoCount) && !v.IsNull() && !TakeDistinct(v)) return;
  switch (Op) {
    case eoSum:
      if (v.IsNull()) return;
      if (!v.IsNumeric()) RaiseKMR(30132, "Not numeric argument in numeric operator '%s'", {std::string("SUM")});
      if (Value.IsNull()) {
        CopyVariant(Value, v);
        if (IsIntegerBaseType(Value.DataType)) Value.ConvertTo(bftLargeInt);
      } else {
        Value.Add(v);
      }
      break;
    case eoAvg:
      if (v.IsNull()) return;
      if (!v.IsNumeric()) RaiseKMR(30133, "Not numeric argument in numeric operator '%s'", {std::string("AVG")});
      if (Sum.IsNull()) {
        CopyVariant(Sum, v);
        if (Sum.DataType != bftFloat) Sum.ConvertTo(bftFloat);
      } else {
        Sum.Add(v);
      }
      Count = rtl::CheckedAdd(Count, 1);
      break;
    case eoMin:
    case eoMax:
      if (Value.IsNull()) {
        CopyVariant(Value, v);
      } else if (!v.IsNull()) {
        const TKMRCompareResult c = v.Compare(Value, true, true, false);
        if ((Op == eoMin && c == crLess) || (Op == eoMax && c == crGreater)) CopyVariant(Value, v);
      }
      break;
    case eoCount:
      if (!v.IsNull()) Count = rtl::CheckedAdd(Count, 1);
      break;
    default: RaiseKMR(30134, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
}

TKMRVariant& TKMRExprNodeAggregated::GetValue() {
  switch (Op) {
    case eoAvg:
      if (Sum.IsNull() || Count == 0) {
        Value.Clear(bftFloat);
      } else {
        CopyVariant(Value, Sum);
        TKMRVariant count;
        count.SetAsInteger(Count);
        Value.Divide(count);
      }
      break;
    case eoCount:
    case eoCountAll:
      Value.Clear(bftInteger);
      Value.SetAsInteger(Count);
      break;
    case eoSum:
    case eoMin:
    case eoMax: break;
    default: RaiseKMR(30134, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
  return Value;
}

TKMRAdvancedFieldType TKMRExprNodeAggregated::GetResultType() {
  switch (Op) {
    case eoSum: {
      const TKMRAdvancedFieldType t = Child(0)->GetResultType();
      if (t == aftSingle || t == aftFloat || t == aftExtended || t == aftCurrency) return t;
      return aftLargeInt;
    }
    case eoAvg: return aftFloat;
    case eoMin:
    case eoMax: return Child(0)->GetResultType();
    case eoCount:
    case eoCountAll: return aftInteger;
    default: return TKMRExprNode::GetResultType();
  }
}

int32_t TKMRExprNodeAggregated::GetResultSize() {
  if (Op == eoMin || Op == eoMax) return Child(0)->GetResultSize();
  return 0;
}

bool TKMRExprNodeAggregated::CanBindTo(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, TKMRCursor* cursor) {
  if (op == nullptr || !op->IsGroupBy()) return false;
  return TKMRExprNode::CanBindTo(op, outerOp, flag, cursor);
}
