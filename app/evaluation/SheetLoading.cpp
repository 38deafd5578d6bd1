/*
 * Turns a stored answer row into sheet entries.
 */
#include "app/evaluation/SheetLoading.h"

#include "app/evaluation/ValueLists.h"

namespace evaluation {

SheetEntries LoadedSheet(const AnswerKey& key, const StoredField& stored) {
  SheetEntries sheet(key);
  for (const KeyItem& item : key.items) {
    const std::optional<std::string> text = stored(item.field);
    if (item.kind != ItemKind::Graded) {
      sheet.SetEntry(item, text.value_or(""));
    } else if (!text) {
      sheet.SetEntry(item, key.unselectedListIsZero ? "0" : "");
    } else if (IsValueListEntry(item.values, *text)) {
      // A text equal to no entry leaves the item's initial empty text, in the third year too:
      // there only Null becomes "0".
      sheet.SetEntry(item, *text);
    }
  }
  return sheet;
}

}  // namespace evaluation
