// Live results through the query component on a real encrypted file: a live request on one base
// table shows the table itself (its selected fields under their aliases, filtered by WHERE,
// ordered through a temporary index, DISTINCT through distinct keys) and edits it, where another
// component sees the change; every other result is a copy that refuses edits (10032), and a
// live request with INTO is writable only where the cursor is on the base table or on the INTO
// table itself, never on the temporary copy the INTO table is filled from.
#include <gtest/gtest.h>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "platform/data/Field.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/PupilTable.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

using Lines = std::vector<std::string>;

class SQLLiveResult : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    CreatePupils(40);
  }
  void TearDown() override {
    live_.Close();
    SQLFileTest::TearDown();
  }

  void Open(TKMRQuery& query, const std::string& text, bool requestLive) {
    query.Close();
    query.SetDatabaseName("BDID");
    query.RequestLive = requestLive;
    query.SQL().Clear();
    query.SQL().Add(text);
    query.Open();
  }
  static Lines Shown(TKMRQuery& query) {
    Lines lines;
    std::string header;
    for (int32_t i = 0; i < query.FieldCount(); ++i) header += (i ? "|" : "") + query.Fields()[i].FieldName();
    lines.push_back(header);
    for (query.First(); !query.Eof(); query.Next()) {
      std::string line;
      for (int32_t i = 0; i < query.FieldCount(); ++i) line += (i ? "|" : "") + query.Fields()[i].AsString();
      lines.push_back(line);
    }
    return lines;
  }
  // What another component reads now.
  Lines Select(const std::string& text) {
    TKMRQuery query;
    Open(query, text, false);
    return Shown(query);
  }
  // Changes the first row's field and posts; the message of the refusal, "" when accepted.
  static std::string EditFirst(TKMRQuery& query, const std::string& field, const std::string& value) {
    const std::string refusal = comptest::MessageOf([&] {
      query.First();
      query.Edit();
      query.FieldByName(field).SetAsString(value);
      query.Post();
    });
    if (!refusal.empty() && query.State() != db::TDataSetState::dsBrowse) query.Cancel();
    return refusal;
  }

  TKMRQuery live_;
};

TEST_F(SQLLiveResult, LiveQueryShowsTheBaseTableAndEditsIt) {
  Open(live_, "SELECT numero, nomb AS nombre FROM alumnos WHERE norden = 4 ORDER BY numero DESC", true);
  EXPECT_FALSE(live_.ReadOnly());
  EXPECT_EQ(Shown(live_), (Lines{"numero|nombre", "000034|Nombre8", "000004|Nombre4"}));
  // No copy was made: the cursor is the base table's, ordered by a temporary index of it.
  EXPECT_EQ(TemporaryTables(), Lines{});
  ASSERT_NE(live_.Cursor(), nullptr);
  EXPECT_EQ(live_.Cursor()->TableName, "alumnos");
  EXPECT_EQ(live_.Cursor()->IndexName.rfind("TEMPORARY_INDEX_", 0), 0u) << live_.Cursor()->IndexName;

  EXPECT_EQ(EditFirst(live_, "nombre", "Cambiado"), "");
  EXPECT_EQ(Select("SELECT numero, nomb FROM alumnos WHERE nomb = 'Cambiado'"), (Lines{"numero|nomb", "000034|Cambiado"}));
  live_.Append();
  live_.FieldByName("numero").SetAsString("000099");
  live_.FieldByName("nombre").SetAsString("Nuevo");
  live_.Post();
  EXPECT_EQ(Select("SELECT numero, nomb, norden FROM alumnos WHERE numero = '000099'"),
            (Lines{"numero|nomb|norden", "000099|Nuevo|"}));
  live_.Close();
  EXPECT_EQ(TemporaryTables(), Lines{});
}

TEST_F(SQLLiveResult, LiveDistinctStarAndSubqueryConditionsKeepTheTable) {
  Open(live_, "SELECT DISTINCT ape1 FROM alumnos WHERE ape1 <> 'Ñúñez' ORDER BY ape1 DESC", true);
  EXPECT_FALSE(live_.ReadOnly());
  EXPECT_EQ(Shown(live_), (Lines{"ape1", "Pérez", "Martín", "López", "García"}));
  Open(live_, "SELECT * FROM alumnos WHERE numero >= '000039'", true);
  EXPECT_FALSE(live_.ReadOnly());
  EXPECT_EQ(live_.FieldCount(), 8);
  EXPECT_EQ(live_.RecordCount(), 2);
  Open(live_, "SELECT numero FROM alumnos WHERE numero IN (SELECT numero FROM alumnos WHERE norden = 4) ORDER BY numero",
       true);
  EXPECT_FALSE(live_.ReadOnly());
  EXPECT_EQ(Shown(live_), (Lines{"numero", "000004", "000034"}));
  live_.Close();
  EXPECT_EQ(TemporaryTables(), Lines{});
}

// Distinct keys lead an index: an ordering column in front of the selected ones would let a
// selected value repeat, and a BLOB cannot be a key. Such a DISTINCT is a copy.
TEST_F(SQLLiveResult, DistinctTheTableCannotIndexIsACopy) {
  Open(live_, "SELECT DISTINCT ape1 FROM alumnos WHERE ape1 <> 'Ñúñez' ORDER BY nomb", true);
  EXPECT_TRUE(live_.ReadOnly());
  EXPECT_EQ(Shown(live_).size(), 1u + 4u);
  Open(live_, "SELECT DISTINCT * FROM alumnos", true);
  EXPECT_TRUE(live_.ReadOnly());
  EXPECT_EQ(Shown(live_).size(), 1u + 40u);
}

TEST_F(SQLLiveResult, EveryOtherResultIsAReadOnlyCopy) {
  struct Case {
    std::string text;
    bool requestLive;
    bool readOnly;
    std::string field;  // edited on the first row
  };
  const Case cases[] = {
      {"SELECT numero, nomb FROM alumnos WHERE norden = 4", false, true, "nomb"},
      {"SELECT numero, nomb + '' AS n FROM alumnos WHERE norden = 4", true, true, "n"},
      {"SELECT numero, numero FROM alumnos WHERE norden = 4", true, true, "numero"},
      {"SELECT TOP 2 numero FROM alumnos", true, true, "numero"},
      {"SELECT ape1, COUNT(*) AS c FROM alumnos GROUP BY ape1", true, true, "ape1"},
      {"SELECT ape1, COUNT(*) AS c FROM alumnos GROUP BY ape1", false, true, "c"},
      {"SELECT MAX(numero) AS numero FROM alumnos", false, true, "numero"},
      {"SELECT a.numero FROM alumnos a, alumnos b WHERE a.numero = b.numero", true, true, "numero"},
      {"SELECT numero FROM alumnos WHERE norden = 4 UNION SELECT numero FROM alumnos WHERE norden = 5", true, true,
       "numero"},
      {"SELECT numero FROM (SELECT numero FROM alumnos) d", true, true, "numero"},
      // Live with INTO and not IMMEDIATE: the cursor is on the temporary copy the INTO table was
      // filled from; an edit there would reach neither table.
      {"SELECT numero, nomb + '' AS n INTO copia FROM alumnos WHERE norden = 4", true, true, "n"},
      {"SELECT numero, nomb + '' AS n INTO MEMORY copia FROM alumnos WHERE norden = 4", true, true, "n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Open(live_, c.text, c.requestLive);
    EXPECT_EQ(live_.ReadOnly(), c.readOnly);
    EXPECT_NE(EditFirst(live_, c.field, "000077"), "");
    live_.Close();
    EXPECT_EQ(TemporaryTables(), Lines{});
  }
  EXPECT_EQ(Select("SELECT numero FROM alumnos WHERE numero = '000077'"), Lines{"numero"});
}

TEST_F(SQLLiveResult, ATableOfAnotherFileIsNeverLive) {
  const std::string other = CreateOtherPupilFile(1, 0);
  Open(live_, "SELECT numero FROM \"" + other + "\".alumnos PASSWORD 'clave'", true);
  EXPECT_TRUE(live_.ReadOnly());
  EXPECT_EQ(Shown(live_), Lines{"numero"});
}

TEST_F(SQLLiveResult, ALiveResultOfAReadOnlyDatabaseStaysReadOnly) {
  database_->CloseConnection();
  database_->SetReadOnly(true);
  database_->OpenConnection();
  Open(live_, "SELECT numero FROM alumnos WHERE norden = 4", true);
  EXPECT_TRUE(live_.ReadOnly());
  ASSERT_NE(live_.Cursor(), nullptr);
  EXPECT_TRUE(live_.Cursor()->ReadOnly);
  EXPECT_NE(EditFirst(live_, "numero", "000077"), "");
  EXPECT_EQ(Select("SELECT numero FROM alumnos WHERE numero = '000077'"), Lines{"numero"});
}

TEST_F(SQLLiveResult, LiveIntoIsWritableOnTheBaseTableOrOnTheImmediateTable) {
  // One base table: the cursor is the table's; the INTO table is a copy of the selected rows.
  Open(live_, "SELECT numero, nomb INTO copia FROM alumnos WHERE norden = 4 ORDER BY numero", true);
  EXPECT_FALSE(live_.ReadOnly());
  EXPECT_EQ(EditFirst(live_, "nomb", "Base"), "");
  EXPECT_EQ(Select("SELECT nomb FROM alumnos WHERE numero = '000004'"), (Lines{"nomb", "Base"}));
  EXPECT_EQ(Select("SELECT * FROM copia ORDER BY numero"), (Lines{"numero|nomb", "000004|Nombre4", "000034|Nombre8"}));
  live_.Close();
  // INTO MEMORY IMMEDIATE: the cursor is the INTO table's, and edits land there.
  Open(live_, "SELECT numero, nomb + '!' AS n INTO MEMORY IMMEDIATE marcada FROM alumnos WHERE norden = 4 ORDER BY numero",
       true);
  EXPECT_FALSE(live_.ReadOnly());
  EXPECT_EQ(EditFirst(live_, "n", "Editada"), "");
  live_.Close();
  EXPECT_EQ(Select("SELECT * FROM MEMORY marcada ORDER BY numero"),
            (Lines{"numero|n", "000004|Editada", "000034|Nombre8!"}));
  EXPECT_EQ(TemporaryTables(), Lines{});
}

// A condition on a field the select list leaves out gives the rows of a copy; one on a memo field
// (which the live cursor cannot read through the selected fields) makes the result a copy.
TEST_F(SQLLiveResult, MemoConditionsGiveTheRowsOfACopy) {
  for (const char* condition : {"numero <> ''", "ape1 > 'B'", "observa <> ''", "observa IS NULL", "observa = NULL",
                                "observa LIKE '%1%'", "observa NOT LIKE '%1%'"}) {
    SCOPED_TRACE(condition);
    const std::string text = std::string("SELECT numero FROM alumnos WHERE ") + condition;
    const Lines copy = Select(text);
    Open(live_, text, true);
    EXPECT_EQ(Shown(live_), copy);
  }
}

}  // namespace
