// The pupil entry's and import's stores over a table that keeps its rows when closed: the
// largest number read from the rows (none: empty), read again after every insert; the stored
// rows; the duplicate test on the surnames and name; and a refused insert, cancelled (the entry
// raises it; the import answers it as a duplicate only for the engine's duplicate-key codes), and
// the import's transaction over the table.
#include "app/shell/TablePupilStores.h"

#include <gtest/gtest.h>

#include "platform/data/DatabaseError.h"
#include "tests/app/shell/support/KeptTable.h"

namespace shell {
namespace {

using test::KeptTable;
using test::KeptTransaction;

KeptTable Alumnos() {
  return KeptTable("Talu", {{"numero", 6}, {"ape1", 30}, {"ape2", 30}, {"nomb", 30}, {"cie", 16}, {"sexo", 1},
                            {"grupo", 1}, {"curso", 1}, {"codigo", 8}, {"medidas", 3}, {"norden", 6}});
}

TEST(TablePupilStores, EntryReadsTheLargestNumberAndStoresTheRow) {
  KeptTable table = Alumnos();
  TablePupilEntryStore store(table);
  EXPECT_EQ(store.LargestNumber(), "");
  store.Insert({"200000", "GARC\xCD" "A", "", "ANA", "CIE1", "M", "A", "6"});
  store.Insert({"300004", "RUIZ", "SANZ", "LUIS", "CIE2", "H", "B", "3"});
  store.Insert({"200001", "PONS", "", "EVA", "CIE3", "M", "A", "6"});
  EXPECT_EQ(store.LargestNumber(), "300004");
  const std::vector<KeptTable::Row> rows = table.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (KeptTable::Row{"200000", "GARC\xCD" "A", std::nullopt, "ANA", "CIE1", "M", "A", "6", std::nullopt,
                                     "X", std::nullopt}));
}

TEST(TablePupilStores, ARefusedEntryIsRaisedAndCancelled) {
  KeptTable table = Alumnos();
  TablePupilEntryStore store(table);
  table.refusePost = true;
  EXPECT_THROW(store.Insert({"200000", "A", "", "B", "C", "M", "A", "6"}), db::EDatabaseError);
  EXPECT_EQ(table.State(), db::TDataSetState::dsBrowse);
  table.refusePost = false;
  store.Insert({"200000", "A", "", "B", "C", "M", "A", "6"});
  EXPECT_EQ(table.Rows().size(), 1u);
}

TEST(TablePupilStores, ImportFindsPupilsAndTellsDuplicatesFromOtherRefusals) {
  KeptTable table = Alumnos();
  KeptTransaction transaction({&table});
  TablePupilImportStore store(table, transaction);
  EXPECT_EQ(store.Insert({"300002", "RUIZ", "SANZ", "ANA", "M", "6", "A", "CIE0003", 3}).kind, InsertOutcome::Inserted);
  EXPECT_TRUE(store.Exists("RUIZ", "SANZ", "ANA"));
  EXPECT_FALSE(store.Exists("RUIZ", "SANZ", "ANAS"));
  EXPECT_FALSE(store.Exists("ruiz", "SANZ", "ANA"));
  EXPECT_EQ(store.LargestNumber(), "300002");
  table.refusePost = true;
  const InsertOutcome refused = store.Insert({"300003", "PONS", "", "EVA", "M", "6", "A", "CIE0004", 1});
  EXPECT_EQ(refused.kind, InsertOutcome::Failed);
  EXPECT_EQ(refused.text, "Kenmora Engine Error # -2 Error updating record");
  EXPECT_EQ(table.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(table.Rows().size(), 1u);
  table.refusal = "Kenmora Engine Error # -8 Duplicate key in unique index numero - Native error: 30320";
  EXPECT_EQ(store.Insert({"300003", "PONS", "", "EVA", "M", "6", "A", "CIE0004", 1}).kind, InsertOutcome::DuplicateKey);
  EXPECT_EQ(table.State(), db::TDataSetState::dsBrowse);
}

// A refused row inside the import's transaction is cancelled alone: the rows before it are
// committed with the rest; a rollback takes back every row of the transaction.
TEST(TablePupilStores, ImportTransactionKeepsOrTakesBackItsRows) {
  KeptTable table = Alumnos();
  KeptTransaction transaction({&table});
  TablePupilImportStore store(table, transaction);
  InTransaction(store, [&] {
    EXPECT_EQ(store.Insert({"300002", "RUIZ", "", "ANA", "M", "6", "A", "C2", 1}).kind, InsertOutcome::Inserted);
    table.refusePost = true;
    EXPECT_EQ(store.Insert({"300003", "PONS", "", "EVA", "M", "6", "A", "C3", 1}).kind, InsertOutcome::Failed);
    table.refusePost = false;
    EXPECT_EQ(store.Insert({"300004", "SANZ", "", "LUIS", "H", "6", "A", "C4", 1}).kind, InsertOutcome::Inserted);
  });
  EXPECT_EQ(transaction.log, (std::vector<std::string>{"start", "commit"}));
  ASSERT_EQ(table.Rows().size(), 2u);
  EXPECT_THROW(InTransaction(store,
                             [&] {
                               store.Insert({"300005", "VIDAL", "", "PIO", "H", "6", "A", "C5", 1});
                               throw db::EDatabaseError("Kenmora Engine Error # -12 Record is locked");
                             }),
               db::EDatabaseError);
  EXPECT_EQ(transaction.log, (std::vector<std::string>{"start", "commit", "start", "rollback"}));
  EXPECT_EQ(table.Rows().size(), 2u);
}

}  // namespace
}  // namespace shell
