// NotasConjunto: the marks of a set of sixth-year pupils (a group or the whole school), each an
// average over the pupils who presented what it needs, rounded to one decimal:
//
//   mathematics   Redondear(1, MA / (a * 35) * 10)      a pupils who presented MA
//   science       Redondear(1, CT / (b * 40) * 10)      b pupils who presented CT
//   comprehension Redondear(1, LC / (c * 36) * 10)      c pupils who presented both LCC and LCE
//   expression    Redondear(1, LE / (c * 17) * 10)
//   language      Redondear(1, LC / (c * 36) * 6 + LE / (c * 17) * 4)
//   global        Redondear(1, MA / (a * 35) * 3 + CT / (b * 40) * 3 + LC / (c * 36) * 2.4
//                              + LE / (c * 17) * 1.6)
//
// where MA, CT, LC and LE are the sums over those pupils' point rows. A mark whose set is empty
// (the global mark: any of the three) has no value. The choice of the pupils themselves (support
// measures, group) is the caller's: it adds the point rows of the pupils it counts.
#pragma once

#include <cstdint>
#include <span>

#include "app/evaluation/Mark.h"
#include "app/evaluation/PointRow.h"

namespace evaluation {

struct SetMarks {
  Mark mathematics, science, comprehension, expression, language, global;
  bool operator==(const SetMarks&) const = default;
};

// The sums and counts of a set, built row by row.
struct SetSums {
  long double MA = 0, CT = 0, LC = 0, LE = 0;
  int64_t a = 0, b = 0, c = 0;  // pupils in the mathematics, science and language sets

  // Counts the row in each set whose competences it presents, and adds their points.
  void Add(const PointRow& row);
};

SetMarks NotasConjunto(const SetSums& sums);
SetMarks NotasConjunto(std::span<const PointRow> rows);

}  // namespace evaluation
