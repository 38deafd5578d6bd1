// The stored form of engine values, byte for byte, and the checks made when it is read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/values/variant/KMRVariant.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

// Saves engine values into a memory stream and compares the bytes with fixed arrays, then feeds
// the same arrays back through LoadFromStream, so one table pins both directions of the format. A
// value is stored as a type byte, a null flag byte, a four byte size with the low byte first, and
// the data; a NULL ends after its flag. Input cut short at these fields and a stream with a
// limited write budget then check that each field reports its own code.
std::vector<uint8_t> Stored(const TKMRVariant& v) {
  TKMRMemoryStream stream;
  v.SaveToStream(stream);
  return std::vector<uint8_t>(stream.Bytes(), stream.Bytes() + stream.Size());
}

void LoadFrom(TKMRVariant& v, const std::vector<uint8_t>& bytes) {
  TKMRMemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position at the end, so without this step the load would find nothing to
  // read.
  stream.SetPosition(0);
  v.LoadFromStream(stream);
}

// A stream that takes no bytes, to see the write codes.
class FullStream : public rtl::TStream {
 public:
  void SetSize(int64_t) override {}
  int32_t Read(void*, int32_t) override { return 0; }
  // A write is taken whole or not at all: a count within the budget is deducted and answered in
  // full, a larger one answers 0 and leaves the budget as it was.
  int32_t Write(const void*, int32_t count) override { return count <= budget_ ? (budget_ -= count, count) : 0; }
  int64_t Seek(int64_t, rtl::TSeekOrigin) override { return 0; }
  explicit FullStream(int32_t budget) : budget_(budget) {}

 private:
  int32_t budget_;
};

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(ValueStoredForm, ByteExact) {
  struct Case {
    const char* what;
    std::function<void(TKMRVariant&)> set;
    Bytes expected;
  };
  // Numbers are stored low byte first: day 738900 is 0x0B4654 and gives 54 46 0B 00, and 10:30:15
  // is 37815000 ms, 0x024102D8, giving D8 02 41 02. STRING sizes include the terminator, so ab has
  // size 3.
  const Case cases[] = {
      {"NULL INTEGER", [](TKMRVariant& v) { v.Clear(bftInteger); }, {0x07, 0xFF}},
      {"INTEGER 1", [](TKMRVariant& v) { v.SetAsInteger(1); }, {0x07, 0x00, 0x04, 0, 0, 0, 0x01, 0, 0, 0}},
      {"INTEGER -2", [](TKMRVariant& v) { v.SetAsInteger(-2); }, {0x07, 0x00, 0x04, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"STRING ab", [](TKMRVariant& v) { v.SetAsString("ab"); }, {0x03, 0x00, 0x03, 0, 0, 0, 'a', 'b', 0}},
      {"WIDESTRING \u00f1", [](TKMRVariant& v) { v.SetAsWideString(u"\u00f1"); },
       {0x04, 0x00, 0x04, 0, 0, 0, 0xF1, 0x00, 0, 0}},
      {"LOGICAL true", [](TKMRVariant& v) { v.SetAsLogical(true); }, {0x15, 0x00, 0x02, 0, 0, 0, 0xFF, 0xFF}},
      {"FLOAT 3.5", [](TKMRVariant& v) { v.SetAsFloat(3.5); },
       {0x0D, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x40}},
      {"DATE 2024-01-15", [](TKMRVariant& v) { v.SetAsDateDay(738900); },
       {0x0F, 0x00, 0x04, 0, 0, 0, 0x54, 0x46, 0x0B, 0x00}},
      {"DATETIME", [](TKMRVariant& v) { v.SetAsStoredDateTime({738900, 37815000}); },
       {0x11, 0x00, 0x08, 0, 0, 0, 0x54, 0x46, 0x0B, 0x00, 0xD8, 0x02, 0x41, 0x02}},
      {"NULL STRING keeps its type", [](TKMRVariant& v) { v.SetAsString(""); }, {0x03, 0xFF}},
      {"MEMO without terminator", [](TKMRVariant& v) { v.SetData("xy", 2, true, bftMemo); },
       {0x13, 0x00, 0x02, 0, 0, 0, 'x', 'y'}},
  };
  for (const auto& c : cases) {
    TKMRVariant v;
    c.set(v);
    EXPECT_EQ(Stored(v), c.expected) << c.what;
    // Starts as FLOAT, so in the rows of another type the type can only have come from the stream.
    TKMRVariant back(bftFloat);
    LoadFrom(back, c.expected);
    EXPECT_EQ(back.DataType, v.DataType) << c.what;
    EXPECT_EQ(back.IsNull(), v.IsNull()) << c.what;
    if (!v.IsNull()) {
      ASSERT_EQ(back.DataSize, v.DataSize) << c.what;
      EXPECT_EQ(0, std::memcmp(back.Data, v.Data, static_cast<size_t>(v.DataSize))) << c.what;
      EXPECT_EQ(back.Borrowed, 0);
    }
  }
}

TEST(ValueStoredForm, AValueWithoutBufferIsStoredAsNull) {
  TKMRVariant v;
  v.SetData(nullptr, 4, false, bftInteger);  // flag clear, no bytes
  EXPECT_EQ(Stored(v), (Bytes{0x07, 0xFF}));
}

TEST(ValueStoredForm, ReadsAreChecked) {
  TKMRVariant v;
  v.SetAsInteger(9);
  std::string message;
  // Short streams: each field has its own code.
  EXPECT_EQ(RaisedCode([&] { LoadFrom(v, {}); }), 10183);
  EXPECT_EQ(RaisedCode([&] { LoadFrom(v, {0x07}); }), 10184);
  EXPECT_EQ(RaisedCode([&] { LoadFrom(v, {0x07, 0x00, 0x04, 0x00}); }), 10185);
  // A size beyond the stream's end, negative or huge: refused before anything is allocated.
  const int64_t before = EngineMemoryManager().AllocatedBytes();
  // The size field says 4, but only 2 bytes follow the 6 byte header.
  EXPECT_EQ(RaisedCode([&] { LoadFrom(v, {0x07, 0x00, 0x04, 0, 0, 0, 0x01, 0x00}); }, &message), 10186);
  EXPECT_EQ(message,
            "Cannot read from stream. Position = 6, Stream size = 8, Block size = 4, Bytes Read = 0 - Native error: "
            "10186");
  // Read as a signed number FF FF FF FF is -1; the next case is 2147483647 with a single byte
  // behind it.
  EXPECT_EQ(RaisedCode([&] { LoadFrom(v, {0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}); }), 10186);
  EXPECT_EQ(RaisedCode([&] { LoadFrom(v, {0x03, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}); }), 10186);
  EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before);
  // The value was cleared before the read failed: nothing of the old one is left half-replaced.
  EXPECT_TRUE(v.IsNull());
  // A stored size of 0 gives a value without bytes.
  LoadFrom(v, {0x03, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(v.DataType, bftString);
}

TEST(ValueStoredForm, WritesAreChecked) {
  TKMRVariant v;
  v.SetAsInteger(1);
  // The fields end after 1, 2, 6 and 10 bytes. A budget of 2 lets type and flag through and
  // refuses the size, hence 10181; 6 lets the header through and refuses the data.
  const struct {
    int32_t budget;
    int32_t code;
  } cases[] = {{0, 10179}, {1, 10180}, {2, 10181}, {6, 10182}};
  for (const auto& c : cases) {
    FullStream stream(c.budget);
    EXPECT_EQ(RaisedCode([&] { v.SaveToStream(stream); }), c.code) << c.budget;
  }
}
