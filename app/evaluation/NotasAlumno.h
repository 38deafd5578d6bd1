// NotasAlumno: the six marks of one sixth-year pupil from his point row. With the sums CT, MA, LC
// and LE of the presented competences (maxima 40, 35, 36, 17):
//
//   CL   = LC / 36 * 6 + LE / 17 * 4                                  LCC and LCE, 1 decimal
//   CLC  = LC / 36 * 10                                               LCC, 1 decimal
//   CLE  = LE / 17 * 10                                               LCE, 1 decimal
//   CM   = MA / 35 * 10                                               MA, 1 decimal
//   CCT  = CT / 40 * 10                                               CT, 1 decimal
//   CALI = MA / 35 * 3 + CT / 40 * 3 + LC / 36 * 2.4 + LE / 17 * 1.6  all four, a whole number
//
// each computed in long double in this order, handed to Redondear as a double; a mark whose
// competences are not all presented has no value ("---"). With these steps every combination of
// sums agrees with the exact quotient rounded half to even.
#pragma once

#include "app/evaluation/Mark.h"
#include "app/evaluation/PointRow.h"
#include "app/evaluation/PointSums.h"

namespace evaluation {

struct PupilMarks {
  Mark CL, CLC, CLE, CM, CCT, CALI;
  bool operator==(const PupilMarks&) const = default;
};

// The marks from a row's sums.
PupilMarks PupilMarksFromSums(const PointSums& sums);

// The marks of a pupil's point row; a pupil without a row (null) has no mark at all.
PupilMarks NotasAlumno(const PointRow* row);

}  // namespace evaluation
