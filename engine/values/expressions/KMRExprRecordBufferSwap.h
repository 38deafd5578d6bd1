// TKMRRecordBufferSwap: makes another record buffer a cursor's current one for the lifetime of
// the object and puts the cursor's own buffer back when it goes, on every path, exceptions
// included. A nil cursor or a nil buffer swaps nothing.
#pragma once

class TKMRCursor;

class TKMRRecordBufferSwap {
 public:
  TKMRRecordBufferSwap(TKMRCursor* cursor, void* buffer);
  TKMRRecordBufferSwap(const TKMRRecordBufferSwap&) = delete;
  TKMRRecordBufferSwap& operator=(const TKMRRecordBufferSwap&) = delete;
  ~TKMRRecordBufferSwap();

 private:
  TKMRCursor* cursor_ = nullptr;
  void* saved_ = nullptr;
};
