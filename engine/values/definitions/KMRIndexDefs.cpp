/*
 * Writes a table's index list without its temporary members and searches it for an index that can
 * serve a given list of key fields. The search takes the indexes in list order and tests their
 * leading columns one by one against the names and the order and case words. The first index that
 * passes wins, even if a later one fits more closely.
 */
#include "engine/values/definitions/KMRIndexDefs.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/lexer/KMRLexerAsciiCase.h"
#include "engine/values/definitions/KMRTableDefStream.h"

TKMRIndexDef* TKMRIndexDefs::AddIndexDef() { return static_cast<TKMRIndexDef*>(InternalAddCreated()); }

std::unique_ptr<TKMRMetaObjectDef> TKMRIndexDefs::CreateItem() const { return std::make_unique<TKMRIndexDef>(); }

void TKMRIndexDefs::SaveToStream(rtl::TStream& stream) const {
  // The count precedes the items in the stream, hence two walks. Both must apply the same test:
  // with three indexes, one of them temporary, 2 is written and two forms follow.
  int32_t stored = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (!GetItem(i)->IsTemporary()) ++stored;
  }
  WriteDefValue(stream, stored, 10343);
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKMRIndexDef* index = GetItem(i);
    if (!index->IsTemporary()) index->SaveToStream(stream);
  }
}

int32_t TKMRIndexDefs::FindIndexForFields(const std::vector<std::string>* fieldNames,
                                          const std::vector<std::string>* ascDesc,
                                          const std::vector<std::string>* cases, const TKMRFieldDefs* fieldDefs,
                                          int32_t sessionID) const {
  if (fieldNames == nullptr) RaiseKMR(10389, "Nil pointer occured");
  if (ascDesc == nullptr) RaiseKMR(10390, "Nil pointer occured");
  if (cases == nullptr) RaiseKMR(10391, "Nil pointer occured");
  if (ascDesc->size() != fieldNames->size())
    RaiseKMR(10276, "Error - different list lengths. L1 = %d, L2 = %d", {fieldNames->size(), ascDesc->size()});
  if (cases->size() != fieldNames->size())
    RaiseKMR(10277, "Error - different list lengths. L1 = %d, L2 = %d", {fieldNames->size(), cases->size()});

  // With empty lists the column loop does not run, and the first index that is not another
  // session's temporary one is the answer.
  const size_t n = fieldNames->size();
  for (int32_t k = 0; k < GetCount(); ++k) {
    const TKMRIndexDef* index = GetItem(k);
    // Also keeps GetColumn below inside the index's columns.
    if (static_cast<size_t>(index->GetColumnCount()) < n) continue;
    if (index->IsTemporary() && index->SessionID != sessionID) continue;
    bool matches = true;
    for (size_t i = 0; i < n && matches; ++i) {
      const TKMRIndexColumn* column = index->GetColumn(static_cast<int32_t>(i));
      const std::string& name = (*fieldNames)[i];
      // Position counts: names A, B do not match an index on B, A.
      if (!SameTextAscii(name, column->FieldName)) {
        matches = false;
        break;
      }
      const std::string& order = (*ascDesc)[i];
      if (order == "ASC" && column->Descending != 0) matches = false;
      if (order == "DESC" && column->Descending == 0) matches = false;
      const std::string& caseWord = (*cases)[i];
      // Without field definitions no field counts as text, and "CASE" then rules nothing out.
      const TKMRFieldDef* field = fieldDefs != nullptr ? fieldDefs->FindByName(name) : nullptr;
      const bool text = field != nullptr && IsStringBaseType(field->BaseType);
      // On an integer field "CASE" accepts a column with either flag, while "NO_CASE" below
      // demands the flag whatever the type.
      if (caseWord == "CASE" && text && column->CaseInsensitive != 0) matches = false;
      if (caseWord == "NO_CASE" && column->CaseInsensitive == 0) matches = false;
    }
    if (matches) return index->ObjectID;
  }
  // HasIndexForFields reads -1 as no match, so an index needs an ObjectID other than its initial
  // -1 to be found.
  return -1;
}
