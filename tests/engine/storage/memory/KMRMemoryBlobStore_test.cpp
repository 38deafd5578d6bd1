// In-memory BLOB values: the life of a value through edit, cancel, post and delete; drafts
// replaced before the post; a stale buffer after another cursor's post; handles never reused.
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

// A stored record of two BLOB fields, {memo, picture}.
std::vector<uint32_t> StoredRecord(TKMRMemoryBlobStore& store) {
  std::vector<uint32_t> stored = {AddText(store, "memo"), AddText(store, "picture")};
  store.Store(stored);
  return stored;
}

// The edit of a buffer writes a new value into field 0, freeing the buffer's old one as the
// field's free does.
void EditMemo(TKMRMemoryBlobStore& store, std::vector<uint32_t>& buffer, const std::string& text) {
  store.ReleaseDraft(buffer[0]);
  buffer[0] = AddText(store, text);
}

}  // namespace

// Each row ends an edit of the memo in one way and says which values live afterwards.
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
    std::vector<uint32_t> stored = StoredRecord(store);
    std::vector<uint32_t> buffer = stored;
    EditMemo(store, buffer, "draft");  // replaced again before the end: freed at once
    uint32_t firstDraft = buffer[0];
    EditMemo(store, buffer, "new memo");
    EXPECT_FALSE(store.IsLive(firstDraft));
    EXPECT_EQ(TextOf(store, stored[0]), "memo");
    const std::string end = c.end;
    if (end == "cancel") {
      for (uint32_t h : buffer) store.ReleaseDraft(h);
    } else if (end == "post") {
      store.Store(buffer);
      store.ReleaseReplaced(stored, buffer);
      stored = buffer;
    } else {
      for (uint32_t h : buffer) store.ReleaseDraft(h);
      store.ReleaseReplaced(stored, {});
    }
    EXPECT_EQ(store.IsLive(1), c.storedMemoLives);
    EXPECT_EQ(store.IsLive(2), c.storedPictureLives);
    EXPECT_EQ(store.IsLive(buffer[0]), c.newMemoLives);
    EXPECT_EQ(store.Count(), static_cast<size_t>(c.storedMemoLives + c.storedPictureLives + c.newMemoLives));
    if (c.newMemoLives) {
      EXPECT_EQ(TextOf(store, buffer[0]), "new memo");
      EXPECT_FALSE(store.IsDraft(buffer[0]));
    }
  }
}

// Another cursor's buffer read the record before this one posted a new memo: its handle is dead
// now and says so, and freeing the field through it frees nothing of the stored record.
TEST(MemoryBlobStore, StaleBuffersFindDeadHandlesAndFreeNothing) {
  TKMRMemoryBlobStore store;
  std::vector<uint32_t> stored = StoredRecord(store);
  std::vector<uint32_t> stale = stored;
  std::vector<uint32_t> buffer = stored;
  EditMemo(store, buffer, "new memo");
  store.Store(buffer);
  store.ReleaseReplaced(stored, buffer);
  stored = buffer;
  EXPECT_EQ(NativeErrorOf([&] { store.Get(stale[0], 10112); }), 10112);
  for (uint32_t h : stale) store.ReleaseDraft(h);  // the stale buffer's own free
  EXPECT_EQ(TextOf(store, stored[0]), "new memo");
  EXPECT_EQ(TextOf(store, stored[1]), "picture");
}

TEST(MemoryBlobStore, DeadAndZeroHandlesRaiseTheCallersCodeAndAreNeverReused) {
  TKMRMemoryBlobStore store;
  uint32_t a = AddText(store, "a");
  store.ReleaseDraft(a);
  EXPECT_EQ(NativeErrorOf([&] { store.Get(a, 10112); }), 10112);
  EXPECT_EQ(NativeErrorOf([&] { store.Get(0, 10511); }), 10511);
  uint32_t b = AddText(store, "b");
  EXPECT_NE(b, a);
  EXPECT_EQ(NativeErrorOf([&] { store.Get(a, 10112); }), 10112);
  store.ReleaseReplaced({a, 0, b, b}, {});
  EXPECT_EQ(store.Count(), 0u);
  uint32_t empty = store.Add(0, 0, nullptr, 0);
  EXPECT_TRUE(store.Get(empty, 10511).Stored.empty());
}
