// The data module's database component on a real encrypted file under a drive C of the test's
// own: a missing file is the component's error naming the mapped path; an existing file opens
// with the configured password and the module's settings, and connects again after closing.
#include "app/program/Datos.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "platform/data/DatabaseError.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace program {
namespace {

class DatosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUORVEL_DRIVE_C", dir_.Path().c_str(), 1);
    std::filesystem::create_directories(dir_.File("quorvelia16"));
  }
  void TearDown() override { unsetenv("QUORVEL_DRIVE_C"); }
  std::string File() const { return dir_.File("quorvelia16/qvel16.KMR"); }
  void CreateDatabase() {
    TKMRDatabase creator;
    creator.SetName("Creator");
    creator.SetDatabaseName("Creator");
    creator.SetDatabaseFileName(File());
    creator.SetPassword(ProgramConfig().DatabasePassword);
    creator.SetCryptoAlgorithm(1);
    creator.CreateDatabase();
  }

  ostest::TempDir dir_;
  TKMRMainScope engine_;
};

TEST_F(DatosTest, AMissingFileIsTheComponentsError) {
  try {
    TDMdatos module;
    FAIL() << "opened a missing file";
  } catch (const db::EDatabaseError& error) {
    EXPECT_STREQ(error.what(), ("BDID: Database file '" + File() + "' does not exist").c_str());
  }
}

TEST_F(DatosTest, OpensAndConnectsAgain) {
  CreateDatabase();
  TDMdatos module;
  EXPECT_TRUE(module.BDID().Connected());
  EXPECT_EQ(module.DatabaseFile(), File());
  EXPECT_EQ(module.BDID().DatabaseName(), "qvel16.kmr");
  EXPECT_FALSE(module.BDID().MultiUser());
  EXPECT_FALSE(module.BDID().Exclusive());
  module.SetConnected(false);
  EXPECT_FALSE(module.BDID().Connected());
  module.SetConnected(true);
  EXPECT_TRUE(module.BDID().Connected());
}

}  // namespace
}  // namespace program
