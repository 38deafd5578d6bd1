/*
 * Replaces bracketed placeholders in one pass from left to right; what the resolver returns is not
 * searched for further brackets.
 */
#include "platform/report/Expand.h"

namespace report {

std::string Expand(std::string_view text, const Resolver& resolve) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('[', pos);
    std::size_t close = open == std::string_view::npos ? open : text.find(']', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    out += resolve(text.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

bool SplitField(std::string_view inside, std::string_view& dataSet, std::string_view& field) {
  std::size_t dot = inside.find(".\"");
  // The least size dot + 3 keeps the opening quote of a."  from counting as the closing one. For
  // db."x" the dot is 2 and the field length 6 - 2 - 3 = 1.
  if (dot == std::string_view::npos || dot == 0 || inside.size() < dot + 3 || inside.back() != '"') return false;
  dataSet = inside.substr(0, dot);
  field = inside.substr(dot + 2, inside.size() - dot - 3);
  return true;
}

}  // namespace report
