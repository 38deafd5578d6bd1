/*
 * Checks the zip writer from outside, by running unzip and zipinfo on the archives it makes. A
 * writer is given its folder, and where needed a password, method and progress handler; AddFiles
 * then collects the files that match a mask, and Close reads them and writes the archive. Each
 * test gets a fresh temporary folder from the fixture, with files that should and should not
 * match. The failure cases check that an error in either step reaches the caller and that a failed
 * Close leaves no archive behind.
 */
#include "platform/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace fs = std::filesystem;

namespace {

const char kPassword[] = "Archive-Password-PH-0024";

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The generator starts from the same seed in each call, so every run tests the same bytes. Random
// bytes have no repetition for deflate to use, which makes them the case that grows when
// compressed.
std::string RandomBytes(size_t n) {
  std::mt19937 gen(12345);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Repeated lines that deflate well, cut to the exact size: for 5000 bytes, 88 lines of 57 bytes
// make 5016, and the last 16 are dropped.
std::string TextBytes(size_t n) {
  std::string s;
  while (s.size() < n) s += "alumnos;200001;GARCIA;LOPEZ;MARIA;M;6;A;0123456789ABCDEF\n";
  return s.substr(0, n);
}

struct ToolRun {
  int exitCode;
  std::string output;
};

ToolRun RunTool(const std::vector<std::string>& argv) {
  ToolRun run;
  run.exitCode = ostest::RunProgram(argv, run.output);
  return run;
}

// A field of one entry in the verbose listing of zipinfo ("compression method" -> "deflated").
std::string EntryField(const std::string& listing, const std::string& entry, const std::string& key) {
  // The search starts at the first entry heading, which skips the listing's general part. The two
  // spaces before the name and the line end after it keep a longer name, such as one ending in
  // ".KMR.bak", from matching. A listing without headings gives npos here and so the "no entry"
  // text, which then shows up in the failed comparison.
  size_t start = listing.find("  " + entry + "\n", listing.find("Central directory entry #"));
  if (start == std::string::npos) return "<no entry " + entry + ">";
  // The field must come before the next entry's heading, or it would be read from another file.
  // For the last entry this is npos, and the test below then sets no limit.
  size_t end = listing.find("Central directory entry #", start);
  size_t at = listing.find("  " + key + ":", start);
  if (at == std::string::npos || at > end) return "<no field " + key + ">";
  // The 3 covers the two spaces before the key and the colon after it; the padding that follows is
  // skipped.
  size_t value = listing.find_first_not_of(' ', at + key.size() + 3);
  return listing.substr(value, listing.find('\n', value) - value);
}

// The folder a send zips: the database files, files of other kinds and a folder matching the mask.
class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_.File("quorvelia16");
    fs::create_directories(data_ + "/sub.KMR");
    // The three matching files write their extension in different cases, so a count of 3 for
    // "*.KMR" shows that the mask ignores case.
    WriteFile(data_ + "/qvel16.KMR", TextBytes(300000));
    WriteFile(data_ + "/random.kmr", RandomBytes(70000));
    WriteFile(data_ + "/empty.Kmr", "");
    WriteFile(data_ + "/notes.txt", "not part of the archive");
    // Contains the extension but does not end with it, so the mask has to match up to the end of
    // the name.
    WriteFile(data_ + "/qvel16.KMR.bak", "not part of the archive");
    archive_ = dir_.File("12345678.zip");
  }

  ostest::TempDir dir_;
  std::string data_;
  std::string archive_;
};

// The meter ends at 100 whatever the archive. The library reports a step only when it moves by
// more than 1 %, so an archive whose last report falls between 99 % and 99.5 % (one file of 101
// blocks of 8 KiB) would otherwise end the meter at 99.
TEST_F(ZipWriterTest, ProgressEndsAtOneHundredOnce) {
  const struct {
    const char* name;
    std::string bytes;
    archive::CompressionMethod method;
  } cases[] = {
      {"101 blocks stored", RandomBytes(101 * 8192), archive::CompressionMethod::Store},
      {"103 blocks deflated", RandomBytes(103 * 8192), archive::CompressionMethod::Best},
      {"small text", TextBytes(5000), archive::CompressionMethod::Best},
      {"empty", "", archive::CompressionMethod::Best},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a folder of its own, so exactly one file matches. The archive path is shared,
    // so from the second case on the writer finds an earlier archive there.
    const std::string folder = dir_.File(std::string("one-") + c.name);
    fs::create_directories(folder);
    WriteFile(folder + "/qvel16.KMR", c.bytes);
    std::vector<int> progress;
    archive::ZipWriter zip(dir_.File("one.zip"));
    zip.SetBaseDirectory(folder);
    zip.SetPassword(kPassword);
    zip.SetMethod(c.method);
    zip.SetProgress([&](int percent) { progress.push_back(percent); });
    ASSERT_EQ(zip.AddFiles("*.KMR"), 1);
    zip.Close();
    // The checks below call back(), which needs at least one element, so an empty list has to stop
    // the test here.
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    // The sorted check lets equal neighbours pass, so a meter that reports 100 twice is caught
    // only by this count.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);
  }
}

TEST_F(ZipWriterTest, EncryptedArchiveOfTheMatchingFiles) {
  std::vector<int> progress;
  archive::ZipWriter zip(archive_);
  zip.SetBaseDirectory(data_);
  zip.SetPassword(kPassword);
  zip.SetProgress([&](int percent) { progress.push_back(percent); });
  EXPECT_EQ(zip.AddFiles("*.KMR"), 3);
  // AddFiles only collects the files; the archive appears with Close.
  EXPECT_FALSE(fs::exists(archive_));
  zip.Close();
  ASSERT_TRUE(fs::exists(archive_));

  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);

  // The right password gives the files back byte for byte.
  std::string out = dir_.File("out");
  ToolRun unzip = RunTool({"/usr/bin/unzip", "-q", "-P", kPassword, archive_, "-d", out});
  ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
  for (const char* name : {"qvel16.KMR", "random.kmr", "empty.Kmr"}) {
    EXPECT_EQ(ReadFile(out + "/" + name), ReadFile(data_ + "/" + name)) << name;
  }
  // Three entries in all: the text file, the .bak file and the folder "sub.KMR" were left out,
  // although the folder's name fits the mask.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);

  // A wrong password is refused: nothing comes out.
  std::string wrong = dir_.File("wrong");
  ToolRun refused = RunTool({"/usr/bin/unzip", "-P", "not-the-password", archive_, "-d", wrong});
  EXPECT_NE(refused.exitCode, 0) << refused.output;
  // The empty file is left out on purpose: ReadFile gives an empty string for a missing file too,
  // so the two would compare equal even though nothing was extracted.
  for (const char* name : {"qvel16.KMR", "random.kmr"}) {
    EXPECT_NE(ReadFile(wrong + "/" + name), ReadFile(data_ + "/" + name)) << name;
  }

  // Every entry is encrypted; the text is deflated at the maximum level, the data that would
  // grow by deflating is stored.
  ToolRun info = RunTool({"/usr/bin/zipinfo", "-v", archive_});
  ASSERT_EQ(info.exitCode, 0) << info.output;
  for (const char* name : {"qvel16.KMR", "random.kmr", "empty.Kmr"}) {
    EXPECT_EQ(EntryField(info.output, name, "file security status"), "encrypted") << name;
  }
  EXPECT_EQ(EntryField(info.output, "qvel16.KMR", "compression method"), "deflated");
  EXPECT_EQ(EntryField(info.output, "qvel16.KMR", "compression sub-type (deflation)"), "maximum");
  EXPECT_EQ(EntryField(info.output, "random.kmr", "compression method"), "none (stored)");
}

TEST_F(ZipWriterTest, MethodsAndNoPassword) {
  // Best chooses for each file and stores the random bytes, whereas Deflate compresses them even
  // though they grow. The text file shows that Best still deflates where it helps.
  struct Case {
    archive::CompressionMethod method;
    const char* textMethod;
    const char* randomMethod;
  } cases[] = {
      {archive::CompressionMethod::Best, "deflated", "none (stored)"},
      {archive::CompressionMethod::Deflate, "deflated", "deflated"},
      {archive::CompressionMethod::Store, "none (stored)", "none (stored)"},
  };
  for (const Case& c : cases) {
    fs::remove(archive_);
    archive::ZipWriter zip(archive_);
    zip.SetBaseDirectory(data_);
    zip.SetMethod(c.method);
    zip.AddFiles("*.kmr");
    zip.Close();
    ToolRun info = RunTool({"/usr/bin/zipinfo", "-v", archive_});
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_EQ(EntryField(info.output, "qvel16.KMR", "file security status"), "not encrypted");
    EXPECT_EQ(EntryField(info.output, "qvel16.KMR", "compression method"), c.textMethod);
    EXPECT_EQ(EntryField(info.output, "random.kmr", "compression method"), c.randomMethod);
    std::string out = dir_.File("plain");
    // unzip asks before it overwrites a file, so what the previous round extracted has to go
    // first.
    fs::remove_all(out);
    ASSERT_EQ(RunTool({"/usr/bin/unzip", "-q", archive_, "-d", out}).exitCode, 0);
    EXPECT_EQ(ReadFile(out + "/random.kmr"), ReadFile(data_ + "/random.kmr"));
  }
}

TEST_F(ZipWriterTest, NothingMatchingWritesNoArchive) {
  // A file already at the archive's path shows that Close neither replaces nor empties it when no
  // file was added.
  WriteFile(archive_, "left alone");
  archive::ZipWriter zip(archive_);
  zip.SetBaseDirectory(data_);
  EXPECT_EQ(zip.AddFiles("*.xyz"), 0);
  zip.Close();
  EXPECT_EQ(ReadFile(archive_), "left alone");
}

TEST_F(ZipWriterTest, FailuresLeaveNoArchive) {
  {
    archive::ZipWriter zip(archive_);
    zip.SetBaseDirectory(dir_.File("missing"));
    // A missing base folder is reported as soon as files are collected, before Close.
    EXPECT_THROW(zip.AddFiles("*.KMR"), archive::EZipError);
  }
  {
    // A file that has gone by the time the archive is written.
    archive::ZipWriter zip(archive_);
    zip.SetBaseDirectory(data_);
    zip.SetPassword(kPassword);
    zip.AddFiles("*.KMR");
    // The names were collected by AddFiles but the contents are read in Close, so the loss shows
    // only there. The file stays deleted, and the next block works with the two that remain.
    fs::remove(data_ + "/random.kmr");
    try {
      zip.Close();
      ADD_FAILURE() << "no error";
    } catch (const archive::EZipError& e) {
      // The message has to name the archive being written, whichever source file caused the error.
      EXPECT_NE(e.Message().find("12345678.zip"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(fs::exists(archive_));
  }
  {
    // The progress handler fails: the error comes out of Close.
    archive::ZipWriter zip(archive_);
    zip.SetBaseDirectory(data_);
    zip.SetProgress([](int percent) {
      // A report of 0 is let through, so the handler fails only once progress has been made.
      if (percent > 0) throw std::runtime_error("meter broken");
    });
    zip.AddFiles("*.KMR");
    EXPECT_THROW(zip.Close(), std::runtime_error);
    EXPECT_FALSE(fs::exists(archive_));
  }
  {
    archive::ZipWriter zip(archive_);
    // 0 and 10 are the nearest values outside the levels 1 to 9, one on each side.
    EXPECT_THROW(zip.SetDeflateLevel(0), archive::EZipError);
    EXPECT_THROW(zip.SetDeflateLevel(10), archive::EZipError);
  }
}

}  // namespace
