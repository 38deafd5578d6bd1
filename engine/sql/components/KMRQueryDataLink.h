// TKMRQueryDataLink: the link of a query to its master data source. When the master opens,
// closes or moves to another record, an open query runs again with the master's new values in
// its parameters; a browse check of the master brings the query to browse mode first.
#pragma once

#include "platform/data/DataLink.h"

class TKMRQuery;

class TKMRQueryDataLink : public db::TDetailDataLink {
 public:
  explicit TKMRQueryDataLink(TKMRQuery& query) : query_(query) {}

 protected:
  void ActiveChanged() override;
  void RecordChanged(db::TField* field) override;
  void CheckBrowseMode() override;
  db::TDataSet* GetDetailDataSet() override;

 private:
  TKMRQuery& query_;
};
