/*
 * Derives the next pupil number from the largest one's text.
 */
#include "app/shell/PupilNumber.h"

#include "platform/rtl/NumberText.h"

namespace shell {

const char* const kNoPupilNumberLeft =
    "No se puede dar de alta al alumno: el n\xFAmero 999999 ya est\xE1 asignado y no queda ning\xFAn n\xFAmero libre.";

std::optional<std::string> NextPupilNumber(std::string_view largest) {
  if (largest.empty()) return std::to_string(kFirstPupilNumber);
  const int64_t next = rtl::StrToInt64(largest) + 1;
  // "999998" still gives "999999"; "999999" gives 1000000, past the limit, so nullopt.
  if (next > kLastPupilNumber) return std::nullopt;
  return std::to_string(next);
}

}  // namespace shell
