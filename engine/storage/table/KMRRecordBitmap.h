// TKMRRecordBitmap: a cursor's filter bitmap: one bit per record position of its table, in
// table order (record positions of the table object) or in the order of the cursor's index
// (key-path numbers), set for every record the cursor's filter, range and distinct setting let
// through. While Active it gives the cursor its filtered count, record numbers (1-based, the set
// bits up to a position) and navigation.
//
// It is stamped with the table's generation when it is started; IsStale tells a later state of
// the table. Including or excluding a record id in an index-ordered bitmap resets it instead (a
// record id has no index position here). Positions beyond the int32 range of the bits raise
// kBitmapPositionCode.
//
// Errors: 10425 "Nil pointer occured" (no table).
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/storage/table/KMRIndex.h"
#include "engine/storage/table/KMRRecordManager.h"
#include "engine/values/cursor/KMRCursorRecordBitmap.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/cursor/KMRRecordRun.h"
#include "engine/values/definitions/KMRRecordLayout.h"
#include "engine/values/expressions/KMRExprFieldCompare.h"
#include "engine/values/variant/KMRBitsArray.h"

class TKMRCursor;
class TKMRExpression;
class TKMRTableData;

class TKMRRecordBitmap : public TKMRCursorRecordBitmap {
 public:
  explicit TKMRRecordBitmap(TKMRTableData* tableData);
  // The cursor's bitmap as this kind, or nil when it has none or one of another kind: a type
  // check, cheaper than a cast through the hierarchy on every step of a filtered cursor.
  static TKMRRecordBitmap* Of(TKMRCursorRecordBitmap* bitmap) {
    return bitmap != nullptr && typeid(*bitmap) == typeid(TKMRRecordBitmap) ? static_cast<TKMRRecordBitmap*>(bitmap)
                                                                           : nullptr;
  }
  // The cursor's bitmap of this kind, made empty for tableData (in place of one of another kind)
  // when it has none.
  static TKMRRecordBitmap& OfCursor(TKMRCursor& cursor, TKMRTableData* tableData);

  TKMRBitsArray Bits;
  TKMRTableData* TableData;  // not owned
  bool Active = false;
  bool IndexOrder = false;
  int64_t Generation = -1;  // the table's generation when the bitmap was started
  // The leaf of the cursor's index its last step went through: the next step within that leaf
  // takes its record id from here while the table's generation is the one it was read at.
  TKMRLeafRecordIDs Leaf;
  // The key paths of one step in index order (where it starts, where it goes, the pages it walked
  // there): kept here so that a step sets up no paths of its own. Meaningless between steps.
  struct TStepPaths {
    TKMRKeyPath From, To, Walked;
  } Step;
  // A cursor whose one condition is a range on its index steps along that index between the
  // range's bounds without the bits (KMRTableSearchRange.cpp): the scan its last step left off,
  // which the next step goes on with while the table's generation, the index, the direction and
  // the cursor's record are the ones it left. Reset drops it.
  struct TRangeSteps {
    std::unique_ptr<TKMRIndexScanState> Scan;
    int64_t Generation = -1;
    int32_t IndexID = -1;
    bool Forward = true;
    TKMRRecordID At{};
  } Range;
  // A cursor in table order whose filter only compares its own fields with constants, none of
  // them served by an index, steps forward through the table's records, testing each stored
  // record in place as its page's run is read (KMRTableSearchWalk.cpp), without the bits. The
  // filter's comparisons prepared when a walk starts from the edge: per filter expression its
  // buffer form over Buffer and its stored form. Reset drops them.
  struct TWalkSteps {
    bool Walks = false;
    // The last plan found an index to serve Filter and Condition: the steps from the edge leave
    // them to the record search without planning again while they are the cursor's (Reset keeps
    // it; a search that then finds no index scan to drive clears it, so the walk is planned again).
    bool IndexServed = false;
    // The cursor's filter and master expressions it was planned for, and those not empty.
    const TKMRExpression* Filter = nullptr;
    const TKMRExpression* Condition = nullptr;
    std::vector<TKMRExpression*> Expressions;
    std::vector<TKMRExprFieldCompare> Tests, StoredTests;
    std::vector<uint8_t> Buffer;  // a record whose comparisons are undecided is tested here
    // The passing records of the page the walk read last, and the last record it visited there.
    TKMRRecordRun Run;
    TKMRRecordID Visited{};
    TKMRWalkPages Pages;  // listed when the walk started from the edge, while Run holds
  } Walk;
  // A cursor in table order whose filter an index scan drives gathers the ids of the passing
  // records from that scan, in table order, instead of setting bits for them: a point or range
  // search of a large table then sizes and clears no bits for the whole table
  // (KMRTableSearchList.cpp). The steps go through the list while the table's generation is the
  // one it was gathered at. Reset drops it.
  struct TListSteps {
    bool Active = false;
    int64_t Generation = -1;
    std::vector<TKMRRecordID> IDs;  // by record position
    size_t At = 0;                  // the entry the last step gave
  } Listed;

  void Reset() override;
  // Reset, the table's generation taken, the order chosen.
  void Start(bool indexOrder);
  void SetSize(int64_t count);
  int64_t GetSize() const { return Bits.BitCount(); }
  bool IsStale() const;
  int64_t GetCount() const { return Bits.OnesCount(); }
  void IncludeAll();
  void Include(const TKMRRecordID& recordID);
  void Exclude(const TKMRRecordID& recordID);
  void IncludeAtPath(int32_t indexID, const TKMRKeyPath& path);
  void ExcludeAtPath(int32_t indexID, const TKMRKeyPath& path);
  bool IsSetAtPath(int32_t indexID, const TKMRKeyPath& path) const;
  int64_t GetRecNo(const TKMRRecordID& recordID) const;
  int64_t GetRecNoAtPath(int32_t indexID, const TKMRKeyPath& path) const;
  void GetRecordIDByRecNo(TKMRRecordID& recordID, int64_t recNo) const;
  void GetKeyPathByRecNo(int32_t indexID, TKMRKeyPath& path, int64_t recNo) const;
  bool FindNext(bool fromEdge, bool forward, const TKMRRecordID& current, TKMRRecordID& recordID) const;
  bool FindNextAtPath(bool fromEdge, bool forward, const TKMRKeyPath& current, TKMRKeyPath& path,
                      int32_t indexID) const;

 private:
  void SetAt(int64_t position, bool value);
  int64_t RecNoAt(int64_t position) const;
  // The next set position after from (before it, backward), or from the edge: the search starts
  // no further out than the span of set positions and ends at once past it.
  bool FindNextPosition(bool fromEdge, bool forward, int64_t from, int32_t& found) const;
  // The base of the index's key-path numbers, asked of the table once per index while the bitmap
  // lives in one order (Start and Reset forget it).
  int32_t PathBase(int32_t indexID) const;

  mutable int32_t baseIndexID_ = -1;
  mutable int32_t base_ = 0;
  // The positions between which every set bit lies (none while setLow_ > setHigh_): a bitmap of
  // a few records (a point search through a unique index) is stepped through without reading
  // the bits of the whole table. Widened by every bit set, never narrowed by a bit cleared.
  int64_t setLow_ = INT64_MAX;
  int64_t setHigh_ = -1;
};
