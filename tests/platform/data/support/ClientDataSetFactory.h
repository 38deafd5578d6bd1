// The contract table as a TClientDataSet.
#pragma once

#include "platform/data/ClientDataSet.h"
#include "tests/platform/data/support/DataSetFactory.h"

namespace dbtest {

// Returns the parameter that lets the dataset suites run on an in-memory table: one lambda builds
// it with five fields, the other orders it by its index fields.
inline DataSetFactory ClientDataSetFactory() {
  return {"ClientDataSet",
          [] {
            auto ds = std::make_unique<db::TClientDataSet>();
            ds->SetName("CDS");
            ds->FieldDefs().Add("id", db::ftInteger);
            ds->FieldDefs().Add("name", db::ftString, 20);
            ds->FieldDefs().Add("amount", db::ftFloat);
            ds->FieldDefs().Add("born", db::ftDate);
            ds->FieldDefs().Add("note", db::ftMemo);
            ds->CreateDataSet();
            return std::unique_ptr<db::TDataSet>(std::move(ds));
          },
          [](db::TDataSet& ds, const std::string& fields) {
            // The cast is unchecked, so this may only receive datasets made by the lambda above.
            static_cast<db::TClientDataSet&>(ds).SetIndexFieldNames(fields);
          }};
}

}  // namespace dbtest
