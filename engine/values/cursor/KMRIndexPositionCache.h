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
#pragma once

#include <cstdint>
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/definitions/KMRRecordLayout.h"

class TKMRIndexPositionCache {
 public:
  TKMRKeyPath KeyPath;
  int32_t IndexID = -1;
  TKMRRecordID RecordID{};
  int64_t ChangeCount = -1;

  bool IsValidFor(int32_t indexID, const TKMRRecordID& recordID, int64_t changeCount) const {
    return IndexID != -1 && IndexID == indexID && RecordID == recordID && ChangeCount == changeCount;
  }
  void Store(int32_t indexID, int64_t changeCount, const TKMRRecordID& recordID, const TKMRKeyPath& path) {
    KeyPath.Assign(path);
    IndexID = indexID;
    ChangeCount = changeCount;
    RecordID = recordID;
  }
  // Empty again.
  void Invalidate() {
    KeyPath.Clear();
    IndexID = -1;
    ChangeCount = -1;
    RecordID = {};
  }
};
