// The dataset contract suite: what every dataset class of the program must do, run over a
// factory (DataSetFactory.h). A test file includes this header once and instantiates the suite:
//   INSTANTIATE_TEST_SUITE_P(X, DataSetContract, testing::Values(MyFactory()), FactoryName);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/rtl/DateTime.h"
#include "tests/platform/data/support/DataSetFactory.h"
#include "tests/platform/data/support/RecordingLink.h"

namespace dbtest {

// Runs each test on its own freshly made dataset, which SetUp takes from the factory and the
// fixture owns. Tests fill it through Fill and AddRow, move or change it through the public
// dataset interface, and compare the outcome through Id and Ids. AddRow goes through Append and
// Post, so filling leaves the dataset in browse state on the last row added. Tests that check
// events attach their trace after filling, or clear it, so that the setup does not show up in the
// expected list.
class DataSetContract : public testing::TestWithParam<DataSetFactory> {
 protected:
  void SetUp() override {
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterized test's name carries a suffix, as in
    // "BookmarksSurviveReordering/ClientDataSet". Cutting at the slash gives the bare name used as
    // key in notApplicable. Without a slash, find returns npos and the whole name is kept.
    test = test.substr(0, test.find('/'));
    // GTEST_SKIP returns from SetUp, so no dataset is made and the test body does not run.
    if (auto it = GetParam().notApplicable.find(test); it != GetParam().notApplicable.end()) GTEST_SKIP() << it->second;
    ds = GetParam().make();
  }

  void AddRow(int id, const std::string& name, double amount = 0) {
    ds->Append();
    ds->FieldByName("id").SetAsInteger(id);
    ds->FieldByName("name").SetAsString(name);
    ds->FieldByName("amount").SetAsFloat(amount);
    ds->Post();
  }
  void Fill(const std::vector<std::pair<int, std::string>>& rows) {
    // The amount follows from the id, so tests can predict it: id 2 gets 3.0 and id 4 gets 6.0.
    for (const auto& [id, name] : rows) AddRow(id, name, id * 1.5);
  }
  // Walks the dataset itself, so it moves the cursor: afterwards Eof is true and the last row is
  // current. A test that needs another position must set it again.
  std::vector<int> Ids() {
    std::vector<int> out;
    ds->First();
    while (!ds->Eof()) {
      out.push_back(ds->FieldByName("id").AsInteger());
      ds->Next();
    }
    return out;
  }
  int Id() { return ds->FieldByName("id").AsInteger(); }

  std::unique_ptr<db::TDataSet> ds;
};

TEST_P(DataSetContract, EmptyDatasetAnswersAndRefusesRecordOperations) {
  EXPECT_TRUE(ds->Active());
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_EQ(ds->RecNo(), -1);
  EXPECT_TRUE(ds->GetBookmark().empty());
  EXPECT_THROW(ds->Edit(), db::EDatabaseError);
  EXPECT_THROW(ds->Delete(), db::EDatabaseError);
  EXPECT_THROW(ds->Post(), db::EDatabaseError);
  // Reading a field with no current row is allowed and gives an empty, Null value. Writing is
  // refused because the dataset is not in an edit or insert state.
  EXPECT_EQ(ds->FieldByName("name").AsString(), "");
  EXPECT_TRUE(ds->FieldByName("name").Value().IsNull());
  EXPECT_THROW(ds->FieldByName("name").SetAsString("x"), db::EDatabaseError);
  try {
    ds->FieldByName("nosuch");
    FAIL();
  } catch (const db::EDatabaseError& e) {
    // The dataset name is a prefix only when there is one: a dataset named CDS reports "CDS: Field
    // 'nosuch' not found".
    EXPECT_EQ(std::string(e.what()), ds->Name().empty() ? "Field 'nosuch' not found" : ds->Name() + ": Field 'nosuch' not found");
  }
}

TEST_P(DataSetContract, AppendedRowsReadBackInOrderWithRecNo) {
  Fill({{1, "uno"}, {2, "dos"}, {3, "tres"}});
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  ds->First();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Next();
  EXPECT_FALSE(ds->Bof());
  EXPECT_EQ(ds->FieldByName("name").AsString(), "dos");
  EXPECT_DOUBLE_EQ(ds->FieldByName("amount").AsFloat(), 3.0);
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(Id(), 3);
  // Moving on from the last row keeps that row current and leaves Eof set.
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(Id(), 3);
  // The result is the distance really moved: from row 3 only two rows lie before, so asking for -5
  // gives -2 and sets Bof.
  EXPECT_EQ(ds->MoveBy(-5), -2);
  EXPECT_TRUE(ds->Bof());
  ds->SetRecNo(3);
  EXPECT_EQ(Id(), 3);
}

TEST_P(DataSetContract, InsertPlacesTheRowAtTheCurrentPositionInNaturalOrder) {
  Fill({{1, "a"}, {3, "c"}});
  ds->Last();
  // The new row goes before the current one, so inserting on id 3 puts it between 1 and 3. It has
  // no number until posted, which is why RecNo is -1.
  ds->Insert();
  EXPECT_EQ(ds->State(), db::TDataSetState::dsInsert);
  EXPECT_EQ(ds->RecNo(), -1);
  ds->FieldByName("id").SetAsInteger(2);
  ds->Post();
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
}

TEST_P(DataSetContract, EditPostsChangesCancelRestoresAndBrowseCheckCancelsUnchanged) {
  Fill({{1, "a"}, {2, "b"}});
  ds->First();
  ds->Edit();
  ds->FieldByName("name").SetAsString("changed");
  EXPECT_TRUE(ds->Modified());
  // Cancel must bring back the stored "a", which shows that the edit worked on a copy of the row.
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("name").AsString(), "a");
  ds->Edit();
  ds->FieldByName("name").SetAsString("A!");
  ds->Next();  // the browse check posts the modified edit
  EXPECT_EQ(ds->State(), db::TDataSetState::dsBrowse);
  ds->First();
  EXPECT_EQ(ds->FieldByName("name").AsString(), "A!");
  ds->Edit();
  ds->CheckBrowseMode();  // unchanged: cancelled
  EXPECT_EQ(ds->State(), db::TDataSetState::dsBrowse);
  // "" written to a text field is Null.
  ds->Edit();
  ds->FieldByName("name").SetAsString("");
  ds->Post();
  EXPECT_TRUE(ds->FieldByName("name").IsNull());
}

TEST_P(DataSetContract, DeleteMovesToTheNextRowOrThePriorAtTheEnd) {
  Fill({{1, "a"}, {2, "b"}, {3, "c"}});
  ds->First();
  ds->Next();
  // Deleting id 2 makes the following row, 3, current. Deleting 3, now the last, has no following
  // row and falls back to 1.
  ds->Delete();
  EXPECT_EQ(Id(), 3);
  ds->Delete();
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(ds->RecordCount(), 1);
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof() && ds->Bof());
}

TEST_P(DataSetContract, BookmarksReturnToTheirRowAndRefuseDeletedAndForeignOnes) {
  Fill({{1, "a"}, {2, "b"}, {3, "c"}});
  ds->First();
  ds->Next();
  db::TBookmark b2 = ds->GetBookmark();
  ASSERT_EQ(static_cast<int32_t>(b2.size()), ds->BookmarkSize());
  ds->Last();
  db::TBookmark b3 = ds->GetBookmark();
  // Comparison follows row order: row 2 comes before row 3, so the result is negative. A null
  // bookmark sorts after a real one, and two nulls are equal.
  EXPECT_LT(ds->CompareBookmarks(b2.data(), b3.data()), 0);
  EXPECT_EQ(ds->CompareBookmarks(b2.data(), b2.data()), 0);
  EXPECT_EQ(ds->CompareBookmarks(b2.data(), nullptr), -1);
  EXPECT_EQ(ds->CompareBookmarks(nullptr, b2.data()), 1);
  EXPECT_EQ(ds->CompareBookmarks(nullptr, nullptr), 0);
  ds->GotoBookmark(b2);
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(ds->BookmarkValid(b2.data()));
  // The delete moves to id 3. The failed GotoBookmark afterwards must leave the cursor there.
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(b2.data()));
  EXPECT_THROW(ds->GotoBookmark(b2), db::EDatabaseError);
  EXPECT_EQ(Id(), 3);  // unmoved

  // A second dataset from the same factory gives a bookmark of the same kind, so the refusal has
  // to come from its content and not from its type.
  auto other = GetParam().make();
  other->Append();
  other->FieldByName("id").SetAsInteger(9);
  other->Post();
  db::TBookmark foreign = other->GetBookmark();
  EXPECT_FALSE(ds->BookmarkValid(foreign.data()));
  EXPECT_THROW(ds->GotoBookmark(foreign), db::EDatabaseError);
  EXPECT_THROW(ds->GotoBookmark(db::TBookmark(3, 0)), db::EDatabaseError);
}

TEST_P(DataSetContract, BookmarksSurviveReordering) {
  Fill({{3, "c"}, {1, "a"}, {2, "b"}});
  ds->First();
  db::TBookmark b = ds->GetBookmark();  // id 3
  // The bookmark names a row, not a position: id 3 was at RecNo 1 in natural order and is at RecNo
  // 3 once sorted by id.
  GetParam().setOrder(*ds, "id");
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  ds->GotoBookmark(b);
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(ds->RecNo(), 3);
  // Clearing the order brings back insertion order, so sorting must not have rearranged the stored
  // rows.
  GetParam().setOrder(*ds, "");
  EXPECT_EQ(Ids(), (std::vector<int>{3, 1, 2}));
}

TEST_P(DataSetContract, LocateAndLookupWithTheirOptions) {
  Fill({{1, "Garcia"}, {2, "garcia"}, {3, "Perez"}, {4, "Pereira"}});
  ds->Last();
  EXPECT_TRUE(ds->Locate("name", rtl::OleVariant::FromString("garcia"), 0));
  EXPECT_EQ(Id(), 2);
  // Rows 1 and 2 both match without regard to case. The cursor is on 2, yet 1 is found, so the
  // search starts at the first row and not at the current one.
  EXPECT_TRUE(ds->Locate("name", rtl::OleVariant::FromString("GARCIA"), db::loCaseInsensitive));
  EXPECT_EQ(Id(), 1);
  // "Pere" begins both "Perez" and "Pereira". The first in order wins, and without loPartialKey
  // the same key finds nothing.
  EXPECT_TRUE(ds->Locate("name", rtl::OleVariant::FromString("Pere"), db::loPartialKey));
  EXPECT_EQ(Id(), 3);
  EXPECT_FALSE(ds->Locate("name", rtl::OleVariant::FromString("Pere"), 0));
  EXPECT_EQ(Id(), 3);  // not found: unmoved
  EXPECT_TRUE(ds->Locate("id;name", rtl::OleVariant::ArrayOf({rtl::OleVariant::FromInteger(4),
                                                               rtl::OleVariant::FromString("Pereira")}), 0));
  EXPECT_EQ(Id(), 4);
  // The key is text while the field is an integer, so values are converted before they are
  // compared.
  EXPECT_TRUE(ds->Locate("id", rtl::OleVariant::FromString("1"), 0));
  EXPECT_EQ(Id(), 1);
  // Two key fields need an array of two values. A single value is an error, not a match on the
  // first field.
  EXPECT_THROW(ds->Locate("id;name", rtl::OleVariant::FromInteger(4), 0), db::EDatabaseError);
  EXPECT_THROW(ds->Locate("nosuch", rtl::OleVariant::FromInteger(4), 0), db::EDatabaseError);

  EXPECT_EQ(ds->Lookup("id", rtl::OleVariant::FromInteger(3), "name").AsString(), "Perez");
  EXPECT_TRUE(ds->Lookup("id", rtl::OleVariant::FromInteger(7), "name").IsNull());
  // One result field gives a plain value, several give an array in the order the fields were
  // named. The amount of id 4 is 4 * 1.5 = 6.0.
  rtl::OleVariant both = ds->Lookup("id", rtl::OleVariant::FromInteger(4), "name;amount");
  ASSERT_EQ(both.ArrayLength(), 2u);
  EXPECT_EQ(both[0].AsString(), "Pereira");
  EXPECT_DOUBLE_EQ(both[1].AsDouble(), 6.0);
  EXPECT_EQ(Id(), 1);  // Lookup does not move
}

TEST_P(DataSetContract, LocatePostsAPendingEditAfterTheBeforeScrollEvent) {
  Fill({{1, "a"}, {2, "b"}});
  std::vector<std::string> trace;
  ds->BeforeScroll = [&](db::TDataSet&) { trace.push_back("BeforeScroll"); };
  ds->BeforePost = [&](db::TDataSet&) { trace.push_back("BeforePost"); };
  ds->AfterScroll = [&](db::TDataSet&) { trace.push_back("AfterScroll"); };
  ds->First();
  ds->Edit();
  ds->FieldByName("name").SetAsString("z");
  // Drops the events of First and Edit, so the trace holds just what Locate raises.
  trace.clear();
  EXPECT_TRUE(ds->Locate("id", rtl::OleVariant::FromInteger(2), 0));
  EXPECT_EQ(trace, (std::vector<std::string>{"BeforeScroll", "BeforePost", "AfterScroll"}));
  ds->First();
  EXPECT_EQ(ds->FieldByName("name").AsString(), "z");
}

TEST_P(DataSetContract, RecordFilterLimitsRowsCountsAndFinds) {
  Fill({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
  ds->SetOnFilterRecord([](db::TDataSet& d, bool& accept) { accept = d.FieldByName("id").AsInteger() % 2 == 0; });
  EXPECT_EQ(ds->RecordCount(), 4);  // not filtered yet
  EXPECT_TRUE(ds->FindFirst());     // finds honour the handler even when not filtered
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(Id(), 4);
  EXPECT_FALSE(ds->FindNext());
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(Id(), 4);
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(Id(), 2);
  ds->SetFiltered(true);
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
  // Row 3 exists, but the filter hides it, so Locate must not find it.
  EXPECT_FALSE(ds->Locate("id", rtl::OleVariant::FromInteger(3), 0));
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 4);
}

TEST_P(DataSetContract, EventOrderOfInsertPostEditCancelDelete) {
  Fill({{1, "a"}});
  std::vector<std::string> trace;
  // Attached after Fill, so the first row's events stay out of the trace.
  TraceDataSetEvents(*ds, trace);
  ds->Append();
  ds->FieldByName("id").SetAsInteger(2);
  ds->Post();
  ds->Edit();
  ds->Cancel();
  ds->Delete();
  // Append gives the first five names, with the scroll events nested inside the insert. Post, Edit
  // and Cancel give two each, and Delete the last four. Cancelling an edit stays on the same row
  // and raises no scroll event.
  EXPECT_EQ(trace, (std::vector<std::string>{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                                             "BeforePost", "AfterPost", "BeforeEdit", "AfterEdit", "BeforeCancel",
                                             "AfterCancel", "BeforeDelete", "BeforeScroll", "AfterDelete",
                                             "AfterScroll"}));
}

TEST_P(DataSetContract, FailedPostKeepsTheEditAndErrorHandlersChooseFailAbortOrRetry) {
  Fill({{1, "a"}});
  // Leaving the name unset now makes Post fail. The tests below need this failure three times on
  // the same pending row.
  ds->FieldByName("name").Required = true;
  ds->Append();
  ds->FieldByName("id").SetAsInteger(2);
  EXPECT_THROW(ds->Post(), db::EDatabaseError);
  EXPECT_EQ(ds->State(), db::TDataSetState::dsInsert);
  EXPECT_EQ(Id(), 2);

  // daAbort turns the database error into EAbort, while the row stays in insert state for the next
  // try.
  ds->OnPostError = [](db::TDataSet&, db::EDatabaseError&, db::TDataAction& action) { action = db::TDataAction::daAbort; };
  EXPECT_THROW(ds->Post(), db::EAbort);
  EXPECT_EQ(ds->State(), db::TDataSetState::dsInsert);

  int calls = 0;
  // The handler repairs the row before asking for a retry. With daRetry alone the same post would
  // fail again and call the handler again, so one call proves that the retry succeeded.
  ds->OnPostError = [&](db::TDataSet& d, db::EDatabaseError&, db::TDataAction& action) {
    ++calls;
    d.FieldByName("name").SetAsString("fixed");
    action = db::TDataAction::daRetry;
  };
  ds->Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds->State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(ds->FieldByName("name").AsString(), "fixed");
  EXPECT_EQ(ds->RecordCount(), 2);
}

TEST_P(DataSetContract, MemoAndDateValuesRoundTrip) {
  ds->Append();
  ds->FieldByName("id").SetAsInteger(1);
  // The memo holds a byte above 127 and a CR LF pair, and neither may be altered on the way
  // through.
  ds->FieldByName("note").SetAsString(std::string("l\xEDnea 1\r\nl\xEDnea 2", 17));
  ds->FieldByName("born").SetAsDateTime(rtl::EncodeDate(2016, 5, 16));
  ds->Post();
  ds->First();
  EXPECT_EQ(ds->FieldByName("note").AsString(), std::string("l\xEDnea 1\r\nl\xEDnea 2", 17));
  EXPECT_EQ(ds->FieldByName("born").AsString(), "16/05/2016");
  ds->Edit();
  ds->FieldByName("note").Clear();
  ds->Post();
  EXPECT_TRUE(ds->FieldByName("note").IsNull());
}

TEST_P(DataSetContract, DisableControlsSilencesLinksAndEnableNeverCountsBelowZero) {
  Fill({{1, "a"}, {2, "b"}});
  std::vector<std::string> trace;
  db::TDataSource source;
  source.SetDataSet(ds.get());
  RecordingLink link(trace);
  link.SetDataSource(&source);
  // Attaching the link may itself raise events, so the trace starts afresh here.
  trace.clear();
  ds->DisableControls();
  ds->Next();
  ds->First();
  EXPECT_TRUE(trace.empty());
  ds->EnableControls();
  // The two moves made while disabled are not replayed one by one: enabling sends a single change.
  EXPECT_EQ(trace, (std::vector<std::string>{"link.changed"}));
  ds->EnableControls();  // unmatched: ignored
  EXPECT_FALSE(ds->ControlsDisabled());
  ds->DisableControls();
  EXPECT_TRUE(ds->ControlsDisabled());
  ds->EnableControls();
  // Detaches the link while its source is still alive.
  link.SetDataSource(nullptr);
}

}  // namespace dbtest
