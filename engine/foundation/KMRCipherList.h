// The process-wide list of cipher classes: entries "name=description", each with a way to create
// an object of its class. The name is the class name without its "T" and without the part up to
// its first "_" ("TCipher_Rijndael" is "Rijndael"). The list is made on first use with
// TCipher_Rijndael in it and never changes; nothing in the engine depends on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/KMRCipher.h"

struct TCipherListEntry {
  std::string Name;
  std::string Description;
  // A fresh, unkeyed object of the class.
  std::unique_ptr<TCipher> (*Create)();

  // The entry as the list's text shows it: name, "=" and description.
  std::string Text() const { return Name + "=" + Description; }
};

int32_t CipherCount();
// The entry at index (0 to CipherCount() - 1), or null.
const TCipherListEntry* CipherAt(int32_t index);
// The entry of a name, compared without regard to letter case, or null.
const TCipherListEntry* FindCipher(std::string_view name);
