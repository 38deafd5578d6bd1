// TKMRBTree: one B-tree of a page manager, known by its root page number: the entry points every
// user of a tree (the record indexes, the page-number trees) starts its operations from. Each
// operation opens the root for the caller's session, runs on it with a key path and releases
// every page again, also when it fails; changed pages wait in the session's list for its commit
// or rollback.
//
// The root page number never changes while the tree exists (-1: no tree). The key layout must
// let two leaf and two node entries fit a page (kIndexKeyTooLong). MoveNext / MovePrior step a
// path to the neighbouring entry along the leaf level through the page chain, without reading
// the parents again. WalkLeaves visits the leaves in order and refuses a chain that returns to a
// page (kIndexCircularLevel).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/storage/btree/KMRBTreePage.h"

class TKMRKeyPath;

class TKMRBTree {
 public:
  TKMRBTree(TKMRPageManager* pageManager, TKMRBTreeKeyRef* keyRef) : PageManager(pageManager), KeyRef(keyRef) {}

  TKMRPageManager* PageManager;  // not owned
  TKMRBTreeKeyRef* KeyRef;       // not owned
  int32_t RootPageNo = -1;
  // A number its owner may give it that no other tree object of the process has (0: none given).
  uint32_t Number = 0;
  // Rises with every operation through this object that may change the tree's shape (create,
  // drop, empty, insert, delete): a path remembered under one value still leads where it led
  // while the value holds, as far as this process's changes through this object go.
  uint64_t ShapeChanges = 0;

  // A new tree: one empty root leaf.
  void CreateTree(int32_t sessionID);
  // Frees every page; RootPageNo -1.
  void DropTree(int32_t sessionID);
  // Frees every page but the root, which becomes an empty root leaf.
  void EmptyTree(int32_t sessionID);

  // The root page; noTreeCode is raised ("Index error: invalid page number") while there is none.
  TKMRBTreePagePtr OpenRoot(int32_t sessionID, int32_t noTreeCode = 20064) const;
  // OpenRoot's page as a view for the caller's stack: two operations in a row on one open.
  TKMRBTreePage OpenRootView(int32_t sessionID, int32_t noTreeCode = 20064) const;
  // The page of path level d.
  TKMRBTreePagePtr OpenLevel(int32_t sessionID, const TKMRKeyPath& path, int32_t d) const;

  // placed (when given) receives the path of the new entry, or no levels when a page split.
  void Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath* placed = nullptr);
  bool Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref);
  bool FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path);
  // ref (when given) receives the reference of the entry found, lastEntry (when given) the key and
  // then the reference of the last entry of its leaf: no second visit of the leaf.
  bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind, TKMRKeyPath& path,
                       uint8_t* ref = nullptr, uint8_t* lastEntry = nullptr);
  // The same search from a view of the root the caller opened (OpenRootView).
  bool FindByCondition(TKMRBTreePage& root, int32_t sessionID, bool first, const uint8_t* key, int32_t kind,
                       TKMRKeyPath& path, uint8_t* ref = nullptr, uint8_t* lastEntry = nullptr);
  bool FindFirst(int32_t sessionID, TKMRKeyPath& path, int32_t noTreeCode = 20064);
  bool FindLast(int32_t sessionID, TKMRKeyPath& path, int32_t noTreeCode = 20064);
  // FindFirst / FindLast that hand back the leaf they end on, still open (nil, as false there,
  // on an empty tree): a caller reading or changing that leaf right after opens it no more.
  TKMRBTreePagePtr OpenEdgeLeaf(int32_t sessionID, TKMRKeyPath& path, bool last, int32_t noTreeCode = 20064);
  // The key and then the reference of the tree's last entry (the leaf page's entry layout) into
  // entry; false on an empty tree. Each page's view lives on the stack for its visit only.
  bool ReadLastEntry(int32_t sessionID, uint8_t* entry, int32_t noTreeCode = 20064) const;
  // The same from a view of the root the caller opened (OpenRootView), which stays open.
  bool ReadLastEntry(const TKMRBTreePage& root, int32_t sessionID, uint8_t* entry) const;
  void CheckIntegrity(int32_t sessionID);

  // Steps the path to the next / prior leaf entry; false at the end (path unchanged). A path of
  // no levels raises noLevelCode ("Index error: invalid position"), a missing neighbour page
  // noPageCode ("Index error: invalid page number").
  bool MoveNext(int32_t sessionID, TKMRKeyPath& path, int32_t noLevelCode, int32_t noPageCode);
  bool MovePrior(int32_t sessionID, TKMRKeyPath& path, int32_t noLevelCode, int32_t noPageCode);
  // The key and reference of the path's leaf entry (either may be nil); noLevelCode for a path
  // of no levels.
  void ReadEntryAtPath(int32_t sessionID, const TKMRKeyPath& path, uint8_t* key, uint8_t* ref,
                       int32_t noLevelCode) const;
  // The references of every entry of the path's leaf page, in entry order.
  void ReadLeafRefs(int32_t sessionID, const TKMRKeyPath& path, std::vector<uint8_t>& refs, int32_t noLevelCode) const;
  // Visits the references of the path's leaf entries from the path's entry to entry to (within
  // the leaf, else noLevelCode), in entry order, on one open of the leaf.
  void VisitLeafRefs(int32_t sessionID, const TKMRKeyPath& path, int32_t to,
                     const std::function<void(const uint8_t* ref)>& visit, int32_t noLevelCode) const;
  // Whether the entry after the path's entry in its leaf lies above key (compared as the leaf
  // search compares); false when the path's entry is the leaf's last.
  bool NextInLeafAbove(int32_t sessionID, const TKMRKeyPath& path, const uint8_t* key, int32_t noLevelCode) const;
  // Overwrites the reference of the path's leaf entry.
  void WriteRefAtPath(int32_t sessionID, const TKMRKeyPath& path, const uint8_t* ref, int32_t noLevelCode);
  // Every leaf from the first on, in order, until visit answers false.
  void WalkLeaves(int32_t sessionID, const std::function<bool(const TKMRBTreePage&)>& visit) const;

 private:
  // OpenRoot's checks: a tree (noTreeCode) whose layout fits its pages.
  void CheckRoot(int32_t noTreeCode) const;
  bool Move(int32_t sessionID, TKMRKeyPath& path, bool forward, int32_t noLevelCode, int32_t noPageCode);
  // The leaf page of the path's last level, with its entry checked.
  TKMRBTreePagePtr OpenLeafAt(int32_t sessionID, const TKMRKeyPath& path, int32_t noLevelCode) const;
};
