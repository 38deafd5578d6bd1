/*
 * Decides whether a typed character may enter an item box by looking up its capital in the codes
 * allowed for the item's kind.
 */
#include "app/evaluation/KeyFilter.h"

#include <string_view>

namespace evaluation {

std::optional<char> AcceptedCharacter(const AnswerKey& key, const KeyItem& item, char typed) {
  // A typed 'b' is looked up and returned as 'B'.
  const char c = (typed >= 'a' && typed <= 'z') ? static_cast<char>(typed - 'a' + 'A') : typed;
  std::string_view codes;
  switch (item.kind) {
    case ItemKind::Keyed:
      codes = key.keyedCodes;
      break;
    case ItemKind::Open:
      codes = "01X";
      break;
    case ItemKind::Graded:
      return std::nullopt;
  }
  if (c == '\0' || codes.find(c) == std::string_view::npos) return std::nullopt;
  return c;
}

}  // namespace evaluation
