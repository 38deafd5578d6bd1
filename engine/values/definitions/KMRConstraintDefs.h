// TKMRConstraintDefs: the constraint definitions of a table (NOT NULL, CHECK, UNIQUE and PRIMARY
// KEY). Unlike the other definition lists its items are of several kinds, so it makes none of its
// own (InternalAddCreated raises 30339) and names are not checked for duplicates.
//
// Stored form: the count, int32 (write 10158 / read 10159), then for each constraint its type
// byte (10219 / 10220) and its own form. Reading a type other than 0, 2, 3 or 4 raises 30316
// "Unknown Constraint Type: '%d'"; the constraints read before it stay in the list. Assign from a
// list holding a constraint of another type raises 30035 "Not implemented yet"; a list of this kind
// shares its items (of the types above).
#pragma once

#include <cstdint>

#include "engine/values/definitions/KMRConstraintDef.h"
#include "engine/values/definitions/KMRConstraintDefField.h"
#include "engine/values/definitions/KMRConstraintDefUnique.h"
#include "engine/values/definitions/KMRTableDefMetaObjects.h"

class TKMRConstraintDefs : public TKMRMetaObjectDefs {
 public:
  const TKMRConstraintDef* GetItem(int32_t index) const {
    return static_cast<const TKMRConstraintDef*>(TKMRMetaObjectDefs::GetItem(index));
  }
  TKMRConstraintDef* EditItem(int32_t index) {
    return static_cast<TKMRConstraintDef*>(TKMRMetaObjectDefs::EditItem(index));
  }
  TKMRConstraintDefNotNull* AddNotNull();
  TKMRConstraintDefCheck* AddCheck();
  TKMRConstraintDefPrimary* AddPrimary();
  TKMRConstraintDefUnique* AddUnique();

  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;
  void Assign(const TKMRMetaObjectDefs& source) override;
  void CopyLoaded(const TKMRMetaObjectDefs& source) override;

  std::string ClassName() const override { return "TKMRConstraintDefs"; }

 protected:
  int64_t MinStoredItemSize() const override { return 18; }
  // A new constraint of the source's type assigned from it; 30035 for a type the list does not
  // make.
  std::unique_ptr<TKMRMetaObjectDef> CloneItem(const TKMRMetaObjectDef& item) const override;

 private:
  // This list's stamp when every item was last found to be of one of the four classes the list
  // makes (an item's class never changes, and any other change of the list changes its stamp):
  // while it holds, an Assign from the list shares its items without looking at them again.
  mutable Stamp listedClassesAt_{};
  template <typename T>
  T* AddNew() {
    auto item = std::make_unique<T>();
    T* p = item.get();
    Add(std::move(item));
    return p;
  }
};
