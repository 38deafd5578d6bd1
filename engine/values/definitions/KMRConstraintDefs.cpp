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

namespace {

// Whether item is of one of the four classes of constraint a constraint list makes: told by the
// exact classes, without a cast search.
bool IsListedClass(const TKMRMetaObjectDef& item) {
  const std::type_info& type = typeid(item);
  return type == typeid(TKMRConstraintDefPrimary) || type == typeid(TKMRConstraintDefUnique) ||
         type == typeid(TKMRConstraintDefNotNull) || type == typeid(TKMRConstraintDefCheck);
}

// Whether an item of another class is a constraint of a kind the list makes, by its type.
bool IsListedType(const TKMRMetaObjectDef& item) {
  const auto* c = dynamic_cast<const TKMRConstraintDef*>(&item);
  return c != nullptr && (c->ConstraintType == ctPrimary || c->ConstraintType == ctUnique ||
                          c->ConstraintType == ctNotNull || c->ConstraintType == ctCheck);
}

}  // namespace

void TKMRConstraintDefs::Assign(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  Clear();
  // Only a kind of constraint this list makes is taken, shared or copied.
  if (typeid(source) != typeid(*this)) {
    for (int32_t i = 0; i < source.GetCount(); ++i) Add(CloneItem(*source.GetItem(i)));
    return;
  }
  // Every item of a list of this class is shared at once; one of another kind ends the list
  // after the items before it. A list found of the listed classes alone, unchanged since, is not
  // looked at again (a cursor takes its table's list at every open).
  const auto& constraints = static_cast<const TKMRConstraintDefs&>(source);
  const int32_t count = source.GetCount();
  if (count > 0 && !(constraints.listedClassesAt_ == source.CurrentStamp())) {
    bool listedClasses = true;
    for (int32_t i = 0; i < count; ++i) {
      const TKMRMetaObjectDef& item = *source.GetItem(i);
      if (IsListedClass(item)) continue;
      listedClasses = false;
      if (IsListedType(item)) continue;
      for (int32_t k = 0; k < i; ++k) AddShared(source, k);
      RaiseKMR(30035, "Not implemented yet");
    }
    if (listedClasses) constraints.listedClassesAt_ = source.CurrentStamp();
  }
  // Most tables have no constraint: the cleared list is then the copy.
  if (count > 0) ShareItems(source);
}

void TKMRConstraintDefs::CopyLoaded(const TKMRMetaObjectDefs& source) {
  if (&source == this) return;
  Assign(source);
  LoadedCount = source.LoadedCount;
}
