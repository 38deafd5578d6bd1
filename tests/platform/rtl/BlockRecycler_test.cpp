// Objects allocating through the block recycler: made and freed in batches larger than the blocks
// kept, freed on another thread than the one that made them, and a derived class of another size
// going to the heap; every object keeps its own value throughout.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/rtl/BlockRecycler.h"

namespace {

struct Item : rtl::TRecycledObject<Item> {
  explicit Item(int64_t v) : value(v) {}
  virtual ~Item() = default;
  int64_t value;
  int64_t padding[20] = {};
};

struct Bigger : Item {
  explicit Bigger(int64_t v) : Item(v) {}
  int64_t more[40] = {};
};

TEST(BlockRecycler, BatchesAcrossThreadsAndSizesKeepEveryValue) {
  std::vector<std::unique_ptr<Item>> made;
  for (int round = 0; round < 3; ++round) {
    for (int64_t i = 0; i < 600; ++i)
      made.push_back(i % 3 == 0 ? std::make_unique<Bigger>(i) : std::make_unique<Item>(i));
    for (int64_t i = 0; i < 600; ++i) ASSERT_EQ(made[static_cast<size_t>(i)]->value, i);
    // Half freed on another thread (which then ends with blocks kept), half here.
    std::thread other([&made] {
      for (size_t i = 0; i < made.size(); i += 2) made[i].reset();
      std::vector<std::unique_ptr<Item>> own;
      for (int64_t i = 0; i < 50; ++i) own.push_back(std::make_unique<Item>(i));
    });
    other.join();
    made.clear();
  }
}

}  // namespace
