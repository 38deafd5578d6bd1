// The key filter of an item box: which typed characters a box takes. A keyed box takes its year's
// codes (sixth year "A" to "D" and "X", third year "A" to "C" and "X"), an open box "0", "1" and
// "X", letters in either case; a list takes no typing. Every box of both sheets is filtered by
// its item's kind.
#pragma once

#include <optional>

#include "app/evaluation/AnswerKeys.h"

namespace evaluation {

// The character the box of `item` holds when `typed` is typed into it (a small letter becomes the
// capital), or nullopt when the box refuses it. Control characters (Backspace, Enter) are refused.
std::optional<char> AcceptedCharacter(const AnswerKey& key, const KeyItem& item, char typed);

}  // namespace evaluation
