/*
 * Checks that a string list reports its changes through OnChange, holding them back while update
 * brackets are open, and that its text form splits on CR, LF or both and joins with CR LF. The
 * tests build their own lists, so the running change count belongs to one test alone.
 */
#include "platform/rtl/StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // Two brackets were open, so the first EndUpdate leaves the count at 1; the second reports Add
  // and Delete together as one change, giving 2.
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  list.EndUpdate();  // unmatched
  EXPECT_EQ(changes, 2);
  list.BeginUpdate();
  list.EndUpdate();  // nothing changed
  EXPECT_EQ(changes, 2);
  EXPECT_THROW(list[5], rtl::EListError);
  // Assign is one change, whether the lines are copied from a list the caller keeps or moved in.
  const std::vector<std::string> kept{"x", "a line longer than a short string's room"};
  list.Assign(kept);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(list.Lines(), kept);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1], "a line longer than a short string's room");
  list.Assign({"y"});
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(list.Text(), "y\r\n");
}

TEST(StringList, TextJoinsWithCrLfAndSplitsAnyBreak) {
  rtl::TStringList list;
  list.SetText("select a\r\nfrom t\nwhere x\ry");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"select a", "from t", "where x", "y"}));
  EXPECT_EQ(list.Text(), "select a\r\nfrom t\r\nwhere x\r\ny\r\n");
  // The empty line in the middle is kept, while the last CR LF only ends "b" and adds no fourth
  // line.
  list.SetText("a\r\n\r\nb\r\n");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a", "", "b"}));
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
