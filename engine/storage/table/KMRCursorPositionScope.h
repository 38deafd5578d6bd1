// TKMRCursorPositionScope: while it lives a table operation or a dataset call may move a cursor
// and read into another record buffer; when it goes the cursor's position (before-first and
// after-last flags, current record id) and its record buffer are back as they were. With a fresh
// buffer the cursor reads into a new record buffer of its own for the scope, freed at the end.
#pragma once

#include "engine/values/cursor/KMRCursor.h"

class TKMRCursorPositionScope {
 public:
  explicit TKMRCursorPositionScope(TKMRCursor& cursor, bool freshBuffer = false)
      : cursor_(cursor), saved_{cursor.Bof, cursor.Eof, cursor.CurrentRecordID}, buffer_(cursor.RecordBuffer) {
    if (freshBuffer) {
      fresh_ = cursor.AllocRecordBuffer();
      cursor.RecordBuffer = fresh_;
    }
  }
  ~TKMRCursorPositionScope() {
    Restore();
    cursor_.RecordBuffer = buffer_;
    if (fresh_ != nullptr) cursor_.FreeRecordBuffer(fresh_);
  }
  TKMRCursorPositionScope(const TKMRCursorPositionScope&) = delete;
  TKMRCursorPositionScope& operator=(const TKMRCursorPositionScope&) = delete;

  // The saved position again (the buffer stays as it is now).
  void Restore() {
    cursor_.Bof = saved_.Bof;
    cursor_.Eof = saved_.Eof;
    cursor_.CurrentRecordID = saved_.RecordID;
  }
  const TKMRRecordID& SavedRecordID() const { return saved_.RecordID; }

 private:
  TKMRCursor& cursor_;
  TKMRCursorPosition saved_;
  void* buffer_;
  void* fresh_ = nullptr;  // the scope's own record buffer, when asked for one
};
