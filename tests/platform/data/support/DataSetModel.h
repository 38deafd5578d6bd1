// Model-based test of a dataset: seeded random insert, append, edit, post, cancel, delete,
// navigation, Locate, bookmarks, a record filter, order switches and DisableControls, checked
// after every step against a plain vector of rows: current row, Bof / Eof, RecNo, RecordCount,
// the values, the validity of kept bookmarks and the rows a BufferCount-5 data link sees.
// Include once and instantiate like DataSetContract.h (suite DataSetModel).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "tests/platform/data/support/DataSetFactory.h"
#include "tests/platform/data/support/RecordingLink.h"

namespace dbtest {

// Applies random operations to a dataset and to a simple model side by side, then compares the two
// after each step. The model, Reference, keeps rows in insertion order and derives the visible
// rows again whenever asked, so it holds no cached state that could go stale. Its cursor is an
// index into that view, which is why operations that change the view look the current row up again
// by id. A data link with five buffers watches the same dataset and is compared too, except while
// controls are disabled. Seeds are fixed, so a failing seed and step can be run again.
class DataSetModel : public testing::TestWithParam<DataSetFactory> {};

namespace model {

// The id never changes and is not reused within a run, so it identifies a row across edits,
// sorting and filtering. The key is stored in the dataset's "amount" field.
struct Row {
  int id;
  std::string name;
  int key;
};

class Reference {
 public:
  std::vector<Row> physical;  // insertion order
  bool filtered = false;
  bool ordered = false;       // by key, stable
  int cur = -1;               // index in View(), -1 when empty
  bool bof = true, eof = true;

  // Hides names that begin with 'x'. An empty name passes, and the test for it must come first
  // because there is no first letter to read.
  static bool Passes(const Row& r) { return r.name.empty() || r.name[0] != 'x'; }
  std::vector<Row> View() const {
    std::vector<Row> v;
    for (const auto& r : physical)
      if (!filtered || Passes(r)) v.push_back(r);
    // Keys are drawn from 0 to 5, so ties are common. A stable sort keeps tied rows in insertion
    // order, and the dataset must do the same.
    if (ordered) std::stable_sort(v.begin(), v.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    return v;
  }
  // Returns -1 both for a deleted row and for one the filter hides. PhysicalIndexOf finds hidden
  // rows as well.
  int IndexOf(int id) const {
    auto v = View();
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].id == id) return static_cast<int>(i);
    return -1;
  }
  int PhysicalIndexOf(int id) const {
    for (size_t i = 0; i < physical.size(); ++i)
      if (physical[i].id == id) return static_cast<int>(i);
    return -1;
  }
  // Call it after the rows or flags have changed. The clamp handles a deleted last row: with three
  // rows and cur 2, a delete leaves two rows and cur becomes 1. It also lifts -1 to 0 when rows
  // reappear.
  void Settle() {  // after a resync: on a record, flags clear
    const int n = static_cast<int>(View().size());
    if (n == 0) {
      cur = -1;
      bof = eof = true;
    } else {
      cur = std::clamp(cur, 0, n - 1);
      bof = eof = false;
    }
  }
  int CurrentId() const { return cur < 0 ? -1 : View()[static_cast<size_t>(cur)].id; }
};

}  // namespace model

TEST_P(DataSetModel, RandomOperationsMatchTheReference) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto ds = GetParam().make();
    std::mt19937 rng(seed);
    // Takes the remainder of the raw generator output instead of a standard distribution, whose
    // results may differ between libraries. The argument must be above 0.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    model::Reference ref;
    std::vector<std::string> trace;
    db::TDataSource source;
    source.SetDataSet(ds.get());
    RecordingLink link(trace);
    // The size is set before the link is attached, so it has five buffers from the start.
    link.SetBufferCount(5);
    link.SetDataSource(&source);
    bool disabled = false;
    int nextId = 1;
    std::vector<std::pair<int, db::TBookmark>> marks;
    // These references are used for the whole run, so the field objects must outlive each
    // operation, reordering and filtering included.
    auto& fId = ds->FieldByName("id");
    auto& fName = ds->FieldByName("name");
    auto& fKey = ds->FieldByName("amount");
    // The letter lies between 'a' and 't', so a new name never begins with 'x' by chance. Rows
    // inserted or edited later are therefore visible even with the filter on.
    auto newName = [&] { return std::string(1, char('a' + pick(20))) + std::to_string(pick(100)); };

    // Some rows the filter hides.
    for (int i = 0; i < 12; ++i) {
      const int id = nextId++;
      // Rows 0, 4 and 8 of the twelve get the 'x' prefix, so the filter starts with three rows to
      // hide.
      const std::string name = (i % 4 == 0 ? "x" : "") + newName();
      const int key = pick(6);
      ds->Append();
      fId.SetAsInteger(id);
      fName.SetAsString(name);
      fKey.SetAsInteger(key);
      ds->Post();
      ref.physical.push_back({id, name, key});
      ref.cur = static_cast<int>(ref.View().size()) - 1;
      ref.Settle();
    }

    for (int step = 0; step < 600; ++step) {
      const int op = pick(17);
      std::string what;
      // Counted before the operation, so the cases below work with the old number of visible rows.
      const int n = static_cast<int>(ref.View().size());
      switch (op) {
        case 0: case 1: {  // insert before the current row, posted
          what = "insert";
          const model::Row r{nextId++, newName(), pick(6)};
          ds->Insert();
          fId.SetAsInteger(r.id);
          fName.SetAsString(r.name);
          fKey.SetAsInteger(r.key);
          ds->Post();
          // The row goes before the current one in insertion order. If nothing is visible it goes
          // to the end, behind rows that may be hidden. With an order active, its key then decides
          // where it shows.
          const int at = n == 0 ? static_cast<int>(ref.physical.size()) : ref.PhysicalIndexOf(ref.CurrentId());
          ref.physical.insert(ref.physical.begin() + at, r);
          ref.cur = ref.IndexOf(r.id);
          ref.Settle();
          break;
        }
        case 2: {  // append, posted
          what = "append";
          const model::Row r{nextId++, newName(), pick(6)};
          ds->Append();
          fId.SetAsInteger(r.id);
          fName.SetAsString(r.name);
          fKey.SetAsInteger(r.key);
          ds->Post();
          ref.physical.push_back(r);
          ref.cur = ref.IndexOf(r.id);
          ref.Settle();
          break;
        }
        case 3: {  // insert or append, cancelled
          what = "cancelled insert";
          const bool append = pick(2) == 0;
          const int before = ref.CurrentId();
          if (append)
            ds->Append();
          else
            ds->Insert();
          // Ids stay far below 9999, so this value would stand out if a cancelled row were kept.
          fId.SetAsInteger(9999);
          ds->Cancel();
          // Append had moved to the end, so cancelling it leaves the last row current. Cancelling
          // Insert returns to the row it started from.
          ref.cur = append ? n - 1 : ref.IndexOf(before);
          ref.Settle();
          break;
        }
        case 4: {  // edit, posted
          what = "edit";
          if (n == 0) break;
          const int id = ref.CurrentId();
          const std::string name = newName();
          const int key = pick(6);
          ds->Edit();
          fName.SetAsString(name);
          fKey.SetAsInteger(key);
          ds->Post();
          auto& r = ref.physical[static_cast<size_t>(ref.PhysicalIndexOf(id))];
          r.name = name;
          r.key = key;
          // A new key can move the row when an order is active, so the cursor follows it by id.
          ref.cur = ref.IndexOf(id);
          ref.Settle();
          break;
        }
        case 5: {  // edit, cancelled
          what = "cancelled edit";
          if (n == 0) break;
          ds->Edit();
          fName.SetAsString("zzz");
          ds->Cancel();
          ref.Settle();
          break;
        }
        case 6: {  // delete
          what = "delete";
          if (n == 0) {
            EXPECT_THROW(ds->Delete(), db::EDatabaseError);
            break;
          }
          ds->Delete();
          // The current id is read before the row is erased. The index then stays the same and so
          // points at the following row, and Settle steps back if there is none.
          ref.physical.erase(ref.physical.begin() + ref.PhysicalIndexOf(ref.CurrentId()));
          ref.Settle();
          break;
        }
        // With rows present just Bof is set, even if the single row is also the last. On an empty
        // view both flags are true.
        case 7: what = "first"; ds->First(); ref.cur = n ? 0 : -1; ref.bof = true; ref.eof = n == 0; break;
        case 8: what = "last"; ds->Last(); ref.cur = n - 1; ref.eof = true; ref.bof = n == 0; break;
        case 9: case 10: {
          // Gives distances from -4 to 4. Zero changes nothing in either the dataset or the model.
          const int d = pick(9) - 4;
          what = "moveby " + std::to_string(d);
          ds->MoveBy(d);
          if (d > 0 && !ref.eof) {
            ref.bof = false;
            // Eof is set by trying to pass the end, not by reaching it. With five rows, moving 2
            // from index 2 lands on 4 with Eof false, while moving 2 from index 3 stops at 4 with
            // Eof true.
            if (ref.cur + d > n - 1) {
              ref.cur = n - 1;
              ref.eof = true;
            } else {
              ref.cur += d;
              ref.eof = false;
            }
          } else if (d < 0 && !ref.bof) {
            ref.eof = false;
            if (ref.cur + d < 0) {
              ref.cur = 0;
              ref.bof = true;
            } else {
              ref.cur += d;
              ref.bof = false;
            }
          }
          break;
        }
        case 11: {  // locate by id (sometimes missing or hidden)
          // The range includes nextId, which no row has yet, so some searches are bound to fail.
          const int id = 1 + pick(nextId);
          what = "locate " + std::to_string(id);
          const bool found = ds->Locate("id", rtl::OleVariant::FromInteger(id), 0);
          const int at = ref.IndexOf(id);
          EXPECT_EQ(found, at >= 0) << what;
          // A failed search leaves both the position and the Bof and Eof flags as they were.
          if (at >= 0) {
            ref.cur = at;
            ref.Settle();
          }
          break;
        }
        case 12: {  // keep a bookmark, or go to one
          what = "bookmark";
          // Collects bookmarks until there are four, then either adds one or uses one at random.
          // They are not removed, so bookmarks of deleted rows go on being tested.
          if (n > 0 && (marks.size() < 4 || pick(2) == 0)) {
            marks.emplace_back(ref.CurrentId(), ds->GetBookmark());
          } else if (!marks.empty()) {
            const auto& [id, b] = marks[static_cast<size_t>(pick(static_cast<int>(marks.size())))];
            if (ref.IndexOf(id) >= 0) {
              ds->GotoBookmark(b);
              ref.cur = ref.IndexOf(id);
              ref.Settle();
            } else {
              EXPECT_THROW(ds->GotoBookmark(b), db::EDatabaseError);
            }
          }
          break;
        }
        case 13: {  // record filter on / off
          what = "filter";
          if (!ref.filtered) {
            if (!ds->OnFilterRecord())
              ds->SetOnFilterRecord([](db::TDataSet& d, bool& accept) {
                // Passes looks at the name alone, so the other two members can be zero. Sharing
                // the function keeps dataset and model on the same rule.
                accept = model::Reference::Passes({0, d.FieldByName("name").AsString(), 0});
              });
            ds->SetFiltered(true);
            ref.filtered = true;
            const int m = static_cast<int>(ref.View().size());
            // Switching the filter on goes to the first visible row and sets Bof, whereas
            // switching it off keeps the current row.
            ref.cur = m ? 0 : -1;
            ref.bof = true;
            ref.eof = m == 0;
          } else {
            const int id = ref.CurrentId();
            ds->SetFiltered(false);
            ref.filtered = false;
            // If the filter had hidden all rows, the id is -1 and is not found. Settle then moves
            // to the first row, if there is one.
            ref.cur = ref.IndexOf(id);
            ref.Settle();
          }
          break;
        }
        case 14: {  // order switch
          what = "order";
          const int id = ref.CurrentId();
          ref.ordered = !ref.ordered;
          GetParam().setOrder(*ds, ref.ordered ? "amount" : "");
          if (id >= 0) {
            ref.cur = ref.IndexOf(id);
            ref.Settle();
          } else {
            ref.Settle();
          }
          break;
        }
        case 15: {
          what = "controls";
          if (disabled)
            ds->EnableControls();
          else
            ds->DisableControls();
          disabled = !disabled;
          break;
        }
        case 16: {
          what = "recno";
          if (n > 0) {
            const int r = 1 + pick(n);
            ds->SetRecNo(r);
            // Going to the row that is already current does not clear Bof or Eof, so the model
            // leaves its flags alone too.
            if (r - 1 != ref.cur) {
              ref.cur = r - 1;
              ref.Settle();
            }
          }
          break;
        }
      }
      SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
      const auto view = ref.View();
      // ASSERT ends the test at the first difference, since later steps would start from states
      // that no longer agree.
      ASSERT_EQ(ds->RecordCount(), static_cast<int>(view.size()));
      ASSERT_EQ(ds->Bof(), ref.bof);
      ASSERT_EQ(ds->Eof(), ref.eof);
      if (ref.cur >= 0) {
        const auto& r = view[static_cast<size_t>(ref.cur)];
        ASSERT_EQ(fId.AsInteger(), r.id);
        ASSERT_EQ(fName.AsString(), r.name);
        ASSERT_EQ(fKey.AsInteger(), r.key);
        ASSERT_EQ(ds->RecNo(), ref.cur + 1);
      } else {
        ASSERT_TRUE(ds->IsEmpty());
        ASSERT_EQ(ds->RecNo(), -1);
      }
      // A kept bookmark is valid exactly while its row is visible: the filter makes it invalid,
      // and removing the filter makes it valid again.
      for (const auto& [id, b] : marks) ASSERT_EQ(ds->BookmarkValid(b.data()), ref.IndexOf(id) >= 0) << id;
      if (!disabled) {
        const int rows = link.RecordCount();
        ASSERT_EQ(rows, std::min<int>(5, static_cast<int>(view.size())));
        const int active = link.ActiveRecord();
        // With no rows the active record may still be 0, hence the upper bound of at least 1.
        ASSERT_TRUE(active >= 0 && active < std::max(rows, 1));
        for (int i = 0; i < rows; ++i) {
          // Makes field reads come from buffer i of the link, so the visible window can be checked
          // without moving the dataset.
          link.SetActiveRecord(i);
          // The window begins at cur - active: with cur 7 and active 2 the five buffers must hold
          // view rows 5 to 9.
          const int viewIndex = ref.cur - active + i;
          ASSERT_TRUE(viewIndex >= 0 && viewIndex < static_cast<int>(view.size()));
          ASSERT_EQ(fId.AsInteger(), view[static_cast<size_t>(viewIndex)].id);
        }
        // Put back so that field reads in the next step refer to the current row again.
        link.SetActiveRecord(active);
      }
    }
    // Balances a disable left open by the last steps before the link is detached.
    if (disabled) ds->EnableControls();
    link.SetDataSource(nullptr);
  }
}

}  // namespace dbtest
