#include "engine/values/lexer/KMRReservedWords.h"

#include <unordered_map>

#include "engine/values/lexer/KMRLexerAsciiCase.h"

namespace {

const std::unordered_map<std::string_view, int16_t>& WordIndex() {
  static const std::unordered_map<std::string_view, int16_t> index = [] {
    std::unordered_map<std::string_view, int16_t> m;
    m.reserve(SQLReservedWords.size());
    for (int16_t i = 0; i < kReservedWordCount; ++i) m.emplace(SQLReservedWords[static_cast<size_t>(i)], i);
    return m;
  }();
  return index;
}

}  // namespace

int16_t FindReservedWord(std::string_view text) {
  // The longest word has 24 characters; anything longer is no word.
  if (text.empty() || text.size() > 32) return -1;
  char upper[32];
  for (size_t i = 0; i < text.size(); ++i) {
    upper[i] = AsciiUpperChar(text[i]);
  }
  const auto& index = WordIndex();
  const auto it = index.find(std::string_view(upper, text.size()));
  return it == index.end() ? int16_t{-1} : it->second;
}
