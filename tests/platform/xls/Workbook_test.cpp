/*
 * Checks the reading of .xls files against workbooks that a Python script writes into a temporary
 * folder once for the whole suite. The tests compare cells with known text, the workbook class
 * with the in-process reader, and the errors for unusable files with their exact wording. They
 * share that folder, so the files they add have names of their own and the generated pupils.xls
 * stays as it was written.
 */
#include "platform/xls/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/xls/FreeXLSheet.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace {

// A file that is missing or empty gives an empty string. Binary mode keeps the bytes unchanged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Workbooks written by the Python writer for every test of this file.
class WorkbookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ostest::TempDir();
    std::string output;
    // The script's output is kept so that a failed run shows its reason in the assertion.
    int code = ostest::RunProgram(
        {"/usr/bin/python3", QUORVEL_SOURCE_DIR "/tests/platform/xls/make_workbooks.py", dir_->Path()}, output);
    ASSERT_EQ(code, 0) << output;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->File(name); }

  // Static because the suite's set-up runs before a fixture object exists; a pointer, so that the
  // folder object lives just from set-up to tear-down.
  static ostest::TempDir* dir_;
};

ostest::TempDir* WorkbookTest::dir_ = nullptr;

TEST_F(WorkbookTest, TheFirstSheetCellByCell) {
  xls::Workbook book(File("pupils.xls"));
  EXPECT_EQ(book.LastRow(), 6);
  EXPECT_EQ(book.LastColumn(), 10);
  // Literals such as "Garc\xED" "a" are split because a hex escape takes every hex digit that
  // follows it: unsplit, the "a" would become part of the escape. Rows and columns count from 1 in
  // the workbook and from 0 here. The blank fifth row lies inside the used range and still counts
  // towards LastRow.
  const char* expected[6][10] = {
      {"APELLIDO1", "APELLIDO2", "NOMBRE", "SEXO", "CURSO", "GRUPO", "CIE", "NORDEN", "", ""},
      // Text comes back in Windows-1252; a character it lacks becomes "?".
      {"Garc\xED" "a", "L\xF3pez", "Mar\xED" "a", "M", "6", "A", "CIE0001", "1", "", "extra"},
      {"  P\xE9rez ", "", "Juan", "h", "3", "b", "CIE0002", "", "", "?ukasz"},
      {"\xD1\xFA\xF1" "ez", "O'Brien", "Zo\xEB", "H", "6", "A", "12345678", "3,5", "", ""},
      {"", "", "", "", "", "", "", "", "", ""},
      {"1E20", "-7", "0,1", "20/05/2016", "20/05/2016 9:05:00", "9:05:30", "300002", "", "", ""},
  };
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(book.Cell(r, c), expected[r - 1][c - 1]) << "row " << r << " column " << c;
  }
  // Outside the used range every cell is empty.
  for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {7, 1}, {1, 11}, {21, 21}, {-1, -1}}) EXPECT_EQ(book.Cell(r, c), "");
}

// The reading itself, in this process (the workbook runs it in a child).
TEST_F(WorkbookTest, ReadingInThisProcessGivesTheSameSheet) {
  xls::Workbook book(File("pupils.xls"));
  xls::SheetData sheet = xls::ReadFirstSheet(File("pupils.xls"));
  EXPECT_EQ(sheet.lastRow, book.LastRow());
  EXPECT_EQ(sheet.lastColumn, book.LastColumn());
  // This is the number of non-empty entries in the table of the test above, row by row 8 + 9 + 7 +
  // 8 + 0 + 7 = 39. The loop below visits just the stored cells, so without this count a lost cell
  // would go unnoticed.
  EXPECT_EQ(sheet.cells.size(), 39u);
  for (const auto& [at, text] : sheet.cells) EXPECT_EQ(book.Cell(at.first, at.second), text);
  xls::SheetData decoded;
  ASSERT_TRUE(xls::DecodeSheet(xls::EncodeSheet(sheet), decoded));
  EXPECT_EQ(decoded.cells, sheet.cells);
  // The view below points into this string, so it needs a name and must live through the call. An
  // encoding that lacks even its last byte has to be refused, not decoded into a partial sheet.
  std::string bytes = xls::EncodeSheet(sheet);
  EXPECT_FALSE(xls::DecodeSheet(std::string_view(bytes).substr(0, bytes.size() - 1), decoded));
  EXPECT_THROW(xls::ReadFirstSheet(File("no-such.xls")), xls::EWorkbookError);
}

TEST_F(WorkbookTest, AnEmptySheetHasNoUsedRange) {
  xls::Workbook book(File("empty-sheet.xls"));
  // With both limits at 0, a loop from 1 to LastRow() does not run at all.
  EXPECT_EQ(book.LastRow(), 0);
  EXPECT_EQ(book.LastColumn(), 0);
  EXPECT_EQ(book.Cell(1, 1), "");
}

TEST_F(WorkbookTest, FilesThatAreNoWorkbookGiveAClearError) {
  WriteFile(File("empty.xls"), "");
  WriteFile(File("text.xls"), "APELLIDO1;APELLIDO2;NOMBRE\nGarcia;Lopez;Maria\n");
  struct Case {
    // The path as it is opened, in UTF-8: the n with tilde is the two bytes C3 B1 here and the
    // single byte F1 in the message.
    std::string file;
    const char* reason;
    std::string shownName;  // the file's name in the message, Windows-1252
  } cases[] = {
      {File("missing.xls"), "the file does not exist", File("missing.xls")},
      {File("empty.xls"), "the file is empty", File("empty.xls")},
      {File("text.xls"), "it is not an .xls workbook", File("text.xls")},
      {dir_->Path(), "it is a folder", dir_->Path()},
      {File("falta-a\xC3\xB1o.xls"), "the file does not exist", File("falta-a\xF1o.xls")},
  };
  for (const Case& c : cases) {
    try {
      xls::Workbook book(c.file);
      // Reached only when the constructor did not throw. The failure is recorded without leaving
      // the loop, so the remaining cases still run.
      ADD_FAILURE() << c.file;
    } catch (const xls::EWorkbookError& e) {
      EXPECT_EQ(e.Message(), "Cannot read the workbook \"" + c.shownName + "\": " + c.reason);
    }
  }
}

// Damaged copies of a good workbook: each opens and reads, or raises EWorkbookError; none
// brings the process down.
TEST_F(WorkbookTest, DamagedWorkbooksNeverCrash) {
  const std::string good = ReadFile(File("pupils.xls"));
  // Above this size every cut and every zeroed span below lies inside the file: the fixed spans
  // end at 1280 at the latest, and the last one ends 256 bytes before the end.
  ASSERT_GT(good.size(), 2048u);
  std::vector<std::string> damaged;
  for (size_t cut : {size_t{8}, size_t{512}, size_t{1024}, good.size() / 2, good.size() - 1}) {
    damaged.push_back(good.substr(0, cut));
  }
  for (size_t start : {size_t{0}, size_t{76}, size_t{512}, size_t{1024}, good.size() - 512}) {
    std::string zeroed = good;
    std::fill(zeroed.begin() + static_cast<long>(start), zeroed.begin() + static_cast<long>(std::min(start + 256, good.size())), '\0');
    damaged.push_back(zeroed);
  }
  for (size_t step : {size_t{7}, size_t{97}, size_t{331}}) {
    std::string flipped = good;
    // XOR with a non-zero value changes each byte it touches. The loop starts at the step itself,
    // so with 97 the first 97 bytes stay intact and the damage lies further in.
    for (size_t i = step; i < flipped.size(); i += step) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    damaged.push_back(flipped);
  }
  // The first 512 bytes stay intact and everything after them is filler, so whatever they refer to
  // further on is gone.
  std::string header = good.substr(0, 512) + std::string(good.size() - 512, '\xFF');
  damaged.push_back(header);

  int refused = 0;
  for (size_t i = 0; i < damaged.size(); ++i) {
    std::string path = File("damaged" + std::to_string(i) + ".xls");
    WriteFile(path, damaged[i]);
    try {
      xls::Workbook book(path);
      // A damaged file may claim a huge used range; the limits of 50 rows and 12 columns keep the
      // loop short.
      for (int r = 1; r <= std::min(book.LastRow(), 50); ++r) {
        for (int c = 1; c <= std::min(book.LastColumn(), 12); ++c) (void)book.Cell(r, c);
      }
    } catch (const xls::EWorkbookError& e) {
      EXPECT_NE(e.Message().find("Cannot read the workbook"), std::string::npos);
      ++refused;
    }
  }
  // Which copies are refused is left open, but if none were, the damage would not have exercised
  // the error path.
  EXPECT_GT(refused, 0);
}

}  // namespace
