// The marks of a sixth-year pupil by exact integer arithmetic, as the marks are meant: each
// competence's sum in half points, each mark the exact quotient rounded half to even (tenths for
// the competence marks, a whole number for the final one). A mark whose competences are not all
// presented has none.
#pragma once

#include <cstdint>
#include <optional>

namespace evaltest {

// num / den rounded to the nearest integer, ties to the even one (num, den >= 0).
int64_t RoundHalfEven(int64_t num, int64_t den);

// The sums of the four competences in half points; nullopt when a competence was not presented.
struct HalfPointSums {
  std::optional<int64_t> ct, ma, lc, le;
};

struct ExactMarks {
  std::optional<int64_t> clTenths, clcTenths, cleTenths, cmTenths, cctTenths, cali;
};

ExactMarks ComputeExactMarks(const HalfPointSums& sums);

}  // namespace evaltest
