// CopyRecords: the record copier behind compaction, repair, and the table component's copy,
// import and restructure. It walks the source dataset from its first record and appends each
// record to the destination, field by field through CopyFieldValue, logging what it cannot copy.
//
// Promises:
//   - The source ends where it stood (its bookmark), on every path.
//   - A record the source cannot move to is logged ("Record #n corrupted and skipped.") and the
//     copy goes on with the next record number, up to and including the last record; when no
//     later record can be reached the copy of the table ends.
//   - Without IgnoreErrors the first failing field or post raises (the destination's pending
//     insert is cancelled first); with it the failure is logged, the result becomes false and the
//     copy goes on.
//   - With StoredCopy, records that can move as stored bytes do (see KMRStoredTableCopy.h); a
//     failure then raises whatever IgnoreErrors says.
//   - Progress is reported at most every 30 records; a handler that clears its continue flag
//     stops the copy with "Terminated by User." in the log and a false result.
// Errors: EKMRException 10499 for a source field definition without a field object (unless
// IgnoreErrors), and what the datasets raise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/data/DataSet.h"

class TKMRNewFileTable;

// (sender, percent done, var continue)
using TKMRCopyProgressEvent = std::function<void(db::TDataSet& sender, int32_t percent, bool& cont)>;

struct TKMRRecordCopy {
  // The table named in messages.
  std::string TableName = "unknown";
  db::TDataSet* Source = nullptr;
  db::TDataSet* Dest = nullptr;
  bool IgnoreErrors = false;
  // When set: the destination field for a source field (nil: the field of the same name).
  std::function<db::TField*(db::TField& sourceField)> MatchField;
  TKMRCopyProgressEvent Progress;
  int32_t StartPercent = 0;
  int32_t EndPercent = 100;
  // The destination is a new, empty table of the source's definitions, without indexes, that
  // nobody else sees: when the storage allows it the records move as stored bytes
  // (CopyStoredRecords), with the same progress reports, instead of field by field.
  bool StoredCopy = false;
  // When set, the records move as stored bytes into this table instead of Dest (which may then be
  // nil); it must have answered CanTakeStoredRecords for the source.
  TKMRNewFileTable* StoredInto = nullptr;
};

// True when every record and field was copied. Lines are appended to log; cont is cleared when
// the progress handler asked to stop.
bool CopyRecords(const TKMRRecordCopy& copy, std::string& log, bool& cont);
