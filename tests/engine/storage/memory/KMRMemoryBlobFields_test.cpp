// In-memory BLOB fields on record buffers: streams written and read back, empty streams, a
// cancelled edit that leaves the stored value whole, a post that frees the replaced value, a
// delete, and a stale buffer that finds a dead handle instead of a freed block.
#include "engine/storage/memory/KMRMemoryBlobFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;

namespace {

class MemoryBlobFieldsTest : public testing::Test {
 protected:
  MemoryBlobFieldsTest() {
    defs.AddFieldDef()->SetDataType(aftInteger, 0);
    defs.EditItem(0)->Name = "k";
    defs.AddFieldDef()->SetDataType(aftMemo, 0);
    defs.EditItem(1)->Name = "memo";
    defs.EditItem(1)->BlobBlockSize = 4096;
    defs.EditItem(1)->BlobCompressionAlgorithm = caZlib;
    defs.EditItem(1)->BlobCompressionMode = 6;
    defs.CalculateOffsets();
  }
  std::vector<uint8_t> Buffer() {
    std::vector<uint8_t> b(static_cast<size_t>(defs.GetMemoryRecordSize()) + 7, 0);
    SetNullBit(true, 1, b.data());
    return b;
  }
  void Write(std::vector<uint8_t>& buffer, const std::string& text) {
    auto stream = fields.CreateBlobStream(nullptr, buffer.data(), 1, TKMRLocalBLOBStream::kOpenWrite);
    if (!text.empty()) stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    stream->SetModified(1);
    fields.WriteBlobStream(buffer.data(), 1, *stream);
  }
  std::string Read(const std::vector<uint8_t>& buffer) {
    auto stream = fields.CreateBlobStream(nullptr, buffer.data(), 1, TKMRLocalBLOBStream::kOpenRead);
    std::string back(static_cast<size_t>(stream->GetSize()), '\0');
    stream->SetPosition(0);
    if (!back.empty()) stream->ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
    return back;
  }

  TKMRFieldDefs defs;
  TKMRMemoryBlobStore store;
  TKMRMemoryBlobFields fields{defs, store};
};

}  // namespace

TEST_F(MemoryBlobFieldsTest, StreamsAndDataRoundTrip) {
  auto buffer = Buffer();
  std::string text;
  for (int32_t i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  Write(buffer, text);
  EXPECT_FALSE(IsNullBit(1, buffer.data()));
  EXPECT_EQ(Read(buffer), text);
  TKMRBlobValueHeader header;
  const TKMRMemoryBlobValue* value = fields.GetBlobData(buffer.data(), 1, header);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(header.UncompressedSize, static_cast<int64_t>(text.size()));
  EXPECT_GT(header.BlockCount, 1);
  EXPECT_LT(header.StoredSize, header.UncompressedSize);  // compressed

  auto copy = Buffer();
  fields.SetBlobData(copy.data(), 1, header, value->Stored.data());
  EXPECT_NE(fields.Handle(copy.data(), 1), fields.Handle(buffer.data(), 1));
  EXPECT_EQ(Read(copy), text);

  Write(buffer, "");  // an empty stream: NULL, the old draft freed
  EXPECT_TRUE(IsNullBit(1, buffer.data()));
  EXPECT_EQ(fields.Handle(buffer.data(), 1), 0u);
  EXPECT_EQ(store.Count(), 1u);
  EXPECT_EQ(fields.GetBlobData(buffer.data(), 1, header), nullptr);
  EXPECT_EQ(header.StoredSize, 0);
}

// The edit of a stored record, ended three ways. The old behaviour freed the stored record's
// block at the edit, so a cancel left the stored record pointing at freed memory.
TEST_F(MemoryBlobFieldsTest, CancelPostAndDeleteSettleExactlyTheirValues) {
  for (const std::string end : {"cancel", "post", "delete"}) {
    SCOPED_TRACE(end);
    TKMRMemoryBlobStore local;
    TKMRMemoryBlobFields f{defs, local};
    auto stored = Buffer();
    {
      auto stream = f.CreateBlobStream(nullptr, stored.data(), 1, TKMRLocalBLOBStream::kOpenWrite);
      stream->WriteBuffer("old", 3);
      stream->SetModified(1);
      f.WriteBlobStream(stored.data(), 1, *stream);
    }
    f.PostRecordBlobs(nullptr, stored.data());  // the insert
    auto stale = stored;                        // another cursor's buffer
    auto buffer = stored;                       // this cursor's edit
    {
      auto stream = f.CreateBlobStream(nullptr, buffer.data(), 1, TKMRLocalBLOBStream::kOpenReadWrite);
      stream->SetPosition(stream->GetSize());
      stream->WriteBuffer(" and new", 8);
      stream->SetModified(1);
      f.WriteBlobStream(buffer.data(), 1, *stream);
    }
    TKMRBlobValueHeader header;
    EXPECT_EQ(f.GetBlobData(stored.data(), 1, header)->UncompressedSize, 3);  // untouched by the edit
    if (end == "cancel") {
      f.CancelRecordBlobs(buffer.data());
      EXPECT_EQ(f.GetBlobData(stored.data(), 1, header)->UncompressedSize, 3);
      EXPECT_EQ(local.Count(), 1u);
    } else if (end == "post") {
      f.PostRecordBlobs(stored.data(), buffer.data());
      stored = buffer;
      EXPECT_EQ(f.GetBlobData(stored.data(), 1, header)->UncompressedSize, 11);
      EXPECT_EQ(local.Count(), 1u);
      EXPECT_EQ(NativeErrorOf([&] { f.GetBlobData(stale.data(), 1, header); }), 10511);
      EXPECT_EQ(NativeErrorOf([&] { (void)f.CreateBlobStream(nullptr, stale.data(), 1, 1); }), 10112);
      f.FreeRecordBlob(stale.data(), 1);  // frees nothing of the stored record
      EXPECT_EQ(local.Count(), 1u);
    } else {
      f.CancelRecordBlobs(buffer.data());
      f.DeleteRecordBlobs(stored.data());
      EXPECT_EQ(local.Count(), 0u);
    }
  }
}

TEST_F(MemoryBlobFieldsTest, ZeroBlockSizeIsRefused) {
  defs.EditItem(1)->BlobBlockSize = 0;
  auto buffer = Buffer();
  EXPECT_EQ(NativeErrorOf([&] { (void)fields.CreateBlobStream(nullptr, buffer.data(), 1, 1); }), 10420);
}
