/*
 * Pairs each listed cipher's short name, cut from its ClassName, with a function that makes a new
 * object. All lookups go through List, so whichever comes first builds the table; returned entry
 * pointers stay valid because the vector is not altered afterwards.
 */
#include "engine/foundation/KMRCipherList.h"

#include <vector>

#include "engine/foundation/KMRCipherRijndael.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// "TCipher_Rijndael" -> "Rijndael".
std::string NameOf(std::string_view className) {
  const size_t underscore = className.find('_');
  // Without an underscore only a leading "T" is dropped, so "TFoo" gives "Foo".
  if (underscore != std::string_view::npos) return std::string(className.substr(underscore + 1));
  if (!className.empty() && className.front() == 'T') className.remove_prefix(1);
  return std::string(className);
}

template <typename Cipher>
TCipherListEntry EntryOf() {
  // ClassName is a virtual method, so a temporary object is made to ask for it.
  const char* className = Cipher().ClassName();
  return {NameOf(className), className, [] { return std::unique_ptr<TCipher>(std::make_unique<Cipher>()); }};
}

const std::vector<TCipherListEntry>& List() {
  static const std::vector<TCipherListEntry> list{EntryOf<TCipher_Rijndael>()};
  return list;
}

}  // namespace

int32_t CipherCount() { return int32_t(List().size()); }

const TCipherListEntry* CipherAt(int32_t index) {
  return index >= 0 && size_t(index) < List().size() ? &List()[size_t(index)] : nullptr;
}

const TCipherListEntry* FindCipher(std::string_view name) {
  for (const TCipherListEntry& entry : List())
    if (rtl::AnsiSameText(entry.Name, name)) return &entry;
  return nullptr;
}
