/*
 * Ties each constraint to the object ids of its field or index, and later tests record buffers by
 * those ids. Binding looks names up in the definitions held by the table's field and index
 * managers, so these must be in place before it runs. A primary or unique index brings its own
 * constraint, which is added and bound in one step and found again by the index's id when the
 * index goes. NOT NULL and CHECK are settled from the record buffer alone, while duplicate keys
 * are left to the table object to find.
 */
#include "engine/storage/table/KMRConstraintManager.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRRandom.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/definitions/KMRConstraintDefField.h"
#include "engine/values/definitions/KMRConstraintDefUnique.h"
#include "engine/values/definitions/KMRIndexDef.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRVariantCompare.h"
#include "platform/rtl/CaseMapping.h"

namespace {


// The field of that object id and its position (the NULL bit's number), nil when none.
const TKMRFieldDef* FieldByID(const TKMRFieldDefs& defs, int32_t id, int32_t& position) {
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (defs.GetItem(i)->ObjectID == id) {
      // Written only on a match, so a caller may use position only after testing the result for
      // nil.
      position = i;
      return defs.GetItem(i);
    }
  return nullptr;
}

// Compares a limit with a field's value of a record buffer.
TKMRCompareResult CompareLimit(const TKMRVariant& limit, const TKMRFieldDef& field, const uint8_t* buffer) {
  // The result places the limit against the value, not the other way round: a minimum of 10
  // against a stored 7 gives crGreater, which means the value is too low.
  return CompareBuffers(limit.Data, buffer + field.MemoryOffset, limit.DataType, field.BaseType, false, false, -1,
                        false, kLocaleUserDefault, limit.DataSize, field.MemorySize);
}

}  // namespace

// TargetID becomes a field's id for NOT NULL and CHECK but an index's id for key constraints, so
// it can be read only together with the constraint type. A name that is not found raises, and the
// constraint may then be bound in part.
void TKMRBaseConstraintManager::BindConstraint(TKMRConstraintDef& c) {
  const TKMRFieldDefs& fields = *TableData->FieldManager->FieldDefs;
  switch (c.ConstraintType) {
    case ctNotNull:
    case ctCheck: {
      const TKMRFieldDef* f = fields.FindByName(c.TargetName);
      if (!f) RaiseKMR(30027, "Field '%s' not found", {c.TargetName});
      c.TargetID = f->ObjectID;
      break;
    }
    case ctPrimary:
    case ctUnique: {
      const bool primary = c.ConstraintType == ctPrimary;
      const TKMRIndexDef* index = TableData->IndexManager->IndexDefs->FindByName(c.TargetName);
      if (!index) RaiseKMR(primary ? 30325 : 30326, "Index '%s' not found", {c.TargetName});
      c.TargetID = index->ObjectID;
      // A key constraint also needs the id of each column, because the NULL test of a primary key
      // looks its fields up by FieldID.
      for (TKMRConstraintDefColumn& column : static_cast<TKMRConstraintDefUnique&>(c).Columns) {
        const TKMRFieldDef* f = fields.FindByName(column.FieldName);
        if (!f) RaiseKMR(primary ? 30331 : 30332, "Field '%s' not found", {column.FieldName});
        column.FieldID = f->ObjectID;
      }
      break;
    }
    default: RaiseKMR(30037, "Not implemented yet");
  }
}

void TKMRBaseConstraintManager::BindConstraints() {
  for (int32_t i = 0; i < ConstraintDefs->GetCount(); ++i) BindConstraint(*ConstraintDefs->EditItem(i));
}

// Only NOT NULL and CHECK get a generated name. A key constraint without one raises here; those
// made from an index are named in AddIndexConstraint.
void TKMRBaseConstraintManager::NameConstraints() {
  for (int32_t i = 0; i < ConstraintDefs->GetCount(); ++i) {
    if (!ConstraintDefs->GetItem(i)->Name.empty()) continue;
    TKMRConstraintDef& c = *ConstraintDefs->EditItem(i);
    if (c.ConstraintType != ctNotNull && c.ConstraintType != ctCheck) RaiseKMR(30038, "Not implemented yet");
    // A CHECK on field Price of table Orders becomes $C_Check$Orders$Price.
    const std::string base = std::string("$") + (c.ConstraintType == ctNotNull ? "C_NotNull" : "C_Check") + "$" +
                             c.TableName + "$" + c.TargetName;
    std::string name = base;
    // Names that differ only in case count as taken, and the constraint's own entry is left out of
    // the comparison.
    auto taken = [&](const std::string& candidate) {
      for (int32_t j = 0; j < ConstraintDefs->GetCount(); ++j)
        if (j != i && rtl::AnsiSameText(ConstraintDefs->GetItem(j)->Name, candidate)) return true;
      return false;
    };
    // Each try puts a new number behind the base name, so suffixes replace one another and do not
    // pile up.
    while (taken(name))
      name = base + std::to_string(Random ? Random(65535) : EngineRandom().Next(65535));
    c.Name = name;
  }
}

void TKMRBaseConstraintManager::AddIndexConstraint(const TKMRIndexDef& indexDef) {
  // A plain index implies no constraint.
  if (!indexDef.Primary && !indexDef.Unique) return;
  TKMRConstraintDefUnique* c = indexDef.Primary ? static_cast<TKMRConstraintDefUnique*>(ConstraintDefs->AddPrimary())
                                                : ConstraintDefs->AddUnique();
  c->IndexName = indexDef.Name;
  c->IndexID = indexDef.ObjectID;
  std::string name = indexDef.Primary ? "C_PK" : "C_Unique";
  for (int32_t i = 0; i < indexDef.GetColumnCount(); ++i) {
    name += "$" + indexDef.GetColumn(i)->FieldName;
    // The field id stays 0 until BindConstraint fills it in below.
    c->Columns.push_back({indexDef.GetColumn(i)->FieldName, 0});
  }
  c->Name = name.substr(0, 255);
  c->TableName = TableData->TableName;
  if (NextObjectID) c->ObjectID = NextObjectID();
  // Comes last because binding needs the column names gathered above, and it finds the index by
  // name, so the index must already be among the index manager's definitions.
  BindConstraint(*c);
}

void TKMRBaseConstraintManager::RemoveIndexConstraint(int32_t indexID) {
  for (int32_t i = 0; i < ConstraintDefs->GetCount(); ++i) {
    const TKMRConstraintDef& c = *ConstraintDefs->GetItem(i);
    // The type is tested too, since the TargetID of a NOT NULL or CHECK is a field's id and says
    // nothing about an index.
    if ((c.ConstraintType == ctPrimary || c.ConstraintType == ctUnique) && c.TargetID == indexID) {
      ConstraintDefs->Delete(i);
      return;
    }
  }
}

bool TKMRBaseConstraintManager::CheckConstraints(int32_t sessionID, const uint8_t* recordBuffer,
                                                 const uint8_t* oldRecordBuffer, bool isInsert,
                                                 const TKMRRecordID& recordID, bool raiseError, bool checkKeys) {
  const TKMRFieldDefs& fields = *TableData->FieldManager->FieldDefs;
  // Ends the check in both modes: it raises when asked to, else hands back the false that
  // CheckConstraints returns. A field id that is not found bypasses it and raises directly.
  auto violated = [&](int32_t code, std::string_view format, rtl::FormatArgs args) {
    if (raiseError) RaiseKMR(code, format, args);
    return false;
  };
  int32_t n = 0;
  for (int32_t i = 0; i < ConstraintDefs->GetCount(); ++i) {
    const TKMRConstraintDef& c = *ConstraintDefs->GetItem(i);
    switch (c.ConstraintType) {
      case ctNotNull: {
        const TKMRFieldDef* f = FieldByID(fields, c.TargetID, n);
        if (!f) RaiseKMR(30024, "Field #%d not found", {c.TargetID});
        if (IsNullBit(n, recordBuffer))
          return violated(30026, "Constraint '%s' violated. Value in field '%s' cannot be null", {c.Name, f->Name});
        break;
      }
      case ctCheck: {
        const auto& check = static_cast<const TKMRConstraintDefCheck&>(c);
        const TKMRFieldDef* f = FieldByID(fields, c.TargetID, n);
        if (!f) RaiseKMR(30028, "Field #%d not found", {c.TargetID});
        // A NULL passes a CHECK whatever the limits are; refusing it takes a NOT NULL constraint.
        if (IsNullBit(n, recordBuffer)) break;
        // A NULL limit means no bound on that side, and both bounds are inclusive: with 1 and 10
        // the values 1 and 10 pass, while 0 and 11 are refused.
        if (!check.MinValue.IsNull() && CompareLimit(check.MinValue, *f, recordBuffer) == crGreater)
          return violated(30029, "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                          {c.Name, f->Name, check.MinValue.GetAsString()});
        if (!check.MaxValue.IsNull() && CompareLimit(check.MaxValue, *f, recordBuffer) == crLess)
          return violated(30030, "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                          {c.Name, f->Name, check.MaxValue.GetAsString()});
        break;
      }
      case ctPrimary:
      case ctUnique: {
        if (!checkKeys) break;
        const auto& key = static_cast<const TKMRConstraintDefUnique&>(c);
        if (c.ConstraintType == ctPrimary) {
          std::string names;
          // A primary key is refused only when all its columns are NULL: (5, NULL) goes on to the
          // duplicate test, (NULL, NULL) stops here. The names are joined as A,B for the message.
          bool allNull = true;
          for (const TKMRConstraintDefColumn& column : key.Columns) {
            const TKMRFieldDef* f = FieldByID(fields, column.FieldID, n);
            if (!f) RaiseKMR(30329, "Field #%d not found", {column.FieldID});
            names += (names.empty() ? "" : ",") + f->Name;
            allNull = allNull && IsNullBit(n, recordBuffer);
          }
          if (allNull)
            return violated(30330, "Constraint '%s' violated. Value in field '%s' cannot be null", {c.Name, names});
        }
        // A UNIQUE key gets here without a NULL test, so its NULLs matter only as possible
        // duplicates.
        if (TableData->IsDuplicateKey(sessionID, c.TargetID, recordBuffer, oldRecordBuffer, isInsert, recordID)) {
          if (c.ConstraintType == ctPrimary)
            return violated(30319, "Primary Key constraint '%s' violated. Duplicate found.", {c.Name});
          return violated(30320, "Constraint unique '%s' violated. Duplicate found.", {c.Name});
        }
        break;
      }
      default: RaiseKMR(30036, "Not implemented yet");
    }
  }
  return true;
}
