// Results larger than the temporary database keeps in memory (its bound lowered here through the
// engine's free-memory limit, so that most rows reach its files) give the same rows as
// results held in memory, for every kind of operator that writes a result: ordering, DISTINCT,
// grouping, joins, UNION, TOP over an ordering, a subquery; and once the statement is closed,
// nothing of them is left: no table of "TEMP", no file in the temporary folder and no file the
// process still holds open there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/sql/algebra/KMRSpilledDistinctKeys.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

namespace fs = std::filesystem;

// The engine's free-memory limit for a scope; the limit before is put back on every way out.
class MemoryLimitScope {
 public:
  explicit MemoryLimitScope(int64_t limit) : saved_(EngineMemoryManager().MemoryLimit()) {
    EngineMemoryManager().SetMemoryLimit(limit);
  }
  ~MemoryLimitScope() { EngineMemoryManager().SetMemoryLimit(saved_); }
  MemoryLimitScope(const MemoryLimitScope&) = delete;
  MemoryLimitScope& operator=(const MemoryLimitScope&) = delete;

 private:
  int64_t saved_;
};

// TMPDIR pointed at a new folder of its own for a scope, and put back after it.
class TemporaryFolderScope {
 public:
  explicit TemporaryFolderScope(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  ~TemporaryFolderScope() {
    if (saved_)
      ::setenv("TMPDIR", saved_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  TemporaryFolderScope(const TemporaryFolderScope&) = delete;
  TemporaryFolderScope& operator=(const TemporaryFolderScope&) = delete;

  // The names the folder holds.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }
  // How many of the process's open files lie in the folder (unlinked ones included).
  int OpenFiles() const {
    int count = 0;
    const std::string prefix = folder_.string() + "/";
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const fs::path target = fs::read_symlink(entry.path(), error);
      if (!error && target.string().rfind(prefix, 0) == 0) ++count;
    }
    return count;
  }

 private:
  fs::path folder_;
  std::optional<std::string> saved_;
};

// The engine's free-memory limit is also a cap on what it allocates: the lowered limit is what
// the engine holds now and a little more. The temporary database keeps a tenth of it in memory,
// some hundreds of the rows of about 1 KiB the results below hold.
int64_t SpillingLimit() { return EngineMemoryManager().AllocatedBytes() + (int64_t{8} << 20); }
constexpr int kRowCount = 2500;
constexpr size_t kWideText = 1000;

class SQLSpilledResults : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    TKMRTable t;
    CreateRowsTable(t, [](TKMRTable& table) {
      table.FieldDefs().Add("m", db::ftMemo);
      table.FieldDefs().Add("w", db::ftString, static_cast<int32_t>(kWideText));
    });
    database_->StartTransaction();
    for (int k = 0; k < kRowCount; ++k) {
      t.Append();
      // Rows not in the order of k; few groups; names with ties; some NULLs.
      t.FieldByName("k").SetAsInteger((k * 7919) % kRowCount);
      t.FieldByName("g").SetAsInteger(k % 13);
      if (k % 11 != 5) t.FieldByName("nomb").SetAsString("n" + std::to_string((k * 31) % 97));
      t.FieldByName("f").SetAsFloat(k * 0.25);
      if (k % 3 == 0) t.FieldByName("m").SetAsString("memo " + std::to_string(k));
      // Each row's own, wide.
      std::string wide = std::to_string(k);
      wide.resize(kWideText - 1, static_cast<char>('a' + k % 26));
      t.FieldByName("w").SetAsString(wide);
      t.Post();
    }
    database_->Commit(true);
  }
  // Ends the processor and checks that the results left nothing: no table on "TEMP", no file in
  // the temporary folder, none of its files open.
  void ExpectNothingLeft(const TemporaryFolderScope& folder) {
    processor_.reset();
    EXPECT_EQ(TemporaryTables(), std::vector<std::string>{});
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
    EXPECT_EQ(folder.OpenFiles(), 0);
  }
};

TEST_F(SQLSpilledResults, SpilledResultsGiveTheRowsOfResultsInMemoryAndLeaveNothingBehind) {
  const char* statements[] = {
      "select k, nomb, w, m from filas order by nomb desc, k",
      "select distinct g, w from filas",
      "select g, count(*), sum(f), max(w) from filas group by g",
      "select a.k, b.w from filas a, filas b where a.k = b.k and a.g < 7 order by a.k",
      "select a.k, b.w from filas a left join filas b on a.k = b.k + 1 order by a.k",
      "select k, w from filas where g < 5 union select k, w from filas where g > 3 order by k",
      "select top 40 k, w from filas order by f desc",
      "select k, w from filas where k in (select k from filas where g = 2) order by k",
      "select g, w from (select g, w from filas where k > 100) d order by g, w",
  };
  for (const char* text : statements) {
    SCOPED_TRACE(text);
    const std::vector<std::string> inMemory = Rows(text);
    ASSERT_GT(inMemory.size(), 10u);
    TemporaryFolderScope folder(fs::path(::testing::TempDir()) / "spilled_results");
    {
      MemoryLimitScope limit(SpillingLimit());
      const std::vector<std::string> spilled = Run(text);
      // The names' line first, then the rows.
      ASSERT_FALSE(spilled.empty());
      EXPECT_EQ(std::vector<std::string>(spilled.begin() + 1, spilled.end()), inMemory);
    }
    ExpectNothingLeft(folder);
  }
}

// DISTINCT whose keys outgrow the lowered bound moves them to the temporary database and still
// keeps each row's first appearance alone, in the order of the rows read, also when the keys'
// hashes are cut to a few bits so that most keys share one: repeats met after the move (the
// second and later rounds of a join, keys with NULLs) are found there by their exact bytes. The
// same statements in memory move nothing.
TEST_F(SQLSpilledResults, DistinctKeysBeyondTheBoundGiveTheSameRowsAndLeaveNothingBehind) {
  const char* statements[] = {
      "select distinct b.w, b.nomb from filas a, filas b where a.k < 3 and b.k >= 0",
      "select distinct g, w from filas",
      "select distinct nomb, w, g from filas where k < 2000 order by g",
  };
  for (const int bits : {32, 8}) {
    for (const char* text : statements) {
      SCOPED_TRACE(std::string(text) + " / hash bits " + std::to_string(bits));
      const int64_t madeBefore = TKMRSpilledDistinctKeys::MadeCount();
      const std::vector<std::string> inMemory = Rows(text);
      ASSERT_GT(inMemory.size(), 1000u);
      EXPECT_EQ(TKMRSpilledDistinctKeys::MadeCount(), madeBefore);
      TemporaryFolderScope folder(fs::path(::testing::TempDir()) / "spilled_distinct");
      {
        TKMRSpilledDistinctKeys::KeepHashBits(bits);
        MemoryLimitScope limit(SpillingLimit());
        const std::vector<std::string> spilled = Run(text);
        TKMRSpilledDistinctKeys::KeepHashBits(32);
        EXPECT_GT(TKMRSpilledDistinctKeys::MadeCount(), madeBefore);
        ASSERT_FALSE(spilled.empty());
        EXPECT_EQ(std::vector<std::string>(spilled.begin() + 1, spilled.end()), inMemory);
      }
      ExpectNothingLeft(folder);
    }
  }
}

// The statements above do reach the temporary folder under the lowered bound: a result of all
// rows in an ordering holds files there while it is open.
TEST_F(SQLSpilledResults, ALargeResultHoldsTemporaryFilesWhileOpenUnderTheLoweredBound) {
  TemporaryFolderScope folder(fs::path(::testing::TempDir()) / "spilled_open");
  {
    MemoryLimitScope limit(SpillingLimit());
    Run("select k, nomb, w, m from filas order by nomb desc, k");
  }
  EXPECT_GT(folder.OpenFiles(), 0);
  processor_.reset();
  EXPECT_EQ(folder.OpenFiles(), 0);
}

}  // namespace
