// DISTINCT's keys kept in a table of the temporary database: a set as the one in memory is, keys
// told apart by their exact bytes even when their hashes are equal (hashes cut to a few bits),
// whatever their length against the table's parts; and the table goes with the set.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRDistinctFilter.h"
#include "engine/sql/algebra/KMRSpilledDistinctKeys.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

// Hashes cut to some bits for a scope.
class HashBitsScope {
 public:
  explicit HashBitsScope(int bits) { TKMRSpilledDistinctKeys::KeepHashBits(bits); }
  ~HashBitsScope() { TKMRSpilledDistinctKeys::KeepHashBits(32); }
  HashBitsScope(const HashBitsScope&) = delete;
  HashBitsScope& operator=(const HashBitsScope&) = delete;
};

using SpilledDistinctKeys = SQLFileTest;

TEST_F(SpilledDistinctKeys, IsASetOfExactKeysWhateverTheirHashesAndLengths) {
  // Lengths around the parts' edges; bytes of a small alphabet with zeros, so that keys repeat,
  // one key is often the start of another, and keys differ in their last part alone.
  const std::vector<size_t> lengths = {0, 1, 5, 63, 64, 65, 127, 128, 129, 200};
  for (const int bits : {32, 3, 1}) {
    SCOPED_TRACE(bits);
    HashBitsScope hashes(bits);
    std::mt19937 random(5);
    {
      TKMRDistinctKeys inMemory;
      TKMRSpilledDistinctKeys spilled;
      std::set<std::string> model;
      for (int i = 0; i < 1500; ++i) {
        std::string key(lengths[random() % lengths.size()], 'x');
        if (!key.empty()) key[key.size() - 1 - random() % std::min<size_t>(key.size(), 2)] = static_cast<char>(random() % 3);
        const bool added = model.insert(key).second;
        ASSERT_EQ(spilled.Insert(key, inMemory.HashOf(key)), added) << i << " length " << key.size();
      }
    }
    EXPECT_EQ(TemporaryTables(), std::vector<std::string>{});
  }
}

// The keys of a set in memory moved over (as DISTINCT moves them once they outgrow their bound)
// are found there, in a set that goes on taking new ones.
TEST_F(SpilledDistinctKeys, TakesTheKeysOfASetInMemory) {
  HashBitsScope hashes(4);
  TKMRDistinctKeys inMemory;
  for (int i = 0; i < 300; ++i) inMemory.Insert("key " + std::to_string(i) + std::string(static_cast<size_t>(i % 90), '\0'));
  TKMRSpilledDistinctKeys spilled;
  inMemory.ForEachKey([&](std::string_view key, uint32_t hash) { spilled.Add(key, hash); });
  for (int i = 0; i < 600; ++i) {
    const std::string key = "key " + std::to_string(i) + std::string(static_cast<size_t>(i % 90), '\0');
    EXPECT_EQ(spilled.Insert(key, inMemory.HashOf(key)), i >= 300) << i;
  }
}

}  // namespace
