// The number of the next pupil entered by hand: one above the largest number in `alumnos`, or
// "200000" for the first pupil. Numbers are six-digit texts, and the largest is taken over the
// text column, which orders as the numbers do only while every number has six digits: a next
// number above 999999 no longer fits `numero` and is refused, never cut.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

inline constexpr int kFirstPupilNumber = 200000;
inline constexpr int kLastPupilNumber = 999999;

// The next number as text, or nullopt when it would pass kLastPupilNumber. `largest` is the text
// of the table's largest number ("" for none); one that is not an integer raises the run-time's
// conversion error.
std::optional<std::string> NextPupilNumber(std::string_view largest);

// Shown when no number is left.
extern const char* const kNoPupilNumberLeft;

}  // namespace shell
