// Loading a sheet from an answer row: boxes as stored, lists by equal entry, Null by year, and a
// save of the loaded sheet giving back what was stored.
#include "app/evaluation/SheetLoading.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/evaluation/Completeness.h"
#include "app/evaluation/ResultWrites.h"

namespace evaluation {
namespace {

using Row = std::map<std::string, std::string, std::less<>>;  // fields absent: Null

StoredField From(const Row& row) {
  return [&row](std::string_view field) -> std::optional<std::string> {
    auto it = row.find(field);
    if (it == row.end()) return std::nullopt;
    return it->second;
  };
}

TEST(SheetLoading, BoxesAndListsOfBothYears) {
  struct Case {
    const AnswerKey* key;
    const char* control;
    std::optional<std::string> stored;
    const char* shown;
  } cases[] = {
      {&SixthYearKey(), "ct2", "A", "A"},        {&SixthYearKey(), "ct2", std::nullopt, ""},
      {&SixthYearKey(), "ct1", "10", "10"},      // a box shows a longer stored text whole
      {&SixthYearKey(), "ctx38", "0,5", "0,5"},  {&SixthYearKey(), "ctx38", "X", "X"},
      {&SixthYearKey(), "ctx38", std::nullopt, ""}, {&SixthYearKey(), "ctx38", "", ""},
      {&SixthYearKey(), "ctx38", "0.5", ""},     {&SixthYearKey(), "ctx38", "x", ""},
      {&ThirdYearKey(), "xx1", std::nullopt, "0"}, {&ThirdYearKey(), "xx1", "0,6", "0,6"},
      {&ThirdYearKey(), "xx1", "0,5", ""},       {&ThirdYearKey(), "yy5", "1,5", "1,5"},
      {&ThirdYearKey(), "ma7", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const KeyItem& item = *c.key->FindControl(c.control);
    Row row;
    if (c.stored) row[std::string(item.field)] = *c.stored;
    EXPECT_EQ(LoadedSheet(*c.key, From(row)).Entry(item), c.shown) << c.control;
  }
}

TEST(SheetLoading, ASavedSheetLoadsBackAsSaved) {
  SheetEntries sheet(SixthYearKey());
  for (const KeyItem& item : SixthYearKey().items)
    sheet.SetEntry(item, item.kind == ItemKind::Keyed ? "X" : item.kind == ItemKind::Open ? "0" : "0,5");
  sheet.SetEntry(*SixthYearKey().FindControl("cm1"), "");  // mathematics saved as not presented
  Row row;
  for (const FieldWrite& write : SixthYearAnswerWrites(sheet, CheckCompetences(sheet)))
    if (write.text) row[std::string(write.field)] = *write.text;
  const SheetEntries loaded = LoadedSheet(SixthYearKey(), From(row));
  for (const KeyItem& item : SixthYearKey().items) {
    const bool mathematics = item.field.substr(0, 2) == "ma";
    EXPECT_EQ(loaded.Entry(item), mathematics ? "" : sheet.Entry(item)) << item.field;
  }
}

}  // namespace
}  // namespace evaluation
