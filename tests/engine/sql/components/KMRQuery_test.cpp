// The query component as the program uses it: close, clear, add lines, set parameters by name,
// ExecSQL or Open, on a real encrypted file; its parameters, preparation and rows affected, the
// binding of each parameter type, a detail query following its master, a transaction carried
// through several queries of one database, and what First shows right after the open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"

namespace {

class KMRQueryTest : public comptest::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateFile(FilePath());
    database_ = MakeDatabase(FilePath());
    database_->OpenConnection();
    comptest::CreatePupilTable("BDID");
    TKMRTable pupils;
    pupils.SetDatabaseName("BDID");
    pupils.SetTableName("alumnos");
    pupils.Open();
    comptest::AppendPupils(pupils, 1, 5);
    Run(query_, "CREATE TABLE notas (numero VARCHAR(6), nota INTEGER, texto MEMO, hora TIME, foto BLOB)");
    Run(query_, "INSERT INTO notas (numero, nota) VALUES ('000002', 7), ('000002', 4), ('000003', 9)");
  }
  void TearDown() override {
    query_.Close();
    database_.reset();
    ComponentTest::TearDown();
  }
  // The program's way: close, clear, add the lines.
  static void SetText(TKMRQuery& query, const std::string& text) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(text);
  }
  void Run(TKMRQuery& query, const std::string& text) {
    query.SetDatabaseName("BDID");
    SetText(query, text);
    query.ExecSQL();
  }
  // The rows of the open query, fields joined by "|".
  static std::vector<std::string> Rows(TKMRQuery& query) {
    std::vector<std::string> lines;
    for (query.First(); !query.Eof(); query.Next()) {
      std::string line;
      for (int32_t i = 0; i < query.FieldCount(); ++i) line += (i ? "|" : "") + query.Fields()[i].AsString();
      lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::string> Select(const std::string& text) {
    TKMRQuery query;
    query.SetDatabaseName("BDID");
    SetText(query, text);
    query.Open();
    return Rows(query);
  }

  std::unique_ptr<TKMRDatabase> database_;
  TKMRQuery query_;
};

using Lines = std::vector<std::string>;

TEST_F(KMRQueryTest, ParametersComeFromTheText) {
  TKMRQuery query;
  query.SetDatabaseName("BDID");
  SetText(query, "SELECT nota FROM notas WHERE numero = :numero AND ':' = \":\"");
  ASSERT_EQ(query.Params().Count(), 1);
  EXPECT_EQ(query.Params()[0].Name, "numero");
  query.ParamByName("numero").SetAsString("000002");
  query.Open();
  EXPECT_EQ(Rows(query), (Lines{"7", "4"}));
  // The same text again leaves the query open; another closes it and keeps same-named values.
  query.SetSQL(query.SQL().Lines());
  EXPECT_TRUE(query.Active());
  query.SetSQL({"SELECT nota FROM notas WHERE numero = :numero ORDER BY nota"});
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.ParamByName("numero").AsString(), "000002");
  query.Open();
  EXPECT_EQ(Rows(query), (Lines{"4", "7"}));
  // A text without a colon has none: its parameters are gone and it is its own parsed text.
  query.SetSQL({"SELECT nota FROM notas", "ORDER BY nota DESC"});
  EXPECT_EQ(query.Params().Count(), 0);
  EXPECT_EQ(query.ParsedText(), query.SQL().Text());
  query.Open();
  EXPECT_EQ(Rows(query), (Lines{"9", "7", "4"}));
  query.SetSQL({"SELECT nota FROM notas WHERE numero = :numero ORDER BY nota"});
  ASSERT_EQ(query.Params().Count(), 1);
  query.Close();
  // Without ParamCheck the list is left as it is.
  query.ParamCheck = false;
  SetText(query, "SELECT nota FROM notas WHERE nota = :otra");
  ASSERT_EQ(query.Params().Count(), 1);
  EXPECT_EQ(query.Params()[0].Name, "numero");
}

// Every field of an open query is the one of its definition (number, type, size) and reads its
// own column, whatever the order of the columns; a close and an open make them again.
TEST_F(KMRQueryTest, FieldsAreBoundToTheirDefinitions) {
  struct Case {
    const char* text;
    Lines rows;
  };
  const Case cases[] = {
      {"SELECT * FROM notas ORDER BY nota", {"000002|4|||", "000002|7|||", "000003|9|||"}},
      {"SELECT nota AS n, numero FROM notas ORDER BY nota DESC", {"9|000003", "7|000002", "4|000002"}},
  };
  TKMRQuery query;
  query.SetDatabaseName("BDID");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetText(query, c.text);
    for (int round = 0; round < 2; ++round) {
      query.Open();
      ASSERT_EQ(query.FieldCount(), query.FieldDefs().Count());
      for (int32_t i = 0; i < query.FieldCount(); ++i) {
        const db::TField& field = query.Fields()[i];
        const db::TFieldDef& def = query.FieldDefs()[i];
        EXPECT_EQ(field.FieldName(), def.Name);
        EXPECT_EQ(field.FieldNo(), def.FieldNo);
        EXPECT_EQ(field.DataType(), def.DataType);
        EXPECT_EQ(field.Size(), def.Size);
        EXPECT_EQ(&query.FieldByName(def.Name), &field);
      }
      EXPECT_EQ(Rows(query), c.rows);
      query.Close();
      EXPECT_EQ(query.FieldCount(), 0);
    }
  }
}

TEST_F(KMRQueryTest, RowsAffectedAndPreparation) {
  TKMRQuery query;
  query.SetDatabaseName("BDID");
  SetText(query, "DELETE FROM notas WHERE nota = 7; DELETE FROM notas WHERE nota = 9");
  query.ExecSQL();
  EXPECT_FALSE(query.Prepared());
  EXPECT_EQ(query.RowsAffected(), 2);
  SetText(query, "SELECT * FROM notas");
  query.Open();
  query.Close();
  EXPECT_EQ(query.RowsAffected(), -1);

  // Opening a statement without a result runs it, then fails.
  SetText(query, "DELETE FROM notas");
  EXPECT_EQ(comptest::NativeErrorOf([&] { query.Open(); }), 20001);
  EXPECT_FALSE(query.Active());
  EXPECT_TRUE(Select("SELECT * FROM notas").empty());

  query.SQL().Clear();
  EXPECT_EQ(comptest::NativeErrorOf([&] { query.ExecSQL(); }), 20034);
  query.SQL().Add(";");
  EXPECT_EQ(comptest::NativeErrorOf([&] { query.ExecSQL(); }), 30145);
  SetText(query, "SELECT * FROM alumnos");
  query.Open();
  EXPECT_EQ(comptest::NativeErrorOf([&] { query.Prepare(); }), 30141);
  query.Close();
  // A failing run leaves the query closed and unprepared.
  SetText(query, "SELECT * FROM nada");
  EXPECT_NE(comptest::NativeErrorOf([&] { query.ExecSQL(); }), 0);
  EXPECT_FALSE(query.Prepared());
}

// Each run takes the text as it stands then, however it was set: inside an update bracket not
// closed yet, without the parameter check, or with a colon in a quoted string.
TEST_F(KMRQueryTest, EachRunTakesTheTextAsItStands) {
  const struct {
    const char* name;
    std::function<void(TKMRQuery&, const std::string&)> set;
  } ways[] = {
      {"program's way", [](TKMRQuery& q, const std::string& text) { SetText(q, text); }},
      {"open bracket",
       [](TKMRQuery& q, const std::string& text) {
         q.Close();
         q.SQL().BeginUpdate();
         q.SQL().Clear();
         q.SQL().Add(text);
       }},
      {"no parameter check",
       [](TKMRQuery& q, const std::string& text) {
         q.ParamCheck = false;
         SetText(q, text);
       }},
  };
  const struct {
    std::string text;
    Lines rows;
  } runs[] = {
      {"SELECT numero FROM notas WHERE nota = 7", {"000002"}},
      {"SELECT numero FROM notas WHERE nota = 9", {"000003"}},
      {"SELECT nota FROM notas WHERE numero <> ':x' AND nota < 5", {"4"}},
      {"SELECT numero FROM notas WHERE nota = 7", {"000002"}},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TKMRQuery query;
    query.SetDatabaseName("BDID");
    for (const auto& run : runs) {
      way.set(query, run.text);
      query.Open();
      EXPECT_EQ(Rows(query), run.rows) << run.text;
      query.Close();
      while (query.SQL().UpdateCount() > 0) query.SQL().EndUpdate();
    }
  }
}

// A text run again, as it stands or set again the program's way, takes each run's parameter
// values (of any type, and NULL), and follows the table's definitions as they
// are at each run, also after a definition statement between two runs.
TEST_F(KMRQueryTest, RunningTheSameTextAgainTakesEachRunsValues) {
  TKMRQuery insert, remove, select;
  for (TKMRQuery* q : {&insert, &remove, &select}) q->SetDatabaseName("BDID");
  SetText(insert, "INSERT INTO notas (numero, nota, texto) VALUES (:n, :nota, :texto)");
  SetText(remove, "DELETE FROM notas WHERE numero = :n");
  SetText(select, "SELECT numero, nota, texto FROM notas WHERE numero >= :desde ORDER BY numero");
  struct Row {
    const char* numero;
    int nota;  // -1: NULL
    const char* texto;
  };
  const Row rows[] = {{"000010", 1, "uno"}, {"000011", -1, "dos"}, {"000012", 3, ""}};
  for (const Row& row : rows) {
    insert.ParamByName("n").SetAsString(row.numero);
    if (row.nota < 0) {
      insert.ParamByName("nota").Clear();
      insert.ParamByName("nota").DataType = db::ftInteger;
    } else {
      insert.ParamByName("nota").SetAsInteger(row.nota);
    }
    insert.ParamByName("texto").SetAsString(row.texto);
    insert.ExecSQL();
    EXPECT_EQ(insert.RowsAffected(), 1);
    EXPECT_FALSE(insert.Prepared());
  }
  select.ParamByName("desde").SetAsString("000010");
  select.Open();
  EXPECT_EQ(Rows(select), (Lines{"000010|1|uno", "000011||dos", "000012|3|"}));
  select.Close();
  // The program's way sets the same text again before each run.
  SetText(select, "SELECT numero, nota, texto FROM notas WHERE numero >= :desde ORDER BY numero");
  select.ParamByName("desde").SetAsString("000012");
  select.Open();
  EXPECT_EQ(Rows(select), (Lines{"000012|3|"}));
  select.Close();
  remove.ParamByName("n").SetAsString("000011");
  remove.ExecSQL();
  EXPECT_EQ(remove.RowsAffected(), 1);
  remove.ParamByName("n").SetAsString("000099");
  remove.ExecSQL();
  EXPECT_EQ(remove.RowsAffected(), 0);

  // A column added between two runs: the insert without a column list fills it.
  Run(query_, "ALTER TABLE notas ADD (extra VARCHAR(5))");
  SetText(insert, "INSERT INTO notas VALUES (:a, :b, NULL, NULL, NULL, :c)");
  for (const char* numero : {"000020", "000021"}) {
    insert.Params()[0].SetAsString(numero);
    insert.Params()[1].SetAsInteger(5);
    insert.Params()[2].SetAsString(std::string("x") + numero);
    insert.ExecSQL();
    if (numero == std::string("000020")) Run(query_, "ALTER TABLE notas DROP COLUMN extra; ALTER TABLE notas ADD (extra VARCHAR(8))");
  }
  EXPECT_EQ(Select("SELECT numero, extra FROM notas WHERE numero >= '000020' ORDER BY numero"),
            (Lines{"000020|", "000021|x000021"}));
  // Another text on the same query is split anew.
  SetText(remove, "DELETE FROM notas WHERE nota = :n");
  remove.ParamByName("n").SetAsInteger(5);
  remove.ExecSQL();
  EXPECT_EQ(remove.RowsAffected(), 2);
}

// Each run below is a new query, freed after it: one made on a text a query gone before ran
// takes its own parameter values and its own text, runs every statement of it from its start,
// and raises a text's errors again, whatever the query before it read or where it stopped.
TEST_F(KMRQueryTest, NewQueriesOnATextRunBeforeTakeTheirOwnValues) {
  const std::string atLeast = "SELECT nota FROM notas WHERE nota >= :n ORDER BY nota";
  const std::string twoStatements = "UPDATE notas SET nota = nota WHERE nota = :n; SELECT nota FROM notas WHERE nota > :n ORDER BY nota";
  const struct {
    std::string text;
    bool paramCheck;
    int n;
    Lines rows;          // with no message
    std::string message;  // the error raised
  } runs[] = {
      {atLeast, true, 5, {"7", "9"}, ""},
      {atLeast, true, 8, {"9"}, ""},
      {"SELECT nota FROM notas WHERE nota <= :n ORDER BY nota", true, 5, {"4"}, ""},
      {atLeast, true, 0, {"4", "7", "9"}, ""},
      // The same text without the parameter list it was split with.
      {atLeast, false, 0, {}, "Value for parameter 'n' not found - Native error: 30358"},
      {atLeast, true, 9, {"9"}, ""},
      {twoStatements, true, 4, {"7", "9"}, ""},
      {twoStatements, true, 7, {"9"}, ""},
      // The second statement fails to parse, after the first has read its tokens.
      {"SELECT nota FROM notas WHERE nota >= :n;\nSELECT nota FROM notas ORDER nota", true, 5, {},
       "Token 'BY' expected, but 'nota' found at line 2, column 30 - Native error: 30188"},
      {"SELECT nota FROM notas WHERE nota >= :n;\nSELECT nota FROM notas ORDER nota", true, 5, {},
       "Token 'BY' expected, but 'nota' found at line 2, column 30 - Native error: 30188"},
      {atLeast, true, 7, {"7", "9"}, ""},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.text + " :n=" + std::to_string(run.n));
    TKMRQuery query;
    query.SetDatabaseName("BDID");
    query.ParamCheck = run.paramCheck;
    SetText(query, run.text);
    if (run.paramCheck) query.ParamByName("n").SetAsInteger(run.n);
    const std::string message = comptest::MessageOf([&] { query.Open(); });
    EXPECT_EQ(message, run.message);
    if (run.message.empty()) {
      EXPECT_EQ(Rows(query), run.rows);
    }
  }
}

TEST_F(KMRQueryTest, EachParameterTypeIsBound) {
  TKMRQuery query;
  query.SetDatabaseName("BDID");
  SetText(query, "INSERT INTO notas VALUES (:n, :nota, :texto, :hora, :foto)");
  query.ParamByName("n").SetAsString("000004");
  query.ParamByName("nota").Clear();
  query.ParamByName("nota").DataType = db::ftInteger;
  query.ParamByName("texto").SetAsString("línea uno");
  query.ParamByName("texto").DataType = db::ftMemo;
  query.ParamByName("hora").SetAsTime(0.5);
  query.ParamByName("foto").SetAsString(std::string("\x01\x00\x02", 3));
  query.ParamByName("foto").DataType = db::ftBlob;
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 1);
  TKMRTable marks;
  marks.SetDatabaseName("BDID");
  marks.SetTableName("notas");
  marks.Open();
  marks.Last();
  EXPECT_EQ(marks.FieldByName("numero").AsString(), "000004");
  EXPECT_TRUE(marks.FieldByName("nota").IsNull());
  EXPECT_EQ(marks.FieldByName("texto").AsString(), "línea uno");
  EXPECT_DOUBLE_EQ(marks.FieldByName("hora").AsDateTime(), 0.5);
  EXPECT_EQ(marks.FieldByName("foto").AsString(), std::string("\x01\x00\x02", 3));
  // PSExecuteStatement runs a text with parameters of its own.
  db::TParams params;
  params.CreateParam(db::ftString, "n").SetAsString("000004");
  EXPECT_EQ(marks.PSExecuteStatement("DELETE FROM notas WHERE numero = :n", params), 1);
}

TEST_F(KMRQueryTest, DetailFollowsItsMaster) {
  TKMRTable pupils;
  pupils.SetDatabaseName("BDID");
  pupils.SetTableName("alumnos");
  pupils.SetIndexFieldNames("numero");
  db::TDataSource source;
  source.SetDataSet(&pupils);
  TKMRQuery marks;
  marks.SetDatabaseName("BDID");
  SetText(marks, "SELECT nota FROM notas WHERE numero = :numero ORDER BY nota");
  marks.SetDataSource(&source);
  pupils.Open();
  marks.Open();
  EXPECT_TRUE(Rows(marks).empty());  // pupil 000001
  pupils.Next();
  EXPECT_EQ(Rows(marks), (Lines{"4", "7"}));
  pupils.Next();
  EXPECT_EQ(Rows(marks), (Lines{"9"}));
  marks.Close();

  // A master linked back to its detail would make a circle.
  TKMRQuery other;
  db::TDataSource marksSource;
  marksSource.SetDataSet(&marks);
  db::TDataSource otherSource;
  otherSource.SetDataSet(&other);
  other.SetDataSource(&marksSource);
  EXPECT_THROW(marks.SetDataSource(&otherSource), db::EDatabaseError);
}

TEST_F(KMRQueryTest, TransactionSpansQueriesOfOneDatabase) {
  TKMRQuery start, change, end;
  Run(start, "START TRANSACTION");
  Run(change, "UPDATE notas SET nota = 1");
  EXPECT_TRUE(database_->InTransaction());
  Run(end, "ROLLBACK");
  EXPECT_EQ(Select("SELECT nota FROM notas ORDER BY nota"), (Lines{"4", "7", "9"}));
  Run(start, "START TRANSACTION");
  Run(change, "DELETE FROM notas WHERE nota = 4");
  Run(end, "COMMIT");
  EXPECT_FALSE(database_->InTransaction());
  EXPECT_EQ(Select("SELECT nota FROM notas ORDER BY nota"), (Lines{"7", "9"}));
}

}  // namespace

namespace {

// A grid's view of a dataset: the rows its buffers hold, from the link's first row.
class ViewLink : public db::TDataLink {
 public:
  std::vector<std::string> Shown() {
    std::vector<std::string> rows;
    const int32_t active = ActiveRecord();
    for (int32_t i = 0; i < RecordCount(); ++i) {
      SetActiveRecord(i);
      rows.push_back(DataSet()->Fields()[0].AsString());
    }
    SetActiveRecord(active);
    return rows;
  }
};

}  // namespace

// What a query shows from its first row right after it opened, whatever was done in between:
// the rows its open read already are kept only while nothing has moved it or changed what it
// reads.
TEST_F(KMRQueryTest, FirstRightAfterOpenShowsWhatTheQueryNowReads) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(TKMRQuery&)> between;
    Lines rows;
  };
  const char* kComputed = "SELECT numero, norden * 2 AS doble FROM alumnos ORDER BY numero DESC";
  const Lines all = {"000005|10", "000004|8", "000003|6", "000002|4", "000001|2"};
  const Case cases[] = {
      {"nothing", kComputed, [](TKMRQuery&) {}, all},
      {"a move and back", kComputed, [](TKMRQuery& q) { q.Next(); q.Next(); }, all},
      {"a search", kComputed,
       [](TKMRQuery& q) { EXPECT_TRUE(q.Locate("numero", rtl::OleVariant::FromString("000002"), 0)); }, all},
      {"a filter text", kComputed,
       [](TKMRQuery& q) {
         q.SetFilterText("doble < 10");
         q.SetFiltered(true);
       },
       {"000004|8", "000003|6", "000002|4", "000001|2"}},
      {"a record filter", kComputed,
       [](TKMRQuery& q) {
         q.SetOnFilterRecord([](db::TDataSet& d, bool& accept) { accept = d.Fields()[0].AsString() != "000005"; });
         q.SetFiltered(true);
       },
       {"000004|8", "000003|6", "000002|4", "000001|2"}},
      {"a refresh", kComputed, [](TKMRQuery& q) { q.Refresh(); }, all},
      {"an empty result", "SELECT numero, norden * 2 AS doble FROM alumnos WHERE numero > '9' ORDER BY numero",
       [](TKMRQuery&) {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRQuery query;
    query.SetDatabaseName("BDID");
    SetText(query, c.text);
    int scrolls = 0;
    query.AfterScroll = [&](db::TDataSet&) { ++scrolls; };
    query.Open();
    c.between(query);
    scrolls = 0;
    query.First();
    EXPECT_TRUE(query.Bof());
    EXPECT_EQ(query.Eof(), c.rows.empty());
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(Rows(query), c.rows);
  }

  // A grid's rows right after the open and after First are the same first rows, the first active.
  TKMRQuery query;
  query.SetDatabaseName("BDID");
  SetText(query, kComputed);
  db::TDataSource source;
  source.SetDataSet(&query);
  ViewLink grid;
  grid.SetBufferCount(3);
  grid.SetDataSource(&source);
  query.Open();
  EXPECT_EQ(grid.Shown(), (Lines{"000005", "000004", "000003"}));
  query.First();
  EXPECT_EQ(grid.Shown(), (Lines{"000005", "000004", "000003"}));
  EXPECT_EQ(grid.ActiveRecord(), 0);
  EXPECT_EQ(query.Fields()[0].AsString(), "000005");
  query.Next();
  EXPECT_EQ(query.Fields()[0].AsString(), "000004");
  grid.SetDataSource(nullptr);
}

TEST_F(KMRQueryTest, EachFieldReadsItsOwnNullBit) {
  // Twelve whole-number columns: the NULL bits of the later ones lie in the record's second byte.
  // Row r has column r NULL and r * 100 + c in every other column c.
  constexpr int kColumns = 12;
  std::string create = "CREATE TABLE bits (", insert = "INSERT INTO bits VALUES ";
  for (int c = 0; c < kColumns; ++c) create += (c ? ", c" : "c") + std::to_string(c) + " INTEGER";
  for (int r = 0; r < kColumns; ++r) {
    insert += r ? ", (" : "(";
    for (int c = 0; c < kColumns; ++c) insert += (c ? ", " : "") + (c == r ? std::string("NULL") : std::to_string(r * 100 + c));
    insert += ")";
  }
  Run(query_, create + ")");
  Run(query_, insert);
  auto expected = [&](const std::vector<int>& columns) {
    Lines lines;
    for (int r = 0; r < kColumns; ++r) {
      std::string line;
      for (size_t i = 0; i < columns.size(); ++i)
        line += (i ? "|" : "") + (columns[i] == r ? std::string() : std::to_string(r * 100 + columns[i]));
      lines.push_back(line);
    }
    return lines;
  };
  std::vector<int> all, reversed, someLate;
  for (int c = 0; c < kColumns; ++c) all.push_back(c);
  for (int c = kColumns - 1; c >= 0; --c) reversed.push_back(c);
  someLate = {9, 2, 11, 8};
  const struct {
    const char* text;
    const std::vector<int>& columns;
  } cases[] = {
      {"SELECT * FROM bits", all},
      {"SELECT c11, c10, c9, c8, c7, c6, c5, c4, c3, c2, c1, c0 FROM bits", reversed},
      {"SELECT c9, c2, c11, c8 FROM bits", someLate},
  };
  for (const auto& c : cases) {
    // Compared whatever the order the rows come in.
    Lines rows = Select(c.text), want = expected(c.columns);
    std::sort(rows.begin(), rows.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rows, want) << c.text;
  }
  // The base table read in place, through the stored record's own layout, with IsNull asked too.
  TKMRTable table;
  table.SetDatabaseName("BDID");
  table.SetTableName("bits");
  table.Open();
  int32_t row = 0;
  for (table.First(); !table.Eof(); table.Next(), ++row) {
    const int32_t r = table.Fields()[1].IsNull() ? 1 : table.Fields()[0].IsNull() ? 0 : table.Fields()[0].AsInteger() / 100;
    for (int c = 0; c < kColumns; ++c) {
      EXPECT_EQ(table.Fields()[c].IsNull(), c == r) << "row " << r << " column " << c;
      if (c != r) {
        EXPECT_EQ(table.Fields()[c].AsInteger(), r * 100 + c) << "row " << r << " column " << c;
      }
    }
  }
  EXPECT_EQ(row, kColumns);
}
