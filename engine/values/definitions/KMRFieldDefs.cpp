#include "engine/values/definitions/KMRFieldDefs.h"

#include "platform/rtl/Checked.h"

TKMRFieldDef* TKMRFieldDefs::AddFieldDef() { return static_cast<TKMRFieldDef*>(InternalAddCreated()); }

std::unique_ptr<TKMRMetaObjectDef> TKMRFieldDefs::CreateItem() const { return std::make_unique<TKMRFieldDef>(); }

void TKMRFieldDefs::CalculateOffsets() {
  int32_t stored = GetNullBitmapSize();
  int32_t memory = stored;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TKMRFieldDef* f = GetItem(i);
    f->StoredOffset = stored;
    f->MemoryOffset = memory;
    stored = rtl::CheckedAdd(stored, f->StoredSize);
    memory = rtl::CheckedAdd(memory, f->MemorySize);
  }
}

int32_t TKMRFieldDefs::GetStoredRecordSize() const {
  if (GetCount() == 0) return 0;
  int32_t size = GetNullBitmapSize();
  for (int32_t i = 0; i < GetCount(); ++i) size = rtl::CheckedAdd(size, GetItem(i)->StoredSize);
  return size;
}

int32_t TKMRFieldDefs::GetMemoryRecordSize() const {
  if (GetCount() == 0) return 0;
  int32_t size = GetNullBitmapSize();
  for (int32_t i = 0; i < GetCount(); ++i) size = rtl::CheckedAdd(size, GetItem(i)->MemorySize);
  return size;
}
