#include "engine/sql/components/KMRQuery.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQueryProviderText.h"
#include "engine/sql/components/KMRQueryTable.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataTexts.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace {

// A colon written as the quoted text ":" is no parameter marker: it is hidden from the parser.
constexpr std::string_view kQuotedColon = "\":\"";
constexpr std::string_view kCutColon = "\"<cut colon>\"";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The query's bound database component's SilentMode, switched on for the lifetime of the scope.
class SilentScope {
 public:
  explicit SilentScope(TKMRDatabase* database) : database_(database) {
    if (database_ == nullptr) return;
    was_ = database_->SilentMode();
    database_->SetSilentMode(true);
  }
  ~SilentScope() {
    if (database_ != nullptr) database_->SetSilentMode(was_);
  }
  SilentScope(const SilentScope&) = delete;
  SilentScope& operator=(const SilentScope&) = delete;

 private:
  TKMRDatabase* database_;
  bool was_ = false;
};

}  // namespace

TKMRQuery::TKMRQuery(db::TComponent* owner) : TKMRDataSet(owner), dataLink_(*this) {
  SetShowsResult(true);
  sql_.OnChange = [this] { SQLChanged(); };
}

TKMRQuery::~TKMRQuery() {
  sql_.OnChange = nullptr;
  try {
    Disconnect();
  } catch (...) {
    // A destructor does not throw; the close's error has nobody to go to.
  }
  dataLink_.SetDataSource(nullptr);
}

void TKMRQuery::SetSQL(std::vector<std::string> lines) {
  if (lines == sql_.Lines()) return;
  TKMRDataSet::Disconnect();
  sql_.BeginUpdate();
  sql_.Assign(std::move(lines));
  sql_.EndUpdate();
}

void TKMRQuery::SQLChanged() {
  parsedIsText_ = false;
  Disconnect();
  if (!ParamCheck) return;
  std::string text = sql_.Text();
  if (text.find(':') == std::string::npos) {
    // A text without a colon has no parameter marker (and no quoted colon to hide): it has no
    // parameters and is its own parsed text.
    params_.Clear();
    parsedText_ = std::move(text);
    parsedIsText_ = true;
    return;
  }
  text = ReplaceAll(std::move(text), kQuotedColon, kCutColon);
  parsedText_ = ReplaceAll(params_.ParseSQL(text, true), kCutColon, kQuotedColon);
}

void TKMRQuery::SetDataSource(db::TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) db::DatabaseError(db::kSCircularDataLink, this);
  dataLink_.SetDataSource(source);
}

void TKMRQuery::SetPrepared(bool value) {
  if (Cursor() != nullptr) {
    if (value) RaiseKMR(30141, "Cannot perform this operation on an open dataset");
    // The result cursor is the external one, owned by the processor: it is only forgotten here
    // and freed with the processor.
    DestroyCursor();
  }
  if (prepared_ == value) return;
  if (value) {
    savedRowsAffected_ = -1;
    noResultSet_ = true;
    // The text made at the SQL's last change serves while it is the text and no change waits.
    std::string made;
    const std::string& text = parsedIsText_ && sql_.UpdateCount() == 0 ? parsedText_ : (made = sql_.Text());
    if (text.size() < 2) RaiseKMR(30142, "No SQL statement available");
    // The kept processor serves when it was made with this query's flags; it knows its text.
    if (spare_ && spare_->RequestLive == (RequestLive ? 1 : 0) && spare_->InMemory == (InMemory() ? 1 : 0)) {
      processor_ = std::move(spare_);
      processor_->ResultReadOnly = 0;
      processor_->RowsAffected = 0;
    } else {
      spare_.reset();
      processor_ = std::make_unique<TKMRLocalSQLProcessor>(*this);
    }
    processor_->SetSQLText(text);
  } else {
    if (noResultSet_ && processor_) savedRowsAffected_ = static_cast<int32_t>(processor_->RowsAffected);
    if (processor_) {
      processor_->FreeStatements();
      spare_ = std::move(processor_);
    }
  }
  prepared_ = value;
}

void TKMRQuery::UnPrepare() {
  SetPrepared(false);
  // Unpreparing lets go of the statement kept for the next run as well.
  if (spare_) spare_->DropStatements();
  TKMRDataSet::SetDBFlag(1, false);
}

void TKMRQuery::Disconnect() {
  Close();
  UnPrepare();
}

void TKMRQuery::SetDBFlag(int32_t flag, bool value) {
  // The last flag cleared ends the preparation before the database is let go.
  if (!value && DBFlag(flag) && (DBFlags() & ~(1u << flag)) == 0) SetPrepared(false);
  TKMRDataSet::SetDBFlag(flag, value);
}

int32_t TKMRQuery::RowsAffected() const {
  return prepared_ && processor_ ? static_cast<int32_t>(processor_->RowsAffected) : savedRowsAffected_;
}

TKMRCursor* TKMRQuery::CreateCursor() {
  SilentScope silent(Database());
  return Execute(true);
}

TKMRCursor* TKMRQuery::Execute(bool open) {
  if (sql_.Count() == 0) RaiseKMR(20034, "No SQL statement available");
  SetPrepared(true);
  if (DataSource() != nullptr && DataSource()->DataSet() != nullptr) SetParamsFromMaster();
  if (params_.Count() > 0) BindParams();
  TKMRCursor* cursor = nullptr;
  if (open) {
    cursor = processor_->ExecuteStatements();
    SetExternalCursor(cursor);
    // The result's cursor has just read its table's definitions as it opened.
    cursorDefinitionsFresh_ = cursor != nullptr;
    SetReadOnly(processor_->ResultReadOnly != 0 || (Database() != nullptr && Database()->ReadOnly()));
  } else {
    processor_->ExecuteNoResult();
  }
  noResultSet_ = cursor == nullptr;
  return cursor;
}

void TKMRQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(2, true);
  try {
    Execute(false);
  } catch (...) {
    SetDBFlag(2, false);
    throw;
  }
  SetDBFlag(2, false);
}

void TKMRQuery::SetParamsFromMaster() {
  db::TDataSet& master = *DataSource()->DataSet();
  for (int32_t i = 0; i < params_.Count(); ++i) {
    db::TParam& param = params_[i];
    if (param.Bound) continue;
    param.AssignField(master.FieldByName(param.Name));
    param.Bound = false;
    if (param.IsNull()) param.DataType = db::ftInteger;
  }
}

void TKMRQuery::BindParams() {
  // The values of the same parameters as last time go into the same objects, each as into a new
  // one (NULL, no type) that keeps its block.
  bool same = boundParams_.Count() == params_.Count();
  for (int32_t i = 0; same && i < params_.Count(); ++i) same = boundParams_.Items(i).Name == params_[i].Name;
  if (!same) boundParams_.Clear();
  for (int32_t i = 0; i < params_.Count(); ++i) {
    const db::TParam& param = params_[i];
    TKMRSQLParam& value = same ? boundParams_.Items(i) : boundParams_.AddParam();
    if (same) {
      value.SetNull();
      value.DataType = bftUnknown;
    } else {
      value.Name = param.Name;
    }
    if (param.IsNull()) {
      if (param.DataType != db::ftUnknown)
        value.Clear(AdvancedToBaseType(FieldTypeToAdvancedType(static_cast<uint8_t>(param.DataType))));
      continue;
    }
    switch (param.DataType) {
      case db::ftUnknown: break;
      case db::ftTime: value.SetAsTime(param.AsDateTime()); break;
      case db::ftBlob:
      case db::ftGraphic: {
        const std::string bytes = param.AsString();
        value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, bftBlob);
        break;
      }
      case db::ftMemo:
      case db::ftFmtMemo: value.SetAsString(param.AsString()); break;
      default: value.SetAsVariant(param.Value()); break;
    }
  }
}

void TKMRQuery::RefreshParams() {
  DisableControls();
  try {
    db::TDataSet* master = DataSource() != nullptr ? DataSource()->DataSet() : nullptr;
    if (master != nullptr && master->Active() && master->State() != db::TDataSetState::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TKMRQuery::InternalRefresh() {
  if (!Active()) return;
  if (ReadOnly()) {
    Close();
    Open();
    return;
  }
  TKMRDataSet::InternalRefresh();
}

bool TKMRQuery::RecordsStayAsRead() { return Cursor() != nullptr && Cursor()->Temporary; }

void TKMRQuery::PSSetCommandText(const std::string& text) {
  if (!text.empty()) sql_.SetText(text);
}

std::string TKMRQuery::PSGetTableName() { return SelectTableName(sql_.Text()); }

db::TIndexDef* TKMRQuery::PSGetDefaultOrder() {
  if (db::TIndexDef* base = TKMRDataSet::PSGetDefaultOrder()) return base;
  defaultOrder_ = OrderByIndex(sql_.Text());
  return defaultOrder_.get();
}

void TKMRQuery::PSSetParams(const db::TParams& params) {
  if (params.Count() > 0) SetParams(params);
  Close();
}

std::unique_ptr<TKMRExprTable> TKMRQuery::OpenTable(const std::string& sessionName, const std::string& databaseName,
                                                    const std::string& tableName, bool inMemory) {
  return std::make_unique<TKMRQueryTable>(sessionName, databaseName, tableName, inMemory);
}

int32_t TKMRDataSet::PSExecuteStatement(const std::string& sql, const db::TParams& params) {
  TKMRQuery query;
  query.SetDatabaseName(DatabaseName());
  query.SetSessionName(SessionName());
  query.SetInMemory(InMemory());
  query.SQL().SetText(sql);
  query.SetParams(params);
  query.ExecSQL();
  return query.RowsAffected();
}
