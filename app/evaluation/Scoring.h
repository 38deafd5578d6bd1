// Scoring: what an entry on a sheet is stored as in the answer row and what it earns in the point
// row, as texts, item by item (both years). An entry is the text of an item's box, or the text of
// the entry chosen in its list ("" when none is chosen).
//
//   keyed item   answer: the code; point "1" when it is the key letter, otherwise "0"
//   open item    answer: the code; point "0" for "X", otherwise the code ("0" or "1"); an empty
//                box stores an empty answer and an empty point (Null in a text field)
//   graded item  answer: the entry; point "0" for "X", otherwise the entry ("0,5": the program's
//                decimal comma, as the lists are written)
//
// Entries are compared after NormalizedAnswer, so " b" answers and scores as "B". Texts a box
// cannot take by typing (a longer text loaded from the file, "7" on an open item) are stored as
// answers all the same (trimmed, in capitals) and earn "0": a point is always a number the marks
// can read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/evaluation/AnswerKeys.h"

namespace evaluation {

// The entry with leading and trailing blanks and control characters removed and its letters in
// capitals.
std::string NormalizedAnswer(std::string_view entry);

// Whether the item holds an answer: a box whose normalized text is not empty, a list with one of
// its entries chosen. In the third year a list without a choice holds "0" and so is answered.
bool IsAnswered(const AnswerKey& key, const KeyItem& item, std::string_view entry);

// The text for the item's field in the answer row; nullopt leaves the field as it is (a sixth-year
// list without a choice).
std::optional<std::string> AnswerText(const AnswerKey& key, const KeyItem& item, std::string_view entry);

// The text for the item's field in the point row; nullopt leaves the field as it is (as above).
std::optional<std::string> PointText(const AnswerKey& key, const KeyItem& item, std::string_view entry);

}  // namespace evaluation
