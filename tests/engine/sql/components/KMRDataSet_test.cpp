// The engine's dataset on the pupil table of an encrypted file: search and filters as the
// program uses them, record numbers and counts, failed posts, bookmarks.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMREngineError.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRFieldTypes.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/ExceptionDisplay.h"
#include "platform/data/Field.h"
#include "platform/data/FieldClasses.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/TestTableDataSet.h"

namespace {

using comptest::NativeErrorOf;
using comptest::TestTableDataSet;
using rtl::OleVariant;

// Drives the bare dataset through searches, filters, edits, bookmarks and direct engine values,
// and checks the row it stands on after each. KMRDataSetTest creates an encrypted file, posts the
// pupils of kRows and goes back to the first, so its tests start on 000001 and count on kRows'
// order as the natural one. The two fixtures further down need other columns and make their own
// tables in MEMORY, where values of many types are written, posted and read back.
struct Row {
  const char* numero;
  const char* ape1;
  const char* ape2;
  const char* nomb;
  const char* curso;
};

// The tests rely on these values. The first two pupils differ in case alone (besides numero and
// curso), Perez and Pereira share their first four letters, and curso is "6" for 000002, 000003
// and 000005 and "3" for the other two.
const Row kRows[] = {
    {"000001", "Garcia", "Lopez", "Ana", "3"},
    {"000002", "GARCIA", "LOPEZ", "ANA", "6"},
    {"000003", "Perez", "Ruiz", "Luis", "6"},
    {"000004", "Pereira", "Sanz", "Eva", "3"},
    {"000005", "Alonso", "Blanco", "Iker", "6"},
};

class KMRDataSetTest : public comptest::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    database_ = MakeDatabase(FilePath());
    database_->CreateDatabase();
    comptest::CreateTable(*database_, "alumnos", comptest::PupilShape());
    ds_.SetName("Alumnos");
    ds_.SetDatabaseName("BDID");
    ds_.TableName = "alumnos";
    ds_.Open();
    for (const Row& r : kRows) {
      ds_.Append();
      Set("numero", r.numero);
      Set("ape1", r.ape1);
      Set("ape2", r.ape2);
      Set("nomb", r.nomb);
      Set("curso", r.curso);
      ds_.Post();
    }
    ds_.First();
  }
  void TearDown() override {
    // ds_ is a member and outlives this method, so it is closed by hand before its database
    // component is destroyed.
    ds_.Close();
    database_.reset();
    ComponentTest::TearDown();
  }

  void Set(const char* field, const std::string& value) { ds_.FieldByName(field).SetAsString(value); }
  std::string Numero() { return ds_.FieldByName("numero").AsString(); }
  // Walks the whole dataset and leaves it at the end; a test that needs a certain row afterwards
  // has to move there again.
  std::vector<std::string> Numeros() {
    std::vector<std::string> out;
    for (ds_.First(); !ds_.Eof(); ds_.Next()) out.push_back(Numero());
    return out;
  }
  static OleVariant Names(const char* a, const char* b, const char* c) {
    return OleVariant::ArrayOf({OleVariant::FromString(a), OleVariant::FromString(b), OleVariant::FromString(c)});
  }

  std::unique_ptr<TKMRDatabase> database_;
  TestTableDataSet ds_;
};

TEST_F(KMRDataSetTest, LocateOnSeveralFieldsWithItsOptions) {
  struct Case {
    OleVariant values;
    db::TLocateOptions options;
    const char* found;  // nullptr: not found, the current row stays
  };
  const Case cases[] = {
      {Names("GARCIA", "LOPEZ", "ANA"), 0, "000002"},
      {Names("garcia", "lopez", "ana"), 0, nullptr},
      {Names("garcia", "lopez", "ana"), db::loCaseInsensitive, "000001"},
      {Names("Per", "Ruiz", "Luis"), 0, nullptr},
      {Names("Per", "Ruiz", "Luis"), db::loPartialKey, "000003"},
      {Names("PERE", "SAN", "E"), db::loCaseInsensitive | db::loPartialKey, "000004"},
  };
  for (const Case& c : cases) {
    // Starting from the last row shows two things: a hit is found although it lies before the
    // current row, and a miss leaves the dataset on 000005.
    ds_.Last();
    // When several rows match, the first one wins: "garcia" without regard to case fits 000001 and
    // 000002. A partial key applies to each of the fields, so "PERE", "SAN", "E" passes over Perez
    // Ruiz and finds Pereira Sanz Eva.
    const bool found = ds_.Locate("ape1;ape2;nomb", c.values, c.options);
    EXPECT_EQ(found, c.found != nullptr);
    EXPECT_EQ(Numero(), c.found != nullptr ? c.found : "000005");
  }
}

TEST_F(KMRDataSetTest, LocateAndLookupErrorsAndMisses) {
  // Two field names with a single value are refused as a count mismatch, and an unknown field has
  // an error number of its own.
  EXPECT_EQ(NativeErrorOf([&] { ds_.Locate("ape1;ape2", OleVariant::FromString("x"), 0); }), 30112);
  EXPECT_EQ(NativeErrorOf([&] { ds_.Locate("nosuch", OleVariant::FromString("x"), 0); }), 30115);
  // Moves off the first row, so that a Lookup which went back to the start would be noticed below.
  ds_.Next();
  EXPECT_TRUE(ds_.Lookup("numero", OleVariant::FromString("999999"), "nomb").IsNull());
  EXPECT_EQ(ds_.Lookup("numero", OleVariant::FromString("000005"), "nomb").AsString(), "Iker");
  EXPECT_EQ(Numero(), "000002");  // Lookup never moves
  ds_.Close();
  EXPECT_EQ(NativeErrorOf([&] { ds_.Locate("numero", OleVariant::FromString("000001"), 0); }), 10271);
}

TEST_F(KMRDataSetTest, FindUsesTheFilterTextWhileTheDatasetIsNotFiltered) {
  ds_.SetFilterText("curso = '6'");
  EXPECT_FALSE(ds_.Filtered());
  EXPECT_EQ(ds_.RecordCount(), 5);
  // The finds go through the rows with curso "6", which are 000002, 000003 and 000005, without
  // turning Filtered on.
  EXPECT_TRUE(ds_.FindFirst());
  EXPECT_EQ(Numero(), "000002");
  EXPECT_TRUE(ds_.FindNext());
  EXPECT_EQ(Numero(), "000003");
  EXPECT_TRUE(ds_.FindLast());
  EXPECT_EQ(Numero(), "000005");
  EXPECT_FALSE(ds_.Filtered());
  // The rest of the navigation ignores the filter.
  ds_.First();
  EXPECT_EQ(Numero(), "000001");
  EXPECT_EQ(ds_.RecordCount(), 5);
}

TEST_F(KMRDataSetTest, FilterTextOnAFilteredDatasetMovesToTheFirstPassingRow) {
  ds_.SetFilterText("curso = '3'");
  ds_.SetFiltered(true);
  EXPECT_EQ(Numeros(), (std::vector<std::string>{"000001", "000004"}));
  EXPECT_EQ(ds_.RecordCount(), 2);
  ds_.Last();
  // Replaces the text while the dataset stands on 000004, which no longer passes, so the position
  // must move to 000002, now record 1 of 3.
  ds_.SetFilterText("curso = '6'");
  EXPECT_EQ(Numero(), "000002");
  EXPECT_EQ(ds_.RecNo(), 1);
  EXPECT_EQ(ds_.RecordCount(), 3);
  // A row that stops passing leaves the filtered view after its post.
  ds_.Edit();
  Set("curso", "3");
  ds_.Post();
  EXPECT_EQ(ds_.RecordCount(), 2);
  EXPECT_EQ(Numeros(), (std::vector<std::string>{"000003", "000005"}));
  ds_.SetFiltered(false);
  EXPECT_EQ(ds_.RecordCount(), 5);
}

TEST_F(KMRDataSetTest, RecordFilterWorksOnlyWhileFilteredAndSwallowsItsErrors) {
  int shown = 0;
  // The display is shared by the whole program, so the earlier one is kept and put back at the end
  // of the test.
  const db::ExceptionDisplay previous = db::SetExceptionDisplay([&](std::exception_ptr) { ++shown; });
  ds_.SetOnFilterRecord([](db::TDataSet& d, bool& accept) {
    // The exception leaves before accept is assigned, so the row is judged by the value accept had
    // on entry.
    if (d.FieldByName("numero").AsString() == "000003") throw std::runtime_error("bad row");
    accept = d.FieldByName("curso").AsString() == "6";
  });
  EXPECT_EQ(ds_.RecordCount(), 5);
  ds_.SetFiltered(true);
  // The failing row is shown (the handler's error goes to the display) with Accept as it was.
  EXPECT_EQ(Numeros(), (std::vector<std::string>{"000002", "000003", "000005"}));
  // Only asks for more than zero, because the handler may run several times for the same row while
  // counting and moving.
  EXPECT_GT(shown, 0);
  db::SetExceptionDisplay(previous);
}

TEST_F(KMRDataSetTest, CountsAndRecordNumbersOutsideBrowsing) {
  ds_.Append();
  // A row being inserted has no record number yet, which is reported as -1. Posted rows count from
  // 1, so the last of five is 5.
  EXPECT_EQ(ds_.RecNo(), -1);
  ds_.Cancel();
  ds_.Last();
  EXPECT_EQ(ds_.RecNo(), 5);
  ds_.SetRecNo(2);
  EXPECT_EQ(Numero(), "000002");
  ds_.Close();
  EXPECT_EQ(ds_.RecordCount(), 0);
}

TEST_F(KMRDataSetTest, FailedPostKeepsTheEditForAnotherTryOrACancel) {
  ds_.Locate("numero", OleVariant::FromString("000002"), 0);
  ds_.Edit();
  Set("numero", "000001");  // the unique index refuses it
  Set("nomb", "Otra");
  // A try block instead of EXPECT_THROW, because the error code has to be read from the exception.
  try {
    ds_.Post();
    FAIL();
  } catch (const EKMREngineError& e) {
    EXPECT_NE(e.ErrorCode(), 0);
  }
  EXPECT_EQ(ds_.State(), db::TDataSetState::dsEdit);
  // Only the refused value is corrected; the edit is still open and nomb keeps what was typed. The
  // row then shows as 000009 in its old second place, since an edit does not move it in natural
  // order.
  Set("numero", "000009");
  ds_.Post();
  EXPECT_EQ(Numeros(), (std::vector<std::string>{"000001", "000009", "000003", "000004", "000005"}));

  ds_.Append();
  Set("numero", "000003");
  EXPECT_THROW(ds_.Post(), EKMREngineError);
  EXPECT_EQ(ds_.State(), db::TDataSetState::dsInsert);
  ds_.Cancel();
  EXPECT_EQ(ds_.RecordCount(), 5);
}

// A row deleted in the middle of its edit goes as it was read, whatever was typed into it; the
// edit ends with it, and a row another connection changed since it was read is still refused.
TEST_F(KMRDataSetTest, DeleteWhileEditingDeletesTheRowAsRead) {
  ds_.Locate("numero", OleVariant::FromString("000002"), 0);
  ds_.Edit();
  // No row has this number, so a delete that went by the typed values could not find its row.
  Set("numero", "000099");
  Set("nomb", "Otra");
  ds_.Delete();
  EXPECT_EQ(ds_.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(Numeros(), (std::vector<std::string>{"000001", "000003", "000004", "000005"}));

  // A second dataset on the same database plays the other user. It must change the row after ds_
  // has read it and before ds_ deletes it, or there would be no conflict to detect.
  TestTableDataSet other;
  other.SetDatabaseName("BDID");
  other.TableName = "alumnos";
  other.Open();
  ds_.Locate("numero", OleVariant::FromString("000003"), 0);
  ds_.Edit();
  ASSERT_TRUE(other.Locate("numero", OleVariant::FromString("000003"), 0));
  other.Edit();
  other.FieldByName("nomb").SetAsString("Cambiado");
  other.Post();
  EXPECT_THROW(ds_.Delete(), EKMREngineError);
  // The refused delete leaves the edit open, so it has to be cancelled.
  EXPECT_EQ(ds_.State(), db::TDataSetState::dsEdit);
  ds_.Cancel();
  other.Close();
}

TEST_F(KMRDataSetTest, BookmarksCompareWithNilAndTellDeletedRows) {
  ds_.Next();
  const db::TBookmark second = ds_.GetBookmark();
  ASSERT_EQ(second.size(), 7u);
  // A bookmark comes before nil, two nils are equal, and swapping the arguments swaps the sign.
  EXPECT_EQ(ds_.CompareBookmarks(second.data(), nullptr), -1);
  EXPECT_EQ(ds_.CompareBookmarks(nullptr, second.data()), 1);
  EXPECT_EQ(ds_.CompareBookmarks(nullptr, nullptr), 0);
  EXPECT_EQ(ds_.CompareBookmarks(second.data(), second.data()), 0);
  EXPECT_TRUE(ds_.BookmarkValid(second.data()));
  // Deletes the row the bookmark names. The bytes in second stay as they were, but they no longer
  // lead to a row, and the dataset moves on to 000003.
  ds_.Delete();
  EXPECT_FALSE(ds_.BookmarkValid(second.data()));
  EXPECT_EQ(Numero(), "000003");
}

TEST_F(KMRDataSetTest, ProjectionShowsTheNamedFieldsUnderTheirAliasesOnTheSameCursor) {
  TKMRCursor* before = ds_.Cursor();
  ds_.SetProjection({"nomb", "numero"}, {"Nombre", "Num"});
  // The projection changes which fields are shown without opening a new cursor, so the pointer
  // must be the same.
  EXPECT_EQ(ds_.Cursor(), before);
  ASSERT_EQ(ds_.FieldCount(), 2);
  EXPECT_EQ(ds_.Fields()[0].FieldName(), "Nombre");
  EXPECT_EQ(ds_.Fields()[1].FieldName(), "Num");
  // Searches use the alias from here on, not the stored name numero.
  ASSERT_TRUE(ds_.Locate("Num", OleVariant::FromString("000003"), 0));
  EXPECT_EQ(ds_.FieldByName("Nombre").AsString(), "Luis");
  TKMRVariant physical;
  // The last argument chooses the numbering: true counts the stored columns, so a column outside
  // the projection can still be read.
  ds_.ReadFieldValue(physical, 2, true);  // ape1, not shown
  EXPECT_EQ(physical.GetAsString(), "Perez");
  EXPECT_EQ(NativeErrorOf([&] { ds_.SetProjection({"nosuch"}, {"x"}); }), 10323);
  ds_.Close();  // the dataset owns the cursor now: closing frees it (ASan checks)
  ds_.Open();
  // Closing drops the projection as well, and all eleven stored fields are back.
  EXPECT_EQ(ds_.FieldCount(), 11);
}

TEST_F(KMRDataSetTest, WideTextLongerThanItsFieldIsCutToTheNativeForm) {
  std::unique_ptr<db::TField> field(db::CreateField(nullptr, db::ftWideString));
  field->SetSize(4);
  struct Case {
    std::u16string in, out;
  };
  // Text of exactly the field's size, 4, passes whole. Longer text is cut to one character less
  // than the size, so "abcde" gives "abc" and not "abcd".
  const Case cases[] = {{u"", u""}, {u"abc", u"abc"}, {u"abcd", u"abcd"}, {u"abcde", u"abc"}};
  for (const Case& c : cases) {
    std::u16string source = c.in + u'\0';
    char16_t target[8];
    // Filled with a mark that is not zero, so that the end of the text can only come from a
    // terminator DataConvert wrote.
    std::fill(std::begin(target), std::end(target), u'#');
    ds_.DataConvert(*field, source.data(), target, true);
    EXPECT_EQ(std::u16string(target), c.out);
  }
}

TEST_F(KMRDataSetTest, EngineValuesOfTextAndMemoFieldsInBothNumberings) {
  // Physical numbers: numero 0, nomb 4, obs 9.
  for (const size_t size : {size_t{1}, size_t{0}, size_t{4096}, size_t{1} << 20, size_t{0}}) {
    // The sizes go up and down with NULL in between on the same row, so a memo left over from the
    // previous round would show.
    SCOPED_TRACE(size);
    std::string text(size, 'x');
    // 26 does not divide 4096, so byte 4096 is 'o' and not 'a'. A run of that length lost or
    // written twice would therefore break the pattern.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    ds_.First();
    ds_.Edit();
    TKMRVariant in;
    if (size == 0)
      in.SetNull();
    else
      in.SetData(text.data(), static_cast<int32_t>(text.size()), true, bftMemo);
    ds_.WriteFieldValue(in, 9, true);
    ds_.Post();
    TKMRVariant out;
    // Written by stored number and read by field number; without a projection both name the same
    // column.
    ds_.ReadFieldValue(out, 9, false);
    if (size == 0) {
      EXPECT_TRUE(out.IsNull());
    } else {
      ASSERT_FALSE(out.IsNull());
      EXPECT_EQ(std::string(static_cast<const char*>(out.Data), static_cast<size_t>(out.DataSize)), text);
    }
  }
  TKMRVariant name;
  ds_.ReadFieldValue(name, 4, true);
  EXPECT_EQ(name.GetAsString(), "Ana");
  ds_.Edit();
  TKMRVariant other;
  other.SetAsString("Marta");
  ds_.WriteFieldValue(other, 4, false);
  ds_.Post();
  EXPECT_EQ(ds_.FieldByName("nomb").AsString(), "Marta");
}

}  // namespace

namespace {

// Kept apart from KMRDataSetTest, whose SetUp would create a pupil file these tests have no use
// for.
class KMRDataSetTimesTest : public comptest::ComponentTest {};

TEST_F(KMRDataSetTimesTest, DatesAndTimesRoundTripThroughTheNativeForms) {
  comptest::TableShape shape;
  shape.fields = {{"id", aftInteger, 0}, {"dia", aftDate, 0}, {"hora", aftTime, 0},
                  {"momento", aftDateTime, 0}, {"sello", aftTimeStamp, 0}};
  comptest::CreateMemoryTable("tiempos", shape);
  TestTableDataSet ds;
  ds.SetDatabaseName("MEMORY");
  ds.TableName = "tiempos";
  ds.Open();
  struct Case {
    rtl::TDateTime day, time, moment;
  };
  const Case cases[] = {
      {rtl::EncodeDate(2016, 5, 16), rtl::EncodeTime(9, 30, 15, 250), rtl::EncodeDateTime(2016, 5, 16, 23, 59, 59, 999)},
      {rtl::EncodeDate(1, 1, 1), rtl::EncodeTime(0, 0, 0, 0), rtl::EncodeDateTime(1899, 12, 30, 0, 0, 0, 1)},
      {rtl::EncodeDate(9999, 12, 31), rtl::EncodeTime(23, 59, 59, 999), rtl::EncodeDateTime(1800, 2, 28, 12, 0, 0, 0)},
  };
  int id = 0;
  for (const Case& c : cases) {
    ds.Append();
    ds.FieldByName("id").SetAsInteger(++id);
    ds.FieldByName("dia").SetAsDateTime(c.day);
    ds.FieldByName("hora").SetAsDateTime(c.time);
    ds.FieldByName("momento").SetAsDateTime(c.moment);
    ds.FieldByName("sello").SetAsDateTime(c.moment);
    ds.Post();
  }
  ds.First();
  for (const Case& c : cases) {
    SCOPED_TRACE(ds.FieldByName("id").AsInteger());
    EXPECT_DOUBLE_EQ(ds.FieldByName("dia").AsDateTime(), c.day);
    // The tolerance is in days: 1e-9 is about 0.09 milliseconds, while one millisecond is about
    // 1.2e-8, so losing a single one fails.
    EXPECT_NEAR(ds.FieldByName("hora").AsDateTime(), c.time, 1e-9);
    EXPECT_NEAR(ds.FieldByName("momento").AsDateTime(), c.moment, 1e-9);
    EXPECT_NEAR(ds.FieldByName("sello").AsDateTime(), c.moment, 1e-9);
    // The engine sees the same instant as a value of its own (after 1899-12-30: before it, the
    // engine value's own conversion to a date-time adds the time to a negative date).
    if (c.moment >= 0) {
      TKMRVariant moment;
      ds.ReadFieldValue(moment, 3, true);
      EXPECT_NEAR(moment.GetAsDateTime(), c.moment, 1e-9);
    }
    ds.Next();
  }
}

}  // namespace

namespace {

class KMRDataSetReadsTest : public comptest::ComponentTest {};

// Every stored type read back through its field, in a row of values and a row of NULLs, with the
// fields shown in their stored order and then in the reverse order: the reads of a field find its
// value and NULL mark wherever its field is shown, and the types the cursor converts or streams
// reach the field in their field's form.
TEST_F(KMRDataSetReadsTest, EveryTypeReadsBackInStoredAndReversedOrder) {
  // Tells which setter writes a column and which getter reads it back; both switches below have to
  // handle a kind that is added here.
  enum class Kind { Text, Logical, Moment, Bytes };
  struct Case {
    const char* name;
    TKMRAdvancedFieldType type;
    int32_t size;
    Kind kind;
    const char* text;  // written and read back (Kind::Text)
  };
  // Several numbers lie beyond the signed range of their width, such as 200 in a byte, 60000 in a
  // word and 4000000000 in a cardinal, so a wrong sign would show. The fractions (2,5, 1234,125,
  // 0,75 and 12,5) are exact in binary and return as the same text, written with a decimal comma.
  const Case cases[] = {
      {"id", aftInteger, 0, Kind::Text, "1"},        {"corto", aftShortInt, 0, Kind::Text, "-7"},
      {"peq", aftSmallInt, 0, Kind::Text, "-300"},    {"largo", aftLargeInt, 0, Kind::Text, "5000000000"},
      {"octeto", aftByte, 0, Kind::Text, "200"},      {"palabra", aftWord, 0, Kind::Text, "60000"},
      {"card", aftCardinal, 0, Kind::Text, "4000000000"}, {"simple", aftSingle, 0, Kind::Text, "-2,5"},
      {"real", aftFloat, 0, Kind::Text, "1234,125"},  {"ext", aftExtended, 0, Kind::Text, "0,75"},
      {"logico", aftLogical, 0, Kind::Logical, ""},   {"dinero", aftCurrency, 0, Kind::Text, "12,5"},
      {"dia", aftDate, 0, Kind::Moment, ""},          {"hora", aftTime, 0, Kind::Moment, ""},
      {"momento", aftDateTime, 0, Kind::Moment, ""},  {"sello", aftTimeStamp, 0, Kind::Moment, ""},
      {"texto", aftString, 12, Kind::Text, "Garcia"}, {"ancho", aftWideString, 6, Kind::Text, "nino"},
      {"bytes", aftBytes, 4, Kind::Bytes, ""},        {"notas", aftMemo, 0, Kind::Text, "una nota"},
      {"guid", aftGuid, 38, Kind::Text, "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
  };
  const rtl::TDateTime day = rtl::EncodeDate(2016, 5, 16);
  const rtl::TDateTime time = rtl::EncodeTime(9, 30, 15, 250);
  const rtl::TDateTime moment = day + time;
  auto momentOf = [&](TKMRAdvancedFieldType type) { return type == aftDate ? day : type == aftTime ? time : moment; };
  const std::vector<uint8_t> bytes = {1, 0, 255, 7};

  comptest::TableShape shape;
  // Columns are made in the order of cases, so stored order and array order are the same.
  for (const Case& c : cases) shape.fields.push_back({c.name, c.type, c.size});
  comptest::CreateMemoryTable("lecturas", shape);
  TestTableDataSet ds;
  ds.SetDatabaseName("MEMORY");
  ds.TableName = "lecturas";
  ds.Open();
  ds.Append();
  for (const Case& c : cases) {
    db::TField& field = ds.FieldByName(c.name);
    switch (c.kind) {
      case Kind::Text: field.SetAsString(c.text); break;
      case Kind::Logical: field.SetAsBoolean(true); break;
      case Kind::Moment: field.SetAsDateTime(momentOf(c.type)); break;
      case Kind::Bytes: field.SetAsBytes(bytes); break;
    }
  }
  ds.Post();
  // The second row sets id alone and leaves the other columns NULL.
  ds.Append();
  ds.FieldByName("id").SetAsInteger(2);
  ds.Post();

  // Looks fields up by name, so the same checks serve both orders. It expects the row of values
  // first and the NULL row after it.
  auto check = [&](const char* order) {
    ds.First();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(order) + " " + c.name);
      const db::TField& field = ds.FieldByName(c.name);
      ASSERT_FALSE(field.IsNull());
      switch (c.kind) {
        case Kind::Text: EXPECT_EQ(field.AsString(), c.text); break;
        case Kind::Logical: EXPECT_TRUE(field.AsBoolean()); break;
        case Kind::Moment: EXPECT_DOUBLE_EQ(field.AsDateTime(), momentOf(c.type)); break;
        case Kind::Bytes: EXPECT_EQ(field.AsBytes(), bytes); break;
      }
    }
    ds.Next();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(order) + " NULL " + c.name);
      EXPECT_EQ(ds.FieldByName(c.name).IsNull(), std::string(c.name) != "id");
    }
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 2);
  };
  check("stored");
  std::vector<std::string> reversed, aliases;
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
    reversed.push_back(it->name);
    // The aliases repeat the stored names, which keeps the lookups in check valid after the
    // projection.
    aliases.push_back(it->name);
  }
  ds.SetProjection(reversed, aliases);
  // The last stored column now comes first, which proves the order really changed before the rows
  // are read again.
  ASSERT_EQ(ds.Fields()[0].FieldName(), "guid");
  check("reversed");
  ds.Close();
}

}  // namespace
