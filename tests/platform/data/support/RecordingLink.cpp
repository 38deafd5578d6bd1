/*
 * Gives a dataset handlers that append their own event names to a trace, so one vector shows the
 * order in which the events fired.
 */
#include "tests/platform/data/support/RecordingLink.h"

#include "platform/data/DataSet.h"

namespace dbtest {

void TraceDataSetEvents(db::TDataSet& ds, std::vector<std::string>& trace) {
  // The handler keeps a reference to the trace, so the vector must outlive the dataset's use of
  // it.
  auto add = [&trace](const char* name) { return [&trace, name](db::TDataSet&) { trace.push_back(name); }; };
  ds.BeforeInsert = add("BeforeInsert");
  ds.AfterInsert = add("AfterInsert");
  ds.BeforeEdit = add("BeforeEdit");
  ds.AfterEdit = add("AfterEdit");
  ds.BeforePost = add("BeforePost");
  ds.AfterPost = add("AfterPost");
  ds.BeforeCancel = add("BeforeCancel");
  ds.AfterCancel = add("AfterCancel");
  ds.BeforeDelete = add("BeforeDelete");
  ds.AfterDelete = add("AfterDelete");
  ds.BeforeScroll = add("BeforeScroll");
  ds.AfterScroll = add("AfterScroll");
  ds.OnNewRecord = add("OnNewRecord");
}

}  // namespace dbtest
