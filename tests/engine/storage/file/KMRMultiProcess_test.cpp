// Two processes on one database file: this test and the storage peer, driven over pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

// The peer executable of this build.
class Peer : public storagetest::PeerProcess {
 public:
  Peer() : PeerProcess(STORAGE_PEER) {}
};

using storagetest::NativeErrorOf;

TKMRPassword Pwd(const std::string& text) {
  TKMRPassword p;
  p.Password = text;
  return p;
}

// Opens shared for reading and writing; answers whether the open ended up read-only.
bool OpenFile(TKMRDiskPageManager& pm, const std::string& path, const std::string& pwd, bool& needsRepair,
              bool multiUser = true) {
  bool readOnly = false;
  pm.OpenDatabaseFile(path, Pwd(pwd), readOnly, needsRepair, false, multiUser);
  return readOnly;
}

class MultiProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("shared.KMR");
    TKMRDiskPageManager pm;
    pm.CreateDatabaseFile(path_, Pwd("pw"), 8, 4096);
    for (int i = 0; i < 3; ++i) {
      TKMRPage* p = pm.AddPage(0, ptTableRecord);
      std::memset(p->GetData(), 1, pm.PageDataSize);
      pm.PutPage(p);
    }
    pm.Commit(0);
  }
  storagetest::TempDir dir_;
  storagetest::ShortWaits waits_;
  std::string path_;
};

TEST_F(MultiProcessTest, HeaderLockBetweenProcessesAndDeathOfTheHolder) {
  Peer peer;
  ASSERT_EQ(peer.Ask("open " + path_ + " pw 0"), "ok 0");
  ASSERT_EQ(peer.Ask("lockheader"), "ok 1");
  {
    TKMRDiskPageManager pm;
    bool repair = false;
    EXPECT_EQ(NativeErrorOf([&] { OpenFile(pm, path_, "pw", repair); }), 20230);
  }
  ASSERT_EQ(peer.Ask("unlockheader"), "ok 1");
  {
    // A single-user open finds the file in use by another process: it becomes read-only.
    TKMRDiskPageManager pm;
    bool repair = false;
    EXPECT_TRUE(OpenFile(pm, path_, "pw", repair, /*multiUser=*/false));
  }
  TKMRDiskPageManager pm;
  bool repair = true;
  EXPECT_FALSE(OpenFile(pm, path_, "pw", repair));
  EXPECT_FALSE(repair);
  // While the peer holds the header lock, commits and allocations here wait and give up.
  ASSERT_EQ(peer.Ask("lockheader"), "ok 1");
  TKMRPage* p = pm.GetPage(0, 2, false, ptTableRecord);
  p->IsDirty = true;
  pm.PutPage(p);
  EXPECT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 20213);
  EXPECT_EQ(NativeErrorOf([&] { pm.AddPage(0, ptTableRecord); }), 20231);
  // The lock dies with its process.
  peer.Kill();
  EXPECT_NO_THROW(pm.Commit(0));
  EXPECT_TRUE(pm.LockHeader());
  pm.UnlockHeader();
}

TEST_F(MultiProcessTest, ByteLocksConflictBothWays) {
  Peer peer;
  ASSERT_EQ(peer.Ask("open " + path_ + " pw 0"), "ok 0");
  TKMRDiskPageManager pm;
  bool repair = false;
  OpenFile(pm, path_, "pw", repair);
  ASSERT_TRUE(pm.LockPageByte(3, 100));
  int64_t offset = pm.GetPageOffset(3) + 100;
  EXPECT_EQ(peer.Ask("lockbyte " + std::to_string(offset)), "ok 0");
  EXPECT_EQ(peer.Ask("lockbyte " + std::to_string(offset + 1)), "ok 1");
  EXPECT_TRUE(pm.IsPageByteLocked(3, 101));
  EXPECT_FALSE(pm.LockPageByte(3, 101));
  ASSERT_TRUE(pm.UnlockPageByte(3, 100));
  EXPECT_EQ(peer.Ask("lockbyte " + std::to_string(offset)), "ok 1");
  EXPECT_EQ(peer.Ask("exit"), "ok");
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_TRUE(pm.LockPageByte(3, 100));
}

TEST_F(MultiProcessTest, AnExclusiveOpenKeepsOthersOut) {
  Peer peer;
  ASSERT_EQ(peer.Ask("open " + path_ + " pw 1"), "ok 0");
  TKMRDiskPageManager pm;
  bool repair = false;
  EXPECT_EQ(NativeErrorOf([&] { OpenFile(pm, path_, "pw", repair); }), 30364);
  peer.Kill();
  TKMRDiskPageManager again;
  EXPECT_NO_THROW(OpenFile(again, path_, "pw", repair));
}

// Commits the peer prepares (in its cache and, for new pages, in the maps) before it is told to
// crash, and what a file that claims to be consistent must show afterwards.
struct CommitCase {
  const char* name;
  std::vector<std::string> commands;
  void (*check)(TKMRDiskPageManager& pm);
};

uint8_t FirstByte(TKMRDiskPageManager& pm, int32_t page) {
  TKMRPage* p = pm.GetPage(0, page, false, ptTableRecord);
  uint8_t b = p->GetData()[0];
  pm.PutPage(p);
  return b;
}

TEST_F(MultiProcessTest, CrashAfterEveryWriteOfACommit) {
  const CommitCase cases[] = {
      {"three changed pages",
       {"write 2 2", "write 3 2", "write 4 2"},
       [](TKMRDiskPageManager& pm) {
         for (int32_t page = 2; page <= 4; ++page) EXPECT_EQ(FirstByte(pm, page), 2) << page;
       }},
      {"a changed, a new and a freed page",
       {"write 2 2", "free 4", "add 2"},
       [](TKMRDiskPageManager& pm) {
         EXPECT_EQ(FirstByte(pm, 2), 2);
         EXPECT_EQ(FirstByte(pm, 5), 2);
         EXPECT_FALSE(pm.FreeSpaceManager->IsPageUsed(4));
       }},
  };
  for (const CommitCase& c : cases) {
    bool finished = false, repairSeen = false;
    for (int k = 1; !finished && k < 20; ++k) {
      SCOPED_TRACE(std::string(c.name) + ", crash after write " + std::to_string(k));
      std::string copy = dir_.File("crash" + std::to_string(k) + ".KMR");
      std::filesystem::remove(copy);
      std::filesystem::copy_file(path_, copy);
      {
        Peer peer;
        ASSERT_EQ(peer.Ask("open " + copy + " pw 0"), "ok 0");
        for (const std::string& command : c.commands) ASSERT_EQ(peer.Ask(command).substr(0, 2), "ok") << command;
        ASSERT_EQ(peer.Ask("crashafter " + std::to_string(k)), "ok");
        std::string answer = peer.Ask("commit");
        if (answer.empty()) {
          EXPECT_EQ(peer.Wait(), 9);
        } else {
          ASSERT_EQ(answer, "ok");
          finished = true;
        }
      }
      TKMRDiskPageManager pm;
      bool repair = false;
      OpenFile(pm, copy, "pw", repair);
      repairSeen = repairSeen || repair;
      // The journal gives back the file of the last completed commit: the whole commit, or none
      // of it.
      if (pm.GetDatabaseHeader()->CommitCounter == 2) {  // the set-up committed once
        c.check(pm);
      } else {
        for (int32_t page = 2; page <= 4; ++page) EXPECT_EQ(FirstByte(pm, page), 1) << page;
        EXPECT_TRUE(pm.FreeSpaceManager->IsPageUsed(4));
      }
    }
    EXPECT_TRUE(finished) << c.name;
    EXPECT_FALSE(repairSeen) << c.name;
  }
}

// Files in which the next allocation raises the last used page, all pages below the one it hands
// out (firstFree) being in use. Each holds the committed pages 2, 3 and 4 (every data byte 1).
struct GrowthCase {
  const char* name;
  void (*prepare)(TKMRDiskPageManager& pm);
  int32_t firstFree;
};

// 14 pages, 0 to 12 in use: the allocation takes the last free page 13 without growing.
void PrepareLastFreePage(TKMRDiskPageManager& pm) {
  while (pm.GetDatabaseHeader()->TotalPageCount != 14 || pm.GetDatabaseHeader()->LastUsedPage != 12) {
    pm.FreeSpaceManager->AllocatePage();
  }
}

// Pages 0 to 5: the growth hands out page 6 (PFS bit, header).
void PrepareSmallFile(TKMRDiskPageManager& pm) { pm.FreeSpaceManager->AllocatePage(); }

// 103 pages, all in use: the growth hands out page 103, the last page of extent 12, so the EAM
// entry of that extent becomes full as well.
void PrepareFullExtentFile(TKMRDiskPageManager& pm) {
  while (pm.GetDatabaseHeader()->TotalPageCount != 103 || pm.GetDatabaseHeader()->LastUsedPage != 102) {
    pm.FreeSpaceManager->AllocatePage();
  }
}

// 32440 pages, all in use (maps written directly): the growth writes the second PFS page 32448.
void PrepareSecondPFSFile(TKMRDiskPageManager& pm) {
  pm.ExtendFile(32440 - pm.GetDatabaseHeader()->TotalPageCount);
  std::vector<uint8_t> pfs(4055, 0xFF);  // pages 0 to 32439
  pm.WritePagePart(pfs.data(), 0, static_cast<uint16_t>(pfs.size()), 40);
  std::vector<uint8_t> eam(1014, 0xFF);  // extents 0 to 4054 full
  eam.back() = 0x3F;
  pm.WritePagePart(eam.data(), 1, static_cast<uint16_t>(eam.size()), 40);
  pm.GetDatabaseHeader()->LastUsedPage = 32439;
  pm.WriteHeader(true);
}

TEST_F(MultiProcessTest, CrashAfterEveryWriteOfAnAllocation) {
  const GrowthCase cases[] = {{"last free page", PrepareLastFreePage, 13},
                              {"small", PrepareSmallFile, 6},
                              {"full extent", PrepareFullExtentFile, 103},
                              {"second PFS page", PrepareSecondPFSFile, 32440}};
  for (const GrowthCase& c : cases) {
    bool finished = false;
    for (int k = 1; !finished && k < 20; ++k) {
      SCOPED_TRACE(std::string(c.name) + ", crash after write " + std::to_string(k));
      std::string copy = dir_.File("grow" + std::to_string(k) + ".KMR");
      std::filesystem::remove(copy);
      std::filesystem::copy_file(path_, copy);
      {
        TKMRDiskPageManager pm;
        bool repair = false;
        OpenFile(pm, copy, "pw", repair);
        c.prepare(pm);
      }
      {
        Peer peer;
        ASSERT_EQ(peer.Ask("open " + copy + " pw 0"), "ok 0");
        ASSERT_EQ(peer.Ask("crashafter " + std::to_string(k)), "ok");
        std::string answer = peer.Ask("add 7");
        if (answer.empty()) {
          EXPECT_EQ(peer.Wait(), 9);
        } else {
          // Every write of the allocation is behind us: the last round.
          ASSERT_EQ(answer, "ok " + std::to_string(c.firstFree));
          finished = true;
        }
      }
      TKMRDiskPageManager pm;
      bool repair = false;
      OpenFile(pm, copy, "pw", repair);
      if (repair) continue;  // flagged for repair: the repair takes over
      // A file that claims to be consistent keeps its committed pages and goes on allocating.
      for (int32_t page = 2; page <= 4; ++page) {
        TKMRPage* p = pm.GetPage(0, page, false, ptTableRecord);
        EXPECT_EQ(p->GetData()[0], 1);
        pm.PutPage(p);
      }
      std::vector<int32_t> added;
      for (int i = 0; i < 12; ++i) {
        TKMRPage* p = nullptr;
        ASSERT_EQ(NativeErrorOf([&] { p = pm.AddPage(0, ptTableRecord); }), 0) << "allocation " << i;
        std::memset(p->GetData(), 10 + i, pm.PageDataSize);
        added.push_back(p->PageNo);
        pm.PutPage(p);
      }
      ASSERT_EQ(NativeErrorOf([&] { pm.Commit(0); }), 0);
      for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_GE(added[i], c.firstFree) << "a page in use was handed out again";
        EXPECT_FALSE(pm.FreeSpaceManager->IsMapPage(added[i]));
        for (size_t j = 0; j < i; ++j) EXPECT_NE(added[i], added[j]);
      }
      TKMRDiskPageManager again;
      OpenFile(again, copy, "pw", repair);
      EXPECT_FALSE(repair);
      for (size_t i = 0; i < added.size(); ++i) {
        TKMRPage* p = again.GetPage(0, added[i], false, ptTableRecord);
        EXPECT_EQ(p->GetData()[0], 10 + i);
        again.PutPage(p);
      }
    }
    EXPECT_TRUE(finished) << c.name;
  }
}

}  // namespace
