// TKMRIndex: an open index of a table, the contract its index manager and table object use: the
// structure's life (create, open, drop, empty, rebuild), navigation in index order, positions
// and record numbers, unique checks, key upkeep for every record change, and condition scans.
// The B-tree record index is its one implementation.
//
// Every index holds its own copy of its definition (IndexDef; the root page number lives there).
// Position caches are stamped with the table's generation: a stamp of an older state never serves.
// Navigation after the current record was deleted continues from its key and record id, so the
// other records of an equal key are neither skipped nor repeated.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/table/KMRIndexRunSeek.h"
#include "engine/storage/table/KMRRecordManager.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/definitions/KMRIndexDef.h"

class TKMRBaseIndexManager;
class TKMRCursor;
class TKMRIndexPositionCache;
class TKMRRecordBitmap;
class TKMRScanSearchCondition;

// The record ids of the entries of one index leaf, in entry order, as read at one state of the
// table: the index (its ObjectID), the leaf's page and the table's generation say which.
struct TKMRLeafRecordIDs {
  int32_t IndexObjectID = -1;
  int32_t PageNo = -1;
  int64_t Generation = -1;
  std::vector<TKMRRecordID> IDs;

  bool Holds(int32_t indexObjectID, int32_t pageNo, int64_t generation) const {
    return PageNo != -1 && IndexObjectID == indexObjectID && PageNo == pageNo && Generation == generation;
  }
};

// The state of one condition scan: the current position and the last one allowed. Kept by
// value: a scan (and a one-shot seek) allocates nothing for its paths, and a state that is
// restarted keeps its leaf buffer.
struct TKMRIndexScanState {
  bool Forward = true;
  bool Started = false;
  // EndPath holds the last position allowed when HasEnd is set (a scan without it runs to the
  // tree's edge). EndPending: a search from the start over one condition placed the scan on an
  // entry that meets it, so the end is not needed before the first step; that step places it
  // from the condition's key kept here (EndKey's first key-size bytes, EndColumnCount compared
  // columns, EndOperator).
  bool HasEnd = false;
  bool EndPending = false;
  TKMRKeyPath EndPath;
  std::array<uint8_t, 256> EndKey;  // written before read: left uninitialised
  int32_t EndColumnCount = 0;
  int32_t EndOperator = 0;
  TKMRKeyPath Path;
  // The leaf the scan stands in, read at its second entry in the leaf (a scan that stops at the
  // first reads one id): the further steps within the leaf take their record ids from here (the
  // tree does not change during a scan).
  int32_t EnteredPageNo = -1;
  TKMRLeafRecordIDs Leaf;

  // Back to a state not started, for a new scan (the leaf's id buffer is kept, its stamp cleared).
  void Restart();
};

class TKMRIndex {
 public:
  explicit TKMRIndex(TKMRBaseIndexManager* indexManager) : IndexManager(indexManager) {}
  virtual ~TKMRIndex() = default;
  TKMRIndex(const TKMRIndex&) = delete;
  TKMRIndex& operator=(const TKMRIndex&) = delete;

  std::unique_ptr<TKMRIndexDef> IndexDef;
  TKMRBaseIndexManager* IndexManager;  // not owned

  // Takes a copy of indexDef, creates the structure (its root written into both definitions) and
  // indexes every record of the table when sessionID is not the system session's creation.
  virtual void CreateIndex(int32_t sessionID, bool indexRecords, TKMRIndexDef& indexDef);
  virtual void DropIndex(int32_t sessionID) = 0;
  virtual void EmptyIndex(int32_t sessionID) = 0;
  virtual void OpenIndex(const TKMRIndexDef& indexDef);
  virtual void RebuildIndex(int32_t sessionID) = 0;
  // grmNext / grmPrior from info's record (or the edges), reading the record reached.
  virtual void GetRecord(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache,
                         int64_t stamp) = 0;
  // The same, from the key in info's record buffer and info's record id (the record is gone).
  virtual void GetRecordFromKey(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache,
                                int64_t stamp) = 0;
  virtual bool FindRecordPath(int32_t sessionID, const TKMRRecordID& recordID, const uint8_t* recordBuffer,
                              TKMRKeyPath& path) = 0;
  virtual int32_t CompareRecordIDs(const TKMRKeyPath* path1, const TKMRKeyPath* path2) = 0;
  virtual int64_t GetRecNo(int32_t sessionID, const TKMRRecordID& recordID, const uint8_t* recordBuffer) = 0;
  virtual void GetRecordByRecNo(int32_t sessionID, TKMRRecordID& recordID, int64_t recNo) = 0;
  virtual bool FindRecordByCondition(int32_t sessionID, bool fromStart, bool forward,
                                     const TKMRScanSearchCondition* cond1, const TKMRScanSearchCondition* cond2,
                                     uint8_t* recordBuffer, TKMRRecordID& recordID, TKMRIndexScanState* state) = 0;
  // The first entry in index order whose key over the first columnCount key columns (every one
  // when 0 or more than there are) lies above that of the memory record recordBuffer (strict) or
  // not below it: the entry FindRecordByCondition from the start finds for that one condition.
  // seek carries the leaf of the answer from one search of a walk to the next
  // (KMRIndexRunSeek.h). False, seek forgotten, when there is none.
  virtual bool SeekFrom(int32_t sessionID, const uint8_t* recordBuffer, int32_t columnCount, bool strict,
                        TKMRIndexRunSeek& seek, TKMRRecordID& recordID) = 0;
  // Every record id FindRecordByCondition gives, from the start and forward, over cond1 (and
  // cond2), to visit in the same order (the base takes them one by one).
  virtual void ScanRecordIDs(int32_t sessionID, const TKMRScanSearchCondition* cond1,
                             const TKMRScanSearchCondition* cond2, const std::function<void(const TKMRRecordID&)>& visit);
  virtual int32_t CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2, int32_t columnCount) = 0;
  virtual int32_t GetConditionDirection(const TKMRScanSearchCondition& cond) const;
  virtual int64_t EstimateRangeCount(int32_t sessionID, const TKMRScanSearchCondition* cond1,
                                     const TKMRScanSearchCondition* cond2, int64_t recordCount) = 0;
  virtual bool CheckUniqueKey(int32_t sessionID, const uint8_t* recordBuffer) = 0;
  virtual bool CheckUniqueKeyOnUpdate(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer) = 0;
  virtual void InsertKey(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) = 0;
  virtual void DeleteKey(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) = 0;
  // oldBuffer: the record before the change; the key moves only when the keys differ.
  virtual void UpdateKey(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer,
                         const TKMRRecordID& recordID, bool beforeWrite) = 0;
  virtual int32_t GetKeysPerPage() = 0;
  // Clears in bitmap (in this index's order) every set record whose leading columnCount key
  // columns equal those of the set record before it: the first record of each run of equal keys
  // stays.
  virtual void FilterDistinctKeys(int32_t sessionID, TKMRRecordBitmap* bitmap, int32_t columnCount) = 0;
  // The record at path, walked by its entry numbers from the root (its page numbers are not
  // read); walked, when given, receives the path with the pages it went through, as a search for
  // that record would give it. near, when given, is such a path of the tree as it is now: the
  // walk takes the upper levels path shares with it from it and starts below them.
  virtual void GetRecordIDAtPath(int32_t sessionID, const TKMRKeyPath& path, TKMRRecordID& recordID,
                                 TKMRKeyPath* walked = nullptr, const TKMRKeyPath* near = nullptr) = 0;
  // The record ids of every entry of the leaf page path ends in, into leaf (stamped with this
  // index, the page and generation).
  virtual void ReadLeafRecordIDs(int32_t sessionID, const TKMRKeyPath& path, int64_t generation,
                                 TKMRLeafRecordIDs& leaf) = 0;
};
