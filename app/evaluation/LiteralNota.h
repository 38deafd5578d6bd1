// LiteralNota: the grade word of a rounded mark. "INSUFICIENTE" for 0 <= x < 5, "SUFICIENTE" for
// 5 <= x < 6, "BIEN" for 6 <= x < 7, "NOTABLE" for 7 <= x < 9, "SOBRESALIENTE" for 9 <= x <= 10;
// an empty text outside 0 to 10. Where a mark cannot be computed the word is kNoGradeWord and
// LiteralNota is not asked.
#pragma once

#include <string>

namespace evaluation {

inline constexpr const char* kNoGradeWord = "------";

std::string LiteralNota(double x);

}  // namespace evaluation
