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

#include "engine/values/definitions/KMRFieldDef.h"
#include "engine/values/definitions/KMRTableDefMetaObjects.h"

class TKMRFieldDefs : public TKMRMetaObjectDefs {
 public:
  TKMRFieldDef* GetItem(int32_t index) const { return static_cast<TKMRFieldDef*>(TKMRMetaObjectDefs::GetItem(index)); }
  TKMRFieldDef* FindByName(std::string_view name) const {
    return static_cast<TKMRFieldDef*>(TKMRMetaObjectDefs::FindByName(name));
  }
  // A new definition, added and returned.
  TKMRFieldDef* AddFieldDef();

  // Slot 10.
  virtual void CalculateOffsets();
  // Bytes of the NULL bitmap: ceil(n / 8).
  int32_t GetNullBitmapSize() const { return (GetCount() + 7) / 8; }
  int32_t GetStoredRecordSize() const;
  int32_t GetMemoryRecordSize() const;

  std::string ClassName() const override { return "TKMRFieldDefs"; }

 protected:
  std::unique_ptr<TKMRMetaObjectDef> CreateItem() const override;
  int64_t MinStoredItemSize() const override { return 46; }
};
