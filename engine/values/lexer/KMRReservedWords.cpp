#include "engine/values/lexer/KMRReservedWords.h"

#include "engine/values/lexer/KMRLexerAsciiCase.h"

namespace {

constexpr size_t kMaxLength = 32;  // the longest word has 24 characters

// The word ids ordered by first letter and then by length, and where the words of each first
// letter A..Z and length begin: a lookup compares only the words of the text's letter and length.
struct WordIndex {
  static constexpr size_t kGroups = 26 * (kMaxLength + 1);
  std::array<int16_t, kReservedWordCount> ids{};
  std::array<int16_t, kGroups + 1> start{};

  static constexpr size_t Group(char upperFirst, size_t length) {
    return static_cast<size_t>(upperFirst - 'A') * (kMaxLength + 1) + length;
  }

  constexpr WordIndex() {
    int16_t n = 0;
    for (size_t group = 0; group < kGroups; ++group) {
      start[group] = n;
      for (int16_t i = 0; i < kReservedWordCount; ++i) {
        const std::string_view word = SQLReservedWords[static_cast<size_t>(i)];
        if (Group(word[0], word.size()) == group) ids[static_cast<size_t>(n++)] = i;
      }
    }
    start[kGroups] = n;
  }
};

constexpr WordIndex kIndex;

}  // namespace

int16_t FindReservedWord(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength) return -1;
  const char first = AsciiUpperChar(text[0]);
  if (first < 'A' || first > 'Z') return -1;
  const size_t group = WordIndex::Group(first, text.size());
  for (int16_t k = kIndex.start[group]; k < kIndex.start[group + 1]; ++k) {
    const int16_t id = kIndex.ids[static_cast<size_t>(k)];
    if (SameTextAscii(SQLReservedWords[static_cast<size_t>(id)], text)) return id;
  }
  return -1;
}
