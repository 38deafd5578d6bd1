// The answer keys: every item of both years against the second key table written out by another
// hand (field, kind, key, order), the sixth-year kinds against the sheet's own list of kinds by
// item number, the counts per competence, and the controls that hold the items.
#include "app/evaluation/AnswerKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/app/evaluation/support/IndependentKeys.h"

namespace evaluation {
namespace {

void ExpectSameAsIndependent(const AnswerKey& key, const std::vector<evaltest::IndependentItem>& independent) {
  // The loop indexes both lists by the same i, so unequal sizes must end the function here.
  ASSERT_EQ(key.items.size(), independent.size());
  for (size_t i = 0; i < independent.size(); ++i) {
    const KeyItem& item = key.items[i];
    // Names the field in the failures below, which would otherwise show only the differing values.
    SCOPED_TRACE(independent[i].field);
    EXPECT_EQ(item.field, independent[i].field);
    EXPECT_EQ(static_cast<char>(item.kind), independent[i].kind);
    // A key of '\0' means the item has none and is compared as an empty string; a string made of
    // that one character would have length 1 and never match.
    EXPECT_EQ(item.key == '\0' ? std::string() : std::string(1, item.key), independent[i].key);
  }
}

TEST(AnswerKeys, SixthYearItemByItemAgainstTheSecondTable) {
  ExpectSameAsIndependent(SixthYearKey(), evaltest::IndependentSixthYearKeys());
}

TEST(AnswerKeys, ThirdYearItemByItemAgainstTheSecondTable) {
  ExpectSameAsIndependent(ThirdYearKey(), evaltest::IndependentThirdYearKeys());
}

// Ranges of item numbers, "a-b" or "a", separated by commas.
std::set<int> Numbers(const std::string& ranges) {
  // Take "1-3,7": the first part ends at the comma at 3 and adds 1, 2 and 3; at moves to 4, and
  // "7" has no dash, so from and to are both 7. The result is {1, 2, 3, 7}. Empty input skips the
  // loop and gives an empty set.
  std::set<int> out;
  size_t at = 0;
  while (at < ranges.size()) {
    size_t end = ranges.find(',', at);
    if (end == std::string::npos) end = ranges.size();
    const std::string part = ranges.substr(at, end - at);
    const size_t dash = part.find('-');
    // Without a dash the length is npos, and substr then returns the whole part.
    const int from = std::stoi(part.substr(0, dash));
    const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
    for (int n = from; n <= to; ++n) out.insert(n);
    // After the last part this lies one past the size, which ends the loop.
    at = end + 1;
  }
  return out;
}

TEST(AnswerKeys, SixthYearKindsByItemNumberAsTheSheetListsThem) {
  // The counts guard the typed ranges themselves: a slip such as a repeated number collapses in
  // the set and shows as a wrong size. For CT the lists must hold 18, 21 and 1 numbers, 40
  // together.
  struct Case {
    Competence competence;
    const char* keyed;
    const char* open;
    const char* graded;
    int keyedCount, openCount, gradedCount;
  } cases[] = {
      {Competence::CT, "2,4,7,8,11,15,16,18-24,26,29,33,36", "1,3,5,6,9,10,12-14,17,25,27,28,30-32,34,35,37,39,40",
       "38", 18, 21, 1},
      {Competence::MA, "1-5,9,11-15,17,18,21,22,26,30,32,33,35", "6,8,10,16,19,20,23-25,27-29,31,34", "7", 20, 14, 1},
      {Competence::LCC, "1-7,9-15,17-24,26-30,32,33,35,36", "", "8,16,25,31,34", 31, 0, 5},
      {Competence::LCE, "", "2,5,7,9,15,16,17", "1,3,4,6,8,10-14", 0, 7, 10},
  };
  for (const Case& c : cases) {
    const std::set<int> keyed = Numbers(c.keyed), open = Numbers(c.open), graded = Numbers(c.graded);
    EXPECT_EQ(static_cast<int>(keyed.size()), c.keyedCount);
    EXPECT_EQ(static_cast<int>(open.size()), c.openCount);
    EXPECT_EQ(static_cast<int>(graded.size()), c.gradedCount);
    const auto items = CompetenceItems(c.competence);
    ASSERT_EQ(items.size(), keyed.size() + open.size() + graded.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const KeyItem& item = items[i];
      // Numbers run from 1 without gaps in the order of the items, so the item at index 0 has
      // number 1.
      EXPECT_EQ(item.number, static_cast<int>(i) + 1) << item.field;
      // A number found in neither of the first two lists falls through to Graded, even if the
      // graded list lacks it; the sum checked below catches that.
      const ItemKind expected = keyed.count(item.number)  ? ItemKind::Keyed
                                : open.count(item.number) ? ItemKind::Open
                                                          : ItemKind::Graded;
      EXPECT_EQ(item.kind, expected) << item.field;
      // Each count is 0 or 1, so a sum of 1 proves that exactly one list holds the number.
      EXPECT_EQ(graded.count(item.number) + open.count(item.number) + keyed.count(item.number), 1u) << item.field;
    }
  }
}

TEST(AnswerKeys, SectionsAndTheirNames) {
  const char* sixth[] = {"CT", "MA", "LCC", "LCE"};
  const size_t sixthSizes[] = {40, 35, 36, 17};
  // The loop indexes four sections, so a wrong number of them must stop the test first.
  ASSERT_EQ(SixthYearKey().sections.size(), 4u);
  // Index in the whole key at which the next section must start: 0, 40, 75 and 111, ending at 128.
  size_t next = 0;
  for (size_t s = 0; s < 4; ++s) {
    const KeySection& section = SixthYearKey().sections[s];
    EXPECT_EQ(section.name, sixth[s]);
    EXPECT_EQ(section.items.size(), sixthSizes[s]);
    // Addresses are compared, not contents, so a section holding copies of its items would fail,
    // as would a gap or an overlap.
    EXPECT_EQ(section.items.data(), SixthYearKey().items.data() + next);  // the sections tile the key
    next += section.items.size();
  }
  EXPECT_EQ(next, 128u);
  const size_t thirdSizes[] = {25, 16, 5, 8, 5};
  ASSERT_EQ(ThirdYearKey().sections.size(), 5u);
  // Starts again for the other key, whose sections must begin at 0, 25, 41, 46 and 54.
  next = 0;
  for (size_t s = 0; s < 5; ++s) {
    EXPECT_EQ(ThirdYearKey().sections[s].items.size(), thirdSizes[s]);
    EXPECT_EQ(ThirdYearKey().sections[s].items.data(), ThirdYearKey().items.data() + next);
    next += thirdSizes[s];
  }
  EXPECT_EQ(SixthYearKey().keyedCodes, "ABCDX");
  EXPECT_EQ(ThirdYearKey().keyedCodes, "ABCX");
}

TEST(AnswerKeys, ControlsAndFields) {
  // The pairs show that a control's number cannot be turned into its field by a simple rule: ct1
  // belongs to ct11, but ct37 to ct81.
  struct Case {
    const AnswerKey* key;
    const char* control;
    const char* field;
  } cases[] = {
      {&SixthYearKey(), "ct1", "ct11"},   {&SixthYearKey(), "ct37", "ct81"},  {&SixthYearKey(), "ctx38", "ct82"},
      {&SixthYearKey(), "ct40", "ct84"},  {&SixthYearKey(), "cmx7", "ma22"},  {&SixthYearKey(), "cm35", "ma76"},
      {&SixthYearKey(), "cl23", "lc3a"},  {&SixthYearKey(), "cl24", "lc41"},  {&SixthYearKey(), "clx34", "lc53"},
      {&SixthYearKey(), "lex1", "le11"},  {&SixthYearKey(), "lex10", "le21"}, {&SixthYearKey(), "lex17", "le28"},
      {&ThirdYearKey(), "ma6", "ma21"},   {&ThirdYearKey(), "ma25", "ma55"},  {&ThirdYearKey(), "cl16", "cl28"},
      {&ThirdYearKey(), "xx1", "le31"},   {&ThirdYearKey(), "le8", "le48"},   {&ThirdYearKey(), "yy5", "le55"},
  };
  for (const Case& c : cases) {
    const KeyItem* item = c.key->FindControl(c.control);
    // Stops before the null pointer would be read, and names the control that was not found.
    ASSERT_NE(item, nullptr) << c.control;
    EXPECT_EQ(item->field, c.field) << c.control;
    // Comparing pointers shows that both lookups reach the very same item, not two equal ones.
    EXPECT_EQ(c.key->FindField(c.field), item);
  }
  // Sixth-year boxes are the stem and the number, lists the stem with an x; every expression item
  // is lex and its number. Field and control names are unique within a key.
  const char* stems[] = {"ct", "cm", "cl", "le"};
  // The loop number is cast to Competence, so the order of stems must follow the enumerators'
  // values; 3 is the one with the stem le.
  for (int c = 0; c < kCompetenceCount; ++c)
    for (const KeyItem& item : CompetenceItems(static_cast<Competence>(c))) {
      // For the first three only graded items take the x, so number 38 of CT gives ctx38 while 37
      // gives ct37. With the stem le, open items take it too, as in lex17.
      const bool list = item.kind == ItemKind::Graded || c == 3;
      EXPECT_EQ(item.control, std::string(stems[c]) + (list ? "x" : "") + std::to_string(item.number));
    }
  for (const AnswerKey* key : {&SixthYearKey(), &ThirdYearKey()}) {
    // New sets for each key, so a name used in both years is no failure. They hold views of the
    // names, not copies.
    std::set<std::string_view> fields, controls;
    for (const KeyItem& item : key->items) {
      // insert reports false in second when the name is already there, which is how a duplicate
      // shows.
      EXPECT_TRUE(fields.insert(item.field).second) << item.field;
      EXPECT_TRUE(controls.insert(item.control).second) << item.control;
    }
  }
  EXPECT_EQ(ThirdYearKey().FindField("LE31"), ThirdYearKey().FindControl("xx1"));  // fields ignore case
  EXPECT_EQ(SixthYearKey().FindField("cl11"), nullptr);                            // a third-year field
  EXPECT_EQ(SixthYearKey().FindControl("CT1"), nullptr);                           // controls are exact
}

}  // namespace
}  // namespace evaluation
