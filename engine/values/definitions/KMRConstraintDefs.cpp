#include "engine/values/definitions/KMRConstraintDefs.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/definitions/KMRTableDefStream.h"

TKMRConstraintDefNotNull* TKMRConstraintDefs::AddNotNull() { return AddNew<TKMRConstraintDefNotNull>(); }
TKMRConstraintDefCheck* TKMRConstraintDefs::AddCheck() { return AddNew<TKMRConstraintDefCheck>(); }
TKMRConstraintDefPrimary* TKMRConstraintDefs::AddPrimary() { return AddNew<TKMRConstraintDefPrimary>(); }
TKMRConstraintDefUnique* TKMRConstraintDefs::AddUnique() { return AddNew<TKMRConstraintDefUnique>(); }

void TKMRConstraintDefs::LoadFromStream(rtl::TStream& stream) {
  Clear();
  const int32_t count = ReadDefValue<int32_t>(stream, 10159);
  CheckStoredCount(stream, count, MinStoredItemSize(), 10159);
  LoadedCount = count;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t type = ReadDefValue<uint8_t>(stream, 10220);
    TKMRConstraintDef* item = nullptr;
    switch (type) {
      case ctPrimary: item = AddPrimary(); break;
      case ctUnique: item = AddUnique(); break;
      case ctNotNull: item = AddNotNull(); break;
      case ctCheck: item = AddCheck(); break;
      default: RaiseKMR(30316, "Unknown Constraint Type: '%d'", {type});
    }
    item->LoadFromStream(stream);
  }
}

void TKMRConstraintDefs::SaveToStream(rtl::TStream& stream) const {
  WriteDefValue(stream, GetCount(), 10158);
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKMRConstraintDef* item = GetItem(i);
    WriteDefValue(stream, item->ConstraintType, 10219);
    item->SaveToStream(stream);
  }
}

void TKMRConstraintDefs::Assign(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const auto* s = dynamic_cast<const TKMRConstraintDef*>(source.GetItem(i));
    if (s == nullptr) RaiseKMR(30035, "Not implemented yet");
    TKMRConstraintDef* item = nullptr;
    switch (s->ConstraintType) {
      case ctPrimary: item = AddPrimary(); break;
      case ctUnique: item = AddUnique(); break;
      case ctNotNull: item = AddNotNull(); break;
      case ctCheck: item = AddCheck(); break;
      default: RaiseKMR(30035, "Not implemented yet");
    }
    item->Assign(*s);
  }
}

void TKMRConstraintDefs::CopyLoaded(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  Assign(source);
  LoadedCount = source.LoadedCount;
}
