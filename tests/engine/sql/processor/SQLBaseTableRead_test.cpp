// The fields a SELECT reads of a base table, in place from its record buffer or copied as bytes
// into the result row, are the values the table component reads: every type (AUTOINC, SMALLINT,
// INTEGER, FLOAT, DATE, MEMO, texts), NULLs, reordered and partial select lists, computed columns
// beside copied ones, a condition tested on the stored record or per row, TOP and a derived table,
// and whole rows copied in one step; a copied result keeps the types, sizes and BLOB settings of
// the table's columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRFieldLink.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/Field.h"
#include "platform/rtl/TextEncoding.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

class SQLBaseTableRead : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    Exec("CREATE TABLE tipos (n AUTOINC, id INTEGER, peq SMALLINT, ent INTEGER, num FLOAT, fecha DATE, "
         "nota MEMO, txt VARCHAR(20))");
    const char* const smalls[] = {"-3", "NULL", "7", "0"};
    const char* const ints[] = {"100000", "-20", "NULL", "3", "9"};
    const char* const floats[] = {"0.5", "NULL", "-1.25", "3"};
    const char* const dates[] = {"DATE '2020-01-05'", "NULL", "DATE '2021-02-28'"};
    const char* const notes[] = {"'nota larga á'", "NULL", "'Ñ'"};
    const char* const texts[] = {"'Núñez'", "'b'", "NULL", "'zeta larga de veinte'", "'A'"};
    for (int i = 1; i <= 23; ++i)
      Exec(rtl::Utf8ToAnsi("INSERT INTO tipos (id, peq, ent, num, fecha, nota, txt) VALUES (" + std::to_string(i) +
                           ", " + smalls[i % 4] + ", " + ints[i % 5] + ", " + floats[i % 4] + ", " + dates[i % 3] +
                           ", " + notes[i % 3] + ", " + texts[i % 5] + ")"));
    rows_ = TableRows("tipos");
    // Without a MEMO: a result row of every field is the stored record's layout.
    Exec("CREATE TABLE planos (n AUTOINC, id INTEGER, peq SMALLINT, num FLOAT, fecha DATE, txt VARCHAR(9))");
    for (int i = 1; i <= 23; ++i)
      Exec(rtl::Utf8ToAnsi("INSERT INTO planos (id, peq, num, fecha, txt) VALUES (" + std::to_string(i) + ", " +
                           smalls[i % 4] + ", " + floats[(i + 1) % 4] + ", " + dates[i % 3] + ", " +
                           (i % 6 == 0 ? "NULL" : "'Ñu" + std::to_string(i) + "'") + ")"));
    planos_ = TableRows("planos");
  }

  std::vector<std::vector<std::string>> TableRows(const std::string& name) {
    TKMRTable table;
    table.SetDatabaseName("BDID");
    table.SetTableName(name);
    table.Open();
    std::vector<std::vector<std::string>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::vector<std::string> row;
      for (int32_t i = 0; i < table.FieldCount(); ++i) row.push_back(table.Fields()[i].AsString());
      rows.push_back(row);
    }
    table.Close();
    return rows;
  }

  // The lines the rows passing keep give, with the fields at those positions of the table.
  std::vector<std::string> Expected(const std::vector<int>& fields, const std::function<bool(int)>& keep,
                                    size_t limit = 1000, bool plain = false) const {
    const std::vector<std::vector<std::string>>& rows = plain ? planos_ : rows_;
    std::vector<std::string> lines;
    for (size_t r = 0; r < rows.size() && lines.size() < limit; ++r) {
      if (!keep(static_cast<int>(r) + 1)) continue;
      std::string line;
      for (size_t k = 0; k < fields.size(); ++k) {
        // -1: the computed id + 1.
        const std::string value = fields[k] < 0 ? std::to_string(r + 2) : rows[r][static_cast<size_t>(fields[k])];
        line += (k ? "|" : "") + value;
      }
      lines.push_back(line);
    }
    return lines;
  }

  // The tables as their component reads them, ids 1..23.
  std::vector<std::vector<std::string>> rows_, planos_;
};

TEST_F(SQLBaseTableRead, ColumnsReadAsTheTableComponentReadsThem) {
  ASSERT_EQ(rows_.size(), 23u);
  ASSERT_EQ(planos_.size(), 23u);
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
  auto every = [](int) { return true; };
  auto ent = [](int id) { return id % 5 == 1 || id % 5 == 3 || id % 5 == 4; };  // ent < 50
  struct Case {
    const char* select;
    std::vector<int> fields;
    std::function<bool(int)> keep;
    size_t limit;
    bool plain = false;  // of planos
  };
  const Case cases[] = {
      {"SELECT * FROM tipos", all, every, 1000},
      {"SELECT * FROM tipos WHERE ent < 50", all, ent, 1000},
      {"SELECT * FROM tipos WHERE id > 20 OR nota IS NULL", all, [](int id) { return id > 20 || id % 3 == 1; }, 1000},
      {"SELECT txt, id, fecha, peq FROM tipos WHERE id > 2", {7, 1, 5, 2}, [](int id) { return id > 2; }, 1000},
      {"SELECT id, id + 1, nota, num, n FROM tipos", {1, -1, 6, 4, 0}, every, 1000},
      {"SELECT TOP 4 num, txt FROM tipos WHERE id > 1", {4, 7}, [](int id) { return id > 1; }, 4},
      {"SELECT d.id, d.txt FROM (SELECT txt, id FROM tipos WHERE id < 9) d", {1, 7}, [](int id) { return id < 9; },
       1000},
      {"SELECT * FROM tipos WHERE id < 0", all, [](int) { return false; }, 1000},
      {"SELECT * FROM planos", {0, 1, 2, 3, 4, 5}, every, 1000, true},
      {"SELECT * FROM planos WHERE id > 3 AND id < 20", {0, 1, 2, 3, 4, 5}, [](int id) { return id > 3 && id < 20; },
       1000, true},
      {"SELECT TOP 5 * FROM planos WHERE num < 1", {0, 1, 2, 3, 4, 5}, [](int id) { return id % 4 == 1 || id % 4 == 3; },
       5, true},
      {"SELECT n, id, peq, num, fecha, txt FROM planos", {0, 1, 2, 3, 4, 5}, every, 1000, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(c.select), Expected(c.fields, c.keep, c.limit, c.plain)) << c.select;
  // The first rows of an ordering, copied whole before the ordering's test.
  std::vector<std::string> last = Expected({0, 1, 2, 3, 4, 5}, [](int id) { return id >= 20; }, 1000, true);
  std::reverse(last.begin(), last.end());
  EXPECT_EQ(Rows("SELECT TOP 4 * FROM planos ORDER BY id DESC"), last);
  std::vector<std::string> noNumber =
      Expected({0, 1, 2, 3, 4, 5}, [](int id) { return id == 20 || id == 16 || id == 12; }, 1000, true);
  std::reverse(noNumber.begin(), noNumber.end());
  EXPECT_EQ(Rows("SELECT TOP 3 * FROM planos WHERE num IS NULL ORDER BY id DESC"), noNumber);
  EXPECT_TRUE(TemporaryTables().empty());
}

// A row copied whole into the result (one row after another through the same row buffer, NULLs
// and text lengths changing between them) stores the very bytes a row begun and set field by
// field from its values would: nothing of the row before is left in the bytes no value shows (a
// NULL field's, those past a text's end, the NULL bitmap's unused bits). The values themselves
// are the table's (ColumnsReadAsTheTableComponentReadsThem).
TEST_F(SQLBaseTableRead, RowsCopiedWholeStoreTheBytesOfRowsSetFieldByField) {
  for (const char* select : {"SELECT * FROM planos", "SELECT * FROM planos WHERE id > 4",
                             "SELECT TOP 9 * FROM planos WHERE num IS NULL OR id > 15"}) {
    Run(select);
    TKMRTable* result = Result();
    ASSERT_NE(result, nullptr) << select;
    TKMRCursor* cursor = result->Cursor();
    ASSERT_NE(cursor, nullptr) << select;
    const int32_t fields = cursor->FieldDefs.GetCount();
    void* expected = cursor->AllocRecordBuffer();
    int rows = 0;
    TKMRVariant value;
    for (result->First(); !result->Eof(); result->Next(), ++rows) {
      const auto* stored = static_cast<const uint8_t*>(result->ActiveRecordBuffer());
      ASSERT_NE(stored, nullptr) << select;
      cursor->InitRecord(expected, false);
      for (int32_t f = 0; f < fields; ++f) {
        result->ReadFieldValue(value, f, true);
        cursor->SetFieldValue(value, f, expected, true);
      }
      EXPECT_EQ(std::memcmp(stored, expected, static_cast<size_t>(cursor->DataEnd)), 0) << select << " row " << rows;
    }
    cursor->FreeRecordBuffer(expected);
    EXPECT_GT(rows, 3) << select;
  }
}

// A table operator's columns are its own table's fields, hidden, each read from its position of
// the table, whatever the operators opened and freed before it on the thread were: of another
// table with more or fewer fields, with columns shown, renamed, computed or added. The columns'
// list may take the memory a freed operator's list let go.
TEST_F(SQLBaseTableRead, ATableOperatorsColumnsAreItsOwnTablesFields) {
  const std::vector<std::string> tipos = {"n", "id", "peq", "ent", "num", "fecha", "nota", "txt"};
  const std::vector<std::string> planos = {"n", "id", "peq", "num", "fecha", "txt"};
  struct Step {
    const char* table;
    const std::vector<std::string>* names;
    int extra;  // columns added to the operator before it goes
  };
  const Step steps[] = {{"tipos", &tipos, 0}, {"planos", &planos, 0}, {"tipos", &tipos, 3},
                        {"planos", &planos, 70}, {"planos", &planos, 1}, {"tipos", &tipos, 0}};
  for (const Step& step : steps) {
    TKMRTable stored;
    stored.SetDatabaseName("BDID");
    stored.SetTableName(step.table);
    stored.Open();
    auto table = std::make_unique<TKMRTable>();
    table->SetDatabaseName("BDID");
    table->SetTableName(step.table);
    TKMRTable* component = table.get();
    auto op = std::make_unique<TKMRAOTable>(step.table, std::move(table), nullptr, "");
    const std::vector<std::string>& names = *step.names;
    ASSERT_EQ(op->Columns.size(), names.size()) << step.table;
    ASSERT_EQ(stored.AdvFieldDefs.Count(), static_cast<int32_t>(names.size())) << step.table;
    for (size_t i = 0; i < names.size(); ++i) {
      const TKMRFieldLink& column = op->Columns[i];
      const TKMRAdvFieldDef& def = stored.AdvFieldDefs[static_cast<int32_t>(i)];
      const std::string at = std::string(step.table) + " " + names[i];
      EXPECT_EQ(column.Name, names[i]) << at;
      EXPECT_EQ(column.ShownName(), names[i]) << at;
      EXPECT_EQ(column.FieldType, def.AdvancedType) << at;
      EXPECT_EQ(column.Size, def.Size) << at;
      EXPECT_EQ(column.Precision, 0) << at;
      EXPECT_EQ(column.Hidden, 1) << at;
      EXPECT_EQ(column.IsAggregate, 0) << at;
      EXPECT_EQ(column.SourceOperator, nullptr) << at;
      EXPECT_EQ(column.SourceDataset, component) << at;
      EXPECT_EQ(column.SourceColumn, static_cast<int32_t>(i)) << at;
      EXPECT_EQ(column.Expression, nullptr) << at;
      EXPECT_EQ(column.Bound.Cursor, nullptr) << at;
    }
    // What a statement does to the columns of the operator it reads.
    for (TKMRFieldLink& column : op->Columns) {
      column.DisplayName = "alias_" + column.Name;
      column.Hidden = 0;
      column.IsAggregate = 1;
      column.Precision = 4;
      column.SourceColumn += 100;
      column.Expression = std::make_unique<TKMRExpression>();
      column.Bound.Cursor = component->Cursor();
      column.Bound.FieldNo = 3;
    }
    for (int k = 0; k < step.extra; ++k) {
      TKMRFieldLink& added = op->Columns.emplace_back("calc" + std::to_string(k), aftInteger, 4, 0, 0, 0, 0, 0);
      added.Expression = std::make_unique<TKMRExpression>();
    }
    op.reset();
  }
  EXPECT_EQ(Rows("SELECT id FROM planos WHERE id < 3"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(SQLBaseTableRead, ColumnsKeepTheTableTypesSizesAndBlobSettings) {
  Exec("CREATE TABLE raros (id INTEGER, g GUID, b BYTES(5), vb VARBYTES(7), w WIDEMEMO, "
       "z BLOB BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 6 BLOBBLOCKSIZE 4096, t VARCHAR(12), c CURRENCY)");
  Exec("INSERT INTO raros (id, z, t) VALUES (1, 'comprimido comprimido comprimido', 'uno')");
  Exec("INSERT INTO raros (id, t) VALUES (2, 'dos')");
  TKMRTable table;
  table.SetDatabaseName("BDID");
  table.SetTableName("raros");
  table.Open();
  const TKMRAdvFieldDefs& stored = table.AdvFieldDefs;
  // A computed column makes the result a copy: its fields are made from the base table's columns.
  struct Case {
    const char* select;
    int32_t storedColumns;  // of raros, besides the computed k
  };
  const Case cases[] = {
      {"SELECT id, g, b, vb, w, z, t, c, id + 1 AS k FROM raros", 8},
      {"SELECT z, t, g, id * 2 AS k, c, vb, b, w FROM raros", 7},
  };
  for (const Case& c : cases) {
    const char* select = c.select;
    Run(select);
    TKMRTable* result = Result();
    ASSERT_NE(result, nullptr) << select;
    result->MakeFields();
    int32_t matched = 0;
    for (int32_t i = 0; i < result->AdvFieldDefs.Count(); ++i) {
      const TKMRAdvFieldDef& got = result->AdvFieldDefs[i];
      const TKMRAdvFieldDef* want = stored.FindFieldDef(got.Name);
      if (want == nullptr) continue;
      ++matched;
      EXPECT_EQ(got.AdvancedType, want->AdvancedType) << select << " " << got.Name;
      EXPECT_EQ(got.Size, want->Size) << select << " " << got.Name;
      EXPECT_EQ(got.BlobCompressionAlgorithm, want->BlobCompressionAlgorithm) << select << " " << got.Name;
      EXPECT_EQ(got.BlobCompressionMode, want->BlobCompressionMode) << select << " " << got.Name;
      EXPECT_EQ(got.BlobBlockSize, want->BlobBlockSize) << select << " " << got.Name;
    }
    EXPECT_EQ(matched, c.storedColumns) << select;
  }
  EXPECT_EQ(stored.FindFieldDef("z")->BlobCompressionMode, 6);
  EXPECT_EQ(Rows("SELECT id, z, t FROM raros"),
            (std::vector<std::string>{"1|comprimido comprimido comprimido|uno", "2||dos"}));
}

}  // namespace
