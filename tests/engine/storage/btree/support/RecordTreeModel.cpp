/*
 * Runs a record index tree side by side with a sorted vector of rows and checks that both agree.
 * Every change goes to the record table, the tree and the rows together, and the rows are ordered
 * by the oracle's comparison, not by the tree's. Checks then compare pages, searches and walks
 * with those rows, so they rely on the rows being sorted whenever a public operation has finished.
 * Commit keeps a copy of the rows and the root page number, and Rollback returns to it along with
 * the page manager.
 */
#include "tests/engine/storage/btree/support/RecordTreeModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/variant/KMRFieldTypes.h"

namespace btreetest {

namespace {

std::string RandomText(std::mt19937& rng) {
  // Many stems differ only in case or accents, or share their first 20 bytes, the limit the
  // layouts put on indexed text, so that stored keys often tie. The longest stem has 25 characters
  // and the tail at most 3, so results stay within the 30 of the field.
  static const std::vector<std::string> stems = {
      "abc", "ABC", "Abd", "\xE1rbol", "arbol", "\xC1RBOL", "caf\xE9", "cafe", "CAFE",
      "prefijo compartido largo ", "PREFIJO COMPARTIDO LARGO ", "prefijo compartido lar",
      "zz", "\xF1" "and\xFA", "nandu", "", "x", "mismo prefijo de veinte"};
  std::string s = stems[rng() % stems.size()];
  const int tail = static_cast<int>(rng() % 4);
  for (int i = 0; i < tail; ++i) s += static_cast<char>('a' + rng() % 4);
  return s.substr(0, 30);
}

void FillText(const storagetest::TestTable& t, std::vector<uint8_t>& r, std::mt19937& rng, int32_t field) {
  if (rng() % 10 == 0)
    t.SetNull(r, field);
  else
    t.SetText(r, field, RandomText(rng));
}

TKMRIndexColumn& AddColumn(TKMRIndexDef& index, const std::string& name, bool desc, bool noCase, int32_t maxLength) {
  index.SetColumnCount(index.GetColumnCount() + 1);
  TKMRIndexColumn& c = *index.GetColumn(index.GetColumnCount() - 1);
  c.FieldName = name;
  c.Descending = desc ? 1 : 0;
  c.CaseInsensitive = noCase ? 1 : 0;
  c.MaxIndexedSize = maxLength;
  return c;
}

}  // namespace

// Each layout gives a name, a function that builds table and index, one that fills a random
// record, and one that makes a record sorting at or above all others. Where the last is null,
// AppendBy cannot be used.
const std::vector<LayoutSpec>& ModelLayouts() {
  static const std::vector<LayoutSpec> layouts = {
      {"Integer",
       [](storagetest::TestTable& t, TKMRIndexDef& ix) {
         t.AddField("ID", aftInteger);
         AddColumn(ix, "ID", false, false, 20);
       },
       [](const storagetest::TestTable& t, std::vector<uint8_t>& r, std::mt19937& rng) {
         if (rng() % 50 == 0)
           t.SetNull(r, 0);
         else
           t.SetInteger(r, 0, static_cast<int32_t>(rng() % 20000) - 10000);
       },
       [](const storagetest::TestTable& t, std::vector<uint8_t>& r, int64_t n) {
         // Random values end at 9999, so 10000 + n lies above all of them and grows with each
         // append.
         t.SetInteger(r, 0, static_cast<int32_t>(10000 + n));
       }},
      {"TwoValues",
       [](storagetest::TestTable& t, TKMRIndexDef& ix) {
         t.AddField("FLAG", aftInteger);
         AddColumn(ix, "FLAG", false, false, 20);
       },
       [](const storagetest::TestTable& t, std::vector<uint8_t>& r, std::mt19937& rng) {
         // With two values, nearly every comparison is settled by the record id. The appended
         // records all hold 1, the higher value, and depend on their rising ids to come last.
         t.SetInteger(r, 0, static_cast<int32_t>(rng() % 2));
       },
       [](const storagetest::TestTable& t, std::vector<uint8_t>& r, int64_t) { t.SetInteger(r, 0, 1); }},
      {"Text",
       [](storagetest::TestTable& t, TKMRIndexDef& ix) {
         t.AddField("NAME", aftString, 30);
         AddColumn(ix, "NAME", false, false, 20);
       },
       [](const storagetest::TestTable& t, std::vector<uint8_t>& r, std::mt19937& rng) { FillText(t, r, rng, 0); },
       nullptr},
      {"TextDescNoCase",
       [](storagetest::TestTable& t, TKMRIndexDef& ix) {
         t.AddField("NAME", aftString, 30);
         AddColumn(ix, "NAME", true, true, 20);
       },
       [](const storagetest::TestTable& t, std::vector<uint8_t>& r, std::mt19937& rng) { FillText(t, r, rng, 0); },
       nullptr},
      {"TwoColumns",
       [](storagetest::TestTable& t, TKMRIndexDef& ix) {
         t.AddField("NAME", aftString, 30);
         t.AddField("N", aftInteger);
         AddColumn(ix, "NAME", false, true, 20);
         AddColumn(ix, "N", true, false, 20);
       },
       [](const storagetest::TestTable& t, std::vector<uint8_t>& r, std::mt19937& rng) {
         FillText(t, r, rng, 0);
         // Five values give equal names a second column to be told apart by, while still leaving
         // ties for the record id.
         t.SetInteger(r, 1, static_cast<int32_t>(rng() % 5));
       },
       nullptr},
  };
  return layouts;
}

RecordTreeModel::RecordTreeModel(const LayoutSpec& layout, TKMRPageManager& pm, uint32_t seed)
    : Tree(&pm, &KeyRef), PM(pm), Rng(seed), Layout(layout) {
  // Build comes first because it fills the Table and Index that Prepare and the loop below read,
  // and the key description must be complete before CreateTree runs.
  layout.Build(Table, Index);
  KeyRef.Prepare(Index, &Table);
  // A reference is a record id: 4 bytes of page number and 2 of slot.
  KeyRef.RefSize = 6;
  for (int32_t i = 0; i < KeyRef.GetColumnCount(); ++i) {
    const TKMRIndexColumn& ic = *Index.GetColumn(i);
    const int32_t fieldNo = Table.FieldManager->FieldDefs->IndexOfName(ic.FieldName);
    const TKMRFieldDef& f = Table.Field(fieldNo);
    OracleColumn c;
    c.FieldNo = fieldNo;
    c.RecordOffset = f.MemoryOffset;
    c.MemorySize = f.MemorySize;
    c.Type = f.BaseType;
    // Only a limit below the field's size makes a prefix. With a limit of 20, a 31-byte field is
    // cut while a 4-byte one is stored whole.
    c.MaxLength = ic.MaxIndexedSize < f.MemorySize ? ic.MaxIndexedSize : -1;
    c.Descending = ic.Descending != 0;
    c.CaseInsensitive = ic.CaseInsensitive != 0;
    Oracle.Columns.push_back(c);
  }
  Tree.CreateTree(Session);
  // Commits the empty tree, so that Rollback has a state to return to from the start.
  Commit();
}

std::vector<uint8_t> RecordTreeModel::RandomRecord() {
  std::vector<uint8_t> r = Table.NewRecord();
  Layout.Fill(Table, r, Rng);
  return r;
}

TKMRRecordID RecordTreeModel::RandomID() {
  for (;;) {
    // Pages run from -1000 to 1998999. A third of the slots are 65533 to 65535 and the others 0 to
    // 3, so both ends of the slot range and negative page numbers take part in the ordering.
    TKMRRecordID id{static_cast<int32_t>(Rng() % 2000000) - 1000, static_cast<uint16_t>(Rng() % 3 == 0 ? 65535 - Rng() % 3 : Rng() % 4)};
    // An id already in the table is drawn again, which keeps ids unique and lets CheckSearches use
    // the result as an absent one.
    if (!Table.Records().Records.count(id)) return id;
  }
}

size_t RecordTreeModel::LowerBound(const std::vector<uint8_t>& record, const TKMRRecordID& id) const {
  // The comparison captures record and id itself, so the searched value 0 is only a placeholder.
  // Rows must be sorted here.
  auto it = std::lower_bound(Rows.begin(), Rows.end(), 0, [&](const Row& row, int) {
    return Oracle.CompareRecords(row.Record.data(), &row.ID, record.data(), &id) < 0;
  });
  return static_cast<size_t>(it - Rows.begin());
}

void RecordTreeModel::Insert(const std::vector<uint8_t>& record, const TKMRRecordID& id) {
  // The record enters the table before its key enters the tree, and DeleteRandom removes them in
  // the opposite order, so no entry lacks its record meanwhile. That matters because stored
  // prefixes alone cannot decide every comparison.
  ASSERT_TRUE(Table.Records().InsertWithID(id, record.data()));
  const size_t at = LowerBound(record, id);
  Rows.insert(Rows.begin() + static_cast<std::ptrdiff_t>(at), Row{id, record});
  std::vector<uint8_t> key(static_cast<size_t>(KeyRef.KeySize));
  KeyRef.BuildKey(record.data(), key.data());
  Tree.Insert(Session, key.data(), reinterpret_cast<const uint8_t*>(&id));
}

void RecordTreeModel::InsertRandom() { Insert(RandomRecord(), RandomID()); }

bool RecordTreeModel::DeleteRandom() {
  if (Rows.empty()) return false;
  const size_t at = Rng() % Rows.size();
  // A copy, because the id is still needed after the row has been erased from Rows.
  const Row row = Rows[at];
  std::vector<uint8_t> key(static_cast<size_t>(KeyRef.KeySize));
  KeyRef.BuildKey(row.Record.data(), key.data());
  EXPECT_TRUE(Tree.Delete(Session, key.data(), reinterpret_cast<const uint8_t*>(&row.ID)));
  Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(at));
  Table.Records().DeleteRecord(Session, row.ID);
  return true;
}

int32_t RecordTreeModel::PathDepth() {
  TKMRKeyPath path;
  // An empty tree gives no path and counts as one level, its root leaf.
  return Tree.FindFirst(Session, path) ? path.LevelCount : 1;
}

// Adds up to count random records and stops early once the tree has stopDepth levels. New rows are
// put at the end and sorted in only once at the finish, which avoids shifting the vector for each
// insert, so Rows is out of order during the loop.
int32_t RecordTreeModel::GrowBy(size_t count, int32_t stopDepth) {
  const auto less = [&](const Row& a, const Row& b) {
    return Oracle.CompareRecords(a.Record.data(), &a.ID, b.Record.data(), &b.ID) < 0;
  };
  const size_t old = Rows.size();
  int32_t depth = PathDepth();
  std::vector<uint8_t> key(static_cast<size_t>(KeyRef.KeySize));
  TKMRKeyPath path;
  for (size_t i = 0; i < count && depth < stopDepth; ++i) {
    Row row{RandomID(), RandomRecord()};
    EXPECT_TRUE(Table.Records().InsertWithID(row.ID, row.Record.data()));
    KeyRef.BuildKey(row.Record.data(), key.data());
    Tree.Insert(Session, key.data(), reinterpret_cast<const uint8_t*>(&row.ID));
    // Looking up each new entry at once pins a failure to the insert that caused it, and the path
    // also gives the current depth without another search.
    EXPECT_TRUE(Tree.FindExact(Session, key.data(), reinterpret_cast<const uint8_t*>(&row.ID), path))
        << Layout.Name << " entry just inserted";
    EXPECT_TRUE(IDAtPath(path) == row.ID) << Layout.Name << " entry just inserted";
    depth = path.LevelCount;
    Rows.push_back(std::move(row));
  }
  std::sort(Rows.begin() + static_cast<std::ptrdiff_t>(old), Rows.end(), less);
  // Both halves are sorted by now, so one merge is enough: for 1000 old and 200 new rows only the
  // 200 are sorted.
  std::inplace_merge(Rows.begin(), Rows.begin() + static_cast<std::ptrdiff_t>(old), Rows.end(), less);
  return depth;
}

// Adds records that sort after all present ones, so the tree grows at its right edge and a plain
// push_back keeps Rows sorted. The layout must have an Above function.
int32_t RecordTreeModel::AppendBy(size_t count, int32_t stopDepth) {
  int32_t depth = PathDepth();
  std::vector<uint8_t> key(static_cast<size_t>(KeyRef.KeySize));
  TKMRKeyPath path;
  for (size_t i = 0; i < count && depth < stopDepth; ++i) {
    // RandomID's pages stay below 2000000: these ids sort after every one of them.
    const int64_t n = Appended++;
    // Four slots share a page number: n = 3 gives page 2000000 slot 3, and n = 5 gives page
    // 2000001 slot 1.
    Row row{TKMRRecordID{static_cast<int32_t>(2000000 + n / 4), static_cast<uint16_t>(n % 4)}, Table.NewRecord()};
    Layout.Above(Table, row.Record, n);
    EXPECT_TRUE(Table.Records().InsertWithID(row.ID, row.Record.data()));
    KeyRef.BuildKey(row.Record.data(), key.data());
    Tree.Insert(Session, key.data(), reinterpret_cast<const uint8_t*>(&row.ID));
    EXPECT_TRUE(Tree.FindLast(Session, path));
    EXPECT_TRUE(IDAtPath(path) == row.ID) << Layout.Name << " entry just appended";
    depth = path.LevelCount;
    Rows.push_back(std::move(row));
  }
  return depth;
}

// Deletes up to count random records and stops as soon as the depth differs from the one at the
// start. Deleted rows are only marked until the end, so indexes stay valid and rows do not shift
// on each delete.
int32_t RecordTreeModel::ShrinkBy(size_t count) {
  const int32_t start = PathDepth();
  int32_t depth = start;
  std::vector<bool> gone(Rows.size(), false);
  std::vector<uint8_t> key(static_cast<size_t>(KeyRef.KeySize));
  TKMRKeyPath path;
  for (size_t i = 0; i < count && i < Rows.size() && depth == start; ++i) {
    // Draws again until a live row comes up. The loop condition i < Rows.size() guarantees that
    // one is left.
    size_t at = Rng() % Rows.size();
    while (gone[at]) at = Rng() % Rows.size();
    gone[at] = true;
    const Row& row = Rows[at];
    KeyRef.BuildKey(row.Record.data(), key.data());
    EXPECT_TRUE(Tree.Delete(Session, key.data(), reinterpret_cast<const uint8_t*>(&row.ID)));
    EXPECT_FALSE(Tree.FindExact(Session, key.data(), reinterpret_cast<const uint8_t*>(&row.ID), path))
        << Layout.Name << " entry just deleted";
    Table.Records().DeleteRecord(Session, row.ID);
    depth = PathDepth();
  }
  size_t i = 0;
  // Relies on remove_if testing each row once from front to back, so that i matches the row's old
  // index. It is captured by reference, so a copied predicate keeps the same count.
  Rows.erase(std::remove_if(Rows.begin(), Rows.end(), [&](const Row&) { return gone[i++]; }), Rows.end());
  return depth;
}

void RecordTreeModel::Commit() {
  PM.Commit(Session);
  CommittedRows = Rows;
  // The root's page number lives in the Tree object, so Rollback has to put it back by hand.
  CommittedRoot = Tree.RootPageNo;
}

void RecordTreeModel::Rollback() {
  PM.Rollback(Session);
  Rows = CommittedRows;
  Tree.RootPageNo = CommittedRoot;
  auto& records = Table.Records();
  records.Records.clear();
  // The table is rebuilt from the restored rows, so Rows must be set back before this loop.
  for (const Row& row : Rows) records.InsertWithID(row.ID, row.Record.data());
}

void RecordTreeModel::Empty() {
  // The committed copy is left alone, so a Rollback afterwards brings the model's rows back.
  Tree.EmptyTree(Session);
  Rows.clear();
  Table.Records().Records.clear();
}

void RecordTreeModel::Check(bool integrity) {
  const bool hasPrefix = KeyRef.HasPrefixColumn();
  std::function<int(const TreeEntry&, const TreeEntry&)> entryOrder;
  // With a prefix column stored keys can tie without being equal, so entryOrder stays empty and
  // CheckTree skips that test. Order is still covered, as the entries are matched one by one with
  // the sorted rows below.
  if (!hasPrefix) {
    entryOrder = [&](const TreeEntry& a, const TreeEntry& b) {
      int r = Oracle.CompareStored(a.Key.data(), b.Key.data());
      if (r != 0) return r;
      TKMRRecordID ia, ib;
      std::memcpy(&ia, a.Ref.data(), 6);
      std::memcpy(&ib, b.Ref.data(), 6);
      return ia.PageNo != ib.PageNo ? (ia.PageNo < ib.PageNo ? -1 : 1)
                                    : (ia.SlotNo < ib.SlotNo ? -1 : (ia.SlotNo > ib.SlotNo ? 1 : 0));
    };
  }
  TreeShape shape = CheckTree(PM, Session, Tree.RootPageNo, KeyRef.KeySize, 6, entryOrder,
                              [&](const uint8_t* a, const uint8_t* b) { return Oracle.CompareStored(a, b); });
  Depth = shape.Depth;
  // ASSERT_EQ leaves the function on a mismatch, so the loop can use one index for both sequences.
  ASSERT_EQ(shape.Entries.size(), Rows.size()) << Layout.Name;
  std::vector<uint8_t> expected(static_cast<size_t>(KeyRef.KeySize));
  for (size_t i = 0; i < Rows.size(); ++i) {
    TKMRRecordID id;
    std::memcpy(&id, shape.Entries[i].Ref.data(), 6);
    ASSERT_TRUE(id == Rows[i].ID) << Layout.Name << " entry " << i << " of " << Rows.size();
    Oracle.StoredKeyInto(Rows[i].Record.data(), expected.data());
    ASSERT_EQ(std::memcmp(shape.Entries[i].Key.data(), expected.data(), expected.size()), 0)
        << Layout.Name << " entry " << i;
  }
  // Only the in-memory page manager can list its live pages. With another one the accounting is
  // skipped.
  if (auto* mem = dynamic_cast<storagetest::MemoryPageManager*>(&PM)) {
    ASSERT_EQ(mem->LivePages(), shape.Pages) << "pages allocated but not in the tree, or the reverse";
  }
  if (integrity) {
    EXPECT_NO_THROW(Tree.CheckIntegrity(Session)) << Layout.Name;
  }
}

TKMRRecordID RecordTreeModel::IDAtPath(const TKMRKeyPath& path) {
  TKMRRecordID id;
  // The reference bytes land directly on the id, the reverse of the cast with which Insert passes
  // it in.
  Tree.ReadEntryAtPath(Session, path, nullptr, reinterpret_cast<uint8_t*>(&id), 20068);
  return id;
}

void RecordTreeModel::CheckSearches() {
  std::vector<uint8_t> key(static_cast<size_t>(KeyRef.KeySize));
  TKMRKeyPath path;
  if (!Rows.empty()) {
    const Row& row = Rows[Rng() % Rows.size()];
    KeyRef.BuildKey(row.Record.data(), key.data());
    ASSERT_TRUE(Tree.FindExact(Session, key.data(), reinterpret_cast<const uint8_t*>(&row.ID), path));
    ASSERT_TRUE(IDAtPath(path) == row.ID);
  }
  const TKMRRecordID absent = RandomID();
  // About half the probes copy an existing record, so the search below must fail on the id alone.
  // The test for empty Rows comes first and prevents a modulo by zero.
  const std::vector<uint8_t> probe = Rows.empty() || Rng() % 2 ? RandomRecord() : Rows[Rng() % Rows.size()].Record;
  KeyRef.BuildKey(probe.data(), key.data());
  EXPECT_FALSE(Tree.FindExact(Session, key.data(), reinterpret_cast<const uint8_t*>(&absent), path));
  CheckConditionSearches(probe);
}

// Compares each condition, from both ends, with a plain scan of the rows. For values 3, 5, 5, 8
// and probe 5, the last row of kind 2 is 3, the first of kind 3 is 8, and kind 1 gives the first
// or second 5 depending on the end.
void RecordTreeModel::CheckConditionSearches(const std::vector<uint8_t>& probe) {
  std::vector<uint8_t> key(static_cast<size_t>(KeyRef.KeySize));
  TKMRKeyPath path;
  for (int32_t kind = 0; kind <= 5; ++kind) {
    for (bool first : {true, false}) {
      auto satisfies = [&](const Row& row) {
        // Ids are left out, so all rows with the probe's values compare as 0. Less and greater
        // follow index order, which means that in a descending column a larger value counts as
        // less.
        const int c = Oracle.CompareRecords(row.Record.data(), nullptr, probe.data(), nullptr);
        switch (kind) {
          case 1: return c == 0;
          case 2: return c < 0;
          case 3: return c > 0;
          case 4: return c <= 0;
          case 5: return c >= 0;
          default: return true;
        }
      };
      const Row* expected = nullptr;
      if (first) {
        for (const Row& row : Rows) {
          if (satisfies(row)) {
            expected = &row;
            break;
          }
        }
      } else {
        for (auto it = Rows.rbegin(); it != Rows.rend(); ++it) {
          if (satisfies(*it)) {
            expected = &*it;
            break;
          }
        }
      }
      KeyRef.BuildKey(probe.data(), key.data());
      // The reference the search reads in the leaf it ends on is the one at the path it gives.
      TKMRRecordID foundID{};
      const bool found =
          Tree.FindByCondition(Session, first, key.data(), kind, path, reinterpret_cast<uint8_t*>(&foundID));
      // The outcome must match in both directions, so a search that finds something where no row
      // qualifies fails as well.
      ASSERT_EQ(found, expected != nullptr) << Layout.Name << " kind " << kind << " first " << first;
      if (found) {
        ASSERT_TRUE(IDAtPath(path) == expected->ID) << Layout.Name << " kind " << kind << " first " << first;
        ASSERT_TRUE(foundID == expected->ID) << Layout.Name << " kind " << kind << " first " << first << " (ref)";
      }
    }
  }
}

void RecordTreeModel::CheckWalks() {
  TKMRKeyPath path;
  if (!Tree.FindFirst(Session, path)) {
    ASSERT_TRUE(Rows.empty());
    return;
  }
  for (size_t i = 0; i < Rows.size(); ++i) {
    ASSERT_TRUE(IDAtPath(path) == Rows[i].ID) << "forward walk at " << i;
    // A step succeeds except from the last entry: with three rows the results are true, true,
    // false.
    ASSERT_EQ(Tree.MoveNext(Session, path, 20069, 20070), i + 1 < Rows.size());
  }
  ASSERT_TRUE(Tree.FindLast(Session, path));
  // The test happens before the decrement, so the body sees the last index down to 0 and the
  // unsigned i does not wrap inside it.
  for (size_t i = Rows.size(); i-- > 0;) {
    ASSERT_TRUE(IDAtPath(path) == Rows[i].ID) << "backward walk at " << i;
    ASSERT_EQ(Tree.MovePrior(Session, path, 20069, 20071), i > 0);
  }
}

}  // namespace btreetest
