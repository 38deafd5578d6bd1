// The model-based test on the in-memory table.
#include "tests/platform/data/support/ClientDataSetFactory.h"
#include "tests/platform/data/support/DataSetModel.h"

namespace dbtest {

INSTANTIATE_TEST_SUITE_P(Framework, DataSetModel, testing::Values(ClientDataSetFactory()), FactoryName);

}  // namespace dbtest
