// Table objects of the process-wide databases: made per table name through the database list,
// record positions of each kind, generations that rise on every change (also a temporary insert,
// which leaves the change counter alone), and tables that leave their database when freed.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRMemoryStream.h"

#include "engine/storage/local/KMRDatabaseDataList.h"
#include "engine/storage/memory/KMRMemoryDatabaseData.h"
#include "engine/storage/memory/KMRMemoryTableData.h"
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"
#include "engine/storage/temp/KMRTemporaryTableData.h"
#include "engine/values/cursor/KMRCursor.h"

// The table is found or made by name through a cursor that carries nothing but the name. Asking
// again as "PUPILS" must give the same object as "Pupils", so lookup ignores case while the object
// keeps the spelling it was made with.
TEST(ProcessTables, MemoryTablesByNameWithIndexPositions) {
  TKMRDatabaseData& memory = *DatabaseDataList().MemoryDatabase();
  TKMRCursor cursor;
  cursor.TableName = "Pupils";
  auto* table = dynamic_cast<TKMRMemoryTableData*>(memory.GetTableData(cursor));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->TableName, "Pupils");
  cursor.TableName = "PUPILS";
  EXPECT_EQ(memory.GetTableData(cursor), table);
  EXPECT_TRUE(table->MemoryOnly);
  EXPECT_EQ(table->PageManager, table->Pages.get());

  table->CreateRecordManager(8);
  std::vector<uint8_t> record(8, 1);
  TKMRRecordID id;
  // Taken after the record manager is made, so the difference below counts record changes alone.
  uint64_t before = table->Generation;
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(table->RecordManager->InsertRecord(0, record.data(), id));
  ASSERT_TRUE(table->RecordManager->DeleteRecord(0, TKMRRecordID{1, 0}));
  // Three inserts and one delete each raise the generation by one: 3 + 1 = 4.
  EXPECT_EQ(table->Generation, before + 4);
  EXPECT_EQ(table->RecordIDToPosition(TKMRRecordID{2, 0}), 2);
  EXPECT_EQ(table->PositionToRecordID(2), (TKMRRecordID{2, 0}));

  // The database belongs to the whole process, so a table left in it would still be there for
  // later tests. Freeing the object is what unlists it.
  delete table;
  EXPECT_FALSE(memory.TableExists("Pupils"));
}

// One pass per setting of the cursor's MemoryOnly, which has to reach both the table and its page
// store.
TEST(ProcessTables, TemporaryTablesTakeTheCursorsMemoryOnlyAndSequencePositions) {
  TKMRDatabaseData& temp = *DatabaseDataList().TemporaryDatabase();
  for (uint8_t memoryOnly : {uint8_t{0}, uint8_t{1}}) {
    TKMRCursor cursor;
    cursor.TableName = memoryOnly ? "InMemory" : "Spilling";
    cursor.MemoryOnly = memoryOnly;
    auto* table = dynamic_cast<TKMRTemporaryTableData*>(temp.GetTableData(cursor));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->MemoryOnly, memoryOnly != 0);
    EXPECT_EQ(table->Pages->MemoryOnly(), memoryOnly != 0);
    table->CreateRecordManager(8);
    std::vector<uint8_t> record(8, 2);
    TKMRRecordID id;
    uint64_t before = table->Generation;
    ASSERT_TRUE(table->RecordManager->InsertRecord(0, record.data(), id));
    ASSERT_TRUE(table->RecordManager->InsertRecord(0, record.data(), id));
    EXPECT_EQ(table->Generation, before + 2);
    EXPECT_EQ(table->RecordManager->ChangeCounter, 0);
    // The shift binds before the or, so the position is 5 * 4294967296 + 7 = 21474836487. It does
    // not fit in 32 bits: cut to them it would come back as 7, and the round trip below would
    // fail.
    TKMRRecordID far = TKMRTemporaryRecordManager::RecordIDOf(int64_t{5} << 32 | 7);
    EXPECT_EQ(table->RecordIDToPosition(far), int64_t{5} << 32 | 7);
    EXPECT_EQ(table->PositionToRecordID(int64_t{5} << 32 | 7), far);
    // The BLOB file is made by the first call of BlobFile(), not with the table.
    EXPECT_FALSE(table->HasBlobFile());
    table->BlobFile();
    EXPECT_TRUE(table->HasBlobFile());
    EXPECT_TRUE(temp.TableExists(cursor.TableName));
    delete table;
    EXPECT_FALSE(temp.TableExists(cursor.TableName));
  }
}

namespace {

// Listing the directory itself holds a descriptor open, which is counted in every call, so only
// the difference between two results means anything.
int32_t OpenDescriptors() {
  int32_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace

// A memory-only temporary table keeps records, pages and BLOB values beyond every memory limit
// without opening a single file.
TEST(ProcessTables, MemoryOnlyTemporaryTablesOpenNoDescriptor) {
  int64_t saved = EngineMemoryManager().MemoryLimit();
  EngineMemoryManager().SetMemoryLimit(10 * 10 * 4096);  // limits of a few records and pages
  TKMRCursor cursor;
  cursor.TableName = "NoFiles";
  cursor.MemoryOnly = 1;
  auto* table = dynamic_cast<TKMRTemporaryTableData*>(DatabaseDataList().TemporaryDatabase()->GetTableData(cursor));
  // Restored before the assertion, which leaves the test on failure and would otherwise keep the
  // low limit for the rest of the process.
  EngineMemoryManager().SetMemoryLimit(saved);
  ASSERT_NE(table, nullptr);
  // Counted once the table exists, so the comparison covers only what storing the data opens.
  int32_t before = OpenDescriptors();
  table->CreateRecordManager(64);
  std::vector<uint8_t> record(64, 3);
  TKMRRecordID id;
  for (int32_t i = 0; i < 5000; ++i) ASSERT_TRUE(table->RecordManager->InsertRecord(0, record.data(), id));
  for (int32_t i = 0; i < 40; ++i) table->PageManager->PutPage(table->PageManager->AddPage(0, ptAnyPage));
  table->PageManager->Commit(0);
  TKMRMemoryStream big;
  std::vector<uint8_t> bytes(2000000, 9);
  big.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  table->BlobFile().Append(TKMRBlobValueHeader{}, big, 10422, 10145);
  // Compared while the table is still alive, since freeing it could close a file and hide that one
  // had been opened.
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(table->Pages->PageFile(), nullptr);
  delete table;
}
