// Scopes a dataset uses around one cursor call: the cursor's record buffer, old-record buffer,
// key search buffer or position is pointed elsewhere for the call and put back on every way out,
// so that the cursor never keeps (and never frees) a buffer of the dataset.
#pragma once

#include <cstdint>

#include "engine/values/cursor/KMRCursor.h"

class TKMRCursorBufferScope {
 public:
  // Points RecordBuffer at buffer (nil keeps the cursor's own); OldRecordBuffer at old when
  // withOld is set.
  TKMRCursorBufferScope(TKMRCursor& cursor, void* buffer, bool withOld = false, void* old = nullptr)
      : cursor_(cursor), saved_(cursor.RecordBuffer), savedOld_(cursor.OldRecordBuffer), withOld_(withOld) {
    if (buffer != nullptr) cursor.RecordBuffer = buffer;
    if (withOld) cursor.OldRecordBuffer = old;
  }
  ~TKMRCursorBufferScope() {
    cursor_.RecordBuffer = saved_;
    if (withOld_) cursor_.OldRecordBuffer = savedOld_;
  }
  TKMRCursorBufferScope(const TKMRCursorBufferScope&) = delete;
  TKMRCursorBufferScope& operator=(const TKMRCursorBufferScope&) = delete;

 private:
  TKMRCursor& cursor_;
  void* saved_;
  void* savedOld_;
  bool withOld_;
};

// The cursor's SeekKey(searchKind) for key (a key buffer with its leading fieldCount columns set);
// the cursor keeps no pointer to key afterwards, however the search ends.
inline bool SeekKeyFor(TKMRCursor& cursor, void* key, int32_t fieldCount, uint8_t searchKind) {
  struct Reset {
    TKMRCursor& cursor;
    ~Reset() {
      cursor.KeySearchBuffer = nullptr;
      cursor.KeySearchFieldCount = 0;
    }
  } reset{cursor};
  cursor.KeySearchBuffer = key;
  cursor.KeySearchFieldCount = fieldCount;
  return cursor.SeekKey(searchKind);
}
