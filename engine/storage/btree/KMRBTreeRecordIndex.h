// TKMRBTreeRecordIndex: the index of the engine: a B-tree of stored keys (KMRRecordKeyRef.h)
// whose leaf entries point to records by their 6-byte record id. Equal keys lie in record id
// order; uniqueness is checked before a change (CheckUniqueKey), two NULL keys counting equal.
// Pages come from the page manager the index manager gives for this index (temporary indexes
// have their own). The root page number is the definition's RootPage and never changes while
// the tree exists.
//
// Navigation may start from the cursor's position cache when it names this index, the record
// and the table's current generation. When the current record is gone, GetRecordFromKey moves
// from its key and record id: the record after (before) that pair, so equal keys are neither
// skipped nor repeated. An entry reached whose record cannot be read (its page is no longer the
// table's, or the slot is free) raises kIndexRecordMissingCode: a walk never stands on it.
//
// An estimate between two bounds is 0 when either bound meets no entry.
//
// Errors: "Invalid page number" for a missing tree: 20119 drop, 20120 empty, 20121 / 20122
// first / last, 20123 GetRecord, 20124 FindRecordPath, 20125 EstimateRangeCount, 20126
// CheckUniqueKey, 20127 InsertKey, 20293 GetRecordFromKey; 20053 (grmCurrent), 20068 / 20069 /
// 20070 / 20071 (bad positions), 20074 / 20075 (record numbers), 20076 / 20077 "Pointer is
// nil", 20078 "Index error: invalid params", 20027 / 20250 "Index error: cannot delete entry.
// Entry not found", 10384 / 10385 "Nil pointer occured".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/btree/KMRBTree.h"
#include "engine/storage/btree/KMRBTreeLeafHints.h"
#include "engine/storage/btree/KMRRecordKeyRef.h"
#include "engine/storage/table/KMRIndex.h"

class TKMRPageManager;

class TKMRBTreeRecordIndex : public TKMRIndex {
 public:
  explicit TKMRBTreeRecordIndex(TKMRBaseIndexManager* indexManager);
  ~TKMRBTreeRecordIndex() override;

  std::unique_ptr<TKMRRecordKeyRef> KeyRef;

  void CreateIndex(int32_t sessionID, bool indexRecords, TKMRIndexDef& indexDef) override;
  void DropIndex(int32_t sessionID) override;
  void EmptyIndex(int32_t sessionID) override;
  void OpenIndex(const TKMRIndexDef& indexDef) override;
  void RebuildIndex(int32_t sessionID) override;
  // The record ids of every entry, in the tree's order (the leaves as the level above them lists
  // them, read ahead a node's leaves at a time). A tree whose levels do not hold together raises
  // (kIndexUnevenDepthCode, kIndexCircularLevelCode) or gives ids a walk of the leaves would not.
  void ReadRecordIDsInOrder(int32_t sessionID, std::vector<TKMRRecordID>& ids);
  void GetRecord(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache, int64_t stamp) override;
  void GetRecordFromKey(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache,
                        int64_t stamp) override;
  bool FindRecordPath(int32_t sessionID, const TKMRRecordID& recordID, const uint8_t* recordBuffer,
                      TKMRKeyPath& path) override;
  int32_t CompareRecordIDs(const TKMRKeyPath* path1, const TKMRKeyPath* path2) override;
  int64_t GetRecNo(int32_t sessionID, const TKMRRecordID& recordID, const uint8_t* recordBuffer) override;
  void GetRecordByRecNo(int32_t sessionID, TKMRRecordID& recordID, int64_t recNo) override;
  // Keeps in an active bitmap of this index's order only the first record of every run of keys
  // equal over columnCount leading columns.
  void FilterDistinctKeys(int32_t sessionID, TKMRRecordBitmap* bitmap, int32_t columnCount) override;
  // Leaf by leaf: each leaf's record ids are read once and the run of them in the range visited.
  void ScanRecordIDs(int32_t sessionID, const TKMRScanSearchCondition* cond1, const TKMRScanSearchCondition* cond2,
                     const std::function<void(const TKMRRecordID&)>& visit) override;
  bool FindRecordByCondition(int32_t sessionID, bool fromStart, bool forward, const TKMRScanSearchCondition* cond1,
                             const TKMRScanSearchCondition* cond2, uint8_t* recordBuffer, TKMRRecordID& recordID,
                             TKMRIndexScanState* state) override;
  // Answered in the leaf seek kept when it holds, the answer lies there after the entry found
  // last and the leaf's last entry (kept too) shows it without opening the leaf; else by a
  // descent, which takes seek again.
  bool SeekFrom(int32_t sessionID, const uint8_t* recordBuffer, int32_t columnCount, bool strict,
                TKMRIndexRunSeek& seek, TKMRRecordID& recordID) override;
  int32_t CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2, int32_t columnCount) override;
  int64_t EstimateRangeCount(int32_t sessionID, const TKMRScanSearchCondition* cond1,
                             const TKMRScanSearchCondition* cond2, int64_t recordCount) override;
  bool CheckUniqueKey(int32_t sessionID, const uint8_t* recordBuffer) override;
  bool CheckUniqueKeyOnUpdate(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer) override;
  void InsertKey(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) override;
  void DeleteKey(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) override;
  void UpdateKey(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer, const TKMRRecordID& recordID,
                 bool beforeWrite) override;
  int32_t GetKeysPerPage() override;
  void GetRecordIDAtPath(int32_t sessionID, const TKMRKeyPath& path, TKMRRecordID& recordID,
                         TKMRKeyPath* walked = nullptr, const TKMRKeyPath* near = nullptr) override;
  void ReadLeafRecordIDs(int32_t sessionID, const TKMRKeyPath& path, int64_t generation,
                         TKMRLeafRecordIDs& leaf) override;

  // The tree itself (root from the definition), for the integrity check.
  TKMRBTree& Tree();

 private:
  TKMRPageManager* Pages() const;
  void PrepareKeyRef();
  // Temporary indexes change their store in place: every change is committed there at once (a
  // rollback of the table makes them stale and they are rebuilt).
  void CommitTemporary(int32_t sessionID);
  int32_t Root(int32_t noTreeCode) const;
  bool FindFirstPath(int32_t sessionID, TKMRKeyPath& path);
  bool FindLastPath(int32_t sessionID, TKMRKeyPath& path);
  bool MoveNext(int32_t sessionID, TKMRKeyPath& path);
  bool MovePrior(int32_t sessionID, TKMRKeyPath& path);
  TKMRRecordID RefAtPath(int32_t sessionID, const TKMRKeyPath& path);
  // RefAtPath of the scan's position, from the scan's copy of its leaf's references.
  TKMRRecordID RefInScan(int32_t sessionID, TKMRIndexScanState& state);
  // RefInScan of the entry a search just placed the scan on, given its reference as the search
  // read it (the scan's state kept as RefInScan keeps it).
  TKMRRecordID RefPlaced(TKMRIndexScanState& state, const uint8_t* ref);
  // Places the end of the scan over cond1 (and cond2) walked in direction forward: the last entry
  // the scan may reach, found from the far side. False when no entry meets the end's bound.
  bool PlaceScanEnd(int32_t sessionID, bool forward, const TKMRScanSearchCondition& cond1,
                    const TKMRScanSearchCondition* cond2, TKMRIndexScanState& state);
  // PlaceScanEnd from the key, column count and operator the state kept when its end waited.
  bool PlaceWaitingEnd(int32_t sessionID, TKMRIndexScanState& state);
  // For a scan placed on an entry of an equality whose end waits: whether the next entry of the
  // leaf lies above the equality's key, so that the entry placed on is the only one that meets it.
  bool NextEntryEndsEquality(int32_t sessionID, const TKMRIndexScanState& state);
  // Result 0: the record at the path, read, cached.
  void Arrive(int32_t sessionID, TKMRGetRecordInfo& info, const TKMRKeyPath& path, TKMRIndexPositionCache* cache,
              int64_t stamp);
  // Arrive with the record id of the path's entry already in hand (read from its leaf).
  void ArriveAt(int32_t sessionID, TKMRGetRecordInfo& info, const TKMRRecordID& recordID, const TKMRKeyPath& path,
                TKMRIndexPositionCache* cache, int64_t stamp);
  static void Edge(TKMRGetRecordInfo& info, bool end);

  // Keys added in ascending order (a counter, a date of entry) go to the end of the tree's last
  // leaf; keys added in a few interleaved ascending runs (a course: each new entry after the last
  // one of its key) to the same few leaves. InsertKey remembers the leaves it added entries to,
  // with the session, the table's generation and the tree's shape count of that moment; while
  // they hold (the generation having moved by the next record's insert alone, before it by
  // nothing) a key that sorts strictly inside one of those leaves (after its first entry), or
  // after the last entry of the last leaf, goes there without a descent, and the unique check of
  // a key after the last leaf's entries needs no search. Not on shared files (another process may
  // change the tree between the check and the insert) nor on layouts with a prefix column.
  TKMRBTreeLeafHints hints_;
  static constexpr int32_t kHintMissesBeforeRest = 8;
  static constexpr int32_t kHintRestInserts = 16;
  int32_t hintMisses_ = 0;  // hinted inserts that went by the descent, in a row
  uint32_t hintRest_ = 0;
  // The hinted leaf that takes key / ref at `at` (ref nil: only after the last entry of the last
  // leaf, for the unique check), open; nil when no hint holds or the key does not belong there.
  TKMRBTreePagePtr OpenHintedLeaf(int32_t sessionID, uint64_t generation, const uint8_t* key, const uint8_t* ref,
                                  int32_t& at);
  std::unique_ptr<TKMRBTree> tree_;
  std::vector<uint8_t> insertKey_;  // the key InsertKey and CheckUniqueKey build, kept for the next row
  std::vector<uint8_t> changeKey_;   // the key DeleteKey and UpdateKey build, kept likewise
  std::vector<uint8_t> compareKey1_, compareKey2_;  // CompareRecordKeys' full keys, kept likewise
};
