// Table objects of the process-wide databases: made per table name through the database list,
// record positions of each kind, generations that rise on every change (also a temporary insert,
// which leaves the change counter alone), and tables that leave their database when freed.
#include <gtest/gtest.h>

#include <vector>

#include "engine/storage/local/KMRDatabaseDataList.h"
#include "engine/storage/memory/KMRMemoryDatabaseData.h"
#include "engine/storage/memory/KMRMemoryTableData.h"
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"
#include "engine/storage/temp/KMRTemporaryTableData.h"
#include "engine/values/cursor/KMRCursor.h"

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
  uint64_t before = table->Generation;
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(table->RecordManager->InsertRecord(0, record.data(), id));
  ASSERT_TRUE(table->RecordManager->DeleteRecord(0, TKMRRecordID{1, 0}));
  EXPECT_EQ(table->Generation, before + 4);
  EXPECT_EQ(table->RecordIDToPosition(TKMRRecordID{2, 0}), 2);
  EXPECT_EQ(table->PositionToRecordID(2), (TKMRRecordID{2, 0}));

  delete table;
  EXPECT_FALSE(memory.TableExists("Pupils"));
}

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
    TKMRRecordID far = TKMRTemporaryRecordManager::RecordIDOf(int64_t{5} << 32 | 7);
    EXPECT_EQ(table->RecordIDToPosition(far), int64_t{5} << 32 | 7);
    EXPECT_EQ(table->PositionToRecordID(int64_t{5} << 32 | 7), far);
    EXPECT_FALSE(table->HasBlobFile());
    table->BlobFile();
    EXPECT_TRUE(table->HasBlobFile());
    EXPECT_TRUE(temp.TableExists(cursor.TableName));
    delete table;
    EXPECT_FALSE(temp.TableExists(cursor.TableName));
  }
}
