// Scoring and key filters: every kind of item against every code (capitals, small letters,
// blanks, empty, texts no box can take), every keyed item of both years answered with its key
// and with each other letter, every box's filter against every character, and the value lists.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/KeyFilter.h"
#include "app/evaluation/Scoring.h"
#include "app/evaluation/ValueLists.h"

namespace evaluation {
namespace {

// Both helpers dereference the lookup without a check, so a test may name only fields that the
// year's key holds.
const KeyItem& Sixth(std::string_view field) { return *SixthYearKey().FindField(field); }
const KeyItem& Third(std::string_view field) { return *ThirdYearKey().FindField(field); }

// Expected where no text is given at all, which differs from "": an empty keyed box still has the
// answer "", while a sixth-year list with nothing chosen has none.
constexpr std::nullopt_t kNotWritten = std::nullopt;

// One entry in one field, with the answer text and the point text expected for it.
struct ScoreCase {
  const AnswerKey* key;
  const char* field;
  const char* entry;
  std::optional<std::string> answer, point;
};

TEST(Scoring, EveryKindAgainstEveryCode) {
  const AnswerKey* six = &SixthYearKey();
  const AnswerKey* three = &ThirdYearKey();
  // Columns are key, field, entry, answer, point. Entries lose their outer blanks and are
  // capitalised before they are compared, so " A " in ct12 gives answer "A" and point "1". An
  // empty box depends on its kind: keyed scores "0", open scores "".
  const ScoreCase cases[] = {
      // keyed, key A (ct12)
      {six, "ct12", "A", "A", "1"},     {six, "ct12", "B", "B", "0"},   {six, "ct12", "C", "C", "0"},
      {six, "ct12", "D", "D", "0"},     {six, "ct12", "X", "X", "0"},   {six, "ct12", "0", "0", "0"},
      {six, "ct12", "1", "1", "0"},     {six, "ct12", "a", "A", "1"},   {six, "ct12", "b", "B", "0"},
      {six, "ct12", "x", "X", "0"},     {six, "ct12", " A ", "A", "1"}, {six, "ct12", "", "", "0"},
      {six, "ct12", "  ", "", "0"},     {six, "ct12", "AB", "AB", "0"},
      // open (ct11)
      {six, "ct11", "0", "0", "0"},     {six, "ct11", "1", "1", "1"},   {six, "ct11", "X", "X", "0"},
      {six, "ct11", "x", "X", "0"},     {six, "ct11", " 1", "1", "1"},  {six, "ct11", "", "", ""},
      {six, "ct11", "  ", "", ""},      {six, "ct11", "A", "A", "0"},   {six, "ct11", "a", "A", "0"},
      {six, "ct11", "D", "D", "0"},     {six, "ct11", "7", "7", "0"},   {six, "ct11", "10", "10", "0"},
      // graded (ct82): the list's entries, nothing chosen, texts no entry has
      {six, "ct82", "0", "0", "0"},     {six, "ct82", "0,5", "0,5", "0,5"}, {six, "ct82", "1", "1", "1"},
      {six, "ct82", "X", "X", "0"},     {six, "ct82", "x", "X", "0"},   {six, "ct82", " 0,5 ", "0,5", "0,5"},
      {six, "ct82", "", kNotWritten, kNotWritten},    {six, "ct82", "A", kNotWritten, kNotWritten},
      {six, "ct82", "0.5", kNotWritten, kNotWritten}, {six, "ct82", "2", kNotWritten, kNotWritten},
      // third year: keyed (ma11, key B), mathematics item 6 keyed C, open (ma12)
      {three, "ma11", "B", "B", "1"},   {three, "ma11", "b", "B", "1"}, {three, "ma11", "C", "C", "0"},
      {three, "ma11", "D", "D", "0"},   {three, "ma11", "X", "X", "0"}, {three, "ma11", "", "", "0"},
      {three, "ma21", "C", "C", "1"},   {three, "ma21", "c", "C", "1"}, {three, "ma21", "1", "1", "0"},
      {three, "ma12", "1", "1", "1"},   {three, "ma12", "X", "X", "0"}, {three, "ma12", "", "", ""},
      {three, "ma12", "7", "7", "0"},
      // third-year lists: the entry is worth itself, nothing chosen is "0"
      {three, "le31", "0,4", "0,4", "0,4"}, {three, "le31", "1", "1", "1"},   {three, "le31", "", "0", "0"},
      {three, "le31", "0,5", "0", "0"},     {three, "le35", "1,9", "1,9", "1,9"}, {three, "le51", "0,1", "0,1", "0,1"},
      {three, "le55", "1,5", "1,5", "1,5"}, {three, "le55", "X", "0", "0"},     {three, "le55", "", "0", "0"},
  };
  // The entry is quoted in the failure message so that "" and "  " can be told apart.
  for (const ScoreCase& c : cases) {
    const KeyItem& item = *c.key->FindField(c.field);
    EXPECT_EQ(AnswerText(*c.key, item, c.entry), c.answer) << c.field << " '" << c.entry << "'";
    EXPECT_EQ(PointText(*c.key, item, c.entry), c.point) << c.field << " '" << c.entry << "'";
  }
}

// Takes each item's key from the table itself, so a changed key letter is followed without
// touching this test; only the number of keyed items is fixed here.
TEST(Scoring, EveryKeyedItemWithItsKeyAndEachOtherLetter) {
  for (const AnswerKey* key : {&SixthYearKey(), &ThirdYearKey()}) {
    int keyed = 0;
    for (const KeyItem& item : key->items) {
      if (item.kind != ItemKind::Keyed) continue;
      ++keyed;
      // A key letter outside the year's codes would never come up in the loop below, and the item
      // would pass without its right answer ever being tried.
      ASSERT_NE(key->keyedCodes.find(item.key), std::string_view::npos) << item.field;
      for (char letter : key->keyedCodes) {
        const std::string expected = letter == item.key ? "1" : "0";
        // Moves a capital to its small letter, as 'B' - 'A' + 'a' = 'b'. This holds only while
        // keyedCodes consists of capital letters.
        const char small[] = {static_cast<char>(letter - 'A' + 'a'), '\0'};
        EXPECT_EQ(PointText(*key, item, std::string(1, letter)), expected) << item.field << " " << letter;
        EXPECT_EQ(PointText(*key, item, small), expected) << item.field << " " << small;
        EXPECT_EQ(AnswerText(*key, item, small), std::string(1, letter)) << item.field;
      }
    }
    // Without this count the test would also pass if items lost their Keyed kind, because the loop
    // would skip them silently.
    EXPECT_EQ(keyed, key == &SixthYearKey() ? 69 : 29);
  }
}

// Being answered does not depend on the points: "X" scores "0" and still counts as answered, while
// a lone blank is the same as an empty box.
TEST(Scoring, AnsweredItems) {
  const AnswerKey& six = SixthYearKey();
  const AnswerKey& three = ThirdYearKey();
  EXPECT_TRUE(IsAnswered(six, Sixth("ct12"), "X"));
  EXPECT_FALSE(IsAnswered(six, Sixth("ct12"), " "));
  EXPECT_FALSE(IsAnswered(six, Sixth("ct11"), ""));
  EXPECT_TRUE(IsAnswered(six, Sixth("ct82"), "X"));
  EXPECT_FALSE(IsAnswered(six, Sixth("ct82"), ""));
  EXPECT_FALSE(IsAnswered(six, Sixth("ct82"), "0.5"));  // no entry of the list: nothing chosen
  EXPECT_TRUE(IsAnswered(three, Third("le31"), ""));     // a third-year list holds "0"
}

// Goes through all 256 values of a byte, so control characters and codes above 127 are tried along
// with letters and digits.
TEST(KeyFilter, EveryBoxOfBothSheetsAgainstEveryCharacter) {
  for (const AnswerKey* key : {&SixthYearKey(), &ThirdYearKey()}) {
    const bool sixth = key == &SixthYearKey();
    for (const KeyItem& item : key->items) {
      // Stays empty for a graded item, whose value is chosen from a list, so each of the 256 codes
      // must be refused there.
      std::string accepted;
      // The third year has no option D, so its keyed boxes must refuse 'D' and 'd'.
      if (item.kind == ItemKind::Keyed) accepted = sixth ? "AaBbCcDdXx" : "AaBbCcXx";
      if (item.kind == ItemKind::Open) accepted = "01Xx";
      // The counter is an int because a char could not reach 256 and the loop would not end.
      for (int code = 0; code < 256; ++code) {
        const char typed = static_cast<char>(code);
        const std::optional<char> got = AcceptedCharacter(*key, item, typed);
        if (code != 0 && accepted.find(typed) != std::string::npos) {
          // Small letters lie 32 above their capitals, so 'x' (120) must come back as 'X' (88);
          // the digits come back unchanged.
          const char capital = (typed >= 'a' && typed <= 'z') ? static_cast<char>(typed - 32) : typed;
          EXPECT_EQ(got, capital) << item.control << " " << code;
        } else {
          EXPECT_EQ(got, std::nullopt) << item.control << " " << code;
        }
      }
    }
  }
}

// The sweep above derives what it expects from item.kind, so it cannot notice an item that was
// given the wrong kind. These checks name the control and state the result outright.
TEST(KeyFilter, ThirdYearBoxesFollowTheirKind) {
  const AnswerKey& three = ThirdYearKey();
  // Mathematics 6 takes the keyed codes and scores C; mathematics 7 no longer takes any digit.
  const KeyItem& ma6 = *three.FindControl("ma6");
  EXPECT_EQ(AcceptedCharacter(three, ma6, 'c'), 'C');
  EXPECT_EQ(AcceptedCharacter(three, ma6, '1'), std::nullopt);
  EXPECT_EQ(PointText(three, ma6, "C"), "1");
  // An open box takes only 0, 1 and X. Refusing 'A' as well as '7' tells ma7 apart from a keyed
  // box, which would take the letter.
  EXPECT_EQ(AcceptedCharacter(three, *three.FindControl("ma7"), '7'), std::nullopt);
  EXPECT_EQ(AcceptedCharacter(three, *three.FindControl("ma7"), 'A'), std::nullopt);
  // The sixth-year cl1 accepts D, as checked below, so the filter's result depends on the key
  // passed along with the item.
  EXPECT_EQ(AcceptedCharacter(three, *three.FindControl("cl1"), 'D'), std::nullopt);
  EXPECT_EQ(AcceptedCharacter(three, *three.FindControl("le2"), 'x'), 'X');
  EXPECT_EQ(AcceptedCharacter(three, *three.FindControl("xx1"), '0'), std::nullopt);  // a list
  EXPECT_EQ(AcceptedCharacter(SixthYearKey(), *SixthYearKey().FindControl("cl1"), 'd'), 'D');
  // Backspace and Enter get no exception here: they are refused like other characters outside the
  // codes, so code that wants them to act must deal with them before asking the filter.
  EXPECT_EQ(AcceptedCharacter(SixthYearKey(), *SixthYearKey().FindControl("ct1"), '\b'), std::nullopt);
  EXPECT_EQ(AcceptedCharacter(SixthYearKey(), *SixthYearKey().FindControl("ct1"), '\r'), std::nullopt);
}

// Vectors compare element by element, so a changed order fails as well as a changed text. The
// decimal comma matters too, since scoring matches an entry by its text: "0,5" is found and "0.5"
// is not.
TEST(ValueLists, EntriesInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ValueListEntries(ValueList::None), V{});
  EXPECT_EQ(ValueListEntries(ValueList::Sixth), (V{"0", "0,5", "1", "X"}));
  EXPECT_EQ(ValueListEntries(ValueList::Fifths), (V{"0", "0,2", "0,4", "0,6", "0,8", "1"}));
  EXPECT_EQ(ValueListEntries(ValueList::Tenths),
            (V{"0", "0,1", "0,2", "0,3", "0,4", "0,5", "0,6", "0,7", "0,8", "0,9", "1",
               "1,1", "1,2", "1,3", "1,4", "1,5", "1,6", "1,7", "1,8", "1,9", "2"}));
  EXPECT_EQ(ValueListEntries(ValueList::Halves), (V{"0", "0,5", "1", "1,5", "2"}));
  // Which list each graded item of the third year shows.
  const AnswerKey& three = ThirdYearKey();
  for (const char* c : {"xx1", "xx2", "xx3", "xx4"}) EXPECT_EQ(three.FindControl(c)->values, ValueList::Fifths) << c;
  // The prefix does not decide the list: xx5 shows tenths although xx1 to xx4 show fifths, and yy5
  // differs from the other yy controls.
  for (const char* c : {"xx5", "yy1", "yy2", "yy3", "yy4"}) EXPECT_EQ(three.FindControl(c)->values, ValueList::Tenths) << c;
  EXPECT_EQ(three.FindControl("yy5")->values, ValueList::Halves);
  // Works in both directions: a graded item without the Sixth list fails, and so does a keyed or
  // open item that has a list.
  for (const KeyItem& item : SixthYearKey().items)
    EXPECT_EQ(item.values, item.kind == ItemKind::Graded ? ValueList::Sixth : ValueList::None) << item.field;
}

}  // namespace
}  // namespace evaluation
