// A second copy of the answer keys of the sixth-year and third-year evaluations, written out by
// another hand from the published key tables and kept apart from the program's own key tables,
// so that those can be checked against it item by item.
//
// Promises: every item of each evaluation appears once, in the published item order (sixth
// year: science and technology, mathematics, comprehension, expression; third year:
// mathematics, comprehension, dictation, knowledge of the language, written part), with the
// field that stores it in both the answer row and the point row. The tables are built on first
// use from the key tables' own block rows; a malformed row throws std::logic_error then.
#pragma once

#include <string>
#include <vector>

namespace evaltest {

struct IndependentItem {
  std::string field;  // item field name as in the tables, e.g. "ct11", "lc3a"
  char kind;          // 'K' keyed (multiple choice), 'O' open (0/1), 'G' graded (value chosen from a list)
  std::string key;    // the key letter for keyed items, "" otherwise
};

const std::vector<IndependentItem>& IndependentSixthYearKeys();  // 128 items, in item order
const std::vector<IndependentItem>& IndependentThirdYearKeys();  // 59 items, in item order

}  // namespace evaltest
