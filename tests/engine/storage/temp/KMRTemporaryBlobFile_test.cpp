// Temporary BLOB values: appended values read back by position from memory and from the
// temporary file, empty values, and damaged headers refused before anything is allocated.
#include "engine/storage/temp/KMRTemporaryBlobFile.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/foundation/KMRTemporaryStream.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;

namespace {

// StoredSize is left alone here: Append takes it from the stream it is given, while a caller of
// AppendData has to set it.
TKMRBlobValueHeader Header(int32_t blocks, int64_t uncompressed) {
  TKMRBlobValueHeader h;
  h.BlockCount = blocks;
  h.UncompressedSize = uncompressed;
  return h;
}

// Stores the text as it is but claims twice its length as the uncompressed size, so mixing up the
// two sizes shows: "first" has 5 stored bytes and 10 uncompressed. The result is the position that
// ReadText needs.
int64_t AppendText(TKMRTemporaryBlobFile& file, const std::string& text, int32_t blocks) {
  TKMRMemoryStream stored;
  if (!text.empty()) stored.Write(text.data(), static_cast<int32_t>(text.size()));
  return file.Append(Header(blocks, static_cast<int64_t>(text.size()) * 2), stored, 10422, 10145);
}

// The two codes passed on are the errors this read may raise; the refusal test below expects the
// second one for positions where no whole header can be read.
std::string ReadText(TKMRTemporaryBlobFile& file, int64_t position, TKMRBlobValueHeader& header) {
  std::vector<uint8_t> data = file.ReadValue(position, header, 10509, 10510);
  return std::string(data.begin(), data.end());
}

}  // namespace

TEST(TemporaryBlobFile, ValuesReadBackByPositionInMemoryAndInTheFile) {
  for (bool memoryOnly : {true, false}) {
    SCOPED_TRACE(memoryOnly ? "memory only" : "temporary stream");
    TKMRTemporaryBlobFile file(memoryOnly);
    const std::string big(1500000, 'x');  // beyond the temporary stream's memory part
    std::vector<std::pair<int64_t, std::string>> values;
    for (const std::string& text : {std::string("first"), std::string(), big, std::string("after the big one")}) {
      values.emplace_back(AppendText(file, text, 3), text);
    }
    EXPECT_EQ(values[0].first, 0);
    // A value takes a 20-byte header plus its stored bytes, so "first" ends at 25. The empty value
    // there still takes a header of its own, which gives it a position to be read back by.
    EXPECT_EQ(values[1].first, 20 + 5);
    if (!memoryOnly) {
      EXPECT_FALSE(static_cast<TKMRTemporaryStream&>(file.Stream()).InMemory());
    }
    // Reading starts only after the last append, so the early positions have to hold although the
    // big value has since moved the stream out of memory.
    for (const auto& [position, text] : values) {
      TKMRBlobValueHeader header;
      EXPECT_EQ(ReadText(file, position, header), text);
      EXPECT_EQ(header.BlockCount, 3);
      EXPECT_EQ(header.UncompressedSize, static_cast<int64_t>(text.size()) * 2);
      EXPECT_EQ(header.StoredSize, static_cast<int64_t>(text.size()));
    }
    TKMRMemoryStream copy;
    TKMRBlobValueHeader header = file.CopyValueTo(values[3].first, copy, 10141, 10142);
    EXPECT_EQ(copy.Size(), header.StoredSize);
    uint8_t data[3] = {1, 2, 3};
    // AppendData gets a bare pointer, so the header must already carry the number of bytes to
    // store, here 3.
    TKMRBlobValueHeader set = Header(1, 3);
    set.StoredSize = 3;
    int64_t p = file.AppendData(set, data, 10507, 10508);
    EXPECT_EQ(ReadText(file, p, header), std::string("\1\2\3"));
  }
}

TEST(TemporaryBlobFile, DamagedHeadersAndPositionsAreRefused) {
  TKMRTemporaryBlobFile file(true);
  int64_t p = AppendText(file, "value", 1);
  TKMRBlobValueHeader header;
  // The stream holds 25 bytes, a 20-byte header and "value", so position 100 lies past its end.
  EXPECT_EQ(NativeErrorOf([&] { file.ReadValue(p + 100, header, 10509, 10510); }), 10510);
  // From position 10 only 15 bytes are left, fewer than a header needs.
  EXPECT_EQ(NativeErrorOf([&] { file.ReadValue(p + 10, header, 10509, 10510); }), 10510);
  // A stored size beyond the stream.
  file.Stream().SetPosition(p + 12);
  // The stored size is the last 8 bytes of the header, at offset 12. It is overwritten with 2^40,
  // far more than the 5 bytes present, and the read must fail on the comparison with the stream
  // instead of trying to allot that much.
  uint8_t huge[8];
  kmr_le::Put<int64_t>(huge, int64_t{1} << 40);
  file.Stream().Write(huge, 8);
  EXPECT_EQ(NativeErrorOf([&] { file.ReadValue(p, header, 10509, 10510); }), kTemporaryBlobDamagedCode);
}
