// Names found through an index built once, as the scans they replace find them: TNameIndex (ASCII
// case ignored, the first of equal names, growing past its first room) and TFieldDefs::Appender
// (the numbers and the duplicate error of TFieldDefs::Add, one add after another, whether it checks
// a name against a short list one by one or through its index of a long one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DatabaseError.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/NameText.h"

namespace {

TEST(NameIndexTest, FindsAsTheListScanFinds) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("cn" + std::to_string(i));
  names.push_back("Numero");
  names.push_back("NUMERO");  // the same name again: the first one answers
  names.push_back("");
  names.push_back("\xC1rea");  // a byte above ASCII compares as it is
  db::TNameIndex index(static_cast<int32_t>(names.size()),
                       [&](int32_t i) -> const std::string& { return names[static_cast<size_t>(i)]; });
  const struct {
    const char* name;
    int32_t position;
  } cases[] = {{"cn0", 0},     {"CN299", 299},   {"numero", 300}, {"NUMERO", 300},
               {"", 302},      {"\xC1REA", 303}, {"\xE1rea", -1}, {"cn300", -1},
               {"numer", -1},  {"numeros", -1}};
  for (const auto& c : cases) EXPECT_EQ(index.Find(c.name), c.position) << c.name;

  // Added one by one from empty, through several growths.
  db::TNameIndex grown;
  for (int32_t i = 0; i < 300; ++i) grown.Add(names[static_cast<size_t>(i)], i);
  grown.Add("cn7", 400);  // taken: keeps 7
  for (int32_t i = 0; i < 300; ++i) EXPECT_EQ(grown.Find(names[static_cast<size_t>(i)]), i);
  EXPECT_EQ(db::TNameIndex().Find("x"), -1);
}

TEST(NameIndexTest, AppenderAddsAsAddDoes) {
  db::TFieldDefs byAdd, byAppender;
  for (db::TFieldDefs* defs : {&byAdd, &byAppender}) {
    defs->Add("uno", db::ftString, 5);
    defs->Add("dos", db::ftInteger).FieldNo = 7;  // numbers continue after the highest
  }
  {
    db::TFieldDefs::Appender add(byAppender, 2);
    add.Add("tres", db::ftString, 3).FieldNo = 20;  // renumbered after being added
    add.Add("cuatro", db::ftGuid);
    add.Add("cinco", db::ftInteger, 0, true);
  }
  byAdd.Add("tres", db::ftString, 3).FieldNo = 20;
  byAdd.Add("cuatro", db::ftGuid);
  byAdd.Add("cinco", db::ftInteger, 0, true);
  ASSERT_EQ(byAppender.Count(), byAdd.Count());
  for (int32_t i = 0; i < byAdd.Count(); ++i) {
    EXPECT_EQ(byAppender[i].Name, byAdd[i].Name);
    EXPECT_EQ(byAppender[i].FieldNo, byAdd[i].FieldNo) << byAdd[i].Name;
    EXPECT_EQ(byAppender[i].DataType, byAdd[i].DataType);
    EXPECT_EQ(byAppender[i].Size, byAdd[i].Size);
    EXPECT_EQ(byAppender[i].Required, byAdd[i].Required);
  }

  // A name the list had, or one added before, in any case: the error of Add, nothing added.
  for (const char* taken : {"UNO", "Cinco"}) {
    db::TFieldDefs::Appender add(byAppender);
    try {
      add.Add(taken, db::ftInteger);
      ADD_FAILURE() << taken;
    } catch (const db::EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), "Duplicate field name '" + std::string(taken) + "'");
    }
    EXPECT_EQ(byAppender.Count(), 5);
  }
  db::TFieldDefs::Appender add(byAppender);
  add.Add("seis", db::ftInteger);
  EXPECT_THROW(add.Add("SEIS", db::ftInteger), db::EDatabaseError);
  EXPECT_EQ(byAppender.Count(), 6);
}

TEST(NameIndexTest, AppenderChecksAShortListByNameBitsAsTheScanWould) {
  // A short list is scanned only for a name whose NameBit it holds: names of one bit (the same
  // length and first letter in another case, or a colliding length and first byte) must still be
  // told apart by the scan, and equal ones found.
  const struct {
    std::vector<std::string> list;
    std::string name;
    bool taken;
  } cases[] = {
      {{"id", "k10", "gk"}, "ID", true},
      {{"id", "k10", "gk"}, "Ix", false},        // the bit of "id", another name
      {{"a"}, ":x", false},                      // 1 * 7 + 'A' and 2 * 7 + ':' share a bit
      {{"a"}, "A", true},
      {{""}, "", true},
      {{"x"}, "", false},
      {{"\xC1rea"}, "\xE1rea", false},          // above ASCII a byte is itself
      {{"\xC1rea"}, "\xC1REA", true},
      {{"numero", "nombre", "apellido1"}, "NOMBRE", true},
      {{"numero", "nombre", "apellido1"}, "nombres", false},
  };
  for (const auto& c : cases) {
    const std::string label = c.list.front() + " / " + c.name;
    db::TFieldDefs defs;
    for (const std::string& name : c.list) defs.Add(name, db::ftInteger);
    db::TFieldDefs::Appender add(defs);
    if (c.taken) {
      EXPECT_THROW(add.Add(c.name, db::ftInteger), db::EDatabaseError) << label;
      EXPECT_EQ(defs.Count(), static_cast<int32_t>(c.list.size())) << label;
    } else {
      EXPECT_EQ(add.Add(c.name, db::ftInteger).FieldNo, static_cast<int32_t>(c.list.size()) + 1) << label;
      // Added through the appender, the name is taken for the next add.
      EXPECT_THROW(add.Add(c.name, db::ftInteger), db::EDatabaseError) << label;
    }
  }
  EXPECT_EQ(db::NameBit("a"), db::NameBit(":x"));  // the collision the table relies on
}

TEST(NameIndexTest, AppenderFindsTakenNamesInShortAndLongLists) {
  // Names already in the list, and the count the appender is told to expect: lists that stay
  // short, that start long, and that grow long while the appender adds.
  const struct {
    int32_t before;
    int32_t expected;
  } cases[] = {{0, 0}, {0, 40}, {10, 0}, {15, 1}, {16, 0}, {20, 20}};
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.before) + "+" + std::to_string(c.expected);
    db::TFieldDefs defs;
    for (int32_t i = 0; i < c.before; ++i) defs.Add("f" + std::to_string(i), db::ftInteger);
    db::TFieldDefs::Appender add(defs, c.expected);
    for (int32_t i = c.before; i < 40; ++i) EXPECT_EQ(add.Add("f" + std::to_string(i), db::ftInteger).FieldNo, i + 1);
    for (const char* taken : {"F0", "f14", "F15", "f16", "F39"})
      EXPECT_THROW(add.Add(taken, db::ftInteger), db::EDatabaseError) << label << " " << taken;
    EXPECT_EQ(add.Add("g", db::ftInteger).FieldNo, 41) << label;
    EXPECT_EQ(defs.Count(), 41) << label;
  }
}

}  // namespace
