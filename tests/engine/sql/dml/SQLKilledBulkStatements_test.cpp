// A user killed in the middle of a statement that changes many rows: the SQL peer runs INSERT ...
// SELECT into another table, an UPDATE that changes an indexed column of most rows, a DELETE of
// most rows and a DELETE without WHERE, each on its own (autocommit) and inside a transaction
// ended by COMMIT, on a plain and an encrypted file of a few hundred pupils with a memo and a
// picture, and is killed at its k-th file event. The next open asks for no repair, shows every
// table exactly as before the statement or exactly as after it, and each index walks over
// exactly the rows of its table in the order it had in that state. QUORVEL_LONG_TESTS=1 kills at
// every event, each statement in both ways on both files; otherwise at the first, the last and a
// dozen between, each statement on its own on the plain file and in a transaction on the
// encrypted one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <tuple>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/KilledPeerRun.h"

namespace {

// "alumnos" holds the pupils 1 to 300 (norden = n % 30); "temporal", of the same shape, the
// pupils 1001 to 1100.
constexpr int kPupils = 300, kScratchFirst = 1001, kScratchRows = 100;

bool LongRuns() { return std::getenv("QUORVEL_LONG_TESTS") != nullptr; }

// One bulk statement, the table it changes and how many rows it changes.
struct BulkCase {
  const char* name;
  const char* statement;
  const char* table;
  int rows;
  enum Effect { Added, Changed, Removed } effect;
};

const BulkCase kCases[] = {
    {"InsertSelect", "insert into temporal select * from alumnos where norden < 10", "temporal", 100, BulkCase::Added},
    // Plain fields only: the source rows are read as the target takes them.
    {"InsertFields",
     "insert into temporal (numero, ape1, nomb, norden) select numero, ape1, nomb, norden from alumnos where norden < 10",
     "temporal", 100, BulkCase::Added},
    {"UpdateIndexed", "update alumnos set ape1 = \"Z\" + ape1, norden = norden + 100 where numero > \"000040\"",
     "alumnos", 260, BulkCase::Changed},
    {"DeleteWhere", "delete from alumnos where norden >= 8", "alumnos", 220, BulkCase::Removed},
    {"DeleteAll", "delete from temporal", "temporal", kScratchRows, BulkCase::Removed},
};

// A statement of kCases on a plain or an encrypted file, on its own or inside a transaction.
struct Configuration {
  BulkCase bulk;
  bool encrypted;
  bool inTransaction;
};

std::string NameOf(const Configuration& c) {
  return std::string(c.bulk.name) + (c.encrypted ? "Encrypted" : "Plain") +
         (c.inTransaction ? "InTransaction" : "Autocommit");
}
void PrintTo(const Configuration& c, std::ostream* out) { *out << NameOf(c); }

std::vector<Configuration> Configurations() {
  std::vector<Configuration> all;
  for (const BulkCase& bulk : kCases)
    for (bool encrypted : {false, true})
      for (bool inTransaction : {false, true})
        if (LongRuns() || encrypted == inTransaction) all.push_back({bulk, encrypted, inTransaction});
  return all;
}

// The state of the database as a fresh open finds it.
struct Seen {
  std::vector<std::string> dump;   // definitions and rows of every table
  std::vector<std::string> walks;  // each index's walk: its name, then the numbers in its order
  bool operator==(const Seen&) const = default;
};

// How many of `rows` are in `of` (both sorted).
size_t Common(const std::vector<std::string>& rows, const std::vector<std::string>& of) {
  std::vector<std::string> common;
  std::set_intersection(rows.begin(), rows.end(), of.begin(), of.end(), std::back_inserter(common));
  return common.size();
}

// The row lines of `table` in a dump.
std::vector<std::string> RowsOf(const std::vector<std::string>& dump, const std::string& table) {
  std::vector<std::string> rows;
  bool inside = false;
  for (const std::string& line : dump) {
    if (line.rfind("table ", 0) == 0)
      inside = line == "table " + table;
    else if (inside && line.rfind("row", 0) == 0)
      rows.push_back(line);
  }
  return rows;
}

class SQLKilledBulkStatements : public comptest::ComponentTest, public ::testing::WithParamInterface<Configuration> {
 protected:
  std::string Password() const { return GetParam().encrypted ? "secreto" : ""; }

  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath(), Password());
    {
      auto db = Open();
      comptest::CreatePupilTable("BDID");
      comptest::CreatePupilTable("BDID", "temporal");
      db->StartTransaction();
      for (auto [table, first, count] :
           {std::tuple{"alumnos", 1, kPupils}, {"temporal", kScratchFirst, kScratchRows}}) {
        TKMRTable t;
        t.SetDatabaseName("BDID");
        t.SetTableName(table);
        t.Open();
        comptest::AppendPupils(t, first, count);
      }
      db->Commit();
    }
    original_ = testsupport::ReadWholeFile(FilePath());
  }

  // The database component, not silent: a file that needs repair would ask for it.
  std::unique_ptr<TKMRDatabase> Open() {
    auto db = MakeDatabase(FilePath(), Password());
    db->OnNeedRepair = [](TKMRDatabase&, bool& doRepair) {
      ADD_FAILURE() << "the file asks for a repair";
      doRepair = false;
    };
    db->OpenConnection();
    return db;
  }

  // Every table and every index walk, as a fresh open finds them; each index holds exactly the
  // rows of its table.
  Seen Look() {
    Seen seen;
    try {
      comptest::ScriptedDialogs dialogs;
      auto db = Open();
      seen.dump = comptest::DumpDatabase("BDID");
      std::vector<std::string> names;
      db->GetTableNamesStrict(names);
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        TKMRTable t;
        t.SetDatabaseName("BDID");
        t.SetTableName(name);
        t.Open();
        std::vector<std::string> stored;
        for (t.First(); !t.Eof(); t.Next()) stored.push_back(t.FieldByName("numero").AsString());
        std::sort(stored.begin(), stored.end());
        std::vector<std::string> indexes;
        for (int32_t i = 0; i < t.AdvIndexDefs.Count(); ++i) indexes.push_back(t.AdvIndexDefs[i].Name);
        t.Close();
        for (const std::string& index : indexes) {
          t.SetIndexName(index);
          t.Open();
          seen.walks.push_back("index " + name + "." + index);
          std::vector<std::string> walked;
          for (t.First(); !t.Eof(); t.Next()) walked.push_back(t.FieldByName("numero").AsString());
          seen.walks.insert(seen.walks.end(), walked.begin(), walked.end());
          std::sort(walked.begin(), walked.end());
          EXPECT_EQ(walked, stored) << "the index " << name << "." << index << " disagrees with the rows";
          t.Close();
        }
      }
      EXPECT_TRUE(dialogs.ShownWindows.empty()) << dialogs.ShownWindows[0].text;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the database does not open: " << e.what();
    }
    return seen;
  }

  void Restore() {
    for (const std::string& name : dir_.Entries()) std::filesystem::remove(dir_.File(name));
    testsupport::WriteWholeFile(FilePath(), original_);
  }

  sqltest::PeerRun Run(const std::vector<std::string>& statements, int killAt) {
    return sqltest::RunStatementsInPeer(SQL_PEER, FilePath(), Password(), statements, killAt);
  }

  std::string original_;
};

TEST_P(SQLKilledBulkStatements, TheNextOpenShowsTheOldOrTheNewTable) {
  const BulkCase& c = GetParam().bulk;
  const Seen before = Look();
  ASSERT_EQ(RowsOf(before.dump, "alumnos").size(), static_cast<size_t>(kPupils));
  const std::vector<std::string> oldRows = RowsOf(before.dump, c.table);
  std::vector<std::string> statements = {c.statement};
  if (GetParam().inTransaction) statements = {"START TRANSACTION", c.statement, "COMMIT"};
  const size_t bulk = GetParam().inTransaction ? 1 : 0;

  const sqltest::PeerRun full = Run(statements, 0);
  ASSERT_FALSE(full.killed);
  ASSERT_EQ(full.answers.size(), statements.size());
  for (const std::string& answer : full.answers) ASSERT_EQ(answer.rfind("ok", 0), 0u) << answer;
  EXPECT_EQ(full.answers[bulk], "ok " + std::to_string(c.rows)) << "rows affected";

  // The rows the statement reports are the rows that changed, and no other.
  const Seen after = Look();
  const std::vector<std::string> newRows = RowsOf(after.dump, c.table);
  std::vector<std::string> sortedOld = oldRows, sortedNew = newRows;
  std::sort(sortedOld.begin(), sortedOld.end());
  std::sort(sortedNew.begin(), sortedNew.end());
  const size_t rows = static_cast<size_t>(c.rows), unchanged = Common(sortedNew, sortedOld);
  switch (c.effect) {
    case BulkCase::Added:
      EXPECT_EQ(newRows.size(), oldRows.size() + rows);
      EXPECT_EQ(unchanged, oldRows.size());
      break;
    case BulkCase::Changed:
      EXPECT_EQ(newRows.size(), oldRows.size());
      EXPECT_EQ(unchanged, oldRows.size() - rows);
      break;
    case BulkCase::Removed:
      EXPECT_EQ(newRows.size(), oldRows.size() - rows);
      EXPECT_EQ(unchanged, newRows.size());
      break;
  }
  ASSERT_FALSE(HasFailure());

  for (int k : sqltest::KillPoints(full.events)) {
    SCOPED_TRACE("killed at file event " + std::to_string(k) + " of " + std::to_string(full.events));
    Restore();
    EXPECT_TRUE(Run(statements, k).killed);
    const Seen found = Look();
    if (!(found == before || found == after)) {
      std::vector<std::string> rowsFound = RowsOf(found.dump, c.table);
      std::sort(rowsFound.begin(), rowsFound.end());
      ADD_FAILURE() << "neither the old nor the new database; " << c.table << " holds " << rowsFound.size() << " rows, "
                    << Common(rowsFound, sortedOld) << " as before the statement and " << Common(rowsFound, sortedNew)
                    << " as after it (before " << oldRows.size() << ", after " << newRows.size() << ")";
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SQLKilledBulkStatements, ::testing::ValuesIn(Configurations()),
                         [](const ::testing::TestParamInfo<Configuration>& info) { return NameOf(info.param); });

}  // namespace
