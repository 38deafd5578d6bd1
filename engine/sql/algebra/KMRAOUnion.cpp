/*
 * Combines two inputs as a set operation, working on row numbers instead of copying rows. The
 * constructor pairs the inputs' output columns and fixes a comparison type for each pair. OwnFirst
 * then buffers both inputs whole and fills rows_ with (side, buffered row) entries in result
 * order. CurrentBytes and GetFieldValue follow the entry at current_ back into leftRows_ or
 * rightRows_, so they have values to give only after OwnFirst, and rows_ has meaning only together
 * with the buffers it was built from.
 */
#include "engine/sql/algebra/KMRAOUnion.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRFlatKeys.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariantResultType.h"
#include "platform/rtl/CaseMapping.h"

namespace {


}  // namespace

// An explicit projection wins, even over hidden flags; otherwise the visible columns count in
// their own order, so Hidden flags 0, 1, 0 give {0, 2}.
std::vector<int32_t> TKMRAOUnion::Outputs(TKMRAO& input) {
  if (!input.Projection.empty()) return input.Projection;
  std::vector<int32_t> out;
  for (int32_t n = 0; n < static_cast<int32_t>(input.Columns.size()); ++n)
    if (input.Columns[static_cast<size_t>(n)].Hidden == 0) out.push_back(n);
  return out;
}

TKMRAOUnion::TKMRAOUnion(std::unique_ptr<TKMRAO> left, std::unique_ptr<TKMRAO> right, TKMRSetKind kind,
                         bool corresponding, bool distinct, const std::vector<std::string>* byFields)
    : TKMRAO(std::move(left), std::move(right), "", ""), kind_(kind), all_(!distinct) {
  Materialized = 0;
  const std::vector<int32_t> leftOut = Outputs(*Left), rightOut = Outputs(*Right);
  auto nameOf = [](TKMRAO& input, int32_t n) {
    const TKMRFieldLink& c = input.Columns[static_cast<size_t>(n)];
    return c.DisplayName.empty() ? c.Name : c.DisplayName;
  };
  // Names match without regard to case, and the first of several columns with the same name is
  // taken.
  auto firstNamed = [&](TKMRAO& input, const std::vector<int32_t>& outputs, const std::string& name) {
    for (int32_t n : outputs)
      if (rtl::AnsiSameText(nameOf(input, n), name)) return n;
    return -1;
  };
  std::vector<std::pair<int32_t, int32_t>> pairs;
  // A name in the BY list that either input lacks is skipped without an error; only a list with no
  // names raises here.
  if (byFields != nullptr) {
    if (byFields->empty()) RaiseKMR(10337, "Empty field list, item count = %d", {0});
    for (const std::string& name : *byFields) {
      const int32_t l = firstNamed(*Left, leftOut, name), r = firstNamed(*Right, rightOut, name);
      if (l >= 0 && r >= 0) pairs.push_back({l, r});
    }
  } else if (corresponding) {
    for (int32_t l : leftOut) {
      const int32_t r = firstNamed(*Right, rightOut, nameOf(*Left, l));
      if (r >= 0) pairs.push_back({l, r});
    }
  } else {
    // Pairing by position stops at the shorter list: three left columns against two right ones
    // give two pairs, and the third is dropped.
    for (size_t i = 0; i < leftOut.size() && i < rightOut.size(); ++i) pairs.push_back({leftOut[i], rightOut[i]});
  }
  // A distinct UNION keeps every pair, so one without a common type raises 10335 below. The other
  // kinds, UNION ALL included, leave out a pair with a non-castable side.
  const bool comparesEveryColumn = kind_ == TKMRSetKind::Union && !all_;
  for (const auto& [l, r] : pairs) {
    const TKMRFieldLink& a = Left->Columns[static_cast<size_t>(l)];
    const TKMRFieldLink& b = Right->Columns[static_cast<size_t>(r)];
    if (!comparesEveryColumn && (!IsCastableAdvancedType(a.FieldType) || !IsCastableAdvancedType(b.FieldType))) continue;
    const TKMRBaseFieldType common =
        GetResultBaseType(AdvancedToBaseType(a.FieldType), AdvancedToBaseType(b.FieldType), rtmCompare);
    if (common == 0)
      RaiseKMR(10335, "Cannot compare values for fields: %s, %s. Error: %s",
               {a.Name, b.Name, std::string("the types have no common comparison type")});
    TKMRFieldLink column;
    column.Name = column.DisplayName = nameOf(*Left, l);
    column.FieldType = a.FieldType;
    // The type comes from the left, but the size is the larger one: sizes 10 and 25 give 25.
    column.Size = std::max(a.Size, b.Size);
    column.Precision = a.Precision;
    column.BlobCompressionAlgorithm = a.BlobCompressionAlgorithm;
    column.BlobCompressionMode = a.BlobCompressionMode;
    column.BlobBlockSize = a.BlobBlockSize;
    // Columns, leftFields_, rightFields_ and compareTypes_ grow together, so one index serves all
    // four; the skip above must stay ahead of these pushes.
    Projection.push_back(static_cast<int32_t>(Columns.size()));
    Columns.push_back(std::move(column));
    leftFields_.push_back(l);
    rightFields_.push_back(r);
    compareTypes_.push_back(common);
  }
  // Reached with nothing when no names matched or every pair was skipped.
  if (Columns.empty()) RaiseKMR(10339, "Empty field list, item count = %d", {0});
  FieldsPrepared = 1;
}

void TKMRAOUnion::OwnFirst() {
  const size_t width = leftFields_.size();
  std::vector<int32_t> keys;
  for (int32_t k = 0; k < static_cast<int32_t>(width); ++k) keys.push_back(k);
  leftRows_.Read(*Left, leftFields_, keys, compareTypes_);
  rightRows_.Read(*Right, rightFields_, keys, compareTypes_);
  const bool sorts = !(kind_ == TKMRSetKind::Union && all_);
  // Paired columns all integers or texts of one type on both sides: rows sort and compare flat.
  std::vector<size_t> keyAt;
  // A buffered row holds its stored values first and its compare copies after them: with width 3,
  // column 1 is stored at 1 and compared at 4.
  for (size_t k = 0; k < width; ++k) keyAt.push_back(width + k);
  TKMRFlatKeys leftKeys, rightKeys;
  const bool flat = sorts && leftKeys.Load(leftRows_, keyAt) && rightKeys.Load(rightRows_, keyAt) &&
                    leftKeys.PairsWith(rightKeys);
  // The flat keys are picked by the address of the buffer, so callers must pass leftRows_ or
  // rightRows_ themselves, not copies.
  auto compare = [&](const TKMRBufferedRows& x, int64_t a, const TKMRBufferedRows& y, int64_t b) {
    if (flat)
      return (&x == &leftRows_ ? leftKeys : rightKeys)
          .Compare(static_cast<size_t>(a), &y == &leftRows_ ? leftKeys : rightKeys, static_cast<size_t>(b),
                   false);
    for (size_t k = 0; k < width; ++k) {
      const TKMRCompareResult c =
          x.Compare(static_cast<size_t>(a), width + k, y, static_cast<size_t>(b), width + k, false);
      if (c != crEqual) return c;
    }
    return crEqual;
  };
  // Each input's rows in walking order: sorted on their compare copies unless UNION ALL, which
  // keeps the inputs' order.
  auto order = [&](const TKMRBufferedRows& rows) {
    if (flat)
      return (&rows == &leftRows_ ? leftKeys : rightKeys).SortedOrder();
    std::vector<int64_t> at(rows.Count());
    for (size_t i = 0; i < at.size(); ++i) at[i] = static_cast<int64_t>(i);
    // Being stable, the sort keeps equal rows in input order.
    if (sorts)
      std::stable_sort(at.begin(), at.end(), [&](int64_t a, int64_t b) { return compare(rows, a, rows, b) == crLess; });
    return at;
  };
  rows_.clear();
  current_ = 0;
  if (flat && kind_ != TKMRSetKind::Union && leftKeys.Hashable() && rightKeys.Hashable()) {
    // INTERSECT and EXCEPT give left rows in their sorted order: whether a right row equals one is
    // found among the right rows of its hash, without sorting them.
    RunSetLookup(leftKeys, rightKeys, rightRows_.Count(), leftKeys.SortedOrder(), kind_ == TKMRSetKind::Intersect,
                 [&](int64_t row) { rows_.push_back({0, row}); });
    return;
  }
  const std::vector<int64_t> leftOrder = order(leftRows_), rightOrder = order(rightRows_);
  // Flat keys are loaded only when rows are sorted, so a UNION here is a distinct one.
  if (flat && kind_ == TKMRSetKind::Union) {
    rows_.reserve(leftOrder.size() + rightOrder.size());
    RunFlatUnion(leftKeys, rightKeys, leftOrder, rightOrder, rows_);
    return;
  }
  TKMRSetMergeInput in;
  in.Kind = kind_;
  in.All = all_;
  in.LeftCount = static_cast<int64_t>(leftOrder.size());
  in.RightCount = static_cast<int64_t>(rightOrder.size());
  // The merge counts in walking positions, not buffered rows: with leftOrder {2, 0, 1}, position 0
  // is row 2. Both the comparison and the stored result must translate through this.
  auto rowOf = [&](int side, int64_t r) { return (side == 0 ? leftOrder : rightOrder)[static_cast<size_t>(r)]; };
  in.Compare = [&](int s1, int64_t r1, int s2, int64_t r2) {
    return compare(s1 == 0 ? leftRows_ : rightRows_, rowOf(s1, r1), s2 == 0 ? leftRows_ : rightRows_, rowOf(s2, r2));
  };
  RunSetMerge(in, [&](int side, int64_t row) { rows_.push_back({side, rowOf(side, row)}); });
}

bool TKMRAOUnion::CurrentBytes(int32_t n, TKMRBufferedRows::Bytes& bytes) {
  if (Materialized != 0 || n < 0 || n >= static_cast<int32_t>(Columns.size())) return false;
  // Past the last row the answer is still true, with empty bytes; false is kept for a materialised
  // operator or a column out of range.
  if (current_ >= rows_.size()) {
    bytes = TKMRBufferedRows::Bytes();
    return true;
  }
  const auto [side, row] = rows_[current_];
  (side == 0 ? leftRows_ : rightRows_).StoredBytes(static_cast<size_t>(row), static_cast<size_t>(n), bytes);
  return true;
}

void TKMRAOUnion::GetFieldValue(int32_t n, TKMRVariant& value) {
  if (Materialized != 0) {
    TKMRAO::GetFieldValue(n, value);
    return;
  }
  // Cleared first, so that a position past the end or a bad column number leaves no earlier value
  // behind.
  value.Clear(bftUnknown);
  if (current_ >= rows_.size() || n < 0 || n >= static_cast<int32_t>(Columns.size())) return;
  const auto [side, row] = rows_[current_];
  // Borrowed: the rows stay in memory as long as this operator.
  (side == 0 ? leftRows_ : rightRows_).Borrow(static_cast<size_t>(row), static_cast<size_t>(n), value);
}
