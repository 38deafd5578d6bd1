// Mark: a mark on the scale 0 to 10 as the reports hand it on: the rounded value, or no value
// where the competences it needs were not presented. Its text is the value in the run-time's
// general float text with the program's decimal comma ("6,7", "10", "0", "5,2"), or "---"; its
// grade word is LiteralNota's, or "------".
#pragma once

#include <optional>
#include <string>

namespace evaluation {

inline constexpr const char* kNoMark = "---";

struct Mark {
  std::optional<double> value;  // rounded; nullopt: cannot be computed

  std::string Text() const;
  std::string GradeWord() const;
  bool operator==(const Mark&) const = default;
};

}  // namespace evaluation
