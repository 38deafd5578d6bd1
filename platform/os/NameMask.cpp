/*
 * Matches names against masks of "*" and "?", folding the case of ASCII letters only.
 */
#include "platform/os/NameMask.h"

namespace os {

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Iterative wildcard match with one backtracking point (the last "*" seen).
bool Match(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || Fold(mask[m]) == Fold(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      // The last star takes one more character and the rest is tried again: "aab" against "*ab"
      // fails at the second "a", then matches once the star holds the first.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (Match(name, mask)) return true;
  // As in DOS, a final ".*" also accepts a name without a dot: "README" fails "*.*" but passes the
  // retry with "*".
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos) {
    return Match(name, mask.substr(0, mask.size() - 2));
  }
  return false;
}

bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

}  // namespace os
