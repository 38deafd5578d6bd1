#include "engine/sql/algebra/KMRSpareColumns.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

// A statement holds a few operators at a time; lists longer than kLargest are not kept.
constexpr size_t kPoolSize = 4;
constexpr size_t kLargest = 256;

struct SparePool {
  std::array<std::vector<TKMRFieldLink>, kPoolSize> lists;
  size_t count = 0;
  ~SparePool();
};

// Set once the thread's pool is destroyed (operators destroyed after that free their lists);
// trivially destructible, so it can be read after the pool is gone.
thread_local bool poolGone = false;
thread_local SparePool pool;

SparePool::~SparePool() { poolGone = true; }

}  // namespace

std::vector<TKMRFieldLink> TakeSpareColumns() {
  if (poolGone || pool.count == 0) return {};
  return std::move(pool.lists[--pool.count]);
}

void GiveSpareColumns(std::vector<TKMRFieldLink>& columns) {
  columns.clear();
  if (poolGone || pool.count == kPoolSize || columns.capacity() == 0 || columns.capacity() > kLargest) return;
  pool.lists[pool.count++].swap(columns);
}
