// The temporary record store keeps the record-manager contract of every back end, in memory and
// with its records in a file.
#include "engine/storage/temp/KMRTemporaryRecordManager.h"
#include "tests/engine/storage/table/support/RecordManagerContract.h"

namespace storagetest {
namespace {

template <bool MemoryOnly>
struct TemporaryBackend {
  static constexpr bool kAppendOnly = true;
  static std::unique_ptr<TestTable> Make() {
    auto t = std::make_unique<TestTable>();
    t->AddField("N", aftInteger);
    t->AddField("NAME", aftString, 20);
    // A write buffer of two records and a small growth step: the five records cross both.
    t->RecordManager = std::make_unique<TKMRTemporaryRecordManager>(t->RecordSize(), 2, 3, MemoryOnly, t.get());
    return t;
  }
};

using TemporaryBackends = testing::Types<TemporaryBackend<true>, TemporaryBackend<false>>;
INSTANTIATE_TYPED_TEST_SUITE_P(TemporaryRecords, RecordManagerContract, TemporaryBackends);

}  // namespace
}  // namespace storagetest
