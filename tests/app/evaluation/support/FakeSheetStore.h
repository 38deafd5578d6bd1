// A sheet store for the sheets' tests: the pupils' answer and point rows in memory, by `numero`,
// with the field names in small letters and Null fields absent. A save applies to copies of both
// rows and puts them in place together; it can be made to fail before anything is written.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/evaluation/SheetStore.h"

namespace evaluation::test {

class FakeSheetStore : public SheetStore {
 public:
  using Row = std::map<std::string, std::string, std::less<>>;  // field -> text; absent: Null
  using Table = std::map<std::string, Row, std::less<>>;        // numero -> row

  std::optional<SheetEntries> LoadSheet(const AnswerKey& key, std::string_view numero) override;
  void SaveRows(const SheetRows& rows) override;

  Table answers, points;
  int loads = 0, saves = 0;
  std::optional<std::string> saveError;  // when set, SaveRows raises this message
};

}  // namespace evaluation::test
