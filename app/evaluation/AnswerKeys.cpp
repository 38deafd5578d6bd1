/*
 * Holds the answer keys of both evaluations as compile-time tables and gives look-up access to
 * them. Each table lists its items section by section, and the section tables cut it into
 * consecutive spans, so the order of the rows carries meaning. SixthYearKey and ThirdYearKey join
 * table, sections and accepted codes in one object; the look-up methods hand out pointers into the
 * table, from which IndexOf gets a position by address.
 */
#include "app/evaluation/AnswerKeys.h"

#include <iterator>
#include <stdexcept>

#include "platform/rtl/CaseMapping.h"

namespace evaluation {
namespace {

// The key letter has to be among the keyedCodes of the evaluation the item belongs to, or the box
// could not take its own right answer.
constexpr KeyItem Keyed(int number, std::string_view control, std::string_view field, char key) {
  return {number, control, field, ItemKind::Keyed, key, ValueList::None};
}
// '\0' marks the missing key letter, so code that reads key has to look at kind first.
constexpr KeyItem Open(int number, std::string_view control, std::string_view field) {
  return {number, control, field, ItemKind::Open, '\0', ValueList::None};
}
// The list also sets the highest value an item can earn: Fifths ends at 1, Tenths and Halves at 2.
constexpr KeyItem Graded(int number, std::string_view control, std::string_view field, ValueList values) {
  return {number, control, field, ItemKind::Graded, '\0', values};
}

// Sixth year. Boxes are named by the competence's stem and the item number, lists by the stem
// with an "x"; every expression item is "lex" and its number.
constexpr KeyItem kSixth[] = {
    // science and technology
    Open(1, "ct1", "ct11"),
    Keyed(2, "ct2", "ct12", 'A'),
    Open(3, "ct3", "ct13"),
    Keyed(4, "ct4", "ct21", 'D'),
    Open(5, "ct5", "ct22"),
    Open(6, "ct6", "ct23"),
    Keyed(7, "ct7", "ct24", 'C'),
    Keyed(8, "ct8", "ct25", 'A'),
    Open(9, "ct9", "ct26"),
    Open(10, "ct10", "ct31"),
    Keyed(11, "ct11", "ct32", 'B'),
    Open(12, "ct12", "ct33"),
    Open(13, "ct13", "ct34"),
    Open(14, "ct14", "ct41"),
    Keyed(15, "ct15", "ct42", 'A'),
    Keyed(16, "ct16", "ct43", 'B'),
    Open(17, "ct17", "ct44"),
    Keyed(18, "ct18", "ct45", 'C'),
    Keyed(19, "ct19", "ct46", 'D'),
    Keyed(20, "ct20", "ct51", 'C'),
    Keyed(21, "ct21", "ct52", 'D'),
    Keyed(22, "ct22", "ct53", 'A'),
    Keyed(23, "ct23", "ct54", 'D'),
    Keyed(24, "ct24", "ct55", 'C'),
    Open(25, "ct25", "ct56"),
    Keyed(26, "ct26", "ct61", 'B'),
    Open(27, "ct27", "ct62"),
    Open(28, "ct28", "ct63"),
    Keyed(29, "ct29", "ct64", 'C'),
    Open(30, "ct30", "ct65"),
    Open(31, "ct31", "ct71"),
    Open(32, "ct32", "ct72"),
    Keyed(33, "ct33", "ct73", 'B'),
    Open(34, "ct34", "ct74"),
    Open(35, "ct35", "ct75"),
    Keyed(36, "ct36", "ct76", 'C'),
    Open(37, "ct37", "ct81"),
    Graded(38, "ctx38", "ct82", ValueList::Sixth),
    Open(39, "ct39", "ct83"),
    Open(40, "ct40", "ct84"),
    // mathematics
    Keyed(1, "cm1", "ma11", 'C'),
    Keyed(2, "cm2", "ma12", 'B'),
    Keyed(3, "cm3", "ma13", 'B'),
    Keyed(4, "cm4", "ma14", 'C'),
    Keyed(5, "cm5", "ma15", 'B'),
    Open(6, "cm6", "ma21"),
    Graded(7, "cmx7", "ma22", ValueList::Sixth),
    Open(8, "cm8", "ma23"),
    Keyed(9, "cm9", "ma24", 'C'),
    Open(10, "cm10", "ma25"),
    Keyed(11, "cm11", "ma31", 'D'),
    Keyed(12, "cm12", "ma32", 'D'),
    Keyed(13, "cm13", "ma33", 'C'),
    Keyed(14, "cm14", "ma34", 'B'),
    Keyed(15, "cm15", "ma35", 'C'),
    Open(16, "cm16", "ma36"),
    Keyed(17, "cm17", "ma41", 'D'),
    Keyed(18, "cm18", "ma42", 'A'),
    Open(19, "cm19", "ma43"),
    Open(20, "cm20", "ma44"),
    Keyed(21, "cm21", "ma51", 'B'),
    Keyed(22, "cm22", "ma52", 'A'),
    Open(23, "cm23", "ma53"),
    Open(24, "cm24", "ma54"),
    Open(25, "cm25", "ma55"),
    Keyed(26, "cm26", "ma61", 'A'),
    Open(27, "cm27", "ma62"),
    Open(28, "cm28", "ma63"),
    Open(29, "cm29", "ma64"),
    Keyed(30, "cm30", "ma71", 'B'),
    Open(31, "cm31", "ma72"),
    Keyed(32, "cm32", "ma73", 'B'),
    Keyed(33, "cm33", "ma74", 'B'),
    Open(34, "cm34", "ma75"),
    Keyed(35, "cm35", "ma76", 'C'),
    // comprehension
    Keyed(1, "cl1", "lc11", 'C'),
    Keyed(2, "cl2", "lc12", 'B'),
    Keyed(3, "cl3", "lc13", 'C'),
    Keyed(4, "cl4", "lc14", 'B'),
    Keyed(5, "cl5", "lc15", 'A'),
    Keyed(6, "cl6", "lc16", 'D'),
    Keyed(7, "cl7", "lc17", 'C'),
    Graded(8, "clx8", "lc21", ValueList::Sixth),
    Keyed(9, "cl9", "lc22", 'D'),
    Keyed(10, "cl10", "lc23", 'A'),
    Keyed(11, "cl11", "lc24", 'D'),
    Keyed(12, "cl12", "lc25", 'B'),
    Keyed(13, "cl13", "lc26", 'C'),
    Keyed(14, "cl14", "lc31", 'A'),
    Keyed(15, "cl15", "lc32", 'C'),
    Graded(16, "clx16", "lc33", ValueList::Sixth),
    Keyed(17, "cl17", "lc34", 'D'),
    Keyed(18, "cl18", "lc35", 'D'),
    Keyed(19, "cl19", "lc36", 'D'),
    Keyed(20, "cl20", "lc37", 'A'),
    Keyed(21, "cl21", "lc38", 'A'),
    Keyed(22, "cl22", "lc39", 'A'),
    Keyed(23, "cl23", "lc3a", 'D'),
    Keyed(24, "cl24", "lc41", 'B'),
    Graded(25, "clx25", "lc42", ValueList::Sixth),
    Keyed(26, "cl26", "lc43", 'A'),
    Keyed(27, "cl27", "lc44", 'C'),
    Keyed(28, "cl28", "lc45", 'D'),
    Keyed(29, "cl29", "lc46", 'D'),
    Keyed(30, "cl30", "lc47", 'C'),
    Graded(31, "clx31", "lc48", ValueList::Sixth),
    Keyed(32, "cl32", "lc51", 'C'),
    Keyed(33, "cl33", "lc52", 'D'),
    Graded(34, "clx34", "lc53", ValueList::Sixth),
    Keyed(35, "cl35", "lc54", 'B'),
    Keyed(36, "cl36", "lc55", 'B'),
    // expression
    Graded(1, "lex1", "le11", ValueList::Sixth),
    Open(2, "lex2", "le12"),
    Graded(3, "lex3", "le13", ValueList::Sixth),
    Graded(4, "lex4", "le14", ValueList::Sixth),
    Open(5, "lex5", "le15"),
    Graded(6, "lex6", "le16", ValueList::Sixth),
    Open(7, "lex7", "le17"),
    Graded(8, "lex8", "le18", ValueList::Sixth),
    Open(9, "lex9", "le19"),
    Graded(10, "lex10", "le21", ValueList::Sixth),
    Graded(11, "lex11", "le22", ValueList::Sixth),
    Graded(12, "lex12", "le23", ValueList::Sixth),
    Graded(13, "lex13", "le24", ValueList::Sixth),
    Graded(14, "lex14", "le25", ValueList::Sixth),
    Open(15, "lex15", "le26"),
    Open(16, "lex16", "le27"),
    Open(17, "lex17", "le28"),
};
// Stops the build when a row is added or dropped. It checks only the total: a row moved from one
// competence to another passes, so the offsets below need their own check.
static_assert(std::size(kSixth) == 128);

// Each offset is the sum of the lengths before it: 0, 40, 40 + 35 = 75, 75 + 36 = 111, and 111 +
// 17 = 128 reaches the end. A competence that gains an item shifts the offsets after it. The order
// must match the values of Competence.
constexpr KeySection kSixthSections[] = {
    {"CT", std::span(kSixth).subspan(0, 40)},
    {"MA", std::span(kSixth).subspan(40, 35)},
    {"LCC", std::span(kSixth).subspan(75, 36)},
    {"LCE", std::span(kSixth).subspan(111, 17)},
};

// Third year. Mathematics item 6 is keyed C: its filter and its point agree.
constexpr KeyItem kThird[] = {
    // mathematics
    Keyed(1, "ma1", "ma11", 'B'),
    Open(2, "ma2", "ma12"),
    Keyed(3, "ma3", "ma13", 'C'),
    Keyed(4, "ma4", "ma14", 'B'),
    Open(5, "ma5", "ma15"),
    Keyed(6, "ma6", "ma21", 'C'),
    Open(7, "ma7", "ma22"),
    Keyed(8, "ma8", "ma23", 'A'),
    Open(9, "ma9", "ma24"),
    Keyed(10, "ma10", "ma25", 'B'),
    Open(11, "ma11", "ma31"),
    Open(12, "ma12", "ma32"),
    Open(13, "ma13", "ma33"),
    Open(14, "ma14", "ma34"),
    Open(15, "ma15", "ma35"),
    Keyed(16, "ma16", "ma41", 'A'),
    Keyed(17, "ma17", "ma42", 'B'),
    Keyed(18, "ma18", "ma43", 'B'),
    Keyed(19, "ma19", "ma44", 'C'),
    Open(20, "ma20", "ma45"),
    Keyed(21, "ma21", "ma51", 'B'),
    Open(22, "ma22", "ma52"),
    Keyed(23, "ma23", "ma53", 'C'),
    Keyed(24, "ma24", "ma54", 'B'),
    Keyed(25, "ma25", "ma55", 'A'),
    // comprehension
    Keyed(1, "cl1", "cl11", 'C'),
    Open(2, "cl2", "cl12"),
    Keyed(3, "cl3", "cl13", 'B'),
    Open(4, "cl4", "cl14"),
    Keyed(5, "cl5", "cl15", 'C'),
    Open(6, "cl6", "cl16"),
    Keyed(7, "cl7", "cl17", 'C'),
    Keyed(8, "cl8", "cl18", 'A'),
    Keyed(9, "cl9", "cl21", 'C'),
    Keyed(10, "cl10", "cl22", 'A'),
    Keyed(11, "cl11", "cl23", 'B'),
    Open(12, "cl12", "cl24"),
    Keyed(13, "cl13", "cl25", 'C'),
    Open(14, "cl14", "cl26"),
    Keyed(15, "cl15", "cl27", 'C'),
    Keyed(16, "cl16", "cl28", 'A'),
    // dictation
    Graded(1, "xx1", "le31", ValueList::Fifths),
    Graded(2, "xx2", "le32", ValueList::Fifths),
    Graded(3, "xx3", "le33", ValueList::Fifths),
    Graded(4, "xx4", "le34", ValueList::Fifths),
    Graded(5, "xx5", "le35", ValueList::Tenths),
    // knowledge of the language
    Keyed(1, "le1", "le41", 'A'),
    Open(2, "le2", "le42"),
    Open(3, "le3", "le43"),
    Keyed(4, "le4", "le44", 'A'),
    Keyed(5, "le5", "le45", 'C'),
    Open(6, "le6", "le46"),
    Open(7, "le7", "le47"),
    Keyed(8, "le8", "le48", 'C'),
    // written part
    Graded(1, "yy1", "le51", ValueList::Tenths),
    Graded(2, "yy2", "le52", ValueList::Tenths),
    Graded(3, "yy3", "le53", ValueList::Tenths),
    Graded(4, "yy4", "le54", ValueList::Tenths),
    Graded(5, "yy5", "le55", ValueList::Halves),
};
// 59 is 25 + 16 + 5 + 8 + 5, the lengths of the five parts below; change them together.
static_assert(std::size(kThird) == 59);

// TFrmcalificar3 addresses these parts by position, with constants and a panel array in this same
// order, so a part can't be moved here alone.
constexpr KeySection kThirdSections[] = {
    {"MA", std::span(kThird).subspan(0, 25)},
    {"CL", std::span(kThird).subspan(25, 16)},
    {"DICTATION", std::span(kThird).subspan(41, 5)},
    {"KNOWLEDGE", std::span(kThird).subspan(46, 8)},
    {"WRITTEN", std::span(kThird).subspan(54, 5)},
};

}  // namespace

// Gives a pointer into the static table, so it stays valid. Field and control names overlap: in
// the third year "ma11" is the field of item 1 but the control of item 11, so the two searches
// can't stand in for each other.
const KeyItem* AnswerKey::FindField(std::string_view field) const {
  // Only the wanted name is lowered, as the tables spell every field in small letters: "LC3A"
  // becomes "lc3a" and finds comprehension item 23. A field entered above with a capital would
  // never be found.
  const std::string wanted = rtl::AnsiLowerCase(field);
  for (const KeyItem& item : items)
    if (item.field == wanted) return &item;
  return nullptr;
}

// Nothing is lowered here: "ctx38" is found in the sixth-year key, "CTX38" gives null.
const KeyItem* AnswerKey::FindControl(std::string_view control) const {
  for (const KeyItem& item : items)
    if (item.control == control) return &item;
  return nullptr;
}

// Works by address, not by content, so a copy of an item is refused; pass a reference into items.
// The position isn't the item's number: the first sixth-year mathematics item has number 1 and
// position 40.
std::size_t AnswerKey::IndexOf(const KeyItem& item) const {
  if (&item < items.data() || &item >= items.data() + items.size())
    throw std::logic_error("item of another answer key");
  return static_cast<std::size_t>(&item - items.data());
}

// Built on the first call and kept until the program ends, so callers may hold on to the reference
// and to pointers to its items.
const AnswerKey& SixthYearKey() {
  static const AnswerKey key{kSixth, kSixthSections, "ABCDX", false};
  return key;
}

// No third-year item is keyed D, so the accepted codes go from C straight to X.
const AnswerKey& ThirdYearKey() {
  static const AnswerKey key{kThird, kThirdSections, "ABCX", true};
  return key;
}

// The enum's value is the index into kSixthSections: Competence::LCC is 2 and gives the 36 items
// from position 75.
std::span<const KeyItem> CompetenceItems(Competence competence) {
  return kSixthSections[static_cast<int>(competence)].items;
}

}  // namespace evaluation
