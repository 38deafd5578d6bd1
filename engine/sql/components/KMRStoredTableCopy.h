// CopyStoredRecords: the record copy of CopyRecords for a copy that takes the records as they are
// stored. When both datasets are open table components over disk tables with the same stored
// record layout, the source shows every record in table order (no index, filter, range or
// master link) and the destination is empty, without indexes and seen by nobody else, the
// records move page by page as stored bytes (TKMRStoredRecordCopier) instead of field by field.
//
// Promises: nothing is copied (false) unless all of that holds; the caller then copies field by
// field. The source's position is not touched; the destination's record buffers predate the
// records copied (the caller closes it).
// Errors: those of the storage copy (the destination's pages then are its session's to roll back).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/data/DataSet.h"

// progress(copied) after each record; false stops the copy. copied: the records copied.
bool CopyStoredRecords(db::TDataSet& source, db::TDataSet& dest, const std::function<bool(int64_t)>& progress,
                       int64_t& copied);

// Test seam: false makes CopyStoredRecords decline every copy (the field-by-field path runs), so
// that a test can compare both paths; true restores it.
void SetStoredRecordCopyEnabledForTests(bool enabled);
