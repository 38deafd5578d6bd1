// TRecordBufferList against a std::vector doing the same steps: the buffers keep their order and
// values while the list stays inside itself, as it moves to the heap (from an add or a reserve),
// and as it shrinks and grows again; the slots reorder through begin() as the dataset's ring
// reorders them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/data/RecordBufferList.h"

namespace {

using db::TRecordBuffer;
using db::TRecordBufferList;

// Distinct fake addresses; the list never reads through them.
TRecordBuffer Buffer(uintptr_t n) { return reinterpret_cast<TRecordBuffer>(0x1000 + n * 16); }

void ExpectSame(const TRecordBufferList& list, const std::vector<TRecordBuffer>& model, const char* step) {
  ASSERT_EQ(list.size(), model.size()) << step;
  EXPECT_EQ(list.empty(), model.empty()) << step;
  for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(list[i], model[i]) << step << " at " << i;
  if (!model.empty()) {
    EXPECT_EQ(list.back(), model.back()) << step;
  }
}

TEST(RecordBufferListTest, KeepsTheBuffersAsAVectorWould) {
  const struct {
    const char* name;
    size_t reserveFirst;  // 0: none
    size_t adds;
    size_t pops;
    size_t addsAgain;
  } cases[] = {
      {"empty", 0, 0, 0, 0},
      {"one, the ring of a reader", 2, 1, 0, 1},
      {"inline to the last slot", 0, TRecordBufferList::kInline, 0, 0},
      {"one past inline", 0, TRecordBufferList::kInline + 1, 0, 0},
      {"reserved past inline, then filled", TRecordBufferList::kInline + 3, TRecordBufferList::kInline + 3, 0, 0},
      {"grown several times", 0, 40, 0, 0},
      {"shrunk to none and grown again", 0, 9, 9, 12},
      {"shrunk inside the heap", 0, 20, 15, 3},
  };
  for (const auto& c : cases) {
    TRecordBufferList list;
    std::vector<TRecordBuffer> model;
    EXPECT_TRUE(list.empty()) << c.name;
    if (c.reserveFirst > 0) {
      list.reserve(c.reserveFirst);
      EXPECT_GE(list.capacity(), c.reserveFirst) << c.name;
    }
    uintptr_t next = 0;
    for (size_t i = 0; i < c.adds; ++i) {
      list.push_back(Buffer(next));
      model.push_back(Buffer(next++));
    }
    ExpectSame(list, model, c.name);
    for (size_t i = 0; i < c.pops; ++i) {
      list.pop_back();
      model.pop_back();
    }
    ExpectSame(list, model, c.name);
    for (size_t i = 0; i < c.addsAgain; ++i) {
      list.push_back(Buffer(next));
      model.push_back(Buffer(next++));
    }
    ExpectSame(list, model, c.name);
    // A reserve never drops or reorders what the list holds.
    list.reserve(list.size() + 7);
    ExpectSame(list, model, c.name);
  }
}

TEST(RecordBufferListTest, ReordersThroughItsSlotsLikeTheRing) {
  for (size_t count : {size_t{2}, TRecordBufferList::kInline, TRecordBufferList::kInline + 5}) {
    TRecordBufferList list;
    std::vector<TRecordBuffer> model;
    for (uintptr_t i = 0; i < count; ++i) {
      list.push_back(Buffer(i));
      model.push_back(Buffer(i));
    }
    std::iter_swap(list.begin(), list.begin() + 1);
    std::iter_swap(model.begin(), model.begin() + 1);
    ExpectSame(list, model, "exchange");
    std::rotate(list.begin(), list.begin() + 1, list.end());
    std::rotate(model.begin(), model.begin() + 1, model.end());
    ExpectSame(list, model, "first to last");
    std::rotate(list.begin(), list.end() - 1, list.end());
    std::rotate(model.begin(), model.end() - 1, model.end());
    ExpectSame(list, model, "last to first");
    list[0] = Buffer(99);
    model[0] = Buffer(99);
    ExpectSame(list, model, "slot written");
  }
}

}  // namespace
