// Forward steps of a cursor in table order whose filter only compares its own fields with
// constants and that no index serves. The search would walk the whole table for it anyway (a
// bitmap of the passing records, built by one walk before the first step, then each step reading
// its record again); here a step walks on from where the last one stopped, testing each stored
// record in place while its page is pinned, keeps the passing records of the first page that has
// any (the walk's own record run), and reads only those into the record buffer, one a step. The
// records, their order and the values read are the bitmap's: the tests are the same comparisons,
// and a walk from any record reaches the next passing one whatever changed before it (the walk's
// run and page list serve only while the table's generation and the session are the ones they
// were read at; otherwise the walk goes on from the cursor's record).
#include <mutex>
#include <vector>

#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRScanConditionArray.h"
#include "engine/values/expressions/KMRExprIndexUse.h"
#include "engine/values/expressions/KMRExpression.h"

namespace {

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : -2; }

// Whether every comparison of the expressions is one that no index of the table serves: the
// planner then has nothing but a walk of the table.
bool NoIndexServes(const std::vector<TKMRExpression*>& expressions, const TKMRIndexDefs& indexDefs,
                   int32_t sessionID) {
  TKMRScanSearchConditionArray conditions;
  for (TKMRExpression* e : expressions) conditions.AddForExpression(e);
  BuildForIndexes(conditions, indexDefs, sessionID);
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (!conditions.Items(i)->Expression) return false;
  return true;
}

}  // namespace

bool TKMRTableData::WalksFilter(TKMRCursor& cursor) {
  if (cursor.IndexID != -1 || cursor.Eof || cursor.IsRangeSet() || cursor.IsDistinct() || cursor.FilterCallback)
    return false;
  if (!cursor.Bof) {
    // The storage engine's record bitmap is the only kind a cursor has. A step after the first
    // goes on with the plan while no bitmap was built and the filter is the one it was made for.
    const auto* bitmap = static_cast<const TKMRRecordBitmap*>(cursor.RecordBitmap.get());
    return bitmap && !bitmap->Active && bitmap->Walk.Walks && bitmap->Walk.Filter == cursor.FilterExpression.get() &&
           bitmap->Walk.Condition == cursor.FilterCondition;
  }
  if (!RecordManager || FieldManager->HasBlobFields()) return false;
  TKMRRecordBitmap* bitmap = &TKMRRecordBitmap::OfCursor(cursor, this);
  // A bitmap built (for a count, a record number or a step back) serves the steps as before.
  if (bitmap->Active) return false;
  TKMRRecordBitmap::TWalkSteps& walk = bitmap->Walk;
  // The filter the last plan found an index to serve goes to the record search at once.
  if (walk.IndexServed && walk.Filter == cursor.FilterExpression.get() && walk.Condition == cursor.FilterCondition)
    return false;
  // Planned again at every walk from the edge: the constants are read now.
  walk.Walks = false;
  walk.IndexServed = false;
  walk.Filter = cursor.FilterExpression.get();
  walk.Condition = cursor.FilterCondition;
  walk.Expressions.clear();
  for (TKMRExpression* e : {cursor.FilterExpression.get(), cursor.FilterCondition})
    if (e && !e->IsEmpty()) walk.Expressions.push_back(e);
  walk.Tests.clear();
  walk.StoredTests.clear();
  walk.Run.Invalidate();
  walk.Buffer.assign(static_cast<size_t>(RecordManager->MemoryRecordSize) + 7, 0);
  if (walk.Expressions.empty()) return false;
  if (!NoIndexServes(walk.Expressions, *IndexManager->IndexDefs, SessionOf(cursor))) {
    walk.IndexServed = true;
    return false;
  }
  walk.Tests.resize(walk.Expressions.size());
  walk.StoredTests.resize(walk.Expressions.size());
  for (size_t i = 0; i < walk.Expressions.size(); ++i) {
    walk.Expressions[i]->SetRecordBuffer(walk.Buffer.data(), false);
    if (!walk.Tests[i].Prepare(*walk.Expressions[i], walk.Buffer.data()) ||
        !walk.StoredTests[i].PrepareStored(walk.Tests[i], *FieldManager->FieldDefs))
      return false;
  }
  walk.Walks = true;
  return true;
}

bool TKMRTableData::StepInWalk(TKMRCursor& cursor, uint8_t& result) {
  std::unique_lock<std::recursive_mutex> lock;
  if (DatabaseData) lock = std::unique_lock<std::recursive_mutex>(DatabaseData->LockObject());
  TKMRRecordBitmap::TWalkSteps& walk = static_cast<TKMRRecordBitmap*>(cursor.RecordBitmap.get())->Walk;
  TKMRRecordRun& run = walk.Run;
  const int32_t sessionID = SessionOf(cursor);
  const auto generation = static_cast<int64_t>(Generation);
  auto* buffer = static_cast<uint8_t*>(cursor.RecordBuffer);
  const bool fromEdge = cursor.Bof;
  // The run holds what the table holds and the cursor stands where the walk left it: the next
  // passing record of the page is the run's next, or the walk goes on after the page.
  const bool goesOn = !fromEdge && run.Holds(generation, sessionID) && run.After == cursor.CurrentRecordID;
  if (!goesOn || run.Next >= run.Ids.size()) {
    uint8_t* scratch = walk.Buffer.data();
    // The filter's truth for a stored record: the prepared comparisons decide, else the
    // expressions themselves over the record read into the scratch buffer.
    const auto keep = [&](const uint8_t* stored) {
      bool undecided = false;
      for (const TKMRExprFieldCompare& test : walk.StoredTests) {
        const TKMRExprFieldCompare::TTruth truth = test.Test(stored);
        if (truth == TKMRExprFieldCompare::False) return false;
        undecided = undecided || truth == TKMRExprFieldCompare::Undecided;
      }
      if (!undecided) return true;
      FieldManager->StoredRecordToBuffer(stored, scratch);
      for (TKMRExpression* e : walk.Expressions) {
        e->SetRecordBuffer(scratch, false);
        if (!e->GetBoolean()) return false;
      }
      return true;
    };
    TKMRGetRecordInfo info;
    info.GetRecordMode = grmNext;
    info.RecordID = goesOn ? walk.Visited : cursor.CurrentRecordID;
    info.BeforeFirst = fromEdge;
    // The pages listed at the edge serve while the walk goes on at the table's same state.
    if (!goesOn) walk.Pages.Listed = false;
    if (!RecordManager->FillRunWhere(sessionID, info, keep, run, walk.Pages)) {
      walk.Walks = false;
      return false;
    }
    if (info.Result != grOK) {
      run.Invalidate();
      result = info.Result == grError ? grError : grEOF;
      return true;
    }
    walk.Visited = info.RecordID;
    run.Generation = generation;
    run.SessionID = sessionID;
  }
  TKMRRecordID id;
  FieldManager->StoredRecordToBuffer(run.Take(id), buffer);
  cursor.CurrentRecordID = id;
  cursor.Bof = false;
  cursor.Eof = false;
  result = grOK;
  return true;
}
