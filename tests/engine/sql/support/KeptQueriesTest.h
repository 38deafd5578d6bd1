// The fixture of the tests of queries kept between runs: this program's database component on an
// encrypted file shared with two other users, the SQL peer (a process of its own) and another
// connection of this process ("OTRA"), and the kept queries by their text.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/storage/support/PeerProcess.h"

namespace sqltest {

class KeptQueriesTest : public comptest::ComponentTest {
 protected:
  // The file made and opened by this program; the subclass then fills it and opens the others.
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = OpenSharedDatabase(FilePath());
  }
  // The peer (without waits on locks) and the other connection open the file.
  void OpenTheOtherUsers() {
    ASSERT_EQ(peer_.Ask("waits 1 0"), "ok");
    ASSERT_EQ(peer_.Ask("open " + FilePath() + " secreto"), "ok");
    other_ = OpenSharedDatabase(FilePath(), "secreto", "OTRA");
  }
  void TearDown() override {
    peer_.Ask("exit");
    peer_.Wait();
    kept_.clear();
    other_.reset();
    database_.reset();
    ComponentTest::TearDown();
  }

  std::unique_ptr<TKMRDatabase> database_;
  std::unique_ptr<TKMRDatabase> other_;
  storagetest::PeerProcess peer_{SQL_PEER};
  std::map<std::string, std::unique_ptr<TKMRQuery>> kept_;
};

}  // namespace sqltest
