/*
 * Computes the aggregate functions for one group at a time: ResetAggregate empties the state,
 * Accumulate or AccumulateValue takes in each row, and GetValue turns the state into a result. SUM
 * and AVG begin with a plain int64 or double, and total_ tells where the running total lives. A
 * value the plain total cannot take moves it into Value or Sum, where it stays until a reset or
 * LoadTotals. SaveTotals, LoadTotals and AccumulateTotals carry the plain totals outside the node,
 * so that one node can serve interleaved groups.
 */
#include "engine/values/expressions/KMRExprNodeAggregate.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRTypesRoutines.h"
#include "engine/values/variant/KMRVariantResultType.h"
#include "platform/rtl/Checked.h"

#include <cmath>
#include <cstring>

namespace {

// Relies on the integer types standing together in the enumeration, from bftShortInt to
// bftCardinal.
bool IsIntegerBaseType(TKMRBaseFieldType t) { return t >= bftShortInt && t <= bftCardinal; }

bool IsSignedWholeType(TKMRBaseFieldType t) {
  return t == bftShortInt || t == bftSmallInt || t == bftInteger || t == bftLargeInt;
}

// Whether a total of type total plus a value of type t stays of type total in the values'
// arithmetic (then the addition is the plain one: LARGEINT wraps, FLOAT rounds once).
bool AddsInto(TKMRBaseFieldType total, TKMRBaseFieldType t) {
  // Filled once, on first use, so that the test made for each row is an array lookup and not a
  // call into the result-type rule. Types not listed stay false and therefore go to the values'
  // own arithmetic.
  static const struct Table {
    bool Whole[256] = {};
    bool Floating[256] = {};
    Table() {
      for (TKMRBaseFieldType x : {bftShortInt, bftSmallInt, bftInteger, bftLargeInt}) {
        Whole[x] = GetResultBaseType(bftLargeInt, x, rtmArithmetic) == bftLargeInt;
        Floating[x] = GetResultBaseType(bftFloat, x, rtmArithmetic) == bftFloat;
      }
      Floating[bftFloat] = GetResultBaseType(bftFloat, bftFloat, rtmArithmetic) == bftFloat;
    }
  } table;
  // Just two kinds of total exist here, so anything but bftLargeInt is looked up as a FLOAT total.
  return total == bftLargeInt ? table.Whole[t] : table.Floating[t];
}

int32_t WholeSize(TKMRBaseFieldType t) {
  return t == bftShortInt ? 1 : t == bftSmallInt ? 2 : t == bftInteger ? 4 : 8;
}

// The signed whole number of v (one of the signed whole types, of its own size), sign-extended
// as the values' conversion extends it.
int64_t WholeOf(const TKMRVariant& v) {
  // The caller must have checked type and size first, because the default branch reads 8 bytes
  // whatever the type is. Copying with memcpy avoids any demand on the alignment of Data.
  switch (v.DataType) {
    case bftShortInt: {
      int8_t x;
      std::memcpy(&x, v.Data, 1);
      return x;
    }
    case bftSmallInt: {
      int16_t x;
      std::memcpy(&x, v.Data, 2);
      return x;
    }
    case bftInteger: {
      int32_t x;
      std::memcpy(&x, v.Data, 4);
      return x;
    }
    default: {
      int64_t x;
      std::memcpy(&x, v.Data, 8);
      return x;
    }
  }
}

// Stores a number of a fixed-size type into v, in v's own buffer when it has the size.
template <typename T>
void StoreNumber(TKMRVariant& v, T x, TKMRBaseFieldType type) {
  v.SetData(&x, static_cast<int32_t>(sizeof x), true, type);
}

}  // namespace

TKMRExprNodeAggregated::TKMRExprNodeAggregated(TKMRExprOperator op) : TKMRExprNode(op, 1, 0) {}

TKMRExprNodeAggregated::TKMRExprNodeAggregated(TKMRExprOperator op, TKMRExprNodePtr argument, bool distinct)
    : TKMRExprNode(op, 1, 0), Distinct(distinct ? 1 : 0) {
  AddChild(std::move(argument));
}

std::unique_ptr<TKMRExprNodeAggregated> TKMRExprNodeAggregated::CreateCountAll(TKMRExprOperator op) {
  // The constructor used here is private, out of reach of make_unique. It adds no child, so code
  // handling COUNT(*) must not touch Child(0).
  return std::unique_ptr<TKMRExprNodeAggregated>(new TKMRExprNodeAggregated(op));
}

TKMRExprNodePtr TKMRExprNodeAggregated::Clone() const {
  std::unique_ptr<TKMRExprNodeAggregated> copy(new TKMRExprNodeAggregated(Op));
  copy->Distinct = Distinct;
  CloneInto(*copy);
  return copy;
}

bool TKMRExprNodeAggregated::TakeDistinct(const TKMRVariant& v) {
  // The set keeps its own copy because the argument's value is overwritten when the next row is
  // evaluated. For 5, 5, 7 the answers are true, false, true.
  auto copy = std::make_unique<TKMRVariant>();
  CopyVariant(*copy, v);
  return taken_.insert(std::move(copy)).second;
}

void TKMRExprNodeAggregated::ResetAggregate() {
  Count = 0;
  taken_.clear();
  // NULL without a type, as after Clear, its buffer kept for the next group's value.
  Value.SetNull();
  Value.DataType = bftUnknown;
  if (Op == eoAvg) Sum.Clear(bftUnknown);
  // The plain totals need no clearing: while the state is Empty, the next addition overwrites
  // them.
  total_ = Total::Empty;
}

namespace {

// Adds v (not NULL) to a plain total of SUM or AVG (op) in kind, whole, floating and count (kind:
// nothing summed yet 0, whole 1, floating 2); false, with nothing changed, when v cannot be added
// so.
bool AddToTotal(TKMRExprOperator op, const TKMRVariant& v, uint8_t& kind, int64_t& whole, double& floating,
                int32_t& count) {
  const TKMRBaseFieldType t = v.DataType;
  if (op == eoSum) {
    // The size test protects the fixed-size read in WholeOf. SUM leaves count alone, as its result
    // does not depend on it.
    if (!IsSignedWholeType(t) || v.DataSize != WholeSize(t) || !AddsInto(bftLargeInt, t)) return false;
    const int64_t x = WholeOf(v);
    // The first value replaces whatever whole held. Later ones are added as unsigned numbers,
    // because signed overflow is undefined in C++ while this wraps: 9223372036854775807 plus 1
    // becomes -9223372036854775808.
    whole = kind == 0 ? x : static_cast<int64_t>(static_cast<uint64_t>(whole) + static_cast<uint64_t>(x));
    kind = 1;
    return true;
  }
  double x;
  if (t == bftFloat && v.DataSize == static_cast<int32_t>(sizeof x))
    std::memcpy(&x, v.Data, sizeof x);
  else if (IsSignedWholeType(t) && v.DataSize == WholeSize(t))
    x = static_cast<double>(WholeOf(v));
  else
    return false;
  if (!AddsInto(bftFloat, t)) return false;
  // The new count is worked out before anything is stored, so an exception from the checked
  // addition leaves the totals as they were.
  const int32_t counted = rtl::CheckedAdd(count, 1);
  floating = kind == 0 ? x : floating + x;
  kind = 2;
  count = counted;
  return true;
}

}  // namespace

bool TKMRExprNodeAggregated::AddNative(const TKMRVariant& v) {
  // Once the total has moved to a variant it must not return to the plain form within the group,
  // or the part already summed there would be lost.
  if (total_ == Total::Variant || Distinct != 0 || v.IsNull()) return false;
  uint8_t kind = total_ == Total::Empty ? 0 : total_ == Total::Whole ? 1 : 2;
  if (!AddToTotal(Op, v, kind, intSum_, floatSum_, Count)) return false;
  total_ = kind == 1 ? Total::Whole : Total::Floating;
  return true;
}

bool TKMRExprNodeAggregated::AccumulateTotals(TKMRAggregateTotals& totals, const TKMRVariant* v) const {
  if (Distinct != 0) return false;
  switch (Op) {
    case eoCountAll: totals.Count = rtl::CheckedAdd(totals.Count, 1); return true;
    case eoCount:
      if (!v->IsNull()) totals.Count = rtl::CheckedAdd(totals.Count, 1);
      return true;
    case eoSum:
    // A NULL counts as handled, since skipping it is its whole effect. When false comes back, the
    // caller has to take the route through the node.
    case eoAvg: return v->IsNull() || AddToTotal(Op, *v, totals.Kind, totals.Whole, totals.Floating, totals.Count);
    default: return false;
  }
}

bool TKMRExprNodeAggregated::SaveTotals(TKMRAggregateTotals& totals) const {
  if (Distinct != 0 || total_ == Total::Variant ||
      (Op != eoCount && Op != eoCountAll && Op != eoSum && Op != eoAvg))
    return false;
  totals.Count = Count;
  totals.Kind = total_ == Total::Empty ? 0 : total_ == Total::Whole ? 1 : 2;
  totals.Whole = intSum_;
  totals.Floating = floatSum_;
  return true;
}

void TKMRExprNodeAggregated::LoadTotals(const TKMRAggregateTotals& totals) {
  // DISTINCT totals are never saved, so taken_ plays no part here. Value, and Sum for AVG, must
  // become NULL because AccumulateValue reads a NULL there as the sign that the next value is the
  // first of the group.
  Count = totals.Count;
  total_ = totals.Kind == 0 ? Total::Empty : totals.Kind == 1 ? Total::Whole : Total::Floating;
  intSum_ = totals.Whole;
  floatSum_ = totals.Floating;
  Value.SetNull();
  Value.DataType = bftUnknown;
  if (Op == eoAvg) Sum.Clear(bftUnknown);
}

void TKMRExprNodeAggregated::TotalToVariant() {
  if (total_ == Total::Whole) StoreNumber(Value, intSum_, bftLargeInt);
  else if (total_ == Total::Floating) StoreNumber(Sum, floatSum_, bftFloat);
  // An Empty total stays Empty because there is nothing to hand over, which is why AccumulateValue
  // sets the Variant state itself after this call.
  if (total_ != Total::Empty) total_ = Total::Variant;
}

void TKMRExprNodeAggregated::Accumulate() {
  if (Op == eoCountAll) {
    Count = rtl::CheckedAdd(Count, 1);
    return;
  }
  AccumulateValue(Child(0)->GetValue());
}

void TKMRExprNodeAggregated::AccumulateValue(const TKMRVariant& v) {
  if (Op == eoCountAll) {
    Count = rtl::CheckedAdd(Count, 1);
    return;
  }
  // NULLs never enter the set and are left to the branches below. MIN and MAX skip the filter,
  // since a repeated value cannot change their result.
  if (Distinct != 0 && (Op == eoSum || Op == eoAvg || Op == eoCount) && !v.IsNull() && !TakeDistinct(v)) return;
  switch (Op) {
    case eoSum:
      // The plain addition is tried first, so the numeric test costs nothing on the usual path.
      // With 3, 4 and then 2.5, intSum_ reaches 7, 2.5 is refused, 7 moves into Value and
      // Value.Add continues from there.
      if (v.IsNull() || AddNative(v)) return;
      if (!v.IsNumeric()) RaiseKMR(30132, "Not numeric argument in numeric operator '%s'", {std::string("SUM")});
      TotalToVariant();
      total_ = Total::Variant;
      if (Value.IsNull()) {
        CopyVariant(Value, v);
        // Widening the first integer makes the following additions work on a LARGEINT total.
        // DISTINCT sums depend on this, as AddNative declines all their values.
        if (IsIntegerBaseType(Value.DataType)) Value.ConvertTo(bftLargeInt);
      } else {
        Value.Add(v);
      }
      break;
    case eoAvg:
      if (v.IsNull() || AddNative(v)) return;
      if (!v.IsNumeric()) RaiseKMR(30133, "Not numeric argument in numeric operator '%s'", {std::string("AVG")});
      TotalToVariant();
      total_ = Total::Variant;
      if (Sum.IsNull()) {
        CopyVariant(Sum, v);
        if (Sum.DataType != bftFloat) Sum.ConvertTo(bftFloat);
      } else {
        Sum.Add(v);
      }
      // Reached only for values added to Sum; the plain path has already counted its value in
      // AddToTotal and returned.
      Count = rtl::CheckedAdd(Count, 1);
      break;
    case eoMin:
    case eoMax:
      // While nothing is held, even a NULL is copied, which gives the empty result the argument's
      // type. Afterwards only a strictly smaller or greater value replaces the held one, so among
      // equals the first met stays.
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
      // Only Value is written here, so floatSum_ and Count stay fit for further rows after a read.
      // A total of 7.0 over 2 values gives 3.5.
      if (total_ == Total::Floating && Count != 0) {
        // The quotient as the values' division gives it; one it would refuse goes there to fail.
        const double r = floatSum_ / static_cast<double>(Count);
        if (AddsInto(bftFloat, bftInteger) && !(std::isinf(r) && std::isfinite(floatSum_)) &&
            !(std::isnan(r) && !std::isnan(floatSum_))) {
          StoreNumber(Value, r, bftFloat);
          break;
        }
        TotalToVariant();
      }
      if (Sum.IsNull() || Count == 0) {
        Value.Clear(bftFloat);
      } else {
        // Dividing a copy keeps Sum as the undivided total, so that reading twice does not divide
        // twice.
        CopyVariant(Value, Sum);
        TKMRVariant count;
        count.SetAsInteger(Count);
        Value.Divide(count);
      }
      break;
    case eoCount:
    case eoCountAll: StoreNumber(Value, Count, bftInteger); break;
    case eoSum:
      // In the other states Value already holds the answer: the variant total, or the NULL left by
      // the reset when nothing was summed.
      if (total_ == Total::Whole) StoreNumber(Value, intSum_, bftLargeInt);
      break;
    case eoMin:
    case eoMax: break;
    default: RaiseKMR(30134, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
  return Value;
}

TKMRAdvancedFieldType TKMRExprNodeAggregated::GetResultType() {
  switch (Op) {
    case eoSum: {
      // The four declared floating and currency types keep their type; any other argument type is
      // declared LARGEINT, matching the whole-number total.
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
  // An aggregate is refused outside a grouping operator before its argument is looked at; within
  // one, the argument must still bind as usual.
  if (op == nullptr || !op->IsGroupBy()) return false;
  return TKMRExprNode::CanBindTo(op, outerOp, flag, cursor);
}
