// TKMRMetaObjectDef: the base of the definitions a table is described by (fields, indexes and
// constraints): a named object with the ObjectID the storage engine gives it when a definition
// list is applied to a table.
//
// Stored form of the base part (little-endian; native error codes write / read):
//   1 byte   L, the length of Name            10164 / 10166
//   L bytes  the characters of Name           10165 / 10167
//   4 bytes  ObjectID, int32                   10168 / 10169
// A name is a short text of at most 255 8-bit characters; a longer one is refused when stored.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/rtl/Stream.h"

class TKMRMetaObjectDef {
 public:
  std::string Name;
  int32_t ObjectID = 0;

  TKMRMetaObjectDef() = default;
  TKMRMetaObjectDef(const TKMRMetaObjectDef&) = delete;
  TKMRMetaObjectDef& operator=(const TKMRMetaObjectDef&) = delete;
  virtual ~TKMRMetaObjectDef() = default;

  // Slot 0: copies Name and ObjectID (descendants copy their own data when the source is of
  // their kind).
  virtual void Assign(const TKMRMetaObjectDef& source);
  // Slots 1 and 2: the stored form.
  virtual void LoadFromStream(rtl::TStream& stream);
  virtual void SaveToStream(rtl::TStream& stream) const;

  // More than one list holds the item (see TKMRSharedDef).
  bool IsShared() const { return references_.load(std::memory_order_acquire) > 1; }

 private:
  friend class TKMRSharedDef;
  void AddReference() const { references_.fetch_add(1, std::memory_order_relaxed); }
  // True when that was the last reference.
  bool ReleaseReference() const { return references_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

  mutable std::atomic<int32_t> references_{0};
};
