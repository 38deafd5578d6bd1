// Field conversions over every field type: reads of Null, texts, limits and unparsable input,
// writes of "" and Null, the program's decimal comma under any process locale, and the native
// bytes each type keeps.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/OleVariant.h"

namespace {

using db::TFieldType;

// The fixture builds one dataset with a field for each entry of kTypes and leaves it in a newly
// appended record, so tests can write at once. F finds a field by its type and Native copies out
// its stored bytes. Tests write through one accessor and read through others, checking text,
// numbers, raw bytes and the kind of exception raised. Each TypeCase pairs the size given to the
// field definition with the byte count the field must then report.
struct TypeCase {
  TFieldType type;
  int32_t size;
  int32_t dataSize;
};

// Text reserves room for a terminator: a string of 10 takes 11 bytes, a wide string of 5 takes (5
// + 1) * 2 = 12, and a GUID's 38 characters take 39. The two byte types also take one more than
// their size, and blob kinds report 0 because their data has no fixed length.
const TypeCase kTypes[] = {
    {db::ftString, 10, 11},   {db::ftFixedChar, 3, 4},   {db::ftWideString, 5, 12}, {db::ftGuid, 0, 39},
    {db::ftSmallint, 0, 2},   {db::ftInteger, 0, 4},     {db::ftWord, 0, 2},        {db::ftAutoInc, 0, 4},
    {db::ftLargeint, 0, 8},   {db::ftBoolean, 0, 2},     {db::ftFloat, 0, 8},       {db::ftCurrency, 0, 8},
    {db::ftBCD, 0, 8},        {db::ftDate, 0, 4},        {db::ftTime, 0, 4},        {db::ftDateTime, 0, 8},
    {db::ftTimeStamp, 0, 16}, {db::ftBytes, 4, 5},       {db::ftVarBytes, 4, 5},    {db::ftBlob, 0, 0},
    {db::ftGraphic, 0, 0},    {db::ftMemo, 0, 0},        {db::ftFmtMemo, 0, 0},
};

class AllTypes : public testing::Test {
 protected:
  void SetUp() override {
    // The name comes from the type's number, so a type may appear only once in kTypes.
    for (const auto& c : kTypes) ds.FieldDefs().Add("f" + std::to_string(int(c.type)), c.type, c.size);
    ds.CreateDataSet();
    ds.Append();
  }
  db::TField& F(TFieldType t) { return ds.FieldByName("f" + std::to_string(int(t))); }
  // The buffer starts as 0xAA, so a byte that GetData leaves unwritten shows up in the comparison
  // instead of passing for a zero. Blob kinds have a data size of 0 and would give an empty
  // vector.
  std::vector<uint8_t> Native(TFieldType t) {
    std::vector<uint8_t> b(static_cast<size_t>(F(t).DataSize()), 0xAA);
    EXPECT_TRUE(F(t).GetData(b.data()));
    return b;
  }
  db::TClientDataSet ds;
};

TEST_F(AllTypes, FieldsByIndexAnswerInsideTheListAndRaiseOutside) {
  const db::TFields& fields = ds.Fields();
  const int32_t count = fields.Count();
  ASSERT_EQ(count, static_cast<int32_t>(std::size(kTypes)));
  for (int32_t i : {0, count / 2, count - 1})
    EXPECT_EQ(fields[i].FieldName(), "f" + std::to_string(int(kTypes[i].type))) << i;
  // The count itself is the first index past the end; the two int32_t limits catch a range check
  // that wraps around.
  for (int32_t i : {-1, count, count + 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    // Caught by hand because the message is checked as well as the type.
    try {
      (void)fields[i];
      ADD_FAILURE() << "index " << i << " answered";
    } catch (const db::EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Field index out of range") << i;
    }
  }
}

TEST_F(AllTypes, NativeSizesAndNullReads) {
  for (const auto& c : kTypes) {
    SCOPED_TRACE(db::FieldTypeName(c.type));
    db::TField& f = F(c.type);
    EXPECT_EQ(f.DataType(), c.type);
    EXPECT_EQ(f.DataSize(), c.dataSize);
    EXPECT_EQ(f.FieldNo(), ds.FieldDefs().Find(f.FieldName())->FieldNo);
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.AsString(), "");
    EXPECT_TRUE(f.Value().IsNull());
    // Blobs and byte arrays are left out: only the other types are expected to read Null as zero
    // or false.
    if (!f.IsBlob() && c.type != db::ftBytes && c.type != db::ftVarBytes) {
      EXPECT_EQ(f.AsInteger(), 0);
      EXPECT_EQ(f.AsFloat(), 0.0);
      EXPECT_FALSE(f.AsBoolean());
    }
    // "" clears every field.
    f.SetAsString("");
    EXPECT_TRUE(f.IsNull());
  }
}

TEST_F(AllTypes, TextRoundTripsAndConversions) {
  // The text in is written with SetAsString and out is what AsString must return. They differ
  // where the field cuts, stops or normalises, as "true" comes back as "True". Texts with a NUL
  // are built with an explicit length, since a plain literal would end there; the blob keeps all 3
  // bytes, while the string field stops.
  struct Case {
    TFieldType type;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {db::ftString, "hola", "hola"},
      {db::ftString, "0123456789ABC", "0123456789"},  // cut to size
      {db::ftString, std::string("ab\0cd", 5), "ab"},  // the text ends at its first NUL
      {db::ftGuid, "{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}"},
      {db::ftFixedChar, "ab", "ab"},
      {db::ftWideString, "\xF1u", "\xF1u"},
      {db::ftSmallint, "-32768", "-32768"},
      {db::ftInteger, "2147483647", "2147483647"},
      {db::ftWord, "65535", "65535"},
      {db::ftLargeint, "-9223372036854775808", "-9223372036854775808"},
      {db::ftBoolean, "true", "True"},
      {db::ftFloat, "0,5", "0,5"},
      {db::ftCurrency, "12,3456", "12,3456"},
      {db::ftDate, "29/02/2016", "29/02/2016"},
      {db::ftTime, "13:45:10", "13:45:10"},
      {db::ftDateTime, "31/12/9999 23:59:59", "31/12/9999 23:59:59"},
      {db::ftTimeStamp, "01/01/0001 0:00:01", "01/01/0001 0:00:01"},
      {db::ftMemo, "texto\r\nlargo", "texto\r\nlargo"},
      {db::ftBlob, std::string("\0\1\2", 3), std::string("\0\1\2", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(db::FieldTypeName(c.type) + " " + c.in);
    F(c.type).SetAsString(c.in);
    EXPECT_EQ(F(c.type).AsString(), c.out);
    EXPECT_FALSE(F(c.type).IsNull());
  }
  // A text field reads as a number with the program's decimal comma.
  F(db::ftString).SetAsString("0,5");
  EXPECT_DOUBLE_EQ(F(db::ftString).AsFloat(), 0.5);
  F(db::ftString).SetAsString("42");
  EXPECT_EQ(F(db::ftString).AsInteger(), 42);
  F(db::ftFloat).SetAsFloat(2.5);
  EXPECT_EQ(F(db::ftFloat).AsInteger(), 2);  // rounds half to even
  F(db::ftBoolean).SetAsBoolean(true);
  // True reads as -1, matching the stored value with all bits set.
  EXPECT_EQ(F(db::ftBoolean).AsInteger(), -1);
}

TEST_F(AllTypes, BadInputRaisesTheConversionErrorNeverACastOutOfRange) {
  // A text field accepts any text; the error comes only when it is read as a number or date.
  F(db::ftString).SetAsString("abc");
  EXPECT_THROW(F(db::ftString).AsFloat(), rtl::EConvertError);
  EXPECT_THROW(F(db::ftString).AsInteger(), rtl::EConvertError);
  EXPECT_THROW(F(db::ftString).AsDateTime(), rtl::EConvertError);
  EXPECT_THROW(F(db::ftInteger).SetAsString("abc"), rtl::Exception);
  // 40000 is above the 16-bit maximum of 32767, just as -1 lies below a word's range and 2^40
  // beyond 32 bits.
  EXPECT_THROW(F(db::ftSmallint).SetAsInteger(40000), rtl::Exception);
  EXPECT_THROW(F(db::ftWord).SetAsInteger(-1), rtl::Exception);
  EXPECT_THROW(F(db::ftInteger).SetAsLargeInt(int64_t(1) << 40), rtl::Exception);
  EXPECT_THROW(F(db::ftFloat).SetAsFloat(std::nan("")), db::EDatabaseError);
  EXPECT_THROW(F(db::ftBoolean).SetAsString("quiza"), db::EDatabaseError);
  // Date values count days, so one less than the minimum is the day before the first one accepted.
  EXPECT_THROW(F(db::ftDate).SetAsDateTime(rtl::kMinDateTime - 1), rtl::EConvertError);
  EXPECT_THROW(F(db::ftDate).SetAsDateTime(rtl::kMaxDateTime + 1), rtl::EConvertError);
  F(db::ftFloat).SetAsFloat(1e300);
  // 1e300 is a valid double but fits no 32-bit integer, so the write succeeds and the narrower
  // read has to raise.
  EXPECT_THROW(F(db::ftFloat).AsInteger(), rtl::EConvertError);
  F(db::ftLargeint).SetAsLargeInt(int64_t(1) << 40);
  EXPECT_THROW(F(db::ftLargeint).AsInteger(), rtl::EConvertError);
  // Failed writes left the fields as they were.
  EXPECT_TRUE(F(db::ftInteger).IsNull());
  EXPECT_TRUE(F(db::ftDate).IsNull());
}

TEST_F(AllTypes, GoldenNativeBytes) {
  F(db::ftString).SetAsString("ab");
  // Two characters, then zeros to the end of the 11 bytes: the unused room is cleared, not left as
  // it was.
  EXPECT_EQ(Native(db::ftString), (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  F(db::ftWideString).SetAsString("\xF1");
  // The single byte 0xF1 becomes the 16-bit unit 0x00F1, stored low byte first.
  EXPECT_EQ(Native(db::ftWideString), (std::vector<uint8_t>{0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  F(db::ftBoolean).SetAsBoolean(true);
  EXPECT_EQ(Native(db::ftBoolean), (std::vector<uint8_t>{0xFF, 0xFF}));
  F(db::ftDate).SetAsDateTime(rtl::EncodeDate(1, 1, 1));
  // Dates are kept as a day number in which 1 January of year 1 is day 1.
  EXPECT_EQ(Native(db::ftDate), (std::vector<uint8_t>{1, 0, 0, 0}));
  F(db::ftTime).SetAsDateTime(rtl::EncodeTime(0, 0, 1, 5));
  // One second and 5 ms make 1005, which is 0x03ED, stored low byte first.
  EXPECT_EQ(Native(db::ftTime), (std::vector<uint8_t>{0xED, 0x03, 0, 0}));  // 1005 ms
  F(db::ftDateTime).SetAsDateTime(0.5);  // 1899-12-30 12:00
  double ms;
  // The vector returned by Native lives until the end of this statement, long enough for the copy.
  std::memcpy(&ms, Native(db::ftDateTime).data(), 8);
  // Milliseconds on the same day count as the date field: day 0 of the run-time's dates,
  // 1899-12-30, is day 693594, and 0.5 adds twelve hours.
  EXPECT_EQ(ms, (0.5 + 693594) * 86400000.0);
  F(db::ftTimeStamp).SetAsDateTime(rtl::EncodeDateTime(2016, 5, 16, 8, 30, 15, 250));
  db::TSQLTimeStamp ts;
  std::memcpy(&ts, Native(db::ftTimeStamp).data(), 16);
  EXPECT_EQ(ts.Year, 2016);
  EXPECT_EQ(ts.Month, 5);
  EXPECT_EQ(ts.Day, 16);
  EXPECT_EQ(ts.Hour, 8);
  EXPECT_EQ(ts.Minute, 30);
  EXPECT_EQ(ts.Second, 15);
  EXPECT_EQ(ts.Fractions, 250u);
  F(db::ftCurrency).SetAsCurrency(1.23456);
  double amount;
  std::memcpy(&amount, Native(db::ftCurrency).data(), 8);
  // Currency keeps four decimals, so 1.23456 is rounded up to 1.2346 when stored.
  EXPECT_EQ(amount, 1.2346);
  F(db::ftBytes).SetAsBytes({1, 2});
  // The two bytes given are followed by zeros through the declared 4 and the one extra.
  EXPECT_EQ(Native(db::ftBytes), (std::vector<uint8_t>{1, 2, 0, 0, 0}));
  F(db::ftSmallint).SetAsInteger(-2);
  // -2 is 0xFFFE in 16 bits, low byte first.
  EXPECT_EQ(Native(db::ftSmallint), (std::vector<uint8_t>{0xFE, 0xFF}));
}

TEST_F(AllTypes, PlainNumbersReadAsTheirValueAtEveryWidthsLimits) {
  // AsInteger and AsFloat read a plain number's bytes without a variant: each answers as Value.
  const struct {
    TFieldType type;
    double value;
  } cases[] = {
      {db::ftSmallint, -32768}, {db::ftSmallint, 32767},     {db::ftWord, 65535},
      {db::ftInteger, -2147483648.0}, {db::ftInteger, 2147483647}, {db::ftAutoInc, 7},
      {db::ftLargeint, -9007199254740993.0}, {db::ftFloat, -0.1}, {db::ftFloat, 1e300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(db::FieldTypeName(c.type) + " " + std::to_string(c.value));
    db::TField& f = F(c.type);
    // Only the float cases need a double variant; the rest are whole numbers and go in as 64-bit
    // integers, which the field narrows to its own width.
    f.SetValue(c.type == db::ftFloat ? rtl::OleVariant::FromDouble(c.value)
                                     : rtl::OleVariant::FromInt64(static_cast<int64_t>(c.value)));
    EXPECT_EQ(f.AsFloat(), f.Value().AsDouble());
    // The large integer and 1e300 lie outside 32 bits, so AsInteger is compared only for the
    // narrower types.
    if (c.type != db::ftLargeint && c.type != db::ftFloat) {
      EXPECT_EQ(f.AsInteger(), f.Value().AsInteger());
    }
    // Once cleared, the field must answer zero and not the number it held a moment ago.
    f.Clear();
    EXPECT_EQ(f.AsFloat(), 0.0);
    EXPECT_EQ(f.AsInteger(), 0);
  }
}

TEST_F(AllTypes, DecimalPointProcessLocaleChangesNothing) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that old points to.
  const std::string saved = old ? old : "C";
  // Not every system has "C.UTF-8"; the plain "C" locale also uses a decimal point, which is what
  // the test needs.
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::setlocale(LC_ALL, "C");
  F(db::ftFloat).SetAsString("1,25");
  EXPECT_DOUBLE_EQ(F(db::ftFloat).AsFloat(), 1.25);
  EXPECT_EQ(F(db::ftFloat).AsString(), "1,25");
  F(db::ftString).SetAsString("0,5");
  EXPECT_DOUBLE_EQ(F(db::ftString).AsFloat(), 0.5);
  // The locale belongs to the whole process, so it is put back for the tests that follow. A failed
  // EXPECT does not leave the function, so this line is still reached.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(AllTypes, EveryReaderOfEveryTypeAnswersOrRaisesTheConversionError) {
  // Whatever a field holds, a reader either converts it or raises the conversion error (or the
  // framework's own error for a kind it does not read); never another exception.
  const std::vector<rtl::OleVariant> samples{rtl::OleVariant::FromString("1"), rtl::OleVariant::FromString("abc"),
                                             rtl::OleVariant::FromInteger(-7), rtl::OleVariant::FromDouble(1e18),
                                             rtl::OleVariant::FromBoolean(true)};
  for (const auto& c : kTypes) {
    db::TField& f = F(c.type);
    for (const auto& v : samples) {
      SCOPED_TRACE(db::FieldTypeName(c.type) + " <- " + rtl::VarToStr(v));
      // A refused sample is not a failure: the readers then run on whatever the field holds. The
      // narrower handlers come first, so the last one sees only other run-time errors and accepts
      // just the two overflow kinds.
      try {
        f.SetValue(v);
      } catch (const rtl::EConvertError&) {
      } catch (const db::EDatabaseError&) {
      } catch (const rtl::Exception& e) {
        // Out of the field's range: the run-time's overflow of the conversion.
        EXPECT_TRUE(dynamic_cast<const rtl::EVariantOverflowError*>(&e) != nullptr ||
                    dynamic_cast<const rtl::EIntOverflow*>(&e) != nullptr)
            << e.what();
      }
      // The results are thrown away; what counts is how each call ends.
      const std::function<void()> readers[] = {
          [&] { f.AsString(); },   [&] { f.AsWideString(); }, [&] { f.AsInteger(); },  [&] { f.AsLargeInt(); },
          [&] { f.AsFloat(); },    [&] { f.AsCurrency(); },   [&] { f.AsBoolean(); },  [&] { f.AsDateTime(); },
          [&] { f.AsBytes(); },    [&] { f.Value(); },        [&] { f.IsNull(); }};
      for (const auto& read : readers) {
        // Each reader has its own try, so one that raises does not keep the others from running.
        try {
          read();
        } catch (const rtl::EConvertError&) {
        } catch (const db::EDatabaseError&) {
        } catch (const std::exception& e) {
          ADD_FAILURE() << "unexpected " << e.what();
        }
      }
    }
  }
}

TEST_F(AllTypes, WritingOutsideEditModesIsRefusedByTheDataset) {
  // Posting ends the insert mode that SetUp began. The integer and the memo are both tried, so
  // that the fixed-size and the blob kinds are each seen to refuse.
  ds.Post();
  EXPECT_THROW(F(db::ftInteger).SetAsInteger(1), db::EDatabaseError);
  EXPECT_THROW(F(db::ftMemo).SetAsString("x"), db::EDatabaseError);
}

}  // namespace
