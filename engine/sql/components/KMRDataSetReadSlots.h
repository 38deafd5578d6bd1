// TKMRDataSetReadSlots: where a dataset's fields lie in its cursor's record buffers, for the fields
// whose value reaches a field buffer as the record holds it. A dataset reads every field of every
// row it shows; through a slot such a read is a NULL-bit test and a copy, without the cursor's
// walk from the visible field to its physical definition and the checks on the way.
//
// A slot is made for a visible field of the cursor (the framework's FieldNo - 1) whose type the
// record holds in the field buffer's own form: not a BLOB or memo field (read through streams),
// not a type the cursor converts (RecordToFieldBuffer), not a date or time stamp (the dataset
// converts it). Other fields, and fields past the first kMaxSlots, have no slot and are read
// through the cursor. A read through a slot answers as the cursor's GetFieldData answers.
//
// The slots hold the layout the cursor had when they were made: the dataset makes them with its
// field definitions and drops them when its cursor closes or goes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRNullBits.h"

class TKMRDataSetReadSlots {
 public:
  static constexpr int32_t kMaxSlots = 24;

  void Clear() { count_ = 0; }
  // Starts the slots of the visible fields 0 .. count - 1 (none for now).
  void Start(int32_t count) {
    count_ = count < kMaxSlots ? count : kMaxSlots;
    for (int32_t i = 0; i < count_; ++i) slots_[static_cast<size_t>(i)].Size = 0;
  }
  // A slot for visible field fieldNo, shown from the physical field `physical` (numbered physicalNo).
  void Set(int32_t fieldNo, int32_t physicalNo, const TKMRFieldDef& physical) {
    if (fieldNo < 0 || fieldNo >= count_ || physicalNo < 0 || physical.MemorySize <= 0) return;
    slots_[static_cast<size_t>(fieldNo)] = {physicalNo / 8, static_cast<uint8_t>(1u << (physicalNo % 8)),
                                            physical.MemoryOffset, physical.MemorySize};
  }

  // -1 when the field has no slot (it is read through the cursor); else 0 for NULL and 1 for a
  // value, copied into buffer unless buffer is nil.
  int Read(int32_t fieldNo, void* buffer, const void* record) const {
    if (static_cast<uint32_t>(fieldNo) >= static_cast<uint32_t>(count_)) return -1;
    const Slot& slot = slots_[static_cast<size_t>(fieldNo)];
    if (slot.Size == 0) return -1;
    // The physical field's NULL bit (see IsNullBit), its byte and mask worked out when the slot was made.
    if ((static_cast<const uint8_t*>(record)[slot.NullByte] & slot.NullMask) != 0) return 0;
    if (buffer == nullptr) return 1;
    const uint8_t* src = static_cast<const uint8_t*>(record) + slot.Offset;
    switch (slot.Size) {
      case 2: std::memcpy(buffer, src, 2); break;
      case 4: std::memcpy(buffer, src, 4); break;
      case 8: std::memcpy(buffer, src, 8); break;
      default: std::memcpy(buffer, src, static_cast<size_t>(slot.Size)); break;
    }
    return 1;
  }

 private:
  struct Slot {
    int32_t NullByte;
    uint8_t NullMask;
    int32_t Offset;
    int32_t Size;  // 0: no slot
  };
  // Only the first count_ slots are ever read, each written by Start first: the array is left
  // uninitialised (a dataset is made for every statement).
  std::array<Slot, kMaxSlots> slots_;
  int32_t count_ = 0;
};
