// Keeps a cursor's position (beginning and end flags, current record id) for a scope and puts it
// back on every way out; with a fresh buffer, also points the cursor's record buffer at a new
// buffer for the scope and frees it afterwards.
#pragma once

#include "engine/values/cursor/KMRCursor.h"

class TKMRCursorPositionScope {
 public:
  explicit TKMRCursorPositionScope(TKMRCursor& cursor, bool freshBuffer = false)
      : cursor_(cursor), bof_(cursor.Bof), eof_(cursor.Eof), id_(cursor.CurrentRecordID), saved_(cursor.RecordBuffer) {
    if (freshBuffer) {
      fresh_ = cursor.AllocRecordBuffer();
      cursor.RecordBuffer = fresh_;
    }
  }
  ~TKMRCursorPositionScope() {
    cursor_.Bof = bof_;
    cursor_.Eof = eof_;
    cursor_.CurrentRecordID = id_;
    if (fresh_ != nullptr) {
      cursor_.RecordBuffer = saved_;
      cursor_.FreeRecordBuffer(fresh_);
    }
  }
  TKMRCursorPositionScope(const TKMRCursorPositionScope&) = delete;
  TKMRCursorPositionScope& operator=(const TKMRCursorPositionScope&) = delete;

 private:
  TKMRCursor& cursor_;
  bool bof_;
  bool eof_;
  TKMRRecordID id_;
  void* saved_;
  void* fresh_ = nullptr;
};
