// A record-index B-tree under test beside its model: the table's records (a map record store),
// the tree of their keys on a page manager, and the model, the same (record id, record) pairs
// kept sorted by the KeyOracle. Each operation runs on both; Check compares the tree's page bytes
// with the model through the independent checker (BTreeChecker.h).
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/btree/KMRBTree.h"
#include "engine/storage/btree/KMRRecordKeyRef.h"
#include "engine/values/definitions/KMRIndexDef.h"
#include "tests/engine/storage/btree/support/BTreeChecker.h"
#include "tests/engine/storage/support/StorageTestSupport.h"
#include "tests/engine/storage/support/TestTable.h"

namespace btreetest {

class RecordTreeModel;

// A key layout of the model runs: the table's fields and index columns, and random records.
struct LayoutSpec {
  std::string Name;
  std::function<void(storagetest::TestTable&, TKMRIndexDef&)> Build;
  std::function<void(const storagetest::TestTable&, std::vector<uint8_t>&, std::mt19937&)> Fill;
  // Layouts of narrow keys: the n-th record of an ascending run whose keys sort at or above every
  // key Fill makes (nil for the others).
  std::function<void(const storagetest::TestTable&, std::vector<uint8_t>&, int64_t)> Above;
};

// The layouts of the runs: INTEGER, 2-value duplicates, STRING(30) MaxLength 20 (asc;
// desc and case-insensitive), two columns.
const std::vector<LayoutSpec>& ModelLayouts();

class RecordTreeModel {
 public:
  struct Row {
    TKMRRecordID ID;
    std::vector<uint8_t> Record;
  };

  RecordTreeModel(const LayoutSpec& layout, TKMRPageManager& pm, uint32_t seed);

  storagetest::TestTable Table;
  TKMRIndexDef Index;
  TKMRRecordKeyRef KeyRef;
  TKMRBTree Tree;
  KeyOracle Oracle;
  TKMRPageManager& PM;
  std::mt19937 Rng;
  const LayoutSpec& Layout;
  int32_t Session = 0;
  std::vector<Row> Rows;  // sorted by the oracle
  std::vector<Row> CommittedRows;
  int32_t CommittedRoot = -1;
  int32_t Depth = 0;  // of the last Check
  int64_t Appended = 0;  // rows added by AppendBy so far

  std::vector<uint8_t> RandomRecord();
  TKMRRecordID RandomID();
  void Insert(const std::vector<uint8_t>& record, const TKMRRecordID& id);
  void InsertRandom();
  // Deletes a random row; false when there is none.
  bool DeleteRandom();
  // The levels of the tree on the path to its first entry (1 for a root leaf): cheap, for
  // noticing a new depth without a full Check.
  int32_t PathDepth();
  // Grows by up to count random rows, each found by FindExact right after its insert (the entry
  // is where its key and id say); stops early once the tree reaches stopDepth. The model's rows
  // take the batch in one merge, so growing to a large tree stays linear per batch. Returns the
  // depth reached.
  int32_t GrowBy(size_t count, int32_t stopDepth);
  // Appends up to count rows above every row, in ascending order (the layout's Above records with
  // record ids beyond RandomID's): each goes to the last leaf, which splits in halves, so the tree
  // gains a level with about the fewest entries it can take. Each append is confirmed by FindLast;
  // stops early once the tree reaches stopDepth. Returns the depth reached.
  int32_t AppendBy(size_t count, int32_t stopDepth);
  // Deletes up to count distinct random rows, each no longer found by FindExact afterwards;
  // stops early when the depth changes. One compaction of the model's rows. Returns the depth.
  int32_t ShrinkBy(size_t count);
  void Commit();
  void Rollback();
  void Empty();
  // The tree's bytes against the model and the format's invariants; with integrity, the tree's
  // own CheckIntegrity too. Page accounting when the page manager is a MemoryPageManager.
  void Check(bool integrity);
  // FindExact for a present and an absent row; FindByCondition for every kind, first and last.
  void CheckSearches();
  // FindByCondition for every kind, first and last, with the key of probe.
  void CheckConditionSearches(const std::vector<uint8_t>& probe);
  // MoveNext from the first and MovePrior from the last entry against the model.
  void CheckWalks();

  TKMRRecordID IDAtPath(const TKMRKeyPath& path);
  size_t LowerBound(const std::vector<uint8_t>& record, const TKMRRecordID& id) const;
};

}  // namespace btreetest
