/*
 * Runs the file stream against real files, each test in a scratch folder of its own. Input is
 * written and results are read back with standard streams, so the stream under test is not checked
 * by itself. Most streams live in an inner block, because the file is looked at only after the
 * destructor has run. Errors come in two forms: a failed open or create raises an engine exception
 * with a code, while Read, Write and Seek answer with a short count or -1.
 */
#include "engine/foundation/KMRFileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "platform/rtl/Exception.h"
#include "tests/engine/foundation/support/ScratchDir.h"
#include "tests/engine/foundation/support/ExpectKMR.h"

namespace {

// The temporary ofstream is closed at the end of the statement, so the text is in the file before
// a test opens it. Binary mode keeps the bytes unchanged.
void WriteFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// A file that cannot be opened gives an empty string, which then fails the comparison with the
// expected text.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TKMRFileStream, CreateReplacesAndReadsBack) {
  ScratchDir dir;
  const std::string name = dir.File("data.bin");
  WriteFile(name, "old content that must go");
  {
    TKMRFileStream s(name, TKMRFileStream::kCreateMode, false);
    EXPECT_GE(s.Handle(), 0);
    EXPECT_EQ(s.FileName(), name);
    // The create mode is the value 0xFFFF itself, the same one the failure table passes as a
    // number.
    EXPECT_EQ(s.Mode(), 0xFFFF);
    EXPECT_FALSE(s.IsTemporary());
    EXPECT_EQ(s.BlockSize(), 102400);
    EXPECT_EQ(s.Size(), 0);
    s.WriteBuffer("hello world", 11);
    EXPECT_EQ(s.Position(), 11);
    // Five back from the end of 11 bytes is position 6, the start of "world".
    EXPECT_EQ(s.Seek(-5, rtl::soEnd), 6);
    char text[6] = {};
    // Ten bytes are asked for and five are left, so the short count is the answer and no exception
    // is raised. The sixth byte of the array stays zero and ends the string.
    EXPECT_EQ(s.Read(text, 10), 5);
    EXPECT_STREQ(text, "world");
    EXPECT_EQ(s.Read(text, 10), 0);  // at the end
  }
  EXPECT_EQ(ReadFile(name), "hello world");
}

TEST(TKMRFileStream, OpenModes) {
  ScratchDir dir;
  const std::string name = dir.File("data.bin");
  WriteFile(name, "0123456789");
  {
    TKMRFileStream s(name, TKMRFileStream::fmOpenRead | TKMRFileStream::fmShareDenyNone, false);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Write("x", 1), 0);  // read-only: the failed call answers 0, never raises
    char c = 0;
    EXPECT_EQ(s.Read(&c, 1), 1);
    EXPECT_EQ(c, '0');
  }
  {
    TKMRFileStream s(name, TKMRFileStream::fmOpenReadWrite, false);
    // Four bytes from position 8 replace the last two digits and add two more: 8 + 4 = 12.
    s.SetPosition(8);
    s.WriteBuffer("ABCD", 4);  // writes past the end extend the file
    EXPECT_EQ(s.Size(), 12);
  }
  EXPECT_EQ(ReadFile(name), "01234567ABCD");
  {
    TKMRFileStream s(name, TKMRFileStream::fmOpenWrite, false);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);  // write-only
  }
}

TEST(TKMRFileStream, OpenAndCreateFailures) {
  ScratchDir dir;
  const std::string missing = dir.File("missing.bin");
  const std::string noFolder = dir.File("no/such/folder.bin");
  const std::string existing = dir.File("there.bin");
  WriteFile(existing, "x");
  struct Case {
    const char* name;
    std::string file;
    uint16_t mode;
    int32_t code;
    std::string message;
  };
  // Code 10105 stands for a failed open and 10104 for a failed create, whose message leaves out
  // the mode. The mode is printed in decimal, so 0x0042 shows as 66. A folder has a row for each
  // way, since a path that exists is not enough to make it a file.
  const Case cases[] = {
      {"missing file", missing, 0, 10105, "Cannot open file. FileName = " + missing + ", Mode = 0 - Native error: 10105"},
      {"missing file read-write", missing, 0x0042, 10105,
       "Cannot open file. FileName = " + missing + ", Mode = 66 - Native error: 10105"},
      {"invalid access bits", existing, 3, 10105,
       "Cannot open file. FileName = " + existing + ", Mode = 3 - Native error: 10105"},
      {"a folder", dir.Path(), 0, 10105,
       "Cannot open file. FileName = " + dir.Path() + ", Mode = 0 - Native error: 10105"},
      {"create in a missing folder", noFolder, 0xFFFF, 10104,
       "Cannot create file. FileName = " + noFolder + " - Native error: 10104"},
      {"create over a folder", dir.Path(), 0xFFFF, 10104,
       "Cannot create file. FileName = " + dir.Path() + " - Native error: 10104"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor itself must raise, so no stream object exists after a failure.
    ExpectKMR([&] { TKMRFileStream s(c.file, c.mode, false); }, c.code, c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));  // opening never creates
}

// The folder is checked only after the stream is gone. The file must work as usual until then, and
// the test does not settle at which moment its name disappears.
TEST(TKMRFileStream, TemporaryFileLeavesNothingBehind) {
  ScratchDir dir;
  const std::string name = dir.File("KMRtemp");
  {
    TKMRFileStream s(name, TKMRFileStream::kCreateMode, true);
    EXPECT_TRUE(s.IsTemporary());
    s.WriteBuffer("abc", 3);
    s.SetPosition(0);
    char text[4] = {};
    s.ReadBuffer(text, 3);
    EXPECT_STREQ(text, "abc");
  }
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(TKMRFileStream, SetSizeCutsOrExtendsAndKeepsThePositionInside) {
  ScratchDir dir;
  TKMRFileStream s(dir.File("f"), TKMRFileStream::kCreateMode, false);
  const std::string text(100, 'z');
  s.WriteBuffer(text.data(), 100);
  s.SetPosition(50);
  // Cutting to 10 leaves position 50 outside the file, so it is pulled back to 10. Growing to 30
  // does not move it again, and the read below therefore gets exactly the 20 added bytes.
  s.SetSize(10);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Position(), 10);
  s.SetSize(30);
  EXPECT_EQ(s.Size(), 30);
  EXPECT_EQ(s.Position(), 10);
  std::string back(20, '?');
  s.ReadBuffer(back.data(), 20);
  EXPECT_EQ(back, std::string(20, '\0'));  // the extension reads as zeros
  EXPECT_THROW(s.SetSize(-1), rtl::EOSError);
  // The refused size must leave the file as it was.
  EXPECT_EQ(s.Size(), 30);
}

TEST(TKMRFileStream, SeekRefusesNegativePositions) {
  ScratchDir dir;
  TKMRFileStream s(dir.File("f"), TKMRFileStream::kCreateMode, false);
  s.WriteBuffer("0123456789", 10);
  s.SetPosition(4);
  // From position 4 this would give -1, and the next seek 10 - 11 = -1. A refused seek, also one
  // with an unknown origin, leaves the position at 4.
  EXPECT_EQ(s.Seek(-5, rtl::soCurrent), -1);
  EXPECT_EQ(s.Seek(-11, rtl::soEnd), -1);
  EXPECT_EQ(s.Seek(0, static_cast<rtl::TSeekOrigin>(7)), -1);
  EXPECT_EQ(s.Position(), 4);
  // The target is past 4 GB and would be cut in a 32-bit position. Seeking past the end moves only
  // the position; the size stays 10.
  EXPECT_EQ(s.Seek(int64_t{5} << 32, rtl::soBeginning), int64_t{5} << 32);  // 64-bit positions
  EXPECT_EQ(s.Size(), 10);
}

}  // namespace
