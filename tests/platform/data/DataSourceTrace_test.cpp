// Event traces of a data source and its links per dataset operation, with and without controls
// disabled, and what a link sees of the buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "tests/platform/data/support/RecordingLink.h"

namespace {

// The fixture chains a dataset to a data source and the source to a recording link, with the
// source's events and the link's calls going into one trace. SetUp fills six rows numbered 1 to 6,
// returns to the first and gives the link three buffers. A test then runs an operation and
// compares what Take returns with the full expected sequence, so both the events and their order
// are fixed.
class Trace : public testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add("n", db::ftInteger);
    ds.CreateDataSet();
    for (int i = 1; i <= 6; ++i) ds.AppendRecord({rtl::OleVariant::FromInteger(i)});
    ds.First();
    source.SetDataSet(&ds);
    source.OnStateChange = [this](db::TDataSource&) { trace.push_back("source.state"); };
    source.OnDataChange = [this](db::TDataSource&, db::TField* f) {
      trace.push_back("source.data(" + (f ? f->FieldName() : std::string()) + ")");
    };
    source.OnUpdateData = [this](db::TDataSource&) { trace.push_back("source.update"); };
    link.SetBufferCount(3);
    link.SetDataSource(&source);
    // Connecting the parts can raise events of its own; they are dropped so that a test's first
    // Take starts with its own operation.
    trace.clear();
  }
  void TearDown() override {
    link.SetDataSource(nullptr);
    source.OnStateChange = nullptr;
    source.OnDataChange = nullptr;
  }
  // Hands over the events so far and leaves the trace empty, so each check sees only what happened
  // since the one before.
  std::vector<std::string> Take() { return std::exchange(trace, {}); }

  // Declared first and so destroyed last: the link and the source's handlers write into it.
  std::vector<std::string> trace;
  db::TClientDataSet ds;
  db::TDataSource source;
  dbtest::RecordingLink link{trace};
};

TEST_F(Trace, PerOperation) {
  ds.Next();
  // Row 2 is already among the three buffered rows, so the move needs no new window. The empty
  // brackets of "source.data()" mean that the event named no field.
  EXPECT_EQ(Take(), (std::vector<std::string>{"link.checkBrowse", "link.scrolled(0)", "source.data()"}));
  ds.Edit();
  EXPECT_EQ(Take(), (std::vector<std::string>{"link.checkBrowse", "link.editing=1", "source.state", "link.record()",
                                              "source.data()"}));
  ds.FieldByName("n").SetAsInteger(20);
  EXPECT_EQ(Take(), (std::vector<std::string>{"link.record(n)", "source.data(n)"}));
  ds.Post();
  // Controls get to hand over pending input before the record is posted, and the state changes
  // only afterwards. In each pair the link hears before the source's own event.
  EXPECT_EQ(Take(), (std::vector<std::string>{"link.updateData", "source.update", "link.checkBrowse", "link.editing=0",
                                              "source.state", "link.changed", "source.data()"}));
  ds.Last();
  // The last row sits in the last of the three buffers, index 2.
  EXPECT_EQ(link.ActiveRecord(), 2);
  EXPECT_EQ(link.RecordCount(), 3);
  Take();
  ds.Close();
  EXPECT_EQ(Take(), (std::vector<std::string>{"link.active=0", "source.state"}));
}

TEST_F(Trace, DisabledControlsCollapseIntoOneChangeAndTheStateOnEnable) {
  ds.DisableControls();
  ds.Next();
  ds.Edit();
  ds.FieldByName("n").SetAsInteger(7);
  EXPECT_TRUE(Take().empty());
  ds.EnableControls();
  // The move, the edit and the field write leave one state change and one general change, with no
  // scroll or single-field event.
  EXPECT_EQ(Take(), (std::vector<std::string>{"link.editing=1", "source.state", "link.changed", "source.data()"}));
  ds.Cancel();
  ds.DisableControls();
  ds.DisableControls();
  // Disabling nests: after two disables, one enable still leaves the controls disabled.
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  // One enable more than the disables; the controls must simply stay enabled.
  ds.EnableControls();
  EXPECT_FALSE(ds.ControlsDisabled());
}

TEST_F(Trace, LinkBuffersFollowTheLargestBufferCount) {
  EXPECT_EQ(ds.BufferCount(), 3);
  dbtest::RecordingLink big(trace, "big");
  big.SetBufferCount(5);
  big.SetDataSource(&source);
  EXPECT_EQ(ds.BufferCount(), 5);
  std::vector<int> seen;
  // SetActiveRecord chooses the buffer that field reads come from, so the active one is remembered
  // here and put back after the loop.
  const int active = big.ActiveRecord();
  for (int i = 0; i < big.RecordCount(); ++i) {
    big.SetActiveRecord(i);
    seen.push_back(ds.FieldByName("n").AsInteger());
  }
  big.SetActiveRecord(active);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  big.SetDataSource(nullptr);
  // With the larger link gone, the count falls back to what the remaining link asks for, and the
  // dataset is still on row 1.
  EXPECT_EQ(ds.BufferCount(), 3);
  EXPECT_EQ(ds.FieldByName("n").AsInteger(), 1);
}

// Moves that shift the ring one way and the other: the link's buffers always show neighbouring rows
// in their order, the active one the dataset's row.
TEST_F(Trace, TheRingKeepsItsRowsInOrderThroughMovesBothWays) {
  struct Move {
    int by;
    int row;  // the dataset's row after the move
  };
  // Starting from row 1, the single steps run to each end, then longer jumps change direction. A
  // move past the end stops there: from row 2, a move of 5 gives row 6, not 7.
  const Move moves[] = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {-1, 5}, {-1, 4}, {-1, 3},
                        {-1, 2}, {-1, 1}, {4, 5}, {-3, 2}, {5, 6}, {-5, 1}, {2, 3}, {-1, 2}};
  auto window = [this] {
    std::vector<int> rows;
    const int active = link.ActiveRecord();
    for (int i = 0; i < link.RecordCount(); ++i) {
      link.SetActiveRecord(i);
      rows.push_back(ds.FieldByName("n").AsInteger());
    }
    link.SetActiveRecord(active);
    return rows;
  };
  for (const Move& move : moves) {
    ds.MoveBy(move.by);
    SCOPED_TRACE("after MoveBy(" + std::to_string(move.by) + ") to row " + std::to_string(move.row));
    EXPECT_EQ(ds.FieldByName("n").AsInteger(), move.row);
    const std::vector<int> rows = window();
    ASSERT_EQ(rows.size(), 3u);
    // Wherever the window stands, its rows must be consecutive, such as 2, 3, 4; a buffer left in
    // the wrong slot breaks the sequence.
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[i - 1] + 1);
    EXPECT_EQ(rows[static_cast<size_t>(link.ActiveRecord())], move.row);
  }
}

TEST_F(Trace, ADestroyedSourceOrDatasetLeavesNoDanglingPointer) {
  auto* extra = new db::TDataSource();
  {
    db::TClientDataSet other;
    other.FieldDefs().Add("n", db::ftInteger);
    other.CreateDataSet();
    extra->SetDataSet(&other);
  }
  // The dataset died at the end of the inner scope while the source lived on, so the source must
  // have dropped its pointer and report itself inactive.
  EXPECT_EQ(extra->DataSet(), nullptr);
  EXPECT_EQ(extra->State(), db::TDataSetState::dsInactive);
  delete extra;
}

}  // namespace
