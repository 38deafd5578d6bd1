// A provider's questions to a query about its text: the one table of a plain SELECT, and the
// default order built from the ORDER BY.
#include <gtest/gtest.h>

#include "engine/sql/components/KMRQuery.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"

namespace {

// Both tests put one text after another into the same query and ask about it without opening it,
// so each answer has to follow the text set last and not the case before.
class KMRQueryProvider : public comptest::ComponentTest {
 protected:
  TKMRQuery query_;
  // Add appends a line, so without the Clear each case would be asked about its own text joined to
  // the earlier ones.
  void SetText(const std::string& text) {
    query_.SQL().Clear();
    query_.SQL().Add(text);
  }
};

TEST_F(KMRQueryProvider, TheTableOfAPlainSelect) {
  // An alias, the brackets round a name and a subquery in the select list leave the table's name
  // as it is. An empty name is the answer for a join, a union or minus, a derived table, a
  // statement other than SELECT, no FROM, or text that cannot be read.
  const std::pair<const char*, const char*> cases[] = {
      {"select * from alumnos", "alumnos"},
      {"SELECT cie,numero FROM alumnos where curso='3' order by norden", "alumnos"},
      {"select a.numero from alumnos a where a.curso=\"6\"", "alumnos"},
      {"select numero from alumnos as a", "alumnos"},
      {"select numero from [mis alumnos]", "mis alumnos"},
      {"select (select max(x) from otra) from alumnos", "alumnos"},
      {"select a.numero,x.* from alumnos a, puntuacion x where a.numero=x.numero", ""},
      {"select * from alumnos a join puntuacion x on a.numero=x.numero", ""},
      {"select * from alumnos left outer join puntuacion on alumnos.numero=puntuacion.numero", ""},
      {"select numero from alumnos union select numero from puntuacion", ""},
      {"select numero from alumnos minus select numero from puntuacion", ""},
      {"select * from (select numero from alumnos) d", ""},
      {"delete from temporal", ""},
      {"select 1", ""},
      {"select * from 'alumnos", ""},  // does not tokenize
      {"", ""},
  };
  for (const auto& [text, table] : cases) {
    SetText(text);
    EXPECT_EQ(query_.PSGetTableName(), table) << text;
  }
}

TEST_F(KMRQueryProvider, TheDefaultOrderIsTheOrderBy) {
  // With found false a null index is expected, and fields and desc are not compared.
  struct Case {
    const char* text;
    bool found;
    const char* fields;
    const char* desc;
  };
  // A descending field stands in both lists, without its qualifier: "a.ape1 desc, a.nomb asc"
  // gives Fields "ape1;nomb" and DescFields "ape1". The subquery's own ORDER BY does not count,
  // and a column position or an expression gives no order at all.
  const Case cases[] = {
      {"select * from temporal order by curso,grupo,orden", true, "curso;grupo;orden", ""},
      {"select * from alumnos a order by a.ape1 desc, a.nomb asc", true, "ape1;nomb", "ape1"},
      {"select numero, (select max(x) from t order by x) from alumnos order by numero DESC", true, "numero", "numero"},
      {"select * from alumnos", false, "", ""},
      {"select * from alumnos order by 1", false, "", ""},
      {"select * from alumnos order by ape1+ape2", false, "", ""},
  };
  for (const Case& c : cases) {
    SetText(c.text);
    db::TIndexDef* index = query_.PSGetDefaultOrder();
    ASSERT_EQ(index != nullptr, c.found) << c.text;
    // A null that gets past the assertion was the expected answer, and there is no index to read.
    if (index == nullptr) continue;
    EXPECT_EQ(index->Name, "") << c.text;
    EXPECT_EQ(index->Fields, c.fields) << c.text;
    EXPECT_EQ(index->DescFields, c.desc) << c.text;
  }
}

}  // namespace
