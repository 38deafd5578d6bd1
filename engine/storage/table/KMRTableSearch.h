// The record search of the table object: every search that is more than a step along the table
// or an index (filtered navigation, locate, key search, building a cursor's record bitmap) gathers
// the conditions that apply (a key condition, an extra expression, the cursor's filter and master
// expressions, its range and distinct setting), turns the comparisons of the expressions into
// index conditions, merges the conditions of one index, chooses at most two conditions of one
// index to drive the scan by estimated page reads, and tests every other condition on each
// candidate record.
//
// Promises: the record found is the one a walk of the cursor's order (its index, or table order)
// from the current record (or the edge) would reach first among the records passing every
// condition; a built bitmap holds exactly the passing records. A pair of conditions drives a scan
// only as a lower and an upper bound; a scan in table order through an index starts at the current
// record only when every record of its range sorts by record id (an exact equality on all index
// columns that the current record meets).
//
// Errors (EKMRException): 20258 key search without index; 20058 / 20273 "Pointer is nil" (index
// object missing); 10382 "Invalid condition number = %d, count = %d"; 10387, 10415, 10386, 10414,
// 10432 "Cannot find record position in index %d, RecordID = %d %d".
#pragma once

#include <cstdint>

#include "engine/values/cursor/KMRScanCondition.h"

class TKMRScanSearchConditionArray;

// What merging two conditions of one index gives: nothing merged (both stay), no record can pass,
// or one condition standing for both (P's, Q's, the one with more or fewer key columns, or the
// longer one turned into an equality).
enum class TKMRMergeOutcome : uint8_t { Keep, Empty, TakeP, TakeQ, Longer, Shorter, LongerMadeEqual };

// The outcome for P's and Q's operators, rc the sign of comparing P's key with Q's over the
// smaller column count, and their column counts. Operators outside 1..5 keep.
TKMRMergeOutcome ScanMergeOutcome(TKMRScanOperator p, TKMRScanOperator q, int32_t rc, int32_t pColumns,
                                  int32_t qColumns);
// Whether the table above holds for the pair: an equality merges with a strict bound only when it
// has at least the bound's columns.
bool CanMergeConditions(const TKMRScanSearchCondition& p, const TKMRScanSearchCondition& q);
// Whether conditions i and j (j = i + 1, one index) bound a range from both sides.
bool IsBoundPair(const TKMRScanSearchCondition& a, const TKMRScanSearchCondition& b);
