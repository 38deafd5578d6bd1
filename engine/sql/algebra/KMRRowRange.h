// TKMRRowRange: the rows an operator keeps of the rows that pass its condition: from StartRow
// (counted from 1) on, at most RowLimit of them. TOP n, m asks for n rows from the m-th; the
// skipping is done once, by the operator that serves TOP, whose input is only limited to the
// n + m - 1 rows it can need (ForChild).
#pragma once

#include <cstdint>

class TKMRRowRange {
 public:
  TKMRRowRange() = default;
  // start < 1 means from the first row, limit < 0 no limit.
  TKMRRowRange(int64_t start, int64_t limit) : start_(start < 1 ? 1 : start), limit_(limit < 0 ? -1 : limit) {}

  // The range an input of TOP (count, start) gets: no skipping, at most count + start - 1 rows.
  TKMRRowRange ForChild() const {
    return TKMRRowRange(1, limit_ < 0 ? -1 : limit_ + start_ - 1);
  }

  int64_t StartRow() const { return start_; }
  int64_t RowLimit() const { return limit_; }
  bool Limited() const { return limit_ >= 0 || start_ > 1; }

  // Per row that passed the condition: whether to keep it. Full() tells when no further row can
  // be kept.
  bool Take() {
    if (Full()) return false;
    ++seen_;
    if (seen_ < start_) return false;
    ++kept_;
    return true;
  }
  bool Full() const { return limit_ >= 0 && kept_ >= limit_; }

 private:
  int64_t start_ = 1;
  int64_t limit_ = -1;
  int64_t seen_ = 0;
  int64_t kept_ = 0;
};
