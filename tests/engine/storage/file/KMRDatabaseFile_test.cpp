/*
 * Exercises the database file wrapper against real files in a temporary directory: reads, byte
 * locks, signature search, creation, sizes and error texts. Tests about existing content first
 * write raw bytes to disk, then open one or two wrappers on the same path and compare results.
 * Failures are checked through MessageOf, which turns a raised engine error into its text and
 * native code. The last test compares the length the object reports with the length on disk,
 * because the two may differ while a growth is pending.
 */
#include "engine/storage/file/KMRDatabaseFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/foundation/KMRExcept.h"
#include "platform/os/File.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::TempDir;

// The full text of the engine error f raised ("" when none), and its native code in code.
std::string MessageOf(const std::function<void()>& f, int32_t* code = nullptr) {
  std::string message;
  const int32_t raised = storagetest::NativeErrorOf(f, &message);
  // When nothing was raised, code keeps its earlier value, so a caller reusing one variable must
  // check the message too.
  if (code && !message.empty()) *code = raised;
  return message;
}

// The smallest content FindSignature accepts here: 16 signature bytes, then the size as a low byte
// 76 and a zero high byte, padded with zeros to 380 bytes.
std::vector<uint8_t> Preamble() {
  std::vector<uint8_t> p(380, 0);
  std::memcpy(p.data(), "KENM0RA_DATABASE", 16);
  p[16] = 76;
  return p;
}

// GoogleTest builds a new fixture for each test, so tests can reuse the name a.KMR without seeing
// each other's file.
class DatabaseFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  storagetest::ShortWaits waits_;
};

TEST_F(DatabaseFileTest, ReadAtTheEndChangesOnlyWhatWasRead) {
  std::string path = dir_.File("a.KMR");
  storagetest::WriteFileBytes(path, std::vector<uint8_t>(1000, 0x11));
  TKMRDatabaseFile f;
  f.OpenFile(path, 1, 1);
  uint8_t buf[100];
  std::memset(buf, 0xEE, sizeof buf);
  int64_t n = -1;
  // Only 10 of the 100 bytes exist past offset 990. The short read still returns true, so a caller
  // must look at n to learn how much of the buffer is valid.
  EXPECT_TRUE(f.ReadBuffer(buf, 990, 100, &n));
  EXPECT_EQ(n, 10);
  EXPECT_EQ(buf[9], 0x11);
  EXPECT_EQ(buf[10], 0xEE);
  EXPECT_EQ(f.GetPosition(), 1000);
}

TEST_F(DatabaseFileTest, LocksOfTwoOpensAndOfTheSameOpen) {
  std::string path = dir_.File("a.KMR");
  storagetest::WriteFileBytes(path, Preamble());
  TKMRDatabaseFile a, b;
  a.OpenFile(path, 1, 1);
  b.OpenFile(path, 0, 1);
  EXPECT_TRUE(a.LockByte(1, 360));
  EXPECT_TRUE(a.IsByteLocked(360));   // the object's own lock
  EXPECT_FALSE(a.LockByte(1, 360));   // not re-entrant
  EXPECT_TRUE(b.IsByteLocked(360));
  EXPECT_FALSE(b.LockByte(1, 360));
  EXPECT_FALSE(b.LocksUnsupported);
  // The count comes first, then the offset: 10 bytes from 355 reach 364 and include 360, while 4
  // bytes from 361 start just past it.
  EXPECT_TRUE(b.IsRegionLocked(10, 355));
  EXPECT_FALSE(b.IsRegionLocked(4, 361));
  EXPECT_FALSE(b.UnlockByte(1, 360));  // not b's lock
  EXPECT_TRUE(a.UnlockByte(1, 360));
  EXPECT_FALSE(b.IsByteLocked(360));
  // Access mode 0 does not stop b from taking a lock once a has released the byte.
  EXPECT_TRUE(b.LockByte(1, 360));
  a.CloseFile();
  b.CloseFile();
}

TEST_F(DatabaseFileTest, ALostHandleIsReopened) {
  std::string path = dir_.File("a.KMR");
  storagetest::WriteFileBytes(path, Preamble());
  TKMRDatabaseFile f;
  f.OpenFile(path, 1, 1);
  // The handle is dropped again before each operation, so read, size query and lock must each
  // recover without help from an earlier one.
  f.SimulateLostHandle();
  uint8_t buf[16];
  EXPECT_TRUE(f.ReadBuffer(buf, 0, 16));
  EXPECT_EQ(std::memcmp(buf, "KENM0RA_DATABASE", 16), 0);
  f.SimulateLostHandle();
  EXPECT_EQ(f.GetSize(), 380);
  f.SimulateLostHandle();
  EXPECT_TRUE(f.LockByte(1, 360));
}

TEST_F(DatabaseFileTest, LocksCountAsGrantedOnceTheFileCannotLock) {
  std::string path = dir_.File("a.KMR");
  storagetest::WriteFileBytes(path, Preamble());
  TKMRDatabaseFile f;
  f.OpenFile(path, 1, 1);
  // The name has to be gone before the handle is lost; with the path still there, the reopen would
  // succeed and the lock would be a real one.
  ASSERT_EQ(unlink(path.c_str()), 0);
  f.SimulateLostHandle();  // and it cannot come back: the lock fails with a bad handle
  EXPECT_TRUE(f.LockByte(1, 360));
  EXPECT_TRUE(f.LocksUnsupported);
  // Byte 999 was never locked, yet the unlock succeeds: after LocksUnsupported is set, releases
  // count as done too.
  EXPECT_TRUE(f.UnlockByte(1, 999));
  EXPECT_TRUE(IsLockUnsupportedError(EBADF));
  // EAGAIN is what a lock held by someone else gives, so treating it as unsupported would grant
  // locks that are really contended.
  EXPECT_FALSE(IsLockUnsupportedError(EAGAIN));
  EXPECT_FALSE(IsLockUnsupportedError(EINVAL));
}

TEST_F(DatabaseFileTest, FindSignature) {
  struct Case {
    const char* name;
    int64_t at;  // -1: no preamble
  };
  for (const Case& c : {Case{"at 0", 0}, Case{"at 100", 100}, Case{"second window", 9990},
                        Case{"across a window end", 9983}, Case{"third window", 25000}, Case{"none", -1}}) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.File("scan.KMR");
    // The filler is the signature's own first letter, so a partial match starts at nearly every
    // offset and the search must resume correctly after each one.
    std::vector<uint8_t> bytes(30000, 'K');
    if (c.at >= 0) {
      std::vector<uint8_t> p = Preamble();
      std::copy(p.begin(), p.end(), bytes.begin() + c.at);
    }
    // A signature with the wrong size after it does not count.
    std::memcpy(bytes.data() + 50 + (c.at == 0 ? 400 : 0), "KENM0RA_DATABASE\x4D\x00", 18);
    // The decoy now sits at 50, ahead of the real signature, so the search must pass it and go on.
    // For the case at 0 it moves to 450, beyond the 380-byte preamble.
    storagetest::WriteFileBytes(path, bytes);
    TKMRDatabaseFile f;
    f.OpenFile(path, 0, 1);
    f.SetPosition(1234);
    int64_t base = -7;
    // A failed search must leave base at -7, and either outcome must put the position back to
    // 1234.
    EXPECT_EQ(f.FindSignature(base), c.at >= 0);
    EXPECT_EQ(base, c.at >= 0 ? c.at : -7);
    EXPECT_EQ(f.GetPosition(), 1234);
  }
}

TEST_F(DatabaseFileTest, CreateReplacesAReadOnlyFile) {
  std::string path = dir_.File("a.KMR");
  storagetest::WriteFileBytes(path, Preamble());
  ASSERT_TRUE(os::MakeReadOnly(path));
  TKMRDatabaseFile f;
  f.CreateFile(path);
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_EQ(f.AccessMode, 1);
  EXPECT_EQ(f.ShareMode, 0);
  EXPECT_FALSE(os::IsReadOnlyFile(path));
  // Exclusive: nobody else may open it meanwhile.
  TKMRDatabaseFile g;
  int32_t code = 0;
  EXPECT_NE(MessageOf([&] { g.OpenFile(path, 0, 1); }, &code), "");
  EXPECT_EQ(code, 30364);
  EXPECT_EQ(MessageOf([&] { g.CreateFile(""); }, &code), "Cannot create file with blank FileName - Native error: 30374");
}

TEST_F(DatabaseFileTest, ClosedAndOpenedStates) {
  TKMRDatabaseFile f;
  struct Op {
    const char* name;
    std::function<void()> call;
  };
  uint8_t buf[4] = {};
  const Op ops[] = {
      {"CloseFile", [&] { f.CloseFile(); }},
      {"GetSize", [&] { f.GetSize(); }},
      {"SetSize", [&] { f.SetSize(10); }},
      {"ReadBuffer", [&] { f.ReadBuffer(buf, 0, 4); }},
      {"WriteBuffer", [&] { f.WriteBuffer(buf, 10469, 0, 4); }},
      {"FlushFileBuffers", [&] { f.FlushFileBuffers(); }},
      {"LockByte", [&] { f.LockByte(1, 0); }},
      {"FindSignature", [&] { int64_t b; f.FindSignature(b); }},
  };
  // f has not been opened yet, and each call must put its own name in the message.
  for (const Op& op : ops) {
    EXPECT_EQ(MessageOf(op.call),
              std::string("Cannot perform this operation (") + op.name + ") on a closed file - Native error: 30376");
  }
  std::string path = dir_.File("a.KMR");
  f.CreateFile(path);
  EXPECT_EQ(MessageOf([&] { f.OpenFile(path, 1, 1); }),
            "Cannot perform this operation (OpenFile) on a opened file - Native error: 30377");
  // This close would raise if the refused second open had closed the file, so it also shows that f
  // stayed open.
  f.CloseFile();
  int32_t code = 0;
  EXPECT_EQ(MessageOf([&] { f.OpenFile(path, 2, 1); }, &code), "Unknown Access mode: '2' - Native error: 30366");
  EXPECT_EQ(MessageOf([&] { f.OpenFile(path, 1, 3); }, &code), "Unknown Share mode: '3' - Native error: 30367");
  EXPECT_FALSE(f.IsOpen);
  EXPECT_EQ(MessageOf([&] { f.OpenFile(dir_.File("missing.KMR"), 1, 1); }),
            "Cannot open file:'" + dir_.File("missing.KMR") +
                "' Error code: 2. ErrorMessage: No such file or directory - Native error: 30364");
}

TEST_F(DatabaseFileTest, WriteAndSizeErrorsCarryTheCallersCode) {
  std::string path = dir_.File("a.KMR");
  storagetest::WriteFileBytes(path, Preamble());
  TKMRDatabaseFile f;
  // Access mode 0 gives a descriptor that cannot write, so the write below fails with error 9,
  // while the native code is the 10469 passed in by the caller.
  f.OpenFile(path, 0, 1);
  uint8_t b = 0;
  int32_t code = 0;
  std::string msg = MessageOf([&] { f.WriteBuffer(&b, 10469, 5, 1); }, &code);
  EXPECT_EQ(code, 10469);
  // rfind with position 0 tests for a prefix; the FilePosition value after it is left unchecked.
  EXPECT_EQ(msg.rfind("Cannot Write to file: '" + path + "' Position = 5, Count = 1, FilePosition = ", 0), 0u) << msg;
  EXPECT_NE(msg.find("FileSize = 380, ErrorCode:9. ErrorMessage: Bad file descriptor - Native error: 10469"),
            std::string::npos)
      << msg;
  EXPECT_EQ(MessageOf([&] { f.SetPosition(-1); }, &code).rfind("Cannot Set File Position to -1. FileName='", 0), 0u);
  EXPECT_EQ(code, 30372);
}

TEST_F(DatabaseFileTest, SizeAndFlush) {
  TKMRDatabaseFile f;
  f.CreateFile(dir_.File("a.KMR"));
  f.SetSize(8192);
  EXPECT_EQ(f.GetSize(), 8192);
  f.SetSize(100);
  EXPECT_EQ(f.GetSize(), 100);
  // Writing 3 bytes at 200 into a 100-byte file leaves a gap and makes the size 203.
  f.WriteBuffer("xyz", 10469, 200, 3);
  EXPECT_EQ(f.GetSize(), 203);
  EXPECT_NO_THROW(f.FlushFileBuffers());
}

TEST_F(DatabaseFileTest, ATrustedOwnersGrowthWaitsForTheNextFlushCutOrClose) {
  const std::string path = dir_.File("a.KMR");
  // Asks the file system rather than the object, whose GetSize already includes a growth not yet
  // made on disk.
  auto realSize = [&] { return static_cast<int64_t>(std::filesystem::file_size(path)); };
  TKMRDatabaseFile f;
  f.CreateFile(path);
  f.TrustKnownSize(true);
  f.WriteBuffer("abc", 10469, 0, 3);
  f.SetSize(8192);
  EXPECT_EQ(f.GetSize(), 8192);
  EXPECT_EQ(realSize(), 3);
  // Past the real end, up to the deferred length, the file reads as zeros.
  uint8_t buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  int64_t n = -1;
  EXPECT_TRUE(f.ReadBuffer(buf, 0, 16, &n));
  EXPECT_EQ(n, 16);
  EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(buf[15], 0);
  // The deferred length of 8192 bounds the read, not the 3 bytes on disk: from 8190 only 2 bytes
  // remain.
  EXPECT_TRUE(f.ReadBuffer(buf, 8190, 16, &n));
  EXPECT_EQ(n, 2);
  // A write short of the length extends the file to its end only; the flush makes the length.
  f.WriteBuffer("xyz", 10469, 4000, 3);
  EXPECT_EQ(realSize(), 4003);
  EXPECT_EQ(f.GetSize(), 8192);
  f.FlushFileBuffers();
  EXPECT_EQ(realSize(), 8192);
  // A cut is made at once, as is a growth an owner asks for explicitly.
  f.SetSize(12288);
  // The cut also cancels the waiting growth to 12288; otherwise a later flush or close could bring
  // it back.
  f.SetSize(100);
  EXPECT_EQ(realSize(), 100);
  f.SetSize(4096);
  EXPECT_EQ(realSize(), 100);
  f.ApplyDeferredSize();
  EXPECT_EQ(realSize(), 4096);
  // A write that reaches the length makes it; a close makes one still waiting.
  f.SetSize(8192);
  // 8189 + 3 is exactly 8192, so the write itself brings the disk file to the deferred length and
  // no flush is needed.
  f.WriteBuffer("end", 10469, 8189, 3);
  EXPECT_EQ(realSize(), 8192);
  f.SetSize(16384);
  f.CloseFile();
  EXPECT_EQ(realSize(), 16384);
  // Without trust a growth is made at once.
  TKMRDatabaseFile g;
  g.OpenFile(path, 1, 1);
  g.SetSize(20000);
  EXPECT_EQ(realSize(), 20000);
}

}  // namespace
