// The record copy of a compaction as stored bytes against the field-by-field copy: on the
// program's pupil table (memo, picture, NULLs, deleted and edited rows, both indexes) and a table
// numbered by an AUTOINC field both give the same rows, definitions, BLOB bytes, index orders and
// counters, and files of the same pages; the stored copy declines whatever it cannot take as
// stored.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRStoredTableCopy.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"

namespace comptest {
namespace {

class StoredCopyTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = MakeDatabase(FilePath());
    database_->SetSilentMode(true);
  }
  void TearDown() override {
    SetStoredRecordCopyEnabledForTests(true);
    database_.reset();
    ComponentTest::TearDown();
  }

  // The pupil table: rows with and without memo and picture, some surnames made NULL, some rows
  // edited shorter, every third row deleted; an empty second table.
  void Fill(int32_t rows) {
    database_->OpenConnection();
    CreatePupilTable("BDID");
    CreatePupilTable("BDID", "Respuestas");
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName("alumnos");
    t.Open();
    database_->StartTransaction();
    AppendPupils(t, 1, rows);
    int32_t n = 0;
    for (t.First(); !t.Eof();) {
      const int32_t k = n++;
      if (k % 3 == 1) {
        t.Delete();
        continue;
      }
      if (k % 5 == 0) {
        t.Edit();
        t.FieldByName("ape2").Clear();
        t.FieldByName("nomb").SetAsString("N");
        if (k % 10 == 0) t.FieldByName("foto").Clear();
        t.Post();
      }
      t.Next();
    }
    database_->Commit();
    t.Close();
    // A table numbered by an AUTOINC field, its last rows deleted: the copy's counter follows the
    // numbers copied.
    TKMRTable c;
    c.SetDatabaseName("BDID");
    c.SetTableName("contador");
    c.FieldDefs().Add("id", db::ftAutoInc);
    c.FieldDefs().Add("texto", db::ftString, 10);
    c.CreateTable();
    c.Open();
    for (int32_t i = 0; i < 12; ++i) {
      c.Append();
      c.FieldByName("texto").SetAsString("fila " + std::to_string(i));
      c.Post();
    }
    c.Last();
    c.Delete();
    c.Close();
    database_->CloseConnection();
  }

  // The id the next row of "contador" gets in the database file at path.
  int32_t NextAutoinc(const std::string& path) {
    auto db = MakeDatabase(path, "secreto", "Contador");
    db->SetSilentMode(true);
    db->OpenConnection();
    TKMRTable c;
    c.SetDatabaseName("Contador");
    c.SetTableName("contador");
    c.Open();
    c.Append();
    c.FieldByName("texto").SetAsString("nueva");
    c.Post();
    const int32_t id = c.FieldByName("id").AsInteger();
    c.Close();
    db->CloseConnection();
    return id;
  }

  // A dump of the database file at path and its pupils in the order of each index.
  std::vector<std::string> DumpOf(const std::string& path) {
    auto db = MakeDatabase(path, "secreto", "Copia");
    db->SetSilentMode(true);
    db->OpenConnection();
    std::vector<std::string> out = DumpDatabase("Copia");
    for (const std::string& line : PupilIndexOrders("Copia")) out.push_back(line);
    db->CloseConnection();
    return out;
  }

  std::unique_ptr<TKMRDatabase> database_;
};

TEST_F(StoredCopyTest, CompactionByStoredRecordsEqualsTheFieldByFieldCopy) {
  Fill(150);
  const std::vector<std::string> before = DumpOf(FilePath());
  ASSERT_TRUE(database_->CompactDatabaseInto(FilePath("stored.KMR")));
  SetStoredRecordCopyEnabledForTests(false);
  ASSERT_TRUE(database_->CompactDatabaseInto(FilePath("fields.KMR")));
  SetStoredRecordCopyEnabledForTests(true);
  EXPECT_EQ(DumpOf(FilePath("stored.KMR")), before);
  EXPECT_EQ(DumpOf(FilePath("fields.KMR")), before);
  // Each page is encrypted with a salt of its own: the files compare by their headers' page
  // counts. The stored copy writes every table with one commit, the field-by-field one commits
  // each table's creation and its records: the header's commit counter (offset 38) tells.
  const std::string stored = testsupport::ReadWholeFile(FilePath("stored.KMR"));
  const std::string fields = testsupport::ReadWholeFile(FilePath("fields.KMR"));
  EXPECT_EQ(stored.size(), fields.size());
  EXPECT_EQ(stored.substr(0, 38), fields.substr(0, 38));
  const auto commits = [](const std::string& file) {
    int32_t counter = 0;
    std::memcpy(&counter, file.data() + 38, sizeof counter);
    return counter;
  };
  EXPECT_LT(commits(stored), commits(fields));
  EXPECT_EQ(NextAutoinc(FilePath("stored.KMR")), NextAutoinc(FilePath("fields.KMR")));
}

// Two open pupil tables: the source in the database file, the destination in a second file.
class StoredCopyDeclineTest : public StoredCopyTest {
 protected:
  void SetUp() override {
    StoredCopyTest::SetUp();
    Fill(30);
    CreateFile(FilePath("dest.KMR"));
    dest_ = MakeDatabase(FilePath("dest.KMR"), "secreto", "Destino");
    dest_->SetSilentMode(true);
    dest_->OpenConnection();
    database_->OpenConnection();
    source_.SetDatabaseName("BDID");
    source_.SetTableName("alumnos");
    target_.SetDatabaseName("Destino");
    target_.SetTableName("alumnos");
  }
  void TearDown() override {
    source_.Close();
    target_.Close();
    dest_->CloseConnection();
    database_->CloseConnection();
    dest_.reset();
    StoredCopyTest::TearDown();
  }
  // The destination as the copy makes it: the source's fields, with or without its indexes.
  void CreateTarget(bool withIndexes) {
    source_.Open();
    target_.AdvFieldDefs.Assign(source_.StoredAdvFieldDefs);
    if (withIndexes) target_.AdvIndexDefs.Assign(source_.StoredAdvIndexDefs, true);
    target_.CreateTable();
    target_.Open();
  }
  bool Copy(int64_t& copied) {
    return CopyStoredRecords(source_, target_, [](int64_t) { return true; }, copied);
  }

  std::unique_ptr<TKMRDatabase> dest_;
  TKMRTable source_, target_;
};

TEST_F(StoredCopyDeclineTest, CopiesEveryRecordOfAPlainSourceIntoAnEmptyTableWithoutIndexes) {
  CreateTarget(false);
  int64_t copied = 0;
  ASSERT_TRUE(Copy(copied));
  EXPECT_EQ(copied, source_.RecordCount());
  EXPECT_EQ(target_.RecordCount(), source_.RecordCount());
  // A second copy into the now filled table is declined.
  EXPECT_FALSE(Copy(copied));
}

TEST_F(StoredCopyDeclineTest, DeclinesWhatItCannotTakeAsStored) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"destination with indexes", [this] { CreateTarget(true); }},
      {"source in index order",
       [this] {
         CreateTarget(false);
         source_.SetIndexName("nombres");
       }},
      {"filtered source",
       [this] {
         CreateTarget(false);
         source_.SetFilterText("norden > 3");
         source_.SetFiltered(true);
       }},
      {"other definitions",
       [this] {
         source_.Open();
         target_.FieldDefs().Add("numero", db::ftString, 8, true);
         target_.CreateTable();
         target_.Open();
       }},
      {"same table", [this] { source_.Open(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    int64_t copied = 0;
    const bool same = std::string(c.name) == "same table";
    EXPECT_FALSE(same ? CopyStoredRecords(source_, source_, {}, copied) : Copy(copied));
    EXPECT_EQ(copied, 0);
    source_.Close();
    source_.SetIndexName("");
    source_.SetFiltered(false);
    if (target_.Active()) {
      target_.Close();
      target_.DeleteTable();
    }
    target_.FieldDefs().Clear();
    target_.IndexDefs().Clear();
    target_.AdvFieldDefs.Clear();
    target_.AdvIndexDefs.Clear();
  }
}

}  // namespace
}  // namespace comptest
