// Direct-access internal files on a real file: where stream positions lie, reads and writes
// across a page boundary, and region tests that span pages (locks held by another open).
#include "engine/storage/catalog/KMRInternalDirectFile.h"

#include <gtest/gtest.h>

#include <numeric>

#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::MakePassword;
using storagetest::NativeErrorOf;

class DirectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("direct.KMR");
    pm_.CreateDatabaseFile(path_, MakePassword("pw"), 8, 4096);
    TKMRInternalDBDirectAccessFile small(&pm_, ptTableLocks), large(&pm_, ptTableLocks);
    small.CreateFile(500);
    large.CreateFile(6000);
    pm_.Commit(-2);
    small_ = small.StartPageNo;
    large_ = large.StartPageNo;
    pm_.CloseDatabaseFile();
    for (TKMRDiskPageManager* pm : {&pm_, &other_}) {
      bool readOnly = false, repair = false, multi = true;
      pm->OpenDatabaseFile(path_, MakePassword("pw"), readOnly, repair, false, multi);
    }
  }
  storagetest::TempDir dir_;
  std::string path_;
  TKMRDiskPageManager pm_, other_;
  int32_t small_ = -1, large_ = -1;
};

TEST_F(DirectFileTest, PositionsSizesAndPageBoundary) {
  TKMRInternalDBDirectAccessFile small(&pm_, ptTableLocks), large(&pm_, ptTableLocks);
  small.OpenFile(small_);
  EXPECT_EQ(small.PageList.Count(), 1);
  EXPECT_EQ(small.FileSize, 4046);  // a one-page file counts as a whole page
  EXPECT_EQ(small.GetSize(), 500);
  large.OpenFile(large_);
  ASSERT_EQ(large.PageList.Count(), 2);
  EXPECT_EQ(large.FileSize, 6000);
  // 4045 is the last data byte of the first page, 4046 the first of the second.
  std::vector<uint8_t> in(20), out(20);
  std::iota(in.begin(), in.end(), 1);
  large.DirectWriteBuffer(in.data(), 20, 4036);
  large.DirectReadBuffer(out.data(), 20, 4036);
  EXPECT_EQ(in, out);
  uint8_t b = 0;
  pm_.ReadPagePart(&b, large.PageList[0], 1, 4095);
  EXPECT_EQ(b, 10);  // position 4045
  pm_.ReadPagePart(&b, large.PageList[1], 1, 40);
  EXPECT_EQ(b, 11);  // position 4046
  EXPECT_EQ(NativeErrorOf([&] { large.DirectWriteBuffer(in.data(), 20, 5990); }), 20158);
  EXPECT_EQ(NativeErrorOf([&] { large.DirectReadBuffer(out.data(), 1, 6001); }), 20159);
  TKMRInternalDBDirectAccessFile closed(&pm_, ptTableLocks);
  EXPECT_EQ(NativeErrorOf([&] { closed.LockFile(); }), 20156);
  EXPECT_EQ(NativeErrorOf([&] { large.CreateFile(1); }), 20157);
  TKMRInternalDBDirectAccessFile wrongType(&pm_, ptActiveSessionList);
  EXPECT_EQ(NativeErrorOf([&] { wrongType.OpenFile(large_); }), 20155);
  EXPECT_EQ(wrongType.StartPageNo, -1);
}

TEST_F(DirectFileTest, RegionTestsAcrossPagesSeeAnotherOpensLocks) {
  TKMRInternalDBDirectAccessFile mine(&pm_, ptTableLocks), theirs(&other_, ptTableLocks);
  mine.OpenFile(large_);
  theirs.OpenFile(large_);
  struct Case {
    int32_t held;
    bool expected;
  } cases[] = {{4039, false}, {4040, true}, {4045, true}, {4046, true}, {4051, true}, {4052, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(theirs.LockByte(c.held));
    EXPECT_EQ(mine.IsRegionLocked(4040, 12), c.expected) << c.held;
    EXPECT_EQ(mine.IsByteLocked(c.held), true) << c.held;
    // The test took nothing: the holder can still release and take its byte again.
    ASSERT_TRUE(theirs.UnlockByte(c.held));
    EXPECT_FALSE(mine.IsByteLocked(c.held));
  }
  EXPECT_FALSE(mine.IsRegionLocked(4040, 0));
  // A region of one's own open counts as held (other sessions of this process).
  ASSERT_TRUE(mine.LockRegion(4040, 12));
  EXPECT_TRUE(mine.IsRegionLocked(4051, 1));
  EXPECT_FALSE(theirs.LockByte(4046));
  ASSERT_TRUE(mine.UnlockRegion(4040, 12));
  EXPECT_TRUE(theirs.LockByte(4046));
  EXPECT_FALSE(mine.LockRegion(4040, 12));  // all or nothing
  EXPECT_TRUE(theirs.LockByte(4040));  // the refused region gave its first page back
  theirs.UnlockByte(4040);
  theirs.UnlockByte(4046);
}

}  // namespace
