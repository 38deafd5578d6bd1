// TKMRTable: creating, deleting, emptying and renaming tables, renaming fields, adding and
// deleting indexes, the repair open, import, copy and restructure.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRDefinitionConverters.h"
#include "engine/sql/components/KMRLocalCursorFactory.h"
#include "engine/sql/components/KMRStoredTableCopy.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/components/KMRTableFlagScope.h"
#include "engine/sql/components/KMRTableLockWaits.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRUniqueName.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/EngineDialogs.h"
#include "platform/data/Field.h"
#include "platform/data/NameText.h"
#include "platform/os/File.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Trim.h"

namespace {

constexpr const char* kInTransaction = "Cannot perform '%s' operation on a database in transaction";
// RestructureTable puts this in front of the old copy's name and RestructuredTableOf compares it
// with upper-cased text, so it has to stay in capitals for interrupted restructures to be found
// again.
constexpr const char* kRestructurePrefix = "OLD_";
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
constexpr size_t kGuidTextLength = 38;

// The file a connected database component works on, canonical; "" when it has no file open.
std::string OpenFileOf(const TKMRDatabase& database) {
  const TKMRLocalSession* session = database.EngineSession();
  const TKMRDatabaseData* data = session ? session->DatabaseData() : nullptr;
  return data ? data->FileName : std::string();
}

// Whether two database components work on one file (their file names resolved, the names
// their open files were found by when both are connected).
bool SameDatabaseFile(const TKMRDatabase& a, const TKMRDatabase& b) {
  // Opened names are compared only when both components have a file open; if either has none, both
  // fall back to their configured paths, made canonical, so that two spellings of one path still
  // match.
  const std::string openA = OpenFileOf(a), openB = OpenFileOf(b);
  if (!openA.empty() && !openB.empty()) return openA == openB;
  return os::CanonicalPath(a.DatabaseFileName()) == os::CanonicalPath(b.DatabaseFileName());
}

// The caller passes its own error code, so one message text serves them all: 20182 for
// CreateTable, 20183 for DeleteTable. A cursor without a session passes the check.
void CheckNoTransaction(TKMRCursor& cursor, int32_t code, const char* operation) {
  if (cursor.Session != nullptr && cursor.Session->InTransaction) RaiseKMR(code, kInTransaction, {std::string(operation)});
}

// The table name a restructure gave its old copy, for the name N: "OLD_" N "_" and a GUID text.
// Answers N for such a name, empty for any other.
std::string RestructuredTableOf(const std::string& name) {
  const size_t prefix = std::char_traits<char>::length(kRestructurePrefix);
  // The fixed parts take 4 + 1 + 38 = 43 characters, so a name needs at least 44 to leave one for
  // N.
  if (name.size() <= prefix + 1 + kGuidTextLength) return {};
  if (rtl::AnsiUpperCase(name.substr(0, prefix)) != kRestructurePrefix) return {};
  // The GUID is located from the end, so N may itself contain underscores. For "OLD_Items_" and a
  // GUID text the length is 48 and guid is 10; name[9] is the underscore, and substr(4, 10 - 1 -
  // 4) gives "Items".
  const size_t guid = name.size() - kGuidTextLength;
  if (name[guid] != '{' || name.back() != '}' || name[guid - 1] != '_') return {};
  return name.substr(prefix, guid - 1 - prefix);
}

// Brings default values and limits to the base type of their field, in place, so that definitions
// typed in as text can be passed on to the engine. PrepareCreate runs it before ValidateFieldDefs,
// which therefore checks the stored sizes.
void NormaliseFieldDefs(TKMRAdvFieldDefs& defs) {
  for (int32_t i = 0; i < defs.Count(); ++i) {
    TKMRAdvFieldDef& d = defs[i];
    const TKMRBaseFieldType base = AdvancedToBaseType(d.AdvancedType);
    if (!d.DefaultValue.IsNull()) {
      if (d.DefaultValue.GetAsString().empty()) {
        // An empty text counts as no default; the value is cleared but keeps its data type.
        d.DefaultValue.Clear(d.DefaultValue.DataType);
      } else {
        bool expression = false;
        try {
          expression = TKMRExpression::IsDefaultExpression(d.DefaultValue);
        } catch (const std::exception&) {
          // A text that cannot be judged is taken as a value.
        }
        // An expression has to stay as text, since converting it to the field's type would lose it
        // or fail. The conversion stands outside the try, so a plain value that does not fit the
        // type raises to the caller.
        if (!expression) d.DefaultValue.ConvertTo(base);
      }
    }
    // Limits follow the same rule as defaults, except that they are not tested for being
    // expressions: whatever is not empty is converted.
    for (TKMRVariant* limit : {&d.MinValue, &d.MaxValue}) {
      if (limit->IsNull()) continue;
      if (limit->GetAsString().empty())
        limit->Clear(limit->DataType);
      else
        limit->ConvertTo(base);
    }
    d.Size = StoredFieldSize(d.AdvancedType, d.Size);
  }
}

void ValidateFieldDefs(const TKMRAdvFieldDefs& defs, const std::string& table) {
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TKMRAdvFieldDef& d = defs[i];
    CheckFieldDefinition(i, d.Name, d.AdvancedType, d.Size, d.BlobCompressionAlgorithm, d.BlobCompressionMode, table);
  }
}

// Every column keeps its key length only when it is positive and the column's field is a text or
// bytes field (not a GUID) or unknown; every other column gets 20.
void NormaliseKeyLengths(TKMRAdvIndexDefs& indexes, const TKMRAdvFieldDefs& fields) {
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    TKMRAdvIndexDef& index = indexes[i];
    const std::vector<std::string> columns = SplitIndexList(index.Fields);
    const std::vector<std::string> sizes = SplitIndexList(index.MaxIndexedSizes);
    std::string out;
    for (size_t c = 0; c < columns.size(); ++c) {
      int32_t size = 0;
      // A missing, empty or unreadable entry counts as 0 and so gets the default below. Entries
      // beyond the last column are dropped, because the loop runs over the columns.
      if (c < sizes.size() && !sizes[c].empty() && !rtl::TryStrToInt(sizes[c], size)) size = 0;
      const TKMRAdvFieldDef* field = fields.FindFieldDef(columns[c]);
      const bool textual = field == nullptr ||
                           (IsStringOrBytesAdvancedType(field->AdvancedType) && field->AdvancedType != aftGuid);
      // With fields "Name;Id", a text and an integer, and sizes "50;8", Name keeps 50 and Id gets
      // 20, giving "50;20". A column whose field is not found keeps a positive size.
      if (size <= 0 || !textual) size = TKMRIndexDef::kListMaxIndexedSize;
      if (c) out += ';';
      out += std::to_string(size);
    }
    index.MaxIndexedSizes = out;
  }
}

// Runs the closing part of an operation on every path.
template <typename F>
class TFinally {
 public:
  explicit TFinally(F f) : f_(std::move(f)) {}
  // Destructors are noexcept by default, so without noexcept(false) an error from the closing part
  // on the normal path would end the program instead of reaching the caller.
  ~TFinally() noexcept(false) {
    // Compared with the count at construction rather than with zero: an object made while another
    // error is already unwinding still counts its own scope as successful if no further error was
    // thrown in it, and then lets errors of the closing part out.
    if (std::uncaught_exceptions() > count_) {
      try {
        f_();
      } catch (...) {
        // The error already on its way is the one to report.
      }
    } else {
      f_();
    }
  }
  // A copy would run the closing part a second time.
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  F f_;
  int count_ = std::uncaught_exceptions();
};

}  // namespace

// ---- progress windows

void TKMRTable::WindowBefore(const TKMRDataSetNotifyEvent& event, const char* caption) {
  // A handler set by the application takes the place of the built-in window; the two methods below
  // make the same choice for their own events.
  if (event) {
    event(*this);
    return;
  }
  // Temporary tables and databases in silent mode show no window. waitWindow_ then stays empty,
  // which WindowProgress and WindowAfter take as nothing to do.
  const bool silent = temporary_ || (Database() != nullptr && Database()->SilentMode());
  const db::TEngineDialogs& dialogs = db::EngineDialogs();
  if (silent || !dialogs.MakeWaitWindow) return;
  waitWindow_ = dialogs.MakeWaitWindow();
  if (!waitWindow_) return;
  waitWindow_->SetPosition(0);
  waitWindow_->Start(caption);
}

void TKMRTable::WindowProgress(const TKMRCopyProgressEvent& event, int32_t percent, bool& cont) {
  if (event) {
    event(*this, percent, cont);
    return;
  }
  if (!waitWindow_) return;
  waitWindow_->SetPosition(percent);
  // The window's abort state decides whether the copy goes on. With neither a handler nor a
  // window, cont is left as the caller set it.
  cont = !waitWindow_->Aborted();
}

void TKMRTable::WindowAfter(const TKMRDataSetNotifyEvent& event) {
  if (event) {
    event(*this);
    return;
  }
  if (!waitWindow_) return;
  // Moved out of the member first, so waitWindow_ is already empty if Finish raises, and the
  // window is freed on leaving either way.
  std::unique_ptr<db::TWaitProgress> window = std::move(waitWindow_);
  window->Finish();
}

// ---- table operations

void TKMRTable::CreateTable() {
  // The order matters here and in the operations below: the flag scope is declared before the
  // cursor, so the cursor is destroyed first, while the dataset is still bound to its database.
  CheckInactive();
  CheckTableName();
  TKMRDBFlagScope flag(*this, kFlagTableOperation);
  std::unique_ptr<TKMRCursor> cursor = CreateOperationCursor();
  PrepareCreate(*cursor);
  cursor->CreateTable(EngineFieldDefs, EngineIndexDefs, ConstraintDefs);
  // Reached only when the creation succeeded; the index definitions known so far no longer
  // describe the table.
  indexDefsCurrent_ = false;
}

// Prepares the definitions exactly as CreateTable does, but hands back an object through which
// CopyTableTo fills and indexes the new table before it calls End.
std::unique_ptr<TKMRNewFileTable> TKMRTable::CreateNewFileTable() {
  CheckInactive();
  CheckTableName();
  TKMRDBFlagScope flag(*this, kFlagTableOperation);
  std::unique_ptr<TKMRCursor> cursor = CreateOperationCursor();
  PrepareCreate(*cursor);
  auto made = std::make_unique<TKMRNewFileTable>(*cursor, EngineFieldDefs, EngineIndexDefs, ConstraintDefs);
  indexDefsCurrent_ = false;
  return made;
}

// Turns the definitions the application gave, in either the platform or the advanced form, into
// the engine lists the cursor creates from. Both forms are filled afterwards, whichever one was
// given.
void TKMRTable::PrepareCreate(TKMRCursor& cursor) {
  // Data fields that exist only as field objects are added to the definitions, so a table designed
  // through its fields can be created. Calculated and lookup fields have another kind and are left
  // out.
  for (int32_t i = 0; i < FieldCount(); ++i) {
    db::TField& f = Fields()[i];
    if (f.FieldKind() == db::TFieldKind::fkData && FieldDefs().Find(f.FieldName()) == nullptr)
      FieldDefs().Add(f.FieldName(), f.DataType(), f.Size(), f.Required);
  }
  // The advanced definitions win when there are some: the platform list is then rebuilt from them.
  // Only with an empty advanced list do the platform definitions count.
  if (AdvFieldDefs.Count() == 0) {
    for (int32_t i = 0; i < FieldDefs().Count(); ++i)
      if (FieldDefs()[i].DataType == db::ftGuid) FieldDefs()[i].Size = db::kGuidSize;
    PlatformFieldDefsToAdv(FieldDefs(), AdvFieldDefs);
    ValidateFieldDefs(AdvFieldDefs, tableName_);
  } else {
    NormaliseFieldDefs(AdvFieldDefs);
    ValidateFieldDefs(AdvFieldDefs, tableName_);
    AdvFieldDefsToPlatform(AdvFieldDefs, FieldDefs());
  }
  // Decided separately from the fields, so advanced field definitions may be combined with
  // platform index definitions.
  if (AdvIndexDefs.Count() == 0)
    PlatformIndexDefsToAdv(IndexDefs(), AdvIndexDefs);
  else
    AdvIndexDefsToPlatform(AdvIndexDefs, IndexDefs());
  // Key lengths depend on the field types, so the fields must be settled by now. The engine
  // indexes are made before the engine fields because the field conversion takes them as input.
  NormaliseKeyLengths(AdvIndexDefs, AdvFieldDefs);
  AdvIndexDefsToEngine(AdvIndexDefs, FieldDefs(), EngineIndexDefs);
  AdvFieldDefsToEngine(AdvFieldDefs, EngineIndexDefs, false, EngineFieldDefs, ConstraintDefs);
  // Checked last, so a refusal leaves the definition lists above already filled, but nothing has
  // been created yet.
  CheckNoTransaction(cursor, 20182, "CreateTable");
}

// Makes a table without indexes or constraints from a ready field list and leaves it open. The
// caller's share in the list may be handed on to the cursor, so fields is not used after the
// creation.
void TKMRTable::CreateAndOpen(std::shared_ptr<TKMRFieldDefs> fields) {
  CheckInactive();
  CheckTableName();
  // Bound to the database from the creation through the open.
  TKMRDBFlagScope flag(*this, kFlagTableOperation);
  std::unique_ptr<TKMRCursor> cursor = CreateOperationCursor();
  EngineIndexDefs.Clear();
  ConstraintDefs.Clear();
  CheckNoTransaction(*cursor, 20182, "CreateTable");
  // The cursors NewLocalCursor makes hand the list to the table as it is.
  if (typeid(*cursor) == typeid(TKMRLocalCursor))
    static_cast<TKMRLocalCursor&>(*cursor).CreateTableTaking(std::move(fields), EngineIndexDefs, ConstraintDefs);
  else
    cursor->CreateTable(*fields, EngineIndexDefs, ConstraintDefs);
  indexDefsCurrent_ = false;
  resultOpen_ = true;
  SetShowsResult(true);
  SetReadByOperator(true);
  // The cursor that created the table is kept for the open that follows. If the open fails it is
  // freed in the handler below, so no cursor of a half-opened table stays behind.
  madeCursor_ = std::move(cursor);
  // True only while Open runs; both ways out clear it, so a later ordinary open is not taken for
  // this one.
  openingMadeTable_ = true;
  try {
    Open();
  } catch (...) {
    openingMadeTable_ = false;
    madeCursor_.reset();
    throw;
  }
  openingMadeTable_ = false;
}

// Unlike the operations that call CheckInactive, this one accepts an open table and closes it
// itself. An open temporary table goes through its own cursor; in other cases, or when
// TakeOwnCursor gives nothing, a new operation cursor does the work.
void TKMRTable::DeleteTable() {
  // An open temporary table's own cursor deletes it, the database kept bound while it closes.
  std::unique_ptr<TKMRCursor> cursor;
  if (temporary_ && Active()) {
    // The open checked the name, and an open table keeps it.
    TKMRDBFlagScope flag(*this, kFlagTableOperation);
    cursor = TakeOwnCursor();
    if (cursor) {
      // Kept as a plain pointer so that, after a failed Close, the handler can tell whether the
      // dataset still holds this cursor. If it does, the local owner lets go, otherwise the cursor
      // would be freed twice.
      TKMRCursor* own = cursor.get();
      try {
        Close();
      } catch (...) {
        // The dataset keeps its cursor and frees it when it closes.
        if (cursor_ == own) {
          cursor.release();
          externalCursor_ = nullptr;
        }
        throw;
      }
      // The callback belongs to the dataset's filtering, which ended with the close; it must not
      // be called while the cursor is used for the deletion.
      own->FilterCallback = nullptr;
      own->FilterCallbackData = nullptr;
      PrepareOperationCursor(*own);
      CheckNoTransaction(*own, 20183, "DeleteTable");
      own->DeleteTable();
      indexDefsCurrent_ = false;
      return;
    }
  }
  if (Active()) Close();
  CheckTableName();
  TKMRDBFlagScope flag(*this, kFlagTableOperation);
  cursor = CreateOperationCursor();
  CheckNoTransaction(*cursor, 20183, "DeleteTable");
  cursor->DeleteTable();
  indexDefsCurrent_ = false;
}

void TKMRTable::EmptyTable() {
  CheckInactive();
  CheckTableName();
  TKMRDBFlagScope flag(*this, kFlagTableOperation);
  // The cursor is a temporary that dies at the end of this statement, so it is gone before the
  // flag is cleared.
  CreateOperationCursor()->EmptyTable();
}

void TKMRTable::RenameTable(const std::string& newName) {
  CheckInactive();
  CheckTableName();
  TKMRDBFlagScope flag(*this, kFlagTableOperation);
  std::unique_ptr<TKMRCursor> cursor = CreateOperationCursor();
  CheckNoTransaction(*cursor, 20181, "RenameTable");
  cursor->RenameTable(newName);
  // Changed only after the engine has renamed the table; when the rename raises, the component
  // still names the table that exists. RestructureTable relies on this call changing tableName_.
  tableName_ = newName;
  indexDefsCurrent_ = false;
}

// Works through a real open of the table in exclusive mode, unlike RenameTable, which needs only
// an operation cursor. The table is closed again and the caller's exclusive setting is put back on
// every path.
void TKMRTable::RenameField(const std::string& oldName, const std::string& newName) {
  CheckInactive();
  const bool exclusive = exclusive_;
  exclusive_ = true;
  // Set up before Open, so a failed open also restores the setting. Close comes first, so the
  // setting changes back only once the table is closed.
  TFinally restore([&] {
    Close();
    exclusive_ = exclusive;
  });
  Open();
  CheckNoTransaction(*cursor_, 20179, "RenameField");
  cursor_->RenameField(oldName, newName);
}

void TKMRTable::AddIndex(const std::string& name, const std::string& fields, uint8_t options,
                         const std::string& descFields, const std::string& caseInsFields) {
  TKMRDBFlagScope flag(*this, kFlagIndexList);
  // The index's fields are found among the field definitions, which a result's open left unmade.
  if (WithoutFields()) MakeFields();
  if (FieldDefs().Count() == 0) InternalInitFieldDefs();
  std::unique_ptr<TKMRCursor> own;
  TKMRCursor* cursor = cursor_;
  // An open table uses its own cursor and must not be in the middle of an edit; a closed one gets
  // a local cursor for the length of this call.
  if (cursor != nullptr) {
    CheckBrowseMode();
    CursorPosChanged();
  } else {
    own = CreateLocalCursor();
    cursor = own.get();
  }
  // Trimming serves only the test for blank input; the name and the field list go into the
  // definition as given.
  if (rtl::Trim(name).empty()) RaiseKMR(20046, "Invalid index name '%s'", {name});
  if (rtl::Trim(fields).empty()) RaiseKMR(20047, "Cannot find index field '%s'", {fields});
  CheckNoTransaction(*cursor, 20175, "AddIndex");
  TKMRAdvIndexDef adv;
  adv.Name = name;
  adv.Fields = fields;
  adv.Options = options;
  adv.DescFields = descFields;
  adv.CaseInsFields = caseInsFields;
  AddAdvIndex(cursor, adv);
}

// The part shared by AddIndex and CopyTableTo. The caller supplies the cursor and holds the
// index-list flag; no transaction check is made here, because CopyTableTo calls it inside one.
void TKMRTable::AddAdvIndex(TKMRCursor* cursor, const TKMRAdvIndexDef& adv) {
  TKMRIndexDef index;
  // Converted before the lock is taken, so a definition that cannot be converted raises without
  // ever blocking other users.
  AdvIndexDefToEngine(adv, FieldDefs(), index);
  cursor->InitFieldDefs();
  const TKMRTableLockWaits& waits = TKMRTableLockWaits::Current();
  // With the default waits of 50 tries and sleeps of 50 to 100 ms, this gives up after roughly 2.5
  // to 5 seconds.
  if (!cursor->LockTable(tlExclusive, waits.AddIndexTries, false, waits.DelayMs))
    RaiseKMR(20228, "Cannot access table '%s' in exclusive mode. Table is open by another user", {tableName_});
  // Created only once the lock is held, so a refused lock is never released. It also releases the
  // lock when AddIndex raises.
  TFinally unlock([&] { cursor->UnlockTable(tlExclusive, false); });
  cursor->AddIndex(index);
  indexDefsCurrent_ = false;
}

void TKMRTable::DeleteIndex(const std::string& name) {
  TKMRDBFlagScope flag(*this, kFlagIndexList);
  std::unique_ptr<TKMRCursor> own;
  TKMRCursor* cursor = cursor_;
  // Same choice of cursor as in AddIndex: the open table's own, outside an edit, or a local one
  // for this call.
  if (cursor != nullptr) {
    CheckBrowseMode();
  } else {
    own = CreateLocalCursor();
    cursor = own.get();
  }
  CheckNoTransaction(*cursor, 20177, "DeleteIndex");
  cursor->InitFieldDefs();
  cursor->DeleteIndex(name);
  indexDefsCurrent_ = false;
}

void TKMRTable::OpenForRepair() {
  TKMRDBFlagScope flag(*this, kFlagRepair);
  repairing_ = true;
  TFinally clear([&] { repairing_ = false; });
  // The cursor is wanted only for what its creation does while repairing_ is set, so it is freed
  // at once. On leaving, repairing_ is cleared before the database flag.
  CreateLocalCursor().reset();
}

// ---- copies

bool TKMRTable::ImportTable(db::TDataSet& source, std::string& log, const db::TIndexDefs* indexDefs) {
  SetFiltered(false);
  CheckInactive();
  // Kept because the caller may pass a log that already holds text; success is judged by whether
  // this call added anything.
  const std::string logOnEntry = log;
  IndexDefs().Clear();
  AdvIndexDefs.Clear();
  FieldDefs().Clear();
  AdvFieldDefs.Clear();
  // An engine table gives its advanced fields and indexes, another engine dataset with a cursor
  // gives fields only, and any other dataset gives platform definitions. The indexDefs argument is
  // read only in the last case.
  if (auto* table = dynamic_cast<TKMRTable*>(&source)) {
    AdvFieldDefs.Assign(table->AdvFieldDefs.Count() ? table->AdvFieldDefs : table->StoredAdvFieldDefs);
    AdvIndexDefs.Assign(table->AdvIndexDefs, true);
  } else if (auto* engine = dynamic_cast<TKMRDataSet*>(&source); engine != nullptr && engine->Cursor() != nullptr) {
    TKMRCursor& c = *engine->Cursor();
    EngineFieldDefsToAdv(c.VisibleFieldDefs, c.FieldDefs, c.ConstraintDefs, AdvFieldDefs);
  } else {
    if (source.FieldDefs().Count() == 0 && source.Active()) source.FieldDefs().Updated = false;
    FieldDefs().Assign(source.FieldDefs());
    if (indexDefs != nullptr) {
      for (int32_t i = 0; i < indexDefs->Count(); ++i) {
        const db::TIndexDef& def = (*indexDefs)[i];
        // An index without a field list cannot be rebuilt from its definition. It is skipped and
        // logged, which also makes the final result false even if the records copy well.
        if (rtl::Trim(def.Fields).empty()) {
          log += rtl::Format("Cannot import index '%s'. Index type is not supported, index skipped", {def.Name});
          continue;
        }
        db::TIndexDef& added = IndexDefs().Add(def.Name, def.Fields, def.Options);
        added.DescFields = def.DescFields;
        added.CaseInsFields = def.CaseInsFields;
      }
      for (int32_t i = 0; i < IndexDefs().Count(); ++i)
        if (IndexDefs()[i].Name.empty()) {
          IndexDefs()[i].Name = "idxPrimaryKey";
          break;
        }
    }
  }
  try {
    CreateTable();
  } catch (const std::exception& e) {
    log += rtl::Format("Error importing table. Cannot create table due to error: %s\r\n", {std::string(e.what())});
    return false;
  }
  Open();
  // Declared before the unlock below, so it runs after it: the window ends, the table data is
  // unlocked, and then the table closes.
  TFinally close([&] { Close(); });
  cursor_->LockTableData();
  TFinally unlock([&] {
    WindowAfter(AfterImport);
    // The AfterImport handler has just run and may have closed this table, so the cursor is tested
    // again.
    if (cursor_ != nullptr) cursor_->UnlockTableData();
  });
  WindowBefore(BeforeImport, "Import Table...");
  TKMRRecordCopy copy;
  copy.TableName = tableName_;
  copy.Source = &source;
  copy.Dest = this;
  copy.IgnoreErrors = true;
  copy.Progress = [this](db::TDataSet&, int32_t percent, bool& cont) { WindowProgress(OnImportProgress, percent, cont); };
  std::string copyLog;
  bool cont = true;
  try {
    CopyRecords(copy, copyLog, cont);
  } catch (const std::exception& e) {
    // An error that ends the copy becomes log text like the errors of single records, so the
    // caller sees a false result rather than an exception.
    copyLog += e.what();
  }
  if (!copyLog.empty()) log += rtl::Format("Error importing table. Cannot copy data due to error: %s\r\n", {copyLog});
  return log == logOnEntry;
}

bool TKMRTable::CopyTable(const std::string& newTableName, std::string& log, bool& cont,
                          const std::string& targetFileName, const std::string& targetPassword, bool ignoreErrors,
                          bool overwrite, bool copyIndexes, int32_t progressStart, int32_t progressEnd) {
  return CopyTableTo(nullptr, newTableName, log, cont, targetFileName, targetPassword, ignoreErrors, overwrite,
                     copyIndexes, progressStart, progressEnd);
}

bool TKMRTable::CopyTableIntoNewFile(TKMRDatabase& newFile, std::string& log, bool& cont, int32_t progressStart,
                                     int32_t progressEnd) {
  // The copy keeps the table's name, takes the indexes along, overwrites nothing and ignores no
  // errors, so a failure raises instead of being logged.
  return CopyTableTo(&newFile, tableName_, log, cont, newFile.DatabaseFileName(), newFile.Password(), false, false,
                     true, progressStart, progressEnd);
}

// Copies definitions, then records, then possibly indexes into one of four targets: the given new
// file, another file opened here, the memory database, or this table's own database when no file
// name is given.
bool TKMRTable::CopyTableTo(TKMRDatabase* newFile, const std::string& newTableName, std::string& log, bool& cont,
                            const std::string& targetFileName, const std::string& targetPassword, bool ignoreErrors,
                            bool overwrite, bool copyIndexes, int32_t progressStart, int32_t progressEnd) {
  const bool wasActive = Active();
  db::TBookmark bookmark;
  // An open table is closed and opened afresh, so the copy starts from a new open; the bookmark
  // brings the caller's position back at the end.
  if (wasActive) {
    bookmark = GetBookmark();
    Close();
  }
  Open();
  std::unique_ptr<TKMRDatabase> opened;
  TKMRDatabase* target = newFile;
  // The copy table and the new-file table are declared later, so they are destroyed before this
  // closes the database opened here for the target.
  TFinally finish([&] {
    opened.reset();
    WindowAfter(AfterCopy);
    if (wasActive) {
      if (!bookmark.empty()) GotoBookmark(bookmark);
    } else {
      Close();
    }
  });
  // With ignoreErrors the text goes to the log and the caller gets false; otherwise it raises, so
  // the returns below are then not reached.
  auto failure = [&](int32_t code, const std::string& text) {
    if (!ignoreErrors) throw EKMRException(code, text);
    log += text;
    return false;
  };
  const bool memoryTarget = targetFileName == "MEMORY";
  if (!target && !targetFileName.empty() && !memoryTarget) {
    opened = std::make_unique<TKMRDatabase>();
    opened->SetDatabaseName(MakeUniqueName("TempDb"));
    opened->SetDatabaseFileName(targetFileName);
    opened->SetPassword(targetPassword);
    opened->SetSessionName(SessionName());
    opened->SetSilentMode(true);
    try {
      opened->OpenConnection();
    } catch (const std::exception&) {
      opened.reset();
      if (!ignoreErrors) throw;
      return false;
    }
    target = opened.get();
  }
  const std::string targetName = target ? target->DatabaseName() : memoryTarget ? std::string("MEMORY") : DatabaseName();
  // The table itself as the target: an overwrite would delete the source.
  const bool sameDatabase =
      (!target && !memoryTarget) ||
      (target && Database() != nullptr && !Database()->DatabaseFileName().empty() &&
       SameDatabaseFile(*target, *Database())) ||
      (memoryTarget && DatabaseName() == "MEMORY");
  if (sameDatabase && db::SameName(newTableName, tableName_))
    return failure(30447, rtl::Format("Cannot copy table '%s.%s' into it self", {targetName, newTableName}));
  // The check runs over the definitions, so a table opened with only some of its field objects is
  // refused instead of losing columns in the copy. It raises even with ignoreErrors.
  for (int32_t i = 0; i < FieldDefs().Count(); ++i)
    if (FindField(FieldDefs()[i].Name) == nullptr)
      RaiseKMR(20297, "Cannot copy table \"%s\". Field object for field \"%s\" is not created.",
               {tableName_, FieldDefs()[i].Name});
  WindowBefore(BeforeCopy, "Copy Table...");
  TKMRTable copy;
  copy.SetTableName(newTableName);
  if (targetFileName.empty()) {
    copy.SetInMemory(InMemory());
    copy.temporary_ = temporary_;
  }
  copy.SetSessionName(SessionName());
  copy.SetDatabaseName(targetName);
  // Taken from the stored definitions, not from AdvFieldDefs, which the application may have
  // changed.
  copy.AdvFieldDefs.Assign(StoredAdvFieldDefs);
  // A copy into another file that must take every record (a compaction) makes its indexes after
  // the records, each built at once from its sorted keys instead of key by key with each record.
  // A copy that skips failing records keeps them from the start: a record that breaks a unique
  // index is then refused and logged as any other.
  const bool indexesAfterRecords = copyIndexes && target != nullptr && !ignoreErrors;
  if (copyIndexes) copy.AdvIndexDefs.Assign(StoredAdvIndexDefs, true);
  TKMRAdvIndexDefs indexes;
  // The list is moved aside and cleared in the copy, so the creation makes no indexes; they are
  // added from here once the records are in.
  if (indexesAfterRecords) {
    indexes.Assign(copy.AdvIndexDefs, true);
    copy.AdvIndexDefs.Clear();
  }
  if (copy.Exists()) {
    if (!overwrite)
      return failure(memoryTarget ? 10515 : 30448, rtl::Format("Table '%s.%s' already exists", {targetName, newTableName}));
    copy.DeleteTable();
  }
  std::unique_ptr<TKMRNewFileTable> made;
  try {
    if (newFile)
      made = copy.CreateNewFileTable();
    else
      copy.CreateTable();
  } catch (const std::exception& e) {
    return failure(30450, rtl::Format("Create table '%s.%s' error: '%s'", {targetName, newTableName, std::string(e.what())}));
  }
  TKMRRecordCopy records;
  records.TableName = tableName_;
  records.Source = this;
  records.IgnoreErrors = ignoreErrors;
  records.Progress = [this](db::TDataSet&, int32_t percent, bool& goOn) { WindowProgress(OnCopyProgress, percent, goOn); };
  records.StartPercent = progressStart;
  records.EndPercent = progressEnd;
  if (made) {
    if (made->CanTakeStoredRecords(*this)) {
      // Made, filled and indexed in the new file's system session: no commit, no open of the copy.
      records.StoredInto = made.get();
      // Indexes must come after the records and before End, which closes the work on the new
      // table.
      const bool copied = CopyRecords(records, log, cont);
      for (int32_t i = 0; i < indexes.Count(); ++i) {
        TKMRIndexDef index;
        AdvIndexDefToEngine(indexes[i], copy.FieldDefs(), index);
        made->AddIndex(index);
      }
      made->End();
      return copied;
    }
    // The records go field by field through the copy's component, which sees the table once the
    // file's system session has written it.
    made->End();
    made.reset();
    TKMRNewFileTables(*newFile).Commit();
  }
  copy.Open();
  records.Dest = &copy;
  records.StoredCopy = target != nullptr && !ignoreErrors;
  // A copy into another file is invisible until that file is put in place: one commit for the
  // whole table, its records and the indexes built over them, instead of one per record and one
  // per index. The indexes are built through the copy's own open cursor.
  if (target) target->StartTransaction();
  bool copied = false;
  try {
    copied = CopyRecords(records, log, cont);
    // AddAdvIndex is called directly because AddIndex refuses to run in a transaction, and one was
    // started on the target above.
    if (indexes.Count() > 0) {
      TKMRDBFlagScope flag(copy, kFlagIndexList);
      for (int32_t i = 0; i < indexes.Count(); ++i) copy.AddAdvIndex(copy.Cursor(), indexes[i]);
    }
  } catch (...) {
    if (target) target->Rollback();
    throw;
  }
  if (target) target->Commit(false);
  copy.Close();
  return copied;
}

// The old table is renamed aside, a new one is created under its name from StoredAdvFieldDefs and
// StoredAdvIndexDefs, the records are copied over and the old table is deleted. Until that
// deletion, each failure handled here leads back to the old table.
bool TKMRTable::RestructureTable(std::string& log) {
  CheckInactive();
  const std::string name = tableName_;
  // The name is saved first because RenameTable changes tableName_; from here on this component
  // stands for the old copy. RestructuredTableOf recognises the form of this name.
  RenameTable(MakeUniqueName(kRestructurePrefix + name + "_"));
  TKMRTable fresh;
  fresh.SetTableName(name);
  fresh.SetInMemory(InMemory());
  fresh.temporary_ = temporary_;
  fresh.SetSessionName(SessionName());
  fresh.SetDatabaseName(DatabaseName());
  fresh.AdvFieldDefs.Assign(StoredAdvFieldDefs);
  fresh.AdvIndexDefs.Assign(StoredAdvIndexDefs, false);
  fresh.SuppressCreateIfMissing = SuppressCreateIfMissing;
  // Gives the old copy its name back (and drops a half-made new table).
  auto restore = [&] {
    // RenameTable refuses an active table, so this one is closed first. The new table must be gone
    // before the rename, since it occupies the name.
    if (Active()) Close();
    if (fresh.Active()) fresh.Close();
    if (fresh.Exists()) fresh.DeleteTable();
    RenameTable(name);
  };
  try {
    fresh.CreateTable();
  } catch (const std::exception& e) {
    log += rtl::Format("Error restructuring table. Cannot create table due to error: %s\r\n", {std::string(e.what())});
    restore();
    return false;
  }
  bool result = false;
  try {
    fresh.Open();
    TKMRAdvFieldDefs stored;
    // Saved and put back around Open, which may fill StoredAdvFieldDefs from the old table, while
    // MatchField below needs the wanted definitions.
    stored.Assign(StoredAdvFieldDefs);
    Open();
    StoredAdvFieldDefs.Assign(stored);
    WindowBefore(BeforeRestructure, "Restructure Table...");
    const bool filtered = Filtered();
    // A filter on the old table would hide records from the copy, and they would be lost with the
    // deletion.
    SetFiltered(false);
    {
      TFinally after([&] {
        SetFiltered(filtered);
        WindowAfter(AfterRestructure);
      });
      TKMRRecordCopy copy;
      copy.TableName = name;
      copy.Source = this;
      copy.Dest = &fresh;
      copy.IgnoreErrors = false;
      copy.MatchField = [this, &fresh](db::TField& from) -> db::TField* {
        // Fields are matched by FieldID, so a renamed one keeps its data: "Qty" with ID 3 goes to
        // "Amount" if the wanted definition with ID 3 has that name. A field without a match gives
        // null.
        const TKMRAdvFieldDef* def = AdvFieldDefs.FindFieldDef(from.FieldName());
        if (def == nullptr || def->FieldID < 0) return nullptr;
        for (int32_t i = 0; i < StoredAdvFieldDefs.Count(); ++i)
          if (StoredAdvFieldDefs[i].FieldID == def->FieldID) return fresh.FindField(StoredAdvFieldDefs[i].Name);
        return nullptr;
      };
      copy.Progress = [this](db::TDataSet&, int32_t percent, bool& cont) {
        WindowProgress(OnRestructureProgress, percent, cont);
      };
      copy.StartPercent = 0;
      copy.EndPercent = 99;
      bool cont = true;
      result = CopyRecords(copy, log, cont);
    }
    // Both are closed before the old table is deleted under its temporary name.
    Close();
    fresh.Close();
  } catch (...) {
    restore();
    throw;
  }
  // A copy that ends without success and without an error is undone just like one that raised.
  if (!result) {
    restore();
    return false;
  }
  // Deleting the old copy commits the restructure.
  try {
    DeleteTable();
  } catch (const std::exception& e) {
    // The new table is not dropped here. While the old copy still exists, RecoverRestructures
    // would choose it over the new one.
    log += rtl::Format("Error restructuring table. Cannot delete table due to error: %s\r\n", {std::string(e.what())});
    result = false;
  }
  // Until now tableName_ held the temporary name, which DeleteTable needed; the component now
  // stands for the new table.
  tableName_ = name;
  indexDefsCurrent_ = false;
  return result;
}

// Undoes restructures that stopped before the old copy was deleted and returns how many tables got
// their name back. It works with bare cursors on the database's session, without a table
// component.
int32_t TKMRTable::RecoverRestructures(TKMRDatabase& database) {
  TKMRLocalSession* session = database.EngineSession();
  if (session == nullptr || session->ReadOnly) return 0;
  std::vector<std::string> names;
  // The names are collected before anything changes, so the deletions and renames below do not
  // disturb the loop.
  session->GetTableNames(names);
  int32_t recovered = 0;
  for (const std::string& old : names) {
    const std::string name = RestructuredTableOf(old);
    if (name.empty()) continue;
    // With both "Items" and its OLD_ copy present, the restructure never reached its last step, so
    // "Items" may be incomplete. It is deleted, which also frees the name for the rename.
    if (session->TableExists(name)) {
      std::unique_ptr<TKMRCursor> half = NewLocalCursor();
      half->Session = session;
      half->TableName = name;
      half->Exclusive = true;
      half->DeleteTable();
    }
    std::unique_ptr<TKMRCursor> back = NewLocalCursor();
    back->Session = session;
    back->TableName = old;
    back->Exclusive = true;
    back->RenameTable(name);
    ++recovered;
  }
  return recovered;
}
