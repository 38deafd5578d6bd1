// An open that races a durable replace: the file put over the name between the system's open and
// the share claim is the one opened, never the old file the name no longer holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/DurableReplace.h"
#include "platform/os/File.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace {

using testsupport::WriteWholeFile;

std::string ReadAll(os::File& f) {
  std::string bytes(static_cast<size_t>(f.Size()), '\0');
  f.ReadAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
  return bytes;
}

TEST(FileReplaceRace, AnOpenThatRacedAReplaceOpensTheNewFile) {
  ostest::TempDir dir;
  const std::string path = dir.File("db.KMR");
  WriteWholeFile(path, "old");
  struct Case {
    int replaces;  // how many times the name changes hands under the open
    bool opens;
  } cases[] = {{0, true}, {1, true}, {3, true}, {100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replaces);
    WriteWholeFile(path, "old");
    int left = c.replaces;
    os::SetOpenedHookForTests([&](const std::string& opened) {
      if (left == 0 || opened != path) return;
      --left;
      WriteWholeFile(path + ".tmp", "new " + std::to_string(left));
      ASSERT_EQ(os::ReplaceFileDurably(path + ".tmp", path), 0);
    });
    os::File f;
    const bool opened = f.Open(path, os::FileAccess::Read, os::FileShare::None, os::FileCreation::OpenExisting);
    os::SetOpenedHookForTests({});
    EXPECT_EQ(opened, c.opens);
    if (opened) {
      EXPECT_EQ(ReadAll(f), c.replaces == 0 ? std::string("old") : "new 0");
    } else {
      EXPECT_EQ(f.LastError(), EBUSY);
    }
  }
}

}  // namespace
