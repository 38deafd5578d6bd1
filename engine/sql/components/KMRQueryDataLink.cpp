/*
 * Passes what the master data source reports on to the linked query, each time only while that
 * query is open.
 */
#include "engine/sql/components/KMRQueryDataLink.h"

#include "engine/sql/components/KMRQuery.h"

void TKMRQueryDataLink::ActiveChanged() {
  if (query_.Active()) query_.RefreshParams();
}

void TKMRQueryDataLink::RecordChanged(db::TField* field) {
  // A non-null field means a change within the current record, not a move.
  if (field == nullptr && query_.Active()) query_.RefreshParams();
}

void TKMRQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

db::TDataSet* TKMRQueryDataLink::GetDetailDataSet() { return &query_; }
