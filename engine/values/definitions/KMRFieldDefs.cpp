#include "engine/values/definitions/KMRFieldDefs.h"

#include "platform/rtl/Checked.h"

TKMRFieldDef* TKMRFieldDefs::AddFieldDef() { return static_cast<TKMRFieldDef*>(InternalAddCreated()); }

std::unique_ptr<TKMRMetaObjectDef> TKMRFieldDefs::CreateItem() const { return std::make_unique<TKMRFieldDef>(); }

void TKMRFieldDefs::CalculateOffsets() {
  CalculateFieldOffsets();
  BuildCopyRuns();
}

void TKMRFieldDefs::CalculateFieldOffsets() {
  runsValid_ = false;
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

void TKMRFieldDefs::BuildCopyRuns() {
  runs_.clear();
  runsValid_ = false;
  if (GetCount() == 0) return;
  runs_.push_back({0, 0, GetNullBitmapSize(), 0});
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKMRFieldDef& f = *GetItem(i);
    TKMRRecordCopyRun& last = runs_.back();
    // The runs hold only for the gapless layout set above.
    if (f.StoredSize < 0 || f.MemorySize < f.StoredSize || last.StoredOffset + last.Size != f.StoredOffset ||
        last.MemoryOffset + last.Size + last.ZeroSize != f.MemoryOffset)
      return;
    if (last.ZeroSize == 0) last.Size += f.StoredSize;
    else runs_.push_back({f.StoredOffset, f.MemoryOffset, f.StoredSize, 0});
    runs_.back().ZeroSize = f.MemorySize - f.StoredSize;
  }
  runsValid_ = true;
  runsListChanges_ = ListChanges();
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
