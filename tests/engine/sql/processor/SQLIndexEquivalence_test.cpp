// WHERE through the processor returns the same rows with or without indexes on the compared
// columns: two copies of a table with NULLs, mixed case and accents, one without any index and
// one with ascending, descending and case-insensitive indexes, answer every condition alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/rtl/Collation.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

class SQLIndexEquivalence : public SQLFileTest {
 protected:
  void SetUp() override {
    SQLFileTest::SetUp();
    Fill("plano", false);
    Fill("indexado", true);
    Fill("vacio", true, 0);
  }

  static void Fill(const std::string& name, bool indexed, int rows = 200) {
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName(name);
    t.FieldDefs().Add("k", db::ftInteger);
    t.FieldDefs().Add("norden", db::ftSmallint);
    t.FieldDefs().Add("nomb", db::ftString, 30);
    t.FieldDefs().Add("cod", db::ftString, 4);
    if (indexed) {
      t.IndexDefs().Add("por_cod", "cod", 0);
      t.IndexDefs().Add("por_norden", "norden", 0);
      t.IndexDefs().Add("por_norden_desc", "norden", db::ixDescending);
      t.IndexDefs().Add("por_nomb", "nomb", 0);
      t.IndexDefs().Add("por_nomb_nocase", "nomb", db::ixCaseInsensitive | db::ixDescending);
    }
    t.CreateTable();
    t.Open();
    // Names longer than the 20 characters an index keeps, among them ones whose kept prefixes
    // differ only in an accent, a case or characters the collation ignores (0x90, the soft hyphen
    // 0xAD) while the whole names differ further on.
    const std::string a19(19, 'a'), a20(20, 'a');
    const std::string names[] = {"ana", "Ana", "\xC1ngel", "", "zeta", "b", a20 + "b", a19 + "\xE1" + "b",
                                 a19 + "A" + "b", a20 + "c", std::string(20, '\xAD') + "b", "A" + a19 + "c",
                                 std::string(10, '\x90') + std::string(10, 'a') + "c", a19 + "\xAD" + "d"};
    // The largest code comes in two cases; the smallest once, after NULLs.
    const char* codes[] = {"b7", "zz", "c", "Zz", "C", "\xE1", "b7", "a"};
    for (int k = 0; k < rows; ++k) {
      t.Append();
      t.FieldByName("k").SetAsInteger(k);
      if (k % 5 != 0) t.FieldByName("norden").SetAsInteger(k % 7 - 2);
      if (k % 4 != 1) t.FieldByName("nomb").SetAsString(names[k % std::size(names)]);
      if (k % 3 != 0) t.FieldByName("cod").SetAsString(codes[k % 8]);
      t.Post();
    }
  }

};

// The conditions every case below is run with.
const char* const kConditions[] = {
      "norden < 2",  // NULL keys sort first in the ascending index
      "norden <= 0", "norden > 1", "norden >= -1",  // descending index: the NULL keys sort last
      "norden < 2 AND norden > -2", "norden < 2 OR nomb = 'b'", "NOT (norden >= 1)", "norden IS NULL",
      "norden IS NOT NULL AND norden < 3", "norden < NULL", "norden = 1.5", "norden < 70000", "norden <= '1'",
      "nomb < 'b'", "nomb = 'ana'", "UPPER(nomb) = 'ANA'", "UPPER(nomb) < 'B'", "nomb LIKE 'a%'", "nomb > ''",
      "nomb BETWEEN 'a' AND 'b'", "nomb IN ('Ana', 'zeta')",
      // Past the kept prefix of the index on nomb.
      "nomb >= 'aaaaaaaaaaaaaaaaaaaac'", "nomb < 'aaaaaaaaaaaaaaaaaaaac'", "nomb > 'aaaaaaaaaaaaaaaaaaaab'",
      "nomb <= 'aaaaaaaaaaaaaaaaaaa\xC1" "b'", "nomb = 'aaaaaaaaaaaaaaaaaaa\xE1" "b'", "nomb > 'aaaaaaaaaaaaaaaaaaaaa'",
      "nomb BETWEEN 'aaaaaaaaaaaaaaaaaaaA' AND 'aaaaaaaaaaaaaaaaaaaab'", "nomb LIKE 'aaaaaaaaaaaaaaaaaaa%'",
      "UPPER(nomb) >= 'AAAAAAAAAAAAAAAAAAAAC'", "UPPER(nomb) < 'AAAAAAAAAAAAAAAAAAAAB'",
};

TEST_F(SQLIndexEquivalence, WhereGivesTheSameRowsWithAndWithoutIndexes) {
  for (const char* condition : kConditions) {
    SCOPED_TRACE(condition);
    const std::vector<std::string> plain = Rows(std::string("SELECT k FROM plano WHERE ") + condition + " ORDER BY k");
    EXPECT_EQ(Rows(std::string("SELECT k FROM indexado WHERE ") + condition + " ORDER BY k"), plain);
    // Without ORDER BY the rows come in whatever order the plan reads them: the same set.
    std::vector<std::string> unordered = Rows(std::string("SELECT k FROM indexado WHERE ") + condition);
    std::vector<std::string> expected = plain;
    std::sort(unordered.begin(), unordered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(unordered, expected);
  }
}

// ORDER BY a text, read through an index or sorted, follows the whole values, also where the
// 20 characters an index keeps differ only in accents, case or ignorable characters.
TEST_F(SQLIndexEquivalence, OrderByATextFollowsTheWholeValues) {
  const struct {
    const char* order;
    bool descending, ignoreCase;
  } orders[] = {{"nomb", false, false}, {"nomb DESC", true, false}, {"u DESC", true, true}};
  for (const char* table : {"plano", "indexado"})
    for (const auto& o : orders) {
      const std::string select = std::string(o.ignoreCase ? "SELECT UPPER(nomb) AS u" : "SELECT nomb") + " FROM " +
                                 table + " WHERE nomb IS NOT NULL ORDER BY " + o.order;
      SCOPED_TRACE(select);
      const std::vector<std::string> rows = Rows(select);
      for (size_t i = 1; i < rows.size(); ++i) {
        const int byValue = rtl::CollateCompare(rows[i - 1], rows[i], o.ignoreCase);
        EXPECT_LE(o.descending ? -byValue : byValue, 0) << "'" << rows[i - 1] << "' before '" << rows[i] << "'";
      }
    }
}

// Conjuncts beside one an index takes are tested only on the rows that one admits, as the AND of
// every row's scan does: a conjunct that cannot be computed on the other rows raises nothing with
// or without indexes.
TEST_F(SQLIndexEquivalence, ConjunctsBesideAnIndexedOneSeeOnlyTheRowsItAdmits) {
  const struct {
    const char* condition;
    int32_t code;  // of both tables' statement; 0: it runs
  } cases[] = {
      {"nomb = 'zzz' AND CAST(nomb AS INTEGER) > 5", 0},
      {"cod = 'q' AND CAST(nomb AS INTEGER) > 5 AND CAST(cod AS INTEGER) > 5", 0},
      {"norden = 40 AND -nomb = 1", 0},
      {"norden > 4 AND norden < 9 AND CAST(nomb AS INTEGER) > 5", 0},
      {"nomb = 'b' AND norden = 3 AND CAST(nomb AS INTEGER) > 5", 30051},  // a row admitted
  };
  for (const auto& [condition, code] : cases) {
    SCOPED_TRACE(condition);
    const std::string c = condition;
    // Twice: a statement's plan must not change the next one's.
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(ErrorOf("SELECT k FROM plano WHERE " + c), code);
      EXPECT_EQ(ErrorOf("SELECT k FROM indexado WHERE " + c), code);
      if (code == 0) {
        EXPECT_EQ(Rows("SELECT k FROM indexado WHERE " + c + " ORDER BY k"),
                  Rows("SELECT k FROM plano WHERE " + c + " ORDER BY k"));
      }
    }
  }
}

// A conjunct that reads only the table goes to the table's cursor (and its indexes); one with a
// subquery or an outer reference is tested on each row. Both ways give the same rows: a condition
// tested per row (ORed with an empty subquery, which keeps it from the cursor) agrees with the
// same condition handed to the cursor, alone and next to conjuncts that stay per row.
TEST_F(SQLIndexEquivalence, ConditionsTestedPerRowAgreeWithThoseTheCursorTests) {
  for (const char* condition : kConditions) {
    SCOPED_TRACE(condition);
    const std::string c = condition;
    const std::vector<std::string> perRow =
        Rows("SELECT k FROM plano WHERE (" + c + ") OR k IN (SELECT k FROM plano WHERE k < 0) ORDER BY k");
    EXPECT_EQ(Rows("SELECT k FROM indexado WHERE " + c + " ORDER BY k"), perRow);
    const std::vector<std::string> mixed =
        Rows("SELECT k FROM plano WHERE ((" + c + ") OR k IN (SELECT k FROM plano WHERE k < 0)) AND k IN " +
             "(SELECT k FROM plano WHERE k > 60) ORDER BY k");
    EXPECT_EQ(Rows("SELECT k FROM indexado WHERE (" + c + ") AND k IN (SELECT k FROM plano WHERE k > 60) ORDER BY k"),
              mixed);
    // The inner table's own conjunct goes to its cursor, the one naming the outer row stays.
    EXPECT_EQ(Rows("SELECT k FROM plano p WHERE EXISTS (SELECT k FROM indexado i WHERE i.k = p.k AND (" + c +
                   ")) ORDER BY k"),
              perRow);
  }
}

// MIN and MAX of a whole table may be read from an index that leads with the field: the value is
// the one every row's scan gives (case ignored, the first of equal values), NULLs skipped, also
// when the extreme comes in several cases, the table is empty or its only row holds NULLs.
TEST_F(SQLIndexEquivalence, MinAndMaxGiveTheSameValueWithAndWithoutIndexes) {
  Fill("uno", true, 1);
  const char* const lists[] = {
      "MAX(norden)", "MIN(norden)", "MAX(cod)", "MIN(cod)", "MAX(nomb)", "MIN(nomb)", "MIN(cod), MAX(norden)",
      "MAX(norden) AS m, COUNT(*)", "MIN(UPPER(cod))", "MAX(k)",
  };
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    const std::string l = list;
    EXPECT_EQ(Rows("SELECT " + l + " FROM indexado"), Rows("SELECT " + l + " FROM plano"));
    EXPECT_EQ(Rows("SELECT " + l + " FROM indexado WHERE k > 150"), Rows("SELECT " + l + " FROM plano WHERE k > 150"));
    EXPECT_EQ(Rows("SELECT " + l + " FROM vacio"), Rows("SELECT " + l + " FROM plano WHERE k < 0"));
    EXPECT_EQ(Rows("SELECT " + l + " FROM uno"), Rows("SELECT " + l + " FROM plano WHERE k = 0"));
  }
  // The scan's answers themselves, for the cases the index must not decide alone.
  EXPECT_EQ(Rows("SELECT MAX(cod), MIN(cod) FROM indexado"), std::vector<std::string>{"zz|a"});
}

// SELECT DISTINCT ordered by its fields may read one row per run of an index's leading keys:
// the rows and their order are those of every row's scan, with one-character texts in both cases
// and with accents, NULLs and numbers, in a table with a memo field too (whose rows are read
// again by their ids) and over a descending index (whose runs come against an ascending
// ordering); characters the collation ignores (equal to each other though different) and fields
// outside the key make it read every row.
TEST_F(SQLIndexEquivalence, DistinctOfIndexedFieldsGivesTheRowsOfEveryRowsScan) {
  // before: an index on nomb defined ahead of the walk's (its name of the same length as the
  // walk's index or not).
  auto fill = [this](const std::string& name, bool indexed, bool ignorable, bool memo = false, int options = 0,
                     const char* before = nullptr) {
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName(name);
    t.FieldDefs().Add("curso", db::ftString, 1);
    t.FieldDefs().Add("grupo", db::ftString, 1);
    t.FieldDefs().Add("norden", db::ftSmallint);
    t.FieldDefs().Add("nomb", db::ftString, 10);
    if (memo) t.FieldDefs().Add("nota", db::ftMemo);
    if (indexed && before) t.IndexDefs().Add(before, "nomb", 0);
    if (indexed) t.IndexDefs().Add("alux", "curso;grupo;norden", options);
    t.CreateTable();
    t.Open();
    database_->StartTransaction();
    const char* groups[] = {"b", "A", "a", "\xC1", "B", "", "\xE1", "a"};
    for (int k = 0; k < 640; ++k) {
      t.Append();
      // Courses 6 and 3, a few rows of course 7 after them in the index and of none before.
      if (k % 13 != 5) t.FieldByName("curso").SetAsString(k % 3 == 0 ? "6" : (k % 7 == 0 ? "7" : "3"));
      const std::string group = ignorable && k % 97 == 0 ? std::string(1, static_cast<char>(1 + k % 2)) : groups[k % 8];
      if (!group.empty()) t.FieldByName("grupo").SetAsString(group);
      if (k % 11 != 0) t.FieldByName("norden").SetAsInteger(k % 4);
      t.FieldByName("nomb").SetAsString("n" + std::to_string(k % 5));
      if (memo) t.FieldByName("nota").SetAsString("nota " + std::to_string(k));
      t.Post();
    }
    database_->Commit(true);
  };
  fill("letras_plano", false, false);
  fill("letras", true, false);
  fill("raras_plano", false, true);
  fill("raras", true, true);
  fill("notas_plano", false, false, true);
  fill("notas", true, false, true);
  fill("bajando_plano", false, false);
  fill("bajando", true, false, false, db::ixDescending);
  fill("segundo_plano", false, false);
  fill("segundo", true, false, false, 0, "por_nomb");
  fill("parejo_plano", false, false);
  fill("parejo", true, false, false, 0, "nomx");
  const char* const selects[] = {
      "SELECT DISTINCT grupo FROM %s WHERE curso = '6' ORDER BY grupo",
      "SELECT DISTINCT grupo FROM %s WHERE grupo IS NOT NULL AND grupo <> \"\" AND curso = \"6\" ORDER BY grupo",
      "SELECT DISTINCT grupo FROM %s ORDER BY grupo DESC",
      "SELECT DISTINCT curso, grupo FROM %s ORDER BY grupo, curso",
      "SELECT DISTINCT curso, grupo FROM %s ORDER BY curso, grupo",
      "SELECT DISTINCT curso, grupo FROM %s WHERE curso > '4' ORDER BY curso, grupo",
      "SELECT DISTINCT grupo, curso FROM %s WHERE grupo > 'a' OR curso < '4' ORDER BY curso DESC, grupo",
      "SELECT DISTINCT grupo AS g FROM %s WHERE UPPER(grupo) = 'A' ORDER BY g",
      "SELECT DISTINCT grupo, norden FROM %s WHERE curso = '3' ORDER BY norden, grupo",
      // Not every selected field ordered, or a field outside the key: every row is read.
      "SELECT DISTINCT grupo, norden FROM %s WHERE curso = '3' ORDER BY grupo",
      "SELECT DISTINCT grupo, nomb FROM %s ORDER BY grupo, nomb",
      "SELECT DISTINCT grupo FROM %s WHERE nomb = 'n1' ORDER BY grupo",
      // A condition on the count of rows read depends on which rows are read: every row is.
      "SELECT DISTINCT grupo FROM %s WHERE ROWNUM < 3 ORDER BY grupo",
      "SELECT DISTINCT grupo FROM %s WHERE curso = '6' AND ROWNUM <= 4 ORDER BY grupo",
      // A course the condition requires: only its runs need be read, wherever they lie.
      "SELECT DISTINCT grupo FROM %s WHERE '3' = curso ORDER BY grupo",
      "SELECT DISTINCT curso, grupo FROM %s WHERE grupo <> 'b' AND curso = '7' ORDER BY curso, grupo",
      "SELECT DISTINCT grupo FROM %s WHERE curso = '6' AND curso = '3' ORDER BY grupo",
      "SELECT DISTINCT grupo FROM %s WHERE curso = '9' OR curso = '7' ORDER BY grupo",
      "SELECT DISTINCT grupo FROM %s WHERE curso = '0' ORDER BY grupo",
  };
  for (const char* table : {"letras", "raras", "notas", "bajando", "segundo", "parejo"}) {
    for (const char* select : selects) {
      std::string text = select;
      const size_t at = text.find("%s");
      SCOPED_TRACE(text.replace(at, 2, table));
      std::string plain = select;
      plain.replace(plain.find("%s"), 2, std::string(table) + "_plano");
      EXPECT_EQ(Rows(text), Rows(plain));
    }
  }
  EXPECT_EQ(Rows("SELECT DISTINCT grupo FROM letras WHERE curso = '6' ORDER BY grupo"),
            (std::vector<std::string>{"", "a", "A", "\xE1", "\xC1", "b", "B"}));
}

// A condition requiring a one-character text of the index's leading field lets the walk read
// only that text's runs: not for a character another one equals ignoring case or in the
// collation, whose rows may lie in other runs.
TEST_F(SQLIndexEquivalence, DistinctUnderARequiredLeadingTextGivesTheRowsOfEveryRowsScan) {
  for (const bool indexed : {false, true}) {
    TKMRTable t;
    t.SetDatabaseName("BDID");
    t.SetTableName(indexed ? "letra" : "letra_plano");
    t.FieldDefs().Add("letra", db::ftString, 1);
    t.FieldDefs().Add("n", db::ftSmallint);
    if (indexed) t.IndexDefs().Add("por_letra", "letra;n", 0);
    t.CreateTable();
    t.Open();
    database_->StartTransaction();
    const char* letters[] = {"a", "A", "b", "\xE1", "\xC1", "7", "", "B", "\x01", "\x02"};
    for (int k = 0; k < 400; ++k) {
      t.Append();
      if (k % 9 != 4) t.FieldByName("letra").SetAsString(letters[k % 10]);
      t.FieldByName("n").SetAsInteger(k % 3);
      t.Post();
    }
    database_->Commit(true);
  }
  const char* const selects[] = {
      "SELECT DISTINCT letra, n FROM %s WHERE letra = 'a' ORDER BY letra, n",
      "SELECT DISTINCT letra, n FROM %s WHERE 'B' = letra AND n > 0 ORDER BY letra, n",
      "SELECT DISTINCT letra, n FROM %s WHERE letra = '\xE1' ORDER BY letra, n",
      "SELECT DISTINCT letra, n FROM %s WHERE letra = '7' ORDER BY letra, n",
      "SELECT DISTINCT letra, n FROM %s WHERE n = 1 AND letra = '7' AND letra = '7' ORDER BY letra, n",
      "SELECT DISTINCT letra, n FROM %s WHERE letra = '\x01' ORDER BY letra, n",
  };
  for (const char* select : selects) {
    std::string text = select;
    SCOPED_TRACE(text.replace(text.find("%s"), 2, "letra"));
    std::string plain = select;
    EXPECT_EQ(Rows(text), Rows(plain.replace(plain.find("%s"), 2, "letra_plano")));
  }
  EXPECT_EQ(Rows("SELECT DISTINCT letra, n FROM letra WHERE letra = '7' ORDER BY letra, n"),
            (std::vector<std::string>{"7|0", "7|1", "7|2"}));
}

}  // namespace
