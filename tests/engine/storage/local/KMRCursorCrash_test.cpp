// Crash injection through session and cursor: the peer runs a transaction over three indexed
// tables with small and multi-page BLOBs, then single committed inserts, and dies after its k-th
// file write, for every k until the workload completes; the reopened file always shows one of
// the committed states (every value, BLOB byte and index order the same), never a mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalSession.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/CursorWorkload.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

constexpr const char* kPassword = "crash-pw";

std::unique_ptr<TKMRLocalSession> Session(const std::string& path) {
  auto s = std::make_unique<TKMRLocalSession>();
  s->DatabaseName = "crash";
  s->DatabaseFileName = path;
  s->Password.Password = kPassword;
  s->Password.CryptoAlgorithm = caRijndael_256;
  return s;
}

std::string Digest(const std::string& path) {
  auto s = Session(path);
  s->SetConnected(true);
  return storagetest::WorkloadDigest(*s);
}

TEST(CursorCrash, DeathAtEveryWriteLeavesACommittedState) {
  storagetest::TempDir dir;
  storagetest::InstantSleeps sleeps;
  const std::string pristine = dir.File("pristine.KMR");
  const std::string path = dir.File("crash.KMR");
  Session(pristine)->CreateDatabase();
  {
    auto s = Session(pristine);
    s->SetConnected(true);
    storagetest::CreateWorkloadTables(*s);
  }
  std::vector<std::string> states = {Digest(pristine)};
  {
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    auto s = Session(path);
    s->SetConnected(true);
    storagetest::RunWorkload(*s, &states);
  }
  ASSERT_EQ(Digest(path), states.back());
  int32_t completed = 0;
  for (int32_t k = 1; k < 400 && !completed; ++k) {
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    {
      storagetest::PeerProcess peer(STORAGE_PEER);
      ASSERT_EQ(peer.Ask("crashafter " + std::to_string(k)), "ok");
      if (peer.Ask("cur.workload " + path + " " + kPassword + " 1") == "ok") completed = k;
      peer.Kill();
    }
    std::string now;
    ASSERT_NO_THROW(now = Digest(path)) << "at write " << k;
    EXPECT_NE(std::find(states.begin(), states.end(), now), states.end()) << "at write " << k << ": " << now;
    if (completed) {
      EXPECT_EQ(now, states.back());
    }
  }
  EXPECT_GT(completed, 1);
}

}  // namespace
