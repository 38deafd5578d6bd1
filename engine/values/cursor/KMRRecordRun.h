// TKMRRecordRun: the records that follow a cursor's current record on the same record page, in
// table order, as the storage engine stored them: a table read in table order takes them from here
// one after the other instead of finding and pinning the page again for each record. Each cursor
// owns one; the storage engine fills it when it reads a record page in table order and reads it
// only while it holds what the table holds.
//
// A run reaches at most Reach records past the one it follows: a cursor that reads a few records
// (a TOP, a sparse filter read by record id) copies no more than that of the page. Each run taken
// to its end before it is emptied doubles the reach of the next, up to a whole page.
//
// The run serves a cursor when its table generation is the table's current generation (a 64-bit
// number that only rises: every change, emptying and reload of the table moves it on, so that a
// run of an older state never serves), its session is the cursor's and the record before its next
// one is the cursor's current record. An empty run has Generation -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/values/definitions/KMRRecordLayout.h"

class TKMRRecordRun {
 public:
  static constexpr size_t kFirstReach = 16;
  static constexpr size_t kMostReach = size_t{1} << 16;  // beyond any page's slots

  int64_t Generation = -1;
  int32_t SessionID = -1;
  int32_t StoredRecordSize = 0;
  // The record each position follows: the one before Ids[Next] (the cursor's current record).
  TKMRRecordID After{};
  std::vector<TKMRRecordID> Ids;  // on one page, in slot order
  // The page's slots from the first of Ids to the last, StoredRecordSize bytes each.
  std::vector<uint8_t> Stored;
  int32_t FirstSlot = 0;
  size_t Next = 0;
  // The most records a fill takes (see above).
  size_t Reach = kFirstReach;
  // Dense: Stored holds the records of Ids one after the other (a store without slots), not by
  // slot. BufferForm: each record's bytes are already the record buffer's form (StoredRecordSize
  // bytes copied), not the stored form the field manager converts.
  bool Dense = false;
  bool BufferForm = false;

  bool Serves(int64_t generation, int32_t sessionID, const TKMRRecordID& current) const {
    return Holds(generation, sessionID) && Next < Ids.size() && After == current;
  }
  // The stored bytes of the next record, its id in id; the run moves past it.
  const uint8_t* Take(TKMRRecordID& id) {
    id = Ids[Next];
    const size_t at = Dense ? Next : static_cast<size_t>(id.SlotNo - FirstSlot);
    const uint8_t* stored = Stored.data() + at * static_cast<size_t>(StoredRecordSize);
    After = id;
    ++Next;
    return stored;
  }
  // Whether the run holds what the table holds for the session (any position).
  bool Holds(int64_t generation, int32_t sessionID) const {
    return Generation != -1 && Generation == generation && SessionID == sessionID;
  }
  // The stored bytes of record id when the run holds it at or after its next position (the run
  // then moves past it), else nil.
  const uint8_t* TakeRecord(const TKMRRecordID& id) {
    size_t k = Next;
    while (k < Ids.size() && Ids[k].PageNo == id.PageNo && Ids[k].SlotNo < id.SlotNo) ++k;
    if (k >= Ids.size() || !(Ids[k] == id)) return nullptr;
    Next = k;
    TKMRRecordID taken;
    return Take(taken);
  }
  // Empty again (the buffers are kept for the next run).
  void Invalidate() {
    if (Next >= Reach && Reach < kMostReach) Reach *= 2;
    Generation = -1;
    Ids.clear();
    Stored.clear();
    Next = 0;
    Dense = false;
    BufferForm = false;
  }
};
