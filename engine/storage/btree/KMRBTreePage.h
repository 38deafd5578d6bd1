// TKMRBTreePage: the view of one B-tree page (page type TableIndex) for the length of one step of
// a tree operation. It pins its page when opened and releases it when it goes, also when the step
// fails. Every tree operation starts on the root page with an empty key path and dispatches on
// is-leaf to the page's leaf or node controller (KMRBTreePageController.h).
//
// Page data (after the page manager's header, little-endian):
//   0  1  is-root            1 on the root page
//   1  1  is-leaf            1 on leaves, 0 on nodes
//   2  4  previous page      left neighbour on the same level, -1 none
//   6  4  next page          right neighbour on the same level, -1 none
//   10 1  root mark          1 from InitRootLeaf; copied with the header; never read
//   11 1  extra-bytes flag   written 0; when set every entry carries 6 more bytes
//   12 2  key size           the tree's stored key size
//   14 2  entry count
//   16 2  extra header bytes written 0; entries begin at 18 + this value
//   18    entries: key, then the leaf's reference (RefSize bytes) or a node's child (int32)
// A node's entry i points to child i; its key is the smallest key of that child's subtree when it
// was set (entry 0 of a node on the leftmost path is a zero key that no search reads). Pages of
// one level are chained through previous and next, across parents. The root keeps its number.
//
// Every page is checked when it is opened: its kind, key size, count and room must agree with the
// tree, a node holds at least one entry and a non-root page is not empty (kIndexDamagedPage,
// kIndexEmptyPage). A page is marked modified before its first change, so that a failed step
// never leaves changed bytes in the shared cache as a clean page. Page room is counted in the
// page manager's data size (pages of the temporary and memory stores have no header).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/btree/KMRBTreeKeyRef.h"
#include "engine/storage/btree/KMRBTreePageController.h"
#include "engine/storage/file/KMRPage.h"

class TKMRPageManager;
class TKMRKeyPath;

// FindInPage: how a found key is chosen among equal ones, and what was found.
enum TKMRFindMode : int32_t { fmFirstEqual = 0, fmLastEqual = 1, fmAnyEqual = 2 };
enum TKMRFindState : int32_t { fsFound = 1, fsInsertionPoint = 2, fsEmptyPage = 5 };

// What the opener expects of a page: the root of the tree, or any page below it.
enum class TKMRBTreePageRole { Root, Child };

class TKMRBTreePage : public TKMRPageController {
 public:
  static constexpr int32_t kHeaderSize = 18;
  static constexpr int32_t kExtraEntryBytes = 6;

  TKMRBTreePage(TKMRPageManager* pageManager, TKMRBTreeKeyRef* keyRef, TKMRPage* page);
  // Pins page pageNo and checks it for the role (see OpenPage): a view that may live on the stack
  // for one visit (a search opens one per page it passes, and needs no heap object for it).
  TKMRBTreePage(TKMRPageManager* pageManager, TKMRBTreeKeyRef* keyRef, int32_t sessionID, int32_t pageNo,
                TKMRBTreePageRole role);
  ~TKMRBTreePage();
  // Views are opened and closed several times a row: the memory of a closed one is kept (a few
  // per thread) for the next open instead of going back to the heap.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
  TKMRBTreePage(const TKMRBTreePage&) = delete;
  TKMRBTreePage& operator=(const TKMRBTreePage&) = delete;

  TKMRBTreeKeyRef* KeyRef;
  TKMRPageManager* PageManager;
  TKMRBTreeLeafController LeafController{this};
  TKMRBTreeNodeController NodeController{this};

  // Pages of the tree, each released when its view goes.
  static std::unique_ptr<TKMRBTreePage> AllocPage(TKMRPageManager* pm, TKMRBTreeKeyRef* keyRef, int32_t sessionID);
  static std::unique_ptr<TKMRBTreePage> OpenPage(TKMRPageManager* pm, TKMRBTreeKeyRef* keyRef, int32_t sessionID,
                                                 int32_t pageNo, TKMRBTreePageRole role);
  std::unique_ptr<TKMRBTreePage> AllocPage(int32_t sessionID) const { return AllocPage(PageManager, KeyRef, sessionID); }
  std::unique_ptr<TKMRBTreePage> OpenChild(int32_t sessionID, int32_t pageNo) const {
    return OpenPage(PageManager, KeyRef, sessionID, pageNo, TKMRBTreePageRole::Child);
  }
  // A neighbour on this page's level: a page of the same kind.
  std::unique_ptr<TKMRBTreePage> OpenNeighbour(int32_t sessionID, int32_t pageNo) const;
  void FreePage(int32_t sessionID, int32_t pageNo) const;
  // The layout fits pages of this manager: at least two leaf and two node entries per page
  // (kIndexKeyTooLong otherwise).
  static void CheckLayoutFits(const TKMRBTreeKeyRef& keyRef, int32_t dataSize);

  // Header.
  uint8_t* Data() const { return Page->Buffer + pageHeaderSize_; }
  bool IsRoot() const { return Data()[0] != 0; }
  void SetIsRoot(bool value) { Data()[0] = value ? 1 : 0; }
  bool IsLeaf() const { return Data()[1] != 0; }
  void SetIsLeaf(bool value) { Data()[1] = value ? 1 : 0; }
  int32_t PrevPage() const { return kmr_le::Get<int32_t>(Data() + 2); }
  void SetPrevPage(int32_t pageNo) { kmr_le::Put<int32_t>(Data() + 2, pageNo); }
  int32_t NextPage() const { return kmr_le::Get<int32_t>(Data() + 6); }
  void SetNextPage(int32_t pageNo) { kmr_le::Put<int32_t>(Data() + 6, pageNo); }
  bool HasExtraBytes() const { return Data()[11] != 0; }
  int32_t KeySize() const { return kmr_le::Get<uint16_t>(Data() + 12); }
  int32_t Count() const { return kmr_le::Get<uint16_t>(Data() + 14); }
  void SetCount(int32_t count) { kmr_le::Put<uint16_t>(Data() + 14, static_cast<uint16_t>(count)); }
  int32_t ExtraHeaderBytes() const { return kmr_le::Get<uint16_t>(Data() + 16); }
  int32_t HeaderSize() const { return kHeaderSize + ExtraHeaderBytes(); }
  int32_t RefSize() const { return IsLeaf() ? KeyRef->RefSize : 4; }
  int32_t EntrySize() const { return KeySize() + RefSize() + (HasExtraBytes() ? kExtraEntryBytes : 0); }
  uint8_t* EntryAddress(int32_t i) const { return Data() + HeaderSize() + i * EntrySize(); }
  uint8_t* RefAddress(int32_t i) const { return EntryAddress(i) + KeySize(); }
  int32_t ChildPage(int32_t i) const { return kmr_le::Get<int32_t>(RefAddress(i)); }
  void SetEntryKey(int32_t i, const uint8_t* key) { std::memcpy(EntryAddress(i), key, static_cast<size_t>(KeySize())); }
  void SetEntryRef(int32_t i, const uint8_t* ref) { std::memcpy(RefAddress(i), ref, static_cast<size_t>(RefSize())); }

  void InitHeader();
  void InitRootLeaf();
  // Marks the page modified: call before its first change.
  void MarkModified() { Page->IsDirty = true; }
  int32_t PageNo() const { return Page->PageNo; }
  int32_t DataSize() const;

  // Room, in the page manager's data size.
  bool HasRoomForOneMore() const;
  bool IsOverfull() const;
  bool IsUnderfull() const;
  bool CanMergeWith(const TKMRBTreePage& sibling) const;

  // Header and entries [start, start + n) of source become this page's content.
  void CopyEntriesFrom(const TKMRBTreePage& source, int32_t start, int32_t n);
  void AppendEntriesFrom(const TKMRBTreePage& source, int32_t start, int32_t n);
  void PrependEntriesFrom(const TKMRBTreePage& source, int32_t start, int32_t n);
  // Inserts an entry at i (a nil key leaves a zero key); the buffer grows by one entry when the
  // page is full, until the split.
  void InsertEntryAt(const uint8_t* key, const uint8_t* ref, int32_t i);
  void DeleteEntryAt(int32_t i);

  // Binary search (see FindMode / FindState); recordID given: equal keys are ordered by it.
  int32_t FindInPage(bool resolve, int32_t sessionID, const uint8_t* key, const uint8_t* recordID, int32_t low,
                     TKMRFindState& found, TKMRFindMode mode);
  // The first entry of [low, Count()) whose key is above key (upper) or not below it, by keys
  // alone; Count() when there is none. One halving, without settling runs of equal keys. equal
  // (when given) tells whether the entry of [low, Count()) next to the bound on the key's side
  // (the one before it for upper, the one at it otherwise) equals the key: the halving compared
  // it last on that side, so no comparison more.
  int32_t BoundInPage(bool resolve, int32_t sessionID, const uint8_t* key, int32_t low, bool upper,
                      bool* equal = nullptr);
  // Whether entry i lies above key (upper) or not below it, by keys alone: BoundInPage's test of
  // one entry.
  bool EntryMeetsBound(bool resolve, int32_t sessionID, const uint8_t* key, int32_t i, bool upper);
  // Copies the key and then the reference of the last entry (KeySize() + RefSize() bytes) to to;
  // the page holds at least one entry.
  void CopyLastEntry(uint8_t* to) const;

  TKMRBTreePageController& Controller();

  // Tree operations, dispatched on is-leaf (see KMRBTreePageController.h).
  void InsertKey(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path);
  bool DeleteKey(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path);
  bool FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path);
  bool FindFirst(int32_t sessionID, TKMRKeyPath& path);
  bool FindLast(int32_t sessionID, TKMRKeyPath& path);
  bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind, TKMRKeyPath& path,
                       uint8_t* ref, uint8_t* lastEntry = nullptr);
  void FreeTree(int32_t sessionID, bool keepRoot);
  void CheckIntegrity(int32_t sessionID, TKMRKeyPath& path);
  // Key (and reference) of the subtree's first / last entry; false on an empty root leaf.
  bool GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref);
  bool GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref);
  // Key (and reference) of the first entry under child i of this node, read down the leftmost
  // path with one page pinned at a time and no page view allocated (the tie-breaks of a search
  // take this path often); depth is the child's, bounded as every descent without a path.
  void FirstEntryBelow(int32_t sessionID, int32_t i, uint8_t* key, uint8_t* ref, int32_t depth) const;
  void InsertSeparator(int32_t sessionID, const uint8_t* key, int32_t childPageNo, TKMRKeyPath& path);
  void DeleteSeparator(int32_t sessionID, TKMRKeyPath& path, bool mergedLeft);

  // Splitting and merging (KMRBTreeRestructure.cpp). An overfull page splits in half, except the
  // last page of its level whose last entry was just added (insertedAt): keys added in ascending
  // order then leave full pages behind, and the new page starts with that entry alone.
  void Split(int32_t sessionID, TKMRKeyPath& path, int32_t insertedAt = -1);
  // An underfull (or emptied) page merges into a neighbour; true when it did (the page is freed).
  bool TryMerge(int32_t sessionID, TKMRKeyPath& path);
  void CollapseRoot(int32_t sessionID);

  // Pushes (this node, entry, count) on the path and opens that child; a child already on the
  // path or a path of 32 levels raises (kIndexCircularDescent, kIndexTooDeep).
  std::unique_ptr<TKMRBTreePage> Descend(int32_t sessionID, TKMRKeyPath& path, int32_t entry) const;
  // Descend's checks and push, without the open: the child's page number.
  int32_t DescentTo(TKMRKeyPath& path, int32_t entry) const;
  [[noreturn]] void RaiseDamaged() const;

 private:
  void Validate(TKMRBTreePageRole role) const;
  // Page pageNo of the tree, pinned (kIndexDamagedPage for a negative number).
  static TKMRPage* PinPage(TKMRPageManager* pm, int32_t sessionID, int32_t pageNo);
  int32_t pageHeaderSize_;  // the page manager's header in front of the data
  void SplitRoot(int32_t sessionID);
  bool TryMergeWith(int32_t sessionID, int32_t siblingNo, bool left, bool force, TKMRKeyPath& path);
};

using TKMRBTreePagePtr = std::unique_ptr<TKMRBTreePage>;
