#include "tests/app/evaluation/support/ExactMarks.h"

namespace evaltest {

int64_t RoundHalfEven(int64_t num, int64_t den) {
  const int64_t q = num / den, r = num % den;
  if (2 * r > den || (2 * r == den && q % 2 != 0)) return q + 1;
  return q;
}

ExactMarks ComputeExactMarks(const HalfPointSums& s) {
  // In half points: CCT = CT/40*10 is 5*CT2/4 tenths, CM 10*MA2/7, CLC 25*LC2/18, CLE 50*LE2/17,
  // CL = LC/36*6 + LE/17*4 is (85*LC2 + 120*LE2)/102 tenths, and
  // CALI = MA/35*3 + CT/40*3 + LC/36*2.4 + LE/17*1.6 is (1224*MA2 + 1071*CT2 + 952*LC2 + 1344*LE2)/28560.
  ExactMarks m;
  if (s.ct) m.cctTenths = RoundHalfEven(5 * *s.ct, 4);
  if (s.ma) m.cmTenths = RoundHalfEven(10 * *s.ma, 7);
  if (s.lc) m.clcTenths = RoundHalfEven(25 * *s.lc, 18);
  if (s.le) m.cleTenths = RoundHalfEven(50 * *s.le, 17);
  if (s.lc && s.le) m.clTenths = RoundHalfEven(85 * *s.lc + 120 * *s.le, 102);
  if (s.ct && s.ma && s.lc && s.le)
    m.cali = RoundHalfEven(1224 * *s.ma + 1071 * *s.ct + 952 * *s.lc + 1344 * *s.le, 28560);
  return m;
}

}  // namespace evaltest
