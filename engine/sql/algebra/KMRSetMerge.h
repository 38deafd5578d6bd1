// RunSetMerge: the rows of UNION, UNION ALL, INTERSECT and EXCEPT over two inputs. UNION ALL
// gives every left row, then every right row. The others walk two inputs sorted ascending on all
// their paired columns: UNION gives each distinct row once (left rows before equal right rows),
// INTERSECT the left rows that have an equal right row, EXCEPT the left rows that have none;
// INTERSECT and EXCEPT keep the left input's duplicates. Either input may be empty.
//
// Rows are named by side (0 left, 1 right) and position; compare gives the reduced comparison of
// two rows (crEqual, crLess, crGreater; NULL equals NULL and is lowest), consistent with the order
// the inputs are sorted in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/values/variant/KMRVariant.h"

class TKMRFlatKeys;

enum class TKMRSetKind : uint8_t { Union = 0, Intersect = 1, Except = 2 };

struct TKMRSetMergeInput {
  TKMRSetKind Kind = TKMRSetKind::Union;
  bool All = false;  // UNION ALL; INTERSECT and EXCEPT keep the left duplicates either way
  int64_t LeftCount = 0;
  int64_t RightCount = 0;
  std::function<TKMRCompareResult(int side1, int64_t row1, int side2, int64_t row2)> Compare;
};

void RunSetMerge(const TKMRSetMergeInput& input, const std::function<void(int side, int64_t row)>& emit);

// The rows of INTERSECT (intersect) or EXCEPT on keys that hash (TKMRFlatKeys::Hashable, paired):
// the left rows of leftOrder (the left input sorted stably on its keys) that have, or lack, a
// right row with equal keys (NULL equal to NULL), found by hash without sorting the right input.
// The same rows in the same order as RunSetMerge over both inputs sorted; rows are named by their
// position in the left input.
void RunSetLookup(const TKMRFlatKeys& leftKeys, const TKMRFlatKeys& rightKeys, size_t rightCount,
                  const std::vector<int64_t>& leftOrder, bool intersect, const std::function<void(int64_t row)>& emit);

// The rows of UNION (without ALL) on flat keys (paired, TKMRFlatKeys::PairsWith): the same rows in
// the same order as RunSetMerge over leftOrder and rightOrder (each input sorted stably on its
// keys), the keys compared directly instead of through a compare function. Rows are appended to
// rows by side (0 left, 1 right) and position in their input.
void RunFlatUnion(const TKMRFlatKeys& leftKeys, const TKMRFlatKeys& rightKeys, const std::vector<int64_t>& leftOrder,
                  const std::vector<int64_t>& rightOrder, std::vector<std::pair<int, int64_t>>& rows);
