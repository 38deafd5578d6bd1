// TKMRTemporaryTableData: the table object of an append-only table of "TEMP". It owns the table's
// page store (index pages, TKMRTemporaryPageManager) and, when the table has BLOB fields, its
// BLOB file; its record store is a TKMRTemporaryRecordManager. A record's position for record
// bitmaps is its sequence number (the record id's 6 bytes as an unsigned number). MemoryOnly comes
// from the creating cursor: nothing of the table then reaches a file.
//
// Records are only appended (updates and deletes answer false) and cannot be rolled back, so,
// as in-memory tables do, every insert commits the index pages it touched as soon as it
// succeeds, and an insert that fails part way rolls the pages back and takes its record back:
// a session's rollback finds nothing of this table to drop, and the trees index exactly the
// records.
//
// Errors: 10132 (no fields), 10133 / 10134 / 10136 / 10137 (no record manager), 10135 (no
// record buffer), "Nil pointer occured" but the first.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/memory/KMRProcessTableData.h"
#include "engine/storage/temp/KMRTemporaryBlobFields.h"
#include "engine/storage/temp/KMRTemporaryBlobFile.h"
#include "engine/storage/temp/KMRTemporaryPageManager.h"
#include "engine/storage/temp/KMRTemporaryRecordManager.h"

class TKMRConstraintDefs;
class TKMRFieldDefs;
class TKMRIndexDef;
class TKMRIndexDefs;

class TKMRTemporaryTableData : public TKMRProcessTableData {
 public:
  static constexpr int32_t kWriteBufferRecords = 10;
  static constexpr int32_t kGrowthStep = 1000;

  TKMRTemporaryTableData(TKMRProcessDatabaseData* database, bool memoryOnly);
  ~TKMRTemporaryTableData() override;

  // A new, empty record store for records of recordSize bytes (the old one is freed).
  void CreateRecordManager(int32_t recordSize);
  // The BLOB file, made on first need.
  TKMRTemporaryBlobFile& BlobFile();
  bool HasBlobFile() const { return Blobs != nullptr; }
  int64_t RecordIDToPosition(const TKMRRecordID& recordID) const override {
    return TKMRTemporaryRecordManager::SequenceOf(recordID);
  }
  TKMRRecordID PositionToRecordID(int64_t position) const override {
    return TKMRTemporaryRecordManager::RecordIDOf(position);
  }
  TKMRTemporaryRecordManager* TemporaryRecords() const {
    return static_cast<TKMRTemporaryRecordManager*>(RecordManager.get());
  }

  // The table's fields, indexes (built empty) and constraints; name and MemoryOnly from the
  // cursor; the BLOB file when the table has BLOB fields.
  void CreateTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                   const TKMRConstraintDefs& constraintDefs);
  // The same with fieldDefs taken over, not copied (see MakeManagers); when fieldDefs holds the
  // very items of the field definitions this object kept from its last table (KeepsFieldsFor),
  // those stay, with their ids and offsets, and fieldDefs is dropped.
  void CreateTable(TKMRCursor& cursor, std::shared_ptr<TKMRFieldDefs> fieldDefs, const TKMRIndexDefs& indexDefs,
                   const TKMRConstraintDefs& constraintDefs);
  // Whether the field definitions held (kept by Recycle) are item for item the items of fieldDefs.
  bool KeepsFieldsFor(const TKMRFieldDefs& fieldDefs) const;
  // Whether a field of the table is an AUTOINC one (set as the table is created).
  bool HasAutoincFields() const { return hasAutoincFields_; }
  // Every record and key goes, and the BLOB file with them (it is not made again).
  void EmptyTable(TKMRCursor& cursor);
  // Once the table is deleted (out of its database's list, no cursor on it): the object goes back
  // to what a new one is, ready to be made again as another table (CreateTable), keeping its
  // unused pages, its emptied record store for a table of the same record size, its field
  // manager with the field definitions (for a next table of the same items, see CreateTable), its
  // constraint manager emptied of definitions and, from a table of no index and no BLOB field,
  // its index manager and BLOB fields.
  void Recycle();

  int64_t GetTableRecordCount(TKMRCursor& cursor) override;
  void SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo) override;
  int64_t GetRecNoInTableOrder(TKMRCursor& cursor) override;

  // Appends the cursor's record buffer (its id the cursor's current record id); false when the
  // store refuses it.
  bool InsertRecord(TKMRCursor& cursor);
  // Records of a temporary table are never changed or deleted one by one: false.
  bool UpdateRecord(TKMRCursor& cursor);
  bool DeleteRecord(TKMRCursor& cursor);

  bool MemoryOnly;
  std::unique_ptr<TKMRTemporaryPageManager> Pages;
  std::unique_ptr<TKMRTemporaryBlobFile> Blobs;
  // The BLOB fields on record buffers, made with the field definitions.
  std::unique_ptr<TKMRTemporaryBlobFields> BlobFields;

 private:
  // CreateTable's work before the managers are made (fieldCount fields) and after.
  void BeginCreate(TKMRCursor& cursor, int32_t fieldCount);
  void FinishCreate(TKMRCursor& cursor);
  // Makes the table, of no index, constraint or BLOB field, on the managers Recycle kept from the
  // last table of these field definitions, emptied: false, nothing done, when they were not kept
  // or do not serve it (then CreateTable makes them anew).
  bool RenewKeptTable(TKMRCursor& cursor, const TKMRIndexDefs& indexDefs, const TKMRConstraintDefs& constraintDefs);

  bool hasAutoincFields_ = false;
  // The emptied record store kept by Recycle; CreateRecordManager takes it for its record size.
  std::unique_ptr<TKMRTemporaryRecordManager> spareRecords_;
};
