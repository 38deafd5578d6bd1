// TKMRStoredRecordCopier: moves every record of a disk table into an empty disk table of the same
// stored record layout as the bytes its record pages hold, without going through record buffers,
// fields or values. It serves a copy into a new file (compaction), where each record would
// otherwise be read into a buffer, taken apart field by field and posted again.
//
// What lands in the destination is what a record-by-record insert of the same records in table
// order gives: the records in the same order, in pages taken in the same order (each record's
// BLOB values first, then the record), the same record-page index, record count, change counter
// and AUTOINC counters. BLOB values are copied as their stored bytes (block count, sizes and
// compressed data unchanged) and the record gets the new value's reference. A NULL BLOB field
// gets the empty reference of a new record.
//
// Not done here: index keys (the destination has no indexes while records move; the caller
// builds them afterwards) and constraint checks (the records come from a table of the same
// definitions). The pages are changed for the destination session: its commit or rollback
// decides them.
//
// Use only when CanCopy answers true: both tables single-user (no other session or process can
// see the destination), the same stored layout, the destination empty.
//
// Errors: 20291 "Cannot read BLOB field value" (a reference whose value is not on its page),
// kBlobDamagedCode, and those of the pages read and written.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/values/definitions/KMRRecordLayout.h"

class TKMRDiskTableData;

class TKMRStoredRecordCopier {
 public:
  TKMRStoredRecordCopier(TKMRDiskTableData& source, int32_t sourceSessionID, TKMRDiskTableData& dest,
                         int32_t destSessionID)
      : source_(source), sourceSession_(sourceSessionID), dest_(dest), destSession_(destSessionID) {}

  // Whether records of source can be moved into dest as stored bytes.
  static bool CanCopy(const TKMRDiskTableData& source, const TKMRDiskTableData& dest);

  // Copies the records in table order. After each record progress is called with the number
  // copied so far; when it answers false the copy stops there (what was copied stays). Answers
  // the number of records copied.
  int64_t Run(const std::function<bool(int64_t copied)>& progress);

  // Not owned; when set, Run appends the source id of every record it copies, in copy order.
  std::vector<TKMRRecordID>* CopiedIDs = nullptr;

 private:
  // The BLOB values of the stored record copied into the destination, references replaced.
  void CopyBlobs(uint8_t* stored);
  // AUTOINC fields: the destination's counters follow the values copied (a NULL gets the next).
  void ApplyAutoinc(uint8_t* stored);
  // Appends the stored record to the destination's current record page (a new page when full).
  void Append(const uint8_t* stored);
  // The pending record count of the current destination page into its record-page index.
  void FlushPageCount();

  TKMRDiskTableData& source_;
  int32_t sourceSession_;
  TKMRDiskTableData& dest_;
  int32_t destSession_;
  int32_t pageNo_ = -1;   // the destination page records are added to
  int32_t pending_ = 0;   // records added to it not yet counted in the record-page index
};
