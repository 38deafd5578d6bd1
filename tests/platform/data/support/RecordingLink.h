// A data link that writes every hook it hears into a shared trace, and a data source that records
// its own events the same way: for event traces per operation.
#pragma once

#include <string>
#include <vector>

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"

namespace dbtest {

class RecordingLink : public db::TDataLink {
 public:
  explicit RecordingLink(std::vector<std::string>& trace, std::string tag = "link") : trace_(trace), tag_(std::move(tag)) {}

 protected:
  void ActiveChanged() override { trace_.push_back(tag_ + ".active=" + (Active() ? "1" : "0")); }
  void CheckBrowseMode() override { trace_.push_back(tag_ + ".checkBrowse"); }
  void DataSetChanged() override { trace_.push_back(tag_ + ".changed"); }
  void DataSetScrolled(int32_t distance) override { trace_.push_back(tag_ + ".scrolled(" + std::to_string(distance) + ")"); }
  void EditingChanged() override { trace_.push_back(tag_ + ".editing=" + (Editing() ? "1" : "0")); }
  void LayoutChanged() override { trace_.push_back(tag_ + ".layout"); }
  void RecordChanged(db::TField* field) override {
    trace_.push_back(tag_ + ".record(" + (field ? field->FieldName() : std::string()) + ")");
  }
  void UpdateData() override { trace_.push_back(tag_ + ".updateData"); }

 private:
  std::vector<std::string>& trace_;
  std::string tag_;
};

// Adds dataset event handlers that append "BeforePost", "AfterScroll", ... to the trace.
void TraceDataSetEvents(db::TDataSet& ds, std::vector<std::string>& trace);

}  // namespace dbtest
