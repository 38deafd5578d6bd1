/*
 * Fills memory records with default values and AUTOINC numbers and copies records between the
 * memory and stored layouts, using the offsets and sizes kept in FieldDefs. Offsets must therefore
 * be calculated before a record is touched. The counters are a separate vector indexed by field
 * number, so a change to the set of fields calls for new counters; LoadFieldDefs and TakeFieldDefs
 * see to that themselves. A drawn number passes from NextAutoincValue through NextSequenceValue
 * into the record, and the session keeps a copy for GetLastAutoincValue.
 */
#include "engine/storage/table/KMRFieldManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// The largest value a field of this storage type holds (AUTOINC types only).
int64_t TypeMaximum(TKMRBaseFieldType type) {
  // Types not listed get the 64-bit maximum, which leaves a field's own MaxValue as the effective
  // limit.
  switch (type) {
    case bftShortInt: return std::numeric_limits<int8_t>::max();
    case bftSmallInt: return std::numeric_limits<int16_t>::max();
    case bftInteger: return std::numeric_limits<int32_t>::max();
    case bftByte: return std::numeric_limits<uint8_t>::max();
    case bftWord: return std::numeric_limits<uint16_t>::max();
    case bftCardinal: return std::numeric_limits<uint32_t>::max();
    default: return std::numeric_limits<int64_t>::max();
  }
}

// The field's value as a number of its storage type.
int64_t ReadNumber(const uint8_t* p, TKMRBaseFieldType type) {
  // The type decides how the same bytes are read: the byte FF is -1 as bftShortInt but 255 as
  // bftByte. This matters to ApplyAutoinc, where a value misread as large would push the counter
  // up.
  switch (type) {
    case bftShortInt: return kmr_le::Get<int8_t>(p);
    case bftSmallInt: return kmr_le::Get<int16_t>(p);
    case bftInteger: return kmr_le::Get<int32_t>(p);
    case bftByte: return kmr_le::Get<uint8_t>(p);
    case bftWord: return kmr_le::Get<uint16_t>(p);
    case bftCardinal: return kmr_le::Get<uint32_t>(p);
    default: return kmr_le::Get<int64_t>(p);
  }
}

// Writes the value's first size bytes (little-endian).
void WriteNumber(uint8_t* p, int64_t value, int32_t size) {
  // Little-endian order puts the low bytes first, so a short field takes a prefix: 300 in two
  // bytes is 2C 01. The clamp keeps the copy inside the 8-byte array, and bytes of a larger field
  // stay as they were.
  uint8_t bytes[8];
  kmr_le::Put<int64_t>(bytes, value);
  std::memcpy(p, bytes, static_cast<size_t>(std::clamp(size, 0, 8)));
}

}  // namespace

// Two limits are checked because the counters can be fewer than the fields: LoadAutoincState takes
// their number from the saved state. The codes 30402 and 30403 tell the cases apart.
void TKMRBaseFieldManager::CheckFieldNo(int32_t fieldNo) const {
  if (fieldNo < 0 || fieldNo >= FieldDefs->GetCount()) RaiseKMR(30402, "Field #%d not found", {fieldNo});
  if (fieldNo >= static_cast<int32_t>(AutoincCounters.size())) RaiseKMR(30403, "Field #%d not found", {fieldNo});
}

int64_t TKMRBaseFieldManager::NextAutoincValue(int32_t fieldNo) {
  CheckFieldNo(fieldNo);
  const TKMRFieldDef& f = *FieldDefs->GetItem(fieldNo);
  int64_t& counter = AutoincCounters[static_cast<size_t>(fieldNo)];
  // An increment of 0 counts as 1, since otherwise the counter would hand out the same number
  // again and again.
  const int64_t step = f.AutoincIncrement != 0 ? f.AutoincIncrement : 1;
  const int64_t typeMax = TypeMaximum(f.BaseType);
  // A MaxValue of 0 means that no limit was set. A MaxValue of 1000 on a bftShortInt field is cut
  // to 127, the most the field can hold.
  const int64_t max = f.AutoincMaxValue != 0 ? std::min(f.AutoincMaxValue, typeMax) : typeMax;
  int64_t next = 0;
  bool exceeded;
  // On overflow the counter keeps its old value, because next has wrapped and is meaningless.
  // Running off the top is treated like passing the maximum and may cycle; running off the bottom
  // raises even for a cycled field.
  if (__builtin_add_overflow(counter, step, &next)) {
    if (step < 0) RaiseKMR(kAutoincOverflowCode, "Autoinc value out of range for field '%s'", {f.Name});
    exceeded = true;
  } else {
    counter = next;
    exceeded = next > max;
  }
  if (exceeded) {
    if (!f.AutoincCycled) RaiseKMR(20160, "Autoinc max value exceeded for field '%s'", {f.Name});
    // The minimum is itself the value handed out, without a step added. With minimum 1, maximum 3
    // and step 1, a counter at 3 reaches 4, is set to 1 and returns 1.
    counter = f.AutoincMinValue;
  }
  return counter;
}

// Stored under the field's ObjectID, the key GetLastAutoincValue searches by. The session takes
// ownership of the object, and without a session nothing is remembered.
void TKMRBaseFieldManager::RememberValue(TKMRBaseSession* session, const TKMRFieldDef& field, int64_t value) {
  if (session) session->AddNamedObject(std::make_unique<TKMRSessionNamedObjectSequenceValue>(field.ObjectID, value));
}

int64_t TKMRBaseFieldManager::NextSequenceValue(TKMRBaseSession* session, int32_t fieldNo) {
  const int64_t v = NextAutoincValue(fieldNo);
  RememberValue(session, *FieldDefs->GetItem(fieldNo), v);
  return v;
}

// The session's own value wins. Without one, a multi-user session gets an error, as the shared
// counter may hold a number drawn by somebody else. Otherwise the counter answers, or 0 for a
// field that is not AUTOINC.
int64_t TKMRBaseFieldManager::GetLastAutoincValue(TKMRBaseSession* session, int32_t fieldNo) {
  CheckFieldNo(fieldNo);
  const TKMRFieldDef& f = *FieldDefs->GetItem(fieldNo);
  if (session) {
    if (auto* v = dynamic_cast<TKMRSessionNamedObjectSequenceValue*>(session->FindNamedObjectByID(f.ObjectID)))
      return v->Value;
    if (session->MultiUser)
      RaiseKMR(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first", {f.Name});
  }
  return IsAutoincAdvancedType(f.AdvancedType) ? AutoincCounters[static_cast<size_t>(fieldNo)] : 0;
}

void TKMRBaseFieldManager::RaiseAutoincCounter(TKMRBaseSession* session, int32_t fieldNo, int64_t value) {
  CheckFieldNo(fieldNo);
  int64_t& counter = AutoincCounters[static_cast<size_t>(fieldNo)];
  // With the counter at 10, an explicit 7 changes nothing and is not remembered by the session
  // either, while 15 moves the counter so that the next number with step 1 is 16.
  if (counter >= value) return;
  counter = value;
  RememberValue(session, *FieldDefs->GetItem(fieldNo), value);
}

void TKMRBaseFieldManager::ApplyAutoinc(TKMRBaseSession* session, uint8_t* recordBuffer) {
  // Asked by every insert: most tables have no counter to apply.
  if (!FieldDefs->HasAutoincFields()) return;
  for (int32_t n = 0; n < FieldDefs->GetCount(); ++n) {
    const TKMRFieldDef& f = *FieldDefs->GetItem(n);
    if (!IsAutoincAdvancedType(f.AdvancedType)) continue;
    uint8_t* p = recordBuffer + f.MemoryOffset;
    // The null bit alone decides: an explicit 0 is a value and draws no number. The bit is cleared
    // after the write, otherwise the new number would still read as NULL.
    if (IsNullBit(n, recordBuffer)) {
      WriteNumber(p, NextSequenceValue(session, n), f.MemorySize);
      SetNullBit(false, n, recordBuffer);
    } else {
      RaiseAutoincCounter(session, n, ReadNumber(p, f.BaseType));
    }
  }
}

// Defaults are written without looking at the null bits, so this belongs on a new buffer, before
// the user's values are set. On a filled one it would overwrite them.
void TKMRBaseFieldManager::ApplyDefaults(TKMRBaseSession* /*session*/, uint8_t* recordBuffer) {
  for (int32_t n = 0; n < FieldDefs->GetCount(); ++n) {
    const TKMRFieldDef& f = *FieldDefs->GetItem(n);
    // This test also covers fields with a DefaultExpression: the expression is evaluated only when
    // DefaultValue is not NULL.
    if (IsBlobBaseType(f.BaseType) || f.DefaultValue.IsNull()) continue;
    TKMRVariant value;
    if (f.DefaultExpression) {
      const TKMRVariant* result = f.DefaultExpression->GetValue(true);
      if (result == nullptr || result->IsNull()) continue;  // the field stays NULL
      value.Assign(*result, true);
    } else {
      value.Assign(f.DefaultValue, true);
    }
    if (value.DataType != f.BaseType) value.ConvertTo(f.BaseType);
    if (value.IsNull()) continue;
    // At most the field's memory size; a text cut to the field keeps its terminator.
    uint8_t* p = recordBuffer + f.MemoryOffset;
    const size_t size = static_cast<size_t>(f.MemorySize);
    // A 4-byte value in a 10-byte field copies 4 bytes and clears the other 6, so no old bytes
    // remain. A negative DataSize counts as 0.
    const size_t n8 = std::min(static_cast<size_t>(std::max(value.DataSize, 0)), size);
    std::memcpy(p, value.Data, n8);
    std::memset(p + n8, 0, size - n8);
    // A 12-byte wide text in a 10-byte field is cut to 10 bytes, of which the last 2 become the
    // terminator, leaving four characters. The inner size test keeps the write from starting
    // before the field.
    if (IsStringBaseType(f.BaseType) && static_cast<size_t>(value.DataSize) > size) {
      const size_t unit = IsWideBaseType(f.BaseType) ? 2 : 1;
      if (size >= unit) std::memset(p + size - unit, 0, unit);
    }
    SetNullBit(false, n, recordBuffer);
  }
}

void TKMRBaseFieldManager::LoadFieldDefs(rtl::TStream& stream) {
  FieldDefs->LoadFromStream(stream);
  // Both steps depend on the loaded definitions: the offsets on their sizes, the counters on their
  // number and initial values.
  CalculateOffsets();
  InitAutoincCounters();
}

void TKMRBaseFieldManager::TakeFieldDefs(std::shared_ptr<TKMRFieldDefs> defs) {
  // Offsets are not recalculated, because that would write to definitions which others may be
  // reading. They have to arrive laid out.
  FieldDefs = std::move(defs);
  InitAutoincCounters();
}

void TKMRBaseFieldManager::OwnFieldDefs() {
  // A sole owner may change its definitions in place. Otherwise a copy replaces them, so field
  // pointers taken from FieldDefs earlier still refer to the shared set and must be fetched again.
  // The counters are not touched.
  if (FieldDefs.use_count() <= 1) return;
  auto own = std::make_shared<TKMRFieldDefs>();
  own->Assign(*FieldDefs);
  own->CalculateOffsets();
  FieldDefs = std::move(own);
}

void TKMRBaseFieldManager::SaveFieldDefs(rtl::TStream& stream) const { FieldDefs->SaveToStream(stream); }

void TKMRBaseFieldManager::LoadAutoincState(const uint8_t* buffer, int32_t bufferSize, int32_t& offset) {
  if (offset < 0 || bufferSize - offset < 4) RaiseKMR(kAutoincStateDamagedCode, "Invalid autoinc state");
  const int32_t count = kmr_le::Get<int32_t>(buffer + offset);
  // Checked in 64 bits, since a count of 536870912 times 8 would wrap to 0 in 32. A 28-byte buffer
  // read from offset 0 has room for (28 - 4) / 8 = 3 counters. Both checks come before any
  // assignment, so a refused state leaves the counters and offset unchanged.
  if (count < 0 || static_cast<int64_t>(count) * 8 > static_cast<int64_t>(bufferSize) - offset - 4)
    RaiseKMR(kAutoincStateDamagedCode, "Invalid autoinc state");
  AutoincCounters.assign(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i)
    AutoincCounters[static_cast<size_t>(i)] = kmr_le::Get<int64_t>(buffer + offset + 4 + 8 * i);
  offset += 4 + 8 * count;
}

// There is no size to check against: the caller must provide AutoincStateSize() bytes from offset
// on.
void TKMRBaseFieldManager::SaveAutoincState(uint8_t* buffer, int32_t& offset) const {
  const auto count = static_cast<int32_t>(AutoincCounters.size());
  kmr_le::Put<int32_t>(buffer + offset, count);
  for (int32_t i = 0; i < count; ++i)
    kmr_le::Put<int64_t>(buffer + offset + 4 + 8 * i, AutoincCounters[static_cast<size_t>(i)]);
  offset += 4 + 8 * count;
}

void TKMRBaseFieldManager::CalculateOffsets() { FieldDefs->CalculateOffsets(); }

void TKMRBaseFieldManager::InitAutoincCounters() {
  // Discards all current counters, so a saved state has to be loaded after this, not before.
  AutoincCounters.assign(static_cast<size_t>(FieldDefs->GetCount()), 0);
  for (int32_t n = 0; n < FieldDefs->GetCount(); ++n) {
    const TKMRFieldDef& f = *FieldDefs->GetItem(n);
    // The initial value is the one before the first number: with initial value 0 and step 1 the
    // first record gets 1.
    if (IsAutoincAdvancedType(f.AdvancedType)) AutoincCounters[static_cast<size_t>(n)] = f.AutoincInitialValue;
  }
}

void TKMRBaseFieldManager::StoredRecordToBuffer(const uint8_t* storedRecord, uint8_t* buffer) const {
  // When FieldDefs offers copy runs, neighbouring fields move in one block. A null result means
  // that the layout has no such runs and the field loop below does the work.
  if (const std::vector<TKMRRecordCopyRun>* runs = FieldDefs->StoredToMemoryRuns()) {
    for (const TKMRRecordCopyRun& run : *runs) {
      std::memcpy(buffer + run.MemoryOffset, storedRecord + run.StoredOffset, static_cast<size_t>(run.Size));
      // Clears the bytes a field has in memory beyond its stored ones, which the copy does not
      // fill.
      if (run.ZeroSize > 0) std::memset(buffer + run.MemoryOffset + run.Size, 0, static_cast<size_t>(run.ZeroSize));
    }
    return;
  }
  // Clearing the whole buffer first zeroes the gaps between fields and the tails beyond
  // StoredSize. The null bitmap leads the record in both layouts and is copied separately.
  std::memset(buffer, 0, static_cast<size_t>(FieldDefs->GetMemoryRecordSize()));
  std::memcpy(buffer, storedRecord, static_cast<size_t>(FieldDefs->GetNullBitmapSize()));
  for (int32_t n = 0; n < FieldDefs->GetCount(); ++n) {
    const TKMRFieldDef& f = *FieldDefs->GetItem(n);
    std::memcpy(buffer + f.MemoryOffset, storedRecord + f.StoredOffset, static_cast<size_t>(f.StoredSize));
  }
}

void TKMRBaseFieldManager::BufferToStoredRecord(const uint8_t* buffer, uint8_t* storedRecord) const {
  // The runs of a gapless layout cover the whole stored record: nothing is left to clear.
  if (const std::vector<TKMRRecordCopyRun>* runs = FieldDefs->StoredToMemoryRuns()) {
    // ZeroSize plays no part in this direction, as those bytes exist in memory alone.
    for (const TKMRRecordCopyRun& run : *runs)
      std::memcpy(storedRecord + run.StoredOffset, buffer + run.MemoryOffset, static_cast<size_t>(run.Size));
    return;
  }
  // Gaps would otherwise carry whatever the target held before into the stored record.
  std::memset(storedRecord, 0, static_cast<size_t>(FieldDefs->GetStoredRecordSize()));
  std::memcpy(storedRecord, buffer, static_cast<size_t>(FieldDefs->GetNullBitmapSize()));
  for (int32_t n = 0; n < FieldDefs->GetCount(); ++n) {
    const TKMRFieldDef& f = *FieldDefs->GetItem(n);
    std::memcpy(storedRecord + f.StoredOffset, buffer + f.MemoryOffset, static_cast<size_t>(f.StoredSize));
  }
}

// Compares bytes, not values: the null bitmaps first, then StoredSize bytes of each field,
// ignoring the rest of its memory. For a BLOB field that means what the record itself holds, not
// the contents stored elsewhere.
bool TKMRBaseFieldManager::RecordsEqual(const uint8_t* buffer1, const uint8_t* buffer2) const {
  if (std::memcmp(buffer1, buffer2, static_cast<size_t>(FieldDefs->GetNullBitmapSize())) != 0) return false;
  for (int32_t n = 0; n < FieldDefs->GetCount(); ++n) {
    const TKMRFieldDef& f = *FieldDefs->GetItem(n);
    if (std::memcmp(buffer1 + f.MemoryOffset, buffer2 + f.MemoryOffset, static_cast<size_t>(f.StoredSize)) != 0)
      return false;
  }
  return true;
}

bool TKMRBaseFieldManager::HasBlobFields() const {
  // Spares tables without BLOB fields the walk below.
  if (!FieldDefs->HasBlobFields()) return false;
  bool any = false;
  for (int32_t n = 0; n < FieldDefs->GetCount(); ++n) {
    const TKMRFieldDef& f = *FieldDefs->GetItem(n);
    if (!IsBlobBaseType(f.BaseType)) continue;
    if (f.BlobBlockSize <= 0) RaiseKMR(10421, "BLOB block size should be > 0 for field %s", {f.Name});
    // The loop goes on after the first BLOB field so that the block size of each one is checked.
    // Callers must expect 10421 from what looks like a plain question.
    any = true;
  }
  return any;
}
