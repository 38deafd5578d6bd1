/*
 * Checks single scan conditions and the array that holds them. A condition either borrows its key
 * buffer or owns it, and Assign has to turn the first kind into the second. The array cases add,
 * delete and look up conditions with their error codes, then prune removable conditions while the
 * two chosen positions are kept pointing at the same conditions. The array cases tell conditions
 * apart by IndexID.
 */
#include "engine/values/cursor/KMRScanCondition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/values/cursor/KMRScanConditionArray.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

// Conditions only carry expressions and nodes; these stand-ins are never looked into.
int fakeExpressions[4], fakeNodes[4];
// Only the addresses matter, for comparing pointers; i must stay within 0 to 3.
TKMRExpression* Expr(int i) { return reinterpret_cast<TKMRExpression*>(&fakeExpressions[i]); }
TKMRExprNode* Node(int i) { return reinterpret_cast<TKMRExprNode*>(&fakeNodes[i]); }

TEST(ScanCondition, NewConditionAndOwnCopies) {
  TKMRScanSearchCondition c(false);
  EXPECT_EQ(c.Expression, nullptr);
  EXPECT_EQ(c.Operator, scanNone);
  EXPECT_EQ(c.KeyBuffer, nullptr);
  EXPECT_EQ(c.KeyBufferSize, 0);
  EXPECT_EQ(c.IndexID, -1);
  EXPECT_FALSE(c.Removable);
  EXPECT_FALSE(c.PartialMatch);
  EXPECT_TRUE(c.SourceNodes.empty());

  // A borrowed key is copied, never freed by its borrower.
  uint8_t key[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Passing true marks the key as borrowed, which is what allows KeyBuffer to point at an array on
  // the stack.
  TKMRScanSearchCondition borrowed(true);
  borrowed.KeyBuffer = key;
  borrowed.KeyBufferSize = sizeof key;
  borrowed.KeyColumnCount = 2;
  borrowed.IndexID = 9;
  borrowed.Operator = scanGreaterOrEqual;
  borrowed.Removable = true;
  borrowed.PartialMatch = true;
  borrowed.AddSource(Expr(0), Node(0));
  // The same expression is added twice with different nodes; both entries are kept, in order, so
  // the copy has two sources.
  borrowed.AddSource(Expr(0), Node(1));

  TKMRScanSearchCondition copy;
  copy.Assign(borrowed);
  ASSERT_NE(copy.KeyBuffer, nullptr);
  EXPECT_NE(copy.KeyBuffer, static_cast<void*>(key));
  EXPECT_FALSE(copy.KeyBorrowed);
  // The copied key is a block of the engine's memory manager, which is why its size can be asked
  // for here.
  EXPECT_EQ(EngineMemoryManager().GetMemSize(copy.KeyBuffer), 12);
  EXPECT_EQ(std::memcmp(copy.KeyBuffer, key, sizeof key), 0);
  EXPECT_EQ(copy.Operator, scanGreaterOrEqual);
  EXPECT_EQ(copy.KeyColumnCount, 2);
  EXPECT_EQ(copy.IndexID, 9);
  EXPECT_TRUE(copy.Removable);
  EXPECT_TRUE(copy.PartialMatch);
  EXPECT_EQ(copy.SourceNodes, (std::vector<TKMRExprNode*>{Node(0), Node(1)}));
  EXPECT_EQ(copy.SourceExpressions.size(), 2u);

  // FreeKey on a borrowed key only lets go of the pointer; the array behind it must keep its
  // contents.
  borrowed.FreeKey();
  EXPECT_EQ(borrowed.KeyBuffer, nullptr);
  EXPECT_EQ(key[0], 1);

  // Assigning a condition without key drops the own one.
  TKMRScanSearchCondition none;
  copy.Assign(none);
  EXPECT_EQ(copy.KeyBuffer, nullptr);
  copy.Assign(copy);
}

TEST(ScanConditionArray, AddDeleteAndErrors) {
  TKMRScanSearchConditionArray array;
  TKMRScanSearchCondition* e = array.AddForExpression(Expr(1));
  EXPECT_EQ(e->Expression, Expr(1));
  EXPECT_EQ(e->Operator, scanNone);
  EXPECT_EQ(e->IndexID, -1);
  EXPECT_EQ(e->KeyColumnCount, 0);

  TKMRScanSearchCondition bare;
  std::string message;
  // AddForExpression accepts a condition that has no index yet, but AddCopy refuses IndexID -1.
  // The count in the message is the number of conditions already held, and the refused one is not
  // added.
  EXPECT_EQ(RaisedCode([&] { array.AddCopy(bare); }, &message), 10388);
  EXPECT_EQ(message.substr(0, 48), "Invalid scan condition - indexID = -1, count = 1");
  bare.IndexID = 4;
  TKMRScanSearchCondition* copy = array.AddCopy(bare);
  EXPECT_NE(copy, &bare);
  EXPECT_EQ(array.Count(), 2);
  EXPECT_EQ(array.Items(1)->IndexID, 4);

  // Valid positions run from 0 to Count() - 1, so with two conditions position 2 is the first one
  // out of range.
  EXPECT_EQ(RaisedCode([&] { array.Delete(2); }, &message), 10413);
  EXPECT_EQ(message.substr(0, 47), "Invalid item number - ItemNo = 2, ItemCount = 2");
  EXPECT_KMR_ERROR(10413, array.Delete(-1));
  EXPECT_KMR_ERROR(10413, array.Items(5));
  array.Delete(0);
  EXPECT_EQ(array.Count(), 1);
  EXPECT_EQ(array.Items(0)->IndexID, 4);
}

// Conditions from a pattern: 'r' removable, 'k' kept (not removable).
void Fill(TKMRScanSearchConditionArray& array, const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    TKMRScanSearchCondition c;
    // The ID records the original position, so Ids() shows which conditions survived and in what
    // order.
    c.IndexID = static_cast<int32_t>(i);
    c.Removable = pattern[i] == 'r';
    array.AddCopy(c);
  }
}

std::vector<int32_t> Ids(const TKMRScanSearchConditionArray& array) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < array.Count(); ++i) ids.push_back(array.Items(i)->IndexID);
  return ids;
}

TEST(ScanConditionArray, RemoveUnchosen) {
  {
    // A removable, B chosen, C not removable: A goes and the chosen position moves from 1 to 0.
    TKMRScanSearchConditionArray array;
    Fill(array, "rrk");
    int32_t first = 1, second = -1;
    array.RemoveUnchosen(first, second);
    EXPECT_EQ(Ids(array), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, -1);
  }
  {
    TKMRScanSearchConditionArray array;
    Fill(array, "rkrrrr");
    // The first position may lie behind the second. Positions 0, 3 and 5 go: the loss of 0 and 3
    // moves first from 4 to 2, and the loss of 0 alone moves second from 2 to 1.
    int32_t first = 4, second = 2;
    array.RemoveUnchosen(first, second);
    // The removable conditions in the last position go as well.
    EXPECT_EQ(Ids(array), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
  }
  {
    TKMRScanSearchConditionArray array;
    Fill(array, "rr");
    // With -1 for both, nothing is chosen, so every removable condition goes.
    int32_t first = -1, second = -1;
    array.RemoveUnchosen(first, second);
    EXPECT_EQ(array.Count(), 0);
  }
}

}  // namespace
