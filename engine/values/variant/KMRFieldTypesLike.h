// SQL LIKE matching of 8-bit and wide texts: "%" matches any run of characters, "_" any one
// character, every other pattern character one text character that compares equal to it under
// the locale collation (ignoring case when asked). With UseEscape, EscapeChar makes the next
// pattern character literal, even "%" or "_".
//
// The engine's rules, which differ from a shell glob in one place: a "%" stands for at least one
// character except in the middle of a match, so a pattern that ends in exactly one "%" matches any
// rest (the empty one too), while the empty text matches "%" but not "%%", and "abc" does not
// match "abc%%". Matching takes time linear in the text for each "%" of the pattern.
//
// MatchLikeWith is that one matcher over any character type and any character equality; MatchLike
// and MatchLikeWide give it the collation's equality (8-bit characters through a table of the
// collation's classes built once per process, so matching asks ICU nothing), and the expression
// fast path its own byte equality (KMRExprFastPath.h). Patterns of up to kLikeStackPattern
// characters are matched without allocating.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

bool MatchLike(std::string_view text, std::string_view pattern, bool useEscape, char escapeChar,
               bool caseInsensitive);
bool MatchLikeWide(std::u16string_view text, std::u16string_view pattern, bool useEscape, char16_t escapeChar,
                   bool caseInsensitive);

inline constexpr size_t kLikeStackPattern = 64;

namespace likedetail {

// Matching by the engine's recursive rule over text position t and pattern position q. For each
// "%" the lowest text position from which the rest is known not to match is kept (low, one entry
// per pattern character): if the rest fails from t, it fails from every later position as well,
// so each "%" scans the text once.
template <typename Char, typename Equal>
class Matcher {
 public:
  using View = std::basic_string_view<Char>;

  Matcher(View text, View pattern, bool useEscape, Char escape, const Equal& equal, size_t* low)
      : text_(text), pattern_(pattern), useEscape_(useEscape), escape_(escape), equal_(equal), low_(low) {
    for (size_t i = 0; i < pattern.size(); ++i) low_[i] = text.size();
  }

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
        size_t& low = low_[q];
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
      if (!equal_(text_[t], p)) return false;
      ++t;
      ++q;
    }
  }

 private:
  View text_, pattern_;
  bool useEscape_;
  Char escape_;
  const Equal& equal_;
  size_t* low_;
};

}  // namespace likedetail

// The LIKE rule with equal(text character, literal pattern character) deciding whether one
// character matches.
template <typename Char, typename Equal>
bool MatchLikeWith(std::basic_string_view<Char> text, std::basic_string_view<Char> pattern, bool useEscape,
                   Char escapeChar, const Equal& equal) {
  size_t stack[kLikeStackPattern];
  std::vector<size_t> heap;
  size_t* low = stack;
  if (pattern.size() > kLikeStackPattern) {
    heap.resize(pattern.size());
    low = heap.data();
  }
  return likedetail::Matcher<Char, Equal>(text, pattern, useEscape, escapeChar, equal, low).Match(0, 0);
}
