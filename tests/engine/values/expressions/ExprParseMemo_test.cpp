// The parse memo keeps every entry while it grows from its inline room into its vector and on
// into its hashed index, and comes back empty from Clear, with no stale end or tree in a slot
// used again.
#include <gtest/gtest.h>

#include <memory>

#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprParseMemo.h"

namespace {

int64_t Key(int rule, int32_t position) { return (static_cast<int64_t>(rule) << 32) | static_cast<uint32_t>(position); }

// Fills entries at positions 0 .. count - 1 (rule position % 3, end position + 100, a tree on
// every even position, a deferred copy on every position divisible by 3) and checks that each is
// found as written.
void FillAndCheck(TKMRExprParseMemo& memo, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    TKMRExprParseMemo::Entry& entry = memo.Add(Key(p % 3, p));
    EXPECT_EQ(entry.End, 0) << p;
    EXPECT_EQ(entry.Node, nullptr) << p;
    EXPECT_FALSE(entry.Deferred) << p;
    entry.End = p + 100;
    if (p % 2 == 0) entry.Node = std::make_unique<TKMRExprNodeConst>();
    entry.Deferred = p % 3 == 0;
  }
  for (int32_t p = 0; p < count; ++p) {
    const TKMRExprParseMemo::Entry* found = memo.Find(Key(p % 3, p));
    ASSERT_NE(found, nullptr) << p;
    EXPECT_EQ(found->End, p + 100) << p;
    EXPECT_EQ(found->Node != nullptr, p % 2 == 0) << p;
    EXPECT_EQ(found->Deferred, p % 3 == 0) << p;
    EXPECT_EQ(memo.RulesAt(p), 1u << (p % 3)) << p;
    EXPECT_EQ(memo.Find(Key((p + 1) % 3, p)), nullptr) << p;
  }
  // Adding a key again gives its entry as it stands.
  if (count > 0) {
    EXPECT_EQ(memo.Add(Key(0, 0)).End, 100);
  }
}

}  // namespace

TEST(ExprParseMemo, KeepsEntriesThroughEveryGrowthAndClearsThem) {
  // Within the inline room, just past it, and past the point the index takes over.
  for (const int32_t count : {1, 4, 5, 8, 9, 31, 32, 33, 70}) {
    TKMRExprParseMemo memo;
    EXPECT_TRUE(memo.Empty());
    FillAndCheck(memo, count);
    EXPECT_FALSE(memo.Empty());
    memo.Clear();
    EXPECT_TRUE(memo.Empty()) << count;
    EXPECT_EQ(memo.Find(Key(0, 0)), nullptr) << count;
    EXPECT_EQ(memo.RulesAt(0), 0u) << count;
    // Used again after Clear: every slot starts empty.
    FillAndCheck(memo, count);
  }
}

TEST(ExprParseMemo, AddNewEntriesAreFoundAsAddedOnes) {
  // AddNew skips the search Add makes first: for keys not yet there, the two give the same memory
  // in the inline room, the vector and the index.
  for (const int32_t count : {3, 9, 40}) {
    TKMRExprParseMemo memo;
    for (int32_t p = 0; p < count; ++p) {
      TKMRExprParseMemo::Entry& entry = p % 2 == 0 ? memo.AddNew(Key(8, p)) : memo.Add(Key(8, p));
      EXPECT_EQ(entry.End, 0) << p;
      EXPECT_EQ(entry.Node, nullptr) << p;
      entry.End = p + 1;
    }
    for (int32_t p = 0; p < count; ++p) {
      const TKMRExprParseMemo::Entry* found = memo.Find(Key(8, p));
      ASSERT_NE(found, nullptr) << count << " " << p;
      EXPECT_EQ(found->End, p + 1) << count << " " << p;
      EXPECT_EQ(memo.RulesAt(p), 1u << 8) << count << " " << p;
    }
  }
}

TEST(ExprParseMemo, SpareMemoriesComeBackEmptyAndNestedParsesGetTheirOwn) {
  // A memory used past its index and given back is taken again empty: no entry, end or tree
  // of the parse before.
  std::unique_ptr<TKMRExprParseMemo> first = TKMRExprParseMemo::Take();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Empty());
  FillAndCheck(*first, 70);
  // A parse nested in the first one's (a subquery's clause) takes another memory.
  std::unique_ptr<TKMRExprParseMemo> nested = TKMRExprParseMemo::Take();
  ASSERT_NE(nested, nullptr);
  EXPECT_NE(nested.get(), first.get());
  EXPECT_TRUE(nested->Empty());
  FillAndCheck(*nested, 5);
  TKMRExprParseMemo::GiveBack(std::move(nested));
  // The first memory keeps its entries while the nested one is given back.
  EXPECT_EQ(first->Find(Key(1, 1))->End, 101);
  TKMRExprParseMemo::GiveBack(std::move(first));
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<TKMRExprParseMemo> again = TKMRExprParseMemo::Take();
    std::unique_ptr<TKMRExprParseMemo> other = TKMRExprParseMemo::Take();
    for (TKMRExprParseMemo* memo : {again.get(), other.get()}) {
      EXPECT_TRUE(memo->Empty()) << round;
      EXPECT_EQ(memo->Find(Key(0, 0)), nullptr) << round;
      EXPECT_EQ(memo->Find(Key(1, 1)), nullptr) << round;
      EXPECT_EQ(memo->RulesAt(0), 0u) << round;
      FillAndCheck(*memo, round == 0 ? 70 : 9);
    }
    TKMRExprParseMemo::GiveBack(std::move(other));
    TKMRExprParseMemo::GiveBack(std::move(again));
  }
}
