// Observation rows put straight into the school's database of an open data module (its database
// name "qvel16.kmr"), as the class list would have saved them: one row per pupil number, with the
// text given ("" leaves it Null).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace program::test {

void AddObservations(const std::vector<std::pair<std::string, std::string>>& numeroAndText);

}  // namespace program::test
