#include "engine/values/KMRFieldTypesLike.h"

#include <vector>

#include "platform/rtl/Collation.h"

namespace {

// Matching by the engine's recursive rule over text position t and pattern position q. For each
// "%" the lowest text position from which the rest is known not to match is kept: if the rest
// fails from t, it fails from every later position as well, so each "%" scans the text once.
template <typename Char>
class LikeMatcher {
 public:
  using View = std::basic_string_view<Char>;

  LikeMatcher(View text, View pattern, bool useEscape, Char escapeChar, bool caseInsensitive)
      : text_(text), pattern_(pattern), useEscape_(useEscape), escape_(escapeChar), ci_(caseInsensitive),
        lowestFailure_(pattern.size(), text.size()) {}

  bool Match(size_t t, size_t q) {
    const size_t n = text_.size(), m = pattern_.size();
    for (;;) {
      if (q + 1 == m && pattern_[q] == Char('%')) return true;
      if (t == n) return q == m;
      if (q == m) return false;  // remaining text against the end of the pattern
      Char p = pattern_[q];
      if (p == Char('%')) {
        // A run of "%" before more pattern matches like a single one.
        while (q + 2 < m && pattern_[q + 1] == Char('%')) ++q;
        size_t& low = lowestFailure_[q];
        for (size_t j = t; j < low; ++j)
          if (Match(j, q + 1)) return true;
        if (t < low) low = t;
        return false;
      }
      if (p == Char('_')) {
        ++t;
        ++q;
        continue;
      }
      if (useEscape_ && p == escape_) {
        ++q;
        if (q == m) return false;
        p = pattern_[q];
      }
      if (!CharsEqual(text_[t], p)) return false;
      ++t;
      ++q;
    }
  }

 private:
  bool CharsEqual(Char a, Char b) const {
    if (a == b) return true;
    return rtl::CollateCompare(View(&a, 1), View(&b, 1), ci_) == 0;
  }

  View text_, pattern_;
  bool useEscape_;
  Char escape_;
  bool ci_;
  std::vector<size_t> lowestFailure_;
};

}  // namespace

bool MatchLike(std::string_view text, std::string_view pattern, bool useEscape, char escapeChar,
               bool caseInsensitive) {
  return LikeMatcher<char>(text, pattern, useEscape, escapeChar, caseInsensitive).Match(0, 0);
}

bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern, bool useEscape, char16_t escapeChar,
                   bool caseInsensitive) {
  return LikeMatcher<char16_t>(text, pattern, useEscape, escapeChar, caseInsensitive).Match(0, 0);
}
