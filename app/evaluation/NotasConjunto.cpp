/*
 * Averages the marks of a set of pupils. SetSums::Add folds each row into three separate counts
 * and their sums, and NotasConjunto divides those sums by count times maximum, so a pupil weighs
 * only in the sets he presented.
 */
#include "app/evaluation/NotasConjunto.h"

#include "app/evaluation/PointSums.h"
#include "app/evaluation/Redondear.h"

namespace evaluation {
namespace {

// For an empty set the caller has divided zero by zero in floating point; the flag drops that
// result before it is rounded.
Mark Rounded(bool computable, long double value) {
  if (!computable) return {};
  return {Redondear(1, static_cast<double>(value))};
}

}  // namespace

void SetSums::Add(const PointRow& row) {
  const PointSums sums = SumPoints(row);
  const CompetenceSum& ct = sums[static_cast<int>(Competence::CT)];
  const CompetenceSum& ma = sums[static_cast<int>(Competence::MA)];
  const CompetenceSum& lc = sums[static_cast<int>(Competence::LCC)];
  const CompetenceSum& le = sums[static_cast<int>(Competence::LCE)];
  if (ma.presented) {
    ++a;
    MA += ma.sum;
  }
  if (ct.presented) {
    ++b;
    CT += ct.sum;
  }
  // A pupil with only one language part is left out of both sums, because LC and LE share the
  // count c.
  if (lc.presented && le.presented) {
    ++c;
    LC += lc.sum;
    LE += le.sum;
  }
}

SetMarks NotasConjunto(const SetSums& s) {
  // The divisors are whole products of a count and a maximum, as the averages take them.
  const long double ma = static_cast<long double>(s.a * 35), ct = static_cast<long double>(s.b * 40);
  const long double lc = static_cast<long double>(s.c * 36), le = static_cast<long double>(s.c * 17);
  SetMarks marks;
  // Two pupils with 49 points between them give 49 / 70 * 10 = 7.
  marks.mathematics = Rounded(s.a > 0, s.MA / ma * 10);
  marks.science = Rounded(s.b > 0, s.CT / ct * 10);
  marks.comprehension = Rounded(s.c > 0, s.LC / lc * 10);
  marks.expression = Rounded(s.c > 0, s.LE / le * 10);
  marks.language = Rounded(s.c > 0, s.LC / lc * 6 + s.LE / le * 4);
  marks.global = Rounded(s.a > 0 && s.b > 0 && s.c > 0,
                         s.MA / ma * 3 + s.CT / ct * 3 + s.LC / lc * 2.4L + s.LE / le * 1.6L);
  return marks;
}

SetMarks NotasConjunto(std::span<const PointRow> rows) {
  SetSums sums;
  for (const PointRow& row : rows) sums.Add(row);
  return NotasConjunto(sums);
}

}  // namespace evaluation
