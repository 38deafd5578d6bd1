#include "engine/sql/algebra/KMRIndexDistinctScan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>

#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRSameName.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "engine/values/cursor/KMRScanCondition.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/rtl/Collation.h"

namespace {

// Past this share of the table's rows in runs, reading every row costs less than a key search
// per run.
constexpr int64_t kRowsPerRun = 16;
// The runs the walk makes room for before it reads the first.
constexpr int64_t kRunsAtOnce = 8;

// Integer numbers, dates and times: equal only as the same value.
bool ExactWhenEqual(TKMRBaseFieldType type) {
  return (type >= bftShortInt && type <= bftCardinal) || type == bftDate || type == bftTime;
}

bool OneCharacterText(const TKMRFieldDef& field) {
  return (field.BaseType == bftString || field.BaseType == bftChar) && field.Size == 1;
}

// Whether no other text of at most one character compares equal to the one-character text c
// (in the collation, case-sensitively or ignoring case); worked out once per character.
bool AloneInCollation(unsigned char c, bool ignoringCase = false) {
  static std::array<std::array<std::atomic<int8_t>, 256>, 2> known{};  // 0 unknown, 1 alone, 2 not
  std::atomic<int8_t>& slot = known[ignoringCase ? 1 : 0][c];
  const int8_t seen = slot.load(std::memory_order_relaxed);
  if (seen != 0) return seen == 1;
  const char mine = static_cast<char>(c);
  bool alone = c != 0 && rtl::CollateCompare(std::string_view(&mine, 1), std::string_view(), ignoringCase) != 0;
  for (int other = 1; alone && other < 256; ++other) {
    const char theirs = static_cast<char>(other);
    if (other != c &&
        rtl::CollateCompare(std::string_view(&mine, 1), std::string_view(&theirs, 1), ignoringCase) == 0)
      alone = false;
  }
  slot.store(alone ? 1 : 2, std::memory_order_relaxed);
  return alone;
}

}  // namespace

TKMRIndexDistinctScan::TKMRIndexDistinctScan(TKMROperandTable& table, std::string index, int32_t indexID,
                                             std::vector<int32_t> keyFields, bool ascending)
    : table_(table),
      index_(std::move(index)),
      indexID_(indexID),
      keyFields_(std::move(keyFields)),
      ascending_(ascending),
      found_(table) {}

TKMRIndexDistinctScan::~TKMRIndexDistinctScan() = default;

std::unique_ptr<TKMRIndexDistinctScan> TKMRIndexDistinctScan::Plan(TKMROperandTable& table,
                                                                   const std::vector<int32_t>& fieldNos) {
  TKMRCursor* cursor = table.Cursor();
  if (cursor == nullptr || cursor->IsFiltered() || fieldNos.empty()) return nullptr;
  // The cursor's definitions are the table's as it opened: not copied from the table again.
  const TKMRIndexDefs* defs = &cursor->IndexDefs;
  auto fieldNamed = [&](const std::string& name) {
    for (int32_t f = 0; f < cursor->FieldDefs.Count(); ++f)
      if (SameName(cursor->FieldDefs.GetItem(f)->Name, name)) return f;
    return -1;
  };
  const TKMRIndexDef* best = nullptr;
  int32_t bestAt = -1;
  bool bestAscending = false;
  std::vector<int32_t> bestFields;
  std::vector<int32_t> keyFields;
  // Keys are a few fields long: room for them at once, not grown field by field.
  keyFields.reserve(8);
  for (int32_t i = 0; i < defs->Count(); ++i) {
    const TKMRIndexDef* index = defs->GetItem(i);
    if (index == nullptr || index->IsTemporary()) continue;
    keyFields.clear();
    size_t covered = 0;
    bool ascending = true;
    for (int32_t c = 0; c < index->GetColumnCount(); ++c) {
      // A key no shorter than the best one found covers nothing better.
      if (best != nullptr && keyFields.size() >= bestFields.size()) break;
      const TKMRIndexColumn* column = index->GetColumn(c);
      const int32_t f = fieldNamed(column->FieldName);
      if (f < 0) break;
      const TKMRFieldDef& field = *cursor->FieldDefs.GetItem(f);
      const bool text = OneCharacterText(field);
      if (!text && !ExactWhenEqual(field.BaseType)) break;
      if (text && (column->CaseInsensitive != 0 || column->MaxIndexedSize < field.Size)) break;
      if (std::binary_search(fieldNos.begin(), fieldNos.end(), f) &&
          std::find(keyFields.begin(), keyFields.end(), f) == keyFields.end())
        ++covered;
      keyFields.push_back(f);
      ascending = ascending && column->Descending == 0;
      if (covered < fieldNos.size()) continue;
      // Of two keys as short, the first one stays.
      if (best == nullptr || keyFields.size() < bestFields.size()) {
        best = index;
        bestAt = i;
        bestFields.swap(keyFields);
        bestAscending = ascending;
      }
      break;
    }
  }
  if (best == nullptr) return nullptr;
  // The lookup by name takes the first definition whose name is the same ignoring case: one of
  // another length never is.
  int32_t indexID = best->ObjectID;
  for (int32_t i = 0; i < bestAt && indexID != -1; ++i) {
    const TKMRIndexDef* index = defs->GetItem(i);
    if (index == nullptr || index->Name.size() == best->Name.size()) indexID = -1;
  }
  return std::unique_ptr<TKMRIndexDistinctScan>(
      new TKMRIndexDistinctScan(table, best->Name, indexID, std::move(bestFields), bestAscending));
}

bool TKMRIndexDistinctScan::GivesDistinctInOrderOf(const std::vector<int32_t>& fieldNos) const {
  if (!ascending_ || fieldNos.empty()) return false;
  if (fieldNos == keyFields_) return true;
  return leading_ && std::equal(fieldNos.begin(), fieldNos.end(), keyFields_.begin() + 1, keyFields_.end());
}

bool TKMRIndexDistinctScan::CurrentIsProvable() {
  const TKMRCursor& cursor = *table_.Cursor();
  // The key fields straight from the record read for the run (as the cursor's field value gives
  // them: a text's bytes up to its terminator within the field).
  for (int32_t f : keyFields_) {
    const TKMRFieldDef& field = *cursor.FieldDefs.GetItem(f);
    if (ExactWhenEqual(field.BaseType) || IsNullBit(f, key_.data())) continue;
    const char* text = reinterpret_cast<const char*>(key_.data() + field.MemoryOffset);
    const size_t length = field.MemorySize <= 0 ? 0 : strnlen(text, static_cast<size_t>(field.MemorySize));
    if (length != 1 || !AloneInCollation(static_cast<unsigned char>(text[0]))) return false;
  }
  return true;
}

bool TKMRIndexDistinctScan::ReadCurrent(TKMRGetRecordMode mode) {
  TKMRCursor& cursor = *table_.Cursor();
  TKMRGetRecordResult result;
  {
    TKMRCursorBufferScope scope(cursor, key_.data());
    result = cursor.GetRecord(mode);
  }
  // Only the end of the table ends the walk; any other failure leaves it unproven.
  if (result != grOK && (mode == grmCurrent || result != grEOF)) failed_ = true;
  current_ = cursor.CurrentRecordID;
  return result == grOK;
}

bool TKMRIndexDistinctScan::StepToFirstRun() {
  TKMRCursor& cursor = *table_.Cursor();
  key_.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
  cursor.Bof = true;
  cursor.Eof = false;
  return ReadCurrent(grmNext);
}

bool TKMRIndexDistinctScan::SeekPast(uint8_t searchKind, int32_t fieldCount) {
  return SeekKeyFor(*table_.Cursor(), key_.data(), fieldCount, searchKind);
}

bool TKMRIndexDistinctScan::StepToNextRun() {
  return SeekPast(scanGreater, static_cast<int32_t>(keyFields_.size())) && ReadCurrent(grmCurrent);
}

void TKMRIndexDistinctScan::KeepToLeadingText(int32_t fieldNo, char text) {
  if (leading_ || keyFields_.empty() || fieldNo != keyFields_.front()) return;
  const TKMRCursor* cursor = table_.Cursor();
  if (cursor == nullptr || !OneCharacterText(*cursor->FieldDefs.GetItem(keyFields_.front()))) return;
  const auto c = static_cast<unsigned char>(text);
  if (!AloneInCollation(c) || !AloneInCollation(c, true)) return;
  leading_ = true;
  leadingText_ = text;
}

bool TKMRIndexDistinctScan::StepToLeadingRun() {
  TKMRCursor& cursor = *table_.Cursor();
  key_.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
  // The search record: the leading text, not NULL; the key's other fields are not compared.
  const int32_t f = keyFields_.front();
  const TKMRFieldDef& field = *cursor.FieldDefs.GetItem(f);
  SetNullBit(false, f, key_.data());
  key_[static_cast<size_t>(field.MemoryOffset)] = static_cast<uint8_t>(leadingText_);
  return SeekPast(scanGreaterOrEqual, 1) && ReadCurrent(grmCurrent);
}

bool TKMRIndexDistinctScan::InLeadingRuns() const {
  if (!leading_) return true;
  const int32_t f = keyFields_.front();
  if (IsNullBit(f, key_.data())) return false;
  const TKMRFieldDef& field = *table_.Cursor()->FieldDefs.GetItem(f);
  const char* text = reinterpret_cast<const char*>(key_.data() + field.MemoryOffset);
  return field.MemorySize > 0 && strnlen(text, static_cast<size_t>(field.MemorySize)) == 1 && text[0] == leadingText_;
}

void TKMRIndexDistinctScan::UseIndex(const std::string& name) {
  TKMRCursor& cursor = *table_.Cursor();
  cursor.SetIndexName(name);
  cursor.ResetRecordBitmap();
}

void TKMRIndexDistinctScan::UseScanIndex() {
  if (indexID_ == -1) {
    UseIndex(index_);
    return;
  }
  // The definitions are the ones the plan read (the same materialisation): no lookup.
  TKMRCursor& cursor = *table_.Cursor();
  cursor.IndexName = index_;
  cursor.IndexID = indexID_;
  cursor.ResetRecordBitmap();
}

bool TKMRIndexDistinctScan::Prove() {
  TKMRCursor& cursor = *table_.Cursor();
  const int64_t rows = cursor.GetRecordCount();
  // Only the cursor walks the index: the table component keeps its own index setting (and reads
  // nothing again for a switch), the rows being shown by their record ids.
  before_ = cursor.IndexName;
  UseScanIndex();
  const int64_t most = rows / kRowsPerRun;
  bool proven = true;
  runs_ = 0;
  // Room for a few runs at once (a walk worth taking has few): no regrowth while they come.
  found_.Clear(static_cast<size_t>(std::clamp<int64_t>(most, 1, kRunsAtOnce)));
  failed_ = false;
  for (bool more = leading_ ? StepToLeadingRun() : StepToFirstRun(); more && InLeadingRuns(); more = StepToNextRun()) {
    if (++runs_ > most || !CurrentIsProvable()) {
      proven = false;
      break;
    }
    found_.Add(current_, key_.data());
  }
  if (failed_) proven = false;
  if (!proven) {
    UseIndex(before_);
    table_.First();
  }
  return proven;
}

void TKMRIndexDistinctScan::ShowRun(size_t i) {
  at_ = i;
  eof_ = i >= found_.Size();
  if (!eof_) found_.Show(i);
}

void TKMRIndexDistinctScan::First() { ShowRun(0); }

void TKMRIndexDistinctScan::Next() {
  if (!eof_) ShowRun(at_ + 1);
}
