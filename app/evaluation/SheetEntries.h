// SheetEntries: what one pupil's sheet holds, one text per item of its answer key in the key's
// order: a box's text, or the text of the entry chosen in a list ("" when none is chosen). The
// completeness check and the answer and point writers read a sheet through this, never through
// the sheet's controls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/evaluation/AnswerKeys.h"

namespace evaluation {

class SheetEntries {
 public:
  // A sheet with every box empty and no list chosen.
  explicit SheetEntries(const AnswerKey& key) : key_(&key), entries_(key.items.size()) {}

  const AnswerKey& Key() const { return *key_; }
  const std::string& Entry(const KeyItem& item) const { return entries_[key_->IndexOf(item)]; }
  void SetEntry(const KeyItem& item, std::string_view text) { entries_[key_->IndexOf(item)] = text; }

 private:
  const AnswerKey* key_;
  std::vector<std::string> entries_;
};

}  // namespace evaluation
