// TKMRBaseIndexManager: the indexes of one table. It holds the index definitions, opens an index
// object the first time an index is used, creates, builds, drops and empties indexes, makes
// temporary indexes for ordering and searching, fans every record change out to all indexes and
// rebuilds temporary indexes that went stale.
//
// Temporary indexes live in pages of their own page manager and are stamped with the table's
// generation (a 64-bit number that only rises): the table object marks them current after every
// record change that went through all indexes (MarkIndexesCurrent); one whose stamp differs from
// the generation is rebuilt before it is used. After a rollback the table object drops its
// temporary indexes' pages by rebuilding them (RebuildStaleTemporaryIndexes after the reload).
//
// Errors: 20018 "Index not found".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/table/KMRIndex.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "platform/rtl/Stream.h"

class TKMRFieldDefs;
class TKMRIndexPositionCache;
class TKMRPageManager;
class TKMRTableData;

class TKMRBaseIndexManager {
 public:
  TKMRBaseIndexManager(TKMRTableData* tableData, TKMRPageManager* pageManager, TKMRPageManager* temporaryPageManager);
  ~TKMRBaseIndexManager();
  TKMRBaseIndexManager(const TKMRBaseIndexManager&) = delete;
  TKMRBaseIndexManager& operator=(const TKMRBaseIndexManager&) = delete;

  TKMRTableData* TableData;  // not owned
  std::unique_ptr<TKMRIndexDefs> IndexDefs = std::make_unique<TKMRIndexDefs>();
  std::vector<std::unique_ptr<TKMRIndex>> OpenIndexes;
  TKMRPageManager* PageManager;           // not owned
  // Not owned. Nil: the temporary indexes live with the others, unless TemporaryPageSource makes
  // their page manager the first time one is used (a disk table's opens need none).
  mutable TKMRPageManager* TemporaryPageManager;
  std::function<TKMRPageManager*()> TemporaryPageSource;
  bool Rebuilding = false;
  // New object ids (the database object's counter).
  std::function<int32_t()> NextObjectID;
  // Not owned; nil but while an index is built whose order the caller expects: the positions of
  // the table's records in walk order, in the order of the index's keys. The build takes that
  // order when it checks out (KMRBTreeArrangeEntries) and sorts the keys otherwise.
  const std::vector<int32_t>* BuildOrder = nullptr;

  void LoadFromStream(rtl::TStream& stream);
  void SaveToStream(rtl::TStream& stream) const;
  void LoadIndexDefs(const TKMRIndexDefs& indexDefs);

  TKMRPageManager* GetPageManager(const TKMRIndexDef& indexDef) const;
  TKMRIndex* FindOpenIndex(int32_t indexID) const;
  TKMRIndex* GetIndex(int32_t indexID);
  TKMRIndex* OpenIndex(int32_t indexID);
  void CloseIndex(int32_t indexID);
  // A new object id for indexDef, a copy in IndexDefs, built; the object id.
  int32_t CreateIndex(int32_t sessionID, bool indexRecords, TKMRIndexDef& indexDef);
  void BuildIndex(int32_t sessionID, bool indexRecords, TKMRIndexDef& indexDef);
  void BuildAllIndexes(int32_t sessionID, bool indexRecords);
  void DropIndex(int32_t sessionID, int32_t indexID);
  void EmptyIndex(int32_t sessionID, int32_t indexID);
  void EmptyAllIndexes(int32_t sessionID);

  void InsertKeys(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID);
  void UpdateKeys(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer, const TKMRRecordID& recordID,
                  bool beforeWrite);
  // Removes the keys of the stored record recordID (read into buffer first); nothing when the
  // record does not exist.
  void DeleteKeys(int32_t sessionID, const TKMRRecordID& recordID, uint8_t* buffer);
  // Every temporary index reflects the table's current generation.
  void MarkIndexesCurrent();
  void GetRecordInIndexOrder(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache,
                             int64_t stamp);

  int32_t FindIndexForFields(const std::vector<std::string>& fieldNames, const std::vector<std::string>& directions,
                             const std::vector<std::string>& cases, int32_t sessionID,
                             const TKMRFieldDefs& fieldDefs) const;
  int32_t CreateTemporaryIndex(int32_t sessionID, const std::vector<std::string>& fieldNames,
                               const std::vector<std::string>& directions, const std::vector<std::string>& cases);
  int32_t FindOrCreateTemporaryIndex(int32_t sessionID, const std::vector<std::string>& fieldNames,
                                     const std::vector<std::string>& directions, const std::vector<std::string>& cases,
                                     const TKMRFieldDefs& fieldDefs, bool& created);
  void RebuildStaleTemporaryIndexes(int32_t sessionID, bool& rebuilt);
  bool IsStale(const TKMRIndexDef& indexDef) const;
  // Index columns on oldName take newName (names compared as field names are).
  void RenameIndexColumns(const std::string& oldName, const std::string& newName);

 private:
  uint64_t Generation() const;
  int32_t IndexOfID(int32_t indexID) const;
  const TKMRIndexDef* FindDef(int32_t indexID) const;
  std::map<int32_t, uint64_t> stamps_;  // temporary index id -> generation it reflects
};
