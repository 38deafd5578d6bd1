#include "engine/values/definitions/KMRConstraintDefs.h"

#include <memory>
#include <typeinfo>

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

std::unique_ptr<TKMRMetaObjectDef> TKMRConstraintDefs::CloneItem(const TKMRMetaObjectDef& item) const {
  const auto* s = dynamic_cast<const TKMRConstraintDef*>(&item);
  if (s == nullptr) RaiseKMR(30035, "Not implemented yet");
  std::unique_ptr<TKMRConstraintDef> copy;
  switch (s->ConstraintType) {
    case ctPrimary: copy = std::make_unique<TKMRConstraintDefPrimary>(); break;
    case ctUnique: copy = std::make_unique<TKMRConstraintDefUnique>(); break;
    case ctNotNull: copy = std::make_unique<TKMRConstraintDefNotNull>(); break;
    case ctCheck: copy = std::make_unique<TKMRConstraintDefCheck>(); break;
    default: RaiseKMR(30035, "Not implemented yet");
  }
  copy->Assign(*s);
  return copy;
}

void TKMRConstraintDefs::Assign(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  const bool share = typeid(source) == typeid(*this);
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TKMRMetaObjectDef* s = source.GetItem(i);
    // Only a kind of constraint this list makes is taken, shared or copied.
    if (!share) {
      Add(CloneItem(*s));
      continue;
    }
    const auto* c = dynamic_cast<const TKMRConstraintDef*>(s);
    if (c == nullptr || (c->ConstraintType != ctPrimary && c->ConstraintType != ctUnique &&
                         c->ConstraintType != ctNotNull && c->ConstraintType != ctCheck))
      RaiseKMR(30035, "Not implemented yet");
    AddShared(source, i);
  }
}

void TKMRConstraintDefs::CopyLoaded(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  Assign(source);
  LoadedCount = source.LoadedCount;
}
