// TKMRAOJoin: cross, inner, left, right and full joins of two inputs on key pairs (from ON,
// USING, NATURAL or the WHERE of a FROM list), with a residual condition for outer joins tested
// on each candidate pair. It gives exactly the rows nested loops give: NULL keys never match, a
// pair of NULL keys in a full join gives two rows.
//
// The inputs are read once into memory and sorted on their keys, each key cast to the common
// comparison type of its pair first, so that an INTEGER key against a text key pairs as the
// comparison does; keys without a common type raise 10328 before any row is read. The walk
// itself is RunJoinWalk. An inner, left or right join whose keys hash (TKMRFlatKeys::Hashable)
// sorts only its preserved input (the left one, the right one for a right join) and finds the
// other input's rows by hash (RunJoinProbe): the same rows, in the same order.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRBufferedRows.h"
#include "engine/sql/algebra/KMRFields.h"
#include "engine/sql/processor/KMRTableReference.h"

class TKMRAOTable;

class TKMRAOJoin : public TKMRAO, public TKMRBufferedRowSource {
 public:
  // leftKeys[i] and rightKeys[i] name a key pair, each found on either input (a pair written the
  // other way round is turned). Errors: 10330 for lists of different length, 10331 / 10332 for a
  // key that is no single column, 10334 for a pair from one input.
  TKMRAOJoin(std::unique_ptr<TKMRAO> left, std::unique_ptr<TKMRAO> right, TKMRJoinType kind, const TKMRFields* leftKeys,
             const TKMRFields* rightKeys, bool natural, std::unique_ptr<TKMRExpression> residual);

  bool IsJoin() const override { return true; }
  bool IsOuterJoin() const override {
    return kind_ == TKMRJoinType::Left || kind_ == TKMRJoinType::Right || kind_ == TKMRJoinType::Full;
  }
  void GetFieldValue(int32_t n, TKMRVariant& value) override;
  bool CurrentBytes(int32_t n, TKMRBufferedRows::Bytes& bytes) override;
  void Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) override;
  // Without DISTINCT, ordering or row range the pairs can go straight into the operator above.
  bool StreamableUnder(const TKMRAO&) const override { return Distinct == 0 && Order.Empty() && !Range.Limited(); }

 protected:
  void OwnFirst() override;
  void OwnNext() override { ++current_; }
  bool OwnEof() override { return current_ >= pairs_.size(); }

 private:
  // The column of this operator that name (and table) finds on one input; -1 when none, 10331 or
  // 10332 (code) when several.
  int32_t FindOnSide(const TKMRFieldRef& field, TKMRAO* side, int32_t code, int32_t i);
  // A key pair of this operator's columns; both become visible.
  void AddKeyPair(int32_t left, int32_t right);
  // Which of this operator's columns anything reads: the visible ones, the keys and those the
  // condition and the residual name (all of them when that cannot be told). A hidden column is
  // never given to the operator above (a result table keeps none), so the others stay NULL.
  std::vector<bool> ReadColumns() const;
  // Reads the input's rows: its columns read, then its keys cast to the pairs' comparison types
  // (keep: which rows are read at all, see TKMRBufferedRows::Read).
  void ReadInput(TKMRAO& input, const std::vector<int32_t>& keyColumns, const std::vector<bool>& read,
                 TKMRBufferedRows& rows, const TKMRBufferedRows::KeyTest& keep = nullptr);
  // For an inner or left join whose left input came out small: a test that keeps the right rows
  // whose cast keys equal those of some left row (as the walk compares them), so that the right
  // rows no pair can use are never copied; nil when the right input is read whole. The pairs are
  // the same, in the same order: a right row is only ever paired on equal keys, and the rows kept
  // stay in input order.
  TKMRBufferedRows::KeyTest RightRowsPairing();
  // With such a test, a right input that is a base table with a unique index on a key column
  // alone whose type is the key's comparison type reads only the rows of the left rows' keys, by
  // a key search each (TKMRAOTable::ReadRowsOfKeys): the rows a pair can use, each once, are the
  // same. False when no key has such an index.
  bool ReadRightRowsOfLeftKeys(TKMRAOTable& right);

  TKMRJoinType kind_;
  std::unique_ptr<TKMRExpression> residual_;
  std::vector<int32_t> leftKeys_, rightKeys_;   // columns of this operator
  std::vector<TKMRBaseFieldType> keyTypes_;     // the common comparison type of each pair
  int32_t leftColumnCount_ = 0;
  TKMRBufferedRows leftRows_, rightRows_;       // each row: the input's columns, then its cast keys
  std::vector<size_t> pairingLeftRows_;         // RightRowsPairing: left rows without a NULL key, in key order
  TKMRVariant pairingKey_;                      // RightRowsPairing: a left key borrowed for a comparison
  // Where CurrentBytes finds each column: the input's rows and the value's position in a row
  // (Rows nil: a computed column, read through GetFieldValue). Made when the rows are read.
  struct ByteColumn {
    const TKMRBufferedRows* Rows = nullptr;
    size_t Index = 0;
    bool Left = true;
  };
  std::vector<ByteColumn> byteColumns_;
  // The pairs to give, as rows of leftRows_ and rightRows_ (-1: the other side's NULL row).
  std::vector<std::pair<int64_t, int64_t>> pairs_;
  size_t current_ = 0;
  int64_t pairLeft_ = -1, pairRight_ = -1;      // the candidate pair the residual reads
  bool inResidual_ = false;
};
