// TKMRCursorRecordBitmap: what the abstract cursor knows of its filter bitmap. The bitmap itself
// (one bit per record position of the table, set for the records the cursor's filter, range and
// distinct setting let through) belongs to the storage engine, whose record bitmap derives from
// this class; the cursor owns it and resets it whenever its filter, range or index changes, so
// that the next filtered navigation builds it again.
#pragma once

class TKMRCursorRecordBitmap {
 public:
  TKMRCursorRecordBitmap() = default;
  TKMRCursorRecordBitmap(const TKMRCursorRecordBitmap&) = delete;
  TKMRCursorRecordBitmap& operator=(const TKMRCursorRecordBitmap&) = delete;
  virtual ~TKMRCursorRecordBitmap() = default;

  // Inactive and of size 0. The base raises the abstract-call error.
  virtual void Reset();
};
