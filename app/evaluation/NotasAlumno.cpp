/*
 * Computes one pupil's marks: SumPoints reduces the row to a sum per competence,
 * PupilMarksFromSums scales the sums by their maxima, and Rounded either rounds the result or
 * leaves the mark without a value.
 */
#include "app/evaluation/NotasAlumno.h"

#include "app/evaluation/Redondear.h"

namespace evaluation {
namespace {

// The value arrives already computed even when it is discarded; the divisors are constants, so
// that does no harm.
Mark Rounded(bool computable, int decimals, long double value) {
  if (!computable) return {};
  return {Redondear(decimals, static_cast<double>(value))};
}

}  // namespace

PupilMarks PupilMarksFromSums(const PointSums& sums) {
  const CompetenceSum& ct = sums[static_cast<int>(Competence::CT)];
  const CompetenceSum& ma = sums[static_cast<int>(Competence::MA)];
  const CompetenceSum& lc = sums[static_cast<int>(Competence::LCC)];
  const CompetenceSum& le = sums[static_cast<int>(Competence::LCE)];
  const long double CT = ct.sum, MA = ma.sum, LC = lc.sum, LE = le.sum;

  PupilMarks marks;
  // With LC 18 and LE 17 this is 3 + 4 = 7.
  marks.CL = Rounded(lc.presented && le.presented, 1, LC / 36 * 6 + LE / 17 * 4);
  marks.CLC = Rounded(lc.presented, 1, LC / 36 * 10);
  marks.CLE = Rounded(le.presented, 1, LE / 17 * 10);
  marks.CM = Rounded(ma.presented, 1, MA / 35 * 10);
  marks.CCT = Rounded(ct.presented, 1, CT / 40 * 10);
  // The weights add up to 10; the L suffixes keep the arithmetic in long double.
  marks.CALI = Rounded(ma.presented && ct.presented && lc.presented && le.presented, 0,
                       MA / 35 * 3 + CT / 40 * 3 + LC / 36 * 2.4L + LE / 17 * 1.6L);
  return marks;
}

PupilMarks NotasAlumno(const PointRow* row) {
  if (!row) return {};
  return PupilMarksFromSums(SumPoints(*row));
}

}  // namespace evaluation
