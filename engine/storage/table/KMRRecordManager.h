// TKMRBaseRecordManager: the record store of one table, the contract every back end (disk
// records, temporary, in-memory) implements. Records go in and out as memory record buffers of
// the table (KMRFieldDefs.h); each has a 6-byte record id, and the store has an order of its own
// (table order) in which GetRecord moves.
//
// TKMRGetRecordInfo is the navigation record the table object, the record managers and the
// indexes pass between them. It lives only in memory; its layout binds nobody.
//
// Counters: RecordCount follows every insert, delete and emptying. ChangeCounter (int32) is the
// counter a disk table stores; its rules of reloading belong to the disk table. Every change of
// the store also advances the table's in-memory generation (TKMRTableData::Generation), a 64-bit
// number that never falls: position caches, record bitmaps and temporary indexes are stamped with
// it, so an old stamp never matches a later state of the table. CountChange does both; back ends
// call it for every insert, update and delete and AdvanceGeneration on emptying and reloading.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRRecordLayout.h"

class TKMRTableData;

struct TKMRGetRecordInfo {
  TKMRGetRecordMode GetRecordMode = grmCurrent;
  int32_t IndexID = -1;  // index to move along, -1 for table order; record managers ignore it
  TKMRRecordID RecordID{};          // in: the position to move from; out: the record reached
  uint8_t* RecordBuffer = nullptr;  // receives the record (memory layout)
  bool BeforeFirst = false;
  bool AfterLast = false;
  uint8_t Result = grOK;  // grOK found, grBOF beginning reached, grEOF end reached, grError no record
};

// The record pages of a table in table order, listed once for a walk through it, and the next
// one the walk reads (FillRunWhere).
struct TKMRWalkPages {
  std::vector<int32_t> Pages;
  size_t Next = 0;
  bool Listed = false;
};

class TKMRBaseRecordManager {
 public:
  // tableData: the owning table (not owned; nil for a store without a table).
  explicit TKMRBaseRecordManager(TKMRTableData* tableData = nullptr) : TableData(tableData) {}
  virtual ~TKMRBaseRecordManager() = default;
  TKMRBaseRecordManager(const TKMRBaseRecordManager&) = delete;
  TKMRBaseRecordManager& operator=(const TKMRBaseRecordManager&) = delete;

  TKMRTableData* TableData;
  int64_t RecordCount = 0;
  int32_t ChangeCounter = 0;
  int32_t MemoryRecordSize = 0;

  // Removes every record for the session; RecordCount 0.
  virtual void DeleteAllRecords(int32_t sessionID) = 0;
  // Stores a new record and gives its id; false when it failed.
  virtual bool InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKMRRecordID& recordID) = 0;
  // Overwrites the record; false when there is none of that id.
  virtual bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) = 0;
  // Deletes the record; false when there is none of that id.
  virtual bool DeleteRecord(int32_t sessionID, const TKMRRecordID& recordID) = 0;
  // grmCurrent reads the record of info.RecordID; grmNext / grmPrior move in table order from
  // it (or from before the first / after the last record) and read the record reached. An empty
  // table gives Result 2.
  virtual void GetRecord(int32_t sessionID, TKMRGetRecordInfo& info) = 0;
  // GetRecord with grmNext / grmPrior repeated from info's position: visit is called on each
  // record reached (in info.RecordID and info.RecordBuffer) until it returns false or the table
  // ends (info.Result as GetRecord left it). visit must not change the store. A back end may read
  // the records of one page in one visit of the page.
  virtual void WalkRecords(int32_t sessionID, TKMRGetRecordInfo& info, const std::function<bool()>& visit);
  // WalkRecords forward (grmNext) handing visit each record's stored bytes (valid during the
  // visit; info.RecordID names the record) instead of reading it into info.RecordBuffer: visit
  // reads it itself when it needs it (StoredRecordToBuffer of the field manager). False, and
  // nothing walked, when the back end has no stored form to hand out (the base) or for another
  // mode.
  virtual bool WalkStoredRecords(int32_t sessionID, TKMRGetRecordInfo& info,
                                 const std::function<bool(const uint8_t*)>& visit);
  // GetRecord (grmNext or grmCurrent) that also fills run with the stored bytes of the records
  // after the one read on its record page (run left empty for another mode, or by a back end
  // without record pages, the base). The caller stamps the run (generation, session) and reads its
  // records as the records that follow in table order.
  virtual void GetRecordFillingRun(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun& run);
  // Forward from the first record (info.BeforeFirst), the first record of pages' next page
  // (pages.Listed) or the record after info.RecordID, page by page: fills run with the records
  // of the first page that has any that keep accepts (their stored bytes, tested in place while
  // the page is pinned), info.RecordID the last record visited (the page's last) and info.Result
  // grOK; grEOF when the table ends first (grError: its first page is not the table's). From the
  // first record the pages are listed in pages once; pages.Next is then the page after the one
  // filled. run.After is left for the caller. False, and nothing walked, when the back end has no
  // record pages (the base).
  virtual bool FillRunWhere(int32_t sessionID, TKMRGetRecordInfo& info, const std::function<bool(const uint8_t*)>& keep,
                            TKMRRecordRun& run, TKMRWalkPages& pages);
  // -1, 0 or 1: the order of two record ids in table order.
  virtual int32_t CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) = 0;
  // Estimated 1-based position of the record in table order, -1 when unknown.
  virtual int64_t EstimateRecNo(int32_t sessionID, const TKMRRecordID& recordID) = 0;

 protected:
  // One insert, update or delete happened: ChangeCounter (wrapping like the stored int32) and
  // the table's generation move on.
  void CountChange();
  // The store was emptied or reloaded: the table's generation moves on.
  void AdvanceGeneration();
};
