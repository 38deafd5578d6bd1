// TKMRFieldDefs: the ordered field definitions of a table, and the record layout they give.
//
// Record layout of n fields (one for stored records with StoredSize / StoredOffset, one for
// record buffers in memory with MemorySize / MemoryOffset): the NULL bitmap of ceil(n / 8) bytes
// (field i is NULL when bit i is set: byte i / 8, bit i % 8, least significant first), then the
// fields in definition order without gaps or alignment, each in the native little-endian form of
// its storage type. CalculateOffsets sets the offsets; the record sizes are the bitmap plus all
// field sizes (0 for no fields). Sums that would not fit int32 raise "Integer overflow".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/values/definitions/KMRFieldDef.h"
#include "engine/values/definitions/KMRTableDefMetaObjects.h"

// The copy of a stored record into a record buffer as runs of adjacent fields: each run copies
// Size bytes from StoredOffset to MemoryOffset and then clears ZeroSize bytes of the buffer (the
// part of a BLOB field's buffer slot that its stored reference does not fill). The runs cover the
// whole record buffer in order, and, copied the other way, the whole stored record.
struct TKMRRecordCopyRun {
  int32_t StoredOffset = 0;
  int32_t MemoryOffset = 0;
  int32_t Size = 0;
  int32_t ZeroSize = 0;
};

class TKMRFieldDefs : public TKMRMetaObjectDefs {
 public:
  const TKMRFieldDef* GetItem(int32_t index) const {
    return static_cast<const TKMRFieldDef*>(TKMRMetaObjectDefs::GetItem(index));
  }
  TKMRFieldDef* EditItem(int32_t index) { return static_cast<TKMRFieldDef*>(TKMRMetaObjectDefs::EditItem(index)); }
  const TKMRFieldDef* FindByName(std::string_view name) const {
    return static_cast<const TKMRFieldDef*>(TKMRMetaObjectDefs::FindByName(name));
  }
  // A new definition, added and returned.
  TKMRFieldDef* AddFieldDef();

  // Slot 10: the offsets, then the copy runs of the layout.
  virtual void CalculateOffsets();
  // The offsets CalculateOffsets sets, without the copy runs: for a list no stored record is
  // read through (a cursor's copy), which StoredToMemoryRuns then answers with nil. Items whose
  // offsets are right already stay as they are (and stay shared).
  void CalculateFieldOffsets();
  // Every item's FieldNo its position, as a visible list of all the fields has them; items that
  // have it already stay shared.
  void NumberFields();
  // Bytes of the NULL bitmap: ceil(n / 8).
  int32_t GetNullBitmapSize() const { return (GetCount() + 7) / 8; }
  int32_t GetStoredRecordSize() const;
  int32_t GetMemoryRecordSize() const;
  // The runs of the layout CalculateOffsets set, or nil when the list changed since (or a field's
  // buffer slot is smaller than its stored form): the caller then copies field by field.
  const std::vector<TKMRRecordCopyRun>* StoredToMemoryRuns() const {
    return runsValid_ && runsListChanges_ == ListChanges() ? &runs_ : nullptr;
  }
  // Whether any field is an AUTOINC one / a BLOB one: what the last CalculateOffsets or
  // CalculateFieldOffsets found while the list is unchanged since, else the fields walked again.
  // A field's type changed in place takes a new CalculateOffsets, as its sizes do.
  bool HasAutoincFields() const {
    return kindsListChanges_ == ListChanges() && kindsValid_ ? hasAutoinc_ : AnyField(kAutoincKind);
  }
  bool HasBlobFields() const {
    return kindsListChanges_ == ListChanges() && kindsValid_ ? hasBlob_ : AnyField(kBlobKind);
  }

  std::string ClassName() const override { return "TKMRFieldDefs"; }

 protected:
  std::unique_ptr<TKMRMetaObjectDef> CreateItem() const override;
  // Assign leaves FieldNo out: a copy keeps it too.
  std::unique_ptr<TKMRMetaObjectDef> CloneItem(const TKMRMetaObjectDef& item) const override;
  int64_t MinStoredItemSize() const override { return 46; }

 private:
  void BuildCopyRuns();
  static constexpr int kAutoincKind = 1;
  static constexpr int kBlobKind = 2;
  // Whether a field of that kind is in the list (a walk over the fields).
  bool AnyField(int kind) const;

  std::vector<TKMRRecordCopyRun> runs_;
  bool runsValid_ = false;
  uint64_t runsListChanges_ = 0;
  bool kindsValid_ = false;
  bool hasAutoinc_ = false;
  bool hasBlob_ = false;
  uint64_t kindsListChanges_ = 0;
};
