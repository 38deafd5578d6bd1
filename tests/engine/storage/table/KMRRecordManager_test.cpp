// The record manager contract on the test store over std::map (the later back ends instantiate
// the same suite).
#include "tests/engine/storage/table/support/RecordManagerContract.h"

namespace storagetest {
namespace {

struct MapBackend {
  static std::unique_ptr<TestTable> Make() {
    auto t = std::make_unique<TestTable>();
    t->AddField("N", aftInteger);
    t->AddField("NAME", aftString, 20);
    return t;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(MapRecords, RecordManagerContract, testing::Types<MapBackend>);

}  // namespace
}  // namespace storagetest
