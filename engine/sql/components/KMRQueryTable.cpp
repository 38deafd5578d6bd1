/*
 * Keeps a privately owned table open from construction to destruction and answers lookups from it.
 * An error while opening leaves the constructor, so an existing object has an open table.
 */
#include "engine/sql/components/KMRQueryTable.h"

#include "engine/sql/components/KMRTable.h"
#include "platform/rtl/CaseMapping.h"

TKMRQueryTable::TKMRQueryTable(const std::string& sessionName, const std::string& databaseName,
                               const std::string& tableName, bool inMemory)
    : table_(std::make_unique<TKMRTable>()) {
  table_->SetSessionName(sessionName);
  table_->SetDatabaseName(databaseName);
  table_->SetTableName(tableName);
  table_->SetInMemory(inMemory);
  table_->SuppressCreateIfMissing = true;
  table_->SetReadOnly(true);
  table_->Open();
}

// Defined here, where TKMRTable is a complete type, as unique_ptr needs to delete it.
TKMRQueryTable::~TKMRQueryTable() = default;

TKMRAdvancedFieldType TKMRQueryTable::FindFieldType(const std::string& fieldName) {
  // Both names are upper-cased, so case does not matter; an unknown field gives aftUnknown.
  const std::string wanted = rtl::AnsiUpperCase(fieldName);
  for (int32_t i = 0; i < table_->AdvFieldDefs.Count(); ++i)
    if (rtl::AnsiUpperCase(table_->AdvFieldDefs[i].Name) == wanted) return table_->AdvFieldDefs[i].AdvancedType;
  return aftUnknown;
}

int64_t TKMRQueryTable::LastAutoInc(const std::string& fieldName) { return table_->LastAutoInc(fieldName); }
