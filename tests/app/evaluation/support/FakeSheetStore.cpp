/*
 * Keeps pupils' sheets in two maps: SaveRows merges field writes into the answer and point rows
 * through Written and Write, and LoadSheet gives LoadedSheet a lookup into the answer row alone.
 */
#include "tests/app/evaluation/support/FakeSheetStore.h"

#include "app/evaluation/SheetLoading.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/Exception.h"

namespace evaluation::test {
namespace {

// Null and empty text both erase the field, so a later load finds it absent; lowering the name
// makes "CT11" and "ct11" one entry.
void Write(FakeSheetStore::Row& row, std::string_view field, const std::optional<std::string>& text) {
  const std::string name = rtl::AnsiLowerCase(field);
  if (!text || text->empty()) {
    row.erase(name);
  } else {
    row[name] = *text;
  }
}

// Works on a copy of the stored row, so fields without a write keep their earlier text.
FakeSheetStore::Row Written(FakeSheetStore::Row row, const SheetRows& rows, const std::vector<FieldWrite>& writes) {
  Write(row, "numero", rows.numero);
  Write(row, "cie", rows.cie);
  for (const FieldWrite& write : writes) Write(row, write.field, write.text);
  return row;
}

}  // namespace

std::optional<SheetEntries> FakeSheetStore::LoadSheet(const AnswerKey& key, std::string_view numero) {
  ++loads;
  auto found = answers.find(numero);
  if (found == answers.end()) return std::nullopt;
  const Row& row = found->second;
  return LoadedSheet(key, [&row](std::string_view field) -> std::optional<std::string> {
    auto it = row.find(rtl::AnsiLowerCase(field));
    if (it == row.end()) return std::nullopt;
    return it->second;
  });
}

void FakeSheetStore::SaveRows(const SheetRows& rows) {
  ++saves;
  // The attempt is already counted, but throwing here precedes operator[], which would add an
  // empty row for a new numero.
  if (saveError) throw rtl::Exception(*saveError);
  Row answer = Written(answers[rows.numero], rows, rows.answers);
  Row point = Written(points[rows.numero], rows, rows.points);
  answers[rows.numero] = std::move(answer);
  points[rows.numero] = std::move(point);
}

}  // namespace evaluation::test
