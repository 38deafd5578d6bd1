/*
 * Joins two inputs by buffering both and listing all row pairs before the first row is given. The
 * constructor turns key names into column pairs over the combined column list, and fixes a
 * comparison type for each pair. OwnFirst reads the left input before the right, because the left
 * keys can decide which right rows are worth reading, then fills pairs_ by hash probe or sorted
 * walk. After that OwnNext only advances current_, and GetFieldValue and CurrentBytes turn a
 * column number and the current pair into a place in leftRows_ or rightRows_.
 */
#include "engine/sql/algebra/KMRAOJoin.h"

#include <algorithm>
#include <deque>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRColumnNames.h"
#include "engine/sql/algebra/KMRFlatKeys.h"
#include "engine/sql/algebra/KMRJoinProbe.h"
#include "engine/sql/algebra/KMRJoinWalk.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariantResultType.h"
#include "platform/rtl/CaseMapping.h"

TKMRAOJoin::TKMRAOJoin(std::unique_ptr<TKMRAO> left, std::unique_ptr<TKMRAO> right, TKMRJoinType kind,
                       const TKMRFields* leftKeys, const TKMRFields* rightKeys, bool natural,
                       std::unique_ptr<TKMRExpression> residual)
    : TKMRAO(std::move(left), std::move(right), "", ""), kind_(kind), residual_(std::move(residual)) {
  Materialized = 0;
  AddChildColumns(*Left);
  // The boundary used throughout to tell the sides apart: with 3 left and 2 right columns, 0 to 2
  // are left, and column 4 is column 1 of the right input.
  leftColumnCount_ = static_cast<int32_t>(Columns.size());
  AddChildColumns(*Right);
  // Both inputs' columns under unique names: id and id_1.
  std::vector<std::string> names;
  std::vector<bool> hidden;
  for (const TKMRFieldLink& column : Columns) {
    names.push_back(column.Name);
    hidden.push_back(column.Hidden != 0);
  }
  MakeUniqueColumnNames(names, hidden);
  for (size_t i = 0; i < Columns.size(); ++i) Columns[i].Name = names[i];
  if (natural) {
    // The inputs' own names are compared, not the ones in Columns: after the renaming above, a
    // shared id is id and id_1 here and would not match.
    for (int32_t r = leftColumnCount_; r < static_cast<int32_t>(Columns.size()); ++r)
      for (int32_t l = 0; l < leftColumnCount_; ++l)
        if (rtl::AnsiUpperCase(Left->Columns[static_cast<size_t>(l)].Name) ==
            rtl::AnsiUpperCase(Right->Columns[static_cast<size_t>(r - leftColumnCount_)].Name))
          AddKeyPair(l, r);
  } else if (kind_ != TKMRJoinType::Cross && leftKeys != nullptr && rightKeys != nullptr) {
    if (leftKeys->Count() != rightKeys->Count())
      RaiseKMR(10330, "Error - different list lengths. L1 = %d, L2 = %d", {leftKeys->Count(), rightKeys->Count()});
    for (int32_t i = 0; i < leftKeys->Count(); ++i) {
      const TKMRFieldRef& a = leftKeys->Items[static_cast<size_t>(i)];
      const TKMRFieldRef& b = rightKeys->Items[static_cast<size_t>(i)];
      // A result of -1 only means not found and gives the swapped reading its turn. A name that
      // fits several columns raises inside FindOnSide at once, before the swap is tried.
      int32_t l = FindOnSide(a, Left.get(), 10331, i), r = FindOnSide(b, Right.get(), 10332, i);
      if (l < 0 || r < 0) {
        // Written the other way round: b on the left input, a on the right.
        const int32_t l2 = FindOnSide(b, Left.get(), 10331, i), r2 = FindOnSide(a, Right.get(), 10332, i);
        if (l2 < 0 || r2 < 0) {
          const char* const kInvalid =
              "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d";
          // Here l and r2 are the places of a on the two inputs, r and l2 those of b. A field
          // found on neither input is reported first; what remains is two fields of one input. The
          // maximum picks the number that was found: with a at left column 2 and b at left column
          // 0, l = 2 and r2 = -1 give 2, r = -1 and l2 = 0 give 0.
          if (l < 0 && r2 < 0) RaiseKMR(10331, kInvalid, {a.TableName, a.FieldName, i, 0});
          if (r < 0 && l2 < 0) RaiseKMR(10332, kInvalid, {b.TableName, b.FieldName, i, 0});
          RaiseKMR(10334, "Both join fields are from the same table. Field1 = '%s', Field2 = '%s', No1 = %d, No2 = %d.",
                   {a.FieldName, b.FieldName, std::max(l, r2), std::max(r, l2)});
        }
        l = l2;
        r = r2;
      }
      AddKeyPair(l, r);
    }
  }
  // With no keys and no residual there is nothing to test, so each left row pairs with each right
  // row. A natural join without shared names keeps its kind.
  if (kind_ == TKMRJoinType::Inner && leftKeys_.empty() && !natural && !residual_) kind_ = TKMRJoinType::Cross;
  // Keys pair by their common comparison type; none: the join cannot be made.
  for (size_t i = 0; i < leftKeys_.size(); ++i) {
    const TKMRFieldLink& a = Columns[static_cast<size_t>(leftKeys_[i])];
    const TKMRFieldLink& b = Columns[static_cast<size_t>(rightKeys_[i])];
    const TKMRBaseFieldType common =
        GetResultBaseType(AdvancedToBaseType(a.FieldType), AdvancedToBaseType(b.FieldType), rtmCompare);
    if (common == 0)
      RaiseKMR(10328, "Cannot compare values for fields: %s, %s. Error: %s",
               {a.Name, b.Name, std::string("the types have no common comparison type")});
    // Stays parallel to leftKeys_ and rightKeys_: entry i is the type both keys of pair i are cast
    // to when the rows are read.
    keyTypes_.push_back(common);
  }
}

// A column may be in several pairs, as when two right columns share a left column's name in a
// natural join; each pair then gets its own cast key in the buffered rows.
void TKMRAOJoin::AddKeyPair(int32_t left, int32_t right) {
  leftKeys_.push_back(left);
  rightKeys_.push_back(right);
  Columns[static_cast<size_t>(left)].Hidden = Columns[static_cast<size_t>(right)].Hidden = 0;
}

int32_t TKMRAOJoin::FindOnSide(const TKMRFieldRef& field, TKMRAO* side, int32_t code, int32_t i) {
  const TKMRFieldMatches found = side->MatchFields(field.FieldName, field.TableName, false, false, true);
  if (found.Count == 0) return -1;
  if (found.Count > 1)
    RaiseKMR(code, "Invalid field for join operation. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
             {field.TableName, field.FieldName, i, found.Count});
  // MatchFields numbers columns within the input, so a right column is shifted past the left ones.
  const int32_t offset = side == Left.get() ? 0 : leftColumnCount_;
  return offset + found.First;
}

void TKMRAOJoin::Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  if (residual_) residual_->BindToOperators(this, outerOperator, outerCursor);
  TKMRAO::Materialize(asRoot, outerOperator, outerCursor);
}

// Walks the condition and the residual and marks the fields bound to this operator. A subquery or
// a field bound elsewhere clears told, and then every column counts as read, since none can be
// ruled out.
std::vector<bool> TKMRAOJoin::ReadColumns() const {
  std::vector<bool> read(Columns.size(), false);
  bool told = true;
  // A lambda cannot name itself, so it is passed to itself for the recursion.
  auto mark = [&](auto&& self, const TKMRExprNode* node) -> void {
    if (node == nullptr || !told) return;
    if (dynamic_cast<const TKMRExprNodeSubquery*>(node) != nullptr) {
      told = false;
      return;
    }
    if (const auto* field = dynamic_cast<const TKMRExprNodeField*>(node)) {
      // An outer field takes its value from the enclosing query, so it marks nothing here and does
      // not spoil the answer.
      if (field->IsOuter != 0) return;
      if (field->Operator == this && field->FieldNo >= 0 && field->FieldNo < static_cast<int32_t>(Columns.size()))
        read[static_cast<size_t>(field->FieldNo)] = true;
      else
        told = false;
      return;
    }
    for (size_t i = 0; i < node->ChildCount(); ++i) self(self, node->Child(i));
  };
  if (Condition) mark(mark, Condition->Root.get());
  if (residual_) mark(mark, residual_->Root.get());
  for (size_t n = 0; n < Columns.size(); ++n)
    if (!told || Columns[n].Hidden == 0 || Columns[n].Expression) read[n] = true;
  for (int32_t n : leftKeys_) read[static_cast<size_t>(n)] = true;
  for (int32_t n : rightKeys_) read[static_cast<size_t>(n)] = true;
  return read;
}

void TKMRAOJoin::ReadInput(TKMRAO& input, const std::vector<int32_t>& keyColumns, const std::vector<bool>& read,
                           TKMRBufferedRows& rows, const TKMRBufferedRows::KeyTest& keep) {
  const int32_t offset = &input == Left.get() ? 0 : leftColumnCount_;
  std::vector<int32_t> columns, keys;
  // An unread column keeps its slot as -1 instead of being left out, because GetFieldValue and
  // byteColumns_ use the input's column number as the position in the row. Three columns with the
  // middle one unread give 0, -1, 2.
  for (int32_t c = 0; c < static_cast<int32_t>(input.Columns.size()); ++c)
    columns.push_back(read[static_cast<size_t>(offset + c)] ? c : -1);
  for (int32_t key : keyColumns) keys.push_back(key - offset);
  rows.Read(input, columns, keys, keyTypes_, keep);
}

TKMRBufferedRows::KeyTest TKMRAOJoin::RightRowsPairing() {
  // Up to this many left rows, a binary search among their keys costs less than copying a right
  // row's values.
  constexpr size_t kFewLeftRows = 256;
  pairingLeftRows_.clear();
  // Right and full joins also give right rows without a partner, and without keys any right row
  // can pair, so in these cases no right row may be dropped. Exactly 256 left rows still get the
  // test.
  if (leftKeys_.empty() || (kind_ != TKMRJoinType::Inner && kind_ != TKMRJoinType::Left) ||
      leftRows_.Count() > kFewLeftRows)
    return nullptr;
  const size_t keys = leftKeys_.size();
  // The cast keys follow the columns in a buffered row: with 4 columns and 2 keys Width() is 6,
  // and key k is at 4 + k.
  const size_t width = leftRows_.Width() - keys;
  for (size_t row = 0; row < leftRows_.Count(); ++row) {
    // One NULL among the keys is enough to leave the row out, as it can match nothing.
    bool null = false;
    for (size_t k = 0; k < keys && !null; ++k) {
      leftRows_.Borrow(row, width + k, pairingKey_);
      null = pairingKey_.IsNull();
    }
    if (!null) pairingLeftRows_.push_back(row);
  }
  auto compareRows = [this, keys, width](size_t a, size_t b) {
    for (size_t k = 0; k < keys; ++k) {
      const TKMRCompareResult c = leftRows_.Compare(a, width + k, leftRows_, b, width + k, false);
      if (c != crEqual) return c == crLess;
    }
    return false;
  };
  // The order of equal keys does not matter here: the test only asks whether some left row
  // matches.
  std::sort(pairingLeftRows_.begin(), pairingLeftRows_.end(), compareRows);
  // The test outlives this call, so it copies keys and width, but it reads leftRows_,
  // pairingLeftRows_ and pairingKey_ through this operator; they must stay as they are until the
  // right input has been read.
  return [this, keys, width](const std::vector<TKMRVariant>& rightKeys) {
    // The right keys against left row's: <0 less, 0 equal, >0 greater.
    auto compare = [&](size_t row) {
      for (size_t k = 0; k < keys; ++k) {
        leftRows_.Borrow(row, width + k, pairingKey_);
        const TKMRCompareResult c = rightKeys[k].Compare(pairingKey_, false, false, false);
        if (c != crEqual) return c == crLess ? -1 : 1;
      }
      return 0;
    };
    // At most 9 comparisons for 256 rows. When no left row has usable keys the range is empty and
    // every right row is turned away.
    size_t low = 0, high = pairingLeftRows_.size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      const int c = compare(pairingLeftRows_[middle]);
      if (c == 0) return true;
      if (c < 0)
        high = middle;
      else
        low = middle + 1;
    }
    return false;
  };
}

// Tries the key pairs in turn and stops at the first one the table can search by. One is enough:
// any other keys are still checked by the pairing test that ReadInput applies to the rows found.
bool TKMRAOJoin::ReadRightRowsOfLeftKeys(TKMRAOTable& right) {
  const size_t width = leftRows_.Width() - leftKeys_.size();
  std::deque<TKMRVariant> keys;  // values are not copied or moved once made
  for (size_t k = 0; k < leftKeys_.size(); ++k) {
    const TKMRBaseFieldType type = keyTypes_[k];
    const TKMRFieldLink& left = Columns[static_cast<size_t>(leftKeys_[k])];
    const TKMRFieldLink& other = Columns[static_cast<size_t>(rightKeys_[k])];
    // Keys compared as stored on both sides: the right field's bytes are its cast key.
    if (AdvancedToBaseType(left.FieldType) != type || AdvancedToBaseType(other.FieldType) != type) continue;
    keys.clear();
    for (size_t row : pairingLeftRows_) {
      TKMRVariant& key = keys.emplace_back();
      leftRows_.CopyTo(row, width + k, key);
    }
    if (right.ReadRowsOfKeys(rightKeys_[k] - leftColumnCount_, keys)) return true;
  }
  return false;
}

void TKMRAOJoin::OwnFirst() {
  const std::vector<bool> read = ReadColumns();
  ReadInput(*Left, leftKeys_, read, leftRows_);
  TKMRBufferedRows::KeyTest pairing = RightRowsPairing();
  // The table may still be set to the key rows of an earlier run, so whenever the search is not
  // used this time it must be put back to reading everything.
  if (auto* table = dynamic_cast<TKMRAOTable*>(Right.get()))
    if (!pairing || !ReadRightRowsOfLeftKeys(*table)) table->ReadEveryRow();
  ReadInput(*Right, rightKeys_, read, rightRows_, pairing);
  byteColumns_.assign(Columns.size(), ByteColumn());
  for (size_t n = 0; n < Columns.size(); ++n) {
    if (Columns[n].Expression) continue;
    const bool fromLeft = static_cast<int32_t>(n) < leftColumnCount_;
    byteColumns_[n] = {fromLeft ? &leftRows_ : &rightRows_,
                       fromLeft ? n : n - static_cast<size_t>(leftColumnCount_), fromLeft};
  }
  const size_t keys = leftKeys_.size();
  const size_t leftWidth = leftRows_.Width() - keys;
  const size_t rightWidth = rightRows_.Width() - keys;
  // Each input's rows in the order of their cast keys, NULL first (stable: equal keys keep the
  // input's order). Keys that are integers or texts of one type on both sides sort and compare
  // flat.
  std::vector<size_t> leftKeyAt, rightKeyAt;
  for (size_t k = 0; k < keys; ++k) {
    leftKeyAt.push_back(leftWidth + k);
    rightKeyAt.push_back(rightWidth + k);
  }
  TKMRFlatKeys leftKeys, rightKeys;
  // Both sides must qualify, or neither is flat: the walk runs through the two orders together, so
  // they have to be sorted by the same rules.
  const bool flat = keys > 0 && leftKeys.Load(leftRows_, leftKeyAt) && rightKeys.Load(rightRows_, rightKeyAt) &&
                    leftKeys.PairsWith(rightKeys);
  // Gives row numbers and leaves the rows in place: keys 7, 3, 7 give 1, 0, 2.
  auto sorted = [keys](const TKMRBufferedRows& rows, size_t width) {
    std::vector<int64_t> order(rows.Count());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int64_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
      for (size_t k = 0; k < keys; ++k) {
        const TKMRCompareResult c =
            rows.Compare(static_cast<size_t>(a), width + k, rows, static_cast<size_t>(b), width + k, false);
        if (c != crEqual) return c == crLess;
      }
      return false;
    });
    return order;
  };
  // A candidate pair of rows (positions in the inputs) tested by the residual.
  auto passes = [&](int64_t left, int64_t right) {
    pairLeft_ = left;
    pairRight_ = right;
    inResidual_ = true;
    const bool passed = residual_->GetBoolean();
    inResidual_ = false;
    return passed;
  };
  pairs_.clear();
  current_ = 0;
  // A full join keeps unmatched rows of both inputs, so it takes the walk below even when its keys
  // hash.
  if (flat && (kind_ == TKMRJoinType::Inner || kind_ == TKMRJoinType::Left || kind_ == TKMRJoinType::Right) &&
      leftKeys.Hashable() && rightKeys.Hashable()) {
    // Only the preserved input needs its keys' order: the other input's rows of a key are found by
    // hashing.
    TKMRJoinProbeInput in;
    in.Kind = kind_;
    in.LeftKeys = &leftKeys;
    in.RightKeys = &rightKeys;
    if (kind_ == TKMRJoinType::Right) {
      in.RightOrder = rightKeys.SortedOrder();
      in.LeftCount = static_cast<int64_t>(leftRows_.Count());
    } else {
      in.LeftOrder = leftKeys.SortedOrder();
      in.RightCount = static_cast<int64_t>(rightRows_.Count());
    }
    // The probe works with row numbers of the inputs, which passes expects; the walk below works
    // with sorted positions and has to translate them.
    if (residual_) in.Residual = passes;
    pairs_.reserve(std::max(in.LeftOrder.size(), in.RightOrder.size()));
    RunJoinProbe(in, pairs_);
    return;
  }
  // Without keys the comparator finds all rows equal, and the stable sort leaves each input in its
  // own order.
  const std::vector<int64_t> leftOrder = flat ? leftKeys.SortedOrder() : sorted(leftRows_, leftWidth);
  const std::vector<int64_t> rightOrder = flat ? rightKeys.SortedOrder() : sorted(rightRows_, rightWidth);

  TKMRJoinWalkInput in;
  in.Kind = kind_;
  in.HasKeys = keys > 0;
  in.LeftCount = static_cast<int64_t>(leftOrder.size());
  in.RightCount = static_cast<int64_t>(rightOrder.size());
  in.Compare = [&](int64_t l, int64_t r) {
    const size_t a = static_cast<size_t>(leftOrder[static_cast<size_t>(l)]);
    const size_t b = static_cast<size_t>(rightOrder[static_cast<size_t>(r)]);
    if (flat) return leftKeys.Compare(a, rightKeys, b, true);
    for (size_t k = 0; k < keys; ++k) {
      const TKMRCompareResult c = leftRows_.Compare(a, leftWidth + k, rightRows_, b, rightWidth + k, true);
      if (c != crEqual) return c;
    }
    return crEqual;
  };
  if (residual_)
    in.Residual = [&](int64_t l, int64_t r) {
      return passes(leftOrder[static_cast<size_t>(l)], rightOrder[static_cast<size_t>(r)]);
    };
  pairs_.reserve(std::max(leftOrder.size(), rightOrder.size()));
  RunJoinWalk(in, [&](int64_t l, int64_t r) {
    // A negative position marks a missing partner and must not be looked up in the order; it is
    // stored as -1.
    pairs_.push_back({l < 0 ? -1 : leftOrder[static_cast<size_t>(l)], r < 0 ? -1 : rightOrder[static_cast<size_t>(r)]});
  });
}

// False sends the caller to GetFieldValue; true with empty bytes means NULL, as for a side without
// a partner.
bool TKMRAOJoin::CurrentBytes(int32_t n, TKMRBufferedRows::Bytes& bytes) {
  // A negative n is past every column too.
  if (Materialized != 0 || inResidual_ || static_cast<size_t>(n) >= byteColumns_.size()) return false;
  const ByteColumn& column = byteColumns_[static_cast<size_t>(n)];
  if (column.Rows == nullptr) return false;
  const int64_t row = current_ >= pairs_.size() ? -1 : column.Left ? pairs_[current_].first : pairs_[current_].second;
  if (row < 0) {
    bytes = TKMRBufferedRows::Bytes();
    return true;
  }
  column.Rows->StoredBytes(static_cast<size_t>(row), column.Index, bytes);
  return true;
}

void TKMRAOJoin::GetFieldValue(int32_t n, TKMRVariant& value) {
  // Materialized rows, computed columns and numbers out of range are left to the base class.
  if (Materialized != 0 || n < 0 || n >= static_cast<int32_t>(Columns.size()) || Columns[static_cast<size_t>(n)].Expression) {
    TKMRAO::GetFieldValue(n, value);
    return;
  }
  const bool fromLeft = n < leftColumnCount_;
  int64_t row = -1;
  // Tested first because pairs_ is still being filled while the residual runs, so current_ does
  // not point at the candidate.
  if (inResidual_)
    row = fromLeft ? pairLeft_ : pairRight_;
  else if (current_ < pairs_.size())
    row = fromLeft ? pairs_[current_].first : pairs_[current_].second;
  // Cleared before the row is checked, so that a missing partner leaves no value from an earlier
  // row.
  value.Clear(bftUnknown);
  if (row < 0) return;
  // Borrowed: the rows stay in memory as long as this operator.
  (fromLeft ? leftRows_ : rightRows_)
      .Borrow(static_cast<size_t>(row), static_cast<size_t>(fromLeft ? n : n - leftColumnCount_), value);
}
