/*
 * Lays out a table's records: one walk in definition order places each field in the stored and the
 * in-memory form, and a second condenses that layout into block copies. The offset pass must come
 * first, since the run builder checks each field against the offsets it set. Both stamp their
 * results with the list's change counter, so that a later reader can tell when they are stale.
 */
#include "engine/values/definitions/KMRFieldDefs.h"

#include <memory>

#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/rtl/Checked.h"

TKMRFieldDef* TKMRFieldDefs::AddFieldDef() { return static_cast<TKMRFieldDef*>(InternalAddCreated()); }

std::unique_ptr<TKMRMetaObjectDef> TKMRFieldDefs::CreateItem() const { return std::make_unique<TKMRFieldDef>(); }

std::unique_ptr<TKMRMetaObjectDef> TKMRFieldDefs::CloneItem(const TKMRMetaObjectDef& item) const {
  auto copy = std::make_unique<TKMRFieldDef>();
  copy->Assign(item);
  if (const auto* field = dynamic_cast<const TKMRFieldDef*>(&item)) copy->FieldNo = field->FieldNo;
  return copy;
}

void TKMRFieldDefs::NumberFields() {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (GetItem(i)->FieldNo != i) EditItem(i)->FieldNo = i;
}

void TKMRFieldDefs::CalculateOffsets() {
  CalculateFieldOffsets();
  BuildCopyRuns();
}

void TKMRFieldDefs::CalculateFieldOffsets() {
  // Dropped before the first edit: if a size sum overflows halfway, no flags or runs of the old
  // layout stay valid.
  runsValid_ = false;
  kindsValid_ = false;
  hasAutoinc_ = false;
  hasBlob_ = false;
  int32_t stored = GetNullBitmapSize();
  int32_t memory = stored;
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKMRFieldDef* f = GetItem(i);
    hasAutoinc_ = hasAutoinc_ || IsAutoincAdvancedType(f->AdvancedType);
    hasBlob_ = hasBlob_ || IsBlobBaseType(f->BaseType);
    if (f->StoredOffset != stored || f->MemoryOffset != memory) {
      TKMRFieldDef* own = EditItem(i);
      own->StoredOffset = stored;
      own->MemoryOffset = memory;
      // EditItem may return another object than the shared one read above, so the sizes below come
      // from the edited item.
      f = own;
    }
    stored = rtl::CheckedAdd(stored, f->StoredSize);
    memory = rtl::CheckedAdd(memory, f->MemorySize);
  }
  kindsValid_ = true;
  kindsListChanges_ = ListChanges();
}

bool TKMRFieldDefs::AnyField(int kind) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKMRFieldDef& f = *GetItem(i);
    if (kind == kAutoincKind ? IsAutoincAdvancedType(f.AdvancedType) : IsBlobBaseType(f.BaseType)) return true;
  }
  return false;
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
    // A run grows until a field needs clearing. With one bitmap byte and fields of stored/memory
    // sizes 4/4, 8/16 and 4/4, the first run becomes {0, 0, 13, 8}; the third field then starts a
    // new run {13, 21, 4, 0}.
    if (last.ZeroSize == 0) last.Size += f.StoredSize;
    else runs_.push_back({f.StoredOffset, f.MemoryOffset, f.StoredSize, 0});
    runs_.back().ZeroSize = f.MemorySize - f.StoredSize;
  }
  // The early return above skips this, so StoredToMemoryRuns withholds a partly built list.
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
