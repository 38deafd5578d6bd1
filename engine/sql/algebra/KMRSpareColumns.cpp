#include "engine/sql/algebra/KMRSpareColumns.h"

#include <cstddef>

#include "engine/foundation/KMRThreadSpares.h"

namespace {

// A statement holds a few operators at a time; lists longer than kLargest are not kept.
constexpr std::size_t kPoolSize = 4;
constexpr std::size_t kLargest = 256;

using SpareLists = TKMRThreadSpares<std::vector<TKMRFieldLink>, kPoolSize>;

}  // namespace

std::vector<TKMRFieldLink> TakeSpareColumns() {
  std::optional<std::vector<TKMRFieldLink>> spare = SpareLists::Take();
  return spare ? std::move(*spare) : std::vector<TKMRFieldLink>{};
}

void GiveSpareColumns(std::vector<TKMRFieldLink>& columns) {
  columns.clear();
  if (columns.capacity() == 0 || columns.capacity() > kLargest) return;
  SpareLists::Give(columns);
}
