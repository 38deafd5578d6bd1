// TKMRIndexPositionCache: a cursor's cached position in its current index, so that a move to the
// next or prior record of the index can start from the kept B-tree path instead of searching the
// tree again for the record the cursor stands on. Each cursor owns one; the storage engine's
// B-tree reads and fills it.
//
// The cache serves a move when its IndexID is the index's ObjectID, its RecordID the cursor's
// current record and its ChangeCount the table's current generation (a 64-bit number that only
// rises: every change, every emptying and every reload of the table moves it on, so an old stamp
// never matches a later state and the next move searches the tree again). After every successful move the
// storage engine stores the index, the change count, the new record and a copy of the new path.
// An empty cache has IndexID and ChangeCount -1.
//
// The path is made by the first Store: a cursor that never moves along an index (most of those a
// statement makes for its results) makes none, and one that does keeps it for all its moves.
// A cache that serves a move (IsValidFor) has been stored to, so its path is there.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/definitions/KMRRecordLayout.h"

class TKMRIndexPositionCache {
 public:
  // Nil until the first Store.
  std::unique_ptr<TKMRKeyPath> KeyPath;
  int32_t IndexID = -1;
  TKMRRecordID RecordID{};
  int64_t ChangeCount = -1;

  bool IsValidFor(int32_t indexID, const TKMRRecordID& recordID, int64_t changeCount) const {
    return IndexID != -1 && IndexID == indexID && RecordID == recordID && ChangeCount == changeCount;
  }
  void Store(int32_t indexID, int64_t changeCount, const TKMRRecordID& recordID, const TKMRKeyPath& path) {
    if (!KeyPath) KeyPath = std::make_unique<TKMRKeyPath>();
    KeyPath->Assign(path);
    IndexID = indexID;
    ChangeCount = changeCount;
    RecordID = recordID;
  }
  // Empty again.
  void Invalidate() {
    if (KeyPath) KeyPath->Clear();
    IndexID = -1;
    ChangeCount = -1;
    RecordID = {};
  }
};
