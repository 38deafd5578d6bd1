// TMasterDataLink: the link a detail dataset keeps to its master's data source. FieldNames names
// the master fields (";"-separated); while the master is open they are looked up (a missing one
// raises "Field '%s' not found"). OnMasterChange runs when the master moves or one of those
// fields changes; OnMasterDisable when the master closes or the link loses its fields. A browse
// check of the master (before it scrolls or posts) brings the detail to browse mode first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataLink.h"

namespace db {

class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}

  const std::string& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const std::string& names);
  const std::vector<TField*>& Fields() const { return fields_; }

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  TDataSet* GetDetailDataSet() override { return detail_; }

 private:
  void UpdateFields();

  TDataSet* detail_;
  std::string fieldNames_;
  std::vector<TField*> fields_;
};

}  // namespace db
