// The two controllers of a B-tree page: TKMRBTreeLeafController runs the tree operations on a
// leaf, TKMRBTreeNodeController on a node; TKMRBTreePage dispatches to one of them by is-leaf.
//
// Insert and Delete descend by (key, reference): a node's separators are compared without
// reading records, and a tie is settled against the first entry of the child's subtree
// (CompareTieBreak), so equal keys lie in reference order and one path leads to each entry.
// FindExact descends the same way. FindByCondition visits the children whose separators allow a
// match (KMRBTreeSearch.cpp). CheckIntegrity raises on the first fault of a subtree
// (KMRBTreeIntegrity.cpp). Descents without a path stop at 32 levels (kIndexTooDeep).
#pragma once

#include <cstdint>
#include <set>

class TKMRBTreePage;
class TKMRKeyPath;

class TKMRBTreePageController {
 public:
  explicit TKMRBTreePageController(TKMRBTreePage* page) : Page(page) {}
  virtual ~TKMRBTreePageController() = default;

  TKMRBTreePage* Page;

  // Order of (key, recordID) against entry i when their keys are equal.
  virtual int32_t CompareTieBreak(bool resolve, int32_t sessionID, const uint8_t* key, const uint8_t* recordID,
                                  int32_t i) = 0;
  virtual void Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) = 0;
  virtual bool Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) = 0;
  // freed: the pages freed so far (a page met twice raises kIndexCircularDescent).
  virtual void FreeTree(int32_t sessionID, bool keepRoot, std::set<int32_t>& freed, int32_t depth) = 0;
  // leafDepth: the depth of the first leaf met (-1 before); every leaf must be at it.
  virtual void CheckIntegrity(int32_t sessionID, TKMRKeyPath& path, int32_t& leafDepth) = 0;
  virtual bool FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) = 0;
  virtual bool FindFirst(int32_t sessionID, TKMRKeyPath& path) = 0;
  virtual bool FindLast(int32_t sessionID, TKMRKeyPath& path) = 0;
  // ref (when given) receives the reference of the entry found, lastEntry (when given) the key
  // and then the reference of its leaf's last entry, both read while the leaf is open.
  virtual bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind, TKMRKeyPath& path,
                               uint8_t* ref, uint8_t* lastEntry) = 0;
  // Key and reference (either may be nil) of the subtree's first / last entry.
  virtual bool GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref, int32_t depth) = 0;
  virtual bool GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref, int32_t depth) = 0;
};

class TKMRBTreeLeafController : public TKMRBTreePageController {
 public:
  using TKMRBTreePageController::TKMRBTreePageController;

  int32_t CompareTieBreak(bool resolve, int32_t sessionID, const uint8_t* key, const uint8_t* recordID,
                          int32_t i) override;
  void Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) override;
  bool Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) override;
  void FreeTree(int32_t sessionID, bool keepRoot, std::set<int32_t>& freed, int32_t depth) override;
  void CheckIntegrity(int32_t sessionID, TKMRKeyPath& path, int32_t& leafDepth) override;
  bool FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) override;
  bool FindFirst(int32_t sessionID, TKMRKeyPath& path) override;
  bool FindLast(int32_t sessionID, TKMRKeyPath& path) override;
  bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind, TKMRKeyPath& path,
                       uint8_t* ref, uint8_t* lastEntry) override;
  bool GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref, int32_t depth) override;
  bool GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref, int32_t depth) override;

  // The entry of exactly this key (nil: any key) and reference, -1 when there is none.
  int32_t FindExactInLeaf(int32_t sessionID, const uint8_t* key, const uint8_t* ref);
};

class TKMRBTreeNodeController : public TKMRBTreePageController {
 public:
  using TKMRBTreePageController::TKMRBTreePageController;

  int32_t CompareTieBreak(bool resolve, int32_t sessionID, const uint8_t* key, const uint8_t* recordID,
                          int32_t i) override;
  void Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) override;
  bool Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) override;
  void FreeTree(int32_t sessionID, bool keepRoot, std::set<int32_t>& freed, int32_t depth) override;
  void CheckIntegrity(int32_t sessionID, TKMRKeyPath& path, int32_t& leafDepth) override;
  bool FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) override;
  bool FindFirst(int32_t sessionID, TKMRKeyPath& path) override;
  bool FindLast(int32_t sessionID, TKMRKeyPath& path) override;
  bool FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind, TKMRKeyPath& path,
                       uint8_t* ref, uint8_t* lastEntry) override;
  bool GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref, int32_t depth) override;
  bool GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref, int32_t depth) override;

  void InsertSeparator(int32_t sessionID, const uint8_t* key, int32_t childPageNo, TKMRKeyPath& path);
  void DeleteSeparator(int32_t sessionID, TKMRKeyPath& path, bool mergedLeft);

 private:
  // The child an insert or delete of (key, ref) descends into.
  int32_t ChildFor(int32_t sessionID, const uint8_t* key, const uint8_t* ref);
  // The children [from, to] that may hold entries of the kind (empty when from > to).
  void ChildRange(const uint8_t* key, int32_t kind, int32_t& from, int32_t& to);
};
