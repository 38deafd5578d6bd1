// In-memory BLOB values: the life of a value through edit, cancel, post and delete, and handles
// that are never handed out twice.
#include "engine/storage/memory/KMRMemoryBlobStore.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;

namespace {

uint32_t AddText(TKMRMemoryBlobStore& store, const std::string& text) {
  return store.Add(1, static_cast<int64_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int64_t>(text.size()));
}

std::string TextOf(const TKMRMemoryBlobStore& store, uint32_t handle) {
  const TKMRMemoryBlobValue& v = store.Get(handle, 10511);
  return std::string(v.Stored.begin(), v.Stored.end());
}

}  // namespace

// A stored record names {memo, picture}; a buffer is edited from it. Each row ends the edit in
// one way and says which values live afterwards.
TEST(MemoryBlobStore, EditsNeverFreeWhatTheStoredRecordUses) {
  struct Case {
    const char* end;
    bool storedMemoLives, storedPictureLives, newMemoLives;
  };
  const Case cases[] = {
      {"cancel", true, true, false},
      {"post", false, true, true},
      {"delete the stored record", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    TKMRMemoryBlobStore store;
    std::vector<uint32_t> stored = {AddText(store, "memo"), AddText(store, "picture")};
    std::vector<uint32_t> buffer = stored;
    buffer[0] = AddText(store, "new memo");  // the edit writes a new value
    EXPECT_EQ(TextOf(store, stored[0]), "memo");
    if (std::string(c.end) == "cancel") {
      store.ReleaseReplaced(buffer, stored);
    } else if (std::string(c.end) == "post") {
      store.ReleaseReplaced(stored, buffer);
      stored = buffer;
    } else {
      store.ReleaseReplaced(buffer, stored);  // the edit is cancelled by the delete
      store.ReleaseReplaced(stored, {});
    }
    EXPECT_EQ(store.IsLive(1), c.storedMemoLives);
    EXPECT_EQ(store.IsLive(2), c.storedPictureLives);
    EXPECT_EQ(store.IsLive(3), c.newMemoLives);
    if (c.newMemoLives) {
      EXPECT_EQ(TextOf(store, 3), "new memo");
    }
  }
}

TEST(MemoryBlobStore, DeadAndZeroHandlesRaiseTheCallersCodeAndAreNeverReused) {
  TKMRMemoryBlobStore store;
  uint32_t a = AddText(store, "a");
  store.ReleaseReplaced({a}, {});
  EXPECT_EQ(NativeErrorOf([&] { store.Get(a, 10112); }), 10112);
  EXPECT_EQ(NativeErrorOf([&] { store.Get(0, 10511); }), 10511);
  uint32_t b = AddText(store, "b");
  EXPECT_NE(b, a);
  EXPECT_EQ(NativeErrorOf([&] { store.Get(a, 10112); }), 10112);  // an old buffer's handle stays dead
  store.ReleaseReplaced({a, 0, b, b}, {});
  EXPECT_EQ(store.Count(), 0u);
  uint32_t empty = store.Add(0, 0, nullptr, 0);
  EXPECT_TRUE(store.Get(empty, 10511).Stored.empty());
}
