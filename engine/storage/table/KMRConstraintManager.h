// TKMRBaseConstraintManager: a table's constraints (PRIMARY KEY, UNIQUE, NOT NULL, CHECK with a
// minimum and a maximum): tied to their fields and indexes by object id, unnamed ones named, and
// checked against a record buffer before an insert or update. Checks run in definition order and
// stop at the first violation: false, or the violation raised when asked to. Key constraints are
// checked through the table's indexes (two NULL keys count equal), only when asked to.
//
// Errors: 30027 / 30325 / 30331 / 30326 / 30332 while binding, 30037 / 30038 / 30036 "Not
// implemented yet" (an unknown kind binding / naming / checking), 30024 / 30028 / 30329 "Field #%d
// not found" (raised whatever is asked), 30026 / 30029 / 30030 / 30330 / 30319 / 30320 for
// violations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRRecordLayout.h"
#include "platform/rtl/Stream.h"

class TKMRIndexDef;
class TKMRTableData;

class TKMRBaseConstraintManager {
 public:
  explicit TKMRBaseConstraintManager(TKMRTableData* tableData) : TableData(tableData) {}

  std::unique_ptr<TKMRConstraintDefs> ConstraintDefs = std::make_unique<TKMRConstraintDefs>();
  TKMRTableData* TableData;  // not owned
  // A number in 0..range-1 for names made unique (the engine's generator unless set).
  std::function<int32_t(int32_t)> Random;
  // New object ids (the database object's counter).
  std::function<int32_t()> NextObjectID;

  void LoadFromStream(rtl::TStream& stream) { ConstraintDefs->LoadFromStream(stream); }
  void SaveToStream(rtl::TStream& stream) const { ConstraintDefs->SaveToStream(stream); }
  void BindConstraint(TKMRConstraintDef& c);
  void BindConstraints();
  void NameConstraints();
  // The constraint a primary or unique index implies, added and bound.
  void AddIndexConstraint(const TKMRIndexDef& indexDef);
  void RemoveIndexConstraint(int32_t indexID);
  bool CheckConstraints(int32_t sessionID, const uint8_t* recordBuffer, const uint8_t* oldRecordBuffer, bool isInsert,
                        const TKMRRecordID& recordID, bool raiseError, bool checkKeys);
};
