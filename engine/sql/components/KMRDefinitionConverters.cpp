/*
 * Rebuilds field, index and constraint lists from one form of table description into another,
 * keeping no state between calls. The two directions are not mirror images: required flags and
 * ranges belong to an extended field but are separate constraint objects in the engine, so
 * AdvFieldDefsToEngine splits them off and EngineFieldDefsToAdv folds them back. Constraints are
 * written with field names but read back through field ids. Index column lists travel as separated
 * text, which SplitIndexList takes apart and JoinList puts together. A raise in the middle of a
 * list can leave the target partly filled.
 */
#include "engine/sql/components/KMRDefinitionConverters.h"

#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/definitions/KMRConstraintDefField.h"
#include "engine/values/definitions/KMRConstraintDefUnique.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/data/FieldType.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Trim.h"

namespace {

std::string ShortName(const std::string& name) { return name.substr(0, kKMRMaxFieldNameLength); }

std::string Upper(std::string_view text) { return rtl::AnsiUpperCase(text); }

// Compares upper-cased names, so "id" in a descending list matches the index field "ID".
bool ListContains(const std::vector<std::string>& list, const std::string& name) {
  const std::string wanted = Upper(name);
  for (const std::string& entry : list)
    if (Upper(entry) == wanted) return true;
  return false;
}

// Empty parts keep their place: {"20", "", "5"} becomes "20;;5", which SplitIndexList turns back
// into the same three entries.
std::string JoinList(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += ';';
    text += parts[i];
  }
  return text;
}

// The position in the table's fields of the field a NOT NULL or CHECK constraint names.
int32_t ConstrainedFieldPosition(const TKMRConstraintDef& c, const TKMRFieldDefs& tableFields, int32_t code) {
  // The id is looked up in all fields of the table, not just the visible ones, so a constraint on
  // a hidden field is still valid and only an unknown id raises.
  const int32_t position = tableFields.IndexOfID(c.TargetID);
  if (position < 0) RaiseKMR(code, "Field #%d not found", {c.TargetID});
  return position;
}

// Relies on target having been filled in the order of visible, and on FieldNo holding the position
// in the table's fields. With visible FieldNo values 2 and 0, position 0 is found at i = 1 and
// gives target[1]. Null means the field is not visible.
TKMRAdvFieldDef* VisibleFieldAt(const TKMRFieldDefs& visible, TKMRAdvFieldDefs& target, int32_t position) {
  for (int32_t i = 0; i < visible.GetCount(); ++i)
    if (visible.GetItem(i)->FieldNo == position) return &target[i];
  return nullptr;
}

}  // namespace

// The required flag is dropped here, since the engine keeps it as a NOT NULL constraint and this
// converter has no constraint list to fill.
void PlatformFieldDefsToEngine(const db::TFieldDefs& source, TKMRFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const db::TFieldDef& def = source[i];
    TKMRFieldDef* f = target.AddFieldDef();
    f->Name = ShortName(def.Name);
    f->SetDataType(FieldTypeToAdvancedType(def.DataType), def.Size);
  }
}

// Names are copied at full length; they are cut only when AdvFieldDefsToEngine makes engine fields
// of them.
void PlatformFieldDefsToAdv(const db::TFieldDefs& source, TKMRAdvFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const db::TFieldDef& def = source[i];
    TKMRAdvFieldDef& f = target.Add();
    f.Name = def.Name;
    f.AdvancedType = FieldTypeToAdvancedType(def.DataType);
    f.Size = def.Size;
    f.Required = def.Required;
  }
}

// The size is passed on for every type, unlike in EngineFieldDefsToPlatform, which sets it to 0
// for types without a length.
void AdvFieldDefsToPlatform(const TKMRAdvFieldDefs& source, db::TFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TKMRAdvFieldDef& f = source[i];
    target.Add(f.Name, static_cast<db::TFieldType>(AdvancedToFieldType(f.AdvancedType)), f.Size, f.Required);
  }
}

// The fields must be complete before the constraints are made, because the second loop takes each
// name from the engine field at the same position. The index definitions have to be in engine form
// already.
void AdvFieldDefsToEngine(const TKMRAdvFieldDefs& source, const TKMRIndexDefs& indexDefs, bool noConstraints,
                          TKMRFieldDefs& fieldDefs, TKMRConstraintDefs& constraintDefs) {
  fieldDefs.Clear();
  constraintDefs.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TKMRAdvFieldDef& a = source[i];
    TKMRFieldDef* f = fieldDefs.AddFieldDef();
    f->Name = ShortName(a.Name);
    f->SetDataType(a.AdvancedType, a.Size);
    f->BlobCompressionAlgorithm = a.BlobCompressionAlgorithm;
    f->BlobCompressionMode = a.BlobCompressionMode;
    // Zero or a negative block size stands for "not set" and gives the engine's default.
    f->BlobBlockSize = a.BlobBlockSize > 0 ? a.BlobBlockSize : TKMRFieldDef::kDefaultBlobBlockSize;
    f->AutoincIncrement = a.AutoincIncrement;
    f->AutoincInitialValue = a.AutoincInitialValue;
    f->AutoincMinValue = a.AutoincMinValue;
    f->AutoincMaxValue = a.AutoincMaxValue;
    f->AutoincCycled = a.AutoincCycled ? 1 : 0;
    f->DefaultValue.Assign(a.DefaultValue, true);
    f->UpdateDefaultExpression();
  }
  // The switch holds back only NOT NULL and CHECK constraints; those of primary and unique indexes
  // are added below in either case.
  if (!noConstraints) {
    for (int32_t i = 0; i < source.Count(); ++i) {
      const TKMRAdvFieldDef& a = source[i];
      // Uses the engine field's name, which may have been cut, so that the constraint names the
      // field as it is stored.
      if (a.Required) constraintDefs.AddNotNull()->FieldName = fieldDefs.GetItem(i)->Name;
      // One bound is enough for a CHECK constraint; the other is then copied as null.
      if (!a.MinValue.IsNull() || !a.MaxValue.IsNull()) {
        TKMRConstraintDefCheck* check = constraintDefs.AddCheck();
        check->FieldName = fieldDefs.GetItem(i)->Name;
        check->MinValue.Assign(a.MinValue, true);
        check->MaxValue.Assign(a.MaxValue, true);
      }
    }
  }
  // The result is ignored: a plain index yields null and adds nothing.
  for (int32_t i = 0; i < indexDefs.GetCount(); ++i) IndexToConstraint(*indexDefs.GetItem(i), constraintDefs);
}

void EngineFieldDefsToAdv(const TKMRFieldDefs& visible, const TKMRFieldDefs& tableFields,
                          const TKMRConstraintDefs& constraints, TKMRAdvFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < visible.GetCount(); ++i) {
    const TKMRFieldDef& f = *visible.GetItem(i);
    TKMRAdvFieldDef& a = target.Add();
    a.Name = f.Name;
    a.FieldID = f.ObjectID;
    a.AdvancedType = f.AdvancedType;
    a.Size = AdvFieldSizeOf(f);
    a.AutoincIncrement = f.AutoincIncrement;
    a.AutoincInitialValue = f.AutoincInitialValue;
    a.AutoincMinValue = f.AutoincMinValue;
    a.AutoincMaxValue = f.AutoincMaxValue;
    a.AutoincCycled = f.AutoincCycled != 0;
    a.BlobCompressionAlgorithm = AdvBlobCompressionAlgorithmOf(f);
    a.BlobCompressionMode = f.BlobCompressionMode;
    a.BlobBlockSize = f.BlobBlockSize;
    a.DefaultValue.Assign(f.DefaultValue, true);
  }
  // Runs after all extended fields exist, as VisibleFieldAt points into the finished target.
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TKMRConstraintDef& c = *constraints.GetItem(i);
    switch (c.ConstraintType) {
      // Keys have no counterpart in an extended field; they are described by the index
      // definitions.
      case ctPrimary:
      case ctUnique:
        break;
      case ctNotNull: {
        const int32_t position = ConstrainedFieldPosition(c, tableFields, 30032);
        if (TKMRAdvFieldDef* a = VisibleFieldAt(visible, target, position)) a->Required = true;
        break;
      }
      case ctCheck: {
        const int32_t position = ConstrainedFieldPosition(c, tableFields, 30031);
        // Should a field have several CHECK constraints, the last one in the list sets both
        // bounds.
        if (TKMRAdvFieldDef* a = VisibleFieldAt(visible, target, position)) {
          const auto& check = static_cast<const TKMRConstraintDefCheck&>(c);
          a->MinValue.Assign(check.MinValue, true);
          a->MaxValue.Assign(check.MaxValue, true);
        }
        break;
      }
      default:
        RaiseKMR(30039, "Not implemented yet");
    }
  }
}

void EngineFieldDefsToPlatform(const TKMRFieldDefs& source, const TKMRConstraintDefs& constraints,
                               db::TFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TKMRFieldDef& f = *source.GetItem(i);
    const auto type = static_cast<db::TFieldType>(AdvancedToFieldType(f.AdvancedType));
    // A string field of size 20 keeps 20 and an integer field gets 0. A type that maps to ftGuid
    // also gets 0, even if the engine counts it among the string or byte types.
    const int32_t size = IsStringOrBytesAdvancedType(f.AdvancedType) && type != db::ftGuid ? f.Size : 0;
    target.Add(f.Name, type, size, false);
  }
  for (int32_t i = 0; i < constraints.GetCount(); ++i) {
    const TKMRConstraintDef& c = *constraints.GetItem(i);
    // More lenient than EngineFieldDefsToAdv: other constraint kinds and ids missing from source
    // are passed over without raising, so source may be a subset of the table's fields.
    if (c.ConstraintType != ctNotNull) continue;
    const TKMRFieldDef* f = static_cast<const TKMRFieldDef*>(source.FindByID(c.TargetID));
    if (!f) continue;
    if (db::TFieldDef* def = target.Find(f->Name); def && def->DataType != db::ftAutoInc) def->Required = true;
  }
}

void AdvIndexDefToEngine(const TKMRAdvIndexDef& source, const db::TFieldDefs& fields, TKMRIndexDef& target) {
  // This check and the next come before target is touched; an unknown column found in the loop
  // raises with target already changed.
  if (source.Name.empty()) RaiseKMR(20048, "Invalid index name '%s'", {source.Name});
  const std::vector<std::string> names = SplitIndexList(source.Fields);
  if (names.empty()) RaiseKMR(20049, "Cannot find index field '%s'", {source.Fields});
  target.Name = ShortName(source.Name);
  target.ReservedByte = 0;
  target.Unique = (source.Options & db::ixUnique) ? 1 : 0;
  target.Primary = (source.Options & db::ixPrimary) ? 1 : 0;
  target.Temporary = source.Temporary ? TKMRIndexDef::kTemporary : 0;
  const std::vector<std::string> desc = SplitIndexList(source.DescFields);
  const std::vector<std::string> caseIns = SplitIndexList(source.CaseInsFields);
  const std::vector<std::string> sizes = SplitIndexList(source.MaxIndexedSizes);
  // Going through zero lets go of the columns a reused target still holds before the new ones are
  // made.
  target.SetColumnCount(0);
  target.SetColumnCount(static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const db::TFieldDef* field = fields.Find(names[i]);
    if (!field) RaiseKMR(20050, "Cannot find index field '%s'", {names[i]});
    TKMRIndexColumn& column = *target.GetColumn(static_cast<int32_t>(i));
    // Takes the spelling of the field definition, not that of the index's list.
    column.FieldName = field->Name;
    // A list, when given, decides alone and the index-wide option is ignored. With fields "A;B",
    // descending list "B" and ixDescending set, A is ascending and B descending. The
    // case-insensitive list below works the same way.
    column.Descending = (desc.empty() ? (source.Options & db::ixDescending) != 0 : ListContains(desc, names[i])) ? 1 : 0;
    column.CaseInsensitive =
        (caseIns.empty() ? (source.Options & db::ixCaseInsensitive) != 0 : ListContains(caseIns, names[i])) ? 1 : 0;
    // Sizes match columns by position: "20;;5" gives 20, the default and 5, and columns beyond a
    // shorter list get the default.
    column.MaxIndexedSize = i < sizes.size() && !sizes[i].empty() ? rtl::StrToInt(sizes[i])
                                                                  : TKMRIndexDef::kListMaxIndexedSize;
  }
}

void AdvIndexDefsToEngine(const TKMRAdvIndexDefs& source, const db::TFieldDefs& fields, TKMRIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) AdvIndexDefToEngine(source[i], fields, *target.AddIndexDef());
}

void EngineIndexDefToAdv(const TKMRIndexDef& source, TKMRAdvIndexDef& target) {
  std::vector<std::string> fields, desc, caseIns, sizes;
  for (int32_t i = 0; i < source.GetColumnCount(); ++i) {
    const TKMRIndexColumn& column = *source.GetColumn(i);
    fields.push_back(column.FieldName);
    if (column.Descending) desc.push_back(column.FieldName);
    if (column.CaseInsensitive) caseIns.push_back(column.FieldName);
    // Written for every column, without gaps, because sizes are matched by position while the
    // other two lists are matched by name.
    sizes.push_back(std::to_string(column.MaxIndexedSize));
  }
  target.Name = source.Name;
  target.Fields = JoinList(fields);
  target.DescFields = JoinList(desc);
  target.CaseInsFields = JoinList(caseIns);
  target.MaxIndexedSizes = JoinList(sizes);
  // Direction and case go only into the lists. An empty list then makes AdvIndexDefToEngine fall
  // back to an option that is not set, so an ascending column stays ascending on the way back.
  target.Options = static_cast<uint8_t>((source.Unique ? db::ixUnique : 0) | (source.Primary ? db::ixPrimary : 0));
  target.Temporary = source.IsTemporary();
}

void EngineIndexDefsToAdv(const TKMRIndexDefs& source, TKMRAdvIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) EngineIndexDefToAdv(*source.GetItem(i), target.Add());
}

// The maximum indexed sizes and the temporary flag are not handed over.
void AdvIndexDefsToPlatform(const TKMRAdvIndexDefs& source, db::TIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TKMRAdvIndexDef& a = source[i];
    db::TIndexDef& def = target.Add(a.Name, a.Fields, a.Options);
    def.DescFields = a.DescFields;
    def.CaseInsFields = a.CaseInsFields;
    // Whole texts are compared, so order and inner blanks count: "A;B" does not equal "A; B". A
    // partial list such as "B" for "A;B" leaves the options as they came.
    const std::string fields = Upper(rtl::Trim(a.Fields));
    if (fields == Upper(rtl::Trim(a.DescFields))) def.Options |= db::ixDescending;
    if (fields == Upper(rtl::Trim(a.CaseInsFields))) def.Options |= db::ixCaseInsensitive;
  }
}

void PlatformIndexDefsToAdv(const db::TIndexDefs& source, TKMRAdvIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const db::TIndexDef& def = source[i];
    TKMRAdvIndexDef& a = target.Add();
    a.Name = def.Name;
    a.Fields = def.Fields;
    a.DescFields = def.DescFields;
    a.CaseInsFields = def.CaseInsFields;
    a.Options = def.Options;
  }
}

std::vector<std::string> SplitIndexList(std::string_view text) {
  std::vector<std::string> parts;
  // Without this a blank text would yield one empty entry, and callers that test for an empty list
  // to mean "none given" would go wrong.
  if (rtl::Trim(text).empty()) return parts;
  std::string current;
  for (char c : text) {
    if (c == ';' || c == ',') {
      parts.push_back(rtl::Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // The last entry has no separator behind it and is added here, even when empty: "A;" gives "A"
  // and "".
  parts.push_back(rtl::Trim(current));
  return parts;
}

bool PlatformFieldDefExists(const db::TFieldDefs& fields, std::string_view name) {
  const std::string wanted = Upper(name);
  for (int32_t i = 0; i < fields.Count(); ++i)
    if (Upper(fields[i].Name) == wanted) return true;
  return false;
}

TKMRConstraintDef* IndexToConstraint(const TKMRIndexDef& index, TKMRConstraintDefs& constraints) {
  TKMRConstraintDefUnique* c;
  std::string name;
  // Primary is tested first, so an index that is both primary and unique gets the PRIMARY KEY
  // constraint alone.
  if (index.Primary) {
    c = constraints.AddPrimary();
    name = "C_PK";
  } else if (index.Unique) {
    c = constraints.AddUnique();
    name = "C_Unique";
  } else {
    return nullptr;
  }
  c->IndexName = index.Name;
  c->IndexID = index.ObjectID;
  for (int32_t i = 0; i < index.GetColumnCount(); ++i) {
    const std::string& field = index.GetColumn(i)->FieldName;
    // A primary index on ID and Name builds up "C_PK$ID$Name"; the cut comes only after the last
    // column.
    name += "$" + field;
    c->Columns.push_back({field, 0});
  }
  c->Name = ShortName(name);
  return c;
}
