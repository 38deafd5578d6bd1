#include "engine/sql/algebra/KMRColumnNames.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/values/variant/KMRUniqueName.h"
#include "platform/rtl/CaseMapping.h"

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;

// Eight bytes of a name (zero-padded at its end) upper-cased: ASCII letters all at once, and a
// word with any byte of the upper half byte by byte, those bytes by the case tables.
uint64_t UpperWord(uint64_t word) {
  if ((word & (0x80 * kEveryByte)) == 0) {
    // Bit 7 of each byte: at or above 'a', and above 'z'; no byte carries into the next.
    const uint64_t fromA = word + (0x80 - 'a') * kEveryByte;
    const uint64_t pastZ = word + (0x80 - 'z' - 1) * kEveryByte;
    return word - (((fromA & ~pastZ) & (0x80 * kEveryByte)) >> 2);
  }
  unsigned char bytes[8];
  std::memcpy(bytes, &word, sizeof bytes);
  for (unsigned char& b : bytes) {
    if (b >= 'a' && b <= 'z')
      b = static_cast<unsigned char>(b - ('a' - 'A'));
    else if (b >= 0x80)
      b = static_cast<unsigned char>(rtl::AnsiCharUpper(static_cast<char>(b)));
  }
  std::memcpy(&word, bytes, sizeof bytes);
  return word;
}

// A hash of the name upper-cased: names equal upper-cased hash alike.
uint64_t UpperHash(std::string_view name) {
  uint64_t hash = 0xCBF29CE484222325ULL ^ name.size();
  for (size_t at = 0; at < name.size(); at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, name.data() + at, std::min<size_t>(8, name.size() - at));
    hash = (hash ^ UpperWord(word)) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 32;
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

  // Whether two names hash alike (and so may be equal); true also for lists too long to tell at once.
  bool MayClash() const {
    std::array<uint64_t, 64> sorted;
    if (hashes_.size() > sorted.size()) return true;
    const auto end = std::copy(hashes_.begin(), hashes_.end(), sorted.begin());
    std::sort(sorted.begin(), end);
    return std::adjacent_find(sorted.begin(), end) != end;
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
  // Names all different upper-cased stay as they are.
  if (!hashed.MayClash()) return;
  for (size_t i = 0; i < names.size(); ++i)
    if (i < hidden.size() && hidden[i]) hashed.MakeUnique(i);
  for (size_t i = 1; i < names.size(); ++i) hashed.MakeUnique(i);
}
