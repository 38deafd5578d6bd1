// TKMRDataSet: the BLOB streams of its fields.
#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDataSet.h"
#include "platform/rtl/Exception.h"

std::unique_ptr<rtl::TStream> TKMRDataSet::CreateBlobStream(db::TField& /*field*/, db::TBlobStreamMode mode) {
  if (mode != db::TBlobStreamMode::bmRead && readOnly_) throw EKMRException(10107, kKMRDataSetReadOnly);
  throw rtl::Exception("BLOB streams of the engine's datasets are not available yet");
}
