// TKMRProcessTableData: what the table objects of the two process-wide databases ("MEMORY" and
// "TEMP") share. Their records live in stores that cannot be rolled back, so their index pages
// are settled with every change: each operation commits the pages it touched (those of the
// system session, where new trees take their roots, and the caller's) as soon as it succeeds,
// in a transaction or not, and rolls them back when it fails. A session's rollback then finds
// nothing of these tables to drop, and the trees index exactly the records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/table/KMRTableData.h"

class TKMRConstraintDefs;
class TKMRFieldDefs;
class TKMRProcessDatabaseData;
class TKMRIndexDef;
class TKMRIndexDefs;

class TKMRProcessTableData : public TKMRTableData {
 public:
  explicit TKMRProcessTableData(TKMRProcessDatabaseData* database);

  // The cursors that have the table open, in opening order (not owned). The table object stays
  // when the last one closes: it lives until its table is deleted.
  std::vector<TKMRCursor*> Cursors;
  // Joins the cursor list; the table takes the cursor's spelling of its name.
  void OpenTable(TKMRCursor& cursor);
  // Leaves the list; nothing for a cursor that is not in it.
  void CloseTable(TKMRCursor& cursor);
  // Refuses to drop a table another cursor has open (20017) unless forced; the caller then frees
  // the object, which takes its records, BLOB values and pages with it.
  void CheckDeletable(bool force) const;

  // A new index over the records, with the constraint it implies; its object id.
  int32_t AddIndex(TKMRCursor& cursor, TKMRIndexDef& indexDef);
  void DeleteIndex(TKMRCursor& cursor, int32_t indexID);
  // Positions of record bitmaps lie below this limit (the bitmap grows for higher ones).
  int64_t GetRecordPositionLimit(int32_t sessionID) const;
  void RollbackTable(int32_t sessionID) override;
  // Settles the pages of the system session and of sessionID: kept, or dropped after a failure.
  void CommitPages(int32_t sessionID);
  void RollbackPages(int32_t sessionID);

 protected:
  // After the cursor's own change of record id (present: inserted or updated, its content in the
  // cursor's record buffer; else deleted): a table-order bitmap of that cursor that was current
  // before the change (generationBefore) takes the record's bit by the cursor's filter and stays
  // current, so the cursor's next count or filtered step need not rebuild it. Other cursors'
  // bitmaps turn stale with the generation.
  void KeepCursorBitmap(TKMRCursor& cursor, uint64_t generationBefore, const TKMRRecordID& id, bool present);
  // The field, index and constraint managers over the page manager, with new object ids;
  // checkConstraintKinds refuses kinds other than PRIMARY KEY, UNIQUE, NOT NULL and CHECK (30040).
  void MakeManagers(const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                    const TKMRConstraintDefs& constraintDefs, bool checkConstraintKinds);
  // The same with fieldDefs taken over, not copied: the field manager keeps the list itself (its
  // names must differ, nothing checks them again).
  void MakeManagers(std::shared_ptr<TKMRFieldDefs> fieldDefs, const TKMRIndexDefs& indexDefs,
                    const TKMRConstraintDefs& constraintDefs, bool checkConstraintKinds);
  // The index and constraint managers as MakeManagers makes them, over the field definitions the
  // field manager holds already, ids and offsets given: only its counters are made again.
  void MakeManagersOverKeptFields(const TKMRIndexDefs& indexDefs, const TKMRConstraintDefs& constraintDefs);
  // The indexes' trees, made empty / emptied, settled.
  void BuildIndexes(int32_t sessionID);
  void EmptyIndexes(int32_t sessionID);

 private:
  // MakeManagers' work once the field manager holds its field definitions.
  // fieldsReady: the fields have their ids and offsets already.
  void MakeManagersOverFields(const TKMRIndexDefs& indexDefs, const TKMRConstraintDefs& constraintDefs,
                              bool checkConstraintKinds, bool fieldsReady = false);

  // DatabaseData as the process-wide database it is (not owned).
  TKMRProcessDatabaseData* processDatabase_;
};
