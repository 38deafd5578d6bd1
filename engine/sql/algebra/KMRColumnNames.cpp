#include "engine/sql/algebra/KMRColumnNames.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/values/variant/KMRUniqueName.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// A hash of the name upper-cased: names equal upper-cased hash alike. ASCII letters are mapped
// here, every other byte by the case tables.
uint64_t UpperHash(std::string_view name) {
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char c : name) {
    char upper = c;
    if (c >= 'a' && c <= 'z')
      upper = static_cast<char>(c - ('a' - 'A'));
    else if (static_cast<unsigned char>(c) >= 0x80)
      upper = rtl::AnsiCharUpper(c);
    hash = (hash ^ static_cast<unsigned char>(upper)) * 0x100000001B3ULL;
  }
  return hash;
}

// The names with the hash of each: a name is compared only with those of its hash.
class HashedNames {
 public:
  explicit HashedNames(std::vector<std::string>& names) : names_(names) {
    hashes_.reserve(names.size());
    for (const std::string& name : names) hashes_.push_back(UpperHash(name));
  }

  void MakeUnique(size_t index) {
    uint64_t hash = hashes_[index];
    if (!Clashes(names_[index], hash, index)) return;
    std::string candidate = names_[index];
    for (int tries = 1;; ++tries) {
      candidate += (tries == 1 ? "_" : "") + std::to_string(tries);
      hash = UpperHash(candidate);
      if (!Clashes(candidate, hash, index)) break;
    }
    names_[index] = std::move(candidate);
    hashes_[index] = hash;
  }

 private:
  // Whether candidate equals, upper-cased, a name before index.
  bool Clashes(const std::string& candidate, uint64_t hash, size_t index) const {
    for (size_t i = 0; i < index; ++i)
      if (hashes_[i] == hash && rtl::AnsiSameText(names_[i], candidate)) return true;
    return false;
  }

  std::vector<std::string>& names_;
  std::vector<uint64_t> hashes_;
};

}  // namespace

void MakeUniqueColumnNames(std::vector<std::string>& names, const std::vector<bool>& hidden) {
  for (std::string& name : names)
    if (name.empty()) name = MakeUniqueName("Expr");
  HashedNames hashed(names);
  for (size_t i = 0; i < names.size(); ++i)
    if (i < hidden.size() && hidden[i]) hashed.MakeUnique(i);
  for (size_t i = 1; i < names.size(); ++i) hashed.MakeUnique(i);
}
