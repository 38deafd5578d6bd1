// The field manager: AUTOINC counters (increment, range, cycling, explicit values read by the
// field's type, checked arithmetic, per-session last values), defaults, record layouts and
// record equality, and the saved AUTOINC state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/expressions/KMRExpression.h"
#include "tests/engine/storage/support/StorageTestSupport.h"
#include "tests/engine/storage/support/TestTable.h"

namespace {

using storagetest::NativeErrorOf;
using storagetest::TestTable;

// Each call moves the field's shared counter on, so two sequences in a row continue one another
// unless the counters are initialised in between. An error from the manager passes straight
// through to the test.
std::vector<int64_t> Sequence(TKMRBaseFieldManager& fm, int32_t field, int n) {
  std::vector<int64_t> values;
  for (int i = 0; i < n; ++i) values.push_back(fm.NextAutoincValue(field));
  return values;
}

TEST(FieldManagerAutoinc, IncrementRangeAndCycling) {
  TestTable t;
  const int32_t f = t.AddField("ID", aftAutoInc);
  TKMRBaseFieldManager& fm = *t.FieldManager;
  t.Field(f).AutoincIncrement = 0;  // still counts by one
  EXPECT_EQ(Sequence(fm, f, 3), (std::vector<int64_t>{1, 2, 3}));
  // The minimum is put above the first value on purpose: it tells where counting starts apart from
  // where a cycle restarts.
  t.Field(f).AutoincMaxValue = 5;
  t.Field(f).AutoincMinValue = 2;
  t.Field(f).AutoincCycled = 1;
  // The counter stands at 3 here, so without this the next sequence would begin at 4.
  fm.InitAutoincCounters();
  // Counting still begins at 1, below the minimum of 2. The minimum comes in only when 5 is
  // passed, so 2 follows 5.
  EXPECT_EQ(Sequence(fm, f, 7), (std::vector<int64_t>{1, 2, 3, 4, 5, 2, 3}));
  t.Field(f).AutoincCycled = 0;
  fm.InitAutoincCounters();
  EXPECT_EQ(Sequence(fm, f, 5), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  // The maximum itself is handed out; the sixth call, which would give 6, is the one that raises.
  EXPECT_EQ(NativeErrorOf([&] { fm.NextAutoincValue(f); }), 20160);
  // Two different failures: 7 is no field of this table, while below the field exists but has no
  // counter slot.
  EXPECT_EQ(NativeErrorOf([&] { fm.NextAutoincValue(7); }), 30402);
  fm.AutoincCounters.clear();
  EXPECT_EQ(NativeErrorOf([&] { fm.NextAutoincValue(f); }), 30403);
}

TEST(FieldManagerAutoinc, CounterNeverPassesTheFieldsType) {
  // 255 is the last AUTOINCBYTE value: 256 would be written as 0.
  TestTable t;
  const int32_t f = t.AddField("ID", aftAutoIncByte);
  // A counter holds the last value given, not the next one, so 254 here makes 255 the next result.
  t.FieldManager->AutoincCounters[static_cast<size_t>(f)] = 254;
  EXPECT_EQ(t.FieldManager->NextAutoincValue(f), 255);
  EXPECT_EQ(NativeErrorOf([&] { t.FieldManager->NextAutoincValue(f); }), 20160);
  // A cycled field starts again at its minimum instead.
  t.Field(f).AutoincCycled = 1;
  t.Field(f).AutoincMinValue = 1;
  // The counter is set to the last value of the type again, so this call has to wrap whatever the
  // refused call left behind. No maximum is set on the field, so the limit comes from the type
  // alone.
  t.FieldManager->AutoincCounters[static_cast<size_t>(f)] = 255;
  EXPECT_EQ(t.FieldManager->NextAutoincValue(f), 1);
  // A LARGEINT counter at the top of int64 does not wrap to a negative value.
  TestTable big;
  const int32_t g = big.AddField("ID", aftAutoIncLargeInt);
  big.FieldManager->AutoincCounters[static_cast<size_t>(g)] = INT64_MAX;
  EXPECT_EQ(NativeErrorOf([&] { big.FieldManager->NextAutoincValue(g); }), 20160);
  // The lower end needs the same check: counting down from INT64_MIN would overflow just as
  // counting up from INT64_MAX does.
  big.Field(g).AutoincIncrement = -1;
  big.FieldManager->AutoincCounters[static_cast<size_t>(g)] = INT64_MIN;
  EXPECT_EQ(NativeErrorOf([&] { big.FieldManager->NextAutoincValue(g); }), kAutoincOverflowCode);
}

TEST(FieldManagerAutoinc, ApplyAutoincFillsNullsAndExplicitValuesRaiseTheCounter) {
  TestTable t;
  const int32_t small = t.AddField("S", aftAutoIncShortInt);
  const int32_t id = t.AddField("ID", aftAutoInc);
  TKMRBaseSession session;
  TKMRBaseFieldManager& fm = *t.FieldManager;
  std::vector<uint8_t> r = t.NewRecord();
  // Both AUTOINC fields are NULL in a new record, so this one call generates a value for each of
  // them: S and ID both become 1.
  fm.ApplyAutoinc(&session, r.data());
  EXPECT_FALSE(IsNullBit(id, r.data()));
  EXPECT_EQ(kmr_le::Get<int32_t>(r.data() + t.Field(id).MemoryOffset), 1);
  EXPECT_EQ(fm.GetLastAutoincValue(&session, id), 1);
  // Explicit 100 raises the counter; the next generated value is 101.
  r = t.NewRecord();
  // S stays NULL in this record, so it is generated a second time and its counter goes to 2 while
  // ID takes the explicit value.
  t.SetInteger(r, id, 100);
  fm.ApplyAutoinc(&session, r.data());
  EXPECT_EQ(fm.NextAutoincValue(id), 101);
  // Explicit values below the counter, and negative ones of signed types, leave it.
  r = t.NewRecord();
  t.SetInteger(r, id, -5);
  // As one byte, -5 is 0xFB, which read without a sign would be 251 and lift the counter from 2 to
  // 251. The null bit is cleared by hand below, or the value would count as missing and be
  // replaced by a generated one.
  r[static_cast<size_t>(t.Field(small).MemoryOffset)] = static_cast<uint8_t>(-5);
  SetNullBit(false, small, r.data());
  fm.ApplyAutoinc(&session, r.data());
  EXPECT_EQ(fm.AutoincCounters[static_cast<size_t>(id)], 101);
  // S was generated twice (1, 2); the explicit -5 is not read as 251.
  EXPECT_EQ(fm.AutoincCounters[static_cast<size_t>(small)], 2);
}

TEST(FieldManagerAutoinc, LastValuePerSession) {
  TestTable t;
  const int32_t id = t.AddField("ID", aftAutoInc);
  const int32_t n = t.AddField("N", aftInteger);
  TKMRBaseSession single;
  // No session has generated anything yet; a session that is not multi-user is answered from the
  // shared counter, so it sees 41 at once. A field that is not AUTOINC answers 0.
  t.FieldManager->AutoincCounters[static_cast<size_t>(id)] = 41;
  EXPECT_EQ(t.FieldManager->GetLastAutoincValue(&single, id), 41);
  EXPECT_EQ(t.FieldManager->GetLastAutoincValue(&single, n), 0);
  TKMRBaseSession multi;
  multi.MultiUser = true;
  // A multi-user session is told only about values it generated itself, so before its first one
  // there is nothing to answer and the call raises, although the counter holds 41.
  EXPECT_EQ(NativeErrorOf([&] { t.FieldManager->GetLastAutoincValue(&multi, id); }), 30012);
  EXPECT_EQ(t.FieldManager->NextSequenceValue(&multi, id), 42);
  // The other session moves the shared counter to 43. The order matters: only after this step do
  // the shared counter and the multi-user session's own last value (42) differ.
  t.FieldManager->NextSequenceValue(&single, id);
  EXPECT_EQ(t.FieldManager->GetLastAutoincValue(&multi, id), 42);
  EXPECT_EQ(t.FieldManager->GetLastAutoincValue(&single, id), 43);
}

TEST(FieldManagerDefaults, WrittenWithinTheFieldAndNeverIntoBlobs) {
  TestTable t;
  const int32_t s = t.AddField("S", aftString, 5);
  const int32_t n = t.AddField("N", aftInteger);
  const int32_t b = t.AddField("B", aftMemo);
  const int32_t none = t.AddField("X", aftInteger);
  // Ten characters for a field of five: the first five are kept and the sixth byte of the slot
  // must be the closing zero, so nothing spills into N behind it.
  t.Field(s).DefaultValue.SetAsString("abcdefghij");
  t.Field(n).DefaultValue.SetAsString("12");
  t.Field(b).DefaultValue.SetAsString("memo");
  std::vector<uint8_t> r = t.NewRecord();
  t.FieldManager->ApplyDefaults(nullptr, r.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + t.Field(s).MemoryOffset)), "abcde");
  EXPECT_EQ(r[static_cast<size_t>(t.Field(s).MemoryOffset + 5)], 0);
  EXPECT_EQ(kmr_le::Get<int32_t>(r.data() + t.Field(n).MemoryOffset), 12);
  // B has a default but is a BLOB, and X has no default at all; both stay NULL, for different
  // reasons.
  EXPECT_TRUE(IsNullBit(b, r.data()));
  EXPECT_TRUE(IsNullBit(none, r.data()));
  EXPECT_FALSE(IsNullBit(s, r.data()));
}

TEST(FieldManagerDefaults, ExpressionGivingNullLeavesTheFieldNull) {
  TestTable t;
  const int32_t n = t.AddField("N", aftInteger);
  const int32_t d = t.AddField("D", aftInteger);
  // A default whose expression gives NULL (the text is kept beside its parsed form).
  t.Field(n).DefaultValue.SetAsString("NULL");
  auto expression = std::make_unique<TKMRExpression>();
  expression->ParseDefaultValue("NULL");
  // A NULL result may come as no value object or as one marked NULL; both are accepted. The check
  // has to stand before the move below, which leaves the local pointer empty.
  ASSERT_TRUE(expression->GetValue(true) == nullptr || expression->GetValue(true)->IsNull());
  t.Field(n).DefaultExpression = OwnExpression(std::move(expression));
  // D is the counterpart: its text has to be evaluated, giving 2, which shows that expressions do
  // run in the same call that leaves N alone.
  t.Field(d).DefaultValue.SetAsString("1+1");
  UpdateDefaultExpression(t.Field(d));
  ASSERT_NE(t.Field(d).DefaultExpression, nullptr);
  std::vector<uint8_t> r = t.NewRecord();
  const std::vector<uint8_t> before = r;
  t.FieldManager->ApplyDefaults(nullptr, r.data());
  EXPECT_TRUE(IsNullBit(n, r.data()));
  // The null bit alone is not enough: the field's bytes must also be as they were before the
  // defaults were applied.
  EXPECT_TRUE(std::equal(r.begin() + t.Field(n).MemoryOffset,
                         r.begin() + t.Field(n).MemoryOffset + t.Field(n).MemorySize,
                         before.begin() + t.Field(n).MemoryOffset));
  EXPECT_FALSE(IsNullBit(d, r.data()));
  EXPECT_EQ(kmr_le::Get<int32_t>(r.data() + t.Field(d).MemoryOffset), 2);
}

TEST(FieldManagerRecords, LayoutsEqualityAndBlobSettings) {
  TestTable t;
  const int32_t s = t.AddField("S", aftString, 10);
  const int32_t n = t.AddField("N", aftInteger);
  std::vector<uint8_t> a = t.NewRecord();
  t.SetText(a, s, "ab");
  t.SetInteger(a, n, 7);
  // The filler differs from the zero bytes of an empty slot, so a field byte the conversion fails
  // to write shows up in the comparison after the round trip.
  std::vector<uint8_t> stored(static_cast<size_t>(t.FieldManager->FieldDefs->GetStoredRecordSize()), 0xEE);
  t.FieldManager->BufferToStoredRecord(a.data(), stored.data());
  std::vector<uint8_t> back(a.size(), 0xEE);
  t.FieldManager->StoredRecordToBuffer(stored.data(), back.data());
  EXPECT_TRUE(t.FieldManager->RecordsEqual(a.data(), back.data()));
  // Bytes after a zero byte inside a field count.
  std::vector<uint8_t> c = a;
  // The text "ab" ends with a zero at offset 2, so offset 5 lies past it but inside the field. The
  // two records read as the same text and still compare as different.
  c[static_cast<size_t>(t.Field(s).MemoryOffset + 5)] = 'z';
  EXPECT_FALSE(t.FieldManager->RecordsEqual(a.data(), c.data()));
  EXPECT_FALSE(t.FieldManager->HasBlobFields());
  const int32_t b = t.AddField("B", aftBlob);
  EXPECT_TRUE(t.FieldManager->HasBlobFields());
  // The query also checks the BLOB settings: a block size of 0 raises instead of answering true.
  t.Field(b).BlobBlockSize = 0;
  EXPECT_EQ(NativeErrorOf([&] { t.FieldManager->HasBlobFields(); }), 10421);
}

// A stored record becomes the buffer field by field: each field's stored bytes at its buffer
// offset, the rest of a BLOB field's slot cleared, nothing of the buffer's old bytes left.
TEST(FieldManagerRecords, StoredRecordFillsTheWholeBuffer) {
  TestTable t;
  // BLOB fields stand between the others, so an error in one field's offset or size also shifts or
  // overwrites its neighbours.
  for (const auto& [name, type, size] : std::vector<std::tuple<const char*, TKMRAdvancedFieldType, int32_t>>{
           {"S", aftString, 7}, {"B", aftBlob, 0}, {"N", aftInteger, 0}, {"M", aftMemo, 0}, {"G", aftGraphic, 0},
           {"T", aftString, 3}})
    t.AddField(name, type, size);
  const TKMRFieldDefs& defs = *t.FieldManager->FieldDefs;
  std::vector<uint8_t> stored(static_cast<size_t>(defs.GetStoredRecordSize()));
  // Neighbouring bytes all differ, so a copy that is off by even one byte does not match.
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i + 1);
  std::vector<uint8_t> buffer(static_cast<size_t>(defs.GetMemoryRecordSize()), 0xEE);
  t.FieldManager->StoredRecordToBuffer(stored.data(), buffer.data());
  // Starting from zeros states the rule for the rest: a buffer byte that is neither in the null
  // bitmap nor filled from a stored field must be 0.
  std::vector<uint8_t> expected(buffer.size(), 0);
  std::copy_n(stored.begin(), defs.GetNullBitmapSize(), expected.begin());
  for (int32_t n = 0; n < defs.GetCount(); ++n) {
    const TKMRFieldDef& f = *defs.GetItem(n);
    // The length is the stored size, not the size in memory; where the slot is larger, its tail
    // keeps the zeros.
    std::copy_n(stored.begin() + f.StoredOffset, f.StoredSize, expected.begin() + f.MemoryOffset);
  }
  EXPECT_EQ(buffer, expected);
}

TEST(FieldManagerState, SavedAndLoadedWithinItsBuffer) {
  TestTable t;
  t.AddField("A", aftAutoInc);
  t.AddField("B", aftInteger);
  t.FieldManager->AutoincCounters = {77, 0};
  std::vector<uint8_t> buffer(64, 0);
  // A start other than 0 shows that the state is written at the given offset and the offset moved
  // past it: 4 bytes of count and two counters of 8 bytes give 3 + 20 = 23. N fields that are not
  // AUTOINC have a counter too.
  int32_t offset = 3;
  t.FieldManager->SaveAutoincState(buffer.data(), offset);
  EXPECT_EQ(offset, 3 + 4 + 16);
  t.FieldManager->AutoincCounters.clear();
  offset = 3;
  t.FieldManager->LoadAutoincState(buffer.data(), static_cast<int32_t>(buffer.size()), offset);
  EXPECT_EQ(t.FieldManager->AutoincCounters, (std::vector<int64_t>{77, 0}));
  // A count that runs past the buffer is refused, not read.
  kmr_le::Put<int32_t>(buffer.data() + 3, 8);
  offset = 3;
  EXPECT_EQ(NativeErrorOf([&] { t.FieldManager->LoadAutoincState(buffer.data(), 64, offset); }),
            kAutoincStateDamagedCode);
  // A negative count needs its own refusal: 7 - 8 = -1 lies below 64, so a test of the upper end
  // alone would let it pass.
  kmr_le::Put<int32_t>(buffer.data() + 3, -1);
  EXPECT_EQ(NativeErrorOf([&] { t.FieldManager->LoadAutoincState(buffer.data(), 64, offset); }),
            kAutoincStateDamagedCode);
}

}  // namespace
