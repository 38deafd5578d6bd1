// TKMRIndexDefs: the index definitions of a table. The stored form holds only the indexes that
// are not temporary: their count, int32 (write 10343 / read 10159), then their forms in list
// order.
//
// FindIndexForFields (names, ascending/descending words, case words, field definitions, session)
// answers the ObjectID of the first index, in list order, that
//   - has at least as many columns as there are names (fewer names match the leading columns),
//   - is not a temporary index of another session,
//   - for each position i: has a column i on the field names[i] (ASCII case ignored); for
//     ascDesc[i] "ASC" an ascending and for "DESC" a descending column; for cases[i] "CASE" on a
//     text field (CHAR, WIDECHAR, STRING, WIDESTRING; a name the field definitions lack counts as
//     no text field) a case-sensitive column, and for "NO_CASE" on any field a case-insensitive
//     one. Other words impose nothing; words are compared exactly.
// and -1 when none does. Errors: 10389, 10390, 10391 "Nil pointer occured" for a missing names,
// ascDesc or cases list; 10276 / 10277 "Error - different list lengths. L1 = %d, L2 = %d" when
// ascDesc or cases has another length than names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/definitions/KMRIndexDef.h"
#include "engine/values/definitions/KMRTableDefMetaObjects.h"

class TKMRFieldDefs;

class TKMRIndexDefs : public TKMRMetaObjectDefs {
 public:
  // Slots 10 and 11.
  virtual const TKMRIndexDef* GetItem(int32_t index) const {
    return static_cast<const TKMRIndexDef*>(TKMRMetaObjectDefs::GetItem(index));
  }
  TKMRIndexDef* EditItem(int32_t index) { return static_cast<TKMRIndexDef*>(TKMRMetaObjectDefs::EditItem(index)); }
  virtual void SetItem(int32_t index, std::unique_ptr<TKMRIndexDef> item) {
    TKMRMetaObjectDefs::SetItem(index, std::move(item));
  }
  const TKMRIndexDef* FindByName(std::string_view name) const {
    return static_cast<const TKMRIndexDef*>(TKMRMetaObjectDefs::FindByName(name));
  }
  // A new definition, added and returned.
  TKMRIndexDef* AddIndexDef();

  void SaveToStream(rtl::TStream& stream) const override;

  int32_t FindIndexForFields(const std::vector<std::string>* fieldNames, const std::vector<std::string>* ascDesc,
                             const std::vector<std::string>* cases, const TKMRFieldDefs* fieldDefs,
                             int32_t sessionID) const;
  bool HasIndexForFields(const std::vector<std::string>* fieldNames, const std::vector<std::string>* ascDesc,
                         const std::vector<std::string>* cases, const TKMRFieldDefs* fieldDefs,
                         int32_t sessionID) const {
    return FindIndexForFields(fieldNames, ascDesc, cases, fieldDefs, sessionID) != -1;
  }

  std::string ClassName() const override { return "TKMRIndexDefs"; }

 protected:
  std::unique_ptr<TKMRMetaObjectDef> CreateItem() const override;
  int64_t MinStoredItemSize() const override { return 16; }
};
