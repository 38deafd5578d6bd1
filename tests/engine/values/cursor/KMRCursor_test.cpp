/*
 * Checks the cursor base class, partly on its own and partly through a test cursor over an in-test
 * database. Opening a table fixes the record layout: NULL bits first, then the field data, then
 * the record ID. Field values are written to and read from that buffer through variants or through
 * the buffers of a dataset, and the NULL bit decides whether the bytes count. Projections, ranges
 * and filters sit on top and change which fields and records are seen. Most tests start with Open,
 * since offsets and buffers exist only after it.
 */
#include "engine/values/cursor/KMRCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/definitions/KMRRecordLayoutFieldBuffer.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/values/variant/VariantTestUtil.h"
#include "tests/engine/values/support/KMRTestCursor.h"

namespace {

TEST(Cursor, AbstractSlotsRaiseTheAbstractError) {
  // The base class itself, without a storage engine behind it.
  TKMRCursor cursor;
  // These objects only fill the argument lists, since the calls raise before using them.
  TKMRFieldDefs f;
  TKMRIndexDefs i;
  TKMRConstraintDefs c;
  TKMRIndexDef index;
  TKMRVariant v;
  std::string name;
  const std::vector<std::function<void()>> calls = {
      [&] { cursor.CreateTable(f, i, c); },       [&] { cursor.DeleteTable(); },
      [&] { cursor.InitFieldDefs(); },            [&] { cursor.OpenTable(nullptr, nullptr, nullptr); },
      [&] { cursor.CloseTable(); },               [&] { cursor.LockTable(1, 900, true, 100); },
      [&] { cursor.AddIndex(index); },            [&] { cursor.AddTemporaryIndex({}, {}, false, name, {}); },
      [&] { cursor.InitRecord(nullptr, false); }, [&] { cursor.GetRecordCount(); },
      [&] { cursor.GetRecord(grmNext); },         [&] { cursor.CompareBookmarks({}, {}); },
      [&] { cursor.Post(true); },                 [&] { cursor.SetFilter("a=1", false, false); },
      [&] { cursor.Locate("a", rtl::OleVariant(), false, false); },
      [&] { cursor.LocateValue("a", eoEqual, v); },
      [&] { cursor.OpenBlob(false, false, true, 0, 0); },
      [&] { cursor.GetLastAutoIncValue(0); },     [&] { cursor.CheckConstraints(true); }};
  for (size_t k = 0; k < calls.size(); ++k) EXPECT_THROW(calls[k](), rtl::EAbstractError) << k;
  // A record bitmap that is not the storage engine's has no behaviour either.
  cursor.RecordBitmap = std::make_unique<TKMRCursorRecordBitmap>();
  // CancelRange resets the record bitmap, and the base bitmap's Reset is what raises here.
  EXPECT_THROW(cursor.CancelRange(), rtl::EAbstractError);
}

// A cursor over a table "t" of the given fields, open.
class CursorTest : public ::testing::Test {
 protected:
  // Creates and opens the table with one index, byB, whose ObjectID 42 is what SetIndexName has to
  // find later. The definitions are locals, so the cursor has to work without them once this
  // returns.
  void Open(const std::vector<TKMRTestField>& fields) {
    TKMRFieldDefs defs;
    BuildTestFieldDefs(defs, fields);
    TKMRIndexDefs indexes;
    TKMRIndexDef* byB = indexes.AddIndexDef();
    byB->Name = "byB";
    byB->ObjectID = 42;
    TKMRConstraintDefs constraints;
    cursor.CreateTable(defs, indexes, constraints);
    cursor.OpenTable(nullptr, nullptr, nullptr);
  }
  // Takes the physical field number, not the visible one, and points into the cursor's own record
  // buffer.
  uint8_t* Field(int32_t physical) {
    return static_cast<uint8_t*>(cursor.RecordBuffer) + cursor.FieldDefs.GetItem(physical)->MemoryOffset;
  }
  // Declared before the cursor, which refers to it: members are destroyed in reverse order, so the
  // database outlives the cursor.
  TKMRTestDatabase database;
  TKMRTestCursor cursor{database, "t"};
};

TEST_F(CursorTest, RecordBufferLayout) {
  Open({{"a", aftInteger}, {"b", aftString, 10}, {"c", aftBlob}});
  // Three fields need one byte of NULL bits. Four bytes for the INTEGER and eleven for ten
  // characters with their terminator bring the offset to 16, and the BLOB field's ten end the data
  // at 26. Six bytes from RecordIDOffset complete the key buffer at 32, and the record buffer has
  // one byte more.
  EXPECT_EQ(cursor.DataOffset, 1);
  EXPECT_EQ(cursor.DataEnd, 26);
  EXPECT_EQ(cursor.RecordIDOffset, 26);
  EXPECT_EQ(cursor.KeyBufferSize, 32);
  EXPECT_EQ(cursor.RecordBufferSize, 33);
  EXPECT_EQ(cursor.RecordCompareSize, 33);
  EXPECT_EQ(cursor.CalcFieldsOffset, 33);
  EXPECT_EQ(cursor.VisibleFieldDefs.GetCount(), 3);
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(2)->FieldNo, 2);

  void* record = cursor.AllocRecordBuffer();
  EXPECT_EQ(EngineMemoryManager().GetMemSize(record), 33);
  const std::vector<uint8_t> zeros(33, 0);
  EXPECT_EQ(std::memcmp(record, zeros.data(), 33), 0);
  cursor.FreeRecordBuffer(record);
  // Freeing also sets the caller's pointer to null.
  EXPECT_EQ(record, nullptr);

  void* key = cursor.AllocKeyBuffer();
  EXPECT_EQ(EngineMemoryManager().GetMemSize(key), 32);
  EXPECT_EQ(std::memcmp(key, zeros.data(), 32), 0);
  // Filled with other bytes so that InitKeyBuffer has something to clear; the buffer was all zeros
  // as allocated.
  std::memset(key, 0xAB, 32);
  cursor.InitKeyBuffer(key);
  // Bits are numbered from the lowest, so fields 0 to 2 give 1 + 2 + 4 = 7.
  EXPECT_EQ(static_cast<uint8_t*>(key)[0], 0x07);  // three NULL bits
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(key) + 1, zeros.data(), 31), 0);
  cursor.FreeRecordBuffer(key);
}

TEST_F(CursorTest, LayoutOfNoFieldsAndOfNineFields) {
  Open({});
  // No fields need no byte of NULL bits. What remains is the same seven bytes that follow the data
  // in the layout above, 33 - 26.
  EXPECT_EQ(cursor.DataOffset, 0);
  EXPECT_EQ(cursor.DataEnd, 0);
  EXPECT_EQ(cursor.RecordBufferSize, 7);
  cursor.CloseTable();
  std::vector<TKMRTestField> nine;
  for (int i = 0; i < 9; ++i) nine.push_back({"f" + std::to_string(i), aftByte});
  TKMRTestCursor other(database, "nine");
  TKMRFieldDefs defs;
  BuildTestFieldDefs(defs, nine);
  // No table "nine" has been created, so the open has to make it from the definitions passed to
  // it.
  other.CreateIfMissing = true;
  other.OpenTable(&defs, nullptr, nullptr);
  // The ninth NULL bit needs a second byte, so the data starts at 2 and nine one-byte fields end
  // it at 11.
  EXPECT_EQ(other.DataOffset, 2);
  EXPECT_EQ(other.DataEnd, 11);
  other.InitRecord(other.RecordBuffer, false);
  for (int32_t i = 0; i < 9; ++i) EXPECT_TRUE(IsNullBit(i, other.RecordBuffer)) << i;
}

TEST_F(CursorTest, FieldValuesAndNullBits) {
  Open({{"n", aftInteger}, {"s", aftString, 10}, {"w", aftWideString, 4}});
  cursor.InitRecord(cursor.RecordBuffer, false);
  TKMRVariant v;
  cursor.GetFieldValue(v, 0, true);
  EXPECT_TRUE(v.IsNull());
  // A NULL value still takes the type of its field.
  EXPECT_EQ(v.DataType, bftInteger);

  TKMRVariant text(bftString);
  text.SetAsString("12");
  // A null buffer argument means the cursor's own record buffer.
  cursor.SetFieldValue(text, 0, nullptr, false);  // converted to the field's type
  EXPECT_FALSE(IsNullBit(0, cursor.RecordBuffer));
  int32_t stored = 0;
  // The field starts at byte 1 of the buffer, which is not aligned for an int32_t, so it is copied
  // out instead of read through a cast pointer.
  std::memcpy(&stored, Field(0), 4);
  EXPECT_EQ(stored, 12);

  // The value read borrows the record's bytes.
  cursor.GetFieldValue(v, 0, false);
  EXPECT_EQ(v.GetAsInteger(), 12);
  // The variant points into the record, so it follows later changes of the buffer. Code that needs
  // the value after moving to another record has to copy it first.
  EXPECT_EQ(v.Data, Field(0));
  stored = 99;
  std::memcpy(Field(0), &stored, 4);
  EXPECT_EQ(v.GetAsInteger(), 99);

  // NULL sets the bit and leaves the bytes.
  cursor.SetFieldValue(TKMRVariant(bftInteger), 0, nullptr, true);
  EXPECT_TRUE(IsNullBit(0, cursor.RecordBuffer));
  std::memcpy(&stored, Field(0), 4);
  EXPECT_EQ(stored, 99);
  cursor.GetFieldValue(v, 0, true);
  EXPECT_TRUE(v.IsNull());

  // Texts longer than the field are cut to it, keeping the terminator.
  text.SetAsString("abcdefghijklmno");
  cursor.SetFieldValue(text, 1, nullptr, true);
  cursor.GetFieldValue(v, 1, true);
  EXPECT_EQ(v.GetAsString(), "abcdefghij");
  EXPECT_EQ(Field(1)[10], 0);
  text.SetAsString("ab");
  cursor.SetFieldValue(text, 1, nullptr, true);
  // The rest of the field is zeroed, so nothing of the ten letters written before stays behind the
  // shorter text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Field(1)), 11), std::string("ab\0\0\0\0\0\0\0\0\0", 11));
  TKMRVariant wide(bftWideString);
  wide.SetAsWideString(u"\u00f1and\u00fa");
  cursor.SetFieldValue(wide, 2, nullptr, true);
  cursor.GetFieldValue(v, 2, true);
  // Five characters go into a field of four, so the last one is cut. The limit counts characters,
  // not bytes.
  EXPECT_EQ(v.GetAsWideString(), u"\u00f1and");
  // Into another buffer than the cursor's own.
  void* other = cursor.AllocRecordBuffer();
  cursor.InitRecord(other, false);
  text.SetAsString("7");
  cursor.SetFieldValue(text, 0, other, true);
  EXPECT_FALSE(IsNullBit(0, other));
  // Field 0 of the cursor's own record was set to NULL above and stays so, which shows that only
  // the other buffer was written.
  EXPECT_TRUE(IsNullBit(0, cursor.RecordBuffer));
  cursor.FreeRecordBuffer(other);

  // A value read from a field, written back to that field: it borrows the very bytes it goes to.
  text.SetAsString("same");
  cursor.SetFieldValue(text, 1, nullptr, true);
  cursor.GetFieldValue(v, 1, true);
  cursor.SetFieldValue(v, 1, nullptr, true);
  cursor.GetFieldValue(v, 1, true);
  EXPECT_EQ(v.GetAsString(), "same");

  std::string message;
  // Three fields have the numbers 0 to 2, so 3 is the first one refused. Reading and writing, by
  // physical and by visible number, raise four different codes, which tell the callers apart.
  EXPECT_EQ(RaisedCode([&] { cursor.GetFieldValue(v, 3, true); }, &message), 20191);
  EXPECT_EQ(message.substr(0, 50), "Invalid field number - FieldNo = 3, FieldCount = 3");
  EXPECT_KMR_ERROR(10317, cursor.GetFieldValue(v, -1, false));
  EXPECT_KMR_ERROR(20192, cursor.SetFieldValue(text, 3, nullptr, true));
  EXPECT_KMR_ERROR(20193, cursor.SetFieldValue(text, 3, nullptr, false));
}

TEST_F(CursorTest, ConvertedValuesLeaveTheirSourceAlone) {
  // A value of another type than the field is converted from its own bytes: the source keeps
  // its type and bytes, and a failed conversion writes nothing.
  Open({{"n", aftInteger}, {"s", aftString, 10}});
  struct Case {
    const char* name;
    int32_t fieldNo;
    std::function<void(TKMRVariant&)> set;
    TKMRBaseFieldType sourceType;
    const char* expected;  // as text; nullptr: 30051 and the field stays NULL
  };
  const Case cases[] = {
      {"text into INTEGER", 0, [](TKMRVariant& v) { v.SetAsString("12"); }, bftString, "12"},
      {"INTEGER into STRING", 1, [](TKMRVariant& v) { v.SetAsInteger(345); }, bftInteger, "345"},
      {"MEMO into STRING", 1, [](TKMRVariant& v) { v.SetData("abc", 3, true, bftMemo); }, bftMemo, "abc"},
      {"LARGEINT into INTEGER", 0, [](TKMRVariant& v) { v.SetAsLargeInt(-7); }, bftLargeInt, "-7"},
      {"bad text into INTEGER", 0, [](TKMRVariant& v) { v.SetAsString("abc"); }, bftString, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes every field NULL again, so a cleared bit in the failing case could only come from that
    // case's own write.
    cursor.InitRecord(cursor.RecordBuffer, false);
    TKMRVariant source(c.sourceType);
    c.set(source);
    // A copy of the bytes, not a pointer, since a conversion in place would change both sides of
    // the later comparison.
    std::vector<uint8_t> sourceBytes(static_cast<const uint8_t*>(source.Data),
                                     static_cast<const uint8_t*>(source.Data) + source.DataSize);
    if (c.expected == nullptr) {
      EXPECT_KMR_ERROR(30051, cursor.SetFieldValue(source, c.fieldNo, nullptr, true));
      EXPECT_TRUE(IsNullBit(c.fieldNo, cursor.RecordBuffer));
    } else {
      cursor.SetFieldValue(source, c.fieldNo, nullptr, true);
      TKMRVariant v;
      cursor.GetFieldValue(v, c.fieldNo, true);
      EXPECT_EQ(v.GetAsString(), c.expected);
    }
    EXPECT_EQ(source.DataType, c.sourceType);
    // The source must not end up borrowing the bytes of the record, or a later write to the record
    // would change it.
    EXPECT_EQ(source.Borrowed, 0);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(source.Data),
                                   static_cast<const uint8_t*>(source.Data) + source.DataSize),
              sourceBytes);
  }
}

TEST_F(CursorTest, ValuesOfTheFieldsOwnSizeWriteOnlyTheirField) {
  // A value of the field's type and exactly its size, of every width: its bytes land in the
  // field, no byte of a neighbour changes, and a value read from the field goes back unchanged.
  Open({{"b", aftByte},     {"s", aftSmallInt}, {"i", aftInteger}, {"l", aftLargeInt},
        {"f", aftFloat},    {"t3", aftString, 3}, {"t1", aftString, 1}});
  // A fresh set of cases rather than the one above: here the value's type and size equal the
  // field's, so no conversion takes part.
  struct Case {
    const char* name;
    int32_t fieldNo;
    std::function<void(TKMRVariant&)> set;
  };
  const Case cases[] = {
      {"BYTE", 0, [](TKMRVariant& v) { v.SetAsByte(0xA5); }},
      {"SMALLINT", 1, [](TKMRVariant& v) { v.SetAsSmallInt(-2); }},
      {"INTEGER", 2, [](TKMRVariant& v) { v.SetAsInteger(0x12345678); }},
      {"LARGEINT", 3, [](TKMRVariant& v) { v.SetAsLargeInt(-0x123456789AB); }},
      {"FLOAT", 4, [](TKMRVariant& v) { v.SetAsFloat(-1.5e300); }},
      {"text filling its field", 5, [](TKMRVariant& v) { v.SetAsString("abc"); }},
      {"one-character text", 6, [](TKMRVariant& v) { v.SetAsString("x"); }},
  };
  const auto* record = static_cast<const uint8_t*>(cursor.RecordBuffer);
  const size_t dataBytes = static_cast<size_t>(cursor.DataEnd - cursor.DataOffset);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cursor.InitRecord(cursor.RecordBuffer, false);
    // A filler that none of the values consists of, so a byte written outside the field shows up,
    // as does one that should have been written and was not.
    std::memset(Field(0), 0xEE, dataBytes);
    const TKMRFieldDef& f = *cursor.FieldDefs.GetItem(c.fieldNo);
    TKMRVariant value;
    c.set(value);
    // Guards the test itself: for text the size includes the terminator, so "abc" has 4 bytes and
    // fills the field of three characters exactly.
    ASSERT_EQ(value.DataSize, f.MemorySize);
    // The expected record is the current one with just two changes, the value's bytes and the
    // cleared NULL bit. Comparing up to DataEnd covers the NULL bits and the neighbouring fields.
    std::vector<uint8_t> expected(record, record + cursor.DataEnd);
    std::memcpy(expected.data() + f.MemoryOffset, value.Data, static_cast<size_t>(value.DataSize));
    SetNullBit(false, c.fieldNo, expected.data());

    cursor.SetFieldValue(value, c.fieldNo, nullptr, true);
    EXPECT_EQ(std::vector<uint8_t>(record, record + cursor.DataEnd), expected);
    TKMRVariant read;
    cursor.GetFieldValue(read, c.fieldNo, true);
    // The value read borrows the field's bytes, so source and target are the same memory here.
    cursor.SetFieldValue(read, c.fieldNo, nullptr, true);
    EXPECT_EQ(std::vector<uint8_t>(record, record + cursor.DataEnd), expected);
  }
}

TEST_F(CursorTest, FieldDataThroughDatasetBuffers) {
  Open({{"si", aftShortInt}, {"ca", aftCardinal}, {"sg", aftSingle}, {"ex", aftExtended}, {"s", aftString, 5},
        {"m", aftMemo}});
  cursor.InitRecord(cursor.RecordBuffer, false);
  int64_t buffer = 123;
  // False stands for NULL, and the caller's buffer is not touched, so its old contents must not be
  // taken for the value.
  EXPECT_FALSE(cursor.GetFieldData(0, &buffer, cursor.RecordBuffer));
  EXPECT_EQ(buffer, 123);  // untouched for NULL
  EXPECT_FALSE(cursor.GetFieldData(0, nullptr, cursor.RecordBuffer));

  // The dataset passes this type in two bytes while the record keeps one, so -1 is stored as 0xFF
  // and has to be sign-extended when read.
  const int16_t minusOne = -1;
  cursor.SetFieldData(0, &minusOne, cursor.RecordBuffer);
  EXPECT_EQ(Field(0)[0], 0xFF);
  int16_t si = 0;
  EXPECT_TRUE(cursor.GetFieldData(0, &si, cursor.RecordBuffer));
  EXPECT_EQ(si, -1);
  const int16_t big = 300;
  cursor.SetFieldData(0, &big, cursor.RecordBuffer);
  // Only the low byte is stored, without a range error: 300 - 256 = 44.
  EXPECT_EQ(Field(0)[0], 44);

  // The dataset side has 64 bits and the record 32, so the part above 4294967296 is lost and 5
  // remains.
  const int64_t wide = 4294967296LL + 5;
  cursor.SetFieldData(1, &wide, cursor.RecordBuffer);
  int64_t ca = 0;
  cursor.GetFieldData(1, &ca, cursor.RecordBuffer);
  EXPECT_EQ(ca, 5);
  std::memset(Field(1), 0xFF, 4);
  cursor.GetFieldData(1, &ca, cursor.RecordBuffer);
  // All bits set read back as the largest unsigned number, not as -1: the widening to 64 bits must
  // not extend a sign.
  EXPECT_EQ(ca, 4294967295LL);

  const double d = 0.1;
  cursor.SetFieldData(2, &d, cursor.RecordBuffer);
  double back = 0;
  cursor.GetFieldData(2, &back, cursor.RecordBuffer);
  // The value passes through a four-byte float and comes back with that rounding, while the next
  // field returns 0.1 unchanged.
  EXPECT_EQ(back, static_cast<double>(0.1f));
  cursor.SetFieldData(3, &d, cursor.RecordBuffer);
  cursor.GetFieldData(3, &back, cursor.RecordBuffer);
  EXPECT_EQ(back, 0.1);

  // An empty text is NULL and leaves the old bytes.
  // Dataset field buffers hold the field's whole memory size.
  const char abc[6] = "abc", empty[6] = "";
  cursor.SetFieldData(4, abc, cursor.RecordBuffer);
  cursor.SetFieldData(4, empty, cursor.RecordBuffer);
  EXPECT_TRUE(IsNullBit(4, cursor.RecordBuffer));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Field(4))), "abc");
  cursor.SetFieldData(4, nullptr, cursor.RecordBuffer);
  EXPECT_TRUE(IsNullBit(4, cursor.RecordBuffer));

  // BLOB fields: only the NULL bit is read.
  SetNullBit(false, 5, cursor.RecordBuffer);
  EXPECT_TRUE(cursor.GetFieldData(5, &buffer, cursor.RecordBuffer));

  // The six fields end at 5. The cursor's methods and the free functions below check the number
  // with codes of their own, and a null record has another.
  EXPECT_KMR_ERROR(10005, cursor.GetFieldData(6, &buffer, cursor.RecordBuffer));
  EXPECT_KMR_ERROR(10006, cursor.SetFieldData(6, &buffer, cursor.RecordBuffer));
  EXPECT_KMR_ERROR(10000, RecordToFieldBuffer(6, cursor.FieldDefs, &buffer, cursor.RecordBuffer));
  EXPECT_KMR_ERROR(10004, FieldBufferToRecord(6, cursor.FieldDefs, &buffer, cursor.RecordBuffer));
  EXPECT_KMR_ERROR(10003, RecordToFieldBuffer(0, cursor.FieldDefs, &buffer, nullptr));
}

TEST_F(CursorTest, ClearUnusedFieldBytes) {
  Open({{"s", aftString, 10}, {"w", aftWideString, 3}, {"n", aftInteger}, {"z", aftString, 4}});
  // The filler also overwrites the NULL bits, so the ones that the test depends on are set
  // explicitly next.
  std::memset(cursor.RecordBuffer, 0xEE, static_cast<size_t>(cursor.RecordBufferSize));
  SetNullBit(false, 0, cursor.RecordBuffer);
  SetNullBit(false, 1, cursor.RecordBuffer);
  SetNullBit(true, 3, cursor.RecordBuffer);
  std::memcpy(Field(0), "ab", 3);
  // On a little-endian machine the first byte of this character is zero, so the end of a wide text
  // has to be searched in units of two bytes. A search byte by byte would take it for the
  // terminator and wipe the character.
  const char16_t w[] = u"\u0100";
  // Two bytes of character and two of terminator; the other four bytes of the field still hold the
  // filler.
  std::memcpy(Field(1), w, 4);
  cursor.ClearUnusedFieldBytes(cursor.RecordBuffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Field(0)), 11), std::string("ab\0\0\0\0\0\0\0\0\0", 11));
  const uint8_t wantWide[8] = {0x00, 0x01, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(Field(1), wantWide, 8), 0);
  EXPECT_EQ(Field(2)[0], 0xEE);  // other types untouched
  const uint8_t zeros[5] = {};
  EXPECT_EQ(std::memcmp(Field(3), zeros, 5), 0);  // NULL: the whole storage
}

TEST_F(CursorTest, ProjectionWithAliases) {
  Open({{"a", aftInteger}, {"b", aftString, 4}, {"c", aftInteger}});
  // Names are found without regard to case, and the order given becomes the visible order. An
  // empty alias keeps the field's own name, and the second "x" gets a suffix because visible names
  // have to differ.
  cursor.SetProjection({"C", "a", "b"}, {"x", "x", ""});
  ASSERT_EQ(cursor.VisibleFieldDefs.GetCount(), 3);
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(0)->Name, "x");
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(1)->Name, "x_1");
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(2)->Name, "b");
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(0)->FieldNo, 2);
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(1)->FieldNo, 0);
  EXPECT_TRUE(cursor.ProjectionActive);

  // Visible numbers reach the physical fields.
  cursor.InitRecord(cursor.RecordBuffer, false);
  TKMRVariant v(bftInteger);
  v.SetAsInteger(5);
  // The last argument false makes 0 a visible number, which leads to physical field 2. The read
  // below passes true and so asks for physical field 2 directly.
  cursor.SetFieldValue(v, 0, nullptr, false);
  TKMRVariant r;
  cursor.GetFieldValue(r, 2, true);
  EXPECT_EQ(r.GetAsInteger(), 5);

  // Every suffix taken: the last one.
  cursor.SetProjection({"a", "a", "a"}, {"y", "y", "y"});
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(2)->Name, "y_2");
  // Suffixes are added to the alias as given.
  cursor.SetProjection({"a", "b", "c"}, {"y", "y", "y_1"});
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(1)->Name, "y_1");
  // The second "y" has already taken "y_1", so the third field's own alias is no longer free and
  // gets a suffix in turn.
  EXPECT_EQ(cursor.VisibleFieldDefs.GetItem(2)->Name, "y_1_1");

  // The projection survives a rebuild of the field definitions.
  cursor.InitFieldDefs();
  EXPECT_EQ(cursor.VisibleFieldDefs.GetCount(), 3);

  std::string message;
  // Fields and aliases have to be equal in number; that is checked apart from the empty list,
  // which has its own error.
  EXPECT_EQ(RaisedCode([&] { cursor.SetProjection({"a"}, {}); }, &message), 10321);
  EXPECT_EQ(RaisedCode([&] { cursor.SetProjection({}, {}); }, &message), 10322);
  EXPECT_EQ(message.substr(0, 49), "No fields were specified while setting projection");
  EXPECT_EQ(RaisedCode([&] { cursor.SetProjection({"a", "zz"}, {"", ""}); }, &message), 10323);
  EXPECT_EQ(message.substr(0, 20), "Cannot find field zz");
  EXPECT_EQ(cursor.VisibleFieldDefs.GetCount(), 3);  // a failed projection changes nothing
}

// Counts the resets in an int of the test, because the cursor owns the bitmap once it is assigned.
class CountingBitmap : public TKMRCursorRecordBitmap {
 public:
  explicit CountingBitmap(int* resets) : resets_(resets) {}
  void Reset() override { ++*resets_; }

 private:
  int* resets_;
};

TEST_F(CursorTest, IndexRangeFilterAndDistinctState) {
  Open({{"a", aftInteger}});
  int resets = 0;
  cursor.RecordBitmap = std::make_unique<CountingBitmap>(&resets);
  EXPECT_FALSE(cursor.HasIndex());
  cursor.SetIndexName("BYB");
  // The name is matched without regard to case and gives the ObjectID set in Open.
  EXPECT_EQ(cursor.IndexID, 42);
  EXPECT_TRUE(cursor.HasIndex());
  cursor.SetIndexName("nothing");
  EXPECT_EQ(cursor.IndexName, "nothing");
  // An unknown name is kept without an error, but the id -1 means that no index is in use.
  EXPECT_EQ(cursor.IndexID, -1);
  EXPECT_FALSE(cursor.HasIndex());
  EXPECT_EQ(cursor.GetIndexDefs(), &cursor.IndexDefs);

  EXPECT_FALSE(cursor.IsFiltered());
  void* start = cursor.AllocKeyBuffer();
  // A start key alone is enough for a range: the end is null with a field count of 0. Setting a
  // range resets the record bitmap, since the set of records changes.
  cursor.SetRange(start, nullptr, 1, 0, true, false);
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(cursor.IsRangeSet());
  EXPECT_TRUE(cursor.IsFiltered());
  EXPECT_FALSE(cursor.IsFilterSet());
  EXPECT_EQ(cursor.RangeStartFieldCount, 1);
  EXPECT_TRUE(cursor.RangeStartExclusive);
  cursor.CancelRange();
  EXPECT_EQ(resets, 2);
  EXPECT_FALSE(cursor.IsRangeSet());
  // The key buffer stays the caller's to free; the range is cancelled before it goes.
  cursor.FreeRecordBuffer(start);

  // A count above zero is what turns distinct on, and it counts as filtering although no filter is
  // set.
  cursor.DistinctKeyCount = 2;
  EXPECT_TRUE(cursor.IsDistinct());
  EXPECT_TRUE(cursor.IsFiltered());
  cursor.DistinctKeyCount = 0;
  cursor.FilterCallback = [](void*, void*) { return true; };
  EXPECT_TRUE(cursor.IsFilterSet());
  EXPECT_TRUE(cursor.IsFiltered());
  cursor.ResetRecordBitmap();
  // Two resets came from setting and cancelling the range and one from the direct call. Assigning
  // the distinct count or the callback adds none, so code that changes those fields has to reset
  // the bitmap itself.
  EXPECT_EQ(resets, 3);
}

TEST_F(CursorTest, FilterConditionIsBoundToTheCursor) {
  Open({{"n", aftInteger}});
  for (int i = 1; i <= 3; ++i) cursor.AppendRecord({std::to_string(i)});
  // Parsed against another cursor of the table, standing on another record.
  TKMRTestCursor other(database, "t");
  other.OpenTable(nullptr, nullptr, nullptr);
  other.First();
  // Puts the other cursor on the record with n = 1, where the condition "n = 2" is false.
  ASSERT_EQ(other.GetRecord(grmNext), grOK);
  TKMRExpression condition;
  condition.ParseFilter(&other, "n = 2", false, false);
  EXPECT_FALSE(condition.GetBoolean());

  cursor.SetFilterCondition(&condition, nullptr, nullptr);
  EXPECT_EQ(cursor.FilterCondition, &condition);
  EXPECT_TRUE(cursor.IsFilterSet());
  EXPECT_TRUE(cursor.IsFiltered());
  // The other cursor has not moved, so the change to true can only come from this cursor's record.
  // The expression is not parsed again; its field references now lead here.
  cursor.SetRecNo(2);
  EXPECT_TRUE(condition.GetBoolean());  // reads this cursor's record now
  cursor.SetRecNo(3);
  EXPECT_FALSE(condition.GetBoolean());

  // Clears the cursor's pointer to the condition, which is a local of this test and is destroyed
  // before the fixture's cursor.
  cursor.SetFilterCondition(nullptr, nullptr, nullptr);
  EXPECT_EQ(cursor.FilterCondition, nullptr);
  EXPECT_FALSE(cursor.IsFiltered());
}

TEST_F(CursorTest, RenameFieldInTheBase) {
  Open({{"a", aftInteger}, {"b", aftInteger}});
  // The qualified name calls the base version even where the test cursor overrides the method.
  cursor.TKMRCursor::RenameField("A", "c");
  EXPECT_EQ(cursor.FieldDefs.GetItem(0)->Name, "c");
  // The new name equals the old one apart from case, so the check for an existing name must not
  // count the field itself.
  cursor.TKMRCursor::RenameField("c", "C");  // only the case changes
  EXPECT_EQ(cursor.FieldDefs.GetItem(0)->Name, "C");
  std::string message;
  EXPECT_EQ(RaisedCode([&] { cursor.TKMRCursor::RenameField("x", "y"); }, &message), 30345);
  EXPECT_EQ(message.substr(0, 21), "Field 'x' not found -");
  // "B" clashes with the field "b", since names are compared without regard to case.
  EXPECT_EQ(RaisedCode([&] { cursor.TKMRCursor::RenameField("c", "B"); }, &message), 30346);
  EXPECT_EQ(message.substr(0, 49), "Cannot rename field 'c'. Field 'B' already exists");
}

TEST_F(CursorTest, NavigationPositionsAndFilters) {
  Open({{"n", aftInteger}, {"s", aftString, 6}});
  // Records 2 and 4 get a NULL in s, which the filter further down depends on.
  for (int i = 1; i <= 5; ++i) cursor.AppendRecord({std::to_string(i), i % 2 ? "odd" : std::optional<std::string>()});
  EXPECT_EQ(cursor.GetRecordCount(), 5);
  // Stands before the first record, not on it, so the first read with grmNext gives record 1.
  cursor.First();
  TKMRVariant v;
  std::vector<int32_t> seen;
  while (cursor.GetRecord(grmNext) == grOK) {
    cursor.GetFieldValue(v, 0, true);
    seen.push_back(v.GetAsInteger());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(cursor.Eof);

  cursor.SetRecNo(3);
  EXPECT_EQ(cursor.GetRecNo(), 3);
  void* position = cursor.SavePosition();
  EXPECT_EQ(EngineMemoryManager().GetMemSize(position), 8);
  // Stands after the last record, so reading backwards starts with record 5.
  cursor.Last();
  EXPECT_EQ(cursor.GetRecord(grmPrior), grOK);
  cursor.GetFieldValue(v, 0, true);
  EXPECT_EQ(v.GetAsInteger(), 5);
  cursor.RestorePosition(position);
  // Reading from the end may have changed these flags; a restored position is inside the table, so
  // both have to be false.
  EXPECT_FALSE(cursor.Bof);
  EXPECT_FALSE(cursor.Eof);
  // The saved position was record 3, and page numbers count from 0 in the test cursor.
  EXPECT_EQ(cursor.CurrentRecordID.PageNo, 2);
  cursor.FreePosition(position);
  EXPECT_EQ(position, nullptr);

  // The dataset's filter: rows whose s is not NULL.
  cursor.FilterCallback = [](void* record, void*) { return !IsNullBit(1, record); };
  // The count leaves out the records that the callback refuses: 1, 3 and 5 remain of five.
  EXPECT_EQ(cursor.GetRecordCount(), 3);
  cursor.First();
  seen.clear();
  while (cursor.GetRecord(grmNext) == grOK) {
    cursor.GetFieldValue(v, 0, true);
    seen.push_back(v.GetAsInteger());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 5}));
  // Record numbers count only the records that pass the filter, so number 2 is the record with n =
  // 3.
  cursor.SetRecNo(2);
  cursor.GetFieldValue(v, 0, true);
  EXPECT_EQ(v.GetAsInteger(), 3);
  EXPECT_EQ(cursor.GetRecNo(), 2);
}

}  // namespace
