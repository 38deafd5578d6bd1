#include "engine/sql/algebra/KMRBufferedRows.h"

#include "engine/sql/algebra/KMRAO.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"

std::vector<TKMRBufferedRow> ReadBufferedRows(TKMRAO& input, const std::vector<int32_t>& columns,
                                              const std::vector<int32_t>& keys,
                                              const std::vector<TKMRBaseFieldType>& keyTypes) {
  std::vector<TKMRBufferedRow> rows;
  TKMRVariant read;  // may borrow the input's record buffer
  for (input.First(); !input.Eof(); input.Next()) {
    TKMRBufferedRow row;
    row.reserve(columns.size() + keys.size());
    for (int32_t n : columns) {
      input.GetFieldValue(n, read);
      row.push_back(std::make_unique<TKMRVariant>());
      CopyVariant(*row.back(), read);
    }
    for (size_t k = 0; k < keys.size(); ++k) {
      auto key = std::make_unique<TKMRVariant>();
      CopyVariant(*key, *row[static_cast<size_t>(keys[k])]);
      key->ConvertTo(keyTypes[k]);
      row.push_back(std::move(key));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}
