// The answer keys of the two evaluations: for every item of the third-year and the sixth-year
// sheet, its number, the sheet control that holds it, its field in the answer and point tables,
// its kind and, for a keyed item, its key letter. These two tables are the one place that says
// what an item is: the key filters, the completeness check, the loading of a sheet, the answer
// and point writers and the marks all read them and nothing else.
//
// The sixth-year key has 128 items in four competences (science and technology 40, mathematics
// 35, comprehension 36, expression 17); the third-year key 59 items in five parts (mathematics 25,
// comprehension 16, dictation 5, knowledge of the language 8, written part 5). Within a section
// the items stand in item order, item k being the k-th field of the section.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace evaluation {

enum class ItemKind : char {
  Keyed = 'K',   // one-character box, multiple choice: earns 1 for its key letter
  Open = 'O',    // one-character box: "0", "1" or "X"
  Graded = 'G',  // drop-down list of values: earns the value chosen
};

// The entries of a graded item's list (see ValueLists.h).
enum class ValueList : unsigned char {
  None,    // a box
  Sixth,   // "0", "0,5", "1", "X"
  Fifths,  // "0" to "1" by 0,2
  Tenths,  // "0" to "2" by 0,1
  Halves,  // "0" to "2" by 0,5
};

struct KeyItem {
  int number;                // the item's number within its section, as the sheet captions it
  std::string_view control;  // the sheet control that holds it: "ct1", "ctx38", "lex1", "xx1"
  std::string_view field;    // its field in the answer and the point table: "ct11", "lc3a"
  ItemKind kind;
  char key;                  // the key letter of a keyed item; '\0' for open and graded items
  ValueList values;          // the list of a graded item; None for a box
};

// A competence (sixth year) or a part of the sheet (third year).
struct KeySection {
  std::string_view name;  // "CT", "MA", "LCC", "LCE"; "MA", "CL", "DICTATION", "KNOWLEDGE", "WRITTEN"
  std::span<const KeyItem> items;
};

struct AnswerKey {
  std::span<const KeyItem> items;         // every item, the sections one after the other
  std::span<const KeySection> sections;
  std::string_view keyedCodes;            // the codes a keyed box takes, in capitals
  // True where a list left without a choice counts as the value "0" (third year); false where it
  // leaves its item unanswered (sixth year).
  bool unselectedListIsZero;

  // The item stored in `field` (compared without regard to case, as field names are), or null.
  const KeyItem* FindField(std::string_view field) const;
  // The item held by the sheet control `control` (exact name), or null.
  const KeyItem* FindControl(std::string_view control) const;
  // The position of `item` in `items`; item must belong to this key.
  std::size_t IndexOf(const KeyItem& item) const;
};

// The sixth-year competences, in the order of the sixth-year key's sections.
enum class Competence : int { CT = 0, MA = 1, LCC = 2, LCE = 3 };
inline constexpr int kCompetenceCount = 4;

const AnswerKey& SixthYearKey();
const AnswerKey& ThirdYearKey();

// The items of one sixth-year competence.
std::span<const KeyItem> CompetenceItems(Competence competence);

}  // namespace evaluation
