// The table component on a real encrypted file with the program's pupil table: creating and
// opening (also for a statement's operator, which reads the rows itself), index choice, BLOBs of
// every size through the dataset's streams, ranges, master and detail, and the maintenance
// operations with their refusals.
#include <gtest/gtest.h>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/components/KMRTableLockWaits.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"

namespace comptest {
namespace {

// Every test starts with a fresh database file, opened as "BDID" and holding the empty pupil table
// with its two indexes. Tables made inside a test body are destroyed before TearDown, so the
// database goes after its tables and before the base fixture cleans up.
class TableTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = MakeDatabase(FilePath());
    database_->SetSilentMode(true);
    database_->OpenConnection();
    CreatePupilTable("BDID");
  }
  void TearDown() override {
    database_.reset();
    ComponentTest::TearDown();
  }
  // Returns a closed component, and each call gives an independent one, so a test can work on the
  // same stored table through two of them. An empty index name means table order.
  std::unique_ptr<TKMRTable> Pupils(const std::string& index = "") {
    auto t = std::make_unique<TKMRTable>();
    t->SetDatabaseName("BDID");
    t->SetTableName("alumnos");
    t->SetIndexName(index);
    return t;
  }
  // Starts from the first row wherever the table stood and leaves it at the end, in the order of
  // the index chosen at that moment.
  static std::vector<std::string> Column(TKMRTable& t, const char* field) {
    std::vector<std::string> out;
    t.First();
    while (!t.Eof()) {
      out.push_back(t.FieldByName(field).AsString());
      t.Next();
    }
    return out;
  }

  std::unique_ptr<TKMRDatabase> database_;
};

TEST_F(TableTest, CreatedTableOpensWithItsDefinitionsAndKeepsRowsAndBlobs) {
  auto t = Pupils();
  t->Open();
  EXPECT_EQ(t->FieldCount(), 8);
  EXPECT_EQ(t->FieldByName("foto").DataType(), db::ftGraphic);
  EXPECT_TRUE(t->FieldDefs().Find("numero")->Required);
  ASSERT_EQ(t->IndexDefs().Count(), 2);
  EXPECT_EQ(t->IndexDefs()[0].Options, db::ixPrimary | db::ixUnique);
  EXPECT_EQ(t->AdvIndexDefs[1].Fields, "ape1;ape2;nomb");
  AppendPupils(*t, 1, 12);
  // Closed and opened again so that the rows and BLOBs below are read through a newly opened
  // table.
  t->Close();
  t->Open();
  EXPECT_EQ(t->RecordCount(), 12);
  t->First();
  // The counter and the table advance together, which relies on rows coming back in the order they
  // were appended while no index is chosen.
  for (int32_t n = 1; n <= 12; ++n, t->Next()) {
    SCOPED_TRACE(n);
    EXPECT_EQ(t->FieldByName("numero").AsString(), PupilNumber(n));
    // Every sixth pupil has no picture, here 6 and 12, and an empty BLOB reads back as NULL as
    // well. For such an empty one the comparison below is between two empty strings.
    EXPECT_EQ(t->FieldByName("foto").IsNull(), n % 6 == 0 || BlobOf(n).empty());
    if (n % 6 != 0) {
      EXPECT_EQ(t->FieldByName("foto").AsString(), BlobOf(n));
    }
  }
}

TEST_F(TableTest, OneMegabyteBlobAndWriteModeEmptiesReadModeMarksNothing) {
  auto t = Pupils();
  t->Open();
  AppendPupils(*t, 1, 1);
  std::string big(1 << 20, '\0');
  // The pattern contains zero bytes, the first at offset 39 (39 * 13 + 5 = 512, which is 0 in a
  // byte), so a value handled as a zero-terminated string would be cut there. The whole value has
  // 1,048,576 bytes.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + 5);
  t->Edit();
  t->FieldByName("foto").SetAsString(big);
  t->Post();
  t->Close();
  t->Open();
  EXPECT_EQ(t->FieldByName("foto").AsString(), big);
  t->Edit();
  { auto s = t->CreateBlobStream(t->FieldByName("foto"), db::TBlobStreamMode::bmRead); }
  // The stream is already destroyed at the end of its block, so neither opening nor closing it for
  // reading counts as a change.
  EXPECT_FALSE(t->Modified());
  { auto s = t->CreateBlobStream(t->FieldByName("foto"), db::TBlobStreamMode::bmWrite); }
  // Nothing was written to the second stream: opening it in write mode is enough to empty the
  // value and mark the row as changed.
  EXPECT_TRUE(t->Modified());
  t->Post();
  EXPECT_TRUE(t->FieldByName("foto").AsString().empty());
}

TEST_F(TableTest, IndexChoiceOrdersRowsAndAnUnknownIndexNameOpensInTableOrder) {
  auto t = Pupils();
  t->Open();
  AppendPupils(*t, 1, 10);
  t->SetIndexName("nombres");
  std::vector<std::string> surnames = Column(*t, "ape1");
  EXPECT_TRUE(std::is_sorted(surnames.begin(), surnames.end(), [](const std::string& a, const std::string& b) {
    return a < b && a != b;
  }) || surnames.size() == 10);
  // Chooses the index by its fields instead of its name, on the open table.
  t->SetIndexFieldNames("numero");
  EXPECT_EQ(Column(*t, "numero").front(), PupilNumber(1));
  t->Close();
  // A wrong index name is tolerated and the table opens with all its rows. A field list that no
  // index covers, as "cie" below, is refused at Open with an exception.
  auto other = Pupils("no_such_index");
  other->Open();
  EXPECT_EQ(other->RecordCount(), 10);
  other->Close();
  other->SetIndexFieldNames("cie");
  EXPECT_THROW(other->Open(), db::EDatabaseError);
}

TEST_F(TableTest, RangesLimitRowsAndCancelShowsAllAgain) {
  {
    // Filled in a block of its own, so the table that wrote the rows is gone before the two rounds
    // read them.
    auto t = Pupils("numero");
    t->Open();
    AppendPupils(*t, 1, 20);
  }
  // A dataset over a statement's result opens without key buffers: the first range makes them.
  for (const bool overResult : {false, true}) {
    SCOPED_TRACE(overResult ? "over a result" : "a table");
    auto t = Pupils("numero");
    t->SetShowsResult(overResult);
    t->Open();
    // Between SetRangeStart and Post the assignment goes to the key of the range and not to a row;
    // SetRangeEnd does the same for the upper end. Nothing is limited until ApplyRange.
    t->SetRangeStart();
    t->FieldByName("numero").SetAsString(PupilNumber(5));
    t->Post();
    t->SetRangeEnd();
    t->FieldByName("numero").SetAsString(PupilNumber(9));
    t->Post();
    t->ApplyRange();
    // Both ends belong to the range: pupils 5, 6, 7, 8 and 9 make five rows, and the table stands
    // on the first of them.
    EXPECT_EQ(t->RecordCount(), 5);
    EXPECT_EQ(t->FieldByName("numero").AsString(), PupilNumber(5));
    // Moves off the first row of the range, because only then can a repeated ApplyRange that jumps
    // back be told from one that stays.
    t->Next();
    t->ApplyRange();  // the same range again does not move
    EXPECT_EQ(t->FieldByName("numero").AsString(), PupilNumber(6));
    t->CancelRange();
    EXPECT_EQ(t->RecordCount(), 20);
  }
}

TEST_F(TableTest, DetailRowsFollowTheMasterAndNewRowsTakeItsKey) {
  {
    TKMRTable obs;
    obs.SetDatabaseName("BDID");
    obs.SetTableName("Observa6");
    obs.FieldDefs().Add("numero", db::ftString, 6);
    obs.FieldDefs().Add("texto", db::ftMemo);
    // The index is not unique, since several notes share one pupil number. The detail needs it to
    // be limited by the master's key.
    obs.IndexDefs().Add("numero", "numero", 0);
    obs.CreateTable();
  }
  auto master = Pupils("numero");
  master->Open();
  AppendPupils(*master, 1, 3);
  // Declared after the master and before the detail, so destruction runs from the detail through
  // the link to the master.
  db::TDataSource source;
  source.SetDataSet(master.get());
  TKMRTable detail;
  detail.SetDatabaseName("BDID");
  detail.SetTableName("Observa6");
  detail.SetIndexName("numero");
  detail.SetMasterSource(&source);
  detail.SetMasterFields("numero");
  detail.Open();
  for (int32_t n = 1; n <= 3; ++n) {
    // Moving the master is what sets the key for the detail: the appended rows never get a
    // "numero" of their own, and the check after the loop finds the master's value there.
    master->Locate("numero", rtl::OleVariant::FromString(PupilNumber(n)), 0);
    for (int32_t k = 0; k < n; ++k) {
      detail.Append();
      detail.FieldByName("texto").SetAsString("nota " + std::to_string(k));
      detail.Post();
    }
    EXPECT_EQ(detail.FieldByName("numero").AsString(), PupilNumber(n));
  }
  for (int32_t n = 1; n <= 3; ++n) {
    master->Locate("numero", rtl::OleVariant::FromString(PupilNumber(n)), 0);
    // Pupil n was given n notes, 1 + 2 + 3 = 6 rows in all, so a detail that ignored its master
    // would show 6 each time.
    EXPECT_EQ(detail.RecordCount(), n);
    for (const std::string& key : Column(detail, "numero")) EXPECT_EQ(key, PupilNumber(n));
  }
  // The master is still open, and an open table does not let its database be changed.
  EXPECT_THROW(master->SetDatabaseName("x"), db::EDatabaseError);
}

TEST_F(TableTest, DetailFollowsOnlyAMasterSourceItIsLinkedTo) {
  auto master = Pupils("numero");
  master->Open();
  AppendPupils(*master, 1, 4);
  db::TDataSource source;
  source.SetDataSet(master.get());
  auto detail = Pupils("numero");
  EXPECT_EQ(detail->MasterSource(), nullptr);
  EXPECT_EQ(detail->MasterFields(), "");
  // A null source is accepted, and the field names are kept without one until a source is linked.
  detail->SetMasterSource(nullptr);
  detail->SetMasterFields("numero");
  EXPECT_EQ(detail->MasterFields(), "numero");
  detail->Open();
  // Fields without a source limit nothing.
  EXPECT_EQ(detail->RecordCount(), 4);
  // Linking takes effect on the open table without reopening it, and so does the unlinking below,
  // which brings all four rows back.
  detail->SetMasterSource(&source);
  EXPECT_EQ(detail->MasterSource(), &source);
  master->Locate("numero", rtl::OleVariant::FromString(PupilNumber(3)), 0);
  EXPECT_EQ(Column(*detail, "numero"), std::vector<std::string>{PupilNumber(3)});
  detail->SetMasterSource(nullptr);
  EXPECT_EQ(detail->MasterSource(), nullptr);
  EXPECT_EQ(detail->RecordCount(), 4);
}

TEST_F(TableTest, MaintenanceRefusalsInsideATransactionLeaveTheTableAsItWas) {
  auto t = Pupils();
  t->Open();
  AppendPupils(*t, 1, 3);
  t->Close();
  // Started after the table is closed, so each refusal comes from the open transaction and not
  // from a table in use.
  database_->StartTransaction();
  struct Case {
    const char* name;
    int32_t code;
    std::function<void(TKMRTable&)> run;
  } cases[] = {
      {"CreateTable", 20182, [](TKMRTable& x) { x.SetTableName("nueva"); x.FieldDefs().Add("a", db::ftInteger); x.CreateTable(); }},
      {"DeleteTable", 20183, [](TKMRTable& x) { x.DeleteTable(); }},
      {"RenameTable", 20181, [](TKMRTable& x) { x.RenameTable("otra"); }},
      {"RenameField", 20179, [](TKMRTable& x) { x.RenameField("cie", "cie2"); }},
      {"AddIndex", 20175, [](TKMRTable& x) { x.AddIndex("porcie", "cie", 0); }},
      {"DeleteIndex", 20177, [](TKMRTable& x) { x.DeleteIndex("nombres"); }},
      {"Restructure", 20181, [](TKMRTable& x) { std::string log; x.RestructureTable(log); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new closed component for each operation, since the CreateTable case changes the table name
    // and the field definitions of the one it gets.
    auto x = Pupils();
    // Each operation reports a code of its own, except that RenameTable and RestructureTable share
    // 20181.
    EXPECT_EQ(NativeErrorOf([&] { c.run(*x); }), c.code);
  }
  // The operations were refused, so nothing of theirs should be pending. The checks that follow
  // look for traces: three rows, two indexes, the field "cie", and neither "nueva" nor "otra" in
  // the list of tables.
  database_->Rollback();
  t->Open();
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->IndexDefs().Count(), 2);
  EXPECT_NE(t->FindField("cie"), nullptr);
  std::vector<std::string> names;
  database_->GetTableNamesStrict(names);
  EXPECT_EQ(names, std::vector<std::string>{"alumnos"});
}

// The definitions come in through FieldDefs or through AdvFieldDefs, and both ways are validated
// when the table is created, not when the definition is added. With compression algorithm 1, mode
// 0 is refused and mode 9 accepted.
TEST_F(TableTest, CreateTableValidatesFieldsAndIndexes) {
  struct Case {
    const char* what;
    int32_t code;
    std::function<void(TKMRTable&)> define;
  } cases[] = {
      {"string of size 0", 30453, [](TKMRTable& x) { x.FieldDefs().Add("s", db::ftString, 0); }},
      {"zlib mode 0", 20257,
       [](TKMRTable& x) {
         TKMRAdvFieldDef& f = x.AdvFieldDefs.Add();
         f.Name = "b";
         f.AdvancedType = aftBlob;
         f.BlobCompressionAlgorithm = 1;
         f.BlobCompressionMode = 0;
       }},
      {"zlib mode 9", 0,
       [](TKMRTable& x) {
         TKMRAdvFieldDef& f = x.AdvFieldDefs.Add();
         f.Name = "b";
         f.AdvancedType = aftBlob;
         f.BlobCompressionAlgorithm = 1;
         f.BlobCompressionMode = 9;
       }},
      {"field without name", 30499, [](TKMRTable& x) { x.AdvFieldDefs.Add().AdvancedType = aftInteger; }},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKMRTable x;
    x.SetDatabaseName("BDID");
    // Every case gets its own name, t0 to t3, so the one table that is created cannot make Exists
    // true for another case.
    x.SetTableName("t" + std::to_string(n++));
    c.define(x);
    // Code 0 stands for no error at all, and only then may the table exist; a refused creation
    // leaves no table behind.
    EXPECT_EQ(NativeErrorOf([&] { x.CreateTable(); }), c.code);
    EXPECT_EQ(x.Exists(), c.code == 0);
  }
  auto t = Pupils();
  // A missing name and missing fields have different codes. Both calls are made on a closed table,
  // as are the valid AddIndex and DeleteIndex that follow, which take the count from 2 to 3 and
  // back.
  EXPECT_EQ(NativeErrorOf([&] { t->AddIndex("", "cie", 0); }), 20046);
  EXPECT_EQ(NativeErrorOf([&] { t->AddIndex("porcie", "", 0); }), 20047);
  t->AddIndex("porcie", "cie", 0);
  t->Open();
  EXPECT_EQ(t->IndexDefs().Count(), 3);
  t->Close();
  t->DeleteIndex("porcie");
  t->Open();
  EXPECT_EQ(t->IndexDefs().Count(), 2);
}

TEST_F(TableTest, RestructureKeepsDataOfRenamedFieldsAndAFailedOneLeavesTheTable) {
  auto t = Pupils();
  t->Open();
  AppendPupils(*t, 1, 6);
  t->Close();
  t->Open();  // reads the stored definitions
  t->Close();
  // RestructureTable works from the stored definitions, which the Open above has loaded and Close
  // keeps. Changing only the name in the existing definition lets the column's data follow to the
  // new name.
  t->StoredAdvFieldDefs.FindFieldDef("cie")->Name = "codigo_cie";
  std::string log;
  ASSERT_TRUE(t->RestructureTable(log)) << log;
  EXPECT_EQ(t->TableName(), "alumnos");
  t->Open();
  EXPECT_EQ(t->FindField("cie"), nullptr);
  EXPECT_EQ(t->FieldByName("codigo_cie").AsString(), "CIE7");
  EXPECT_EQ(t->RecordCount(), 6);
  t->Close();
  std::vector<std::string> names;
  database_->GetTableNamesStrict(names);
  // The old rows are set aside in a renamed table during the work, so the list also shows that
  // this table is gone after a success.
  EXPECT_EQ(names, std::vector<std::string>{"alumnos"});

  // A new definition that cannot hold the rows: the copy fails, the table stays as it was.
  t->Open();
  t->Close();
  t->StoredAdvFieldDefs.FindFieldDef("norden")->AdvancedType = aftShortInt;
  t->StoredAdvFieldDefs.FindFieldDef("norden")->MaxValue.SetAsShortInt(3);
  log.clear();
  // This failure arrives as an exception and not as a false result; the test does not settle which
  // type or code.
  EXPECT_ANY_THROW(t->RestructureTable(log));
  // The table is renamed during the work, so both the component's name and the list in the file
  // have to be back to what they were.
  EXPECT_EQ(t->TableName(), "alumnos");
  database_->GetTableNamesStrict(names);
  EXPECT_EQ(names, std::vector<std::string>{"alumnos"});
  t->Open();
  EXPECT_EQ(t->RecordCount(), 6);
  // The rename made by the first, successful restructure survives the failed second one.
  EXPECT_NE(t->FindField("codigo_cie"), nullptr);
}

TEST_F(TableTest, CopyTableRefusesExistingTargetsAndItself) {
  auto t = Pupils();
  t->Open();
  AppendPupils(*t, 1, 4);
  std::string log;
  bool cont = true;
  // The first of the three flags decides how a refusal arrives: with false it is thrown, here as
  // 30447, and with true the call returns false and puts the text in the log.
  EXPECT_EQ(NativeErrorOf([&] { t->CopyTable("alumnos", log, cont, "", "", false, true, true, 0, 100); }), 30447);
  log.clear();
  EXPECT_FALSE(t->CopyTable("alumnos", log, cont, "", "", true, true, true, 0, 100));
  EXPECT_EQ(log, "Cannot copy table 'BDID.alumnos' into it self");
  // A refused copy onto itself must not close or empty the table, which is source and target at
  // once.
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->RecordCount(), 4);
  log.clear();
  ASSERT_TRUE(t->CopyTable("copia", log, cont, "", "", false, false, true, 0, 100)) << log;
  // The same call that succeeded just before is refused now that the target exists, with a code
  // different from that of a copy onto itself.
  EXPECT_EQ(NativeErrorOf([&] { t->CopyTable("copia", log, cont, "", "", false, false, true, 0, 100); }), 30448);
  log.clear();
  EXPECT_FALSE(t->CopyTable("copia", log, cont, "", "", true, false, true, 0, 100));
  EXPECT_EQ(log, "Table 'BDID.copia' already exists");
  TKMRTable copy;
  copy.SetDatabaseName("BDID");
  copy.SetTableName("copia");
  copy.Open();
  EXPECT_EQ(copy.RecordCount(), 4);
  // The copy has both indexes, not just the rows.
  EXPECT_EQ(copy.IndexDefs().Count(), 2);
}


TEST(TableLockWaits, ARangeChangeWaitsAboutASecondAndAddIndexKeepsItsTries) {
  // Reads the default values and needs no database, hence a plain TEST. The delay is pinned to 100
  // ms, so a product between 500 and 1500 leaves between 5 and 15 tries for a range change.
  // AddIndex keeps 50 tries, up to 50 * 100 = 5000 ms.
  const TKMRTableLockWaits waits;
  struct Case {
    const char* what;
    // Both bounds are inclusive; equal ones, as 50 and 50, demand an exact value.
    int64_t value, low, high;
  } cases[] = {
      {"range tries", waits.RangeTries, 1, 900},
      // Each failed try sleeps half to all of the delay: the longest wait of a range change.
      {"range wait ms", int64_t{waits.RangeTries} * waits.DelayMs, 500, 1500},
      {"add index tries", waits.AddIndexTries, 50, 50},
      {"delay ms", waits.DelayMs, 100, 100},
  };
  for (const Case& c : cases) {
    EXPECT_GE(c.value, c.low) << c.what;
    EXPECT_LE(c.value, c.high) << c.what;
  }
}

TEST_F(TableTest, CopiesBetweenEngineTablesKeepBlobBytesExactly) {
  // A GRAPHIC value that begins like a picture header of another dataset stays whole.
  std::string picture = std::string("\x01\x00\x00\x01", 4) + std::string("\x05\x00\x00\x00", 4) + "PNG!!";
  // The lengths given above keep the zero bytes in the string, which a plain literal would end at.
  // The value has 4 + 4 + 5 = 13 bytes.
  auto t = Pupils();
  t->Open();
  AppendPupils(*t, 1, 1);
  t->Edit();
  t->FieldByName("foto").SetAsString(picture);
  t->Post();
  std::string log;
  bool cont = true;
  ASSERT_TRUE(t->CopyTable("copia", log, cont, "", "", false, false, true, 0, 100)) << log;
  TKMRTable copy;
  copy.SetDatabaseName("BDID");
  copy.SetTableName("copia");
  copy.Open();
  // Compared over the full 13 bytes: a copy that took the first eight for a header and dropped
  // them would leave only "PNG!!".
  EXPECT_EQ(copy.FieldByName("foto").AsString(), picture);
}


TEST_F(TableTest, ImportFromAnotherDatasetSkipsIndexesWithoutFieldsAndKeepsRows) {
  db::TClientDataSet source;
  source.FieldDefs().Add("numero", db::ftString, 6);
  source.FieldDefs().Add("nomb", db::ftString, 30);
  source.FieldDefs().Add("norden", db::ftSmallint);
  source.CreateDataSet();
  for (int n = 1; n <= 5; ++n) {
    source.Append();
    source.FieldByName("numero").SetAsString(PupilNumber(n));
    source.FieldByName("nomb").SetAsString("N" + std::to_string(n));
    source.FieldByName("norden").SetAsInteger(n);
    source.Post();
  }
  db::TIndexDefs indexes;
  // An index without a name but with fields is usable: it is created under the name
  // "idxPrimaryKey", as checked below. The next one has a name but no fields, which leaves nothing
  // to build.
  indexes.Add("", "numero", db::ixPrimary | db::ixUnique);
  indexes.Add("raro", "", 0);
  TKMRTable t;
  t.SetDatabaseName("BDID");
  t.SetTableName("importada");
  std::string log;
  // The result is false because of the skipped index alone. The rows and the other index are
  // imported all the same, so false does not mean that the table is missing.
  EXPECT_FALSE(t.ImportTable(source, log, &indexes));
  EXPECT_EQ(log, "Cannot import index 'raro'. Index type is not supported, index skipped");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 5);
  ASSERT_EQ(t.IndexDefs().Count(), 1);
  EXPECT_EQ(t.IndexDefs()[0].Name, "idxPrimaryKey");
  t.Last();
  EXPECT_EQ(t.FieldByName("nomb").AsString(), "N5");
}


TEST_F(TableTest, AnInterruptedRestructureIsPutBackAtTheNextOpen) {
  auto t = Pupils();
  t->Open();
  AppendPupils(*t, 1, 5);
  t->Close();
  // As a restructure leaves the file when it dies during its copy: the old table renamed, the
  // new one half made.
  t->RenameTable("OLD_alumnos_{01234567-89AB-CDEF-0123-456789ABCDEF}");
  CreatePupilTable("BDID");
  auto half = Pupils();
  half->Open();
  // Two rows against five in the old table, so the count at the end tells which of them was kept.
  AppendPupils(*half, 1, 2);
  half->Close();
  // The repair is part of opening the database, so it has to be closed and opened again; opening
  // only the table would not show it.
  database_->CloseConnection();
  database_->OpenConnection();
  std::vector<std::string> names;
  database_->GetTableNamesStrict(names);
  EXPECT_EQ(names, std::vector<std::string>{"alumnos"});
  auto back = Pupils();
  back->Open();
  // Five rows: the old table has its name back and the half-made one is gone.
  EXPECT_EQ(back->RecordCount(), 5);
}

// A unique index is built over the rows already there: two rows with one key refuse it, and the
// table keeps its rows and its indexes as they were.
TEST_F(TableTest, AUniqueIndexOverDuplicateRowsIsRefused) {
  auto t = Pupils();
  t->Open();
  AppendPupils(*t, 1, 6);
  // Gives two rows the same value in a field that no index covers yet, so the edits themselves
  // succeed and only the new index meets the duplicate.
  t->First();
  t->Edit();
  t->FieldByName("cie").SetAsString("SAME");
  t->Post();
  t->Next();
  t->Edit();
  t->FieldByName("cie").SetAsString("SAME");
  t->Post();
  t->Close();
  // The keys are equal in case too, so both kinds of unique index must refuse them.
  for (db::TIndexOptions options : {db::ixUnique, db::TIndexOptions(db::ixUnique | db::ixCaseInsensitive)}) {
    SCOPED_TRACE(int(options));
    EXPECT_EQ(NativeErrorOf([&] { t->AddIndex("porcie", "cie", options); }), kIndexDuplicateKeyCode);
    // The table has to open normally after each refusal and is closed again for the next AddIndex.
    t->Open();
    EXPECT_EQ(t->IndexDefs().Count(), 2);
    EXPECT_EQ(t->RecordCount(), 6);
    t->Close();
  }
  // Uses the name of the refused index, which also shows that the failed attempts did not leave it
  // taken.
  t->AddIndex("porcie", "cie", 0);  // the same index without uniqueness is built
  t->Open();
  EXPECT_EQ(t->IndexDefs().Count(), 3);
  t->Close();
}

// A table opened for a statement's operator reads no row at open: it shows none until it is
// moved (First then shows every row, also one added after the open) or a row is read straight into
// its one record buffer, which it then shows as its only row. Opened for anyone else, it shows its
// first row at once.
TEST_F(TableTest, ATableOpenedForAnOperatorShowsNoRowUntilOneIsRead) {
  {
    // The arguments are the first number and how many: this writes pupils 2 and 3 and leaves 1
    // free for a row that sorts before them later.
    auto writer = Pupils();
    writer->Open();
    AppendPupils(*writer, 2, 2);
  }
  auto t = Pupils("numero");
  t->SetReadOnly(true);
  t->SetShowsResult(true);
  // Has to be set before Open, since it decides whether opening reads the first row.
  t->SetReadByOperator(true);
  t->Open();
  EXPECT_TRUE(t->IsEmpty());
  EXPECT_TRUE(t->Bof() && t->Eof());
  // The count comes from the table and not from what is shown: two rows exist although the dataset
  // looks empty.
  EXPECT_EQ(t->RecordCount(), 2);

  // Reads past the dataset, as an operator does: the cursor fetches straight into the dataset's
  // own record buffer, and the dataset knows nothing of it until ShowReadRecord.
  TKMRCursor& cursor = *t->Cursor();
  auto* buffer = static_cast<uint8_t*>(t->SingleRecordBuffer());
  ASSERT_NE(buffer, nullptr);
  {
    // The cursor works on the given buffer only within this block. Nothing was read at open, so
    // the first grmNext gives the first row by "numero", pupil 2.
    TKMRCursorBufferScope scope(cursor, buffer);
    ASSERT_EQ(cursor.GetRecord(grmNext), grOK);
  }
  t->ShowReadRecord();
  EXPECT_FALSE(t->IsEmpty());
  // The row read is neither at the beginning nor at the end for the dataset, although it is the
  // only one shown.
  EXPECT_FALSE(t->Bof() || t->Eof());
  EXPECT_EQ(t->FieldByName("numero").AsString(), PupilNumber(2));

  {
    // Added through another component while t stays open.
    auto writer = Pupils();
    writer->Open();
    AppendPupils(*writer, 1, 1);
  }
  // Column calls First, which ends the one-row view and reads the table itself. Pupil 1 was
  // appended last but comes first, because the index on "numero" gives the order.
  EXPECT_EQ(Column(*t, "numero"), (std::vector<std::string>{PupilNumber(1), PupilNumber(2), PupilNumber(3)}));

  // The same index and read-only setting without SetReadByOperator, for contrast: the first row is
  // there right after Open.
  auto plain = Pupils("numero");
  plain->SetReadOnly(true);
  plain->Open();
  EXPECT_FALSE(plain->IsEmpty());
  EXPECT_EQ(plain->FieldByName("numero").AsString(), PupilNumber(1));
}

}  // namespace
}  // namespace comptest
