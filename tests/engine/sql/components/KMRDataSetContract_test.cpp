// The framework's dataset contract on the engine's datasets (the table component and the bare
// dataset on a cursor), over a disk file and over MEMORY.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/TestTableDataSet.h"
#include "tests/platform/data/support/DataSetContract.h"

namespace {

using comptest::TableShape;
using comptest::TestTableDataSet;

// The database components of the disk datasets: they stay until the engine ends, which closes
// them (a dataset may be destroyed after its component otherwise).
std::vector<std::unique_ptr<db::TComponent>>& Holders() {
  static std::vector<std::unique_ptr<db::TComponent>> holders;
  return holders;
}

// The engine and one folder for every file the suite makes.
class EngineEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    KMRMainStart();
    dir = std::make_unique<testsupport::ScratchDir>("quorvel-contract-");
  }
  void TearDown() override {
    Holders().clear();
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
  if (auto* table = dynamic_cast<TKMRTable*>(&ds))
    table->SetIndexFieldNames(fields);
  else
    static_cast<TestTableDataSet&>(ds).SetIndex(fields.empty() ? "" : "ById");
}

// Where the engine's datasets differ from the framework's in-memory table by design.
std::map<std::string, std::string> EngineDifferences() {
  return {
      {"InsertPlacesTheRowAtTheCurrentPositionInNaturalOrder",
       "an engine table's natural order is its storage order: a new row goes where the store puts it"},
      {"BookmarksReturnToTheirRowAndRefuseDeletedAndForeignOnes",
       "a bookmark is the record id: one of another table naming a live record id is valid here"},
      {"LocateAndLookupWithTheirOptions",
       "the cursor's locate reports unknown fields (30115) and a count mismatch (30112) as engine errors"},
      {"RecordFilterLimitsRowsCountsAndFinds",
       "the engine's record filter accepts every record while Filtered is off, in finds too"},
  };
}

// A dataset of the given class opened on a new table of the contract's shape.
template <typename DataSet>
std::unique_ptr<db::TDataSet> OpenOn(const std::string& databaseName, const std::string& table) {
  auto ds = std::make_unique<DataSet>();
  ds->SetName("Tabla");
  ds->SetDatabaseName(databaseName);
  if constexpr (std::is_same_v<DataSet, TKMRTable>)
    ds->SetTableName(table);
  else
    ds->TableName = table;
  return ds;
}

template <typename DataSet>
dbtest::DataSetFactory DiskFactory(const std::string& label) {
  return {label + "Disk",
          [] {
            const std::string name = NextName("DB");
            // A component with its own file; it belongs to the dataset and goes after it.
            auto* holder = new db::TComponent();
            auto* database = new TKMRDatabase(holder);
            database->SetDatabaseName(name);
            database->SetDatabaseFileName(EngineEnvironment::dir->File(name + ".KMR"));
            database->SetPassword("secreto");
            database->CreateDatabase();
            comptest::CreateTable(*database, "contrato", ContractShape());
            std::unique_ptr<db::TDataSet> ds = OpenOn<DataSet>(name, "contrato");
            Holders().emplace_back(holder);
            ds->Open();
            return ds;
          },
          SetOrder, EngineDifferences()};
}

template <typename DataSet>
dbtest::DataSetFactory MemoryFactory(const std::string& label) {
  return {label + "Memory",
          [] {
            const std::string table = NextName("contrato");
            comptest::CreateMemoryTable(table, ContractShape());
            std::unique_ptr<db::TDataSet> ds = OpenOn<DataSet>("MEMORY", table);
            ds->Open();
            return ds;
          },
          SetOrder, EngineDifferences()};
}

}  // namespace

namespace dbtest {
INSTANTIATE_TEST_SUITE_P(Engine, DataSetContract,
                         testing::Values(DiskFactory<TKMRTable>("Table"), MemoryFactory<TKMRTable>("Table"),
                                         DiskFactory<TestTableDataSet>("DataSet"),
                                         MemoryFactory<TestTableDataSet>("DataSet")),
                         FactoryName);
}  // namespace dbtest
