#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include "platform/rtl/List.h"

namespace {

TEST(StringList, ChangesFireOnceInsideUpdateBrackets) {
  rtl::TStringList list;
  int changes = 0;
  list.OnChange = [&] { ++changes; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("b");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  list.EndUpdate();  // unmatched
  EXPECT_EQ(changes, 2);
  list.BeginUpdate();
  list.EndUpdate();  // nothing changed
  EXPECT_EQ(changes, 2);
  EXPECT_THROW(list[5], rtl::EListError);
}

TEST(StringList, TextJoinsWithCrLfAndSplitsAnyBreak) {
  rtl::TStringList list;
  list.SetText("select a\r\nfrom t\nwhere x\ry");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"select a", "from t", "where x", "y"}));
  EXPECT_EQ(list.Text(), "select a\r\nfrom t\r\nwhere x\r\ny\r\n");
  list.SetText("a\r\n\r\nb\r\n");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a", "", "b"}));
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
