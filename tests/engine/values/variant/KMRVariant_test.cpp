// The engine value: ownership, NULL rules, typed access and the OLE bridge.
#include "engine/values/variant/KMRVariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

// Drives TKMRVariant through its setters, getters and conversions and checks the public state
// behind them: type, null flag, data pointer, size and the Borrowed mark. A value that already has
// a type keeps it and converts what is set into it, which is why many tests call Clear(0) before
// they move to another type. Pointer comparisons show when a buffer is reused, replaced or shared
// with its source, and the memory manager's byte count, taken around an inner scope, shows that
// own buffers are given back.
TEST(Variant, CreatedNullWithItsType) {
  TKMRVariant v(bftInteger);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType, bftInteger);
  EXPECT_EQ(v.Data, nullptr);
  EXPECT_EQ(v.NullFlag, 255);
  EXPECT_KMR_ERROR(30016, v.CheckNotNull());
  EXPECT_KMR_ERROR(30016, v.GetAsInteger());
}

TEST(Variant, EmptyTextStaysNull) {
  TKMRVariant v;
  v.SetAsString("");
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType, bftString);
  // The text getters answer an empty text for NULL while the integer getter raises 30016, so only
  // IsNull tells a NULL from a text.
  EXPECT_EQ(v.GetAsString(), "");
  EXPECT_EQ(v.GetAsWideString(), u"");
  EXPECT_KMR_ERROR(30016, v.GetAsInteger());
  v.SetAsString("abc");
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.DataSize, 4);
  EXPECT_EQ(v.CharLength(), 3);
  v.SetAsString("");  // a value that held text becomes NULL again
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.Data, nullptr);
}

TEST(Variant, TextSizesCountTheTerminator) {
  TKMRVariant a, w;
  a.SetAsString("abc");
  EXPECT_EQ(0, std::memcmp(a.Data, "abc", 4));
  w.SetAsWideString(u"\u00f1a");
  EXPECT_EQ(w.DataType, bftWideString);
  // Two UTF-16 units and a two byte terminator make 6 bytes; CharLength leaves the terminator out
  // and counts units, not bytes.
  EXPECT_EQ(w.DataSize, 6);
  EXPECT_EQ(w.CharLength(), 2);
  EXPECT_EQ(w.GetAsWideString(), u"\u00f1a");
  // The literal is split because the a would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(w.GetAsString(), "\xF1" "a");
  TKMRVariant i;
  i.SetAsInteger(5);
  // -1 marks a value that is not text, so it can't be mistaken for an empty one.
  EXPECT_EQ(i.CharLength(), -1);
}

TEST(Variant, SettersKeepTheValuesOwnType) {
  TKMRVariant s;
  s.SetAsString("x");
  s.SetAsInteger(5);
  EXPECT_EQ(s.DataType, bftString);
  // The number was converted to the text 5, one character and its terminator.
  EXPECT_EQ(s.DataSize, 2);
  EXPECT_EQ(s.GetAsString(), "5");

  TKMRVariant i(bftInteger);
  i.SetAsString("12");
  EXPECT_EQ(i.DataType, bftInteger);
  EXPECT_EQ(i.DataSize, 4);
  EXPECT_EQ(i.GetAsInteger(), 12);
  // The text goes through the conversion to INTEGER, which refuses anything that is not a number.
  EXPECT_KMR_ERROR(30051, i.SetAsString("abc"));
}

TEST(Variant, FastPathOverwritesInPlaceAndClearsNull) {
  TKMRVariant v;
  v.SetAsInteger(1);
  void* buffer = v.Data;
  // SetNull only marks the value and keeps its buffer; the pointer check below depends on that.
  v.SetNull();  // as a COUNT that is reset
  EXPECT_TRUE(v.IsNull());
  v.SetAsInteger(7);
  EXPECT_EQ(v.Data, buffer);
  EXPECT_FALSE(v.IsNull());
  EXPECT_EQ(v.GetAsInteger(), 7);
}

TEST(Variant, TypedAccessorsRoundTrip) {
  TKMRVariant v;
  v.SetAsShortInt(-5);
  EXPECT_EQ(v.GetAsShortInt(), -5);
  // Without this the value would stay a SHORTINT, and -300 lies outside its range of -128 to 127.
  v.Clear(0);
  v.SetAsSmallInt(-300);
  EXPECT_EQ(v.GetAsSmallInt(), -300);
  v.Clear(0);
  v.SetAsLargeInt(-9000000000LL);
  EXPECT_EQ(v.GetAsLargeInt(), -9000000000LL);
  v.Clear(0);
  v.SetAsByte(200);
  EXPECT_EQ(v.GetAsByte(), 200);
  v.Clear(0);
  v.SetAsWord(60000);
  EXPECT_EQ(v.GetAsWord(), 60000);
  v.Clear(0);
  v.SetAsCardinal(4000000000u);
  EXPECT_EQ(v.GetAsCardinal(), 4000000000u);
  // Widening must treat the stored bits as unsigned; read as a signed 32 bit number they would
  // give -294967296.
  EXPECT_EQ(v.GetAsLargeInt(), 4000000000LL);
  v.Clear(0);
  v.SetAsSingle(0.5f);
  EXPECT_EQ(v.GetAsSingle(), 0.5f);
  v.Clear(0);
  v.SetAsExtended(1.25L);
  // The stored form is the 10 byte extended number, whatever size the compiler gives long double.
  EXPECT_EQ(v.DataSize, 10);
  EXPECT_EQ(v.GetAsExtended(), 1.25L);
  EXPECT_EQ(v.GetAsFloat(), 1.25);
  v.Clear(0);
  v.SetAsCurrency(12.5);
  EXPECT_EQ(v.GetAsCurrency(), 12.5);
  v.Clear(0);
  v.SetAsLogical(true);
  EXPECT_EQ(v.DataSize, 2);
  // True sets both bytes, so the stored word is 0xFFFF and not 1.
  EXPECT_EQ(static_cast<uint8_t*>(v.Data)[0], 0xFF);
  EXPECT_EQ(static_cast<uint8_t*>(v.Data)[1], 0xFF);
  EXPECT_TRUE(v.GetAsLogical());
}

TEST(Variant, DateAndTimeAccessors) {
  TKMRVariant d, t, dt;
  d.SetAsDate(rtl::EncodeDate(2024, 1, 15));
  EXPECT_EQ(d.DataType, bftDate);
  // The engine's day number is the RTL date plus 693594: 45306 + 693594 = 738900.
  EXPECT_EQ(d.GetAsDateDay(), 738900);
  EXPECT_EQ(d.GetAsDate(), rtl::EncodeDate(2024, 1, 15));
  t.SetAsTime(0.75);
  EXPECT_EQ(t.DataType, bftTime);
  // Times are kept as milliseconds of the day: 0.75 * 86400000 = 64800000.
  EXPECT_EQ(t.GetAsTimeMs(), 64800000);
  EXPECT_EQ(t.GetAsTime(), 0.75);
  dt.SetAsDateTime(45306.75);
  EXPECT_EQ(dt.DataType, bftDateTime);
  EXPECT_EQ(dt.GetAsStoredDateTime().Date, 738900);
  EXPECT_EQ(dt.GetAsStoredDateTime().Time, 64800000);
  EXPECT_EQ(dt.GetAsDateTime(), 45306.75);
  EXPECT_EQ(dt.GetAsDate(), 45306.0);  // DATETIME read as DATE keeps the day
}

TEST(Variant, AssignCopiesOrBorrows) {
  TKMRVariant src;
  src.SetAsString("hello");
  TKMRVariant copy, borrowed;
  copy.Assign(src, true);
  // With false only the pointer is taken over, so src must outlive borrowed; src is declared first
  // and therefore destroyed last.
  borrowed.Assign(src, false);
  EXPECT_NE(copy.Data, src.Data);
  EXPECT_EQ(copy.Borrowed, 0);
  EXPECT_EQ(borrowed.Data, src.Data);
  EXPECT_EQ(borrowed.Borrowed, 0xFF);
  EXPECT_EQ(copy.GetAsString(), "hello");
  EXPECT_EQ(borrowed.GetAsString(), "hello");

  TKMRVariant nullSrc(bftInteger), target;
  // A NULL source has no buffer to share, so the target takes over just the type and the NULL
  // state.
  target.Assign(nullSrc, false);
  EXPECT_TRUE(target.IsNull());
  EXPECT_EQ(target.Data, nullptr);
  EXPECT_EQ(target.DataType, bftInteger);
}

TEST(Variant, BorrowedBufferIsNeverWrittenOrFreed) {
  // Declared outside the block so that it can still be checked after the destructor of v has run.
  int32_t record = 41;
  {
    TKMRVariant v;
    v.SetData(&record, 4, false, bftInteger);
    EXPECT_EQ(v.GetAsInteger(), 41);
    v.SetAsInteger(42);  // takes an own buffer instead of writing into the record
    EXPECT_EQ(v.GetAsInteger(), 42);
    EXPECT_NE(v.Data, &record);
    EXPECT_EQ(v.Borrowed, 0);
  }
  EXPECT_EQ(record, 41);
  TKMRVariant n;
  n.SetData(&record, 4, false, bftInteger);
  // Negate changes the value where it stands, so on borrowed data it must first move to an own
  // buffer.
  n.Negate();
  EXPECT_EQ(n.GetAsInteger(), -41);
  EXPECT_EQ(record, 41);
}

TEST(Variant, SetDataReusesAnOwnBufferOfTheSameSize) {
  TKMRVariant v;
  int32_t a = 1, b = 2;
  v.SetData(&a, 4, true, bftInteger);
  void* buffer = v.Data;
  v.SetData(&b, 4, true, bftInteger);
  EXPECT_EQ(v.Data, buffer);
  EXPECT_EQ(v.GetAsInteger(), 2);
  int64_t c = 3;
  // Eight bytes do not fit the four byte buffer, so here the value has to take another one.
  v.SetData(&c, 8, true, bftLargeInt);
  EXPECT_EQ(v.GetAsLargeInt(), 3);
  EXPECT_FALSE(v.IsNull());
}

TEST(Variant, TextsSetAgainReuseTheValuesBlock) {
  // Row after row a column's value is set again: a text that fits the own block goes into it.
  struct Step {
    std::string text;
    bool sameBlock;  // against the step before
  };
  // The first text needs 12 bytes with its terminator and the second 14, so the second step passes
  // only if the first block was taken larger than needed. The 40 character text needs 41.
  const Step steps[] = {
      {"SURNAME 123", false},     // the first text takes a block with room to spare
      {"SURNAME 45678", true},    // longer, still within the block
      {"N 1", true},              // shorter
      {std::string(40, 'x'), false},  // does not fit: a new block
      {"ab", false},              // a block far too large is given back
      {std::string("a\0b", 3), true},  // stored up to the first zero, as ever
  };
  const int64_t before = EngineMemoryManager().AllocatedBytes();
  {
    TKMRVariant v;
    const void* previous = nullptr;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.text);
      v.SetAsString(step.text);
      // The first step has no earlier block to compare with, so its sameBlock is not checked.
      if (previous != nullptr) {
        EXPECT_EQ(v.Data == previous, step.sameBlock);
      }
      previous = v.Data;
      // strlen stops at the first zero, as the setter does: the last step holds three characters
      // but gives length 1 and DataSize 2.
      const size_t length = std::strlen(step.text.c_str());
      EXPECT_EQ(v.DataSize, static_cast<int32_t>(length + 1));
      EXPECT_EQ(v.GetAsString(), step.text.substr(0, length));
      EXPECT_EQ(v.CharLength(), static_cast<int32_t>(length));
      EXPECT_FALSE(v.IsNull());
      EXPECT_EQ(v.Borrowed, 0);
    }
    // Copies and raw bytes keep to DataSize, not to the block.
    TKMRVariant copy;
    copy.Assign(v, true);
    EXPECT_EQ(copy.DataSize, 2);
    EXPECT_EQ(copy.GetAsString(), "a");
    // The size of 4 counts the literal's terminator, since SetData takes raw bytes and adds
    // nothing.
    v.SetData("xyz", 4, true, bftString);
    EXPECT_EQ(v.GetAsString(), "xyz");
    // An empty text still leaves the value NULL without a block.
    v.SetAsString("");
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.Data, nullptr);

    TKMRVariant w;
    w.SetAsWideString(u"abc");
    const void* block = w.Data;
    w.SetAsWideString(u"de");
    EXPECT_EQ(w.Data, block);
    // DataSize follows the new text, (2 + 1) * 2 = 6, although the block was taken for the 8 bytes
    // of abc.
    EXPECT_EQ(w.DataSize, 6);
    EXPECT_EQ(w.GetAsWideString(), u"de");
  }
  EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before);
}

TEST(Variant, TextSetOverABorrowedTextTakesAnOwnBlock) {
  char record[] = "stored";
  TKMRVariant v;
  // Size 7 is the six letters and the terminator. The array is writable, so a setter that wrote
  // into it would show in the last check.
  v.SetData(record, 7, false, bftString);
  v.SetAsString("new");
  EXPECT_NE(v.Data, static_cast<void*>(record));
  EXPECT_EQ(v.Borrowed, 0);
  EXPECT_EQ(v.GetAsString(), "new");
  EXPECT_STREQ(record, "stored");
}

TEST(Variant, GetData) {
  TKMRVariant v;
  v.SetAsInteger(9);
  int32_t out = 0;
  // A size of -1 skips the check of the caller's buffer; a given size must hold the whole value,
  // so 2 is refused for the 4 byte INTEGER.
  EXPECT_TRUE(v.GetData(&out, -1));
  EXPECT_EQ(out, 9);
  EXPECT_KMR_ERROR(20056, v.GetData(&out, 2));
  char only = 0;
  TKMRVariant empty;
  empty.SetData(&only, 1, true, bftString);  // only the terminator
  char buf[4];
  // A lone terminator counts as no data, so the answer is false, as for NULL.
  EXPECT_FALSE(empty.GetData(buf, -1));
  TKMRVariant null(bftInteger);
  EXPECT_FALSE(null.GetData(&out, -1));
}

TEST(Variant, ShortBuffersAreReadWithinTheirSize) {
  // A raw buffer shorter than its type is never read past its end.
  TKMRVariant v;
  int16_t two = 7;
  v.SetData(&two, 2, true, bftInteger);
  // Converting to another type needs all 4 bytes of an INTEGER, so the 2 byte buffer is refused.
  EXPECT_KMR_ERROR(30051, v.GetAsString());
  EXPECT_EQ(v.GetAsInteger(), 7);  // same type: the bytes there are, the rest zero
}

TEST(Variant, ConvertToAndChangeType) {
  TKMRVariant v;
  v.SetAsString("abc");
  std::string message;
  EXPECT_EQ(RaisedCode([&] { v.ConvertTo(bftInteger); }, &message), 30051);
  EXPECT_EQ(message, "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
  EXPECT_EQ(v.DataType, bftString);  // unchanged
  EXPECT_EQ(v.GetAsString(), "abc");
  // Where ConvertTo raises and leaves the value alone, ChangeType gives up the content and ends as
  // a NULL of the new type.
  v.ChangeType(bftInteger);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType, bftInteger);

  TKMRVariant n(bftString);
  n.ConvertTo(bftFloat);
  EXPECT_TRUE(n.IsNull());
  EXPECT_EQ(n.DataType, bftFloat);

  TKMRVariant memo;
  memo.SetData("abc", 3, true, bftMemo);  // no terminator
  // The conversion adds the terminator that the MEMO lacks, so 3 bytes become 4.
  memo.ConvertTo(bftString);
  EXPECT_EQ(memo.DataSize, 4);
  EXPECT_EQ(memo.GetAsString(), "abc");

  TKMRVariant i;
  i.SetAsInteger(42);
  // ChangeType keeps the content when it can be converted: 42 becomes two digits and a terminator.
  i.ChangeType(bftString);
  EXPECT_EQ(i.GetAsString(), "42");
  EXPECT_EQ(i.DataSize, 3);
}

TEST(Variant, OleVariantBridge) {
  struct Case {
    rtl::OleVariant in;
    TKMRBaseFieldType type;
    std::string text;
  };
  // The expected texts use a decimal comma and day/month/year order. An OLE date arrives as
  // DATETIME, and its text shows no time here because the time is midnight.
  const Case cases[] = {
      {rtl::OleVariant::FromSmallInt(-3), bftSmallInt, "-3"},
      {rtl::OleVariant::FromInteger(70000), bftInteger, "70000"},
      {rtl::OleVariant::FromSingle(0.5f), bftSingle, "0,5"},
      {rtl::OleVariant::FromDouble(3.5), bftFloat, "3,5"},
      {rtl::OleVariant::FromCurrency(1.25), bftCurrency, "1,25"},
      {rtl::OleVariant::FromDate(rtl::EncodeDate(2024, 1, 15)), bftDateTime, "15/01/2024"},
      {rtl::OleVariant::FromOleStr(u"\u00f1"), bftWideString, "\xF1"},
      {rtl::OleVariant::FromBoolean(true), bftLogical, "True"},
      {rtl::OleVariant::FromShortInt(-1), bftShortInt, "-1"},
      {rtl::OleVariant::FromByte(200), bftByte, "200"},
      {rtl::OleVariant::FromWord(60000), bftWord, "60000"},
      {rtl::OleVariant::FromLongWord(4000000000u), bftCardinal, "4000000000"},
      {rtl::OleVariant::FromInt64(-9000000000LL), bftLargeInt, "-9000000000"},
      {rtl::OleVariant::FromString("abc"), bftString, "abc"},
  };
  for (const auto& c : cases) {
    TKMRVariant v;
    v.SetAsVariant(c.in);
    EXPECT_EQ(v.DataType, c.type) << c.text;
    EXPECT_EQ(v.GetAsString(), c.text);
  }
  TKMRVariant v;
  v.SetAsInteger(3);
  // An OLE Null carries no engine type, so the value keeps INTEGER and only becomes NULL.
  v.SetAsVariant(rtl::OleVariant::Null());
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType, bftInteger);
  std::string message;
  EXPECT_EQ(RaisedCode([&] { v.SetAsVariant(rtl::OleVariant::FromUInt64(1)); }, &message), 30113);
  EXPECT_EQ(message, "Unsupported Variant Type 21 - Native error: 30113");
}

TEST(Variant, GetAsVariantByType) {
  TKMRVariant v;
  EXPECT_TRUE(v.GetAsVariant().IsNull());
  v.SetAsCardinal(7);
  EXPECT_EQ(v.GetAsVariant().VarType(), rtl::varLongWord);
  v.Clear(0);
  v.SetAsCurrency(2.5);
  // CURRENCY leaves the engine as a double, so a round trip through the bridge would come back as
  // FLOAT.
  EXPECT_EQ(v.GetAsVariant(), rtl::OleVariant::FromDouble(2.5));
  v.Clear(0);
  v.SetAsTimeMs(43200000);
  // 43200000 ms of 86400000 is half a day, handed over as the date 0.5.
  EXPECT_EQ(v.GetAsVariant(), rtl::OleVariant::FromDate(0.5));
  v.Clear(0);
  v.SetAsString("x");
  EXPECT_EQ(v.GetAsVariant(), rtl::OleVariant::FromString("x"));
  v.Clear(0);
  v.SetAsLogical(false);
  EXPECT_EQ(v.GetAsVariant(), rtl::OleVariant::FromBoolean(false));

  TKMRVariant memo;
  memo.SetData("abc", 3, true, bftMemo);
  std::string message;
  EXPECT_EQ(RaisedCode([&] { memo.GetAsVariant(); }, &message), 30114);
  EXPECT_EQ(message, "Unsupported Variant Type MEMO - Native error: 30114");
  // NULL is answered before the type is looked at, so even a MEMO gives an OLE Null.
  memo.SetNull();
  EXPECT_TRUE(memo.GetAsVariant().IsNull());

  TKMRVariant blob;
  blob.SetData("ab", 2, true, bftBlob);
  // A BLOB fails in the cast to STRING, so it has another code than the MEMO above.
  EXPECT_EQ(RaisedCode([&] { blob.GetAsVariant(); }, &message), 30052);
  EXPECT_EQ(message, "Cannot cast from 'BLOB' to 'STRING' - Native error: 30052");
}

TEST(Variant, OwnedBuffersAreReturned) {
  const int64_t before = EngineMemoryManager().AllocatedBytes();
  {
    TKMRVariant a, b;
    a.SetAsString("some text");
    b.Assign(a, true);
    // The wide text needs a larger buffer than the copy of the narrow one, so a replaced buffer is
    // part of the count as well.
    b.ConvertTo(bftWideString);
    a.SetAsInteger(3);
  }
  EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before);
}
