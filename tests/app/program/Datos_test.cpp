// The data module on real encrypted files under a drive C of the test's own: a missing file is
// the database component's error naming the mapped path; its datasets as configured (tables,
// indexes, queries' SQL, the read-only list, the observation's master, the pupil table's fields,
// the components held ready for nothing);
// what the program relies on of the database components, through the module's own datasets; on a set-up database the school record,
// the pupil import and the upload's school code read and write the tables, and what they wrote is
// there after a compaction and for a fresh module; the school report reads the school, the sixth-year groups and the
// point rows of its mark statements (a pupil imported without a measure counts); the sixth-year sheet's two rows are saved together, and a save that
// fails after the answer row was posted (a point table without `le28`), or whose process is killed
// there, leaves both tables as they were, also read through a fresh module; the register's deletion
// of a pupil takes its answers, points and observation in one transaction, and a statement that
// fails half way leaves every row, also for a fresh module; the class lists show the pupils of their
// course in order numbers, narrowed by a group filter, with the observation of the current pupil,
// and the main window's renaming of the database closes them.
#include "app/program/Datos.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/ClassListStore.h"
#include "app/evaluation/INFOCENUU.h"
#include "app/evaluation/SchoolReportStore.h"
#include "app/evaluation/SheetStore.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/DataSetFilter.h"
#include "app/shell/EnvioDatabase.h"
#include "app/shell/ProgramConfig.h"
#include "app/shell/PupilImportStore.h"
#include "app/shell/PupilRegisterStore.h"
#include "app/shell/SchoolRecordStore.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/OleVariant.h"
#include "tests/app/program/support/Observations.h"
#include "tests/app/program/support/StoredRows.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace program {
namespace {

// googletest builds a new fixture object for each TEST_F, so a test starts with its own empty
// drive and its own engine scope, and no database file passes from one test to the next. Modules
// are locals of the test bodies, so they are gone before TearDown runs.
class DatosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before a TDMdatos is constructed, because the module opens its file in the
    // constructor. The last argument makes setenv replace a value inherited from the surrounding
    // environment.
    setenv("QUORVEL_DRIVE_C", dir_.Path().c_str(), 1);
    // Makes the folder but no database file. The missing-file test depends on that, and the others
    // create the file themselves.
    std::filesystem::create_directories(dir_.File("quorvelia16"));
  }
  void TearDown() override { unsetenv("QUORVEL_DRIVE_C"); }
  std::string File() const { return dir_.File("quorvelia16/qvel16.KMR"); }

  // A database with only the sixth-year sheet's tables, the point table without `without`.
  void CreateSheetTables(const std::string& without) {
    // A separate connection under its own database name, "creator". The tables below find it by
    // that name, so the two texts must stay equal.
    TKMRDatabase creator;
    creator.SetName("Creator");
    creator.SetDatabaseName("creator");
    creator.SetDatabaseFileName(File());
    // The password comes from the program's configuration, since a TDMdatos has to open this file
    // afterwards.
    creator.SetPassword(ProgramConfig().DatabasePassword);
    creator.SetCryptoAlgorithm(1);
    creator.CreateDatabase();
    creator.OpenConnection();
    // Both tables get the same columns: the required number, the cie, and a five-character column
    // per item of the sixth-year key. The `without` column is dropped from Puntuacion alone, so
    // with "le28" an answer to that item can be stored but its point cannot.
    for (const char* name : {"Respuestas", "Puntuacion"}) {
      TKMRTable table;
      table.SetDatabaseName("creator");
      table.SetTableName(name);
      table.FieldDefs().Add("numero", db::ftString, 6, true);
      table.FieldDefs().Add("cie", db::ftString, 16);
      for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items)
        if (std::string(name) == "Respuestas" || item.field != without)
          table.FieldDefs().Add(std::string(item.field), db::ftString, 5);
      // One row per pupil number. A second save of the same pupil therefore has to change the
      // existing row, as inserting another would be refused.
      table.IndexDefs().Add("numero", "numero", db::ixUnique);
      table.CreateTable();
    }
    // The file is released here, before the test's module opens it under the name "qvel16.kmr".
    creator.CloseConnection();
  }

  // Every row of a table as "numero cie ct11 le28" texts.
  static std::vector<std::string> Rows(TDMdatos& module, const char* tableName) {
    // The table reaches the file through the connection registered as "qvel16.kmr", which belongs
    // to a living TDMdatos. The `module` parameter is otherwise unused; it makes the caller have
    // one at hand.
    TKMRTable table;
    table.SetDatabaseName("qvel16.kmr");
    table.SetTableName(tableName);
    table.Open();
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      // A field the table lacks is skipped and a Null prints as "~", so the same helper also reads
      // alumnos and Observa6. A space follows each value, hence expected texts such as "200001
      // CIE1 B 1 " with a trailing blank.
      for (const char* field : {"numero", "cie", "ct11", "le28"})
        if (db::TField* f = table.FindField(field)) row += (f->IsNull() ? "~" : f->AsString()) + " ";
      rows.push_back(row);
    }
    table.Close();
    (void)module;
    return rows;
  }

  ostest::TempDir dir_;
  // Declared after dir_ and so destroyed before it: the engine is shut down while the directory
  // with its files still exists.
  TKMRMainScope engine_;
};

// The first value is the school code: after this record is saved, the upload store must return
// "03001234".
const shell::SchoolRecord kRecord{"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                                  "a@b.es"};

// The constructor itself has to throw; reaching FAIL() means the module came up without a file. An
// exception of another type is not caught here and fails the test too. The expected path lies
// under the temporary directory, which shows that drive C was mapped.
TEST_F(DatosTest, AMissingFileIsTheComponentsError) {
  try {
    TDMdatos module;
    FAIL() << "opened a missing file";
  } catch (const db::EDatabaseError& error) {
    EXPECT_STREQ(error.what(), ("BDID: Database file '" + File() + "' does not exist").c_str());
  }
}

TEST_F(DatosTest, DatasetsAsConfigured) {
  ASSERT_TRUE(CreateSchoolDatabase(File()));
  TDMdatos module;
  evaluation::ClassListStore& lists = module.ClassLists();
  // The store hands out data sources, so the components behind them are reached by casting. The
  // pointer form of dynamic_cast gives null on a wrong type, which the assertion below reports
  // before anything is dereferenced.
  auto* q3 = dynamic_cast<TKMRQuery*>(lists.Third().DataSet());
  auto* q6 = dynamic_cast<TKMRQuery*>(lists.Sixth().DataSet());
  auto* observations = dynamic_cast<TKMRTable*>(lists.Observations().DataSet());
  ASSERT_TRUE(q3 && q6 && observations);
  // RESPU2 and respu are two separate datasets over the same Respuestas table, so each is checked
  // on its own row. The observation table is the one detail table here, and its index is on the
  // field that links it to its master.
  struct Table {
    TKMRTable* table;
    const char* tableName;
    const char* indexName;
  } const tables[] = {{&module.Tcentro(), "centro", ""},
                      {&module.Talu(), "alumnos", "alux"},
                      {&module.RESPU2(), "Respuestas", ""},
                      {&module.Puntu(), "Puntuacion", ""},
                      {&module.respu(), "Respuestas", ""},
                      {observations, "Observa6", "numero"}};
  for (const Table& t : tables) {
    SCOPED_TRACE(t.tableName);
    EXPECT_EQ(t.table->TableName(), t.tableName);
    EXPECT_EQ(t.table->IndexName(), t.indexName);
    EXPECT_EQ(t.table->DatabaseName(), "qvel16.kmr");
    EXPECT_FALSE(t.table->ReadOnly());
    EXPECT_FALSE(t.table->Active()) << "open at load";
  }
  // The data sources held ready: two on no dataset, one on the coat of arms.
  EXPECT_EQ(module.DSRESPU().DataSet(), nullptr);
  EXPECT_EQ(module.DSPUNTU().DataSet(), nullptr);
  auto* escudo = dynamic_cast<TKMRTable*>(module.Dsescudo().DataSet());
  ASSERT_NE(escudo, nullptr);
  EXPECT_EQ(escudo->TableName(), "Escudo");
  EXPECT_FALSE(escudo->Active());
  // The pupil-marks table in memory: its definitions in order, closed.
  db::TClientDataSet& infor = module.CDSinfor();
  EXPECT_FALSE(infor.Active());
  std::vector<std::string> defs;
  // Each definition is flattened to "name type size", so one vector comparison covers names,
  // types, sizes and order, and a failure prints the whole list. The dataset is closed, which is
  // why its definitions are read and not its fields.
  for (int i = 0; i < infor.FieldDefs().Count(); ++i) {
    const db::TFieldDef& d = infor.FieldDefs()[i];
    defs.push_back(d.Name + " " + std::to_string(int(d.DataType)) + " " + std::to_string(d.Size));
  }
  auto def = [](const char* name, db::TFieldType type, int size) {
    return std::string(name) + " " + std::to_string(int(type)) + " " + std::to_string(size);
  };
  EXPECT_EQ(defs, (std::vector<std::string>{
                      def("Orden", db::ftInteger, 0),      def("norden", db::ftSmallint, 0),
                      def("alumno", db::ftString, 90),     def("CL", db::ftString, 5),
                      def("CL_literal", db::ftString, 15), def("CLC", db::ftString, 5),
                      def("CLE", db::ftString, 5),         def("CM", db::ftString, 5),
                      def("CM_literal", db::ftString, 15), def("CCT", db::ftString, 5),
                      def("CCT_literal", db::ftString, 15), def("CALI", db::ftString, 5),
                      def("CALI_literal", db::ftString, 15), def("observa", db::ftMemo, 500),
                      def("sexo", db::ftString, 1),        def("cie", db::ftString, 16),
                      def("curso", db::ftString, 1),       def("grupo", db::ftString, 3),
                      def("control", db::ftString, 1),     def("Prueba", db::ftString, 30),
                      def("codigo", db::ftString, 8),      def("medidas", db::ftString, 4),
                      def("numero", db::ftString, 6)}));
  // This link makes the observation table show the rows whose number equals that of the sixth-year
  // list's current pupil. TheClassListsShowTheirCoursesPupilsInOrder shows it at work.
  EXPECT_EQ(observations->MasterSource(), &lists.Sixth());
  EXPECT_EQ(observations->MasterFields(), "numero");
  struct Query {
    TKMRQuery* query;
    const char* sql;
    bool readOnly;
  } const queries[] = {
      {q3, "SELECT cie,numero,norden,grupo FROM alumnos where curso='3' order by norden", false},
      {q6, "SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' order by norden",
       true}};
  for (const Query& q : queries) {
    SCOPED_TRACE(q.sql);
    // The text of a string list ends each line with a line break, so a one-line statement comes
    // back with "\r\n" after it.
    EXPECT_EQ(q.query->SQL().Text(), std::string(q.sql) + "\r\n");
    EXPECT_EQ(q.query->DatabaseName(), "qvel16.kmr");
    EXPECT_EQ(q.query->ReadOnly(), q.readOnly);
    EXPECT_FALSE(q.query->Active()) << "open at load";
  }
  // The pupil table's fields as the program sees them, in order.
  TKMRTable& talu = module.Talu();
  talu.Open();
  std::vector<std::string> fields;
  // The size of a smallint field is left out of the comparison and written as 0, which gives
  // "norden 0" below. Its type is checked separately after the list.
  for (db::TField* field : talu.Fields())
    fields.push_back(field->FieldName() + " " + std::to_string(field->DataType() == db::ftSmallint ? 0 : field->Size()) +
                     (field->Required ? " required" : ""));
  EXPECT_EQ(fields, (std::vector<std::string>{"numero 6 required", "ape1 30", "ape2 30", "nomb 30", "cie 16", "sexo 1",
                                              "grupo 1", "curso 1", "codigo 8", "medidas 3", "norden 0"}));
  EXPECT_EQ(talu.FieldByName("norden").DataType(), db::ftSmallint);
  talu.Close();
}

// The message of the error `fn` raises ("" when it raises none).
std::string ErrorOf(const std::function<void()>& fn) {
  // Used where the exact message matters. An error with an empty text would look the same as no
  // error, so callers compare against a full message.
  try {
    fn();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// The cases run in the order listed on one module and one database, and what they store stays for
// the later ones. The record count of 2 holds because that case comes before the one that adds
// 300004, and 300003 stays in group B after the filter case. A new case has to allow for the rows
// left by those before it.
TEST_F(DatosTest, WhatTheProgramReliesOnOfTheComponents) {
  ASSERT_TRUE(CreateSchoolDatabase(File()));
  TDMdatos module;
  for (const char* numero : {"300002", "300003"})
    ASSERT_EQ(module.Import().Insert({numero, "APE", "", "NOM", "M", "6", "A", std::string("CIE") + numero, 1}).kind,
              shell::InsertOutcome::Inserted);
  TKMRTable& talu = module.Talu();
  evaluation::ClassListStore& lists = module.ClassLists();
  // The reference form of dynamic_cast throws on a wrong type, so the test would end here and not
  // in the middle of a case.
  auto& q3 = dynamic_cast<TKMRQuery&>(*lists.Third().DataSet());
  db::TDataSet& q6 = *lists.Sixth().DataSet();
  auto locate = [&](const char* numero) {
    return talu.Locate("numero", rtl::OleVariant::FromString(numero), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> run;
  } const cases[] = {
      {"a dataset opened on a closed database opens it first",
       [&] {
         // Cuts the connection under the datasets on purpose. Opening Talu has to bring it back,
         // and the following cases go on using it.
         module.SetConnected(false);
         talu.Open();
         EXPECT_TRUE(module.BDID().Connected());
       }},
      {"the record count is exact; the number of a row being inserted is -1",
       [&] {
         talu.Open();
         EXPECT_EQ(talu.RecordCount(), 2);
         talu.Last();
         EXPECT_EQ(talu.RecNo(), 2);
         talu.Insert();
         // The row in the insert buffer has no place in the table yet. Cancel then drops it, so
         // the table still holds two rows.
         EXPECT_EQ(talu.RecNo(), -1);
         talu.Cancel();
       }},
      {"an empty text is stored as Null and Null reads as an empty text",
       [&] {
         talu.Open();
         ASSERT_TRUE(locate("300002"));
         talu.Edit();
         talu.FieldByName("ape2").SetAsString("");
         talu.Post();
         // Closing and opening again makes the check read the stored row and not the value still
         // held in the edit buffer.
         talu.Close();
         talu.Open();
         ASSERT_TRUE(locate("300002"));
         EXPECT_TRUE(talu.FieldByName("ape2").IsNull());
         EXPECT_EQ(talu.FieldByName("ape2").AsString(), "");
       }},
      {"switching the filter posts a pending change and shows the matching rows",
       [&] {
         talu.Open();
         ASSERT_TRUE(locate("300003"));
         // The edit is left unposted. Both pupils were imported into group A, so the filter on 'B'
         // can match one row only if the change was posted before the filter took effect.
         talu.Edit();
         talu.FieldByName("grupo").SetAsString("B");
         talu.SetFilterText("grupo='B'");
         talu.SetFiltered(true);
         EXPECT_EQ(talu.State(), db::TDataSetState::dsBrowse);
         EXPECT_EQ(talu.RecordCount(), 1);
         EXPECT_EQ(talu.FieldByName("numero").AsString(), "300003");
         // Switched off so that later cases on this same dataset see the other pupils again.
         talu.SetFiltered(false);
       }},
      {"Locate posts a pending insert",
       [&] {
         talu.Open();
         talu.Insert();
         for (auto [field, value] : {std::pair{"numero", "300004"}, {"ape1", "NUEVO"}, {"cie", "CIE300004"}})
           talu.FieldByName(field).SetAsString(value);
         // Moving to another row is what posts the insert; there is no Post call. Finding 300004
         // on the next line shows that the row was stored and not thrown away by the move.
         EXPECT_TRUE(locate("300002"));
         EXPECT_TRUE(locate("300004"));
         EXPECT_EQ(talu.FieldByName("ape1").AsString(), "NUEVO");
       }},
      {"a post in browse mode is refused",
       [&] {
         talu.Open();
         EXPECT_EQ(ErrorOf([&] { talu.Post(); }), "Talu: Dataset not in edit or insert mode");
       }},
      {"a duplicate number is the engine's error, the row still being inserted",
       [&] {
         talu.Open();
         talu.Insert();
         talu.FieldByName("numero").SetAsString("300002");
         // The failed Post leaves the refused row in the buffer and the dataset in insert mode.
         // Whoever catches this error has to correct the row or cancel it, as the Cancel below
         // does.
         EXPECT_EQ(ErrorOf([&] { talu.Post(); }),
                   "Kenmora Engine Error # -8 Constraint unique 'C_Unique$numero' violated. Duplicate found. - Native "
                   "error: 30320");
         EXPECT_EQ(talu.State(), db::TDataSetState::dsInsert);
         talu.Cancel();
       }},
      {"the name a dataset already has may be set again while it is open, another may not",
       [&] {
         talu.Open();
         // TDMdatos::ResetDatabaseNames can leave a table open for this reason: setting the name
         // it already has is accepted, while a different name is refused until the dataset is
         // closed.
         talu.SetDatabaseName("qvel16.kmr");
         EXPECT_EQ(ErrorOf([&] { talu.SetDatabaseName("other"); }),
                   "Talu: Cannot perform this operation on an open dataset");
       }},
      {"a query's unknown parameter, a statement run on an open query and an edit of a SELECT are refused",
       [&] {
         EXPECT_EQ(ErrorOf([&] { q3.Params().ParamByName("pnumero"); }), "Parameter 'pnumero' not found");
         q3.Open();
         EXPECT_EQ(ErrorOf([&] { q3.ExecSQL(); }), "Q3: Cannot perform this operation on an open dataset");
         // Q3 is not marked read-only, as DatasetsAsConfigured checks, yet its opened SELECT still
         // cannot be modified.
         EXPECT_FALSE(q3.CanModify());
         // The loop below closes Talu alone, so a case that opens a query closes it itself.
         q3.Close();
       }},
      {"a bookmark of the sixth-year list makes its row current again",
       [&] {
         q6.Open();
         q6.Last();
         const db::TBookmark last = q6.GetBookmark();
         q6.First();
         EXPECT_EQ(q6.FieldByName("numero").AsString(), "300002");
         q6.GotoBookmark(last);
         EXPECT_EQ(q6.FieldByName("numero").AsString(), "300003");
         q6.Close();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An exception becomes a failure of its own case and the remaining cases still run. An ASSERT
    // inside a case likewise leaves just that lambda.
    try {
      c.run();
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    // Also reached after a case that failed half way, so the next one starts with Talu closed.
    talu.Close();
  }
}

TEST_F(DatosTest, SchoolRecordImportAndUploadOnASetUpDatabase) {
  ASSERT_TRUE(CreateSchoolDatabase(File()));
  {
    TDMdatos module;
    EXPECT_TRUE(module.BDID().Connected());
    EXPECT_EQ(module.DatabaseFile(), File());
    EXPECT_EQ(module.BDID().DatabaseName(), "qvel16.kmr");
    EXPECT_FALSE(module.BDID().MultiUser());
    EXPECT_FALSE(module.BDID().Exclusive());
    // No school has been entered yet: the count is 0 and the upload has no code. Both change once
    // the record is saved, to 1 and "03001234".
    EXPECT_EQ(module.Datoscentro(), 0);
    EXPECT_EQ(module.Upload().SchoolCode(), "");
    module.SchoolRecords().Save(kRecord);
    module.CloseSchoolTable();
    EXPECT_EQ(module.Datoscentro(), 1);
    EXPECT_EQ(module.Upload().SchoolCode(), "03001234");

    shell::PupilImportStore& import = module.Import();
    EXPECT_EQ(import.LargestNumber(), "");
    // The values are number, first and second surname, name, sex, course, group, cie and order
    // number, in that order.
    EXPECT_EQ(import.Insert({"300002", "RUIZ", "SANZ", "ANA", "M", "6", "A", "CIE0003", 3}).kind,
              shell::InsertOutcome::Inserted);
    EXPECT_TRUE(import.Exists("RUIZ", "SANZ", "ANA"));
    EXPECT_EQ(import.LargestNumber(), "300002");
    // Name and cie differ from the stored pupil, so the repeated number alone causes the refusal.
    // Insert reports it as an outcome and does not throw.
    const shell::InsertOutcome duplicate = import.Insert({"300002", "PONS", "", "EVA", "M", "6", "A", "CIE0004", 1});
    EXPECT_EQ(duplicate.kind, shell::InsertOutcome::DuplicateKey) << duplicate.text;
    // Closed, compacted in place and connected again, as after the register.
    module.SetConnected(false);
    EXPECT_FALSE(module.BDID().Connected());
    // Runs between SetConnected(false) and SetConnected(true), with the file not held by the
    // module. The next line checks that no temporary copy stays beside the database.
    module.CompactDatabase();
    EXPECT_FALSE(std::filesystem::exists(File() + ".tmp"));
    module.SetConnected(true);
    EXPECT_EQ(module.SchoolRecords().Load(), kRecord);
  }
  // The first module was destroyed at the end of the block above, so these values come from the
  // compacted file and not from anything it held in memory.
  TDMdatos again;
  EXPECT_EQ(again.SchoolRecords().Load(), kRecord);
  EXPECT_EQ(again.Import().LargestNumber(), "300002");
}

// The import's transaction on the engine: a row refused for its duplicate number is cancelled
// alone and the rows around it are committed together; a transaction rolled back leaves none of
// its rows, for this module and for the next start.
TEST_F(DatosTest, TheImportsTransactionKeepsItsRowsOrNone) {
  ASSERT_TRUE(CreateSchoolDatabase(File()));
  {
    TDMdatos module;
    shell::PupilImportStore& import = module.Import();
    // InTransaction runs the function between start and commit. When the function throws, it rolls
    // back and lets the exception go on to the caller, as the second call below shows.
    shell::InTransaction(import, [&] {
      EXPECT_EQ(import.Insert({"300002", "RUIZ", "", "ANA", "M", "6", "A", "C2", 1}).kind,
                shell::InsertOutcome::Inserted);
      EXPECT_EQ(import.Insert({"300002", "PONS", "", "EVA", "M", "6", "A", "C3", 1}).kind,
                shell::InsertOutcome::DuplicateKey);
      // The refused duplicate must not end the transaction, or 300004 would be stored on its own,
      // outside it.
      EXPECT_TRUE(module.BDID().InTransaction());
      EXPECT_EQ(import.Insert({"300004", "SANZ", "", "LUIS", "H", "6", "A", "C4", 1}).kind,
                shell::InsertOutcome::Inserted);
    });
    EXPECT_FALSE(module.BDID().InTransaction());
    EXPECT_THROW(shell::InTransaction(import,
                                      [&] {
                                        import.Insert({"300005", "VIDAL", "", "PIO", "H", "6", "A", "C5", 1});
                                        throw rtl::Exception("stop");
                                      }),
                 rtl::Exception);
    EXPECT_FALSE(module.BDID().InTransaction());
    EXPECT_FALSE(import.Exists("VIDAL", "", "PIO"));
  }
  // Read after the module is gone. 300002 and 300004 were committed around the refused row; 300005
  // went with the rollback.
  EXPECT_EQ(test::StoredRows(File(), "alumnos", {"numero", "ape1"}),
            (std::vector<std::string>{"300002 RUIZ", "300004 SANZ"}));
}

TEST_F(DatosTest, TheSheetsRowsAreSavedTogether) {
  CreateSheetTables("");
  TDMdatos module;
  // The fields are number, cie, answers and points. The first entry of both lists is ct11, which
  // is the one changed below through index 0.
  evaluation::SheetRows rows{"200001", "CIE1", {{"ct11", "A"}, {"le28", "1"}}, {{"ct11", "1"}, {"le28", "1"}}};
  module.SixthYearSheets().SaveRows(rows);
  rows.answers[0].text = "B";
  rows.points[0].text = "0";
  // The second save finds both rows there and must update them. The answer to ct11 goes from A to
  // B and its point from 1 to 0, while le28 keeps its 1 in both tables, and there is still one row
  // in each.
  module.SixthYearSheets().SaveRows(rows);
  EXPECT_EQ(Rows(module, "Respuestas"), (std::vector<std::string>{"200001 CIE1 B 1 "}));
  EXPECT_EQ(Rows(module, "Puntuacion"), (std::vector<std::string>{"200001 CIE1 0 1 "}));
  const std::optional<evaluation::SheetEntries> sheet =
      module.SixthYearSheets().LoadSheet(evaluation::SixthYearKey(), "200001");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->Entry(*evaluation::SixthYearKey().FindField("ct11")), "B");
}

TEST_F(DatosTest, AFailedSaveLeavesNoAnswersWithoutPoints) {
  CreateSheetTables("le28");
  std::vector<std::string> answers, points;
  {
    TDMdatos module;
    // Leaves out le28, so this save succeeds even though the point table has no such column. Its
    // rows are the state that the failed saves must leave behind.
    module.SixthYearSheets().SaveRows({"200001", "CIE1", {{"ct11", "A"}}, {{"ct11", "1"}}});
    answers = Rows(module, "Respuestas");
    points = Rows(module, "Puntuacion");
    // 200001 already has rows, so its save fails while changing them; 200002 has none, so its save
    // fails while adding them. The rollback has to cover both ways.
    for (const char* numero : {"200001", "200002"}) {
      SCOPED_TRACE(numero);
      // The answer row fits its table and the point row names a column that does not exist, so the
      // error comes after the first of the two tables has been written.
      EXPECT_ANY_THROW(
          module.SixthYearSheets().SaveRows({numero, "CIE9", {{"ct11", "C"}, {"le28", "1"}}, {{"ct11", "0"}, {"le28", "1"}}}));
      EXPECT_FALSE(module.BDID().InTransaction());
      EXPECT_EQ(Rows(module, "Respuestas"), answers);
      EXPECT_EQ(Rows(module, "Puntuacion"), points);
    }
  }
  // `module` is destroyed by now, so this one opens the file anew and sees what was really stored.
  TDMdatos fresh;
  EXPECT_EQ(Rows(fresh, "Respuestas"), answers);
  EXPECT_EQ(Rows(fresh, "Puntuacion"), points);
}

TEST_F(DatosTest, ASaveKilledBetweenItsPostsLeavesBothTablesAsTheyWere) {
  CreateSheetTables("");
  std::vector<std::string> answers, points;
  {
    TDMdatos module;
    module.SixthYearSheets().SaveRows({"200001", "CIE1", {{"ct11", "A"}}, {{"ct11", "1"}}});
    answers = Rows(module, "Respuestas");
    points = Rows(module, "Puntuacion");
  }
  // The same two situations as in the failed save: a pupil whose rows are being changed and one
  // whose rows are being added.
  for (const char* numero : {"200001", "200002"}) {
    SCOPED_TRACE(numero);
    std::string output;
    // SHEET_SAVE_PEER is a separate program given the drive directory and the pupil number. A
    // process ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137, so
    // a peer that finished or failed by itself does not pass. A killed process cannot roll back,
    // so the old rows must come back when the file is next opened.
    EXPECT_EQ(ostest::RunProgram({SHEET_SAVE_PEER, dir_.Path(), numero}, output), 128 + SIGKILL) << output;
    TDMdatos fresh;
    EXPECT_EQ(Rows(fresh, "Respuestas"), answers);
    EXPECT_EQ(Rows(fresh, "Puntuacion"), points);
  }
}

TEST_F(DatosTest, TheSchoolReportReadsSchoolGroupsAndPupilsWithPoints) {
  ASSERT_TRUE(CreateSchoolDatabase(File()));
  TDMdatos module;
  module.SchoolRecords().Save(kRecord);
  module.CloseSchoolTable();
  struct Pupil {
    const char* numero;
    const char* curso;
    const char* grupo;
    bool points;
  };
  // Each pupil tests one condition. 300002 and 300003 are sixth-year pupils with points, in groups
  // B and A; 300004 has points but is in the third year; 300005 is in the sixth year without
  // points. So the groups are A and B without C, and two point rows are expected.
  for (const Pupil& p : {Pupil{"300002", "6", "B", true}, Pupil{"300003", "6", "A", true}, Pupil{"300004", "3", "C", true},
                         Pupil{"300005", "6", "A", false}}) {
    ASSERT_EQ(module.Import().Insert({p.numero, "APE" + std::string(p.numero), "", "N", "M", p.curso, p.grupo,
                                      "CIE" + std::string(p.numero), 1}).kind,
              shell::InsertOutcome::Inserted);
    if (p.points)
      module.SixthYearSheets().SaveRows({p.numero, "CIE" + std::string(p.numero), {{"ma11", "1"}}, {{"ma11", "1"}}});
  }
  evaluation::SchoolReportStore& report = module.SchoolReport();
  const evaluation::reports::FrxCentro6Values school = report.School();
  EXPECT_EQ(school.deno, kRecord.deno);
  EXPECT_EQ(school.loca, kRecord.loca);
  EXPECT_EQ(school.codi, kRecord.codigo);
  // The group statement has no order clause: its order is the engine's.
  std::vector<std::string> groups = report.Groups();
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::string>{"A", "B"}));
  // Imported pupils have no measure: the mended condition counts them, "not in" alone does not.
  const std::vector<std::string> mathematics =
      evaluation::MarkStatement(evaluation::MarkJoin::B, evaluation::MarkSet::Mathematics, false);
  const std::vector<evaluation::PointRow> points = report.PointRows(mathematics, std::nullopt);
  ASSERT_EQ(points.size(), 2u) << "sixth-year pupils with a point row";
  for (const evaluation::PointRow& row : points)
    EXPECT_EQ(row.Text(*evaluation::SixthYearKey().FindField("ma11")), "1");
  // Keeps the first part of the statement and replaces its condition. In SQL a Null is neither in
  // a list nor not in it, so the comparison is not true for pupils without a measure and both rows
  // drop out.
  EXPECT_EQ(report.PointRows({mathematics[0], " and a.medidas not in(\"ACS\",\"DLC\") and ma11<>\"\" and ma11 is not null"},
                             std::nullopt)
                .size(),
            0u);
  // Narrowed to group A, 300002 falls away because it is in B and 300005 because it has no point
  // row, which leaves 300003.
  EXPECT_EQ(report.PointRows(evaluation::MarkStatement(evaluation::MarkJoin::A, evaluation::MarkSet::Mathematics, true),
                             "A")
                .size(),
            1u);
  // The observation rows of the set-up, through the window's data source.
  db::TDataSet& observations = *report.Observations().DataSet();
  report.Open(observations);
  EXPECT_EQ(observations.RecordCount(), 2);
  report.Close(observations);
}

// The register's BORRAR on a pupil of a course: its rows' statements, then the pupil, together.
void DeletePupil(shell::PupilRegisterStore& store, const std::string& numero, const std::vector<std::string>& tables) {
  db::TDataSet& pupils = *store.Pupils().DataSet();
  store.Open(pupils);
  // In a helper, ASSERT returns from the helper alone. It stands before StartTransaction, so a
  // pupil that is not found leaves no transaction open.
  ASSERT_TRUE(pupils.Locate("numero", rtl::OleVariant::FromString(numero), 0));
  store.StartTransaction();
  try {
    // The names are put into the statement as they are, which lets a test pass "delete from" as a
    // table name to get a statement the engine cannot parse. Table names match without regard to
    // case: "respuestas" reaches Respuestas.
    for (const std::string& name : tables) store.Execute("delete from " + name + " where numero=\"" + numero + "\"");
    pupils.Delete();
    store.Commit();
  } catch (...) {
    store.Rollback();
    // The rollback restores the tables, and the refresh makes the open pupil list read them again.
    // The error is then passed on, so the caller knows nothing was deleted.
    pupils.Refresh();
    throw;
  }
  store.Close(pupils);
}

TEST_F(DatosTest, DeletingAPupilTakesItsRowsOrNothing) {
  // The successful case has to stay last: it removes 300002, which the failing cases need and must
  // leave in place. In the first case two deletions have already run when the missing table stops
  // the third.
  struct Case {
    const char* what;
    std::vector<std::string> tables;
    bool fails;
  } const cases[] = {
      {"a table missing after the first two", {"respuestas", "puntuacion", "sin_tabla", "observa6"}, true},
      {"a statement the engine refuses", {"respuestas", "delete from", "observa6"}, true},
      {"the sixth year's tables", {"respuestas", "puntuacion", "observa6"}, false},
  };
  ASSERT_TRUE(CreateSchoolDatabase(File()));
  {
    TDMdatos module;
    for (const char* numero : {"300002", "300003"}) {
      ASSERT_EQ(module.Import().Insert({numero, "APE" + std::string(numero), "", "N", "M", "6", "A",
                                        "CIE" + std::string(numero), 1}).kind,
                shell::InsertOutcome::Inserted);
      module.SixthYearSheets().SaveRows({numero, "CIE" + std::string(numero), {{"ct11", "A"}}, {{"ct11", "1"}}});
    }
    test::AddObservations({{"300002", ""}, {"300003", ""}});
  }
  const char* const tables[] = {"alumnos", "Respuestas", "Puntuacion", "Observa6"};
  std::map<std::string, std::vector<std::string>> before;
  {
    TDMdatos module;
    for (const char* table : tables) {
      // The state before any deletion, by table name. The size check makes sure that there are
      // rows to lose in each table and that erasing the first one below is valid.
      before[table] = Rows(module, table);
      ASSERT_EQ(before[table].size(), 2u) << table;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Lives in its own block so that it is closed before `fresh` opens the same file.
      TDMdatos module;
      if (c.fails) {
        EXPECT_ANY_THROW(DeletePupil(module.Register(), "300002", c.tables));
      } else {
        DeletePupil(module.Register(), "300002", c.tables);
      }
      EXPECT_FALSE(module.BDID().InTransaction());
    }
    TDMdatos fresh;
    for (const char* table : tables) {
      std::vector<std::string> expected = before[table];
      if (!c.fails) expected.erase(expected.begin());  // 300002 goes, 300003 stays
      EXPECT_EQ(Rows(fresh, table), expected) << table;
    }
  }
}

// The rows of a class list as "numero grupo alumno" texts (alumno when the list has it).
std::vector<std::string> ListRows(db::TDataSet& list) {
  std::vector<std::string> rows;
  // Walks the list's own cursor and leaves it at the end. A caller that needs a certain current
  // row has to move there afterwards.
  for (list.First(); !list.Eof(); list.Next()) {
    std::string row = list.FieldByName("numero").AsString() + " " + list.FieldByName("grupo").AsString();
    // The third-year query does not select alumno. FindField returns null for a missing field,
    // where FieldByName would raise an error.
    if (db::TField* alumno = list.FindField("alumno")) row += " " + alumno->AsString();
    rows.push_back(row);
  }
  return rows;
}

TEST_F(DatosTest, TheClassListsShowTheirCoursesPupilsInOrder) {
  ASSERT_TRUE(CreateSchoolDatabase(File()));
  TDMdatos module;
  struct Pupil {
    const char* numero;
    const char* curso;
    const char* grupo;
    int16_t norden;
  };
  // The order numbers run against the order of insertion, so a list in table order would fail. By
  // order number the third year gives 300006 (1) and 300004 (2), and the sixth year 300003 (1),
  // 300005 (2) and 300002 (3).
  for (const Pupil& p : {Pupil{"300002", "6", "B", 3}, Pupil{"300003", "6", "A", 1}, Pupil{"300004", "3", "C", 2},
                         Pupil{"300005", "6", "A", 2}, Pupil{"300006", "3", "C", 1}})
    ASSERT_EQ(module.Import().Insert({p.numero, "APE" + std::string(p.numero), "SEG", "NOM", "M", p.curso, p.grupo,
                                      "CIE" + std::string(p.numero), p.norden}).kind,
              shell::InsertOutcome::Inserted);
  test::AddObservations({{"300005", "LEE BIEN"}});
  evaluation::ClassListStore& lists = module.ClassLists();
  db::TDataSet& third = *lists.Third().DataSet();
  db::TDataSet& sixth = *lists.Sixth().DataSet();
  lists.Open(third);
  EXPECT_EQ(ListRows(third), (std::vector<std::string>{"300006 C", "300004 C"}));
  lists.Open(sixth);
  EXPECT_EQ(ListRows(sixth), (std::vector<std::string>{"300003 A NOM APE300003 SEG", "300005 A NOM APE300005 SEG",
                                                       "300002 B NOM APE300002 SEG"}));
  // The observation follows the sixth-year list's current pupil.
  db::TDataSet& observation = *lists.Observations().DataSet();
  lists.Open(observation);
  // Needed because ListRows left the list at its end. The first pupil, 300003, has no observation,
  // so the detail table is empty; the next one, 300005, has the text added above.
  sixth.First();
  EXPECT_TRUE(observation.IsEmpty());
  sixth.Next();
  ASSERT_FALSE(observation.IsEmpty());
  EXPECT_EQ(observation.FieldByName("observa").AsString(), "LEE BIEN");
  // A group filter narrows each list; a group without pupils shows none.
  lists.Filter().Apply(sixth, {{"grupo", "A"}});
  EXPECT_EQ(ListRows(sixth), (std::vector<std::string>{"300003 A NOM APE300003 SEG", "300005 A NOM APE300005 SEG"}));
  // Both third-year pupils are in group C, so filtering on A empties the list; removing the filter
  // brings the two back.
  lists.Filter().Apply(third, {{"grupo", "A"}});
  EXPECT_TRUE(ListRows(third).empty());
  lists.Filter().Remove(third);
  EXPECT_EQ(ListRows(third).size(), 2u);
  // The main window's activation closes both lists and names the database again; an open answer
  // table, whose name does not change, stays open.
  module.RESPU2().Open();
  // The sixth-year list still has its group filter at this point, while the third-year one has had
  // its filter removed. Both are open, and both must be closed by this call.
  module.ResetDatabaseNames();
  for (db::TDataSet* list : {&sixth, &third}) {
    EXPECT_FALSE(list->Active());
    EXPECT_EQ(dynamic_cast<TKMRQuery&>(*list).DatabaseName(), "qvel16.kmr");
  }
  EXPECT_TRUE(module.RESPU2().Active());
  EXPECT_EQ(module.RESPU2().DatabaseName(), "qvel16.kmr");
  module.RESPU2().Close();
  lists.Open(sixth);  // opens again, under its group filter
  EXPECT_EQ(ListRows(sixth), (std::vector<std::string>{"300003 A NOM APE300003 SEG", "300005 A NOM APE300005 SEG"}));
  // The observation table is closed before the list that is its master.
  for (db::TDataSet* list : {&observation, &sixth}) lists.Close(*list);
}

}  // namespace
}  // namespace program
