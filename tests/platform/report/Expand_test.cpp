/*
 * Checks the two text helpers behind report placeholders, Expand and SplitField, on plain strings
 * with no report or data set.
 */
#include "platform/report/Expand.h"

#include <gtest/gtest.h>

namespace report {
namespace {

TEST(Expand, ReplacesEachPlaceholderByWhatTheResolverGives) {
  // The angle brackets show exactly which text the resolver was handed, so "[]" giving "<>" proves
  // that it is asked even for an empty name.
  auto resolve = [](std::string_view inside) { return "<" + std::string(inside) + ">"; };
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"INFORME  [mysexoTT]", "INFORME  <mysexoTT>"},
      {"[a] y [b]", "<a> y <b>"},
      {"Grupo: [frxDBcentro1.\"Global_1\"] fin", "Grupo: <frxDBcentro1.\"Global_1\"> fin"},
      {"sin cierre [x", "sin cierre [x"},
      {"[a] y sin cierre [x", "<a> y sin cierre [x"},
      {"cierre] sin apertura", "cierre] sin apertura"},
      {"[]", "<>"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.text, resolve), c.expanded) << c.text;
}

TEST(Expand, SplitsDataFieldsFromNames) {
  std::string_view dataSet, field;
  ASSERT_TRUE(SplitField("frxDBinfor61.\"alumno\"", dataSet, field));
  EXPECT_EQ(dataSet, "frxDBinfor61");
  EXPECT_EQ(field, "alumno");
  // The last name has a single quote mark, which must not count as both the opening and the
  // closing one.
  for (const char* name : {"fecha", "mysexoTT", "a.b", ".\"x\"", "ds.\"x", "ds.\""}) {
    EXPECT_FALSE(SplitField(name, dataSet, field)) << name;
  }
}

}  // namespace
}  // namespace report
