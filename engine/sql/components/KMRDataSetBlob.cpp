// TKMRDataSet: the BLOB streams of its fields.
#include "engine/sql/components/KMRBLOBStream.h"
#include "engine/sql/components/KMRDataSet.h"

std::unique_ptr<rtl::TStream> TKMRDataSet::CreateBlobStream(db::TField& field, db::TBlobStreamMode mode) {
  return std::make_unique<TKMRBLOBStream>(field, *this, mode, [this, &field] {
    SetModified(true);
    FieldChanged(field);
  });
}
