/*
 * Builds the texts of each drop-down list once, on the first request, and answers both listing and
 * membership tests from those shared vectors.
 */
#include "app/evaluation/ValueLists.h"

#include <algorithm>

#include "platform/rtl/FloatText.h"

namespace evaluation {
namespace {

// "0" up to `last` in steps of 1 / stepsPerUnit, as the program writes numbers.
std::vector<std::string> Steps(int last, int stepsPerUnit) {
  std::vector<std::string> entries;
  // Dividing a whole-number counter each time keeps rounding errors from adding up. The bound is
  // inclusive: Steps(2, 10) runs i from 0 to 20, and i = 5 gives 0.5.
  for (int i = 0; i <= last * stepsPerUnit; ++i)
    entries.push_back(rtl::FloatToStr(static_cast<double>(i) / stepsPerUnit));
  return entries;
}

std::vector<std::string> Build(ValueList list) {
  switch (list) {
    case ValueList::None:
      return {};
    case ValueList::Sixth: {
      std::vector<std::string> entries = Steps(1, 2);
      entries.push_back("X");
      return entries;
    }
    case ValueList::Fifths:
      return Steps(1, 5);
    case ValueList::Tenths:
      return Steps(2, 10);
    case ValueList::Halves:
      return Steps(2, 2);
  }
  return {};
}

}  // namespace

const std::vector<std::string>& ValueListEntries(ValueList list) {
  // The cast below uses the enumerator as an index, so this order must match the enumerators'
  // numeric values.
  static const std::vector<std::string> lists[] = {
      Build(ValueList::None), Build(ValueList::Sixth), Build(ValueList::Fifths),
      Build(ValueList::Tenths), Build(ValueList::Halves)};
  return lists[static_cast<int>(list)];
}

// ValueList::None has no entries, so even an empty text is refused for it.
bool IsValueListEntry(ValueList list, std::string_view text) {
  const std::vector<std::string>& entries = ValueListEntries(list);
  return std::find(entries.begin(), entries.end(), text) != entries.end();
}

}  // namespace evaluation
