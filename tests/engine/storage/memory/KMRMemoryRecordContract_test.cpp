// The in-memory record store keeps the record-manager contract of every back end.
#include "engine/storage/memory/KMRMemoryRecordManager.h"
#include "tests/engine/storage/table/support/RecordManagerContract.h"

namespace storagetest {
namespace {

struct MemoryBackend {
  static std::unique_ptr<TestTable> Make() {
    auto t = std::make_unique<TestTable>();
    t->AddField("N", aftInteger);
    t->AddField("NAME", aftString, 20);
    t->RecordManager = std::make_unique<TKMRMemoryRecordManager>(t->RecordSize(), 3, t.get());
    return t;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(MemoryRecords, RecordManagerContract, testing::Types<MemoryBackend>);

}  // namespace
}  // namespace storagetest
