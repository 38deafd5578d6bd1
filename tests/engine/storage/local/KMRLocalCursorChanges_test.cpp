// Record changes of the local cursor: the result codes when another cursor changed or deleted the
// record meanwhile, the record the buffer names, and in a multi-user disk database the table and
// record locks (refused locks give -12 and -13, every lock taken is released exactly once).
#include "engine/storage/local/KMRLocalCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/local/KMRCursorWaits.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/CursorBackEnds.h"

using storagetest::BackEnd;
using storagetest::BeginEdit;
using storagetest::CursorBackEnd;
using storagetest::GetInt;
using storagetest::GetText;
using storagetest::GoTo;
using storagetest::InsertRow;
using storagetest::Keys;
using storagetest::Rename;
using storagetest::SetText;

namespace {

// Short waits for the multi-user cases; the defaults come back afterwards.
class ShortWaits {
 public:
  ShortWaits() : saved_(CursorWaits()) {
    CursorWaits() = TKMRCursorWaits{3, 1, 3, 1, 2, 2, 2, 1, 2, 2};
  }
  ~ShortWaits() { CursorWaits() = saved_; }

 private:
  TKMRCursorWaits saved_;
  storagetest::InstantSleeps sleeps_;
};

class CursorChangesTest : public testing::TestWithParam<BackEnd> {
 protected:
  CursorChangesTest() : db_(GetParam()) {}
  CursorBackEnd db_;
};

// What another cursor does to record 2 after this cursor read it, and the code each change of
// this cursor then gets; the buffer stays as this cursor left it.
TEST_P(CursorChangesTest, ChangesByAnotherCursorGiveTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(TKMRCursor&)> other;
    bool deleting;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"update after a change", [](TKMRCursor& c) { EXPECT_EQ(Rename(c, "changed"), 0); }, false, -4},
      {"update after a delete", [](TKMRCursor& c) { c.Delete(); }, false, -6},
      {"delete after a change", [](TKMRCursor& c) { EXPECT_EQ(Rename(c, "changed"), 0); }, true, -5},
      {"delete after a delete", [](TKMRCursor& c) { c.Delete(); }, true, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = db_.CreatePupils({{1, "a"}, {2, "b"}, {3, "c"}});
    auto mine = db_.Open(table);
    auto other = db_.Open(table);
    ASSERT_TRUE(GoTo(*mine, 2));
    ASSERT_TRUE(GoTo(*other, 2));
    ASSERT_EQ(BeginEdit(*mine), 0);
    SetText(*mine, "NAME", "mine");
    c.other(*other);
    ASSERT_EQ(other->LastResult, 0);
    if (c.deleting) mine->Delete();
    else mine->Post(false);
    EXPECT_EQ(mine->LastResult, c.code);
    EXPECT_EQ(GetText(*mine, "NAME"), "mine");
    EXPECT_EQ(GetInt(*mine, "K"), 2);
    mine->Cancel(false);
  }
}

// The record a change works on is the one in the buffer, whatever the cursor's position (a
// dataset keeps several records' buffers).
TEST_P(CursorChangesTest, ChangesWorkOnTheRecordOfTheBuffer) {
  const std::string table = db_.CreatePupils({{1, "a"}, {2, "b"}, {3, "c"}});
  auto cursor = db_.Open(table);
  auto bufferOf = [&](int32_t k) {
    EXPECT_TRUE(GoTo(*cursor, k));
    const auto* p = static_cast<const uint8_t*>(cursor->RecordBuffer);
    return std::vector<uint8_t>(p, p + cursor->RecordBufferSize);
  };
  const std::vector<uint8_t> first = bufferOf(1);
  ASSERT_TRUE(GoTo(*cursor, 3));
  std::memcpy(cursor->RecordBuffer, first.data(), first.size());
  ASSERT_EQ(Rename(*cursor, "first"), 0);
  const std::vector<uint8_t> second = bufferOf(2);
  ASSERT_TRUE(GoTo(*cursor, 3));
  std::memcpy(cursor->RecordBuffer, second.data(), second.size());
  cursor->Delete();
  EXPECT_EQ(cursor->LastResult, 0);
  cursor->SetIndexName("PK");
  EXPECT_EQ(Keys(*cursor), (std::vector<int32_t>{1, 3}));
  ASSERT_TRUE(GoTo(*cursor, 1));
  EXPECT_EQ(GetText(*cursor, "NAME"), "first");
}

// A BLOB value cached for the buffer makes its bytes differ from the record read again; the fields
// are what a delete compares.
TEST_P(CursorChangesTest, ADeleteAfterReadingABlobIsNoConflict) {
  const std::string table = db_.CreatePupils({{1, "a"}});
  auto cursor = db_.Open(table);
  ASSERT_TRUE(GoTo(*cursor, 1));
  ASSERT_EQ(BeginEdit(*cursor), 0);
  storagetest::WriteBlob(*cursor, "B", {1, 2, 3, 4}, false);
  cursor->Post(false);
  ASSERT_EQ(cursor->LastResult, 0);
  ASSERT_TRUE(GoTo(*cursor, 1));
  TKMRStream* stream = cursor->OpenBlob(false, false, true, TKMRLocalBLOBStream::kOpenRead, 2);
  ASSERT_NE(stream, nullptr);
  cursor->Delete();
  EXPECT_EQ(cursor->LastResult, 0);
  EXPECT_EQ(cursor->GetRecordCount(), 0);
}

// The current record deleted by another cursor: a filtered walk in index order (on a built
// bitmap, through the index, or by the order of another index) goes on from it.
TEST_P(CursorChangesTest, AFilteredWalkGoesOnAfterItsRecordWasDeletedElsewhere) {
  const struct {
    const char* index;
    const char* filter;
  } cases[] = {{"PK", "K > 1"}, {"BYNAME", "K > 1"}, {"PK", "NAME > 'a'"}, {"", "K > 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.index) + " / " + c.filter);
    const std::string table = db_.CreatePupils({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
    auto mine = db_.Open(table);
    auto other = db_.Open(table);
    mine->SetIndexName(c.index);
    mine->SetFilter(c.filter, false, false);
    for (bool counted : {false, true}) {
      if (counted) mine->GetRecordCount();
      mine->First();
      ASSERT_EQ(mine->GetRecord(grmNext), grOK);
      const int32_t first = GetInt(*mine, "K");
      ASSERT_EQ(mine->GetRecord(grmNext), grOK);
      const int32_t second = GetInt(*mine, "K");
      ASSERT_TRUE(GoTo(*other, second));
      other->Delete();
      ASSERT_EQ(other->LastResult, 0);
      std::vector<int32_t> rest;
      while (mine->GetRecord(grmNext) == grOK) rest.push_back(GetInt(*mine, "K"));
      EXPECT_EQ(std::count(rest.begin(), rest.end(), second), 0);
      EXPECT_EQ(std::count(rest.begin(), rest.end(), first), 0);
      EXPECT_EQ(static_cast<int64_t>(rest.size()) + 1, mine->GetRecordCount()) << counted;
    }
  }
}

// A walk in table order takes the records after its own from the page it read them on: changes
// another cursor makes meanwhile (on that page or a later one) are what the rest of the walk reads,
// as a walk started afresh reads them.
TEST_P(CursorChangesTest, AWalkInTableOrderReadsChangesMadeMeanwhile) {
  const struct {
    const char* name;
    std::function<void(TKMRCursor&)> other;
  } cases[] = {
      {"nothing", [](TKMRCursor&) {}},
      {"rename the next", [](TKMRCursor& c) { ASSERT_TRUE(GoTo(c, 3)); EXPECT_EQ(Rename(c, "changed"), 0); }},
      {"delete the next", [](TKMRCursor& c) { ASSERT_TRUE(GoTo(c, 3)); c.Delete(); }},
      {"delete and insert",
       [](TKMRCursor& c) {
         ASSERT_TRUE(GoTo(c, 4));
         c.Delete();
         EXPECT_EQ(InsertRow(c, 1000, "new"), 0);
       }},
      {"rename a later page's", [](TKMRCursor& c) { ASSERT_TRUE(GoTo(c, 150)); EXPECT_EQ(Rename(c, "later"), 0); }},
      {"delete the own", [](TKMRCursor& c) { ASSERT_TRUE(GoTo(c, 2)); c.Delete(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int32_t, std::string>> rows;
    for (int32_t k = 1; k <= 160; ++k) rows.emplace_back(k, "n" + std::to_string(k));
    const std::string table = db_.CreatePupils(rows);
    auto mine = db_.Open(table);
    auto other = db_.Open(table);
    mine->First();
    // The rows (key and name) from the walk's position on.
    const auto rest = [](TKMRCursor& cursor) {
      std::vector<std::string> read;
      while (cursor.GetRecord(grmNext) == grOK) read.push_back(std::to_string(GetInt(cursor, "K")) + GetText(cursor, "NAME"));
      return read;
    };
    for (int32_t k = 1; k <= 2; ++k) {
      ASSERT_EQ(mine->GetRecord(grmNext), grOK);
      ASSERT_EQ(GetInt(*mine, "K"), k);
    }
    c.other(*other);
    ASSERT_EQ(other->LastResult, 0);
    auto fresh = db_.Open(table);
    fresh->First();
    std::vector<std::string> expected = rest(*fresh);
    // The walk goes on after record 2 (gone or not): the records after the first two in table
    // order.
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const std::string& row) { return row == "1n1" || row == "2n2"; }),
                   expected.end());
    EXPECT_EQ(rest(*mine), expected);
  }
}

// A walk along an index steps from the record it stands on: what another cursor changed meanwhile
// (its own record, its neighbours, a record moved by a new key) is what the rest of the walk
// reads, both ways. BYNAME orders names descending: the rows below lie in key order there.
TEST_P(CursorChangesTest, AWalkAlongAnIndexReadsChangesMadeMeanwhile) {
  const struct {
    const char* name;
    std::function<void(TKMRCursor&, int32_t own)> other;
    std::vector<int32_t> forward, backward;  // the keys read after the first two
  } cases[] = {
      {"nothing", [](TKMRCursor&, int32_t) {}, {3, 4, 5, 6}, {4, 3, 2, 1}},
      {"rename 3 to the end", [](TKMRCursor& c, int32_t) { ASSERT_TRUE(GoTo(c, 3)); EXPECT_EQ(Rename(c, "0"), 0); },
       {4, 5, 6, 3}, {4, 2, 1}},
      {"delete 3", [](TKMRCursor& c, int32_t) { ASSERT_TRUE(GoTo(c, 3)); c.Delete(); }, {4, 5, 6}, {4, 2, 1}},
      {"delete 4", [](TKMRCursor& c, int32_t) { ASSERT_TRUE(GoTo(c, 4)); c.Delete(); }, {3, 5, 6}, {3, 2, 1}},
      {"delete the own", [](TKMRCursor& c, int32_t own) { ASSERT_TRUE(GoTo(c, own)); c.Delete(); }, {3, 4, 5, 6},
       {4, 3, 2, 1}},
      {"insert between", [](TKMRCursor& c, int32_t) { EXPECT_EQ(InsertRow(c, 7, "dd"), 0); }, {7, 3, 4, 5, 6},
       {4, 3, 7, 2, 1}},
      {"move the own",
       [](TKMRCursor& c, int32_t own) {
         ASSERT_TRUE(GoTo(c, own));
         EXPECT_EQ(Rename(c, own == 2 ? "bb" : "dd"), 0);
       },
       {5, 6}, {2, 1}},
  };
  for (const auto& c : cases) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (forward ? " forward" : " backward"));
      const std::string table = db_.CreatePupils({{1, "f"}, {2, "e"}, {3, "d"}, {4, "c"}, {5, "b"}, {6, "a"}});
      auto mine = db_.Open(table);
      auto other = db_.Open(table);
      mine->SetIndexName("BYNAME");
      const TKMRGetRecordMode step = forward ? grmNext : grmPrior;
      forward ? mine->First() : mine->Last();
      for (const int32_t k : forward ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{6, 5}) {
        ASSERT_EQ(mine->GetRecord(step), grOK);
        ASSERT_EQ(GetInt(*mine, "K"), k);
      }
      c.other(*other, forward ? 2 : 5);
      ASSERT_EQ(other->LastResult, 0);
      std::vector<int32_t> rest;
      while (mine->GetRecord(step) == grOK) rest.push_back(GetInt(*mine, "K"));
      EXPECT_EQ(rest, forward ? c.forward : c.backward);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorChangesTest, testing::Values(BackEnd::Disk, BackEnd::Memory),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

// ---- multi-user disk databases

class MultiUserChangesTest : public testing::Test {
 protected:
  MultiUserChangesTest() : db_(BackEnd::Disk, true) {
    table_ = db_.CreatePupils({{1, "a"}, {2, "b"}});
    peer_ = db_.NewSession("PEER");
    mine_ = db_.Open(table_);
    theirs_ = db_.Open(table_, peer_.get());
  }
  ~MultiUserChangesTest() override {
    theirs_.reset();
    mine_.reset();
    peer_->SetConnected(false);
  }
  // Whether this cursor's session holds any table or record lock.
  // Locks beyond the open lock every cursor holds on its table from open to close.
  bool MineHoldsLocks() {
    auto* disk = static_cast<TKMRDiskDatabaseData*>(db_.Session->DatabaseData());
    for (const TKMRTableLockEntry& entry : disk->TableLockManager->ListOf(db_.Session->SessionID)->Entries)
      if (entry.Type != tlOpen) return true;
    return false;
  }

  ShortWaits waits_;
  CursorBackEnd db_;
  std::string table_;
  std::unique_ptr<TKMRLocalSession> peer_;
  std::unique_ptr<TKMRLocalCursor> mine_, theirs_;
};

TEST_F(MultiUserChangesTest, ARecordLockedElsewhereRefusesEditAndDelete) {
  ASSERT_TRUE(GoTo(*theirs_, 1));
  ASSERT_EQ(BeginEdit(*theirs_), 0);
  ASSERT_TRUE(GoTo(*mine_, 1));
  EXPECT_TRUE(mine_->IsRecordLocked());
  EXPECT_EQ(BeginEdit(*mine_), -12);
  EXPECT_FALSE(MineHoldsLocks());
  // The refused delete releases the change lock it took and no record lock.
  mine_->Delete();
  EXPECT_EQ(mine_->LastResult, -12);
  EXPECT_FALSE(MineHoldsLocks());
  // The lock asked for is that of the buffer's record, not of the position.
  const std::vector<uint8_t> locked(static_cast<const uint8_t*>(mine_->RecordBuffer),
                                    static_cast<const uint8_t*>(mine_->RecordBuffer) + mine_->RecordBufferSize);
  ASSERT_TRUE(GoTo(*mine_, 2));
  std::memcpy(mine_->RecordBuffer, locked.data(), locked.size());
  EXPECT_EQ(BeginEdit(*mine_), -12);
  EXPECT_FALSE(MineHoldsLocks());
  // Another record is free.
  ASSERT_TRUE(GoTo(*mine_, 2));
  EXPECT_FALSE(mine_->IsRecordLocked());
  EXPECT_EQ(Rename(*mine_, "bee"), 0);
  EXPECT_FALSE(MineHoldsLocks());
  theirs_->Cancel(false);
  ASSERT_TRUE(GoTo(*mine_, 1));
  EXPECT_EQ(Rename(*mine_, "ana"), 0);
}

TEST_F(MultiUserChangesTest, AnEditInAnotherTransactionRefusesPost) {
  peer_->StartTransaction();
  ASSERT_TRUE(GoTo(*theirs_, 1));
  ASSERT_EQ(BeginEdit(*theirs_), 0);
  EXPECT_EQ(storagetest::InsertRow(*mine_, 5, "e"), -13);
  ASSERT_TRUE(GoTo(*mine_, 2));
  mine_->Delete();
  EXPECT_EQ(mine_->LastResult, -13);
  EXPECT_FALSE(MineHoldsLocks());
  theirs_->Cancel(false);
  peer_->Rollback();
  EXPECT_EQ(storagetest::InsertRow(*mine_, 5, "e"), 0);
}

// A post refused after the edit began stays in edit with its locks; posting again releases
// nothing twice, and the cancel ends the edit once.
TEST_F(MultiUserChangesTest, ARefusedPostKeepsTheEditUntilCancel) {
  ASSERT_TRUE(GoTo(*mine_, 1));
  ASSERT_EQ(BeginEdit(*mine_), 0);
  SetText(*mine_, "NAME", "mine");
  ASSERT_TRUE(GoTo(*theirs_, 1));
  // A post takes no record lock: the other session changes the record under the edit.
  theirs_->OldRecordBuffer = theirs_->AllocRecordBuffer();
  std::memcpy(theirs_->OldRecordBuffer, theirs_->RecordBuffer, static_cast<size_t>(theirs_->RecordBufferSize));
  SetText(*theirs_, "NAME", "theirs");
  theirs_->Post(false);
  ASSERT_EQ(theirs_->LastResult, 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    mine_->Post(false);
    EXPECT_EQ(mine_->LastResult, -4) << attempt;
    EXPECT_TRUE(MineHoldsLocks()) << attempt;
  }
  mine_->Cancel(false);
  EXPECT_FALSE(MineHoldsLocks());
  EXPECT_EQ(Rename(*theirs_, "free"), 0);
}

TEST_F(MultiUserChangesTest, APostedEditReleasesItsLocks) {
  ASSERT_TRUE(GoTo(*mine_, 2));
  ASSERT_EQ(BeginEdit(*mine_), 0);
  EXPECT_TRUE(MineHoldsLocks());
  SetText(*mine_, "NAME", "bee");
  mine_->Post(false);
  EXPECT_EQ(mine_->LastResult, 0);
  EXPECT_FALSE(MineHoldsLocks());
  ASSERT_TRUE(GoTo(*theirs_, 2));
  EXPECT_EQ(GetText(*theirs_, "NAME"), "bee");
}

TEST(SingleUserChanges, NeverWait) {
  storagetest::InstantSleeps sleeps;
  CursorBackEnd db(BackEnd::Disk);
  const std::string table = db.CreatePupils({{1, "a"}, {2, "b"}});
  auto cursor = db.Open(table);
  ASSERT_TRUE(GoTo(*cursor, 1));
  EXPECT_EQ(Rename(*cursor, "x"), 0);
  cursor->Delete();
  EXPECT_EQ(cursor->LastResult, 0);
  EXPECT_EQ(sleeps.Count(), 0);
}

}  // namespace

namespace {

// The posts of a statement outside a transaction are one commit: a rollback of the statement
// drops them all, a commit keeps them all.
TEST(Statements, GroupThePostsOfADiskTable) {
  CursorBackEnd db(BackEnd::Disk);
  const std::string table = db.CreatePupils({{1, "a"}});
  auto cursor = db.Open(table);
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    cursor->BeginStatement();
    EXPECT_TRUE(cursor->InStatement);
    for (int32_t k = 10; k < 13; ++k) ASSERT_EQ(storagetest::InsertRow(*cursor, k, "s"), 0);
    if (commit) cursor->CommitStatement();
    else cursor->RollbackStatement();
    EXPECT_FALSE(cursor->InStatement);
    auto session = db.NewSession();
    EXPECT_EQ(db.Open(table, session.get())->GetRecordCount(), commit ? 4 : 1);
  }
  // Inside a transaction a statement is the transaction's.
  db.Session->StartTransaction();
  cursor->BeginStatement();
  EXPECT_FALSE(cursor->InStatement);
  db.Session->Rollback();
}

}  // namespace
