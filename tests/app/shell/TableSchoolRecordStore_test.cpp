// The school record's store over a table that keeps its rows when closed: no row reads as no
// record; a save inserts the row or overwrites the first; a refused post is cancelled, so the
// table is back in browse mode with its row unchanged and the next save works.
#include "app/shell/TableSchoolRecordStore.h"

#include <gtest/gtest.h>

#include "tests/app/shell/support/KeptTable.h"

namespace shell {
namespace {

using test::KeptTable;

KeptTable Centro() {
  return KeptTable("Tcentro", {{"codigo", 8}, {"deno", 50}, {"loca", 40}, {"provi", 30}, {"domi", 60},
                               {"telefono", 9}, {"correo", 60}});
}

const SchoolRecord kRecord{"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678", "a@b.es"};

TEST(TableSchoolRecordStore, LoadsAndSavesTheOneRow) {
  KeptTable table = Centro();
  TableSchoolRecordStore store(table);
  EXPECT_EQ(store.Load(), std::nullopt);
  EXPECT_FALSE(table.Active());
  store.Save(kRecord);
  EXPECT_EQ(store.Load(), kRecord);
  SchoolRecord changed = kRecord;
  changed.deno = "CEIP OTRO";
  changed.correo = "";
  store.Save(changed);
  EXPECT_EQ(table.Rows().size(), 1u);
  EXPECT_EQ(store.Load(), changed);
  EXPECT_EQ(table.Rows()[0][6], std::nullopt) << "an empty text is stored as Null";
}

TEST(TableSchoolRecordStore, ARefusedSaveIsCancelled) {
  KeptTable table = Centro();
  TableSchoolRecordStore store(table);
  store.Save(kRecord);
  table.refusePost = true;
  SchoolRecord changed = kRecord;
  changed.deno = "CEIP OTRO";
  EXPECT_ANY_THROW(store.Save(changed));
  EXPECT_EQ(table.State(), db::TDataSetState::dsBrowse);
  table.refusePost = false;
  EXPECT_EQ(store.Load(), kRecord);
  store.Save(changed);
  EXPECT_EQ(store.Load(), changed);
}

}  // namespace
}  // namespace shell
