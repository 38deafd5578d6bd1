#include "tests/app/evaluation/support/IndependentKeys.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace evaltest {
namespace {

// One row of a key table: a block of consecutive items stored in the fields first to last, and
// the kind of each item in turn, comma-separated: a capital letter is a keyed item with that
// key, "open" an open item and "graded" a graded item.
struct Block {
  const char* first;
  const char* last;
  const char* kinds;
};

// Sixth year. Blocks in item order; a field is the competence prefix, the block digit and the
// position within the block (1 to 9, then "a" for a tenth).
constexpr Block kSixthYear[] = {
    // Science and technology, 40 items.
    {"ct11", "ct13", "open, A, open"},
    {"ct21", "ct26", "D, open, open, C, A, open"},
    {"ct31", "ct34", "open, B, open, open"},
    {"ct41", "ct46", "open, A, B, open, C, D"},
    {"ct51", "ct56", "C, D, A, D, C, open"},
    {"ct61", "ct65", "B, open, open, C, open"},
    {"ct71", "ct76", "open, open, B, open, open, C"},
    {"ct81", "ct84", "open, graded, open, open"},
    // Mathematics, 35 items.
    {"ma11", "ma15", "C, B, B, C, B"},
    {"ma21", "ma25", "open, graded, open, C, open"},
    {"ma31", "ma36", "D, D, C, B, C, open"},
    {"ma41", "ma44", "D, A, open, open"},
    {"ma51", "ma55", "B, A, open, open, open"},
    {"ma61", "ma64", "A, open, open, open"},
    {"ma71", "ma76", "B, open, B, B, open, C"},
    // Linguistic communication, comprehension, 36 items.
    {"lc11", "lc17", "C, B, C, B, A, D, C"},
    {"lc21", "lc26", "graded, D, A, D, B, C"},
    {"lc31", "lc3a", "A, C, graded, D, D, D, A, A, A, D"},
    {"lc41", "lc48", "B, graded, A, C, D, D, C, graded"},
    {"lc51", "lc55", "C, D, graded, B, B"},
    // Linguistic communication, expression, 17 items.
    {"le11", "le19", "graded, open, graded, graded, open, graded, open, graded, open"},
    {"le21", "le28", "graded, graded, graded, graded, graded, open, open, open"},
};

// Third year, in the order of the sheet's parts.
constexpr Block kThirdYear[] = {
    // Mathematics, boxes ma1 to ma25. Item 6 (box ma6, field ma21) is keyed C: that is how its
    // point is scored, and its box filters keyed answers (A, B, C, X) to match.
    {"ma11", "ma15", "B, open, C, B, open"},
    {"ma21", "ma25", "C, open, A, open, B"},
    {"ma31", "ma35", "open, open, open, open, open"},
    {"ma41", "ma45", "A, B, B, C, open"},
    {"ma51", "ma55", "B, open, C, B, A"},
    // Reading comprehension, boxes cl1 to cl16.
    {"cl11", "cl18", "C, open, B, open, C, open, C, A"},
    {"cl21", "cl28", "C, A, B, open, C, open, C, A"},
    // Dictation, lists xx1 to xx5: the point is the value chosen.
    {"le31", "le35", "graded, graded, graded, graded, graded"},
    // Knowledge of the language, boxes le1 to le8.
    {"le41", "le48", "A, open, open, A, C, open, open, C"},
    // Written part, lists yy1 to yy5: the point is the value chosen.
    {"le51", "le55", "graded, graded, graded, graded, graded"},
};

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

[[noreturn]] void Malformed(const Block& block, const std::string& why) {
  throw std::logic_error(std::string("key block ") + block.first + "-" + block.last + ": " + why);
}

IndependentItem ParseKind(const Block& block, std::string_view word) {
  if (word == "open") return {"", 'O', ""};
  if (word == "graded") return {"", 'G', ""};
  if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'D') return {"", 'K', std::string(word)};
  Malformed(block, "unknown kind \"" + std::string(word) + "\"");
}

// Position characters within a block, in order.
constexpr std::string_view kPositions = "123456789a";

void AppendBlock(const Block& block, std::vector<IndependentItem>& out) {
  const std::string_view first = block.first;
  const std::string_view last = block.last;
  if (first.size() != last.size() || first.size() < 2 ||
      first.substr(0, first.size() - 1) != last.substr(0, last.size() - 1))
    Malformed(block, "first and last field are not of one block");
  const std::string stem(first.substr(0, first.size() - 1));
  const std::size_t from = kPositions.find(first.back());
  const std::size_t to = kPositions.find(last.back());
  if (from == std::string_view::npos || to == std::string_view::npos || from > to)
    Malformed(block, "bad field range");

  std::vector<IndependentItem> items;
  std::string_view rest = block.kinds;
  while (true) {
    const std::size_t comma = rest.find(',');
    items.push_back(ParseKind(block, Trimmed(rest.substr(0, comma))));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (items.size() != to - from + 1) Malformed(block, "number of kinds differs from number of fields");
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].field = stem + kPositions[from + i];
    out.push_back(std::move(items[i]));
  }
}

template <std::size_t N>
std::vector<IndependentItem> Expand(const Block (&blocks)[N]) {
  std::vector<IndependentItem> out;
  for (const Block& block : blocks) AppendBlock(block, out);
  return out;
}

}  // namespace

const std::vector<IndependentItem>& IndependentSixthYearKeys() {
  static const std::vector<IndependentItem> items = Expand(kSixthYear);
  return items;
}

const std::vector<IndependentItem>& IndependentThirdYearKeys() {
  static const std::vector<IndependentItem> items = Expand(kThirdYear);
  return items;
}

}  // namespace evaltest
