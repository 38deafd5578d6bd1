// The framework's dataset contract on the engine's dataset, over a disk file and over MEMORY.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/TestTableDataSet.h"
#include "tests/platform/data/support/DataSetContract.h"

namespace {

using comptest::TableShape;
using comptest::TestTableDataSet;

// The engine and one folder for every file the suite makes.
class EngineEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    KMRMainStart();
    dir = std::make_unique<testsupport::ScratchDir>("quorvel-contract-");
  }
  void TearDown() override {
    KMRMainEnd();
    dir.reset();
  }
  static inline std::unique_ptr<testsupport::ScratchDir> dir;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new EngineEnvironment);

TableShape ContractShape() {
  TableShape shape;
  shape.fields = {{"id", aftInteger, 0}, {"name", aftString, 20}, {"amount", aftFloat, 0},
                  {"born", aftDate, 0},  {"note", aftMemo, 0}};
  shape.indexes = {{"ById", {"id"}, false, false}};
  return shape;
}

std::string NextName(const char* prefix) {
  static std::atomic<int> counter{0};
  return prefix + std::to_string(++counter);
}

void SetOrder(db::TDataSet& ds, const std::string& fields) {
  static_cast<TestTableDataSet&>(ds).SetIndex(fields.empty() ? "" : "ById");
}

dbtest::DataSetFactory DiskFactory() {
  return {"EngineDisk",
          [] {
            auto ds = std::make_unique<TestTableDataSet>();
            ds->SetName("Tabla");
            // The database component belongs to the dataset and goes after it.
            const std::string name = NextName("DB");
            auto* database = new TKMRDatabase(ds.get());
            database->SetDatabaseName(name);
            database->SetDatabaseFileName(EngineEnvironment::dir->File(name + ".KMR"));
            database->SetPassword("secreto");
            database->SetKeepConnection(false);
            database->CreateDatabase();
            comptest::CreateTable(*database, "contrato", ContractShape());
            ds->SetDatabaseName(name);
            ds->TableName = "contrato";
            ds->Open();
            database->SetKeepConnection(false);
            return std::unique_ptr<db::TDataSet>(std::move(ds));
          },
          SetOrder};
}

dbtest::DataSetFactory MemoryFactory() {
  return {"EngineMemory",
          [] {
            const std::string table = NextName("contrato");
            comptest::CreateMemoryTable(table, ContractShape());
            auto ds = std::make_unique<TestTableDataSet>();
            ds->SetName("Tabla");
            ds->SetDatabaseName("MEMORY");
            ds->TableName = table;
            ds->Open();
            return std::unique_ptr<db::TDataSet>(std::move(ds));
          },
          SetOrder};
}

}  // namespace

namespace dbtest {
INSTANTIATE_TEST_SUITE_P(Engine, DataSetContract, testing::Values(DiskFactory(), MemoryFactory()), FactoryName);
}  // namespace dbtest
