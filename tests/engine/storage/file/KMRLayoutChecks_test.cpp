// Damaged files: layout fields out of range, a map bit cleared over a committed page, and paths
// that are no regular file. A damaged file is opened for reading only with NeedsRepair, or
// refused with 20237; whatever is tried on it afterwards, its bytes stay as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::NativeErrorOf;
constexpr auto Pwd = [](const std::string& text) { return storagetest::PasswordOf(text); };

// A file with the data pages 2 to 21 committed, each filled with its own number (22 pages).
std::vector<uint8_t> CommittedFile(const std::string& path, const std::string& password) {
  return storagetest::CommittedNumberedPages(path, Pwd(password), 21);
}

struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  int32_t refusal;   // the open raises this code; 0: it opens
  bool valid;        // the layout is in range after all: the file opens for writing
  bool encrypted = false;
};

void PutInt32(std::vector<uint8_t>& b, size_t at, int32_t v) { kmr_le::Put<int32_t>(&b[at], v); }
void PutUInt16(std::vector<uint8_t>& b, size_t at, uint16_t v) { kmr_le::Put<uint16_t>(&b[at], v); }

std::vector<DamageCase> Cases() {
  return {
      {"page count one above", [](auto& b) { PutInt32(b, 30, 23); }, 0, false},
      {"page count one below", [](auto& b) { PutInt32(b, 30, 21); }, 0, false},
      {"page count negative", [](auto& b) { PutInt32(b, 30, -2147483634); }, 0, false},
      {"page count INT_MIN", [](auto& b) { PutInt32(b, 30, INT_MIN); }, 0, false},
      {"last used page -1", [](auto& b) { PutInt32(b, 34, -1); }, 0, false},
      {"last used page INT_MAX", [](auto& b) { PutInt32(b, 34, INT_MAX); }, 0, false},
      {"pages per extent 0", [](auto& b) { PutUInt16(b, 28, 0); }, 0, false},
      {"pages per extent 65535", [](auto& b) { PutUInt16(b, 28, 65535); }, 0, false},
      // One page per extent is a layout the maps can hold: the PFS bits decide every page.
      {"pages per extent 1", [](auto& b) { PutUInt16(b, 28, 1); }, 0, true},
      {"page size 8192", [](auto& b) { PutUInt16(b, 26, 8192); }, 0, false},
      {"page size 40", [](auto& b) { PutUInt16(b, 26, 40); }, 20237, false},
      {"State 7", [](auto& b) { b[42] = 7; }, 0, false},
      {"version not a number", [](auto& b) { std::memset(&b[18], 0xFF, 8); }, 0, false},
      {"lock header size 4116", [](auto& b) { PutUInt16(b, 356, 4116); }, 20237, false},
      {"password header size 281", [](auto& b) { PutUInt16(b, 76, 281); }, 20237, false},
      {"cut inside the last page", [](auto& b) { b.resize(b.size() - 100); }, 0, false},
      {"Encrypted flag cleared with a check block", [](auto& b) { b[43] = 0; }, 0, false, true},
  };
}

class LayoutChecksTest : public ::testing::Test {
 protected:
  storagetest::TempDir dir_;
  storagetest::ShortWaits waits_;
};

TEST_F(LayoutChecksTest, DamagedFieldsOpenReadOnlyOrAreRefusedAndNothingIsWritten) {
  std::vector<uint8_t> plainBytes = CommittedFile(dir_.File("plain.KMR"), "");
  std::vector<uint8_t> encryptedBytes = CommittedFile(dir_.File("encrypted.KMR"), "pw");
  for (const DamageCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.File("damaged.KMR");
    std::vector<uint8_t> bytes = c.encrypted ? encryptedBytes : plainBytes;
    c.damage(bytes);
    storagetest::WriteFileBytes(path, bytes);
    std::string password = c.encrypted ? "pw" : "";
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = false, multiUser = false;
    int32_t code = NativeErrorOf([&] { pm.OpenDatabaseFile(path, Pwd(password), readOnly, needsRepair, false, multiUser); });
    EXPECT_EQ(code, c.refusal);
    if (code == 0) {
      EXPECT_EQ(readOnly, !c.valid);
      EXPECT_EQ(needsRepair, !c.valid);
      EXPECT_EQ(pm.LayoutDamage.empty(), c.valid) << pm.LayoutDamage;
      // What a program may try on the file: allocate, commit a change, free, trim.
      NativeErrorOf([&] {
        TKMRPage* p = pm.AddPage(0, ptTableRecord);
        pm.PutPage(p);
      });
      NativeErrorOf([&] {
        TKMRPage* p = pm.GetPage(0, 5, false, ptTableRecord);
        std::memset(p->GetData(), 0x55, pm.PageDataSize);
        p->IsDirty = true;
        pm.PutPage(p);
        pm.Commit(0);
      });
      NativeErrorOf([&] {
        pm.FreePage(0, 20);
        pm.Commit(0);
      });
      NativeErrorOf([&] { pm.TruncateFreeTail(); });
      NativeErrorOf([&] { pm.Rollback(0); });
    }
    pm.CloseDatabaseFile();
    if (!c.valid) {
      EXPECT_EQ(storagetest::ReadFileBytes(path), bytes);
      EXPECT_FALSE(std::filesystem::exists(TKMRJournal::PathFor(path)));
      continue;
    }
    // A valid layout: whatever went through, the committed pages other than 5 and 20 are intact.
    TKMRDiskPageManager again;
    again.OpenDatabaseFile(path, Pwd(password), readOnly, needsRepair, false, multiUser);
    for (int32_t page = 2; page <= 19; ++page) {
      if (page == 5) continue;
      TKMRPage* p = again.GetPage(0, page, false, ptTableRecord);
      EXPECT_EQ(p->GetData()[100], page);
      again.PutPage(p);
    }
  }
}

TEST_F(LayoutChecksTest, AFreeBitOverACommittedPageIsMarkedUsedAndSteppedOver) {
  std::string path = dir_.File("flipped.KMR");
  std::vector<uint8_t> bytes = CommittedFile(path, "");
  // Page 9: bit 1 of data byte 1 of PFS page 0; the lowest free page of that PFS page now.
  bytes[380 + 40 + 1] &= static_cast<uint8_t>(~0x02);
  storagetest::WriteFileBytes(path, bytes);
  {
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = true, multiUser = false;
    pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
    EXPECT_FALSE(needsRepair);
    // Every allocation goes on, none gets page 9, which keeps its contents.
    for (int i = 0; i < 3; ++i) {
      TKMRPage* p = nullptr;
      ASSERT_EQ(NativeErrorOf([&] { p = pm.AddPage(0, ptTableRecord); }), 0) << i;
      EXPECT_NE(p->PageNo, 9);
      std::memset(p->GetData(), 0xEE, pm.PageDataSize);
      pm.PutPage(p);
    }
    pm.Commit(0);
    EXPECT_EQ(pm.PagesFoundLive, std::vector<int32_t>{9});
  }
  TKMRDiskPageManager pm;
  bool readOnly = false, needsRepair = true, multiUser = false;
  pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
  EXPECT_TRUE(pm.FreeSpaceManager->IsPageUsed(9));
  TKMRPage* p = pm.GetPage(0, 9, false, ptTableRecord);
  EXPECT_EQ(p->GetData()[0], 9);
  pm.PutPage(p);
  EXPECT_TRUE(pm.PagesFoundLive.empty());
}

// Opening a FIFO, a folder or a device as a database: refused at once with the open's code (the
// open runs in a child process that an alarm ends if the open blocks).
TEST_F(LayoutChecksTest, OnlyRegularFilesAreOpened) {
  std::string fifo = dir_.File("fifo.KMR");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = dir_.File("folder.KMR");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    for (bool create : {false, true}) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        alarm(20);
        TKMRDiskPageManager pm;
        bool readOnly = false, needsRepair = false, multiUser = false;
        int32_t code = NativeErrorOf([&] {
          if (create) {
            pm.CreateDatabaseFile(path, Pwd(""), 8, 4096);
          } else {
            pm.OpenDatabaseFile(path, Pwd(""), readOnly, needsRepair, false, multiUser);
          }
        });
        _exit(code == (create ? 30361 : 30364) ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status)) << "the open blocked";
      EXPECT_EQ(WEXITSTATUS(status), 0) << (create ? "create" : "open");
    }
  }
}

}  // namespace
