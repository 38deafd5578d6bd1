// The record copier over in-memory tables: every record arrives, a record the source cannot move
// to is skipped and logged (the last one too), errors stop the copy or are logged, progress
// reports and the user's abort, fields matched by name or by the caller.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRRecordCopier.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

namespace {

// An in-memory table some of whose records cannot be moved to once `Armed`.
class DamagedTable : public db::TClientDataSet {
 public:
  // While false the table behaves like a plain TClientDataSet, so a test can fill it, mark records
  // and place it before any failure starts.
  bool Armed = false;
  // Used for moves by number, while badBookmarks_ serves the steps with gmNext, so both ways to a
  // record fail alike.
  std::set<int32_t> Bad;  // record numbers, from 1

  // Remembers the bookmarks of the bad records (the table must hold them).
  void MarkBad(std::set<int32_t> numbers) {
    // The parameter is empty after the move, so the loop below walks Bad. Armed must still be
    // false here, since SetRecNoImpl throws for exactly the numbers just stored.
    Bad = std::move(numbers);
    badBookmarks_.clear();
    for (int32_t n : Bad) {
      SetRecNo(n);
      badBookmarks_.push_back(GetBookmark());
    }
    First();
  }

 protected:
  // The base class reads first and the failure comes afterwards, so the table has already stepped
  // onto the damaged record when the exception leaves. Only a successful forward read can fail;
  // gmCurrent and gmPrior reads pass through, as does the end of the table.
  db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override {
    const db::TGetResult result = TClientDataSet::GetRecord(buffer, mode, doCheck);
    if (Armed && mode == db::TGetMode::gmNext && result == db::TGetResult::grOK) {
      // The buffer carries no record number to compare with Bad, so the record is recognised by
      // the bookmark data stored with it.
      db::TBookmark mark(static_cast<size_t>(BookmarkSize()));
      GetBookmarkData(buffer, mark.data());
      for (const auto& bad : badBookmarks_)
        if (bad == mark) throw EKMRException(20941, "BLOB value is damaged: test");
    }
    return result;
  }
  void SetRecNoImpl(int32_t value) override {
    // Keeps a caller from getting round the failed step by jumping to the same record by number.
    if (Armed && Bad.count(value)) throw EKMRException(20941, "BLOB value is damaged: test");
    TClientDataSet::SetRecNoImpl(value);
  }

 private:
  std::vector<db::TBookmark> badBookmarks_;
};

// The name of the middle field is a parameter so that a source and a destination can differ in
// just that one field.
void Define(db::TClientDataSet& ds, const char* second) {
  ds.FieldDefs().Add("numero", db::ftString, 6);
  ds.FieldDefs().Add(second, db::ftString, 30);
  ds.FieldDefs().Add("norden", db::ftSmallint);
  ds.CreateDataSet();
}

void Fill(db::TClientDataSet& ds, int n) {
  for (int i = 1; i <= n; ++i) {
    ds.Append();
    ds.FieldByName("numero").SetAsString(std::to_string(i));
    // Taken by position, because the name of the second field varies with the call to Define.
    ds.Fields()[1].SetAsString("name" + std::to_string(i));
    ds.FieldByName("norden").SetAsInteger(i);
    ds.Post();
  }
}

TKMRRecordCopy CopyOf(db::TDataSet& source, db::TDataSet& dest) {
  TKMRRecordCopy copy;
  copy.TableName = "alumnos";
  copy.Source = &source;
  copy.Dest = &dest;
  return copy;
}

// Moves the dataset and leaves it at its end, so any check of the current record has to come
// before this call.
std::vector<std::string> Numbers(db::TDataSet& ds) {
  std::vector<std::string> out;
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName("numero").AsString());
    ds.Next();
  }
  return out;
}

TEST(CopyRecords, UnreachableRecordsAreLoggedAndTheRestArrivesUpToTheLast) {
  struct Case {
    std::set<int32_t> bad;
    std::vector<std::string> copied;
    std::string log;
  } cases[] = {
      {{}, {"1", "2", "3", "4", "5"}, ""},
      {{3}, {"1", "2", "4", "5"}, "Record #3 corrupted and skipped.\r\n"},
      {{4}, {"1", "2", "3", "5"}, "Record #4 corrupted and skipped.\r\n"},
      {{5}, {"1", "2", "3", "4"}, "Record #5 corrupted and skipped.\r\n"},
      {{2, 3}, {"1", "4", "5"}, "Record #2 corrupted and skipped.\r\nRecord #3 corrupted and skipped.\r\n"},
      {{4, 5}, {"1", "2", "3"}, "Record #4 corrupted and skipped.\r\nRecord #5 corrupted and skipped.\r\n"},
  };
  // With {2, 3} the copy has to get past two damaged records in a row, and with {4, 5} it must
  // notice both although no good record follows them.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bad));
    DamagedTable source;
    source.SetName("Src");
    Define(source, "nomb");
    Fill(source, 5);
    source.MarkBad(c.bad);
    // A position other than the first, so that a copy that merely ended on First would be noticed.
    // In the {2, 3} case the record to return to is itself damaged.
    source.SetRecNo(2);
    source.Armed = true;
    db::TClientDataSet dest;
    Define(dest, "nomb");
    std::string log;
    bool cont = true;
    // Skipped records do not count as a failure: the result is true in every case, and only the
    // log tells of them. An ignored error while posting, in contrast, gives false.
    EXPECT_TRUE(CopyRecords(CopyOf(source, dest), log, cont));
    EXPECT_EQ(log, c.log);
    source.Armed = false;
    EXPECT_EQ(source.FieldByName("numero").AsString(), "2");  // back where it stood
    EXPECT_EQ(Numbers(dest), c.copied);
  }
}

TEST(CopyRecords, FieldsMatchByNameOrByTheCallersChoice) {
  db::TClientDataSet source, dest;
  Define(source, "nomb");
  Define(dest, "nombre");
  Fill(source, 3);
  std::string log;
  bool cont = true;
  TKMRRecordCopy copy = CopyOf(source, dest);
  ASSERT_TRUE(CopyRecords(copy, log, cont));
  dest.First();
  // The source has no field of this name and the destination has no "nomb", so the value is left
  // out without failing the copy.
  EXPECT_TRUE(dest.FieldByName("nombre").IsNull());
  EXPECT_EQ(dest.FieldByName("norden").AsInteger(), 1);

  // Without emptying, the three rows of the first copy would stay and Last could not tell which
  // copy filled the field.
  dest.EmptyDataSet();
  // The function gets a source field and returns the destination's field for it, or null for no
  // choice. The pointer is to a field of dest, so dest must outlive the copy.
  copy.MatchField = [&](db::TField& f) { return f.FieldName() == "nomb" ? &dest.FieldByName("nombre") : nullptr; };
  ASSERT_TRUE(CopyRecords(copy, log, cont));
  dest.Last();
  EXPECT_EQ(dest.FieldByName("nombre").AsString(), "name3");
  EXPECT_EQ(log, "");
}

TEST(CopyRecords, FailuresStopTheCopyOrAreLoggedWhenIgnored) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    db::TClientDataSet source, dest;
    Define(source, "nomb");
    Define(dest, "nomb");
    Fill(source, 4);
    // Fails in the destination while the source stays readable, so this takes the path for failed
    // posts and not the one for skipped records.
    dest.BeforePost = [](db::TDataSet& ds) {
      if (ds.FieldByName("numero").AsString() == "2") throw EKMRException(30319, "duplicate");
    };
    std::string log;
    bool cont = true;
    TKMRRecordCopy copy = CopyOf(source, dest);
    copy.IgnoreErrors = ignore;
    const std::string expectLog = "Error copying table \"alumnos\". Record #2 was not imported due to error: "
                                  "duplicate - Native error: 30319\r\n\r\n";
    if (!ignore) {
      // The log is filled before the exception leaves, as the common check at the end of the loop
      // requires in both modes. The half-made row is given up too: the destination is back in
      // dsBrowse and holds just record 1.
      EXPECT_THROW(CopyRecords(copy, log, cont), EKMRException);
      EXPECT_EQ(dest.State(), db::TDataSetState::dsBrowse);
      EXPECT_EQ(Numbers(dest), std::vector<std::string>{"1"});
    } else {
      // Going on past an error still gives false, although records 3 and 4 arrive after the failed
      // one.
      EXPECT_FALSE(CopyRecords(copy, log, cont));
      EXPECT_EQ(Numbers(dest), (std::vector<std::string>{"1", "3", "4"}));
    }
    EXPECT_EQ(log, expectLog);
  }
}

TEST(CopyRecords, ProgressRunsWithinItsRangeAndAnAbortStopsTheCopy) {
  db::TClientDataSet source, dest;
  Define(source, "nomb");
  Define(dest, "nomb");
  Fill(source, 200);
  std::vector<int32_t> seen;
  std::string log;
  bool cont = true;
  TKMRRecordCopy copy = CopyOf(source, dest);
  copy.StartPercent = 40;
  copy.EndPercent = 60;
  // The third parameter is left untouched, which lets the copy run on to its end.
  copy.Progress = [&](db::TDataSet& sender, int32_t percent, bool&) {
    EXPECT_EQ(&sender, &source);
    seen.push_back(percent);
  };
  ASSERT_TRUE(CopyRecords(copy, log, cont));
  ASSERT_FALSE(seen.empty());
  // Equal neighbours pass this check: 200 records share the 21 whole percents from 40 to 60, so a
  // value may be reported repeatedly.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(seen.front(), 40);
  EXPECT_LE(seen.back(), 60);
  EXPECT_EQ(dest.RecordCount(), 200);

  dest.EmptyDataSet();
  // Asks to stop at the very first report. The request must reach the caller's cont, and a report
  // has to come before the last record is written, or the count below would be 200.
  copy.Progress = [&](db::TDataSet&, int32_t, bool& goOn) { goOn = false; };
  EXPECT_FALSE(CopyRecords(copy, log, cont));
  EXPECT_FALSE(cont);
  EXPECT_EQ(log, "Terminated by User.\r\n");
  EXPECT_LT(dest.RecordCount(), 200);
}

}  // namespace
