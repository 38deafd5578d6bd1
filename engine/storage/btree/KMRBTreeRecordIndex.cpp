#include "engine/storage/btree/KMRBTreeRecordIndex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreeBulkLoad.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/table/KMRIndexManager.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRIndexPositionCache.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/cursor/KMRScanCondition.h"

namespace {

// The key of a record buffer into key, which is kept from row to row: BuildKey writes every byte
// of a key (its parts lie end to end from the first byte), so only the bytes a resize adds are
// zeroed, as AllocKey would give them.
void BuildRowKey(TKMRRecordKeyRef& keyRef, std::vector<uint8_t>& key, const uint8_t* recordBuffer) {
  key.resize(static_cast<size_t>(keyRef.KeySize > 0 ? keyRef.KeySize : 1));
  keyRef.BuildKey(recordBuffer, key.data());
}

constexpr int32_t kSystemSession = -2;
// The bytes of a record id an entry's reference holds.
constexpr size_t kRecordRefSize = 6;

// Sets the layout's compared column count (and partial lengths) for one call and puts them back.
class ColumnScope {
 public:
  ColumnScope(TKMRRecordKeyRef& keyRef, int32_t columnCount)
      : keyRef_(keyRef), saved_(keyRef.CompareColumnCount), savedCount_(keyRef.PartialLengths.size()),
        wholeValues_(std::all_of(keyRef.PartialLengths.begin(), keyRef.PartialLengths.end(),
                                 [](int32_t n) { return n == -1; })) {
    // Lengths that all compare whole values (the usual state) are put back without a copy.
    if (!wholeValues_) savedLengths_ = keyRef.PartialLengths;
    if (columnCount > 0 && columnCount <= keyRef.GetColumnCount()) keyRef.CompareColumnCount = columnCount;
  }
  // Whether every partial length compared the whole value when the scope began.
  bool WholeValues() const { return wholeValues_; }
  ~ColumnScope() {
    keyRef_.CompareColumnCount = saved_;
    if (wholeValues_)
      keyRef_.PartialLengths.assign(savedCount_, -1);
    else
      keyRef_.PartialLengths = std::move(savedLengths_);
  }
  ColumnScope(const ColumnScope&) = delete;
  ColumnScope& operator=(const ColumnScope&) = delete;

 private:
  TKMRRecordKeyRef& keyRef_;
  int32_t saved_;
  size_t savedCount_;
  bool wholeValues_;
  std::vector<int32_t> savedLengths_;
};

}  // namespace

TKMRBTreeRecordIndex::TKMRBTreeRecordIndex(TKMRBaseIndexManager* indexManager) : TKMRIndex(indexManager) {}

TKMRBTreeRecordIndex::~TKMRBTreeRecordIndex() = default;

TKMRPageManager* TKMRBTreeRecordIndex::Pages() const { return IndexManager->GetPageManager(*IndexDef); }

void TKMRBTreeRecordIndex::PrepareKeyRef() {
  KeyRef = std::make_unique<TKMRRecordKeyRef>();
  KeyRef->Prepare(*IndexDef, IndexManager->TableData);
  KeyRef->RefSize = 6;
  tree_ = std::make_unique<TKMRBTree>(Pages(), KeyRef.get());
  // Numbered for the key-search walks whose kept pages belong to it.
  static std::atomic<uint32_t> trees{0};
  tree_->Number = trees.fetch_add(1, std::memory_order_relaxed) + 1;
}

TKMRBTree& TKMRBTreeRecordIndex::Tree() {
  tree_->RootPageNo = IndexDef->RootPage;
  return *tree_;
}

int32_t TKMRBTreeRecordIndex::Root(int32_t noTreeCode) const {
  if (!IndexDef || IndexDef->RootPage < 0) RaiseKMR(noTreeCode, "Invalid page number");
  tree_->RootPageNo = IndexDef->RootPage;
  return IndexDef->RootPage;
}

void TKMRBTreeRecordIndex::CommitTemporary(int32_t sessionID) {
  if (IndexDef->IsTemporary()) Pages()->Commit(sessionID);
}

void TKMRBTreeRecordIndex::CreateIndex(int32_t sessionID, bool indexRecords, TKMRIndexDef& indexDef) {
  TKMRIndex::CreateIndex(sessionID, indexRecords, indexDef);
  PrepareKeyRef();
  const int32_t creator = indexRecords ? sessionID : kSystemSession;
  tree_->CreateTree(creator);
  IndexDef->RootPage = tree_->RootPageNo;
  indexDef.RootPage = tree_->RootPageNo;
  if (!indexRecords) return CommitTemporary(creator);
  // The key and record id of every record of the table, sorted, then loaded into the tree.
  TKMRTableData* table = IndexManager->TableData;
  std::vector<uint8_t> buffer(static_cast<size_t>(table->FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  const size_t keySize = static_cast<size_t>(KeyRef->KeySize), entrySize = keySize + sizeof(TKMRRecordID);
  std::vector<uint8_t> keys;
  TKMRGetRecordInfo info;
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  info.RecordBuffer = buffer.data();
  keys.reserve(static_cast<size_t>(std::max<int64_t>(table->RecordManager->RecordCount, 0)) * entrySize);
  // A walk: the records of a page are read under one pin of it.
  table->RecordManager->WalkRecords(sessionID, info, [&] {
    keys.resize(keys.size() + entrySize);
    uint8_t* entry = keys.data() + keys.size() - entrySize;
    KeyRef->BuildKey(buffer.data(), entry);
    std::memcpy(entry + keySize, &info.RecordID, sizeof(TKMRRecordID));
    return true;
  });
  TKMRBTreeBulkEntries entries;
  entries.reserve(keys.size() / entrySize);
  for (size_t at = 0; at < keys.size(); at += entrySize) entries.push_back(keys.data() + at);
  // An order the caller knows (IndexManager->BuildOrder) is taken when it checks out.
  const std::vector<int32_t>* order = IndexManager->BuildOrder;
  if (!order || !KMRBTreeArrangeEntries(*KeyRef, sessionID, entries, *order))
    KMRBTreeSortEntries(*KeyRef, sessionID, entries);
  // Rows already there may repeat a key: a unique index over them is refused, never built with
  // duplicates a later insert would be checked against. Temporary indexes order rows only.
  if ((IndexDef->Unique || IndexDef->Primary) && !IndexDef->IsTemporary()) {
    for (size_t i = 1; i < entries.size(); ++i) {
      if (KeyRef->CompareKeys(entries[i - 1], entries[i], true, sessionID, entries[i - 1] + keySize,
                              entries[i] + keySize) == 0)
        RaiseKMR(kIndexDuplicateKeyCode, "Cannot create unique index '%s'. Duplicate key found", {IndexDef->Name});
    }
  }
  KMRBTreeBulkLoad(*tree_, sessionID, entries);
  CommitTemporary(sessionID);
}

void TKMRBTreeRecordIndex::OpenIndex(const TKMRIndexDef& indexDef) {
  TKMRIndex::OpenIndex(indexDef);
  PrepareKeyRef();
  tree_->RootPageNo = IndexDef->RootPage;
}

void TKMRBTreeRecordIndex::DropIndex(int32_t sessionID) {
  Root(20119);
  tree_->DropTree(sessionID);
  CommitTemporary(sessionID);
}

void TKMRBTreeRecordIndex::EmptyIndex(int32_t sessionID) {
  Root(20120);
  tree_->EmptyTree(sessionID);
  CommitTemporary(sessionID);
}

void TKMRBTreeRecordIndex::RebuildIndex(int32_t sessionID) {
  DropIndex(sessionID);
  CreateIndex(sessionID, true, *IndexDef);
}

void TKMRBTreeRecordIndex::ReadRecordIDsInOrder(int32_t sessionID, std::vector<TKMRRecordID>& ids) {
  ids.clear();
  TKMRKeyPath path;
  if (!FindFirstPath(sessionID, path)) return;
  const auto take = [&](const TKMRBTreePage& leaf) {
    if (!leaf.IsLeaf())
      RaiseKMR(kIndexUnevenDepthCode, "Index integrity error. Uneven depth. PageNo=%d", {leaf.PageNo()});
    for (int32_t i = 0; i < leaf.Count(); ++i) {
      TKMRRecordID id;
      std::memcpy(&id, leaf.RefAddress(i), sizeof id);
      ids.push_back(id);
    }
  };
  if (path.LevelCount < 2) {
    take(*tree_->OpenLevel(sessionID, path, 0));
    return;
  }
  // The leaves in order are the children of the level above them, node by node along that level:
  // each node's leaves are read ahead together (adjacent pages with one access).
  std::set<int32_t> visited;
  std::vector<int32_t> leaves;
  int32_t nodeNo = path.Levels[static_cast<size_t>(path.LevelCount - 2)].PageNo;
  // The level above the leaves is the root's alone, or has no root on it.
  const TKMRBTreePageRole nodeRole = path.LevelCount == 2 ? TKMRBTreePageRole::Root : TKMRBTreePageRole::Child;
  while (nodeNo != -1) {
    if (!visited.insert(nodeNo).second)
      RaiseKMR(kIndexCircularLevelCode, "Index integrity error. Circular links. PageNo=%d", {nodeNo});
    {
      TKMRBTreePagePtr node =
          TKMRBTreePage::OpenPage(tree_->PageManager, tree_->KeyRef, sessionID, nodeNo, nodeRole);
      if (node->IsLeaf()) RaiseKMR(kIndexUnevenDepthCode, "Index integrity error. Uneven depth. PageNo=%d", {nodeNo});
      leaves.clear();
      for (int32_t i = 0; i < node->Count(); ++i) leaves.push_back(node->ChildPage(i));
      nodeNo = node->NextPage();
    }
    tree_->PageManager->ReadAhead(sessionID, leaves);
    for (const int32_t leafNo : leaves)
      take(*TKMRBTreePage::OpenPage(tree_->PageManager, tree_->KeyRef, sessionID, leafNo, TKMRBTreePageRole::Child));
  }
}

bool TKMRBTreeRecordIndex::FindFirstPath(int32_t sessionID, TKMRKeyPath& path) {
  path.Clear();
  Root(20121);
  return tree_->FindFirst(sessionID, path, 20121);
}

bool TKMRBTreeRecordIndex::FindLastPath(int32_t sessionID, TKMRKeyPath& path) {
  path.Clear();
  Root(20122);
  return tree_->FindLast(sessionID, path, 20122);
}

bool TKMRBTreeRecordIndex::MoveNext(int32_t sessionID, TKMRKeyPath& path) {
  return tree_->MoveNext(sessionID, path, 20069, 20070);
}

bool TKMRBTreeRecordIndex::MovePrior(int32_t sessionID, TKMRKeyPath& path) {
  return tree_->MovePrior(sessionID, path, 20069, 20071);
}

TKMRRecordID TKMRBTreeRecordIndex::RefAtPath(int32_t sessionID, const TKMRKeyPath& path) {
  uint8_t ref[6];
  tree_->ReadEntryAtPath(sessionID, path, nullptr, ref, 20068);
  TKMRRecordID id;
  std::memcpy(&id, ref, 6);
  return id;
}

TKMRRecordID TKMRBTreeRecordIndex::RefPlaced(TKMRIndexScanState& state, const uint8_t* ref) {
  // The scan's first entry: RefInScan's first read of a leaf, the id already in hand.
  const TKMRKeyPath& path = state.Path;
  if (path.LevelCount <= 0) RaiseKMR(20068, "Index error: invalid position");
  const TKMRKeyPathLevel& leaf = path.Levels[static_cast<size_t>(path.LevelCount - 1)];
  if (leaf.PageNo != state.Leaf.PageNo && leaf.PageNo != state.EnteredPageNo) state.EnteredPageNo = leaf.PageNo;
  TKMRRecordID id;
  std::memcpy(&id, ref, kRecordRefSize);
  return id;
}

TKMRRecordID TKMRBTreeRecordIndex::RefInScan(int32_t sessionID, TKMRIndexScanState& state) {
  const TKMRKeyPath& path = state.Path;
  if (path.LevelCount <= 0) return RefAtPath(sessionID, path);  // raises
  const TKMRKeyPathLevel& leaf = path.Levels[static_cast<size_t>(path.LevelCount - 1)];
  if (leaf.PageNo != state.Leaf.PageNo) {
    if (leaf.PageNo != state.EnteredPageNo) {
      state.EnteredPageNo = leaf.PageNo;
      return RefAtPath(sessionID, path);
    }
    ReadLeafRecordIDs(sessionID, path, -1, state.Leaf);
  }
  if (leaf.EntryNo < 0 || static_cast<size_t>(leaf.EntryNo) >= state.Leaf.IDs.size())
    return RefAtPath(sessionID, path);  // raises
  return state.Leaf.IDs[static_cast<size_t>(leaf.EntryNo)];
}

void TKMRBTreeRecordIndex::ReadLeafRecordIDs(int32_t sessionID, const TKMRKeyPath& path, int64_t generation,
                                             TKMRLeafRecordIDs& leaf) {
  Root(20123);
  leaf.PageNo = -1;
  std::vector<uint8_t> refs;
  tree_->ReadLeafRefs(sessionID, path, refs, 20068);
  const auto refSize = static_cast<size_t>(KeyRef->RefSize);
  leaf.IDs.resize(refSize ? refs.size() / refSize : 0);
  for (size_t i = 0; i < leaf.IDs.size(); ++i) std::memcpy(&leaf.IDs[i], refs.data() + i * refSize, 6);
  leaf.IndexObjectID = IndexDef->ObjectID;
  leaf.Generation = generation;
  leaf.PageNo = path.Levels[static_cast<size_t>(path.LevelCount - 1)].PageNo;
}

void TKMRBTreeRecordIndex::Edge(TKMRGetRecordInfo& info, bool end) {
  info.Result = end ? grEOF : grBOF;
  info.AfterLast = end;
  info.BeforeFirst = !end;
}

void TKMRBTreeRecordIndex::Arrive(int32_t sessionID, TKMRGetRecordInfo& info, const TKMRKeyPath& path,
                                  TKMRIndexPositionCache* cache, int64_t stamp) {
  ArriveAt(sessionID, info, RefAtPath(sessionID, path), path, cache, stamp);
}

void TKMRBTreeRecordIndex::ArriveAt(int32_t sessionID, TKMRGetRecordInfo& info, const TKMRRecordID& recordID,
                                    const TKMRKeyPath& path, TKMRIndexPositionCache* cache, int64_t stamp) {
  info.Result = grOK;
  info.BeforeFirst = false;
  info.AfterLast = false;
  info.RecordID = recordID;
  bool read = true;
  if (info.RecordBuffer) {
    TKMRGetRecordInfo record = info;
    record.GetRecordMode = grmCurrent;
    IndexManager->TableData->RecordManager->GetRecord(sessionID, record);
    read = record.Result == grOK;
  }
  // The cache keeps only a record that was read: a step from it takes the record to be there.
  if (cache) {
    if (read)
      cache->Store(IndexDef->ObjectID, stamp, info.RecordID, path);
    else
      cache->Invalidate();
  }
  // Every change of a record changes its entries with it, so an entry whose record cannot be read
  // is damage. Answering it as found would leave the buffer on the record before and let the next
  // step start again from that record's key: the walk would come back here for ever.
  if (!read) {
    info.Result = grError;
    RaiseKMR(kIndexRecordMissingCode, "Index error: the record of an entry cannot be read. PageNo=%d, Slot=%d",
             {recordID.PageNo, static_cast<int32_t>(recordID.SlotNo)});
  }
}

void TKMRBTreeRecordIndex::GetRecord(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache,
                                     int64_t stamp) {
  if (info.GetRecordMode == grmCurrent) RaiseKMR(20053, "Invalid 'get record' mode for index: grmCurrent");
  Root(20123);
  TKMRKeyPath path;
  if (info.BeforeFirst || info.AfterLast) {
    // The first (last) entry's id is read in the leaf the descent ends on: the leaf is let go
    // before the record is read, as a second visit of it would.
    TKMRRecordID id;
    {
      const TKMRBTreePagePtr leaf = tree_->OpenEdgeLeaf(sessionID, path, !info.BeforeFirst,
                                                        info.BeforeFirst ? 20121 : 20122);
      if (!leaf) {
        info.Result = grError;
        return;
      }
      std::memcpy(&id, leaf->RefAddress(path.Levels[static_cast<size_t>(path.LevelCount - 1)].EntryNo),
                  kRecordRefSize);
    }
    ArriveAt(sessionID, info, id, path, cache, stamp);
    return;
  }
  bool positioned = false;
  if (cache && cache->IsValidFor(IndexDef->ObjectID, info.RecordID, stamp)) {
    path.Assign(*cache->KeyPath);
    positioned = true;
  } else {
    positioned = FindRecordPath(sessionID, info.RecordID, info.RecordBuffer, path);
  }
  if (!positioned) {
    info.Result = grError;
    return;
  }
  const bool moved = info.GetRecordMode == grmNext ? MoveNext(sessionID, path) : MovePrior(sessionID, path);
  if (!moved) {
    Edge(info, info.GetRecordMode == grmNext);
    return;
  }
  Arrive(sessionID, info, path, cache, stamp);
}

void TKMRBTreeRecordIndex::GetRecordFromKey(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache,
                                            int64_t stamp) {
  Root(20293);
  TKMRMemoryBlock key = KeyRef->AllocKey();
  KeyRef->BuildKey(info.RecordBuffer, key.Bytes());
  const bool next = info.GetRecordMode == grmNext;
  // The entries of an equal key are taken in record id order: start at the first (last) entry of
  // the key and step over those at or before (after) the deleted record's id.
  TKMRKeyPath path;
  bool found = tree_->FindByCondition(sessionID, next, key.Bytes(), next ? scanGreaterOrEqual : scanLessOrEqual, path);
  TKMRMemoryBlock stored = KeyRef->AllocKey();
  while (found) {
    uint8_t ref[6];
    tree_->ReadEntryAtPath(sessionID, path, stored.Bytes(), ref, 20068);
    KeyRef->LastRecordBuffer = info.RecordBuffer;
    const int32_t byKey = KeyRef->CompareKeys(stored.Bytes(), key.Bytes(), true, sessionID, ref, nullptr);
    if (byKey != 0) break;
    const int32_t byID = KeyRef->CompareRefs(ref, reinterpret_cast<const uint8_t*>(&info.RecordID), 6);
    if (next ? byID > 0 : byID < 0) break;
    found = next ? MoveNext(sessionID, path) : MovePrior(sessionID, path);
  }
  if (!found) {
    Edge(info, next);
    return;
  }
  Arrive(sessionID, info, path, cache, stamp);
}

bool TKMRBTreeRecordIndex::FindRecordPath(int32_t sessionID, const TKMRRecordID& recordID, const uint8_t* recordBuffer,
                                          TKMRKeyPath& path) {
  Root(20124);
  path.Clear();
  if (!recordBuffer) return false;
  TKMRMemoryBlock key = KeyRef->AllocKey();
  KeyRef->BuildKey(recordBuffer, key.Bytes());
  return tree_->FindExact(sessionID, key.Bytes(), reinterpret_cast<const uint8_t*>(&recordID), path);
}

int32_t TKMRBTreeRecordIndex::CompareRecordIDs(const TKMRKeyPath* path1, const TKMRKeyPath* path2) {
  if (!path1) RaiseKMR(10384, "Nil pointer occured");
  if (!path2) RaiseKMR(10385, "Nil pointer occured");
  return TKMRKeyPath::Compare(*path1, *path2);
}

int64_t TKMRBTreeRecordIndex::GetRecNo(int32_t sessionID, const TKMRRecordID& recordID, const uint8_t* recordBuffer) {
  TKMRKeyPath path;
  if (!FindRecordPath(sessionID, recordID, recordBuffer, path)) return -1;
  const TKMRKeyPathLevel& leaf = path.Levels[static_cast<size_t>(path.LevelCount - 1)];
  int64_t before = 0;
  tree_->WalkLeaves(sessionID, [&](const TKMRBTreePage& page) {
    if (page.PageNo() == leaf.PageNo) return false;
    before += page.Count();
    return true;
  });
  return before + leaf.EntryNo + 1;
}

void TKMRBTreeRecordIndex::GetRecordByRecNo(int32_t sessionID, TKMRRecordID& recordID, int64_t recNo) {
  TKMRKeyPath path;
  if (!FindFirstPath(sessionID, path)) RaiseKMR(20074, "Cannot retrieve record from empty index");
  int64_t total = 0;
  bool found = false;
  tree_->WalkLeaves(sessionID, [&](const TKMRBTreePage& page) {
    if (recNo >= 1 && total + page.Count() >= recNo) {
      std::memcpy(&recordID, page.RefAddress(static_cast<int32_t>(recNo - total - 1)), 6);
      found = true;
      return false;
    }
    total += page.Count();
    return true;
  });
  if (!found) RaiseKMR(20075, "Cannot set RecNo greater than RecordCount");
}

void TKMRBTreeRecordIndex::FilterDistinctKeys(int32_t sessionID, TKMRRecordBitmap* bitmap, int32_t columnCount) {
  if (!bitmap) RaiseKMR(20076, "Pointer is nil");
  ColumnScope scope(*KeyRef, columnCount);
  TKMRKeyPath path;
  if (!FindFirstPath(sessionID, path)) return;
  TKMRMemoryBlock kept = KeyRef->AllocKey();
  TKMRMemoryBlock current = KeyRef->AllocKey();
  uint8_t keptRef[6] = {};
  uint8_t ref[6];
  bool haveKept = false;
  do {
    if (!bitmap->IsSetAtPath(IndexDef->ObjectID, path)) continue;
    tree_->ReadEntryAtPath(sessionID, path, current.Bytes(), ref, 20068);
    if (haveKept && KeyRef->CompareKeys(current.Bytes(), kept.Bytes(), true, sessionID, ref, keptRef) == 0) {
      bitmap->ExcludeAtPath(IndexDef->ObjectID, path);
      continue;
    }
    std::memcpy(kept.Bytes(), current.Bytes(), static_cast<size_t>(KeyRef->KeySize));
    std::memcpy(keptRef, ref, 6);
    haveKept = true;
  } while (MoveNext(sessionID, path));
}

bool TKMRBTreeRecordIndex::PlaceScanEnd(int32_t sessionID, bool forward, const TKMRScanSearchCondition& cond1,
                                        const TKMRScanSearchCondition* cond2, TKMRIndexScanState& state) {
  const TKMRScanSearchCondition* last = cond2 ? cond2 : &cond1;
  ColumnScope scope(*KeyRef, last->KeyColumnCount);
  KeyRef->SetPartialLengths(static_cast<const uint8_t*>(last->KeyBuffer), cond1.PartialMatch);
  TKMRKeyBuffer endKey(KeyRef->KeySize);
  KeyRef->BuildKey(static_cast<const uint8_t*>(last->KeyBuffer), endKey.Data());
  state.EndPending = false;
  state.HasEnd = true;
  return tree_->FindByCondition(sessionID, !forward, endKey.Data(), last->Operator, state.EndPath);
}

bool TKMRBTreeRecordIndex::NextEntryEndsEquality(int32_t sessionID, const TKMRIndexScanState& state) {
  ColumnScope scope(*KeyRef, state.EndColumnCount);
  KeyRef->SetPartialLengths(nullptr, false);
  return tree_->NextInLeafAbove(sessionID, state.Path, state.EndKey.data(), 20068);
}

bool TKMRBTreeRecordIndex::PlaceWaitingEnd(int32_t sessionID, TKMRIndexScanState& state) {
  ColumnScope scope(*KeyRef, state.EndColumnCount);
  KeyRef->SetPartialLengths(nullptr, false);
  state.EndPending = false;
  state.HasEnd = true;
  return tree_->FindByCondition(sessionID, !state.Forward, state.EndKey.data(), state.EndOperator, state.EndPath);
}

bool TKMRBTreeRecordIndex::FindRecordByCondition(int32_t sessionID, bool fromStart, bool forward,
                                                 const TKMRScanSearchCondition* cond1,
                                                 const TKMRScanSearchCondition* cond2, uint8_t* recordBuffer,
                                                 TKMRRecordID& recordID, TKMRIndexScanState* state) {
  if (!state) RaiseKMR(20077, "Pointer is nil");
  if (fromStart && state->Started) RaiseKMR(20078, "Index error: invalid params");
  Root(20124);
  bool ok = true;
  // The record id of the entry a search from the start placed the scan on, read by the search
  // in its leaf (written by it when placed is set; a step never touches it).
  uint8_t placedRef[kRecordRefSize];
  bool placed = false;
  // A search from the start over one whole-key condition finds an entry that meets it, and the
  // entries that meet one comparison lie in one run: that entry lies within the end, which waits
  // for the first step (a seek that reads the one record it found never needs it). The state
  // keeps the key for it.
  bool endWaits = false;
  if (fromStart || !state->Started) {
    if (!state->Started) state->HasEnd = state->EndPending = false;
    // A lone bound behind the walk (a lower bound walked forward, an upper one backward) holds
    // for every entry from the first found to the tree's end: it needs no end. Not so a partial
    // match, whose cut keys need not order as the whole ones do.
    const bool openEnded = !cond2 && cond1 && !cond1->PartialMatch &&
                           (forward ? cond1->Operator == scanGreater || cond1->Operator == scanGreaterOrEqual
                                    : cond1->Operator == scanLess || cond1->Operator == scanLessOrEqual);
    if (cond1) {
      {
        // BuildKey writes every byte of the key: a scratch buffer needs no clearing.
        TKMRKeyBuffer key(KeyRef->KeySize);
        ColumnScope scope(*KeyRef, cond1->KeyColumnCount);
        KeyRef->SetPartialLengths(static_cast<const uint8_t*>(cond1->KeyBuffer), cond1->PartialMatch);
        KeyRef->BuildKey(static_cast<const uint8_t*>(cond1->KeyBuffer), key.Data());
        state->Path.Clear();
        const bool refFits = static_cast<size_t>(KeyRef->RefSize) == kRecordRefSize;
        ok = tree_->FindByCondition(sessionID, forward, key.Data(), cond1->Operator, state->Path,
                                    fromStart && refFits ? placedRef : nullptr);
        placed = ok && fromStart && refFits;
        const auto keySize = static_cast<size_t>(KeyRef->KeySize);
        endWaits = ok && fromStart && !state->Started && !openEnded && !cond2 && !cond1->PartialMatch &&
                   keySize <= state->EndKey.size();
        if (endWaits) {
          std::memcpy(state->EndKey.data(), key.Data(), keySize);
          state->EndColumnCount = cond1->KeyColumnCount;
          state->EndOperator = cond1->Operator;
        }
      }
      if (ok && !fromStart) {
        TKMRKeyPath current;
        if (!FindRecordPath(sessionID, recordID, recordBuffer, current)) return false;
        const int32_t order = TKMRKeyPath::Compare(current, state->Path);
        if (forward ? order < 0 : order > 0) {
          if (!(forward ? MovePrior(sessionID, state->Path) : MoveNext(sessionID, state->Path))) {
            // The found position is the first in the scan direction: arrive there without a step.
            fromStart = true;
          }
        } else {
          state->Path.Assign(current);
        }
      }
    } else if (fromStart) {
      ok = forward ? FindFirstPath(sessionID, state->Path) : FindLastPath(sessionID, state->Path);
    } else {
      ok = FindRecordPath(sessionID, recordID, recordBuffer, state->Path);
    }
    if (ok && !state->Started && cond1 && !openEnded) {
      if (endWaits) state->EndPending = true;
      else ok = PlaceScanEnd(sessionID, forward, *cond1, cond2, *state);
    }
  }
  if (!ok) return false;
  if (!fromStart) {
    if (state->EndPending && !PlaceWaitingEnd(sessionID, *state)) return false;
    ok = forward ? MoveNext(sessionID, state->Path) : MovePrior(sessionID, state->Path);
  }
  if (ok && state->HasEnd) {
    const int32_t order = TKMRKeyPath::Compare(state->Path, state->EndPath);
    ok = forward ? order <= 0 : order >= 0;
  }
  if (!ok) return false;
  recordID = placed ? RefPlaced(*state, placedRef) : RefInScan(sessionID, *state);
  if (!state->Started) {
    state->Forward = forward;
    state->Started = true;
  }
  return true;
}

bool TKMRBTreeRecordIndex::SeekFrom(int32_t sessionID, const uint8_t* recordBuffer, int32_t columnCount, bool strict,
                                    TKMRIndexRunSeek& seek, TKMRRecordID& recordID) {
  Root(20124);
  ColumnScope scope(*KeyRef, columnCount);
  if (!scope.WholeValues()) KeyRef->PartialLengths.assign(KeyRef->PartialLengths.size(), -1);
  // Only the compared columns are built: the search reads no other part of the key.
  TKMRKeyBuffer key(KeyRef->KeySize);
  KeyRef->BuildKey(recordBuffer, key.Data(), static_cast<size_t>(KeyRef->CompareColumnCount));
  const int32_t kind = strict ? scanGreater : scanGreaterOrEqual;
  const auto keySize = static_cast<size_t>(KeyRef->KeySize);
  const auto refSize = static_cast<size_t>(KeyRef->RefSize);
  if (refSize != kRecordRefSize) {
    // A layout whose references are not record ids keeps nothing: its answers are read at their path.
    TKMRKeyPath path;
    if (!tree_->FindByCondition(sessionID, true, key.Data(), kind, path)) return false;
    recordID = RefAtPath(sessionID, path);
    return true;
  }
  const uint64_t generation = IndexManager->TableData ? IndexManager->TableData->Generation.load() : 0;
  if (!seek.Holds(sessionID, tree_->Number, generation, tree_->ShapeChanges))
    seek.Restamp(sessionID, tree_->Number, generation, tree_->ShapeChanges);
  // Whether a stored entry (key, then reference) meets the search's bound.
  const auto meets = [&](const uint8_t* entry) {
    return KeyRef->CompareKeys(key.Data(), entry, true, sessionID, nullptr, entry + keySize) < (strict ? 0 : 1);
  };
  const size_t entrySize = keySize + refSize;
  // The descent from the root, which keeps the leaf it ends in.
  const auto descend = [&](TKMRBTreePage& root) {
    seek.LeafPageNo = -1;
    TKMRKeyPath path;
    seek.LastEntry.resize(entrySize);
    uint8_t ref[kRecordRefSize];
    if (!tree_->FindByCondition(root, sessionID, true, key.Data(), kind, path, ref, seek.LastEntry.data())) return false;
    const TKMRKeyPathLevel& at = path.Levels[static_cast<size_t>(path.LevelCount - 1)];
    seek.LeafPageNo = at.PageNo;
    seek.EntryNo = at.EntryNo;
    seek.EntryCount = at.EntryCount;
    std::memcpy(&recordID, ref, kRecordRefSize);
    return true;
  };
  if (seek.EndEntry.empty()) {
    // The index's last entry, read once a walk: the search that passes it (every walk ends with
    // one) needs no descent. The first search of a walk keeps no leaf yet: it descends from the
    // root it read that entry through.
    TKMRBTreePage root = tree_->OpenRootView(sessionID, 20124);
    std::vector<uint8_t> end(entrySize);
    if (!tree_->ReadLastEntry(root, sessionID, end.data())) return false;
    seek.EndEntry.swap(end);
    if (!meets(seek.EndEntry.data())) return false;
    return descend(root);
  }
  if (!meets(seek.EndEntry.data())) return false;
  if (seek.LeafPageNo != -1 && seek.LastEntry.size() == entrySize && meets(seek.LastEntry.data())) {
    // The leaf's last entry meets the bound: when the entry found last does not, every entry up
    // to it (in this leaf and before) does not either, and the answer lies between the two.
    const TKMRBTreePageRole role =
        seek.LeafPageNo == tree_->RootPageNo ? TKMRBTreePageRole::Root : TKMRBTreePageRole::Child;
    TKMRBTreePage leaf(tree_->PageManager, KeyRef.get(), sessionID, seek.LeafPageNo, role);
    if (leaf.IsLeaf() && leaf.Count() == seek.EntryCount && seek.EntryNo >= 0 && seek.EntryNo < leaf.Count() &&
        !leaf.EntryMeetsBound(true, sessionID, key.Data(), seek.EntryNo, strict)) {
      seek.EntryNo = leaf.BoundInPage(true, sessionID, key.Data(), seek.EntryNo + 1, strict);
      if (seek.EntryNo < leaf.Count()) {
        std::memcpy(&recordID, leaf.RefAddress(seek.EntryNo), kRecordRefSize);
        return true;
      }
    }
  }
  TKMRBTreePage root = tree_->OpenRootView(sessionID);
  return descend(root);
}

void TKMRBTreeRecordIndex::ScanRecordIDs(int32_t sessionID, const TKMRScanSearchCondition* cond1,
                                         const TKMRScanSearchCondition* cond2,
                                         const std::function<void(const TKMRRecordID&)>& visit) {
  // The first step places the scan as FindRecordByCondition does; the run needs its end at once.
  TKMRIndexScanState state;
  TKMRRecordID first{};
  if (!FindRecordByCondition(sessionID, true, true, cond1, cond2, nullptr, first, &state)) return;
  // An equality whose next entry in the leaf lies above its key is met by the entry found alone
  // (a search by a whole unique key): its end needs no descent.
  if (state.EndPending && state.EndOperator == scanEqual && NextEntryEndsEquality(sessionID, state)) {
    visit(first);
    return;
  }
  if (state.EndPending && !PlaceWaitingEnd(sessionID, state)) return;
  TKMRKeyPath& path = state.Path;
  const auto last = static_cast<size_t>(path.LevelCount - 1);
  const auto visitRef = [&](const uint8_t* ref) {
    TKMRRecordID id{};
    std::memcpy(&id, ref, kRecordRefSize);
    visit(id);
  };
  for (;;) {
    TKMRKeyPathLevel& at = path.Levels[last];
    // The run ends at the end's entry when the end lies in this leaf, else at the leaf's last;
    // only the run's references are read.
    const bool endsHere = state.HasEnd && state.EndPath.Levels[last].PageNo == at.PageNo;
    const int32_t end = endsHere ? state.EndPath.Levels[last].EntryNo : at.EntryCount - 1;
    tree_->VisitLeafRefs(sessionID, path, end, visitRef, 20068);
    if (endsHere) return;
    at.EntryNo = at.EntryCount - 1;
    if (!MoveNext(sessionID, path)) return;
    if (state.HasEnd && TKMRKeyPath::Compare(path, state.EndPath) > 0) return;
  }
}

int32_t TKMRBTreeRecordIndex::CompareRecordKeys(const uint8_t* buffer1, const uint8_t* buffer2, int32_t columnCount) {
  ColumnScope scope(*KeyRef, columnCount);
  // Kept from call to call: every row change compares its old and new keys.
  const auto size = static_cast<size_t>(KeyRef->FullKeySize > 0 ? KeyRef->FullKeySize : 1);
  compareKey1_.resize(size);
  compareKey2_.resize(size);
  KeyRef->BuildFullKey(buffer1, compareKey1_.data());
  KeyRef->BuildFullKey(buffer2, compareKey2_.data());
  return KeyRef->CompareFullKeys(compareKey1_.data(), compareKey2_.data());
}

int64_t TKMRBTreeRecordIndex::EstimateRangeCount(int32_t sessionID, const TKMRScanSearchCondition* cond1,
                                                 const TKMRScanSearchCondition* cond2, int64_t recordCount) {
  Root(20125);
  const TKMRScanSearchCondition* lower = cond1 && GetConditionDirection(*cond1) == -1 ? cond1 : cond2;
  const TKMRScanSearchCondition* upper = lower == cond1 ? cond2 : cond1;
  if (!lower || !upper) return recordCount;
  ColumnScope scope(*KeyRef, lower->KeyColumnCount);
  TKMRMemoryBlock key = KeyRef->AllocKey();
  TKMRKeyPath path;
  KeyRef->BuildKey(static_cast<const uint8_t*>(lower->KeyBuffer), key.Bytes());
  // A bound that no entry meets leaves nothing between the two.
  if (!tree_->FindByCondition(sessionID, true, key.Bytes(), lower->Operator, path)) return 0;
  const double p1 = path.ApproximatePosition();
  path.Clear();
  KeyRef->BuildKey(static_cast<const uint8_t*>(upper->KeyBuffer), key.Bytes());
  if (!tree_->FindByCondition(sessionID, false, key.Bytes(), upper->Operator, path)) return 0;
  const double p2 = path.ApproximatePosition();
  const double estimate = std::nearbyint((p2 - p1) * static_cast<double>(recordCount));
  if (estimate < 0) return 0;
  if (estimate > static_cast<double>(recordCount)) return recordCount;
  return static_cast<int64_t>(estimate);
}

TKMRBTreePagePtr TKMRBTreeRecordIndex::OpenHintedLeaf(int32_t sessionID, uint64_t generation, const uint8_t* key,
                                                      const uint8_t* ref, int32_t& at) {
  if (!hints_.Holds(sessionID, generation, *tree_) || Pages()->MultiUser) return nullptr;
  // The hint to try: the leaf that last took this very key (the same bytes), else the most
  // recently used one when the key sorts after the key it last took.
  const auto keySize = static_cast<size_t>(KeyRef->KeySize);
  const TKMRBTreeLeafHints::Leaf* pick = nullptr;
  const uint64_t head = TKMRBTreeLeafHints::HeadOf(key, KeyRef->KeySize);
  for (int32_t i = 0; i < hints_.Count && !pick; ++i) {
    const TKMRBTreeLeafHints::Leaf& h = hints_.Leaves[static_cast<size_t>(i)];
    if (h.Head == head && std::memcmp(key, h.LastKey.data(), keySize) == 0) pick = &h;
  }
  // The key's order against the picked hint's last key (keys without prefix columns compare by
  // their bytes alone): an entry of the same bytes compares the same without a second compare.
  int32_t againstLast = 0;
  if (!pick) {
    againstLast = KeyRef->CompareKeys(key, hints_.Leaves[0].LastKey.data(), false, sessionID, nullptr, nullptr);
    if (againstLast > 0) pick = &hints_.Leaves[0];
  }
  if (!pick) return nullptr;
  TKMRPageManager* pages = Pages();
  TKMRBTreePagePtr leaf;
  if (TKMRPage* kept = pages->RepinKeptPage(sessionID, pick->Kept)) {
    // Checked when an earlier insert opened it, and in the session's own list since.
    leaf = std::make_unique<TKMRBTreePage>(pages, KeyRef.get(), kept);
  } else {
    leaf = TKMRBTreePage::OpenPage(pages, KeyRef.get(), sessionID, pick->PageNo,
                                   pick->PageNo == tree_->RootPageNo ? TKMRBTreePageRole::Root
                                                                     : TKMRBTreePageRole::Child);
  }
  const int32_t count = leaf->Count();
  if (!leaf->IsLeaf() || count == 0) return nullptr;
  // The order of (key, ref) against entry i; without ref a tie counts as not after.
  auto order = [&](int32_t i) {
    const uint8_t* entry = leaf->EntryAddress(i);
    const int32_t c = i == pick->LastEntry && std::memcmp(entry, pick->LastKey.data(), keySize) == 0
                          ? againstLast
                          : KeyRef->CompareKeys(key, entry, true, sessionID, nullptr, leaf->RefAddress(i));
    if (c != 0) return c;
    return ref ? KeyRef->CompareRefs(ref, leaf->RefAddress(i), 6) : 0;
  };
  // The place between two entries, or after the last entry of the last leaf, that the key sorts
  // into, as the descent would find it: (key, ref) pairs are distinct, so that place is the only
  // one. Never before the first entry: the separators above stay as they are.
  auto takes = [&](int32_t i) {
    if (i < 1 || i > count || order(i - 1) <= 0) return false;
    if (i == count) return leaf->NextPage() == -1;
    return ref != nullptr && order(i) < 0;
  };
  // After the entry last added here (keys in order, or each after the last one of its run).
  at = pick->LastEntry + 1;
  if (takes(at)) return leaf;
  if (!ref) return nullptr;
  // Elsewhere inside the leaf.
  if (count < 2 || order(count - 1) >= 0 || order(0) <= 0) return nullptr;
  TKMRFindState found;
  at = leaf->FindInPage(true, sessionID, key, ref, 0, found, fmAnyEqual);
  return leaf;
}

bool TKMRBTreeRecordIndex::CheckUniqueKey(int32_t sessionID, const uint8_t* recordBuffer) {
  Root(20126);
  if (!IndexDef->Unique && !IndexDef->Primary) return true;
  // The insert's key buffer: no allocation per check.
  BuildRowKey(*KeyRef, insertKey_, recordBuffer);
  // A key after every entry of the tree (the last leaf as the last insert left it).
  int32_t at;
  if (IndexManager->TableData &&
      OpenHintedLeaf(sessionID, IndexManager->TableData->Generation, insertKey_.data(), nullptr, at))
    return true;
  TKMRKeyPath path;
  return !tree_->FindByCondition(sessionID, true, insertKey_.data(), scanEqual, path);
}

bool TKMRBTreeRecordIndex::CheckUniqueKeyOnUpdate(int32_t sessionID, const uint8_t* oldBuffer,
                                                  const uint8_t* newBuffer) {
  if (CompareRecordKeys(oldBuffer, newBuffer, KeyRef->GetColumnCount()) == 0) return true;
  return CheckUniqueKey(sessionID, newBuffer);
}

void TKMRBTreeRecordIndex::InsertKey(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) {
  Root(20127);
  // Without an allocation per insert.
  BuildRowKey(*KeyRef, insertKey_, recordBuffer);
  const auto* ref = reinterpret_cast<const uint8_t*>(&recordID);
  TKMRTableData* table = IndexManager->TableData;
  const bool eligible = table && !IndexDef->IsTemporary() && !KeyRef->HasPrefixColumn() && KeyRef->RefSize == 6;
  // The record's own insert moved the generation by one since the last key went in. Hints that
  // keep missing (keys in no order) are tried only now and then.
  const bool tryHints = eligible && (hintMisses_ < kHintMissesBeforeRest || ++hintRest_ % kHintRestInserts == 0);
  int32_t at = 0;
  TKMRBTreePagePtr leaf =
      tryHints ? OpenHintedLeaf(sessionID, table->Generation - 1, insertKey_.data(), ref, at) : nullptr;
  if (leaf && !leaf->HasRoomForOneMore()) leaf.reset();
  if (tryHints) hintMisses_ = leaf ? 0 : hintMisses_ + 1;
  const bool keep = eligible && hints_.Holds(sessionID, table->Generation - 1, *tree_);
  if (!keep) hints_.Clear();
  int32_t placedPage = -1, placedEntry = 0;
  TKMRPage* placedLeaf = nullptr;  // the hinted leaf's page, changed and released
  if (leaf) {
    // As the descent would: that place of that leaf, which takes the entry without a split.
    leaf->InsertEntryAt(insertKey_.data(), ref, at);
    ++tree_->ShapeChanges;
    placedPage = leaf->PageNo();
    placedEntry = at;
    placedLeaf = leaf->Page;
    leaf.reset();
  } else {
    TKMRKeyPath placed;
    tree_->Insert(sessionID, insertKey_.data(), ref, &placed);
    // No levels after a split: the entry's leaf is not known.
    if (placed.LevelCount > 0) {
      placedPage = placed.Levels[static_cast<size_t>(placed.LevelCount - 1)].PageNo;
      placedEntry = placed.Levels[static_cast<size_t>(placed.LevelCount - 1)].EntryNo;
    }
  }
  if (eligible) {
    hints_.Stamp(sessionID, table->Generation, *tree_);
    if (placedPage >= 0) hints_.Add(placedPage, placedEntry, insertKey_.data(), KeyRef->KeySize);
    // A changed page is in its session's list after its release (unless pinned elsewhere).
    if (placedLeaf) Pages()->KeepSessionPage(sessionID, placedLeaf, hints_.Leaves[0].Kept);
  }
  CommitTemporary(sessionID);
}

void TKMRBTreeRecordIndex::DeleteKey(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) {
  Root(20127);
  BuildRowKey(*KeyRef, changeKey_, recordBuffer);
  if (!tree_->Delete(sessionID, changeKey_.data(), reinterpret_cast<const uint8_t*>(&recordID)))
    RaiseKMR(20027, "Index error: cannot delete entry. Entry not found");
  CommitTemporary(sessionID);
}

void TKMRBTreeRecordIndex::UpdateKey(int32_t sessionID, const uint8_t* oldBuffer, const uint8_t* newBuffer,
                                     const TKMRRecordID& recordID, bool beforeWrite) {
  if (CompareRecordKeys(oldBuffer, newBuffer, KeyRef->GetColumnCount()) == 0) return;
  Root(20127);
  const auto* ref = reinterpret_cast<const uint8_t*>(&recordID);
  if (beforeWrite) {
    BuildRowKey(*KeyRef, changeKey_, oldBuffer);
    if (!tree_->Delete(sessionID, changeKey_.data(), ref))
      RaiseKMR(20250, "Index error: cannot delete entry. Entry not found");
  } else {
    BuildRowKey(*KeyRef, changeKey_, newBuffer);
    tree_->Insert(sessionID, changeKey_.data(), ref);
  }
  CommitTemporary(sessionID);
}

int32_t TKMRBTreeRecordIndex::GetKeysPerPage() { return Pages()->PageDataSize / (KeyRef->KeySize + 4); }

void TKMRBTreeRecordIndex::GetRecordIDAtPath(int32_t sessionID, const TKMRKeyPath& path, TKMRRecordID& recordID,
                                             TKMRKeyPath* walked, const TKMRKeyPath* near) {
  Root(20123);
  TKMRKeyPath local;
  TKMRKeyPath& trail = walked ? *walked : local;
  trail.Clear();
  int32_t d = 0;
  TKMRBTreePagePtr page;
  if (near && near->LevelCount == path.LevelCount) {
    int32_t shared = 0;
    while (shared < path.LevelCount - 1 &&
           near->Levels[static_cast<size_t>(shared)].EntryNo == path.Levels[static_cast<size_t>(shared)].EntryNo)
      ++shared;
    if (shared > 0) {
      for (; d < shared; ++d) {
        const TKMRKeyPathLevel& level = near->Levels[static_cast<size_t>(d)];
        trail.PushLevel(level.PageNo, level.EntryNo, level.EntryCount);
      }
      page = tree_->OpenLevel(sessionID, *near, shared);
    }
  }
  if (!page) page = tree_->OpenRoot(sessionID, 20123);
  for (; d < path.LevelCount; ++d) {
    const int32_t entry = path.Levels[static_cast<size_t>(d)].EntryNo;
    if (entry < 0 || entry >= page->Count()) RaiseKMR(20068, "Index error: invalid position");
    if (d == path.LevelCount - 1 || page->IsLeaf()) {
      trail.PushLevel(page->PageNo(), entry, page->Count());
      std::memcpy(&recordID, page->RefAddress(entry), 6);
      return;
    }
    page = page->Descend(sessionID, trail, entry);
  }
  RaiseKMR(20068, "Index error: invalid position");
}
