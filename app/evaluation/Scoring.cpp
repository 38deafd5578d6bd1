/*
 * Derives an item's answer text and point text from its raw entry. Entries are normalized before
 * any comparison, and graded items go through ListValue, so the answered check, the answer and the
 * point agree on what a list holds.
 */
#include "app/evaluation/Scoring.h"

#include "app/evaluation/ValueLists.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/Trim.h"

namespace evaluation {
namespace {

// The value a list holds: its chosen entry, or nullopt when nothing (or no entry of the list) is
// chosen; a third-year list then holds "0".
std::optional<std::string> ListValue(const AnswerKey& key, const KeyItem& item, std::string_view entry) {
  const std::string text = NormalizedAnswer(entry);
  if (IsValueListEntry(item.values, text)) return text;
  if (key.unselectedListIsZero) return std::string("0");
  return std::nullopt;
}

}  // namespace

std::string NormalizedAnswer(std::string_view entry) {
  return rtl::AnsiUpperCase(rtl::Trim(entry));
}

bool IsAnswered(const AnswerKey& key, const KeyItem& item, std::string_view entry) {
  if (item.kind == ItemKind::Graded) return ListValue(key, item, entry).has_value();
  return !NormalizedAnswer(entry).empty();
}

std::optional<std::string> AnswerText(const AnswerKey& key, const KeyItem& item, std::string_view entry) {
  if (item.kind == ItemKind::Graded) return ListValue(key, item, entry);
  return NormalizedAnswer(entry);
}

std::optional<std::string> PointText(const AnswerKey& key, const KeyItem& item, std::string_view entry) {
  switch (item.kind) {
    case ItemKind::Keyed:
      // The view spans just the key letter, so the whole text must equal it: with key B, " b"
      // earns "1", while "BC" and an empty box earn "0".
      return std::string(NormalizedAnswer(entry) == std::string_view(&item.key, 1) ? "1" : "0");
    case ItemKind::Open: {
      std::string answer = NormalizedAnswer(entry);
      // An empty box keeps its empty point instead of "0"; "X" and "7" fall through to "0".
      if (answer.empty() || answer == "0" || answer == "1") return answer;
      return std::string("0");
    }
    case ItemKind::Graded: {
      std::optional<std::string> value = ListValue(key, item, entry);
      if (value && *value == "X") return std::string("0");
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace evaluation
