// TKMRDiskRecordManager: the record store of a table of the database file. Records are kept in
// record pages (page type 10, owned by the table's object id; layout in KMRSmallRecordPage.h),
// listed with their record counts in the table's record-page index, a page-number B-tree whose
// root the disk table keeps in its metadata. Table order is ascending page number, then slot.
//
// The manager keeps RecordCount and ChangeCounter in memory; the disk table stores them in its
// most-updated data (SaveCounters: two int32, ChangeCounter then the low 32 bits of RecordCount)
// and loads them back. Emptying and the repair rebuild raise ChangeCounter rather than reset it,
// so a stamp taken before never matches the state after.
//
// A failed insert, update or delete leaves the counters as they were; an insert that fails after
// taking a new page frees that page again. Undoing page changes of a failed operation is the
// disk table's rollback.
//
// Errors: 20145..20148 "Record not found" while moving, 20174 (record too large for a page),
// 20113 (record number beyond the count) and 20104 / 20105 / 20114 from the record-page index,
// 20292 from CheckRecordCount; kRecordPageNotOwnedCode when a step meets a listed page that is
// not the table's; see also KMRSmallRecordPage.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/btree/KMRBTreeLastLeaf.h"
#include "engine/storage/btree/KMRBTreePageIndex.h"
#include "engine/storage/file/KMRKeptPage.h"
#include "engine/storage/table/KMRRecordManager.h"
#include "platform/rtl/Stream.h"

class TKMRBaseFieldManager;
class TKMRPage;
class TKMRPageManager;
class TKMRSmallRecordPage;

class TKMRDiskRecordManager : public TKMRBaseRecordManager {
 public:
  // pageManager and fieldManager are not owned; tableData may be nil.
  TKMRDiskRecordManager(TKMRPageManager* pageManager, TKMRBaseFieldManager* fieldManager, TKMRTableData* tableData);
  ~TKMRDiskRecordManager() override;

  TKMRPageManager* PageManager;
  TKMRBaseFieldManager* FieldManager;
  std::unique_ptr<TKMRBTreeRecordPageIndex> RecordPageIndex;
  int32_t StoredRecordSize = 0;
  int32_t RecordsPerPage = 0;
  std::vector<uint8_t> StoredRecord;
  // The table's object id: the owner id of its record pages.
  int32_t ObjectID = 0;
  // Set for a copy source (IgnorePageOwner) and files older than 2.99: navigation accepts a page
  // whatever its header says.
  bool IgnorePageOwner = false;
  // The free-space map's verdict on a page number, asked by the repair rebuild (nil: every page
  // counts as used).
  std::function<bool(int32_t)> IsPageAllocated;
  // Text of the error that made the last InsertRecord answer false (empty after a success).
  std::string LastInsertError;

  // Sets the record sizes and RecordsPerPage (20174 when not one record fits a page); the
  // counters become 0.
  void SetRecordSizes(int32_t memoryRecordSize, int32_t storedRecordSize, int32_t fieldCount);
  // The most-updated part: ChangeCounter, RecordCount (low 32 bits); offset advances by 8.
  // bufferSize bounds the read (20291 when the 8 bytes run past it).
  void LoadCounters(const uint8_t* buffer, int32_t bufferSize, int32_t& offset);
  void SaveCounters(uint8_t* buffer, int32_t& offset) const;
  static constexpr int32_t kCountersSize = 8;
  void LoadRecordPageIndexRoot(rtl::TStream& stream);
  void SaveRecordPageIndexRoot(rtl::TStream& stream) const;
  void CreateRecordPageIndex();
  // Every record and the index itself go (the table is being deleted).
  void DropRecords(int32_t sessionID);

  void DeleteAllRecords(int32_t sessionID) override;
  bool InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKMRRecordID& recordID) override;
  bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) override;
  bool DeleteRecord(int32_t sessionID, const TKMRRecordID& recordID) override;
  void GetRecord(int32_t sessionID, TKMRGetRecordInfo& info) override;
  // Forward, the records of a page are read while it is pinned once.
  void WalkRecords(int32_t sessionID, TKMRGetRecordInfo& info, const std::function<bool()>& visit) override;
  void GetRecordFillingRun(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun& run) override;
  bool WalkStoredRecords(int32_t sessionID, TKMRGetRecordInfo& info,
                         const std::function<bool(const uint8_t*)>& visit) override;
  bool FillRunWhere(int32_t sessionID, TKMRGetRecordInfo& info, const std::function<bool(const uint8_t*)>& keep,
                    TKMRRecordRun& run, TKMRWalkPages& pages) override;
  int32_t CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) override;
  // The record's number in table order; half the record count when it cannot be counted.
  int64_t EstimateRecNo(int32_t sessionID, const TKMRRecordID& recordID) override;

  void GetRecordIDByRecNo(int32_t sessionID, TKMRRecordID& recordID, int64_t recNo);
  void GetRecNoByRecordID(int32_t sessionID, const TKMRRecordID& recordID, int64_t& recNo);
  // Repair: a new record-page index from every used record page of the table in the file.
  void RebuildRecordPageIndex(int32_t sessionID);
  void CheckRecordCount(int32_t sessionID);
  // Whether a page read while moving belongs to this table's records.
  bool IsOwnRecordPage(const TKMRPage& page) const;

 private:
  // Converts the slot's stored record into the buffer (nothing without a buffer).
  bool ReadInto(const TKMRSmallRecordPage& view, const TKMRRecordID& recordID, uint8_t* recordBuffer);
  // A neighbour page the record-page index lists must be the table's: one that is not is damage
  // (kRecordPageNotOwnedCode), never a place a walk steps onto (a prior step from a page that is
  // not the table's starts again at the last record, and would come back for ever).
  void CheckListedPage(const TKMRPage& page) const;
  // The first (last) record of the table.
  void MoveToEdge(int32_t sessionID, TKMRGetRecordInfo& info, bool first);
  // run: when given, filled with the records after the one reached on its page (as far as the
  // run reaches).
  void MoveNext(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun* run = nullptr);
  static void FillRun(const TKMRSmallRecordPage& view, TKMRRecordID id, TKMRRecordRun& run);
  void MovePrior(int32_t sessionID, TKMRGetRecordInfo& info);
  void ReadCurrent(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun* run = nullptr);
  static void Found(TKMRGetRecordInfo& info);

  // The insert into the page of the last entry of the record-page index's last leaf, both pages
  // kept by the session's previous insert (lastLeaf_ holding): false, with nothing changed, when
  // they are no longer kept or the page is full; the insert then searches for a page. The record
  // comes as the memory record buffer holds it.
  bool InsertIntoKeptPage(int32_t sessionID, const uint8_t* recordBuffer, TKMRRecordID& recordID);

  // The record-page index's last leaf as the session's previous insert found a page with room
  // there.
  TKMRBTreeLastLeaf lastLeaf_;
  // That insert's leaf and record page (its last entry's page), kept while lastLeaf_ is.
  TKMRKeptPage keptLeaf_;
  TKMRKeptPage keptRecordPage_;
  // The record-page index path of the page a step in table order last moved on to (walkPageNo_),
  // for the step off that page's end to go on from it instead of finding the page from the root;
  // it holds as lastLeaf_ does.
  TKMRBTreeLastLeaf walkLeaf_;
  int32_t walkPageNo_ = -1;
};
