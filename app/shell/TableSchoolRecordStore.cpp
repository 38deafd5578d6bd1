/*
 * Moves the school record between a SchoolRecord and the table's first row. Load and Save both
 * begin by reopening the table and then walk the same column list, so the two directions cannot
 * drift apart.
 */
#include "app/shell/TableSchoolRecordStore.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace shell {

namespace {

struct Column {
  const char* name;
  std::string SchoolRecord::*member;
};
// A new member of SchoolRecord needs its entry here, or it is neither loaded nor saved.
constexpr Column kColumns[] = {{"codigo", &SchoolRecord::codigo}, {"deno", &SchoolRecord::deno},
                               {"loca", &SchoolRecord::loca},     {"provi", &SchoolRecord::provi},
                               {"domi", &SchoolRecord::domi},     {"telefono", &SchoolRecord::telefono},
                               {"correo", &SchoolRecord::correo}};

// Also called on a closed table, since Load leaves it so.
void Reopen(db::TDataSet& table) {
  table.Close();
  table.Open();
}

}  // namespace

std::optional<SchoolRecord> TableSchoolRecordStore::Load() {
  Reopen(table_);
  std::optional<SchoolRecord> record;
  if (!table_.IsEmpty()) {
    table_.First();
    record.emplace();
    for (const Column& column : kColumns) (*record).*column.member = table_.FieldByName(column.name).AsString();
  }
  table_.Close();
  return record;
}

void TableSchoolRecordStore::Save(const SchoolRecord& record) {
  Reopen(table_);
  if (table_.IsEmpty()) {
    table_.Insert();
  } else {
    table_.First();
    table_.Edit();
  }
  // Filling the fields is guarded as well as Post: an error on either would otherwise leave the
  // row half edited.
  try {
    for (const Column& column : kColumns) table_.FieldByName(column.name).SetAsString(record.*column.member);
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
}

}  // namespace shell
