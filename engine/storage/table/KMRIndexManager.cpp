/*
 * Keeps a table's index definitions, the index objects opened from them and the generation stamps
 * of temporary indexes in step. IndexDefs is the lasting list; an object in OpenIndexes works on
 * its own copy of a definition, so a root page or column name changed on one side has to be
 * carried to the other. Calls name an index by object id, and GetIndex opens it on demand. Record
 * changes run through all definitions, after which MarkIndexesCurrent may be called;
 * RebuildStaleTemporaryIndexes belongs before a temporary index is used.
 */
#include "engine/storage/table/KMRIndexManager.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/btree/KMRBTreeRecordIndex.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRIndexPositionCache.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/variant/KMRUniqueName.h"
#include "platform/rtl/CaseMapping.h"

TKMRBaseIndexManager::TKMRBaseIndexManager(TKMRTableData* tableData, TKMRPageManager* pageManager,
                                           TKMRPageManager* temporaryPageManager)
    : TableData(tableData), PageManager(pageManager), TemporaryPageManager(temporaryPageManager) {}

TKMRBaseIndexManager::~TKMRBaseIndexManager() = default;

// Gives a position in IndexDefs, or -1. Deleting a definition shifts the later ones, so callers
// look the position up again by id instead of keeping it.
int32_t TKMRBaseIndexManager::IndexOfID(int32_t indexID) const {
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i)
    if (IndexDefs->GetItem(i)->ObjectID == indexID) return i;
  return -1;
}

const TKMRIndexDef* TKMRBaseIndexManager::FindDef(int32_t indexID) const {
  const int32_t at = IndexOfID(indexID);
  return at < 0 ? nullptr : IndexDefs->GetItem(at);
}

uint64_t TKMRBaseIndexManager::Generation() const { return TableData ? TableData->Generation.load() : 0; }

void TKMRBaseIndexManager::LoadFromStream(rtl::TStream& stream) { IndexDefs->LoadFromStream(stream); }

void TKMRBaseIndexManager::SaveToStream(rtl::TStream& stream) const { IndexDefs->SaveToStream(stream); }

void TKMRBaseIndexManager::LoadIndexDefs(const TKMRIndexDefs& indexDefs) { IndexDefs->Assign(indexDefs); }

// The page manager made by TemporaryPageSource is stored, so later calls reuse it. If the source
// returns null, this call falls back to PageManager and the next one asks the source again.
TKMRPageManager* TKMRBaseIndexManager::GetPageManager(const TKMRIndexDef& indexDef) const {
  if (!indexDef.IsTemporary()) return PageManager;
  if (!TemporaryPageManager && TemporaryPageSource) TemporaryPageManager = TemporaryPageSource();
  return TemporaryPageManager ? TemporaryPageManager : PageManager;
}

TKMRIndex* TKMRBaseIndexManager::FindOpenIndex(int32_t indexID) const {
  for (const auto& index : OpenIndexes)
    if (index->IndexDef && index->IndexDef->ObjectID == indexID) return index.get();
  return nullptr;
}

TKMRIndex* TKMRBaseIndexManager::GetIndex(int32_t indexID) {
  if (TKMRIndex* open = FindOpenIndex(indexID)) return open;
  return OpenIndex(indexID);
}

// Does not look for an object already open under this id, which is why GetIndex asks FindOpenIndex
// first. The returned pointer survives growth of OpenIndexes, since the vector moves the owning
// pointers and not the indexes, but it dangles after CloseIndex.
TKMRIndex* TKMRBaseIndexManager::OpenIndex(int32_t indexID) {
  const TKMRIndexDef* def = FindDef(indexID);
  if (!def) RaiseKMR(20018, "Index not found");
  auto index = std::make_unique<TKMRBTreeRecordIndex>(this);
  index->OpenIndex(*def);
  OpenIndexes.push_back(std::move(index));
  return OpenIndexes.back().get();
}

void TKMRBaseIndexManager::CloseIndex(int32_t indexID) {
  auto it = std::find_if(OpenIndexes.begin(), OpenIndexes.end(),
                         [&](const auto& index) { return index->IndexDef && index->IndexDef->ObjectID == indexID; });
  if (it != OpenIndexes.end()) OpenIndexes.erase(it);
}

int32_t TKMRBaseIndexManager::CreateIndex(int32_t sessionID, bool indexRecords, TKMRIndexDef& indexDef) {
  indexDef.ObjectID = NextObjectID ? NextObjectID() : IndexDefs->GetCount() + 1;
  // The definition is listed before the tree is built, because BuildIndex finds it by id to store
  // the result, or to remove it when the build fails.
  IndexDefs->AddIndexDef()->Assign(indexDef);
  BuildIndex(sessionID, indexRecords, indexDef);
  return indexDef.ObjectID;
}

// Builds through a local index object that is not added to OpenIndexes; the first later use opens
// one from the finished definition. On failure the definition leaves the list and the exception
// goes on, so no entry without a tree remains.
void TKMRBaseIndexManager::BuildIndex(int32_t sessionID, bool indexRecords, TKMRIndexDef& indexDef) {
  const int32_t id = indexDef.ObjectID;
  try {
    TKMRBTreeRecordIndex index(this);
    index.CreateIndex(sessionID, indexRecords, indexDef);
    // Creation writes the root page into indexDef, which is the caller's object. Without this copy
    // the listed definition would lack the root, and a later OpenIndex would start from the wrong
    // page.
    if (const int32_t at = IndexOfID(id); at >= 0) IndexDefs->EditItem(at)->Assign(indexDef);
  } catch (...) {
    const int32_t at = IndexOfID(id);
    if (at >= 0) IndexDefs->Delete(at);
    throw;
  }
  // A temporary index without a stamp counts as stale, so a newly built one would be rebuilt at
  // once if this were left out.
  if (indexDef.IsTemporary()) stamps_[id] = Generation();
}

void TKMRBaseIndexManager::BuildAllIndexes(int32_t sessionID, bool indexRecords) {
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i) {
    // BuildIndex assigns its argument to the listed definition and may delete that definition on
    // failure. A separate copy keeps the argument valid in both cases.
    TKMRIndexDef copy;
    copy.Assign(*IndexDefs->GetItem(i));
    BuildIndex(sessionID, indexRecords, copy);
  }
}

// The definition goes last: GetIndex may need it to open the index, and if dropping the tree
// throws, the index is still listed.
void TKMRBaseIndexManager::DropIndex(int32_t sessionID, int32_t indexID) {
  GetIndex(indexID)->DropIndex(sessionID);
  CloseIndex(indexID);
  const int32_t at = IndexOfID(indexID);
  if (at >= 0) IndexDefs->Delete(at);
  stamps_.erase(indexID);
}

void TKMRBaseIndexManager::EmptyIndex(int32_t sessionID, int32_t indexID) {
  GetIndex(indexID)->EmptyIndex(sessionID);
  // The next use opens a new object from the listed definition, with no state left over from
  // before the emptying.
  CloseIndex(indexID);
}

void TKMRBaseIndexManager::EmptyAllIndexes(int32_t sessionID) {
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i) EmptyIndex(sessionID, IndexDefs->GetItem(i)->ObjectID);
}

// Temporary indexes receive the key too, stale or not. This is what allows MarkIndexesCurrent to
// stamp them without a rebuild after the change.
void TKMRBaseIndexManager::InsertKeys(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) {
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i)
    GetIndex(IndexDefs->GetItem(i)->ObjectID)->InsertKey(sessionID, recordBuffer, recordID);
}

void TKMRBaseIndexManager::UpdateKeys(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer,
                                      const TKMRRecordID& recordID, bool beforeWrite) {
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i)
    GetIndex(IndexDefs->GetItem(i)->ObjectID)->UpdateKey(sessionID, oldBuffer, newBuffer, recordID, beforeWrite);
}

void TKMRBaseIndexManager::DeleteKeys(int32_t sessionID, const TKMRRecordID& recordID, uint8_t* buffer) {
  TKMRGetRecordInfo info;
  info.GetRecordMode = grmCurrent;
  info.RecordID = recordID;
  info.RecordBuffer = buffer;
  // The keys to remove are derived from the stored field values, so this has to run while the
  // record can still be read. The caller's buffer is overwritten with it.
  TableData->RecordManager->GetRecord(sessionID, info);
  if (info.Result == grError) return;
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i)
    GetIndex(IndexDefs->GetItem(i)->ObjectID)->DeleteKey(sessionID, buffer, recordID);
}

// Checks nothing itself. With a stamp of 7 and a generation of 8 the stamp becomes 8, so calling
// this after a change that bypassed the key methods would hide an outdated tree from IsStale.
void TKMRBaseIndexManager::MarkIndexesCurrent() {
  for (auto& [id, stamp] : stamps_) stamp = Generation();
}

void TKMRBaseIndexManager::GetRecordInIndexOrder(int32_t sessionID, TKMRGetRecordInfo& info,
                                                 TKMRIndexPositionCache* cache, int64_t stamp) {
  TKMRIndex* index = GetIndex(info.IndexID);
  // Before the first or after the last record there is no current record to verify, so the step
  // goes straight to the index.
  if (!info.BeforeFirst && !info.AfterLast) {
    // The check works on a copy, so info keeps the requested direction and its own result while
    // the current record is read.
    TKMRGetRecordInfo read = info;
    read.GetRecordMode = grmCurrent;
    read.BeforeFirst = false;
    read.AfterLast = false;
    read.Result = grOK;
    // A record the cache placed at the table's present generation is there (it was read when the
    // cache was stored, and every change moves the generation on): the step starts from the kept
    // path without reading it first. A step that meets the end leaves the record read into the
    // buffer, as the read before the step would have.
    if (cache && index->IndexDef && cache->IsValidFor(index->IndexDef->ObjectID, info.RecordID, stamp)) {
      index->GetRecord(sessionID, info, cache, stamp);
      if (info.Result == grBOF || info.Result == grEOF) TableData->RecordManager->GetRecord(sessionID, read);
      return;
    }
    TableData->RecordManager->GetRecord(sessionID, read);
    // The current record is gone, so its place in the order is found from the key still in the
    // record buffer together with the record id.
    if (read.Result == grError) {
      index->GetRecordFromKey(sessionID, info, cache, stamp);
      return;
    }
  }
  index->GetRecord(sessionID, info, cache, stamp);
}

int32_t TKMRBaseIndexManager::FindIndexForFields(const std::vector<std::string>& fieldNames,
                                                 const std::vector<std::string>& directions,
                                                 const std::vector<std::string>& cases, int32_t sessionID,
                                                 const TKMRFieldDefs& fieldDefs) const {
  return IndexDefs->FindIndexForFields(&fieldNames, &directions, &cases, &fieldDefs, sessionID);
}

int32_t TKMRBaseIndexManager::CreateTemporaryIndex(int32_t sessionID, const std::vector<std::string>& fieldNames,
                                                   const std::vector<std::string>& directions,
                                                   const std::vector<std::string>& cases) {
  TKMRIndexDef def;
  // Names are drawn until one is not in IndexDefs, since the definition is about to be added to
  // that list.
  do def.Name = MakeUniqueName("TEMPORARY_INDEX_");
  while (IndexDefs->FindByName(def.Name));
  def.Temporary = TKMRIndexDef::kTemporary;
  // Ordering fields may hold equal values in many records, so the index must accept duplicate
  // keys.
  def.Unique = 0;
  def.Primary = 0;
  def.BuildFromLists(fieldNames, directions, cases);
  def.SessionID = sessionID;
  def.ChangeCounter = TableData->RecordManager->ChangeCounter;
  return CreateIndex(sessionID, true, def);
}

// A result of -1 from the search means no index fits: created becomes true and a new one is built.
// Otherwise the found index is returned without a staleness check, which is left to
// RebuildStaleTemporaryIndexes.
int32_t TKMRBaseIndexManager::FindOrCreateTemporaryIndex(int32_t sessionID, const std::vector<std::string>& fieldNames,
                                                         const std::vector<std::string>& directions,
                                                         const std::vector<std::string>& cases,
                                                         const TKMRFieldDefs& fieldDefs, bool& created) {
  const int32_t found = FindIndexForFields(fieldNames, directions, cases, sessionID, fieldDefs);
  created = found == -1;
  return created ? CreateTemporaryIndex(sessionID, fieldNames, directions, cases) : found;
}

// A permanent index is not stale whatever the stamps say. A temporary one stamped 41 is stale at
// generation 42, and so is one with no stamp, such as a definition that was loaded and not built
// here.
bool TKMRBaseIndexManager::IsStale(const TKMRIndexDef& indexDef) const {
  auto it = stamps_.find(indexDef.ObjectID);
  return indexDef.IsTemporary() && (it == stamps_.end() || it->second != Generation());
}

void TKMRBaseIndexManager::RebuildStaleTemporaryIndexes(int32_t sessionID, bool& rebuilt) {
  rebuilt = false;
  // A nested call made while an index is being rebuilt returns at once with rebuilt false, instead
  // of starting the same rebuild again.
  if (Rebuilding) return;
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i) {
    if (!IsStale(*IndexDefs->GetItem(i))) continue;
    TKMRIndexDef* def = IndexDefs->EditItem(i);
    Rebuilding = true;
    try {
      // The temporary store is changed in place (never rolled back), so the old tree is whole and
      // can be dropped before the new one is built.
      TKMRIndex* index = GetIndex(def->ObjectID);
      index->RebuildIndex(sessionID);
      // The rebuild leaves the new root in the open object's own definition. The listed one must
      // follow, or an index reopened later would start from the dropped tree.
      def->RootPage = index->IndexDef->RootPage;
      def->ChangeCounter = TableData->RecordManager->ChangeCounter;
      // Stamped after the rebuild has succeeded; if it throws, the index stays stale and the next
      // call tries again.
      stamps_[def->ObjectID] = Generation();
    } catch (...) {
      // Left set, the flag would make every later call return early and stale indexes would stay
      // in use.
      Rebuilding = false;
      throw;
    }
    Rebuilding = false;
    rebuilt = true;
  }
}

void TKMRBaseIndexManager::RenameIndexColumns(const std::string& oldName, const std::string& newName) {
  const std::string oldUpper = rtl::AnsiUpperCase(oldName);
  for (int32_t i = 0; i < IndexDefs->GetCount(); ++i) {
    const TKMRIndexDef* def = IndexDefs->GetItem(i);
    for (int32_t c = 0; c < def->GetColumnCount(); ++c)
      if (rtl::AnsiUpperCase(def->GetColumn(c)->FieldName) == oldUpper) {
        TKMRIndexDef* own = IndexDefs->EditItem(i);
        own->GetColumn(c)->FieldName = newName;
        // The remaining columns and the refresh below must read the edited definition, so def
        // follows the object EditItem returned.
        def = own;
      }
    // An open index holds a copy with the old column name, so it takes the definition again. An
    // index not open needs nothing, as it will copy the renamed one.
    if (TKMRIndex* open = FindOpenIndex(def->ObjectID)) open->OpenIndex(*def);
  }
}
