// Durable replacement of a file: the name holds the old or the whole new file, the steps come in
// the order that makes that so, and failures leave the target as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/DurableReplace.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Collects the steps reported while it is in scope. The observer holds this object's address, so
// the object must not be copied or moved. Scopes must not be nested either, since the end of the
// inner one leaves no observer set.
struct ObserverScope {
  std::vector<os::ReplaceEvent> events;
  ObserverScope() {
    os::SetReplaceObserver([this](os::ReplaceEvent e, const std::string&) { events.push_back(e); });
  }
  ~ObserverScope() { os::SetReplaceObserver({}); }
};

TEST(DurableReplace, FlushesRenamesThenFlushesTheFolder) {
  ostest::TempDir dir;
  const std::string target = dir.File("db.KMR");
  const std::string tmp = dir.File("db.KMR.tmp");
  WriteWholeFile(target, "old");
  WriteWholeFile(tmp, "new contents");
  ObserverScope observed;
  ASSERT_EQ(os::ReplaceFileDurably(tmp, target), 0);
  EXPECT_EQ(ReadWholeFile(target), "new contents");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"db.KMR"});
  // The order is what protects the file. Flushing the contents first means the name never points
  // at data that a crash could lose, and flushing the folder last makes the rename itself last.
  EXPECT_EQ(observed.events, (std::vector<os::ReplaceEvent>{os::ReplaceEvent::Flush, os::ReplaceEvent::Rename,
                                                            os::ReplaceEvent::FolderFlush}));
}

TEST(DurableReplace, FailuresLeaveTheTargetAsItWas) {
  ostest::TempDir dir;
  const std::string target = dir.File("db.KMR");
  WriteWholeFile(target, "old");
  // No replacement file.
  EXPECT_EQ(os::ReplaceFileDurably(dir.File("missing.tmp"), target), ENOENT);
  // A folder cannot be renamed over a file.
  std::filesystem::create_directory(dir.File("sub"));
  // Only failure is required, not a certain error code; what matters is the old content checked
  // next.
  EXPECT_NE(os::ReplaceFileDurably(dir.File("sub"), target), 0);
  EXPECT_EQ(ReadWholeFile(target), "old");
}

TEST(DurableReplace, PlacingANewFileNeverReplacesOne) {
  ostest::TempDir dir;
  const std::string target = dir.File("db.KMR");
  const std::string building = dir.File("db.KMR-creating");
  WriteWholeFile(building, "new contents");
  {
    ObserverScope observed;
    // Reports the same three steps as a replacement. The difference lies in an existing target,
    // which gives EEXIST here instead of being overwritten.
    ASSERT_EQ(os::PlaceNewFileDurably(building, target), 0);
    EXPECT_EQ(observed.events, (std::vector<os::ReplaceEvent>{os::ReplaceEvent::Flush, os::ReplaceEvent::Rename,
                                                              os::ReplaceEvent::FolderFlush}));
  }
  EXPECT_EQ(ReadWholeFile(target), "new contents");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"db.KMR"});
  // An existing name is refused; both files stay as they were.
  WriteWholeFile(building, "another");
  EXPECT_EQ(os::PlaceNewFileDurably(building, target), EEXIST);
  EXPECT_EQ(ReadWholeFile(target), "new contents");
  EXPECT_EQ(ReadWholeFile(building), "another");
  EXPECT_EQ(os::PlaceNewFileDurably(dir.File("missing"), dir.File("other.KMR")), ENOENT);
}

TEST(DurableReplace, CopyIsByteIdenticalAndRemoveToleratesAMissingFile) {
  ostest::TempDir dir;
  // The extra 17 bytes keep the size off a round number, so a copy made in blocks has to handle a
  // short last one.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  // The values run 0, 131, 11, ... and repeat every 251 bytes. No power of two is a multiple of
  // 251, so blocks of such a size that were swapped or repeated would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  WriteWholeFile(dir.File("a"), bytes);
  WriteWholeFile(dir.File("a.bak"), "stale and longer than nothing");
  ObserverScope observed;
  ASSERT_EQ(os::CopyFileDurably(dir.File("a"), dir.File("a.bak")), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("a.bak")), bytes);
  EXPECT_EQ(os::CopyFileDurably(dir.File("none"), dir.File("b")), ENOENT);
  EXPECT_EQ(os::RemoveFileDurably(dir.File("a.bak")), 0);
  EXPECT_EQ(os::RemoveFileDurably(dir.File("a.bak")), 0);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"a"});
  // Five calls leave only four events: the copy and the first removal give two each. The copy of a
  // missing file and the second removal report nothing.
  EXPECT_EQ(observed.events, (std::vector<os::ReplaceEvent>{os::ReplaceEvent::Copy, os::ReplaceEvent::FolderFlush,
                                                            os::ReplaceEvent::Unlink, os::ReplaceEvent::FolderFlush}));
}

TEST(FreeDiskSpace, AsksTheFileSystemUnlessAQueryIsInstalled) {
  ostest::TempDir dir;
  // The file need not exist, only its folder; with the folder missing the answer is -1.
  EXPECT_GT(os::FreeDiskSpace(dir.File("new.tmp")), 0);
  EXPECT_EQ(os::FreeDiskSpace(dir.File("no/such/folder/x")), -1);
  os::SetFreeSpaceQuery([](const std::string&) { return int64_t{1234}; });
  EXPECT_EQ(os::FreeDiskSpace(dir.File("new.tmp")), 1234);
  // The query is global, so it is cleared again here. The check that follows also relies on the
  // temporary folder having more than 1234 bytes free.
  os::SetFreeSpaceQuery({});
  EXPECT_GT(os::FreeDiskSpace(dir.File("new.tmp")), 1234);
}

}  // namespace
