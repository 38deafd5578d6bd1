// TDataSet: fields and their data, calculated fields, filters and searching.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/ExceptionDisplay.h"
#include "platform/data/Field.h"
#include "platform/data/FieldClasses.h"
#include "platform/data/NameText.h"
#include "platform/rtl/Collation.h"

namespace db {

namespace {

// Gives a member (the state, the calculated-field or filter buffer) another value for the life of
// the object, without data events.
template <class T>
class Scoped {
 public:
  // saved_ takes the old value before slot_ is overwritten, and the destructor puts it back on an
  // exception too. The slot must outlive the object, and nested uses undo in reverse order.
  Scoped(T& slot, T value) : slot_(slot), saved_(slot) { slot_ = value; }
  ~Scoped() { slot_ = saved_; }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

 private:
  T& slot_;
  T saved_;
};

using TempState = Scoped<TDataSetState>;
using BufferSwap = Scoped<TRecordBuffer>;

}  // namespace

// --- fields ------------------------------------------------------------------------------

TField& TDataSet::FieldByName(const std::string& name) const {
  TField* f = fields_.FindField(name);
  if (f == nullptr) DatabaseErrorFmt(kSFieldNotFound, {name}, this);
  return *f;
}

// The dataset must be closed. If CreateFields has set up a name index, that tells whether the name
// is taken; otherwise the list is searched. Unnamed fields may repeat.
void TDataSet::AddField(TField* field) {
  CheckInactive();
  const bool taken = fieldNames_ != nullptr ? fieldNames_->Find(field->FieldName()) >= 0
                                            : fields_.FindField(field->FieldName()) != nullptr;
  if (taken && !field->FieldName().empty()) DatabaseErrorFmt(kSDuplicateFieldName, {field->FieldName()}, this);
  const int32_t count = fields_.Count();
  fields_.Add(field);
  if (fieldNames_ != nullptr && fields_.Count() > count) fieldNames_->Add(field->FieldName(), count);
}

void TDataSet::RemoveField(TField* field) { fields_.Remove(field); }

void TDataSet::CreateFields() {
  // The definitions' names are unique (TFieldDefs refuses a duplicate, found as FindField finds
  // it): fields made from them into an empty list join it without a search for a taken name.
  // Into a list holding fields already, each add checks its name through an index of the names.
  const bool fresh = fields_.Count() == 0;
  // The fresh path adds to the list directly and so skips the check in AddField.
  if (fresh) CheckInactive();
  std::optional<TNameIndex> names;
  if (!fresh)
    names.emplace(fields_.Count(), [this](int32_t i) -> const std::string& { return fields_[i].FieldName(); },
                  fieldDefs_.Count());
  // fieldNames_ points to the local index. Declared after names, this object is destroyed first,
  // so the pointer is reset before the index goes away.
  Scoped<TNameIndex*> indexed(fieldNames_, names ? &*names : nullptr);
  fields_.Reserve(fields_.Count() + fieldDefs_.Count());
  ReserveComponents(fieldDefs_.Count());
  for (int32_t i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_[i];
    TField* f = CreateField(this, def.DataType);
    // A new field belongs to no dataset yet: its name is taken as SetFieldName would take it.
    f->fieldName_ = def.Name;
    f->SetSize(def.Size);
    f->Required = def.Required;
    f->ReadOnly = def.ReadOnly;
    if (fresh) {
      fields_.Add(f);
      f->dataSet_ = this;
    } else {
      f->SetDataSet(this);
    }
  }
}

void TDataSet::CreateAndBindFields() {
  const bool fresh = fields_.Count() == 0;
  CreateFields();
  if (!fresh) {
    BindFields(true);
    return;
  }
  // Each field has its definition's name, type and size, and is a data field: bound, it takes
  // the definition's number.
  calcFieldsSize_ = 0;
  // Relies on CreateFields making one field per definition, in the same order, so i and the field
  // iterator move together.
  int32_t i = 0;
  for (TField* f : fields_) f->fieldNo_ = fieldDefs_[i++].FieldNo;
}

void TDataSet::DestroyFields() {
  // Last made first: each then leaves the end of the field list and of the dataset's components.
  // A field's destructor takes out only itself, so the ones before it keep their places.
  Scoped<bool> destroying(destroyingFields_, true);
  // With 5 owned fields, deleting number 4 leaves 4 and i becomes 3. The std::min keeps i inside
  // the list however far it has shrunk. A field with another owner is stepped over and stays
  // listed.
  for (int32_t i = fields_.Count() - 1; i >= 0; i = std::min(i - 1, fields_.Count() - 1)) {
    TField* f = fields_.begin()[i];
    if (f->Owner() == this) delete f;  // removes itself from the list
  }
}

void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  if (!binding) {
    for (TField* f : fields_) f->fieldNo_ = 0;
    return;
  }
  // Fields made from the definitions stand in their order: each is tried at the position after
  // the one found last, and the names are indexed only for a field found elsewhere (the
  // definitions' names are unique, so a name found in place is found where the index finds it).
  std::optional<TNameIndex> defsByName;
  int32_t next = 0;
  for (TField* f : fields_) {
    if (f->FieldKind() == TFieldKind::fkData) {
      // For definitions A, B, C and fields A, C: A is found at 0, so C is tried at 1, fails
      // against B, and the index gives 2.
      int32_t position = next;
      if (position >= fieldDefs_.Count() || !SameName(fieldDefs_[position].Name, f->FieldName())) {
        if (!defsByName)
          defsByName.emplace(fieldDefs_.Count(),
                             [this](int32_t i) -> const std::string& { return fieldDefs_[i].Name; });
        position = defsByName->Find(f->FieldName());
      }
      if (position < 0) DatabaseErrorFmt(kSFieldNotFound, {f->FieldName()}, this);
      next = position + 1;
      const TFieldDef* def = &fieldDefs_[position];
      // ftString and ftFixedChar may stand for each other; other types must match exactly.
      const bool sameText = (def->DataType == ftString || def->DataType == ftFixedChar) &&
                            (f->DataType() == ftString || f->DataType() == ftFixedChar);
      if (def->DataType != f->DataType() && !sameText)
        DatabaseErrorFmt(kSFieldTypeMismatch,
                         {f->FieldName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType)}, this);
      if (NativeDataSize(def->DataType, def->Size) != 0 && f->Size() != def->Size) {
        // The dataset may resize a field it owns; one that belongs to another owner must already
        // have the right size.
        if (f->Owner() == this) {
          f->SetSize(def->Size);
        } else {
          DatabaseErrorFmt(kSFieldSizeMismatch, {f->FieldName(), f->Size(), def->Size}, this);
        }
      }
      f->fieldNo_ = def->FieldNo;
    } else {
      f->fieldNo_ = 0;
      // A field that is not a data field takes a null flag byte plus its data. Data sizes 4 and 8
      // give offsets 0 and 5 and a calcFieldsSize_ of 14.
      f->offset_ = calcFieldsSize_;
      calcFieldsSize_ += 1 + f->DataSize();
    }
  }
}

// Picks the record that field access refers to, by state. Setting state_ together with calcBuffer_
// or filterBuffer_ is how other methods point the fields at a record that is not the active one. A
// null result means no record, and the calculated-field accessors accept it.
TRecordBuffer TDataSet::GetActiveRecordBuffer() {
  switch (state_) {
    case TDataSetState::dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue: return ActiveBuffer();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc: return calcBuffer_;
    case TDataSetState::dsFilter: return filterBuffer_;
    default: return nullptr;
  }
}

void TDataSet::RunCalcFields(TRecordBuffer buffer) {
  BufferSwap calc(calcBuffer_, buffer);
  TempState temp(state_, TDataSetState::dsCalcFields);
  // Clearing first makes a field that the handler leaves alone null, rather than keeping the value
  // of an earlier calculation.
  ClearCalcFields(buffer);
  if (OnCalcFields) OnCalcFields(*this);
}

// False means null. data may be nullptr when the caller asks just whether a value is present;
// otherwise it needs room for DataSize bytes.
bool TDataSet::GetCalcFieldData(TField& field, TRecordBuffer buffer, void* data) {
  if (buffer == nullptr || calcFieldsSize_ == 0) return false;
  const uint8_t* p = buffer + CalcFieldsOffset() + field.Offset();
  if (p[0] == 0) return false;
  if (data != nullptr) std::memcpy(data, p + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TDataSet::SetCalcFieldData(TField& field, TRecordBuffer buffer, const void* data) {
  if (buffer == nullptr || calcFieldsSize_ == 0) return;
  uint8_t* p = buffer + CalcFieldsOffset() + field.Offset();
  p[0] = data != nullptr ? 1 : 0;
  if (data != nullptr)
    std::memcpy(p + 1, data, static_cast<size_t>(field.DataSize()));
  else
    std::memset(p + 1, 0, static_cast<size_t>(field.DataSize()));
}

// Besides editing, writes are allowed while handlers or calculations work on a record. In other
// states, dsBrowse among them, it raises.
void TDataSet::CheckFieldWriteState() {
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      return;
    default:
      DatabaseError(kSNotEditing, this);
  }
}

// Writes made while calculating or filtering are not edits of the current record: announcing them
// would send deFieldChange for values still being worked out.
void TDataSet::FieldChanged(TField& field) {
  if (state_ == TDataSetState::dsCalcFields || state_ == TDataSetState::dsFilter ||
      state_ == TDataSetState::dsNewValue || state_ == TDataSetState::dsInternalCalc)
    return;
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
  field.Change();
}

// Stores calculated fields; a data field ends in AbstractError. The state check comes first, so a
// write while browsing raises kSNotEditing for either kind.
void TDataSet::SetFieldData(TField& field, const void* buffer) {
  CheckFieldWriteState();
  if (!field.Calculated()) rtl::AbstractError();
  SetCalcFieldData(field, GetActiveRecordBuffer(), buffer);
  FieldChanged(field);
}

void TDataSet::DataConvert(TField& field, const void* source, void* dest, bool) {
  std::memcpy(dest, source, static_cast<size_t>(field.DataSize()));
}

std::unique_ptr<rtl::TStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode) {
  DatabaseErrorFmt(kSBlobNotAvailable, {field.DisplayName()}, this);
}

void TDataSet::CloseBlob(TField&) {}

bool TDataSet::GetIsIndexField(TField&) { return false; }

// Keeps the order of the names, because SearchRecord pairs fields with key values by position. An
// unknown name raises through FieldByName.
std::vector<TField*> TDataSet::FieldList(const std::string& names) const {
  std::vector<TField*> out;
  for (const auto& n : SplitNames(names)) out.push_back(&FieldByName(n));
  return out;
}

// --- filters -----------------------------------------------------------------------------

bool TDataSet::RecordFilterAccepts(TRecordBuffer buffer, bool always) {
  // Without a handler every record passes. The always argument lets FindRecord apply the handler
  // while filtered_ is off.
  if (!onFilterRecord_ || (!filtered_ && !always)) return true;
  BufferSwap filter(filterBuffer_, buffer);
  TempState temp(state_, TDataSetState::dsFilter);
  bool accept = true;
  try {
    onFilterRecord_(*this, accept);
  } catch (...) {
    // If this returns, accept keeps what the handler had set before it failed, or true if it had
    // set nothing.
    HandleCurrentException();
  }
  return accept;
}

void TDataSet::SetFiltered(bool value) {
  if (Active()) {
    CheckBrowseMode();
    if (filtered_ == value) return;
    filtered_ = value;
    ringAsOpened_ = false;
    if (value)
      First();
    else
      Refresh();
  } else {
    filtered_ = value;
  }
}

void TDataSet::SetFilterText(const std::string& value) {
  // Pending changes are settled under the old filter. The text is stored in any case, but First
  // runs only while the filter is on.
  if (Active()) CheckBrowseMode();
  filterText_ = value;
  ringAsOpened_ = false;
  if (Active() && filtered_) First();
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
  if (Active()) CheckBrowseMode();
  filterOptions_ = value;
  ringAsOpened_ = false;
  if (Active() && filtered_) First();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (Active()) CheckBrowseMode();
  onFilterRecord_ = std::move(handler);
  ringAsOpened_ = false;
  if (Active() && filtered_) First();
}

// --- searching ---------------------------------------------------------------------------

bool TDataSet::RecordMatches(TRecordBuffer buffer, const std::vector<TField*>& fields,
                             const std::vector<rtl::OleVariant>& values, TLocateOptions options) {
  // In dsFilter, GetActiveRecordBuffer returns filterBuffer_, so the field reads below refer to
  // buffer and not to the active record. values must be as long as fields; SearchRecord checks
  // this.
  BufferSwap filter(filterBuffer_, buffer);
  TempState temp(state_, TDataSetState::dsFilter);
  for (size_t i = 0; i < fields.size(); ++i) {
    TField& f = *fields[i];
    const rtl::OleVariant& key = values[i];
    const bool fieldNull = f.IsNull();
    // A null or Empty key matches just a null field, and a real key never matches one.
    if (key.IsEmptyOrNull()) {
      if (!fieldNull) return false;
      continue;
    }
    if (fieldNull) return false;
    if (IsTextFieldType(f.DataType())) {
      const bool caseIns = (options & loCaseInsensitive) != 0;
      if (f.DataType() == ftWideString) {
        std::u16string k = rtl::VarToWideStr(key);
        std::u16string v = f.AsWideString();
        // For a partial key, Smithson is cut to Smith before comparing with Smith; a shorter value
        // such as Smi stays as it is and fails.
        if ((options & loPartialKey) != 0 && v.size() > k.size()) v.resize(k.size());
        if (caseIns ? !rtl::CollateEqual(v, k, true) : v != k) return false;
      } else {
        std::string k = rtl::VarToStr(key);
        std::string v = f.AsString();
        if ((options & loPartialKey) != 0 && v.size() > k.size()) v.resize(k.size());
        if (caseIns ? !rtl::CollateEqual(v, k, true) : v != k) return false;
      }
      continue;
    }
    switch (f.DataType()) {
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        // Compared as 64-bit integers, since a double cannot hold every whole number beyond 2^53.
        if (f.AsLargeInt() != key.AsInt64()) return false;
        break;
      case ftBoolean:
        if (f.AsBoolean() != key.AsBoolean()) return false;
        break;
      case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        if (f.AsDateTime() != key.AsDate()) return false;
        break;
      case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic:
        if (f.Value() != key) return false;
        break;
      default:
        if (f.AsFloat() != key.AsDouble()) return false;
        break;
    }
  }
  return true;
}

bool TDataSet::SearchRecord(const std::string& keyFields, const rtl::OleVariant& keyValues,
                            TLocateOptions options, TRecordBuffer buffer) {
  const std::vector<TField*> fields = FieldList(keyFields);
  std::vector<rtl::OleVariant> values;
  // One field takes a plain value or a one-element variant array; an array of another element
  // type, such as bytes, counts as one value. Several fields, say A and B, need a variant array
  // such as 1, 2. A single value for them fails the count check.
  if (fields.size() == 1 && !(keyValues.IsArray() && keyValues.ArrayElementType() == rtl::varVariant)) {
    values.push_back(keyValues);
  } else if (keyValues.IsArray() && keyValues.ArrayElementType() == rtl::varVariant) {
    values = keyValues.Items();
  } else {
    values.push_back(keyValues);
  }
  if (values.size() != fields.size())
    DatabaseErrorFmt(kSFieldCountMismatch, {static_cast<int64_t>(fields.size()), static_cast<int64_t>(values.size())}, this);
  // The scan moves the cursor away from the buffered records, so this is announced before it
  // starts. On success the cursor stays on the match, which Locate needs for its Resync.
  UpdateCursorPos();
  CursorPosChanged();
  InternalFirst();
  while (GetRecord(buffer, TGetMode::gmNext, false) == TGetResult::grOK)
    if (RecordMatches(buffer, fields, values, options)) return true;
  return false;
}

// On a miss there is no Resync and no DoAfterScroll, although DoBeforeScroll has run; callers tell
// the two cases apart by the result.
bool TDataSet::Locate(const std::string& keyFields, const rtl::OleVariant& keyValues, TLocateOptions options) {
  DoBeforeScroll();
  CheckBrowseMode();
  SetFound(false);
  TRecordBuffer buffer = TempBuffer();
  if (SearchRecord(keyFields, keyValues, options, buffer)) {
    Resync({true, true});
    SetFound(true);
    DoAfterScroll();
  }
  return found_;
}

rtl::OleVariant TDataSet::Lookup(const std::string& keyFields, const rtl::OleVariant& keyValues,
                                 const std::string& resultFields) {
  CheckBrowseMode();
  TRecordBuffer buffer = TempBuffer();
  // Options of 0 ask for whole, case-sensitive matches. Unlike Locate, this does no Resync after a
  // match, so the buffers are not refilled around it.
  if (!SearchRecord(keyFields, keyValues, 0, buffer)) return rtl::OleVariant::Null();
  return LookupValues(buffer, resultFields);
}

rtl::OleVariant TDataSet::LookupValues(TRecordBuffer buffer, const std::string& resultFields) {
  const std::vector<TField*> out = FieldList(resultFields);
  // The record found sits in a temporary buffer, so its calculated fields are worked out here
  // before dsCalcFields makes Value refer to it.
  GetCalcFields(buffer);
  BufferSwap calc(calcBuffer_, buffer);
  TempState temp(state_, TDataSetState::dsCalcFields);
  if (out.size() == 1) return out[0]->Value();
  std::vector<rtl::OleVariant> values;
  for (TField* f : out) values.push_back(f->Value());
  return rtl::OleVariant::ArrayOf(std::move(values));
}

bool TDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  // Without restart the search goes on from the current record, so the cursor is put there first.
  // Going backward with restart begins at the last record.
  UpdateCursorPos();
  CursorPosChanged();
  if (restart) {
    if (goForward)
      InternalFirst();
    else
      InternalLast();
  }
  TRecordBuffer buffer = TempBuffer();
  const TGetMode mode = goForward ? TGetMode::gmNext : TGetMode::gmPrior;
  while (GetRecord(buffer, mode, false) == TGetResult::grOK) {
    if (RecordFilterAccepts(buffer, true)) {
      Resync({true, true});
      SetFound(true);
      break;
    }
  }
  if (found_) DoAfterScroll();
  return found_;
}

}  // namespace db
