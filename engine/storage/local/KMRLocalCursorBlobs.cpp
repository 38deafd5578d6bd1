// The BLOB streams of the local cursor: opening a stream on a field of the record buffer (under
// the table's read lock in a multi-user disk database, after reading the record again in browse
// state), closing it (a writable stream's content goes into the record buffer), and closing all.
// The cursor owns every stream in OpenBlobs; a stream's owner (the component stream wrapping it)
// is freed with it.
#include <memory>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/storage/local/KMRCursorWaits.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRTableBackEnd.h"
#include "engine/storage/local/KMRTableDataLock.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/storage/table/KMRTableData.h"

namespace {

constexpr const char* kInvalidFieldNumber = "Invalid field number - FieldNo = %d, FieldCount = %d";

// Both modes other than read count as writable, whether or not anything was written; FreeBlobs and
// RefuseSecondWriter select streams by this test and not by Modified().
bool IsWritable(const TKMRLocalBLOBStream& stream) { return stream.OpenMode != TKMRLocalBLOBStream::kOpenRead; }

}  // namespace

TKMRStream* TKMRLocalCursor::OpenBlob(bool inserting, bool editing, bool browsing, uint8_t streamMode,
                                      int32_t fieldNo) {
  // The lambda runs inside OpenBlobLocked, so an invalid field number or a second writer raises
  // while the locks are held and unwinds through the code that releases them.
  return OpenBlobLocked(inserting, editing, browsing, [&] { return OpenBlobStream(inserting, fieldNo, streamMode); });
}

TKMRStream* TKMRLocalCursor::OpenPhysicalBlob(bool browsing, uint8_t streamMode, int32_t fieldNo) {
  // With inserting and editing passed as false, browsing alone decides whether the record is read
  // again; fieldNo is already a physical number here.
  return OpenBlobLocked(false, false, browsing, [&] { return OpenPhysicalStream(false, fieldNo, streamMode); });
}

// A nullptr result means the read lock was refused, the current record could not be read again, or
// the back end made no stream; the checks inside open raise instead.
TKMRStream* TKMRLocalCursor::OpenBlobLocked(bool inserting, bool editing, bool browsing,
                                            const std::function<TKMRLocalBLOBStream*()>& open) {
  TKMRTableDataLock lock(*this);
  TKMRTableBackEnd& backEnd = BackEnd();
  if (!backEnd.IsDisk() || !TableData->DatabaseData->MultiUser) return open();
  const TKMRCursorWaits& waits = CursorWaits();
  if (!backEnd.LockTable(*TableData, SessionIDOf(), tlRead, waits.ReadTries, waits.ReadSleepBase, true)) return nullptr;
  TKMRLocalBLOBStream* stream = nullptr;
  try {
    bool current = true;
    // Only the first stream of a browsed record causes a read: while one is open, a second field
    // opens on the buffer as it stands, so the buffer is not refilled beneath an open stream.
    if (browsing && !inserting && !editing && OpenBlobs.Count() == 0) {
      // The latest stored reference of the field, read again with the position kept.
      const bool bof = Bof;
      const bool eof = Eof;
      const TKMRRecordID id = CurrentRecordID;
      Bof = false;
      Eof = false;
      try {
        current = GetRecord(grmCurrent) == grOK;
      } catch (...) {
        // The position is put back on failure as well as on success, so a failed read leaves the
        // flags and record id as they were.
        Bof = bof, Eof = eof, CurrentRecordID = id;
        throw;
      }
      Bof = bof, Eof = eof, CurrentRecordID = id;
    }
    if (current) stream = open();
  } catch (...) {
    backEnd.UnlockTable(*TableData, SessionIDOf(), tlRead, false);
    throw;
  }
  // The read lock covers the re-read and the opening only; the stream returned outlives it.
  backEnd.UnlockTable(*TableData, SessionIDOf(), tlRead, false);
  return stream;
}

TKMRLocalBLOBStream* TKMRLocalCursor::OpenBlobStream(bool inserting, int32_t fieldNo, uint8_t mode) {
  if (fieldNo < 0 || fieldNo >= VisibleFieldDefs.GetCount())
    RaiseKMR(10110, kInvalidFieldNumber, {fieldNo, VisibleFieldDefs.GetCount()});
  // The visible position is turned into the physical FieldNo, under which streams are tracked: if
  // visible field 0 has FieldNo 3, the stream is opened and later closed as 3, while an error
  // message still names 0.
  const TKMRFieldDef& shown = *VisibleFieldDefs.GetItem(fieldNo);
  RefuseSecondWriter(shown.FieldNo, mode, fieldNo, shown.Name);
  return AddStream(inserting, shown.FieldNo, mode);
}

TKMRLocalBLOBStream* TKMRLocalCursor::OpenPhysicalStream(bool inserting, int32_t physical, uint8_t mode) {
  if (physical < 0 || physical >= FieldDefs.GetCount())
    RaiseKMR(10110, kInvalidFieldNumber, {physical, FieldDefs.GetCount()});
  RefuseSecondWriter(physical, mode, physical, FieldDefs.GetItem(physical)->Name);
  return AddStream(inserting, physical, mode);
}

void TKMRLocalCursor::RefuseSecondWriter(int32_t physical, uint8_t mode, int32_t fieldNo, const std::string& name) {
  // Readers are not limited: a field may have several read streams beside its one writable stream.
  if (mode == TKMRLocalBLOBStream::kOpenRead) return;
  for (void* item : OpenBlobs) {
    if (!item) RaiseKMR(10114, "Nil pointer occured");
    const auto& open = *static_cast<TKMRLocalBLOBStream*>(item);
    if (open.FieldNo == physical && IsWritable(open))
      RaiseKMR(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s", {fieldNo, name});
  }
}

TKMRLocalBLOBStream* TKMRLocalCursor::AddStream(bool inserting, int32_t physical, uint8_t mode) {
  // The unique_ptr keeps the stream until the list has it, so a failing Add frees it; after
  // release, OpenBlobs holds the owning pointer.
  std::unique_ptr<TKMRLocalBLOBStream> stream = BackEnd().CreateBlobStream(*TableData, *this, inserting, physical, mode);
  if (!stream) return nullptr;
  OpenBlobs.Add(stream.get());
  return stream.release();
}

void TKMRLocalCursor::CloseStream(TKMRLocalBLOBStream* stream) {
  // Off the list first, so that an error raised further down cannot leave a pointer to a freed
  // stream in OpenBlobs.
  OpenBlobs.Remove(stream);
  std::unique_ptr<TKMRLocalBLOBStream> owned(stream);
  // Declared after owned and therefore destroyed before it: the wrapper goes while the stream it
  // wraps still exists.
  std::unique_ptr<rtl::TStream> owner(stream->Owner);
  stream->Owner = nullptr;
  // Without a record buffer there is nowhere to put the content, and the stream is just freed.
  if (!RecordBuffer) return;
  TKMRTableBackEnd& backEnd = BackEnd();
  if (IsWritable(*stream)) backEnd.WriteBlobStream(*TableData, *this, stream->FieldNo, *stream);
  // A value read only to be shown is not kept in the buffer.
  if (!stream->Modified() && backEnd.IsDisk())
    backEnd.FreeRecordBlob(*TableData, static_cast<uint8_t*>(RecordBuffer), stream->FieldNo);
}

void TKMRLocalCursor::CloseBlob(int32_t fieldNo) {
  TKMRTableDataLock lock(*this);
  if (fieldNo < 0 || fieldNo >= VisibleFieldDefs.GetCount())
    RaiseKMR(10118, kInvalidFieldNumber, {fieldNo, VisibleFieldDefs.GetCount()});
  CloseStreamsOf(VisibleFieldDefs.GetItem(fieldNo)->FieldNo);
}

void TKMRLocalCursor::ClosePhysicalBlob(int32_t fieldNo) {
  TKMRTableDataLock lock(*this);
  if (fieldNo < 0 || fieldNo >= FieldDefs.GetCount()) RaiseKMR(10118, kInvalidFieldNumber, {fieldNo, FieldDefs.GetCount()});
  CloseStreamsOf(fieldNo);
}

void TKMRLocalCursor::CloseStreamsOf(int32_t physical) {
  // CloseStream removes entries, so the walk runs from the end and the indexes still to visit stay
  // valid.
  for (int32_t i = OpenBlobs.Count() - 1; i >= 0; --i) {
    // Covers a close that shrinks the list by more than one: if closing index 2 of three leaves
    // one entry, index 1 is skipped and the walk goes on at 0.
    if (i >= OpenBlobs.Count()) continue;
    auto* stream = static_cast<TKMRLocalBLOBStream*>(OpenBlobs[i]);
    if (!stream) RaiseKMR(10120, "Nil pointer occured");
    if (stream->FieldNo == physical) CloseStream(stream);
  }
}

// Despite the parameter's name, true closes the writable streams, changed or not, and false closes
// all. Post and Cancel pass true; a post needs this before the record is stored, because closing
// is what moves a stream's content into the record buffer.
void TKMRLocalCursor::FreeBlobs(bool onlyUnmodified) {
  // Every post asks; most records have no stream open.
  if (!TableData || OpenBlobs.Count() == 0) return;
  TKMRTableDataLock lock(*this);
  for (int32_t i = OpenBlobs.Count() - 1; i >= 0; --i) {
    if (i >= OpenBlobs.Count()) continue;
    auto* stream = static_cast<TKMRLocalBLOBStream*>(OpenBlobs[i]);
    if (!stream) RaiseKMR(10121, "Nil pointer occured");
    // Read streams stay open and listed, so they outlast a post or a cancel.
    if (onlyUnmodified && !IsWritable(*stream)) continue;
    CloseStream(stream);
  }
}
