// TKMRAOUnion: UNION [ALL], INTERSECT and EXCEPT (MINUS) of two query expressions. Columns pair
// by position, by name (CORRESPONDING) or by a list of names (CORRESPONDING BY); a result column
// takes the first input's name and type and the larger size. UNION ALL gives every first-input
// row, then every second-input row; UNION each distinct row once; INTERSECT and EXCEPT the
// first input's rows (with their duplicates) that have, or have not, an equal row in the second.
// Rows compare column by column in the pair's common comparison type, NULL equal to NULL.
//
// Both inputs are read once into memory and sorted; the walk is RunSetMerge. INTERSECT and EXCEPT
// on keys that hash (TKMRFlatKeys::Hashable) sort only the first input and look its rows up by
// hash among the second's: the same rows, in the same order. Errors: 10337 for
// an empty CORRESPONDING BY list, 10339 when no column pairs, 10335 for a pair without a common
// comparison type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRBufferedRows.h"
#include "engine/sql/algebra/KMRSetMerge.h"

class TKMRAOUnion : public TKMRAO, public TKMRBufferedRowSource {
 public:
  TKMRAOUnion(std::unique_ptr<TKMRAO> left, std::unique_ptr<TKMRAO> right, TKMRSetKind kind, bool corresponding,
              bool distinct, const std::vector<std::string>* byFields);

  void GetFieldValue(int32_t n, TKMRVariant& value) override;
  bool CurrentBytes(int32_t n, TKMRBufferedRows::Bytes& bytes) override;

 protected:
  bool ReadsChildOnce() const override { return true; }
  void OwnFirst() override;
  void OwnNext() override { ++current_; }
  bool OwnEof() override { return current_ >= rows_.size(); }

 private:
  // The output column numbers of an input, in order.
  static std::vector<int32_t> Outputs(TKMRAO& input);

  TKMRSetKind kind_;
  bool all_;
  std::vector<int32_t> leftFields_, rightFields_;  // paired output columns of each input
  std::vector<TKMRBaseFieldType> compareTypes_;
  TKMRBufferedRows leftRows_, rightRows_;          // each row: values, then their compare copies
  std::vector<std::pair<int, int64_t>> rows_;      // side and row of leftRows_ / rightRows_
  size_t current_ = 0;
};
