// Temporary BLOB fields on record buffers: streams appended and read back by position, empty
// values, data copies, a table without BLOB file, and positions that stay valid after later
// values are appended.
#include "engine/storage/temp/KMRTemporaryBlobFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;

namespace {

// A two-field record, integer "k" and BLOB "b", whose BLOB values live in a separate file while
// the record buffer keeps only what is needed to find them. Write and Read go through the stream
// calls, and the tests hold several buffers against one file to see that values do not disturb
// each other.
class TemporaryBlobFieldsTest : public testing::Test {
 protected:
  TemporaryBlobFieldsTest() {
    defs.AddFieldDef()->SetDataType(aftInteger, 0);
    defs.EditItem(0)->Name = "k";
    defs.AddFieldDef()->SetDataType(aftBlob, 0);
    defs.EditItem(1)->Name = "b";
    defs.EditItem(1)->BlobBlockSize = 4096;
    // Offsets can only be laid out once both fields have their types; GetMemoryRecordSize and the
    // null bits used by Buffer depend on them.
    defs.CalculateOffsets();
  }
  std::vector<uint8_t> Buffer() {
    std::vector<uint8_t> b(static_cast<size_t>(defs.GetMemoryRecordSize()) + 7, 0);
    SetNullBit(true, 1, b.data());
    return b;
  }
  // The text goes into an open stream first, and only WriteBlobStream puts it into the BLOB file
  // and ties it to the buffer, so the buffer is changed in place.
  void Write(TKMRTemporaryBlobFields& f, std::vector<uint8_t>& buffer, const std::string& text) {
    auto stream = f.CreateBlobStream(nullptr, buffer.data(), true, 1, TKMRLocalBLOBStream::kOpenWrite);
    if (!text.empty()) stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    stream->SetModified(1);
    f.WriteBlobStream(buffer.data(), 1, *stream);
  }
  std::string Read(TKMRTemporaryBlobFields& f, const std::vector<uint8_t>& buffer) {
    auto stream = f.CreateBlobStream(nullptr, buffer.data(), false, 1, TKMRLocalBLOBStream::kOpenRead);
    std::string back(static_cast<size_t>(stream->GetSize()), '\0');
    // The size is taken first to allot the string, then the stream is put back to its start, so
    // the read does not depend on where opening or sizing left it.
    stream->SetPosition(0);
    if (!back.empty()) stream->ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
    return back;
  }

  TKMRFieldDefs defs;
};

}  // namespace

TEST_F(TemporaryBlobFieldsTest, ValuesAppendAndStayReadable) {
  for (bool memoryOnly : {true, false}) {
    SCOPED_TRACE(memoryOnly);
    TKMRTemporaryBlobFile file(memoryOnly);
    TKMRTemporaryBlobFields f(defs, &file, memoryOnly);
    auto first = Buffer(), second = Buffer();
    Write(f, first, "first value");
    Write(f, second, std::string(300000, 'z'));
    // Read after the second value was appended: 300000 bytes behind it, about 74 blocks of 4096,
    // must not move the first one.
    EXPECT_EQ(f.Position(first.data(), 1), 0);
    EXPECT_EQ(Read(f, first), "first value");
    EXPECT_EQ(Read(f, second), std::string(300000, 'z'));

    int64_t size = file.Stream().Size();
    auto empty = Buffer();
    // The null bit is cleared beforehand, so finding it set below proves that writing an empty
    // stream set it.
    SetNullBit(false, 1, empty.data());
    Write(f, empty, "");  // NULL, nothing appended
    EXPECT_TRUE(IsNullBit(1, empty.data()));
    EXPECT_EQ(file.Stream().Size(), size);

    TKMRBlobValueHeader header;
    std::vector<uint8_t> data = f.GetBlobData(first.data(), 1, header);
    auto copy = Buffer();
    f.SetBlobData(copy.data(), 1, header, data.data());
    // Copying by data appends a second value: the two buffers hold equal text at different
    // positions and share nothing in the file.
    EXPECT_NE(f.Position(copy.data(), 1), f.Position(first.data(), 1));
    EXPECT_EQ(Read(f, copy), "first value");
    EXPECT_TRUE(f.GetBlobData(empty.data(), 1, header).empty());
    EXPECT_EQ(header.UncompressedSize, 0);
    // The header was just filled from the NULL field and the data pointer is null, so the copy,
    // which held "first value", must turn NULL as well.
    f.SetBlobData(copy.data(), 1, header, nullptr);
    EXPECT_TRUE(IsNullBit(1, copy.data()));
  }
}

TEST_F(TemporaryBlobFieldsTest, NoBlobFileAndZeroBlockSizeAreRefused) {
  TKMRTemporaryBlobFields none(defs, nullptr, true);
  auto buffer = Buffer();
  TKMRBlobValueHeader header;
  EXPECT_EQ(NativeErrorOf([&] { (void)none.CreateBlobStream(nullptr, buffer.data(), false, 1, 1); }), 10140);
  EXPECT_EQ(NativeErrorOf([&] { none.SetBlobData(buffer.data(), 1, header, nullptr); }), 10506);
  TKMRTemporaryBlobFile file(true);
  TKMRTemporaryBlobFields f(defs, &file, true);
  // Zeroed after f was built on defs, so the refusal shows that the block size in force when a
  // stream is opened is the one that counts.
  defs.EditItem(1)->BlobBlockSize = 0;
  EXPECT_EQ(NativeErrorOf([&] { (void)f.CreateBlobStream(nullptr, buffer.data(), false, 1, 1); }), 10149);
}
