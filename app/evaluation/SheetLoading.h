// The loading of a sheet: what each item shows when a pupil's answer row is read. A box shows its
// field's text as stored, whole even when longer than one character (a Null field: empty). A
// list shows the entry equal to its field's text, or no entry when none is equal; a Null field
// shows no entry in the sixth year and the entry "0" in the third (a list there is never left
// without a value). A pupil without an answer row gets the empty sheet.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/evaluation/SheetEntries.h"

namespace evaluation {

// A field of the answer row by name: its text, or nullopt for Null.
using StoredField = std::function<std::optional<std::string>(std::string_view field)>;

SheetEntries LoadedSheet(const AnswerKey& key, const StoredField& stored);

}  // namespace evaluation
